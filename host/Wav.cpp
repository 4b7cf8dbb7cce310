#include "host/Wav.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace ondulis::host {

namespace {

std::string SndError(SNDFILE* file) { return sf_strerror(file); }

}  // namespace

std::unique_ptr<WavReader> WavReader::Open(const std::string& path, std::string& error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    error = "cannot read the audio file " + path + ": " + SndError(nullptr);
    return nullptr;
  }
  std::unique_ptr<WavReader> reader(new WavReader());
  reader->mFile = file;
  reader->mPath = path;
  if (info.channels != 1 && info.channels != 2) {
    error = path + " has " + std::to_string(info.channels) + " channels; the host reads mono or stereo files";
    return nullptr;
  }
  if (info.samplerate <= 0) {
    error = path + " has no valid sample rate";
    return nullptr;
  }
  reader->mSampleRate = info.samplerate;
  reader->mChannels = info.channels;
  reader->mFrames = info.frames >= 0 ? static_cast<int64_t>(info.frames) : -1;
  return reader;
}

WavReader::~WavReader() {
  if (mFile) sf_close(mFile);
}

bool WavReader::Read(float* left, float* right, int maxFrames, int& got, std::string& error) {
  got = 0;
  while (got < maxFrames) {
    if (mChunkAt == mChunkFrames) {
      mInterleaved.resize(static_cast<size_t>(kWavChunkFrames) * static_cast<size_t>(mChannels));
      const sf_count_t n = sf_readf_float(mFile, mInterleaved.data(), kWavChunkFrames);
      if (sf_error(mFile) != SF_ERR_NO_ERROR) {
        error = "error reading " + mPath + ": " + SndError(mFile);
        return false;
      }
      mChunkFrames = static_cast<int>(std::clamp<sf_count_t>(n, 0, kWavChunkFrames));
      mChunkAt = 0;
      if (mChunkFrames == 0) break;
    }
    const int n = std::min(maxFrames - got, mChunkFrames - mChunkAt);
    const float* from = mInterleaved.data() + static_cast<size_t>(mChunkAt) * static_cast<size_t>(mChannels);
    int64_t nonFinite = 0;
    if (mChannels == 2) {
      for (int i = 0; i < n; ++i) {
        const float l = from[2 * i], r = from[2 * i + 1];
        const bool lok = std::isfinite(l), rok = std::isfinite(r);
        left[got + i] = lok ? l : 0.0f;
        right[got + i] = rok ? r : 0.0f;
        nonFinite += !lok + !rok;
      }
    } else {
      for (int i = 0; i < n; ++i) {
        const float v = from[i];
        const bool ok = std::isfinite(v);
        left[got + i] = right[got + i] = ok ? v : 0.0f;
        nonFinite += !ok;
      }
    }
    mNonFinite += nonFinite;
    mChunkAt += n;
    got += n;
  }
  return true;
}

std::unique_ptr<WavWriter> WavWriter::Create(const std::string& path, double sampleRate, OutputFormat format,
                                             std::string& error) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(std::lround(sampleRate));
  info.channels = 2;
  info.format = SF_FORMAT_WAV | (format == OutputFormat::Float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24);
  if (!sf_format_check(&info)) {
    error = "libsndfile cannot write a WAV at " + std::to_string(info.samplerate) + " Hz";
    return nullptr;
  }
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    error = "cannot write " + path + ": " + SndError(nullptr);
    return nullptr;
  }
  // Integer output clips rather than wraps.
  if (format == OutputFormat::Pcm24) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  std::unique_ptr<WavWriter> writer(new WavWriter());
  writer->mFile = file;
  writer->mPath = path;
  return writer;
}

WavWriter::~WavWriter() {
  if (!mFile) return;
  std::string ignored;  // a writer dropped without Close still keeps what it was given
  Flush(ignored);
  sf_close(mFile);
}

bool WavWriter::Write(const float* left, const float* right, int frames, std::string& error) {
  if (!mFile) {
    error = mPath + " is already closed";
    return false;
  }
  if (mInterleaved.empty()) mInterleaved.resize(static_cast<size_t>(kWavChunkFrames) * 2);
  while (frames > 0) {
    const int n = std::min(frames, kWavChunkFrames - mPending);
    float* to = mInterleaved.data() + 2 * static_cast<size_t>(mPending);
    for (int i = 0; i < n; ++i) {
      to[2 * i] = left[i];
      to[2 * i + 1] = right[i];
    }
    mPending += n;
    left += n;
    right += n;
    frames -= n;
    if (mPending == kWavChunkFrames && !Flush(error)) return false;
  }
  return true;
}

bool WavWriter::Flush(std::string& error) {
  const int n = mPending;
  mPending = 0;
  if (n > 0 && sf_writef_float(mFile, mInterleaved.data(), n) != n) {
    error = "error writing " + mPath + ": " + SndError(mFile);
    return false;
  }
  return true;
}

bool WavWriter::Close(std::string& error) {
  if (!mFile) return true;
  const bool flushed = Flush(error);
  const int rc = sf_close(mFile);
  mFile = nullptr;
  if (!flushed) return false;
  if (rc != 0) {
    error = "error finishing " + mPath + ": " + sf_error_number(rc);
    return false;
  }
  return true;
}

}  // namespace ondulis::host
