// The plug-in's render stages and reset: handing over smoother lists, curve
// sets and tables, the cycle length, and ProcessBlock's numbered stages
// around the engine's shaping loop (Engine.h).
#include <algorithm>
#include <cstring>

#include "plugin/Engine.h"
#include "plugin/Ondulis.h"

namespace ondulis {

namespace {
// Smoothers go the last first.
void DeleteLastFirst(std::vector<std::unique_ptr<GainSmoother>>& list) {
  while (!list.empty()) list.pop_back();
}
}  // namespace

void Ondulis::OnReset() {
  const double sampleRate = GetSampleRate();
  // Built before locking: a render thread changing Smooth waits for no allocation.
  std::vector<std::unique_ptr<GainSmoother>> fresh;
  const int channels = MaxNChannels(iplug::ERoute::kOutput);
  fresh.reserve(static_cast<size_t>(std::max(channels, 0)));
  for (int j = 0; j < channels; ++j)
    fresh.push_back(std::make_unique<GainSmoother>(sampleRate, GetParam(EParam::Smooth)->Value()));
  {
    std::lock_guard lock(mStateMutex);
    mSampleRate.store(sampleRate, std::memory_order_relaxed);
    // Smooth may have changed since: the list takes the value of now.
    RecomputeCoefficients(fresh, GetParam(EParam::Smooth)->Value());
    // The render thread may be reading the current list: hand the new one
    // over like a curve set, and free what the slot held after unlocking.
    fresh.swap(mPendingSmoothers);
    mSmoothersPending.exchange(true);
  }
  DeleteLastFirst(fresh);
}

void Ondulis::AdoptPending() {
  // Never waits: while the main thread holds the lock, the pair waits for
  // the next block.
  std::unique_lock lock(mStateMutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  if (mPendingReady.load()) {
    std::swap(mActiveGraphState, mPendingGraphState);
    std::swap(mActiveGainTable, mPendingGainTable);
    mPendingReady.exchange(false);
    mTableChanged = true;
  }
  if (mSmoothersPending.load()) {
    mSmoothers.swap(mPendingSmoothers);
    mSmoothersPending.exchange(false);
  }
  if (mSmoothChanged.load()) ApplySmooth();
}

uint64_t Ondulis::CycleLength() const {
  const double sampleRate = mSampleRate.load(std::memory_order_relaxed);
  double samples;
  if (GetParam(EParam::Mode)->Value() >= 0.5) {
    const auto& time = GetTimeInfo();
    const int k = std::clamp(static_cast<int>(GetParam(EParam::SyncedFrequency)->Value()), 0, engine::kLastSyncIndex);
    double q = static_cast<double>(engine::WrappingInt32Product(time.mNumerator, 60));
    q = q / time.mTempo;
    q = q * engine::SyncLengthTable[static_cast<size_t>(k)];
    samples = sampleRate * q;
  } else {
    samples = (1.0 / GetParam(EParam::HzFrequency)->Value()) * sampleRate;
  }
  return std::min(engine::ToSampleCount(samples), engine::kMaxCycle);
}

void Ondulis::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  // 1. Adopt a pending curve set and table, or smoother list (pointer swaps).
  if (mPendingReady.load() || mSmoothersPending.load() || mSmoothChanged.load()) AdoptPending();

  // 2. Without a table there is nothing to shape by.
  if (!mActiveGainTable || nFrames < 0) return;

  // 3. Follow the host while its transport runs.
  const auto& time = GetTimeInfo();
  if (time.mTransportIsRunning) mSampleCounter = engine::ToSampleCount(time.mSamplePos);

  // 4. Only the last Note On taken in this block restarts the cycle.
  int noteAt = 0;
  const bool trig = !mNoteOnQueue.Empty() && mNoteOnQueue.TakeBlock(nFrames, noteAt);

  // 5, 6. Per-block values.
  engine::Block block;
  block.l = CycleLength();
  block.L = static_cast<double>(block.l);
  block.t = engine::ToShiftSamples((GetParam(EParam::Shift)->Value() / 100.0) * block.L);
  block.mix = GetParam(EParam::Mix)->Value() / 100.0;
  block.dry = 1.0 - block.mix;
  block.triggerMode = GetParam(EParam::MidiTrigger)->Value() >= 0.5;
  block.m = mSampleCounter;
  block.trig = trig;
  block.noteAt = noteAt;
  mEntries.Prepare(block.l, mTableChanged);
  mTableChanged = false;

  const int connected = NOutChansConnected();
  const int n = std::min({connected, static_cast<int>(mSmoothers.size()), engine::kMaxShapedChannels});
  // Channels without a smoother (only before the first reset) pass dry.
  for (int j = std::max(n, 0); j < connected; ++j)
    if (inputs && outputs && inputs[j] && outputs[j] && inputs[j] != outputs[j])
      std::memcpy(outputs[j], inputs[j], sizeof(double) * static_cast<size_t>(nFrames));

  // 7. The sample loop.
  const engine::Result result =
      engine::Run(block, mTriggerStart, *mActiveGainTable, mEntries, mSmoothers.data(), std::max(n, 0), inputs, outputs,
                  nFrames);
  mTriggerStart = result.triggerStart;
  if (nFrames > 0) {
    mPhase.store(result.phase, std::memory_order_relaxed);
    mShiftedPhase.store(result.shiftedPhase, std::memory_order_relaxed);
  }

  // 8. Run on by itself while the transport is stopped.
  if (!time.mTransportIsRunning) mSampleCounter += static_cast<uint64_t>(nFrames);
}

}  // namespace ondulis
