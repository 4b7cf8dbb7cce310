// ProcessBlock per stereo frame over a table of cases (block size, synced or
// free rate, short and long cycles, trigger off or a Note On every block),
// each timed in alternation with the floor at the same block size: a bare
// loop that applies precomputed gains through the same smoother and mix.
// Before anything is timed, every case's output is checked bit for bit
// against the literal per-sample rule.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Figures.h"
#include "PluginFixture.h"

namespace ondulis {
namespace {

struct Cycle {
  const char* name;
  double sampleRate;
  bool synced;
  int syncedIndex;  // SyncedFrequency's value, when synced
  double hz;        // HzFrequency's value, when free
};

// Tempo 120 in 4/4 throughout. 1/32 at 192 kHz is 12000 samples, about 30 per
// table entry; 16 bars is 1.5 million, one entry lasting many blocks; free
// 30 Hz is the fastest rate, an entry every 4 samples.
const Cycle kCycles[] = {
    {"synced 1/4", 48000, true, 2, 0},
    {"free 2 Hz", 48000, false, 0, 2},
    {"synced 1/32 at 192 kHz", 192000, true, 0, 0},
    {"synced 16 bars", 48000, true, 13, 0},
    {"free 30 Hz", 48000, false, 0, 30},
};
const int kBlockSizes[] = {1, 32, 512, 4096};
constexpr int kBatchFrames = 8192;  // frames per timed batch

constexpr double kMix = 65, kSmooth = 20, kShift = 25;

struct Case {
  Cycle cycle;
  int frames;
  bool trigger;  // trigger mode on, with a Note On in the middle of every block

  std::string Name() const {
    return std::string("ProcessBlock ") + std::to_string(frames) + ", " + cycle.name +
           (trigger ? ", note every block" : ", trigger off");
  }
  std::string Key() const { return "case/" + Name(); }
  int NoteOffset() const { return frames / 2; }

  ReferenceEngine::Params Params() const {
    ReferenceEngine::Params p;
    p.mix = kMix;
    p.smooth = kSmooth;
    p.shift = kShift;
    p.hz = cycle.hz == 0 ? 1 : cycle.hz;
    p.synced = cycle.syncedIndex;
    p.tempoSynced = cycle.synced;
    p.trigger = trigger;
    return p;
  }
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (int frames : kBlockSizes)
    for (const Cycle& cycle : kCycles)
      for (bool trigger : {false, true}) cases.push_back({cycle, frames, trigger});
  return cases;
}

std::unique_ptr<curve::GraphState> Curve() {
  return MakePolyline({{0, 20}, {20, 90}, {45, 5}, {70, 60}, {100, 20}});
}

struct Signal {
  std::vector<double> left, right, outLeft, outRight;
  // Odd lengths keep the buffers from sharing their low address bits.
  explicit Signal(int frames)
      : left(frames + 13), right(frames + 29), outLeft(frames + 43), outRight(frames + 59) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> d(-1, 1);
    for (int i = 0; i < frames; ++i) left[i] = d(rng), right[i] = d(rng);
  }
  double* ins[2] = {left.data(), right.data()};
  double* outs[2] = {outLeft.data(), outRight.data()};
};

iplug::ITimeInfo Time(double pos) {
  iplug::ITimeInfo t;
  t.mTransportIsRunning = true;
  t.mSamplePos = pos;
  return t;
}

// One case's plug-in, driven block by block as the wrapper drives it: the
// MIDI hook first (in trigger cases), then the time information and the block.
class Driver {
 public:
  explicit Driver(const Case& c) : mCase(c), mPlugin(MakeOndulis()), mSignal(c.frames) {
    Ondulis& p = *mPlugin;
    OndulisInspector::Prepare(p, c.cycle.sampleRate);
    SetParam(p, EParam::Mix, kMix);
    SetParam(p, EParam::Smooth, kSmooth);
    SetParam(p, EParam::Shift, kShift);
    SetParam(p, EParam::Mode, c.cycle.synced ? 1 : 0);
    SetParam(p, EParam::SyncedFrequency, c.cycle.syncedIndex);
    if (!c.cycle.synced) SetParam(p, EParam::HzFrequency, c.cycle.hz);
    SetParam(p, EParam::MidiTrigger, c.trigger ? 1 : 0);
    p.OnReset();
    HandOff(p, *Curve());
  }

  iplug::ITimeInfo Block() {
    if (mCase.trigger) {
      iplug::IMidiMsg note;
      note.mOffset = mCase.NoteOffset();
      note.mStatus = 0x90;
      note.mData1 = 60;
      note.mData2 = 100;
      mPlugin->OnMidiMsg(note);
    }
    const iplug::ITimeInfo t = Time(mPos);
    OndulisInspector::SetTime(*mPlugin, t);
    mPlugin->ProcessBlock(mSignal.ins, mSignal.outs, mCase.frames);
    mPos += mCase.frames;
    return t;
  }

  const Ondulis& Plugin() const { return *mPlugin; }
  Signal& Buffers() { return mSignal; }

