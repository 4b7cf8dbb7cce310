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
  if (maxFrames <= 0) return true;
  mInterleaved.resize(static_cast<size_t>(maxFrames) * static_cast<size_t>(mChannels));
  const sf_count_t n = sf_readf_float(mFile, mInterleaved.data(), maxFrames);
  if (sf_error(mFile) != SF_ERR_NO_ERROR) {
    error = "error reading " + mPath + ": " + SndError(mFile);
    return false;
  }
  got = static_cast<int>(std::clamp<sf_count_t>(n, 0, maxFrames));
  auto sane = [this](float v) {
    if (std::isfinite(v)) return v;
    ++mNonFinite;
    return 0.0f;
  };
  for (int i = 0; i < got; ++i) {
    const size_t at = static_cast<size_t>(i) * static_cast<size_t>(mChannels);
    left[i] = sane(mInterleaved[at]);
    right[i] = mChannels == 2 ? sane(mInterleaved[at + 1]) : left[i];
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
  if (mFile) sf_close(mFile);
}

bool WavWriter::Write(const float* left, const float* right, int frames, std::string& error) {
  if (!mFile) {
    error = mPath + " is already closed";
    return false;
  }
  if (frames <= 0) return true;
  mInterleaved.resize(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    mInterleaved[2 * static_cast<size_t>(i)] = left[i];
    mInterleaved[2 * static_cast<size_t>(i) + 1] = right[i];
  }
  if (sf_writef_float(mFile, mInterleaved.data(), frames) != frames) {
    error = "error writing " + mPath + ": " + SndError(mFile);
    return false;
  }
  return true;
}

bool WavWriter::Close(std::string& error) {
  if (!mFile) return true;
  const int rc = sf_close(mFile);
  mFile = nullptr;
  if (rc != 0) {
    error = "error finishing " + mPath + ": " + sf_error_number(rc);
    return false;
  }
  return true;
}

}  // namespace ondulis::host
