// Full frames of an editor-like scene drawn by the graphics layer alone (a
// panel, a 51-point gradient-filled path over most of the window with its
// stroke, a grid, 30 points, five knobs' arcs and 20 short texts), at the
// creation size and at twice it, each frame's time given as a share of the
// 16.7 ms budget of a 60 Hz redraw. Beside each, the floor: a frame that
// only fills the window. Before timing, the scene must draw and its text
// must come from the glyph cache after the first frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "Figures.h"
#include "GraphicsScene.h"
#include "igraphics/IGraphicsCairo.h"
#include "iplug/IGEditorDelegate.h"

namespace {

using namespace iplug::igraphics;

constexpr double kBudgetMs = 1000.0 / 60.0;

struct Size {
  int w, h;
  double goalPercent;
};
constexpr Size kSizes[] = {{650, 450, 10.0}, {1300, 900, 25.0}};

std::string SizeName(const Size& s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }
std::string SceneKey(const Size& s) { return "scene_frame/" + SizeName(s); }
std::string FillKey(const Size& s) { return "fill_frame/" + SizeName(s); }

// An editor opened at the size, with the scene or with the panel alone.
struct Editor {
  iplug::IGEditorDelegate dlg{2};
  gfxscene::Scene scene;

  Editor(const Size& size, bool full) {
    dlg.GetParam(0)->InitDouble("Smooth", 30.0, 0.0, 100.0, 0.01, "%");
    dlg.GetParam(1)->InitBool("Sync", true);
    dlg.mMakeGraphicsFunc = [this, size] {
      IGraphics* g = MakeGraphics(dlg, 650, 450);
      g->Resize(size.w, size.h);
      return g;
    };
    dlg.mLayoutFunc = [this, full](IGraphics* g) {
      if (full) {
        gfxscene::LayoutScene(g, scene, 1, 1);
      } else if (g->NControls() == 0) {
        g->AttachPanelBackground(gfxscene::kPanelColor);
      }
    };
    dlg.OpenWindow();
  }
  ~Editor() { dlg.CloseWindow(); }
  IGraphics& G() { return *dlg.GetUI(); }
};

// The scene draws at its size, and a second frame rasterises no glyph.
bool SceneIsSound(const Size& size) {
  Editor e(size, true);
  auto* g = dynamic_cast<IGraphicsCairo*>(&e.G());
  if (!g || g->Width() != size.w || g->Height() != size.h) return false;
  const int glyphs = g->NGlyphsRasterised();
  g->SetAllDirty();
  if (!g->DrawFrame()) return false;
  const IColor graph = g->GetPixel(3, 3), panel = g->GetPixel(size.w - 3, size.h - 40);
  return glyphs > 0 && g->NGlyphsRasterised() == glyphs && graph == gfxscene::kGraphColor &&
         panel == gfxscene::kPanelColor;
}

void TimeFrames(benchmark::State& st, Size size, bool full) {
  Editor e(size, full);
  IGraphics& g = e.G();
  double totalMs = 0.0;
  for (auto _ : st) {
    const auto start = std::chrono::steady_clock::now();
    g.SetAllDirty();
    benchmark::DoNotOptimize(g.DrawFrame());
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  // Each frame's time as a share of the budget, averaged over the frames.
  st.counters["budget_%"] = benchmark::Counter(100.0 * totalMs / kBudgetMs, benchmark::Counter::kAvgIterations);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ondulis;
  for (const Size& s : kSizes) {
    if (!SceneIsSound(s)) {
      std::fprintf(stderr, "the scene at %s does not draw as it should\n", SizeName(s).c_str());
      return 1;
    }
  }
  std::printf("the scene draws at every size and its text comes from the glyph cache\n");
  benchmark::Initialize(&argc, argv);
  for (const Size& s : kSizes) {
    benchmark::RegisterBenchmark(FillKey(s).c_str(), TimeFrames, s, false)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(SceneKey(s).c_str(), TimeFrames, s, true)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Size& s : kSizes) {
    const double scene = reporter.Median(SceneKey(s)), fill = reporter.Median(FillKey(s));
    if (scene < 0 || fill < 0) continue;
    bench::PrintFigure("editor frame " + SizeName(s) + ", share of 16.7 ms", 100.0 * scene / kBudgetMs, "%",
                       "fill-only frame", 100.0 * fill / kBudgetMs, bench::Below(s.goalPercent));
  }
  benchmark::Shutdown();
  return 0;
}