 private:
  Case mCase;
  std::unique_ptr<Ondulis> mPlugin;
  Signal mSignal;
  double mPos = 1000;
};

// Renders at least one whole cycle (and at least eight blocks) through the
// plug-in and the literal rule; false when any output sample differs in any bit.
bool MatchesReference(const Case& c) {
  Driver driver(c);
  ReferenceEngine ref;
  ref.Reset(c.cycle.sampleRate, 2, kSmooth);
  const auto table = curve::BuildGainTable(*Curve());
  Signal& s = driver.Buffers();
  std::vector<double> refL(c.frames), refR(c.frames);
  const ReferenceEngine::Params params = c.Params();
  const uint64_t l = ref.Length(params, Time(0));
  const uint64_t frames = std::max<uint64_t>(l, 8 * static_cast<uint64_t>(c.frames)) + 2 * c.frames;
  for (uint64_t done = 0; done < frames; done += static_cast<uint64_t>(c.frames)) {
    if (c.trigger) ref.notes.push_back(c.NoteOffset());
    const iplug::ITimeInfo t = driver.Block();
    ref.Process(params, t, *table, {s.left.data(), s.right.data()}, {refL.data(), refR.data()}, c.frames);
    for (int i = 0; i < c.frames; ++i)
      if (!SameBits(s.outLeft[i], refL[i]) || !SameBits(s.outRight[i], refR[i])) return false;
  }
  return SameBits(driver.Plugin().GetPhase(), ref.phase) && SameBits(driver.Plugin().GetShiftedPhase(), ref.shiftedPhase);
}

// The floor: the same smoother and mix over gains looked up beforehand, one
// call per block like ProcessBlock.
struct FloorChannels {
  double b1, a0, mix, dry;
  double left = 0, right = 0.25;  // apart, so that the two channels stay two chains
};

[[gnu::noinline]] void FloorBlock(FloorChannels& c, const double* g, double* const* ins, double* const* outs,
                                  int frames) {
  const double b1 = c.b1, a0 = c.a0, mix = c.mix, dry = c.dry;
  const double* inL = ins[0];
  const double* inR = ins[1];
  double* outL = outs[0];
  double* outR = outs[1];
  double sl = c.left, sr = c.right;
  for (int i = 0; i < frames; ++i) {
    sl = (sl * b1) + (a0 * g[i]);
    sr = (sr * b1) + (a0 * g[i]);
    const double xl = inL[i], xr = inR[i];
    outL[i] = (xl * dry) + ((sl * xl) * mix);
    outR[i] = (xr * dry) + ((sr * xr) * mix);
  }
  c.left = sl;
  c.right = sr;
}

class Floor {
 public:
  explicit Floor(int frames) : mFrames(frames), mSignal(frames) {
    const auto table = curve::BuildGainTable(*Curve());
    // Enough gains for many blocks, so that the floor reads fresh gains too.
    mSpan = static_cast<size_t>(std::max(frames, 512)) * 64;
    mGains.resize(mSpan + static_cast<size_t>(frames));
    for (size_t i = 0; i < mGains.size(); ++i) mGains[i] = (*table)[(i * 7) % 399] / 100.0;
    const double b1 = GainSmoother::FeedbackFor(48000, kSmooth);
    mChannels = {b1, 1.0 - b1, kMix / 100.0, 1.0 - kMix / 100.0};
  }
  void Block() {
    FloorBlock(mChannels, mGains.data() + mOffset, mSignal.ins, mSignal.outs, mFrames);
    mOffset = (mOffset + static_cast<size_t>(mFrames)) % mSpan;
  }
  const double* Out() const { return mSignal.outLeft.data(); }

 private:
  int mFrames;
  Signal mSignal;
  std::vector<double> mGains;
  size_t mSpan = 0, mOffset = 0;
  FloorChannels mChannels{};
};

// Each iteration times a batch of blocks through the plug-in and then the same
// number through the floor, so that both see the same machine; a shared
// machine only ever adds time, so each keeps its fastest batch.
void TimeCase(benchmark::State& state, const Case& c) {
  using Clock = std::chrono::steady_clock;
  Driver driver(c);
  Floor floor(c.frames);
  const int blocks = std::max(1, kBatchFrames / c.frames);
  double engineBest = 1e300, floorBest = 1e300;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int b = 0; b < blocks; ++b) {
      driver.Block();
      benchmark::DoNotOptimize(driver.Buffers().outLeft.data());
      benchmark::ClobberMemory();
    }
    const auto t1 = Clock::now();
    for (int b = 0; b < blocks; ++b) {
      floor.Block();
      benchmark::DoNotOptimize(floor.Out());
      benchmark::ClobberMemory();
    }
    const auto t2 = Clock::now();
    engineBest = std::min(engineBest, std::chrono::duration<double, std::nano>(t1 - t0).count());
    floorBest = std::min(floorBest, std::chrono::duration<double, std::nano>(t2 - t1).count());
  }
  const double frames = static_cast<double>(blocks) * c.frames;
  state.counters["engine"] = engineBest / frames;
  state.counters["floor"] = floorBest / frames;
}

}  // namespace
}  // namespace ondulis

int main(int argc, char** argv) {
  using namespace ondulis;
  const std::vector<Case> cases = AllCases();
  for (const Case& c : cases) {
    if (!MatchesReference(c)) {
      std::fprintf(stderr, "%s: engine output differs from the per-sample rule\n", c.Name().c_str());
      return 1;
    }
  }
  std::printf("engine output matches the per-sample rule bit for bit in all %zu cases\n", cases.size());

  benchmark::Initialize(&argc, argv);
  for (const Case& c : cases) benchmark::RegisterBenchmark(c.Key().c_str(), TimeCase, c);
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Case& c : cases) {
    const double engine = reporter.Counter(c.Key(), "engine"), floor = reporter.Counter(c.Key(), "floor");
    if (engine < 0 || floor < 0) continue;
    bench::PrintFigure(c.Name(), engine, "ns/frame", "bare loop " + std::to_string(c.frames), floor,
                       bench::RatioAtMost(1.15));
  }
  benchmark::Shutdown();
  return 0;
}
