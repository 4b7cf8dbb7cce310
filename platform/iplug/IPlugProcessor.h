// IPlugProcessor: the audio-processing side of a plug-in. The wrapper calls
// the three hooks through this base and keeps the processing context
// (sample rate, block size, channels, host time) up to date.
//
// Threads: ProcessBlock and OnMidiMsg on the render thread; OnReset normally
// on the main thread. The context setters are the wrapper's, on the main
// thread: the sample rate and bypass state also while blocks render, the
// block size and channels only while none can; SetTimeInfo on the render
// thread, before each block.
#pragma once

#include <atomic>
#include <vector>

#include "iplug/IPlugConstants.h"
#include "iplug/IPlugStructs.h"

namespace iplug {

class IPlugProcessor {
 public:
  static constexpr double kDefaultSampleRate = 44100.0;
  static constexpr int kDefaultBlockSize = 1024;

  explicit IPlugProcessor(const PluginConfig& config);
  virtual ~IPlugProcessor();
  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  // One block of nFrames: inputs and outputs are arrays of channel buffers.
  // The wrapper fills the outputs with a copy of the inputs (zeros for an
  // output without input) before the call. Render thread.
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
  // The host reset the unit, or changed sample rate, block size or bypass.
  virtual void OnReset();
  // One MIDI message before the block it belongs to. Render thread.
  virtual void OnMidiMsg(const IMidiMsg& msg);

  double GetSampleRate() const noexcept { return mSampleRate.load(std::memory_order_relaxed); }
  // The largest block the host will render.
  int GetBlockSize() const noexcept { return mBlockSize; }
  // The host's time information of the current block. Render thread.
  const ITimeInfo& GetTimeInfo() const noexcept { return mTimeInfo; }
  // The transport flag of the last processed block. Any thread.
  bool GetTransportIsRunning() const noexcept { return mTransportIsRunning.load(std::memory_order_relaxed); }
  int NInChansConnected() const noexcept { return mInChansConnected; }
  int NOutChansConnected() const noexcept { return mOutChansConnected; }
  // The full channel list of a direction: the largest count of the channel
  // configurations ("2-2": 2 and 2).
  int MaxNChannels(ERoute direction) const noexcept;
  int GetLatency() const noexcept { return mLatency; }
  bool GetBypassed() const noexcept { return mBypassed.load(std::memory_order_relaxed); }

  // Channel configurations parsed from the configuration's text.
  struct ChannelIO {
    int mIn;
    int mOut;
  };
  const std::vector<ChannelIO>& GetChannelIOConfigs() const noexcept { return mChannelIO; }
  // Whether (in, out) is one of the configurations.
  bool LegalIO(int nIn, int nOut) const noexcept;

 protected:
  void SetSampleRate(double sampleRate) noexcept { mSampleRate.store(sampleRate, std::memory_order_relaxed); }
  void SetBlockSize(int blockSize) noexcept { mBlockSize = blockSize; }
  void SetChannelConnections(ERoute direction, int nConnected) noexcept;
  void SetBypassed(bool bypassed) noexcept { mBypassed.store(bypassed, std::memory_order_relaxed); }
  void SetLatency(int samples) noexcept { mLatency = samples; }
  // Render thread, before each processed block.
  void SetTimeInfo(const ITimeInfo& info) noexcept;

 private:
  std::vector<ChannelIO> mChannelIO;
  std::atomic<double> mSampleRate{kDefaultSampleRate};
  int mBlockSize = kDefaultBlockSize;
  int mInChansConnected = 0;
  int mOutChansConnected = 0;
  int mLatency = 0;
  ITimeInfo mTimeInfo;
  std::atomic<bool> mTransportIsRunning{false};
  std::atomic<bool> mBypassed{false};
};

}  // namespace iplug
