// What a person sees, read from rendered frames at 650 x 450: colours and
// opacities at chosen pixels, with tolerances for anti-aliasing. No golden
// images: every expectation is worked out from the look's numbers.
#include <algorithm>
#include <cmath>

#include "EditorFixture.h"

namespace ondulis {
namespace {

constexpr int kBackground = 50;  // the graph's grey

// How much of `target` over the graph background a channel shows.
double Opacity(int pixel, int target) { return static_cast<double>(pixel - kBackground) / (target - kBackground); }

struct Pixels : EditorTest {
  void SetUp() override {
    EditorTest::SetUp();
    Frame();
  }
  // The darkest and the brightest grey in a box (inclusive).
  std::pair<int, int> Range(int x0, int y0, int x1, int y1) {
    int lo = 255, hi = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        lo = std::min(lo, Gray(Pixel(x, y)));
        hi = std::max(hi, Gray(Pixel(x, y)));
      }
    return {lo, hi};
  }
  int CountDifferent(const std::vector<IColor>& a, const std::vector<IColor>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += !(a[i] == b[i]);
    return n;
  }
  std::vector<IColor> Box(int x0, int y0, int x1, int y1) {
    std::vector<IColor> out;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) out.push_back(Pixel(x, y));
    return out;
  }
};

TEST_F(Pixels, BackgroundsGridAndCurve) {
  EXPECT_EQ(Pixel(49, 31), IColor(255, 50, 50, 50)) << "graph background in a grid cell";
  EXPECT_EQ(Pixel(500, 370), IColor(255, 127, 127, 127)) << "the panel below the graph";
  // The vertical centre line, 2 wide at x 325, white at 5 %, with the grid's
  // own line (1 wide, at the same x) half over each of its two pixels.
  const double centre = 50 + 0.05 * 205;
  EXPECT_NEAR(Pixel(324, 100).R, centre + 0.5 * 0.05 * (255 - centre), 1.5);
  EXPECT_NEAR(Pixel(325, 100).G, centre + 0.5 * 0.05 * (255 - centre), 1.5);
  EXPECT_EQ(Gray(Pixel(322, 100)), kBackground);
  // An octal grid line, 1 wide at x 88.75, spread over two pixels.
  const double excess = (Pixel(88, 100).R - kBackground) + (Pixel(89, 100).R - kBackground);
  EXPECT_NEAR(excess, 0.05 * 205, 1.5);
  EXPECT_EQ(Gray(Pixel(73, 100)), kBackground) << "no decimal line";
  // The curve stroke, 2 wide at y 179, in opaque white.
  EXPECT_EQ(Pixel(300, 178), IColor(255, 255, 255, 255));
  EXPECT_EQ(Pixel(300, 179), IColor(255, 255, 255, 255));
  // No line on the graph area's left and top edges.
  EXPECT_EQ(Gray(Pixel(10, 100)), kBackground);
  EXPECT_EQ(Gray(Pixel(200, 10)), kBackground);

  ASSERT_TRUE(Choose("Grid Type/Decimal"));
  Frame();
  const double decimal = (Pixel(72, 100).R - kBackground) + (Pixel(73, 100).R - kBackground);
  EXPECT_NEAR(decimal, 0.05 * 205, 1.5);
  EXPECT_EQ(Gray(Pixel(88, 100)) + Gray(Pixel(89, 100)), 2 * kBackground);
}

TEST_F(Pixels, FillOpacityByColour) {
  // (600, 330) lies past the gradient's end, so it shows the end colour.
  const IColor blue = Pixel(600, 330);
  EXPECT_NEAR(Opacity(blue.B, 217), 153.0 / 255.0, 0.02);
  EXPECT_NEAR(Opacity(blue.R, 114), 153.0 / 255.0, 0.05);
  EXPECT_EQ(Gray(Pixel(600, 150)), kBackground) << "nothing above the curve";

  ASSERT_TRUE(Choose("Graph Color/Orange"));
  Frame();
  const IColor orange = Pixel(600, 330);
  EXPECT_NEAR(Opacity(orange.R, 245), 180.0 / 255.0, 0.02);
  EXPECT_GT(Opacity(orange.R, 245), Opacity(blue.B, 217) + 0.05) << "orange is visibly more opaque";
}

