// ProcessBlock on stereo 512-frame blocks beside a baseline: a bare loop that
// applies precomputed gains through the same smoother and mix. Before timing,
// the engine's output is checked bit for bit against the literal rule.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "PluginFixture.h"

namespace ondulis {
namespace {

constexpr int kFrames = 512;

struct Signal {
  std::vector<double> left, right, outLeft, outRight;
  // Odd lengths keep the buffers from sharing their low address bits.
  Signal() : left(kFrames + 13), right(kFrames + 29), outLeft(kFrames + 43), outRight(kFrames + 59) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> d(-1, 1);
    for (int i = 0; i < kFrames; ++i) left[i] = d(rng), right[i] = d(rng);
  }
};

const ReferenceEngine::Params kParams{.mix = 65, .smooth = 20, .shift = 25, .synced = 2};

std::unique_ptr<curve::GraphState> Curve() {
  return MakePolyline({{0, 20}, {20, 90}, {45, 5}, {70, 60}, {100, 20}});
}

std::unique_ptr<Ondulis> PreparedPlugin() {
  auto p = MakeOndulis();
  OndulisInspector::Prepare(*p, 48000);
  SetParam(*p, EParam::Mix, kParams.mix);
  SetParam(*p, EParam::Smooth, kParams.smooth);
  SetParam(*p, EParam::Shift, kParams.shift);
  SetParam(*p, EParam::SyncedFrequency, kParams.synced);
  p->OnReset();
  HandOff(*p, *Curve());
  return p;
}

iplug::ITimeInfo Time(double pos) {
  iplug::ITimeInfo t;
  t.mTransportIsRunning = true;
  t.mSamplePos = pos;
  return t;
}

// Renders a few seconds through the plug-in and the literal rule; false when
// any output sample differs in any bit.
bool MatchesReference() {
  auto p = PreparedPlugin();
  ReferenceEngine ref;
  ref.Reset(48000, 2, kParams.smooth);
  auto table = curve::BuildGainTable(*Curve());
  Signal s;
  std::vector<double> refL(kFrames), refR(kFrames);
  double* ins[2] = {s.left.data(), s.right.data()};
  double* outs[2] = {s.outLeft.data(), s.outRight.data()};
  for (int block = 0; block < 400; ++block) {
    const auto t = Time(1000.0 + block * kFrames);
    OndulisInspector::SetTime(*p, t);
    p->ProcessBlock(ins, outs, kFrames);
    ref.Process(kParams, t, *table, {s.left.data(), s.right.data()}, {refL.data(), refR.data()}, kFrames);
    for (int i = 0; i < kFrames; ++i)
      if (!SameBits(s.outLeft[i], refL[i]) || !SameBits(s.outRight[i], refR[i])) return false;
  }
  return true;
}

void BM_ProcessBlock(benchmark::State& state) {
  auto p = PreparedPlugin();
  Signal s;
  double* ins[2] = {s.left.data(), s.right.data()};
  double* outs[2] = {s.outLeft.data(), s.outRight.data()};
  double pos = 1000;
  for (auto _ : state) {
    OndulisInspector::SetTime(*p, Time(pos));
    p->ProcessBlock(ins, outs, kFrames);
    benchmark::DoNotOptimize(s.outLeft.data());
    benchmark::ClobberMemory();
    pos += kFrames;
  }
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

// The floor: the same smoother and mix over gains looked up beforehand.
void BM_Baseline(benchmark::State& state) {
  auto table = curve::BuildGainTable(*Curve());
  std::vector<double> gains(static_cast<size_t>(kFrames) * 64);
  for (size_t i = 0; i < gains.size(); ++i) gains[i] = (*table)[(i * 7) % 399] / 100.0;
  Signal s;
  const double b1 = GainSmoother::FeedbackFor(48000, kParams.smooth), a0 = 1.0 - b1;
  const double mix = kParams.mix / 100.0, dry = 1.0 - mix;
  double sl = 0, sr = 0.25;  // apart, so that the two channels stay two chains
  size_t offset = 0;
  for (auto _ : state) {
    const double* g = gains.data() + offset;
    for (int i = 0; i < kFrames; ++i) {
      sl = (sl * b1) + (a0 * g[i]);
      sr = (sr * b1) + (a0 * g[i]);
      const double xl = s.left[i], xr = s.right[i];
      s.outLeft[i] = (xl * dry) + ((sl * xl) * mix);
      s.outRight[i] = (xr * dry) + ((sr * xr) * mix);
    }
    benchmark::DoNotOptimize(s.outLeft.data());
    benchmark::ClobberMemory();
    offset = (offset + kFrames) % (gains.size() - kFrames);
  }
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

BENCHMARK(BM_Baseline)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ProcessBlock)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median time of each benchmark to print their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.aggregate_name == "median") medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace
}  // namespace ondulis

int main(int argc, char** argv) {
  if (!ondulis::MatchesReference()) {
    std::fprintf(stderr, "engine output differs from the per-sample rule\n");
    return 1;
  }
  std::printf("engine output matches the per-sample rule bit for bit\n");
  benchmark::Initialize(&argc, argv);
  ondulis::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& m = reporter.medians;
  if (m.count("BM_ProcessBlock") && m.count("BM_Baseline")) {
    const double engine = m.at("BM_ProcessBlock") / 512, base = m.at("BM_Baseline") / 512;
    std::printf("ProcessBlock %.3f ns/frame, baseline %.3f ns/frame, ratio %.3f\n", engine, base, engine / base);
  }
  benchmark::Shutdown();
  return 0;
}
