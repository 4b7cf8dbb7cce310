// Helpers shared by the plug-in tests: a look inside Ondulis, a literal
// per-sample reference of the engine's rule, and small curve-set builders.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "curve/GraphState.h"
#include "curve/GraphStateBlock.h"
#include "plugin/Engine.h"
#include "plugin/Entry.h"
#include "plugin/Ondulis.h"
#include "wdl/byteio.h"
#include "TestBytes.h"

namespace ondulis {

// Friend of Ondulis: reaches the processing context and the engine's state.
struct OndulisInspector {
  static void Prepare(Ondulis& p, double sampleRate, int channels = 2) {
    p.SetSampleRate(sampleRate);
    p.SetChannelConnections(iplug::ERoute::kInput, channels);
    p.SetChannelConnections(iplug::ERoute::kOutput, channels);
  }
  static void SetTime(Ondulis& p, const iplug::ITimeInfo& t) { p.SetTimeInfo(t); }
  static uint64_t CycleLength(const Ondulis& p) { return p.CycleLength(); }
  static uint64_t TriggerStart(const Ondulis& p) { return p.mTriggerStart; }
  static uint64_t SampleCounter(const Ondulis& p) { return p.mSampleCounter; }
  static const MidiQueue& Queue(const Ondulis& p) { return p.mNoteOnQueue; }
  static const std::vector<std::unique_ptr<GainSmoother>>& Smoothers(const Ondulis& p) { return p.mSmoothers; }
  static const std::vector<std::unique_ptr<GainSmoother>>& PendingSmoothers(const Ondulis& p) {
    return p.mPendingSmoothers;
  }
  static const curve::GraphState* Active(const Ondulis& p) { return p.mActiveGraphState.get(); }
  static const curve::GraphState* Pending(const Ondulis& p) { return p.mPendingGraphState.get(); }
  static const curve::GainTable* ActiveTable(const Ondulis& p) { return p.mActiveGainTable.get(); }
  static const curve::GainTable* PendingTable(const Ondulis& p) { return p.mPendingGainTable.get(); }
  static bool PendingReady(const Ondulis& p) { return p.mPendingReady.load(); }
  static std::recursive_mutex& Mutex(Ondulis& p) { return p.mStateMutex; }
  static bool ShownSynced(const Ondulis& p) { return p.mShownSynced; }
  static double ShownShift(const Ondulis& p) { return p.mShownShift; }
};

// An instance made as the entry points make one, on the heap.
inline std::unique_ptr<Ondulis> MakeOndulis() { return std::unique_ptr<Ondulis>(MakePluginInstance(nullptr)); }

inline void SetParam(Ondulis& p, int idx, double value) {
  p.GetParam(idx)->Set(value);
  p.OnParamChange(idx, iplug::kHost, -1);
}

// A curve set of straight segments through the given points, as the segment
// constructor builds them.
inline std::unique_ptr<curve::GraphState> MakePolyline(const std::vector<curve::GraphPoint>& points) {
  auto state = std::make_unique<curve::GraphState>();
  for (size_t i = 0; i + 1 < points.size(); ++i)
    curve::InsertCurve(*state, static_cast<int>(i), points[i], points[i + 1]);
  return state;
}

using test::Bytes;
using test::SameBits;

// The active curve set as a saved state holds it: the block of SaveState's
// chunk (empty when the save fails).
inline std::vector<uint8_t> SavedCurves(Ondulis& p) {
  WDL_HeapBuf chunk;
  int pos = 0;
  int32_t n = 0;
  if (!p.SaveState(chunk) || !WDL_GetLE(chunk.Get(), chunk.GetSize(), pos, n) || n < 0 || n > chunk.GetSize() - pos)
    return {};
  const auto* block = static_cast<const uint8_t*>(chunk.Get()) + pos;
  return {block, block + n};
}

// Hands a curve set to the processor side as the editor would.
inline void HandOff(Ondulis& p, const curve::GraphState& state) {
  const auto block = Bytes(state);
  p.OnMessage(static_cast<int>(EMessageTag::GraphStateToProcessor), iplug::kNoTag, static_cast<int>(block.size()),
              block.data());
}

// The engine's rule written out literally, sample by sample, with the 64-bit
// remainders and int32 steps; valid for cycles shorter than 2^31 samples.
struct ReferenceEngine {
  struct Params {
    double mix = 100, smooth = 30, hz = 1, shift = 0;
    int synced = 2;
    bool tempoSynced = true, trigger = false;
  };
  double sampleRate = 44100;
  uint64_t counter = 0;
  uint64_t triggerStart = UINT64_MAX;  // no triggered cycle before the first note
  std::vector<double> state, b1, a0;
  std::vector<int> notes;  // pending note offsets, sorted
  double phase = 0, shiftedPhase = 0;

