// A whole editor-like scene driven through the event path as a host window
// would drive it, checked from its pixels, and written as PNGs at the
// creation size and at twice it for a person to look at.
#include "GraphicsScene.h"
#include "GraphicsTestSupport.h"

namespace gfxtest {
namespace {

using namespace gfxscene;

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg.mLayout = [this](IGraphics* g) { LayoutScene(g, scene, 1, kToggle); };
    ASSERT_NE(dlg.OpenWindow(), nullptr);
    g = dlg.GetUI();
  }
  void TearDown() override { dlg.CloseWindow(); }
  void Frame() {
    MainRunLoop::Get().Advance(17);
  }

  SceneDelegate dlg;
  Scene scene;
  IGraphics* g = nullptr;
};

TEST_F(SceneTest, WhatTheOpenPaints) {
  const IRECT a = scene.mGraph->Area();
  EXPECT_TRUE(ColorNear(g->GetPixel(3, 3), kGraphColor, 0)) << "graph margin";
  EXPECT_TRUE(ColorNear(g->GetPixel(640, 420), kPanelColor, 0)) << "panel";
  // The fill under the curve follows its gradient from (30 %, top) to
  // (80 %, bottom): the colour at a pixel is the stops mixed by the pixel's
  // projection on that line, at its alpha over the graph's colour.
  auto expected = [&](float x, float y) {
    const double sx = a.mL + 0.3 * a.W(), sy = a.mT, dx = 0.5 * a.W(), dy = a.H();
    const double t = std::clamp(((x + 0.5 - sx) * dx + (y + 0.5 - sy) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    const IColor& c0 = kFillStart.mColor;
    const IColor& c1 = kFillEnd.mColor;
    auto mix = [&](int v0, int v1, int back) {
      const double v = v0 + t * (v1 - v0), alpha = (c0.A + t * (c1.A - c0.A)) / 255.0;
      return static_cast<int>(std::lround(v * alpha + back * (1.0 - alpha)));
    };
    return IColor(255, mix(c0.R, c1.R, 50), mix(c0.G, c1.G, 50), mix(c0.B, c1.B, 50));
  };
  for (auto [x, y] : {std::pair{a.mL + 3, a.mB - 40}, {a.MW(), a.mB - 3}, {a.mR - 3, a.mB - 3}, {a.mL + 200, a.mB - 100}})
    EXPECT_TRUE(ColorNear(g->GetPixel(static_cast<int>(x), static_cast<int>(y)), expected(std::floor(x), std::floor(y)), 2))
        << x << "," << y;
  // Knob arcs, their value text, and the captions.
  for (IVKnobControl* k : scene.mKnobs)
    EXPECT_FALSE(InkBox(*g, k->GetWidgetBounds(), kPanelColor).Empty());
  const IRECT value = InkBox(*g, scene.mKnobs[1]->GetValueBounds(), kPanelColor);
  ASSERT_FALSE(value.Empty());
  EXPECT_NEAR(value.MW(), scene.mKnobs[1]->GetRECT().MW(), 2.f);
  EXPECT_FALSE(InkBox(*g, scene.mTexts[0]->GetRECT(), kPanelColor).Empty());
}

TEST_F(SceneTest, AClickOnTheSwitchShowsAndTheHiddenKnobGoes) {
  const IRECT sw = scene.mSwitch->GetRECT();
  const IColor before = g->GetPixel(static_cast<int>(sw.MW()), static_cast<int>(sw.MH()));
  g->OnMouseDown(sw.MW(), sw.MH(), MakeMouseMod(EMouseButton::Left));
  g->OnMouseUp(sw.MW(), sw.MH(), MakeMouseMod(EMouseButton::Left));
  Frame();
  EXPECT_EQ(dlg.GetParam(kToggle)->Value(), 1.0);
  EXPECT_FALSE(ColorNear(g->GetPixel(static_cast<int>(sw.MW()), static_cast<int>(sw.MH())), before, 8));

  IVKnobControl* k = scene.mKnobs[4];
  k->Hide(true);
  Frame();
  EXPECT_TRUE(InkBox(*g, k->GetRECT(), kPanelColor, 0).Empty()) << "a hidden knob draws nothing";
  g->OnMouseDown(k->GetRECT().MW(), k->GetRECT().MH(), MakeMouseMod(EMouseButton::Left));
  EXPECT_EQ(g->GetCapturedControl(), nullptr) << "nor takes the mouse";
}

TEST_F(SceneTest, HoverDarkensAKnobOnceTrackingIsOn) {
  IVKnobControl* k = scene.mKnobs[0];
  const IRECT w = k->GetWidgetBounds();
  const int cx = static_cast<int>(w.MW()), cy = static_cast<int>(w.MH());
  const IColor plain = g->GetPixel(cx, cy);
  g->OnMouseOver(w.MW(), w.MH(), IMouseMod());
  Frame();
  EXPECT_TRUE(ColorNear(g->GetPixel(cx, cy), plain, 0)) << "tracking is off";
  g->EnableMouseOver(true);
  g->OnMouseOver(w.MW(), w.MH(), IMouseMod());
  Frame();
  EXPECT_LT(g->GetPixel(cx, cy).R, plain.R) << "the highlight lies over the body";
}

TEST_F(SceneTest, WrittenAsPngAtBothSizes) {
  g->EnableMouseOver(true);
  g->OnMouseOver(scene.mKnobs[2]->GetRECT().MW(), scene.mKnobs[2]->GetRECT().MH(), IMouseMod());
  dlg.SendParameterValueFromDelegate(kGain, 0.3, true);
  Frame();
  EXPECT_TRUE(g->WritePNG("graphics_scene_650x450.png"));
  // Through the corner resizer, as a person would.
  g->OnMouseDown(640, 440, MakeMouseMod(EMouseButton::Left));
  g->OnMouseDrag(1290, 890, 650, 450, MakeMouseMod(EMouseButton::Left));
  g->OnMouseUp(1290, 890, MakeMouseMod(EMouseButton::Left));
  ASSERT_EQ(g->Width(), 1300);
  ASSERT_EQ(g->Height(), 900);
  Frame();
  EXPECT_EQ(scene.mGraph->GetRECT(), IRECT(0, 0, 1300, 808));
  EXPECT_TRUE(ColorNear(g->GetPixel(1290, 20), kGraphColor, 0)) << "the graph stretched with the window";
  EXPECT_TRUE(g->WritePNG("graphics_scene_1300x900.png"));
}

}  // namespace
}  // namespace gfxtest
