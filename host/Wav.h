// Audio files through libsndfile: a reader for anything it opens (WAV, AIFF,
// FLAC, ...) with one or two channels, mono given to both channels, and a
// writer of stereo WAV in 32-bit float or 24-bit PCM, RF64 when the data
// outgrows what a WAV's 32-bit sizes hold. Files are untrusted: every
// failure is a message, never a crash.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Signal.h"

struct sf_private_tag;

namespace ondulis::host {

enum class OutputFormat { Float32, Pcm24 };

// Files are read and written this many frames at a time, one libsndfile call
// (and one system call) for many blocks.
inline constexpr int kWavChunkFrames = 65536;

class WavReader final : public SignalSource {
 public:
  static std::unique_ptr<WavReader> Open(const std::string& path, std::string& error);
  ~WavReader() override;

  double SampleRate() const { return mSampleRate; }
  int Channels() const { return mChannels; }
  int64_t TotalFrames() const override { return mFrames; }
  // The length the file's header gives, which a cut file exceeds (-1 when
  // unknown); and the frames read so far.
  int64_t ClaimedFrames() const { return mClaimedFrames; }
  int64_t FramesRead() const { return mFramesRead; }
  // Samples that are not finite are read as silence and counted here.
  int64_t NonFiniteSamples() const { return mNonFinite; }
  bool Read(float* left, float* right, int maxFrames, int& got, std::string& error) override;

 private:
  WavReader() = default;
  sf_private_tag* mFile = nullptr;
  std::string mPath;
  double mSampleRate = 0.0;
  int mChannels = 0;
  int64_t mFrames = -1;
  int64_t mClaimedFrames = -1;
  int64_t mFramesRead = 0;
  int64_t mNonFinite = 0;
  // The chunk last read, and how far into it the blocks have taken.
  std::vector<float> mInterleaved;
  int mChunkFrames = 0;
  int mChunkAt = 0;
};

// The most a plain WAV's data may hold: its sizes are 32-bit, and the
// headers before the data take their share.
inline constexpr uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - (1u << 16);

class WavWriter final : public SignalSink {
 public:
  // expectedFrames (-1 when unknown) chooses the container: plain WAV when
  // the data fits, RF64 when it does not, and for an unknown length RF64
  // that libsndfile turns into plain WAV at the end if the data fitted.
  static std::unique_ptr<WavWriter> Create(const std::string& path, double sampleRate, OutputFormat format,
                                           int64_t expectedFrames, std::string& error);
  ~WavWriter() override;
  bool Write(const float* left, const float* right, int frames, std::string& error) override;
  // Writes what is gathered and finishes the file (its header holds the
  // length); false when either fails.
  bool Close(std::string& error);

 private:
  WavWriter() = default;
  bool Flush(std::string& error);

  sf_private_tag* mFile = nullptr;
  std::string mPath;
  // Frames gather here and go to the file a chunk at a time.
  std::vector<float> mInterleaved;
  int mPending = 0;
  // Plain WAV only: a write past kMaxWavDataBytes is refused, not wrapped.
  bool mPlainWav = true;
  uint64_t mBytesPerFrame = 8;
  uint64_t mDataBytes = 0;
};

}  // namespace ondulis::host