  void Reset(double rate, int channels, double smoothMs) {
    sampleRate = rate;
    state.assign(static_cast<size_t>(channels), 0.0);
    b1.assign(static_cast<size_t>(channels), std::exp(-6.283185307179586 / (rate * (smoothMs * 0.001))));
    a0.assign(static_cast<size_t>(channels), 1.0 - b1[0]);
  }

  uint64_t Length(const Params& p, const iplug::ITimeInfo& t) const {
    if (p.tempoSynced) {
      double q = static_cast<double>(t.mNumerator * 60);
      q = q / t.mTempo;
      q = q * engine::SyncLengthTable[static_cast<size_t>(p.synced)];
      return static_cast<uint64_t>(sampleRate * q);
    }
    return static_cast<uint64_t>((1.0 / p.hz) * sampleRate);
  }

  void Process(const Params& p, const iplug::ITimeInfo& time, const curve::GainTable& table,
               const std::vector<const double*>& in, const std::vector<double*>& out, int n) {
    if (time.mTransportIsRunning) counter = static_cast<uint64_t>(time.mSamplePos < 0 ? 0 : time.mSamplePos);
    bool trig = false;
    int a = 0;
    std::vector<int> rest;
    for (int offset : notes) {
      if (offset < n) {
        a = offset;
        trig = true;
      } else {
        rest.push_back(offset - n);
      }
    }
    notes = rest;
    const uint64_t l = Length(p, time);
    const double L = static_cast<double>(l);
    const int64_t t = static_cast<int64_t>((p.shift / 100.0) * L);
    const double mix = p.mix / 100.0, dry = 1.0 - mix;
    const uint64_t m = counter;
    for (int i = 0; i < n; ++i) {
      if (trig && i == a) triggerStart = m + static_cast<uint64_t>(a);
      const uint64_t u = m + static_cast<uint64_t>(i), s = triggerStart;
      uint64_t v = u;
      if (p.trigger) v = (s <= u && u < s + l) ? u - s : l;
      phase = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v % l))) / L;
      shiftedPhase = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>((v + static_cast<uint64_t>(t)) % l))) / L;
      const int index = static_cast<int>(shiftedPhase * 399.0);
      const double g = table[static_cast<size_t>(index)] / 100.0;
      for (size_t j = 0; j < state.size(); ++j) {
        state[j] = (state[j] * b1[j]) + (a0[j] * g);
        const double x = in[j][i];
        out[j][i] = (x * dry) + ((state[j] * x) * mix);
      }
    }
    if (!time.mTransportIsRunning) counter += static_cast<uint64_t>(n);
  }
};

// Processes one block of two-channel input into a new output, whose samples
// start at `fill` so that untouched ones show.
inline std::vector<std::vector<double>> Process(Ondulis& p, const std::vector<std::vector<double>>& input,
                                                double fill = 0.0) {
  const size_t n = input[0].size();
  std::vector<std::vector<double>> out(2, std::vector<double>(n, fill));
  double* ins[2] = {const_cast<double*>(input[0].data()), const_cast<double*>(input[1].data())};
  double* outs[2] = {out[0].data(), out[1].data()};
  p.ProcessBlock(ins, outs, static_cast<int>(n));
  return out;
}

}  // namespace ondulis
