// One editing gesture's whole cost on the main thread, for curve sets of 1 to
// 256 segments: the notifier writes the block and sends it, and the plug-in
// parses it, builds its table, exchanges the pair under the lock and frees
// the pair it took out. Beside it, the floor: writing the block alone.
// Before timing, the pair each gesture leaves is checked against the set.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Figures.h"
#include "PluginFixture.h"
#include "plugin/EditorSeam.h"

namespace ondulis {
namespace {

const int kSegmentCounts[] = {1, 16, 64, 256};

// n segments zigzagging across the cycle, as a drawn curve set might.
std::unique_ptr<curve::GraphState> Zigzag(int n) {
  std::vector<curve::GraphPoint> points;
  for (int i = 0; i <= n; ++i) points.push_back({100.0 * i / n, i % 2 ? 80.0 : 20.0 + (i % 7)});
  points.back().y = points.front().y;
  return MakePolyline(points);
}

// The gesture leaves the set and its table in the pending slots, bit for bit.
bool LeavesTheSet(int n) {
  auto plugin = MakeOndulis();
  const auto state = Zigzag(n);
  editor::OnGraphStateChanged(*plugin, *state);
  const curve::GainTable* table = OndulisInspector::PendingTable(*plugin);
  const curve::GraphState* pending = OndulisInspector::Pending(*plugin);
  if (!table || !pending || !OndulisInspector::PendingReady(*plugin)) return false;
  const auto expected = curve::BuildGainTable(*state);
  for (size_t k = 0; k < expected->size(); ++k)
    if (!SameBits((*table)[k], (*expected)[k])) return false;
  return Bytes(*pending) == Bytes(*state);
}

std::string GestureKey(int n) { return "gesture/" + std::to_string(n); }
std::string WriteKey(int n) { return "write/" + std::to_string(n); }

void TimeGesture(benchmark::State& st, int n) {
  auto plugin = MakeOndulis();
  const auto state = Zigzag(n);
  editor::OnGraphStateChanged(*plugin, *state);  // from now on every gesture frees a pair
  for (auto _ : st) {
    editor::OnGraphStateChanged(*plugin, *state);
    benchmark::ClobberMemory();
  }
}

// What the notifier does before it sends: a fresh buffer, the block written.
void TimeWrite(benchmark::State& st, int n) {
  const auto state = Zigzag(n);
  for (auto _ : st) {
    WDL_HeapBuf block(4096);
    curve::WriteGraphState(*state, block);
    benchmark::DoNotOptimize(block.Get());
    benchmark::ClobberMemory();
  }
}

}  // namespace
}  // namespace ondulis

int main(int argc, char** argv) {
  using namespace ondulis;
  for (int n : kSegmentCounts) {
    if (!LeavesTheSet(n)) {
      std::fprintf(stderr, "a gesture on %d segments does not leave its set and table pending\n", n);
      return 1;
    }
  }
  std::printf("every gesture leaves its set and its table pending, bit for bit\n");
  benchmark::Initialize(&argc, argv);
  for (int n : kSegmentCounts) {
    benchmark::RegisterBenchmark(WriteKey(n).c_str(), TimeWrite, n)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(GestureKey(n).c_str(), TimeGesture, n)->Unit(benchmark::kMicrosecond);
  }
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto segments = [](int n) { return std::to_string(n) + (n == 1 ? " segment" : " segments"); };
  for (int n : kSegmentCounts) {
    const double gesture = reporter.Median(GestureKey(n)), write = reporter.Median(WriteKey(n));
    if (gesture < 0 || write < 0) continue;
    bench::PrintFigure("hand-off gesture, " + segments(n), gesture, "us", "write the block", write,
                       n == 64 ? bench::Below(100) : bench::Goal{});
  }
  // Linear in the segment count: a segment costs no more in a large set than
  // in a small one.
  const double small = reporter.Median(GestureKey(16)), large = reporter.Median(GestureKey(256));
  if (small > 0 && large > 0)
    bench::PrintFigure("hand-off per segment, 256 segments", large / 256, "us", "per segment at 16", small / 16,
                       bench::RatioAtMost(1.25));
  benchmark::Shutdown();
  return 0;
}