TEST_F(Pixels, EveryStoredColourIndexSelectsAGradient) {
  struct Case {
    int32_t mStored, mShownAs;
  };
  for (const Case& c : {Case{7, 2}, Case{-1, 0}, Case{-2, 4}, Case{1, 1}}) {
    SCOPED_TRACE(c.mStored);
    EditorState().mColorIndex = c.mShownAs;
    Frame();
    const IColor expected = Pixel(600, 330);
    EditorState().mColorIndex = c.mStored;
    Frame();
    EXPECT_EQ(Pixel(600, 330), expected);
  }
}

TEST_F(Pixels, FillFollowsTheShift) {
  // Two straight segments (0, 0) - (50, 100) - (100, 0), shifted by 25: the
  // outline peaks at x 25 and touches 0 at x 75.
  Controller().SetGraphState(MakePolyline({{0, 0}, {50, 100}, {100, 0}}));
  SetParam(*plugin, EParam::Shift, 25.0);
  Frame();
  const int peak = static_cast<int>(GraphX(25));
  const int trough = static_cast<int>(GraphX(74));  // beside the grid line at 75
  EXPECT_GT(Gray(Pixel(peak, static_cast<int>(GraphY(95)))), kBackground + 20) << "filled near the top at x 25";
  EXPECT_EQ(Gray(Pixel(trough, static_cast<int>(GraphY(20)))), kBackground) << "empty at x 75";
  EXPECT_GT(Gray(Pixel(static_cast<int>(GraphX(99)), static_cast<int>(GraphY(40)))), kBackground + 20)
      << "the wrapped tail rises to 50 at the right edge";
}

TEST_F(Pixels, PointsGrowAndGetRingsWhileThePointerIsOver) {
  // The first point at (10, 179); its upper half lies over plain background.
  const int cx = 10, cy = 179;
  auto at = [&](double dx, double dy) { return Gray(Pixel(cx + static_cast<int>(std::floor(dx)), cy + static_cast<int>(std::floor(dy)))); };
  EXPECT_GT(at(0, -2), 200) << "inside radius 2.5";
  EXPECT_EQ(at(0, -4), kBackground) << "outside radius 2.5";
  EXPECT_GE(Range(cx - 6, cy - 6, cx + 6, cy - 3).first, kBackground) << "no ring";

  Move(GraphX(50), GraphY(80));
  Frame();
  EXPECT_TRUE(UI().mMouseOverGraph);
  EXPECT_EQ(Pixel(300, 178), IColor(255, 255, 226, 149)) << "the hovered segment in the highlight colour";
  EXPECT_GT(at(0, -4), 200) << "inside radius 5";
  EXPECT_LT(Range(cx - 6, cy - 6, cx + 6, cy - 3).first, 45) << "a dark ring at radius 5";
  EXPECT_EQ(at(0, -7), kBackground);

  // A grabbed point stops the highlight.
  Press(GraphX(100), GraphY(50));
  Frame();
  EXPECT_EQ(Pixel(300, 178), IColor(255, 255, 255, 255));
  Release(GraphX(100), GraphY(50));

  g->OnMouseOut();
  Frame();
  EXPECT_EQ(at(0, -4), kBackground);
  EXPECT_EQ(Pixel(300, 178), IColor(255, 255, 255, 255));
}

TEST_F(Pixels, GrabbedPointIsRedWithItsCoordinates) {
  const std::vector<IColor> before = Box(14, 325, 130, 346);
  Press(GraphX(100), GraphY(50));
  Frame();
  const IColor grabbed = Pixel(638, 177);
  EXPECT_GT(grabbed.R, 200);
  EXPECT_LT(grabbed.G, 120) << "the grabbed point in red";
  EXPECT_GT(CountDifferent(before, Box(14, 325, 130, 346)), 40) << "the label near the bottom-left corner";
  EXPECT_EQ(Box(200, 325, 300, 346), (Release(GraphX(100), GraphY(50)), Frame(), Box(200, 325, 300, 346)))
      << "the label is short";
  EXPECT_EQ(CountDifferent(before, Box(14, 325, 130, 346)), 0) << "gone once released";
  EXPECT_EQ(editor::FormatCoordinate(100.0) + " / " + editor::FormatCoordinate(50.0), "100.00 / 50.00");
}

