// A scene built from the graphics layer alone, shaped like a plug-in
// editor: a panel, a curve graph (a 51-point gradient-filled path over most
// of the window, its stroke, a grid and 30 point circles), five knobs, a
// switch and 15 captions (20 short texts with the knobs' values). The tests
// look at it and the benchmark times it.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "igraphics/IControls.h"
#include "igraphics/IGraphics.h"

namespace gfxscene {

using namespace iplug::igraphics;

inline constexpr IColor kPanelColor(255, 127, 127, 127);
inline constexpr IColor kGraphColor(255, 50, 50, 50);
inline constexpr IColorStop kFillStart(IColor(153, 96, 198, 241), 0.f);
inline constexpr IColorStop kFillEnd(IColor(153, 114, 136, 217), 1.f);
inline constexpr IBlend kGridBlend(EBlend::Default, 0.05f);
inline constexpr float kStripHeight = 92.f;
inline constexpr float kMargin = 10.f;
inline constexpr int kSamples = 51;
inline constexpr int kPoints = 30;

// The graph: everything above the bottom strip.
class GraphControl : public IControl {
 public:
  explicit GraphControl(const IRECT& r) : IControl(r) {}

  IRECT Area() const { return mRECT.GetPadded(-kMargin); }
  // Curve height (0..1 of the area) at x (0..1).
  static double Curve(double x) { return 0.5 + 0.35 * std::sin(2.0 * 3.141592653589793 * x); }

  void Draw(IGraphics& g) override {
    const IRECT a = Area();
    auto X = [&](double u) { return static_cast<float>(a.mL + u * a.W()); };
    auto Y = [&](double v) { return static_cast<float>(a.mB - v * a.H()); };
    g.FillRect(kGraphColor, mRECT);
    g.DrawGrid(COLOR_WHITE, a, a.W() / 8.f, a.H() / 8.f, &kGridBlend, 1.f);
    g.DrawLine(COLOR_WHITE, X(0), Y(0.5), X(1), Y(0.5), &kGridBlend, 2.f);
    g.PathMoveTo(X(0), Y(0));
    for (int i = 0; i < kSamples; ++i) g.PathLineTo(X(i / 50.0), Y(Curve(i / 50.0)));
    g.PathLineTo(X(1), Y(0));
    g.PathFill(IPattern::CreateLinearGradient(X(0.3), Y(1), X(0.8), Y(0), {kFillStart, kFillEnd}));
    g.PathMoveTo(X(0), Y(Curve(0)));
    for (int i = 0; i < kSamples; ++i) g.PathLineTo(X(i / 50.0), Y(Curve(i / 50.0)));
    g.PathStroke(IPattern(COLOR_WHITE), 2.f);
    for (int i = 0; i < kPoints; ++i) {
      const double u = i / static_cast<double>(kPoints - 1);
      g.FillCircle(COLOR_WHITE, X(u), Y(Curve(u)), 5.f);
      g.DrawCircle(IColor(255, 30, 30, 30), X(u), Y(Curve(u)), 5.f, nullptr, 1.f);
    }
  }
};

// Controls the layout places on every pass.
struct Scene {
  GraphControl* mGraph = nullptr;
  std::vector<IVKnobControl*> mKnobs;
  IVSwitchControl* mSwitch = nullptr;
  std::vector<ITextControl*> mTexts;
};

// The layout function: creates the controls on the first call, places them
// for the current size on every call. Knobs bind parameters 0 and up to
// nKnobParams - 1 (the others none); the switch binds switchParam.
inline void LayoutScene(IGraphics* g, Scene& s, int nKnobParams = 0, int switchParam = iplug::kNoParameter) {
  const float W = static_cast<float>(g->Width()), H = static_cast<float>(g->Height());
  if (g->NControls() == 0) {
    g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    g->LoadFont("Montserrat-SemiBold", "Montserrat-SemiBold.ttf");
    g->LoadFont("Montserrat-ExtraBold", "Montserrat-ExtraBold.ttf");
    g->AttachCornerResizer(EUIResizerMode::Size, true);
    g->AttachPanelBackground(kPanelColor);
    s = Scene();
    s.mGraph = new GraphControl(g->GetBounds());
    g->AttachControl(s.mGraph);
    for (int i = 0; i < 5; ++i) {
      auto* knob = new IVKnobControl(g->GetBounds(), i < nKnobParams ? i : iplug::kNoParameter, "",
                                     DEFAULT_STYLE.WithShowLabel(false).WithWidgetFrac(0.475f).WithFrameThickness(3.f));
      knob->SetValueStr("50.00 %");
      s.mKnobs.push_back(knob);
      g->AttachControl(knob);
    }
    static const char* const kCaptions[] = {"Mix", "Smooth", "Shift", "Frequency", "Ondulis", "Rate", "Depth", "Width",
                                            "Phase", "Tempo", "1/4", "2 bars", "Sync", "Hz", "V0.0.2"};
    for (const char* caption : kCaptions) {
      auto* t = new ITextControl(g->GetBounds(), caption);
      s.mTexts.push_back(t);
      g->AttachControl(t);
    }
    s.mSwitch = new IVSwitchControl(g->GetBounds(), switchParam, "Sync", DEFAULT_STYLE.WithShowLabel(false));
    g->AttachControl(s.mSwitch);
  }
  const float hg = H - kStripHeight;
  g->GetControl(0)->SetTargetAndDrawRECTs(g->GetBounds());
  s.mGraph->SetTargetAndDrawRECTs(IRECT(0, 0, W, hg));
  const IText valueText(14, IColor(255, 50, 50, 50), "Montserrat-SemiBold", EAlign::Center, EVAlign::Bottom);
  for (size_t i = 0; i < s.mKnobs.size(); ++i) {
    const float l = 76.f * i + 1.f;
    s.mKnobs[i]->SetText(valueText);
    s.mKnobs[i]->SetTargetAndDrawRECTs(IRECT(l, hg + 22, l + 75, H - 4));
  }
  for (size_t i = 0; i < s.mTexts.size(); ++i) {
    const bool caption = i < 5;
    const IText style(caption ? 16.f : 12.f, IColor(255, 50, 50, 50), "Montserrat-SemiBold", EAlign::Center, EVAlign::Top);
    s.mTexts[i]->SetText(style);
    const float l = caption ? 76.f * i + 1.f : 430.f + 44.f * ((i - 5) % 5);
    const float t = caption ? hg + 4.4f : hg + 6.f + 20.f * ((i - 5) / 5);
    s.mTexts[i]->SetTargetAndDrawRECTs(IRECT(l, t, l + (caption ? 75.f : 44.f), t + 20));
  }
  s.mTexts[4]->SetText(IText(23, IColor(255, 50, 50, 50), "Montserrat-ExtraBold", EAlign::Far, EVAlign::Top));
  s.mTexts[4]->SetTargetAndDrawRECTs(IRECT(0, hg + 50, W - 10, H - 15));
  const IText switchText(15, IColor(255, 50, 50, 50), "Montserrat-SemiBold", EAlign::Near, EVAlign::Middle);
  s.mSwitch->SetText(switchText);
  s.mSwitch->SetTargetAndDrawRECTs(IRECT(386, hg + 49.4f, 496, H - 24));
}

}  // namespace gfxscene
