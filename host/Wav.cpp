/*
 * Reads and writes audio files through libsndfile, converting between its interleaved frames and
 * the host's separate left and right blocks. Both directions go through a buffer of
 * kWavChunkFrames frames, so the block size the host asks for does not set the size of the file
 * accesses. A writer holds back up to a chunk of frames, so Close must be called to learn whether
 * the last of them reached the file.
 */
#include "host/Wav.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/Text.h"

namespace ondulis::host {

namespace {

std::string SndError(SNDFILE* file) { return sf_strerror(file); }

// Assembles the value byte by byte, so the result does not depend on the machine's byte order or
// on alignment.
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The frames a plain RIFF WAV's data chunk claims, or -1. libsndfile reads
// a cut file as far as it goes and reports only what is there.
int64_t ClaimedWavFrames(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  unsigned char head[12];
  if (!f || std::fread(head, 1, 12, f.get()) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return -1;
  // Zero until a fmt chunk has been read; a data chunk that comes first gives no frame count.
  uint32_t blockAlign = 0;
  // A bounded walk: a real header has a handful of chunks before the data.
  for (int chunk = 0; chunk < 64; ++chunk) {
    unsigned char h[8];
    if (std::fread(h, 1, 8, f.get()) != 8) return -1;
    const uint32_t size = Le32(h + 4);
    // A data size of 800 with 8 bytes per frame claims 100 frames.
    if (std::memcmp(h, "data", 4) == 0) return blockAlign > 0 ? static_cast<int64_t>(size / blockAlign) : -1;
    if (std::memcmp(h, "fmt ", 4) == 0 && size >= 16) {
      unsigned char fmt[16];
      if (std::fread(fmt, 1, 16, f.get()) != 16) return -1;
      blockAlign = static_cast<uint32_t>(fmt[12]) | static_cast<uint32_t>(fmt[13]) << 8;
      // Chunk bodies are padded to an even length. Sixteen bytes are already consumed, so a size
      // of 18 skips 2 more.
      if (std::fseek(f.get(), static_cast<long>(size - 16 + (size & 1)), SEEK_CUR) != 0) return -1;
    } else if (std::fseek(f.get(), static_cast<long>(size) + static_cast<long>(size & 1), SEEK_CUR) != 0) {
      return -1;
    }
  }
  return -1;
}

}  // namespace

std::unique_ptr<WavReader> WavReader::Open(const std::string& path, std::string& error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) {
    // There is no handle after a failed open; libsndfile gives the error of that open when passed
    // null.
    error = "cannot read the audio file " + Printable(path) + ": " + SndError(nullptr);
    return nullptr;
  }
  std::unique_ptr<WavReader> reader(new WavReader());
  // From here the reader owns the handle, and its destructor closes it on the early returns below.
  reader->mFile = file;
  reader->mPath = path;
  if (info.channels != 1 && info.channels != 2) {
    error = Printable(path) + " has " + std::to_string(info.channels) + " channels; the host reads mono or stereo files";
    return nullptr;
  }
  if (info.samplerate <= 0) {
    error = Printable(path) + " has no valid sample rate";
    return nullptr;
  }
  reader->mSampleRate = info.samplerate;
  reader->mChannels = info.channels;
  reader->mFrames = info.frames >= 0 ? static_cast<int64_t>(info.frames) : -1;
  // For a cut file the header's claim exceeds the frames present, so keeping both counts lets the
  // difference be seen. A claim of -1 loses to a known count.
  reader->mClaimedFrames = std::max(reader->mFrames, ClaimedWavFrames(path));
  return reader;
}

WavReader::~WavReader() {
  if (mFile) sf_close(mFile);
}

// Fills the request from as many chunks as it takes: with 100 frames left in the chunk and 256
// wanted, it copies 100, refills and copies 156. Fewer than maxFrames come back only at the end of
// the file.
bool WavReader::Read(float* left, float* right, int maxFrames, int& got, std::string& error) {
  got = 0;
  while (got < maxFrames) {
    if (mChunkAt == mChunkFrames) {
      mInterleaved.resize(static_cast<size_t>(kWavChunkFrames) * static_cast<size_t>(mChannels));
      const sf_count_t n = sf_readf_float(mFile, mInterleaved.data(), kWavChunkFrames);
      // A short count alone could also mean the end of the file, so the error state decides.
      if (sf_error(mFile) != SF_ERR_NO_ERROR) {
        error = "error reading " + Printable(mPath) + ": " + SndError(mFile);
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
        // NaN and infinite samples become silence before they reach the caller. They are counted
        // per sample, so a stereo frame can add 2 and a mono frame 1.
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
        // A mono file feeds both channels with the same sample.
        left[got + i] = right[got + i] = ok ? v : 0.0f;
        nonFinite += !ok;
      }
    }
    mNonFinite += nonFinite;
    mChunkAt += n;
    got += n;
  }
  mFramesRead += got;
  return true;
}

std::unique_ptr<WavWriter> WavWriter::Create(const std::string& path, double sampleRate, OutputFormat format,
                                             int64_t expectedFrames, std::string& error) {
  // Two channels of 4 bytes each, or of 3 bytes for 24-bit output.
  const uint64_t bytesPerFrame = format == OutputFormat::Float32 ? 8 : 6;
  const bool known = expectedFrames >= 0;
  // A plain WAV is chosen only if the length is known and its data fits kMaxWavDataBytes;
  // otherwise the file starts as RF64, whose sizes are 64 bits wide.
  const bool plain = known && static_cast<uint64_t>(expectedFrames) <= kMaxWavDataBytes / bytesPerFrame;
  SF_INFO info{};
  info.samplerate = static_cast<int>(std::lround(sampleRate));
  info.channels = 2;
  info.format = (plain ? SF_FORMAT_WAV : SF_FORMAT_RF64) |
                (format == OutputFormat::Float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24);
  if (!sf_format_check(&info)) {
    error = "libsndfile cannot write a WAV at " + std::to_string(info.samplerate) + " Hz";
    return nullptr;
  }
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    error = "cannot write " + Printable(path) + ": " + SndError(nullptr);
    return nullptr;
  }
  // Integer output clips rather than wraps.
  if (format == OutputFormat::Pcm24) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // With an unknown length, libsndfile may turn the RF64 into an ordinary WAV on closing if it
  // stayed small enough.
  if (!known) sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  std::unique_ptr<WavWriter> writer(new WavWriter());
  writer->mFile = file;
  writer->mPath = path;
  writer->mPlainWav = plain;
  writer->mBytesPerFrame = bytesPerFrame;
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
    error = Printable(mPath) + " is already closed";
    return false;
  }
  // The limit is tested before any frame is buffered, so a refused block leaves nothing of itself
  // in the file.
  const uint64_t bytes = static_cast<uint64_t>(std::max(frames, 0)) * mBytesPerFrame;
  if (mPlainWav && mDataBytes + bytes > kMaxWavDataBytes) {
    error = Printable(mPath) + " would outgrow the 4 GiB a WAV file holds (the input was longer than it said)";
    return false;
  }
  mDataBytes += bytes;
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
    // A full buffer is flushed at once, so the next pass has room for at least one frame and the
    // loop keeps advancing.
    if (mPending == kWavChunkFrames && !Flush(error)) return false;
  }
  return true;
}

bool WavWriter::Flush(std::string& error) {
  const int n = mPending;
  // Cleared before the write, so a chunk that failed is not written a second time by Close or the
  // destructor.
  mPending = 0;
  if (n > 0 && sf_writef_float(mFile, mInterleaved.data(), n) != n) {
    error = "error writing " + Printable(mPath) + ": " + SndError(mFile);
    return false;
  }
  return true;
}

// Closes the file even when the flush failed, and then reports the flush error. Clearing mFile
// makes a second Close succeed without effect, stops the destructor from closing again and makes
// Write refuse further frames.
bool WavWriter::Close(std::string& error) {
  if (!mFile) return true;
  const bool flushed = Flush(error);
  const int rc = sf_close(mFile);
  mFile = nullptr;
  if (!flushed) return false;
  if (rc != 0) {
    // The handle is gone by now, so the message has to come from the return code.
    error = "error finishing " + Printable(mPath) + ": " + sf_error_number(rc);
    return false;
  }
  return true;
}

}  // namespace ondulis::host
