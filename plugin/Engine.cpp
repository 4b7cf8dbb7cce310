// The audio engine: cycle timing, note trigger, gain lookup, smoothing, mix.
#include <algorithm>
#include <cstring>

#include "plugin/Engine.h"
#include "plugin/Ondulis.h"

namespace ondulis {

using curve::GainTable;

namespace engine {
namespace {

// The table index of the shifted count c: trunc((c / l) * 399). It only grows
// with c; a shifted phase below 1 never reaches 399.
inline int IndexOf(uint64_t c, double L) noexcept {
  const int index = static_cast<int>((static_cast<double>(static_cast<int64_t>(c)) / L) * 399.0);
  return index > 398 ? 398 : index;
}

// Runs the per-sample rule over one block, handing `apply` runs of samples
// that share one gain. Within a run v grows by one per sample (or holds, in
// the trigger's hold), so the shifted count sc = (v + t) mod l grows by one
// without dividing, and the entry is looked up again only when sc leaves the
// counts [lo, end) that read it. Runs end wherever the per-sample rule could
// do anything else: at a Note On, where the trigger's cycle starts or ends,
// and where a 64-bit count wraps. The integers and indexes are those of
// computing every remainder and quotient per sample.
template <typename Apply>
[[gnu::always_inline]] inline Result Shape(const Block& b, uint64_t s, const GainTable& table, EntryMap& entries,
                                           int nFrames, Apply&& apply) noexcept {
  const uint64_t l = b.l, m = b.m, t = static_cast<uint64_t>(b.t);
  const double L = b.L;

  uint64_t prevV = 0, sc = 0, lo = 1, end = 0;  // an empty range: the first sample looks up
  bool started = false;
  int entry = 0;
  bool located = false;
  double g = l == 0 ? table[0] / 100.0 : 0.0;   // no cycle: both phases stay 0

  // Shortens run to the samples before u0 + d, for a distance d = x - u0 > 0.
  auto before = [](uint64_t x, uint64_t u0, int run) {
    const uint64_t d = x - u0;
    return d != 0 && d < static_cast<uint64_t>(run) ? static_cast<int>(d) : run;
  };

  int i = 0;
  while (i < nFrames) {
    if (b.trig && i == b.noteAt) s = m + static_cast<uint64_t>(b.noteAt);
    const uint64_t u = m + static_cast<uint64_t>(i);
    bool stepping = true;
    uint64_t v = u;
    if (b.triggerMode) {
      stepping = s <= u && u < s + l;
      v = stepping ? u - s : l;
    }
    const uint64_t shifted = v + t;
    if (l != 0) {
      if (started && v == prevV + 1 && v != 0 && shifted != 0) {
        if (++sc == l) sc = 0;
      } else if (!started || v != prevV) {
        sc = shifted % l;
      }
      prevV = v;
      started = true;
      if (sc < lo || sc >= end) {
        // Walking on into the next entry needs no division once it is known.
        entry = (located && sc == end && end < l) ? entries.Next(entry) : sc == 0 ? 0 : IndexOf(sc, L);
        located = true;
        g = entries.Gain(entry, table);
        lo = sc;
        end = entries.End(entry);
      }
    }

    int run = nFrames - i;
    if (b.trig && b.noteAt > i) run = std::min(run, b.noteAt - i);
    run = before(0, u, run);  // u wraps
    if (b.triggerMode) {
      run = before(s, u, run);
      run = before(s + l, u, run);
    }
    if (l != 0 && stepping) {
      run = before(0, v, run);
      run = before(0, shifted, run);
      if (end - sc < static_cast<uint64_t>(run)) run = static_cast<int>(end - sc);
      prevV = v + static_cast<uint64_t>(run - 1);
      sc += static_cast<uint64_t>(run - 1);
    }
    apply(i, i + run, g);
    i += run;
  }

  Result r{s, 0.0, 0.0};
  if (l != 0 && started) {
    r.phase = static_cast<double>(static_cast<int64_t>(prevV % l)) / L;
    r.shiftedPhase = static_cast<double>(static_cast<int64_t>(sc)) / L;
  }
  return r;
}

// One channel's smoother and mix. The coefficients are read once per block,
// as one pair: a Smooth change made meanwhile takes effect from the next block.
struct ChannelState {
  double b1 = 0.0, a0 = 1.0, state = 0.0;
  const double* in = nullptr;
  double* out = nullptr;

