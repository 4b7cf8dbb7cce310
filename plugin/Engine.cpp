// The engine's shaping loop: the per-sample rule over one block, gain lookup,
// smoothing and mix. Pure arithmetic on what it is handed; the plug-in's
// render stages around it are in Render.cpp.
#include <algorithm>

#include "plugin/Engine.h"

namespace ondulis::engine {

using curve::GainTable;
namespace {

// The table index of the shifted count c: trunc((c / l) * 399). It only grows
// with c; a shifted phase below 1 never reaches 399.
inline int IndexOf(uint64_t c, double L) noexcept {
  constexpr double kScale = kReachableEntries;
  const int index = static_cast<int>((static_cast<double>(static_cast<int64_t>(c)) / L) * kScale);
  return index > kLastReachableEntry ? kLastReachableEntry : index;
}

// Runs the per-sample rule over one block, handing `apply` runs of samples
// that share one gain. Within a run v grows by one per sample (or holds, in
// the trigger's hold), so the shifted count sc = (v + t) mod l grows by one
// without dividing, and the entry is looked up again only when sc leaves the
// counts [lo, end) that read it. Runs end wherever the per-sample rule could
// do anything else: at a Note On, where the trigger's cycle starts or ends,
// and where a 64-bit count wraps. Within a run the entries sc crosses are
// walked in order, with no other check between them; a block that goes on
// where the last one ended resumes its counts and divides only for the
// phases it leaves. The integers and indexes are those of computing every
// remainder and quotient per sample.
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
  if (EntryMap::Cursor c; l != 0 && entries.Resume(t, c)) {
    prevV = c.v, sc = c.sc, lo = c.lo, end = c.end, entry = c.entry, g = c.g;
    started = located = true;
  }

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
      // Within the run every sample steps sc by one: walk the entries it
      // crosses without going round the checks above.
      const int limit = i + run;
      uint64_t next = sc;  // the count of sample i
      for (;;) {
        const uint64_t room = end - next;
        const int take = room < static_cast<uint64_t>(limit - i) ? static_cast<int>(room) : limit - i;
        apply(i, i + take, g);
        i += take;
        next += static_cast<uint64_t>(take);
        if (i == limit) break;
        if (next == l) next = 0;
        entry = next == 0 ? 0 : entries.Next(entry);
        g = entries.Gain(entry, table);
        lo = next;
        end = entries.End(entry);
      }
      prevV = v + static_cast<uint64_t>(run - 1);
      sc = next - 1;
      continue;
    }
    apply(i, i + run, g);
    i += run;
  }

  Result r{s, 0.0, 0.0};
  if (l != 0 && started) {
    entries.Keep({t, prevV, sc, lo, end, entry, g});
    // v mod l from sc = (v + t) mod l, when v + t did not wrap.
    uint64_t count;
    if (prevV <= UINT64_MAX - t) {
      const uint64_t tm = entries.ShiftRemainder(t);
      count = sc >= tm ? sc - tm : sc + (l - tm);
    } else {
      count = prevV % l;
    }
    r.phase = static_cast<double>(static_cast<int64_t>(count)) / L;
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
    mHasShift = false;
    mHasCursor = false;
  }
  if (tableChanged) {
    mHasGain.fill(false);
    mHasCursor = false;
  }
}

void EntryMap::Learn(int k) noexcept {
  uint64_t end = mL;
  int next = 0;
  if (k < kEntries - 1) {
    // Near ceil((k + 1) * l / 399), settled with the rule itself; l <= 2^53
    // keeps the product in range.
    constexpr uint64_t kN = kEntries;
    end = ((static_cast<uint64_t>(k) + 1) * mL + (kN - 1)) / kN;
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

}  // namespace ondulis::engine