TEST_F(Pixels, PlayheadOnlyWhileTheTransportRunsAndInTheChosenMode) {
  PrepareProcessor();
  SetParam(*plugin, EParam::Shift, 25.0);
  iplug::ITimeInfo time;
  time.mTransportIsRunning = true;
  time.mSamplePos = 6000.0;
  OndulisInspector::SetTime(*plugin, time);
  Render();
  plugin->OnIdle();  // the 20 ms tick sends the playhead
  const double phase = plugin->GetPhase(), shifted = plugin->GetShiftedPhase();
  ASSERT_GT(std::abs(shifted - phase), 0.2);
  const int row = static_cast<int>(GraphY(90));
  auto lineAt = [&](double p) {
    const int x = static_cast<int>(GraphX(p * 100.0));
    return Range(x - 1, row, x + 1, row).second;
  };

  Frame();
  EXPECT_NEAR(Graph().mShiftedPhase, shifted, 0.0);
  EXPECT_GT(lineAt(shifted), kBackground + 30) << "along the curve: at the shifted phase";
  EXPECT_EQ(lineAt(phase), kBackground);

  ASSERT_TRUE(Choose("Playhead/Move along shifted curve"));
  Frame();
  EXPECT_GT(lineAt(phase), kBackground + 30);
  EXPECT_EQ(lineAt(shifted), kBackground);

  ASSERT_TRUE(Choose("Playhead/Do not show playhead"));
  Frame();
  EXPECT_EQ(lineAt(phase), kBackground);
  EXPECT_EQ(lineAt(shifted), kBackground);

  ASSERT_TRUE(Choose("Playhead/Move along curve"));
  time.mTransportIsRunning = false;
  OndulisInspector::SetTime(*plugin, time);
  Render();
  plugin->OnIdle();
  Frame();
  EXPECT_EQ(lineAt(plugin->GetShiftedPhase()), kBackground) << "stopped: no playhead";
}

TEST_F(Pixels, KnobPointerAndValueArc) {
  editor::CustomIVKnobControl& knob = Knob(EParam::Mix);
  const IRECT w = knob.GetWidgetBounds();
  const float cx = w.MW(), cy = w.MH(), r = w.W() * 0.5f;
  ASSERT_GT(r, 10.0f);
  auto grayAt = [&](float radius, float degrees) {
    const double a = degrees * 3.14159265358979 / 180.0;
    return Gray(Pixel(static_cast<int>(cx + radius * std::sin(a)), static_cast<int>(cy - radius * std::cos(a))));
  };
  // The brightest grey within a pixel of the point: the 3 px wide pointer
  // covers some pixel there fully.
  auto brightestAt = [&](float radius, float degrees) {
    const double a = degrees * 3.14159265358979 / 180.0;
    const int x = static_cast<int>(cx + radius * std::sin(a)), y = static_cast<int>(cy - radius * std::cos(a));
    return Range(x - 1, y - 1, x + 1, y + 1).second;
  };
  struct Case {
    double mValue;
    float mPointer;  // degrees
  };
  for (const Case& c : {Case{0.0, -135.0f}, Case{0.5, 0.0f}, Case{1.0, 135.0f}}) {
    SCOPED_TRACE(c.mValue);
    plugin->SendParameterValueFromDelegate(EParam::Mix, c.mValue, true);
    Frame();
    for (float a : {-135.0f, 0.0f, 135.0f})
      // Pointer grey 100 over the body's 70; the inner ring's edge reaches in a little.
      if (a == c.mPointer)
        EXPECT_GE(brightestAt(0.75f * r, a), 97) << "the pointer at " << a;
      else
        EXPECT_LE(brightestAt(0.75f * r, a), 90) << "no pointer at " << a;
    // The value arc at radius r + 5 runs from -135 up to the value.
    EXPECT_NEAR(grayAt(r + 5.0f, -60.0f), c.mValue >= 0.5 ? 214 : 145, 6);
    EXPECT_NEAR(grayAt(r + 5.0f, 60.0f), c.mValue >= 1.0 ? 214 : 145, 6);
    EXPECT_EQ(Gray(Pixel(static_cast<int>(cx), static_cast<int>(cy - r - 10.0f))), 127) << "nothing beyond r + 8";
  }
}

