// The engine's per-block arithmetic, apart from the plug-in object so that
// tests and benchmarks can drive it. Render thread; no allocation, no lock.
//
// The per-sample rule: u = m + i; v = u (trigger off) or, in trigger mode,
// u - s within the l samples after the trigger start s and l outside them;
// phase = (v mod l) / l, shifted phase = ((v + t) mod l) / l; the table entry
// at trunc(shifted phase * 399) divided by 100 is the gain, smoothed per
// channel and mixed. The remainders are kept as counters that wrap, which
// give the same integers as the 64-bit remainders at a fraction of the cost.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "curve/GraphState.h"
#include "plugin/GainSmoother.h"

namespace ondulis::engine {

// Cycle length in bars for each value of SyncedFrequency.
inline constexpr std::array<double, 14> SyncLengthTable = {0.03125, 0.0625, 0.25, 0.5, 1, 2,  3,
                                                          4,       6,      8,    10,  12, 14, 16};

// The largest SyncedFrequency value: the last entry of SyncLengthTable.
inline constexpr int kLastSyncIndex = static_cast<int>(SyncLengthTable.size()) - 1;

// A lookup reads the entry trunc(shifted phase * kReachableEntries): a shifted
// phase below 1 reaches the entries 0 to kLastReachableEntry, never the
// table's last one.
inline constexpr int kReachableEntries = curve::kGainTableSize - 1;
inline constexpr int kLastReachableEntry = kReachableEntries - 1;

// Cycles are held at 2^53 samples (millennia at any sample rate), so that the
// length and every phase count are exact doubles.
inline constexpr uint64_t kMaxCycle = uint64_t{1} << 53;

// A double dropped to a sample count: negative or not-a-number gives 0, a
// value beyond the 64-bit range the largest count.
inline uint64_t ToSampleCount(double x) noexcept {
  if (!(x > 0.0)) return 0;
  if (x >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(x);
}

// The Shift offset in samples, truncated; not-a-number gives 0.
inline int64_t ToShiftSamples(double x) noexcept {
  if (!(x == x)) return 0;
  if (x >= 9223372036854775808.0) return INT64_MAX;
  if (x <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(x);
}

// numerator * 60 as an int32 product, wrapping like the hardware instead of
// overflowing.
inline int32_t WrappingInt32Product(int32_t a, int32_t b) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// More channels than the configuration's two are passed through dry.
inline constexpr int kMaxShapedChannels = 8;

struct Block {
  uint64_t l = 0;        // cycle length in samples (0: no cycle)
  double L = 0.0;        // l as a double
  int64_t t = 0;         // Shift in samples
  double mix = 1.0;
  double dry = 0.0;
  bool triggerMode = false;
  uint64_t m = 0;        // sample counter at the block's start
  bool trig = false;     // a Note On restarts the cycle at sample noteAt
  int noteAt = 0;
};

// Where the table entries lie along a cycle of l samples, and their gains,
// learnt as the counts reach them and kept while l and the table stay: in a
// steady cycle an entry change then costs a few loads instead of divisions.
// The render thread's alone; the plug-in owns one.
class EntryMap {
 public:
  static constexpr int kEntries = kReachableEntries;

  // Forgets what depends on l (when it changed) and on the table (when told).
  void Prepare(uint64_t l, bool tableChanged) noexcept;

  // Entry k's gain, table[k] / 100.
  double Gain(int k, const curve::GainTable& table) noexcept {
    if (!mHasGain[k]) {
      mGain[k] = table[static_cast<size_t>(k)] / 100.0;
      mHasGain[k] = true;
    }
    return mGain[k];
  }
  // The first count past entry k's counts (l for the last one), and the
  // entry that count reads.
  uint64_t End(int k) noexcept {
    if (!mHasEnd[k]) Learn(k);
    return mEnd[k];
  }
  int Next(int k) const noexcept { return mNext[k]; }

  // t mod l, kept while l and t stay.
  uint64_t ShiftRemainder(uint64_t t) noexcept {
    if (!mHasShift || t != mShift) {
      mShift = t;
      mShiftRemainder = t % mL;
      mHasShift = true;
    }
    return mShiftRemainder;
  }

  // Where the last block left its counts: the last sample's v and shifted
  // count sc, the entry it read with its counts [lo, end) and its gain. Kept
  // while l, t and the table stay, so that the next block goes on without
  // dividing.
  struct Cursor {
    uint64_t t, v, sc, lo, end;
    int entry;
    double g;
  };
  bool Resume(uint64_t t, Cursor& c) const noexcept {
    if (!mHasCursor || mCursor.t != t) return false;
    c = mCursor;
    return true;
  }
  void Keep(const Cursor& c) noexcept {
    mCursor = c;
    mHasCursor = true;
  }

 private:
  void Learn(int k) noexcept;

  Cursor mCursor{};
  bool mHasCursor = false;
  uint64_t mShift = 0, mShiftRemainder = 0;
  bool mHasShift = false;

  uint64_t mL = 0;
  double mLength = 0.0;
  std::array<uint64_t, kEntries> mEnd{};
  std::array<int, kEntries> mNext{};
  std::array<double, kEntries> mGain{};
  std::array<bool, kEntries> mHasEnd{};
  std::array<bool, kEntries> mHasGain{};
};

struct Result {
  uint64_t triggerStart;
  double phase;          // of the last sample
  double shiftedPhase;   // of the last sample
};

// Shapes nFrames samples of the first `channels` channels. With l = 0 both
// phases stay 0. Returns the trigger start and the last sample's phases.
// `entries` must have been prepared for block.l and this table.
Result Run(const Block& block, uint64_t triggerStart, const curve::GainTable& table, EntryMap& entries,
           const std::unique_ptr<GainSmoother>* smoothers, int channels, double* const* inputs,
           double* const* outputs, int nFrames) noexcept;

}  // namespace ondulis::engine