  ChannelState() = default;
  ChannelState(const GainSmoother& s, const double* input, double* output) noexcept
      : ChannelState(s.Read(), s.mState, input, output) {}
  ChannelState(GainSmoother::Coefficients c, double s, const double* input, double* output) noexcept
      : b1(c.b1), a0(c.a0), state(s), in(input), out(output) {}

  [[gnu::always_inline]] void Step(int i, double g, double dry, double mix) noexcept {
    const double y = (state * b1) + (a0 * g);
    state = y;
    const double x = in[i];
    out[i] = (x * dry) + ((y * x) * mix);
  }
};

}  // namespace

void EntryMap::Prepare(uint64_t l, bool tableChanged) noexcept {
  if (l != mL) {
    mL = l;
    mLength = static_cast<double>(l);
    mHasEnd.fill(false);
  }
  if (tableChanged) mHasGain.fill(false);
}

void EntryMap::Learn(int k) noexcept {
  uint64_t end = mL;
  int next = 0;
  if (k < kEntries - 1) {
    // Near ceil((k + 1) * l / 399), settled with the rule itself; l <= 2^53
    // keeps the product in range.
    end = ((static_cast<uint64_t>(k) + 1) * mL + 398) / 399;
    while (end > 0 && IndexOf(end - 1, mLength) > k) --end;
    while (end < mL && (next = IndexOf(end, mLength)) <= k) ++end;
  }
  mEnd[k] = end;
  mNext[k] = end < mL ? next : 0;
  mHasEnd[k] = true;
}

Result Run(const Block& block, uint64_t triggerStart, const GainTable& table, EntryMap& entries,
           const std::unique_ptr<GainSmoother>* smoothers, int channels, double* const* inputs,
           double* const* outputs, int nFrames) noexcept {
  const double dry = block.dry, mix = block.mix;
  if (channels == 2) {
    ChannelState left(*smoothers[0], inputs[0], outputs[0]);
    ChannelState right(*smoothers[1], inputs[1], outputs[1]);
    const Result r = Shape(block, triggerStart, table, entries, nFrames, [&](int from, int to, double g) {
      for (int i = from; i < to; ++i) {
        left.Step(i, g, dry, mix);
        right.Step(i, g, dry, mix);
      }
    });
    smoothers[0]->mState = left.state;
    smoothers[1]->mState = right.state;
    return r;
  }
  std::array<ChannelState, kMaxShapedChannels> states;
  for (int j = 0; j < channels; ++j) states[j] = ChannelState(*smoothers[j], inputs[j], outputs[j]);
  const Result r = Shape(block, triggerStart, table, entries, nFrames, [&](int from, int to, double g) {
    for (int j = 0; j < channels; ++j)
      for (int i = from; i < to; ++i) states[j].Step(i, g, dry, mix);
  });
  for (int j = 0; j < channels; ++j) smoothers[j]->mState = states[j].state;
  return r;
}

}  // namespace engine

namespace {
// Smoothers go the last first.
void DeleteLastFirst(std::vector<std::unique_ptr<GainSmoother>>& list) {
  while (!list.empty()) list.pop_back();
}
}  // namespace

void Ondulis::OnReset() {
  std::vector<std::unique_ptr<GainSmoother>> retired;
  {
    std::lock_guard lock(mStateMutex);
    const double sampleRate = GetSampleRate();
    mSampleRate.store(sampleRate, std::memory_order_relaxed);
    const double smoothMs = GetParam(EParam::Smooth)->Value();

    std::vector<std::unique_ptr<GainSmoother>> fresh;
    const int channels = MaxNChannels(iplug::ERoute::kOutput);
    fresh.reserve(static_cast<size_t>(std::max(channels, 0)));
    for (int j = 0; j < channels; ++j) fresh.push_back(std::make_unique<GainSmoother>(sampleRate, smoothMs));

    // The render thread may be reading the current list: hand the new one
    // over like a curve set, and free what the slot held after unlocking.
    retired.swap(mPendingSmoothers);
    mPendingSmoothers.swap(fresh);
    mSmoothersPending.exchange(true);
  }
  DeleteLastFirst(retired);
}

void Ondulis::AdoptPending() {
  std::lock_guard lock(mStateMutex);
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
}

uint64_t Ondulis::CycleLength() const {
  const double sampleRate = mSampleRate.load(std::memory_order_relaxed);
  double samples;
  if (GetParam(EParam::Mode)->Value() >= 0.5) {
    const auto& time = GetTimeInfo();
    const int k = std::clamp(static_cast<int>(GetParam(EParam::SyncedFrequency)->Value()), 0, 13);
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
  if (mPendingReady.load() || mSmoothersPending.load()) AdoptPending();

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