TEST_F(Pixels, SwitchDotOnlyAboveHalf) {
  auto& sync = static_cast<editor::CustomIVSwitchControl&>(Control(kSyncSwitchIdx));
  const IRECT rect = sync.GetRECT();
  const int cx = static_cast<int>(rect.mL + 1.0f + 7.5f), cy = static_cast<int>(rect.MH());
  EXPECT_EQ(Pixel(cx, cy), IColor(255, 255, 226, 149)) << "Mode 1: on";
  EXPECT_LT(Gray(Pixel(cx, cy - 7)), 90) << "the ring";
  sync.SetValueFromDelegate(0.5);
  Frame();
  EXPECT_EQ(Pixel(cx, cy), IColor(255, 127, 127, 127)) << "exactly 0.5 is off";
  EXPECT_LT(Gray(Pixel(cx, cy - 7)), 90);
  SetParam(*plugin, EParam::MidiTrigger, 1.0);
  plugin->SendParameterValueFromDelegate(EParam::MidiTrigger, 1.0, false);
  Frame();
  const IRECT midi = Control(kMidiSwitchIdx).GetRECT();
  EXPECT_EQ(Pixel(static_cast<int>(midi.mL + 8.5f), static_cast<int>(midi.MH())), IColor(255, 255, 226, 149));
}

TEST_F(Pixels, TextsHaveInk) {
  // Title, footer, captions and switch labels each draw something dark or light.
  const std::pair<IRECT, const char*> texts[] = {
      {Control(kTitleIdx).GetRECT(), "title"},
      {Control(kFooterIdx).GetRECT(), "footer"},
      {IRECT(1, 362, 76, 380), "Mix caption"},
      {IRECT(330, 407, 420, 426), "Sync label"},
  };
  for (const auto& [r, what] : texts) {
    const auto [lo, hi] = Range(static_cast<int>(r.mL), static_cast<int>(r.mT), static_cast<int>(r.mR) - 1,
                                static_cast<int>(r.mB) - 1);
    EXPECT_TRUE(lo < 110 || hi > 150) << what;
  }
}

// Before the first playhead notice the graph takes the transport as stopped
// at phase 0: no line, not even at the left edge.
TEST_F(Pixels, NoPlayheadBeforeTheFirstNotice) {
  EXPECT_FALSE(Graph().mTransportRunning);
  EXPECT_EQ(Graph().mPhase, 0.0);
  EXPECT_EQ(Graph().mShiftedPhase, 0.0);
  EXPECT_EQ(Range(9, 40, 11, 46).second, kBackground);
}

// Grab and hover indexes that name no segment of the set (as after a new set
// arrived mid-gesture) leave the highlight and the label out of the frame.
TEST_F(Pixels, StaleIndexesDrawNeitherHighlightNorLabel) {
  const std::vector<IColor> before = Box(0, 0, 649, 357);
  curve::GraphUIState& ui = UI();
  ui.mHoverCurve = true;
  ui.mHoverCurveIndex = 7;
  Frame();
  EXPECT_EQ(CountDifferent(before, Box(0, 0, 649, 357)), 0);
  ui.mHoverCurve = false;
  ui.mPointActive = true;
  ui.mActiveCurveIndex = 1;
  ui.mActivePointId = 2;
  Frame();
  EXPECT_EQ(CountDifferent(before, Box(0, 0, 649, 357)), 0);
  ui.mActiveCurveIndex = 0;
  ui.mActivePointId = 5;  // no such point
  Frame();
  EXPECT_EQ(CountDifferent(before, Box(0, 0, 649, 357)), 0);
  ui.mPointActive = false;
}

// A set that ends left of x 100, shifted past its end: every sample is in
// the tail, and the fill closes at the last tail sample's height.
TEST_F(Pixels, ATailWithNothingAfterItClosesAtItsLastHeight) {
  Controller().SetGraphState(MakePolyline({{0, 50}, {60, 80}}));
  SetParam(*plugin, EParam::Shift, 80.0);
  Frame();
  // The tail is drawn 20 units to the right, up to x 80 at height 80; the
  // outline then runs level to the right edge.
  EXPECT_GT(Gray(Pixel(static_cast<int>(GraphX(90)), static_cast<int>(GraphY(75)))), kBackground + 20);
  EXPECT_EQ(Gray(Pixel(static_cast<int>(GraphX(90)), static_cast<int>(GraphY(85)))), kBackground);
  EXPECT_EQ(Gray(Pixel(static_cast<int>(GraphX(10)), static_cast<int>(GraphY(60)))), kBackground)
      << "nothing left of the wrapped tail's start but the bottom edge";
}

}  // namespace
}  // namespace ondulis
