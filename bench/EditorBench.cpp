// Full frames of the real editor, as its 60 Hz redraw draws them while the
// user works: pointer over the graph, a point grabbed, transport running.
// Each frame is reported as a share of the 16.7 ms frame budget.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "PluginFixture.h"
#include "igraphics/IGraphics.h"
#include "wdl/byteio.h"

namespace ondulis {
namespace {

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;

// Sixteen segments with alternating heights.
std::unique_ptr<curve::GraphState> SixteenSegments() {
  std::vector<curve::GraphPoint> points;
  for (int i = 0; i <= 16; ++i) points.push_back({100.0 * i / 16.0, i % 2 ? 85.0 : 15.0 + 2.0 * i});
  return MakePolyline(points);
}

void BM_EditorFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool sixteen = state.range(2) != 0;

  auto plugin = MakeOndulis();
  SetParam(*plugin, EParam::Shift, 30.0);
  iplug::igraphics::IGraphics* g = plugin->OpenWindow();
  if (!g) {
    state.SkipWithError("no editor");
    return;
  }
  g->Resize(width, height);
  if (sixteen) plugin->GetController()->SetGraphState(SixteenSegments());

  // Transport running, playhead at a third of the cycle.
  unsigned char playhead[17] = {1};
  WDL_EncodeLE(0.33, playhead + 1);
  WDL_EncodeLE(0.63, playhead + 9);
  plugin->OnMessage(static_cast<int>(EMessageTag::Playhead), iplug::kNoTag, 17, playhead);

  // Pointer over the graph, then a point grabbed (the first one, at height 50 or 15).
  const auto& first = *plugin->GetController()->GetUIState().mGraphState->mCurves.front()->GetStartPoint();
  const float x = 10.0f, y = 10.0f + static_cast<float>((height - 112) * (100.0 - first.mY) / 100.0);
  g->DrawFrame();  // turns on mouse-over tracking
  g->OnMouseOver(x + 200.0f, y, iplug::igraphics::IMouseMod());
  g->OnMouseDown(x, y, iplug::igraphics::IMouseMod(true));

  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    g->SetAllDirty();
    benchmark::DoNotOptimize(g->DrawFrame());
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  g->OnMouseUp(x, y, iplug::igraphics::IMouseMod(true));
  plugin->CloseWindow();

  // One frame as a share of the redraw's budget, in percent.
  if (state.iterations() > 0)
    state.counters["budget_pct"] = 100.0 * elapsed.count() / static_cast<double>(state.iterations()) / kFrameBudgetSeconds;
}

BENCHMARK(BM_EditorFrame)
    ->ArgNames({"w", "h", "sixteen"})
    ->Args({650, 450, 0})
    ->Args({650, 450, 1})
    ->Args({1300, 900, 0})
    ->Args({1300, 900, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ondulis

BENCHMARK_MAIN();
