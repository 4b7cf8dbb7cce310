// The framework's controls: the vector knob and switch with their rectangles
// and value strings, how their changes reach the plug-in and the host, how
// the plug-in's values reach them, and the plain text and panel controls.
#include "GraphicsTestSupport.h"

namespace gfxtest {
namespace {

// Sends mouse events and plug-in values to a knob, a switch, a text and a panel, then checks
// values, value strings, rectangles, pixels and the log of calls that reached the delegate. The
// fixture's layout callback builds the controls when the window opens, and SetUp then clears the
// log, so it holds only what the test itself caused. Points such as (30,400) hit the knob and
// (312,415) the switch because of the rectangles set there. Closing the window deletes the
// controls, so knob and sw must not be used after it.
constexpr IMouseMod kLeft = MakeMouseMod(EMouseButton::Left);

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg.mLayout = [this](IGraphics* g) {
      // Layout can run again on a context that already has its controls; without this check a
      // second set would be attached and the pointers would move to it.
      if (g->NControls() > 0) return;
      g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
      g->AttachPanelBackground(COLOR_GRAY);
      knob = new IVKnobControl(IRECT(0, 0, 650, 450), kGain, "", DEFAULT_STYLE, false, false, -135.f, 135.f, -135.f,
                               EDirection::Vertical, 4.0, 2.f);
      // Label and widget settings come before the placement at the end of the callback, because
      // the inner rectangles are worked out from the style at that point.
      knob->SetShowLabel(false);
      knob->SetWidgetFrac(0.475f);
      sw = new IVSwitchControl(IRECT(0, 0, 650, 450), kToggle, "Sync", DEFAULT_STYLE, true);
      sw->SetShowLabel(false);
      // The context owns the control from here on and deletes it on closing.
      g->AttachControl(knob);
      g->AttachControl(sw);
      knob->SetTargetAndDrawRECTs(IRECT(1, 380, 76, 446));
      sw->SetTargetAndDrawRECTs(IRECT(310, 407.4f, 420, 426));
    };
    ASSERT_NE(dlg.OpenWindow(), nullptr);
    g = dlg.GetUI();
    dlg.mLog.clear();
  }
  void TearDown() override { dlg.CloseWindow(); }

  std::vector<std::string> log;  // outlives the controls that write to it
  SceneDelegate dlg;
  IGraphics* g = nullptr;
  IVKnobControl* knob = nullptr;
  IVSwitchControl* sw = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(ControlTest, AttachedControlsShowTheParameterValueAndItsText) {
  // Controls hold a value from 0 to 1 while the parameter keeps its own units: a gain of 100 is
  // 1.0 here and "100 %" as text.
  EXPECT_DOUBLE_EQ(knob->GetValue(), 1.0);
  EXPECT_STREQ(knob->GetValueStr(), "100 %");
  EXPECT_DOUBLE_EQ(sw->GetValue(), 0.0);
  EXPECT_STREQ(sw->GetValueStr(), "off");
  EXPECT_EQ(knob->GetUI(), g);
  EXPECT_EQ(knob->GetDelegate(), &dlg);
}

TEST_F(ControlTest, VectorRectanglesFollowTheStyleAtEachPlacement) {
  // (a) a switch without label, value in the button, widget fraction 1: the
  // widget is the whole rectangle.
  EXPECT_EQ(sw->GetWidgetBounds(), sw->GetRECT());
  // (b) a knob without label: the label rectangle has no height.
  EXPECT_EQ(knob->GetLabelBounds().H(), 0.f);
  // (c) the value strip lies below the widget, apart from it.
  const IRECT& v = knob->GetValueBounds();
  const IRECT& w = knob->GetWidgetBounds();
  EXPECT_EQ(v.mB, 446.f);
  EXPECT_EQ(v.H(), knob->GetText().mSize);
  EXPECT_LE(w.mB, v.mT);
  // The knob's rectangle runs from 1 to 76, so it is 75 wide and the widget takes 35.625 of that,
  // centred.
  EXPECT_NEAR(w.W(), 0.475f * 75.f, 1e-3f);
  EXPECT_NEAR(w.MW(), knob->GetRECT().MW(), 1e-3f);
  // (d) a style changed after construction takes effect at the next placement.
  knob->SetShowLabel(true);
  knob->SetLabelStr("Mix");
  // Placing the knob in its unchanged rectangle is enough to make it work out the inner rectangles
  // again.
  knob->SetTargetAndDrawRECTs(knob->GetRECT());
  EXPECT_GT(knob->GetLabelBounds().H(), 0.f);
  EXPECT_EQ(knob->GetLabelBounds().mT, 380.f);
  knob->SetShowValue(false);
  knob->SetTargetAndDrawRECTs(knob->GetRECT());
  EXPECT_EQ(knob->GetValueBounds().H(), 0.f);
}

// Traces one drag with numbers. The height is 66 and the gearing 4, so moving up by 33 adds 33 /
// 264 = 0.125. The same move with the modifier adds a tenth of that, 0.0125. The knob ends at
// 0.1375, which the parameter rounds from 13.75 to 14, and the text is built from that rounded
// value.
TEST_F(ControlTest, KnobDragFollowsGearingFinerWithAModifierFramedAsAGesture) {
  const double h = knob->GetTargetRECT().H();  // 66
  dlg.GetParam(kGain)->Set(0.0);
  // The parameter and the knob keep separate values, so setting the first does not move the
  // second; both have to start at 0.
  knob->SetValueFromDelegate(0.0);
  g->OnMouseDown(30, 400, kLeft);
  EXPECT_TRUE(g->IsCursorHidden());
  EXPECT_TRUE(g->IsCursorLocked());
  g->OnMouseDrag(30, 400, 0, -33, kLeft);  // up by half the height
  EXPECT_NEAR(knob->GetValue(), 33.0 / (4.0 * h), 1e-9);
  const double coarse = knob->GetValue();
  g->OnMouseDrag(30, 400, 0, -33, MakeMouseMod(EMouseButton::Left, true));
  EXPECT_NEAR(knob->GetValue() - coarse, 0.1 * 33.0 / (4.0 * h), 1e-9);
  g->OnMouseUp(30, 400, kLeft);
  EXPECT_FALSE(g->IsCursorHidden());
  EXPECT_EQ(dlg.GetParam(kGain)->Value(), std::round(100.0 * knob->GetValue()));
  // Stops the test before the indexing below could run past the end of the log.
  ASSERT_GE(dlg.mLog.size(), 4u);
  EXPECT_EQ(dlg.mLog.front(), "Host begin 0");
  EXPECT_EQ(dlg.mLog[1], "ParamChange 0 ui");
  // Searching backwards from position 0 makes this a test for a prefix; the number that follows is
  // left open.
  EXPECT_EQ(dlg.mLog[2].rfind("Host value 0 ", 0), 0u);
  EXPECT_EQ(dlg.mLog.back(), "Host end 0");
  EXPECT_STREQ(knob->GetValueStr(), (std::to_string(static_cast<int>(dlg.GetParam(kGain)->Value())) + " %").c_str());
}

TEST_F(ControlTest, AKnobHiddenOrClosedMidDragEndsItsGestureAndWorksAgain) {
  g->OnMouseDown(30, 400, kLeft);
  knob->Hide(true);
  // The hidden knob gets neither the drag nor the release, yet the host must still hear the
  // gesture end, or it would go on treating the parameter as held.
  g->OnMouseDrag(30, 400, 0, -10, kLeft);  // dropped
  g->OnMouseUp(30, 400, kLeft);             // dropped, but the press is ended
  EXPECT_EQ(dlg.mLog, (Log{"Host begin 0", "Host end 0"}));
  EXPECT_FALSE(g->IsCursorHidden());
  EXPECT_DOUBLE_EQ(knob->GetValue(), 1.0);
  knob->Hide(false);
  dlg.mLog.clear();
  g->OnMouseDown(30, 400, kLeft);
  // Down by 10 takes away 10 / 264, about 0.038, from 1.0.
  g->OnMouseDrag(30, 400, 0, 10, kLeft);
  EXPECT_LT(knob->GetValue(), 1.0) << "the knob takes a new press";
  EXPECT_EQ(dlg.mLog.front(), "Host begin 0");
  dlg.mLog.clear();
  dlg.CloseWindow();  // in the middle of the drag
  ASSERT_EQ(dlg.mLog.size(), 2u);
  // The count of three covers the panel, the knob and the switch, so they all still exist when the
  // close notice is given.
  EXPECT_EQ(dlg.mLog[0], "UIClose controls 3");
  EXPECT_EQ(dlg.mLog[1], "Host end 0") << "the host hears the gesture end before the controls go";
}

TEST_F(ControlTest, KnobWheelStepsAndDoubleClickSetsTheDefault) {
  dlg.GetParam(kGain)->Set(50.0);
  knob->SetValueFromDelegate(0.5);
  g->OnMouseWheel(30, 400, IMouseMod(), 2.f);
  // One wheel step is worth 0.01, so two steps add 0.02. With the modifier a step is worth 0.001,
  // and ten steps down take 0.01 away again.
  EXPECT_NEAR(knob->GetValue(), 0.52, 1e-12);
  g->OnMouseWheel(30, 400, MakeMouseMod(EMouseButton::None, true), -10.f);
  EXPECT_NEAR(knob->GetValue(), 0.51, 1e-12);
  EXPECT_EQ(dlg.GetParam(kGain)->Value(), 51.0);
  // The order in which a window delivers a double click: press, release, double click in place of
  // the second press, release. The first press hides the cursor, so the final check makes sure
  // that it came back.
  g->OnMouseDown(30, 400, kLeft);
  g->OnMouseUp(30, 400, kLeft);
  g->OnMouseDoubleClick(30, 400, kLeft);
  g->OnMouseUp(30, 400, kLeft);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 1.0);
  EXPECT_EQ(dlg.GetParam(kGain)->Value(), 100.0);
  EXPECT_STREQ(knob->GetValueStr(), "100 %");
  EXPECT_FALSE(g->IsCursorHidden());
}

TEST_F(ControlTest, SwitchPressTogglesBetweenZeroAndOneAnywhereInItsRectangle) {
  for (float x : {312.f, 400.f}) {  // on the ring, on the label
    g->OnMouseDown(x, 415, kLeft);
    g->OnMouseUp(x, 415, kLeft);
  }
  // Two presses cancel out, on and then off, whichever part of the switch was hit.
  EXPECT_EQ(dlg.GetParam(kToggle)->Value(), 0.0);
  g->OnMouseDown(312, 415, kLeft);
  // Read before the release: the switch acts on the press.
  EXPECT_EQ(dlg.GetParam(kToggle)->Value(), 1.0);
  EXPECT_STREQ(sw->GetValueStr(), "on");
  g->OnMouseUp(312, 415, kLeft);
  EXPECT_EQ(dlg.mLog, (Log{"Host begin 1", "ParamChange 1 ui", "Host value 1 1", "Host end 1", "Host begin 1",
                           "ParamChange 1 ui", "Host value 1 0", "Host end 1", "Host begin 1", "ParamChange 1 ui",
                           "Host value 1 1", "Host end 1"}));
  sw->SetValueFromDelegate(0.7);  // any value but 0 becomes 0
  g->OnMouseDown(312, 415, kLeft);
  EXPECT_EQ(sw->GetValue(), 0.0);
}

TEST_F(ControlTest, ValuesFromThePluginReachTheBoundControlsWithoutAnAction) {
  dlg.GetParam(kGain)->Set(25.0);
  // The last argument tells whether the value is already scaled to 0 to 1. Here it is not, so 25
  // becomes 0.25; the toggle below is sent already scaled.
  dlg.SendParameterValueFromDelegate(kGain, 25.0, false);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.25);
  EXPECT_STREQ(knob->GetValueStr(), "25 %");
  dlg.SendParameterValueFromDelegate(kToggle, 1.0, true);
  EXPECT_DOUBLE_EQ(sw->GetValue(), 1.0);
  EXPECT_TRUE(dlg.mLog.empty()) << "nothing is sent back to the plug-in or the host";
  EXPECT_TRUE(g->DrawFrame()) << "the controls were marked for redrawing";
  dlg.SendParameterValueFromDelegate(99, 1.0, true);  // no such parameter
}

TEST_F(ControlTest, HoverSetsTheKnobsFlagsAndRedraws) {
  g->EnableMouseOver(true);
  g->DrawFrame();
  g->OnMouseOver(38, 390, IMouseMod());
  EXPECT_TRUE(knob->GetMouseIsOver());
  EXPECT_FALSE(knob->GetValueMouseIsOver());
  EXPECT_TRUE(knob->IsDirty());
  // Drawing clears the dirty mark, so the next check sees only the effect of moving from the dial
  // onto the value strip.
  g->DrawFrame();
  g->OnMouseOver(38, 440, IMouseMod());
  EXPECT_TRUE(knob->GetValueMouseIsOver());
  EXPECT_TRUE(knob->IsDirty());
  g->OnMouseOver(500, 100, IMouseMod());
  EXPECT_FALSE(knob->GetMouseIsOver());
  EXPECT_FALSE(knob->GetValueMouseIsOver());
}

TEST_F(ControlTest, SetRoundnessClampsAndRedrawsWithoutTheAction) {
  int actions = 0;
  sw->SetActionFunction([&](IControl*) { ++actions; });
  g->DrawFrame();
  // -3 is clamped to 0 and 7 to 1, while 0.5 passes through. The frame drawn after each step lets
  // IsDirty answer for that step alone.
  for (float r : {0.5f, -3.f, 7.f}) {
    sw->SetRoundness(r);
    EXPECT_TRUE(sw->IsDirty());
    EXPECT_EQ(sw->GetStyle().roundness, std::clamp(r, 0.f, 1.f));
    g->DrawFrame();
  }
  EXPECT_EQ(actions, 0);
  EXPECT_TRUE(dlg.mLog.empty());
  // Shows that the action function was connected all along, so the count of 0 above means
  // something.
  sw->SetDirty(true);
  EXPECT_EQ(actions, 1);
}

TEST_F(ControlTest, PlacingSetsDrawingThenTargetClearsTheFlagThenResizes) {
  auto* rec = new RecordingControl(IRECT(0, 0, 10, 10), &log, "R");
  g->AttachControl(rec);
  // Set beforehand, so that "noflag" in the log proves it was cleared before the resize call. The
  // logged target of 20 shows that the new rectangle was already in place by then.
  rec->SetMouseIsOver(true);
  rec->SetTargetAndDrawRECTs(IRECT(20, 30, 40, 50));
  EXPECT_EQ(log, (std::vector<std::string>{"R Resize 20,30 target 20 noflag"}));
}

TEST_F(ControlTest, TheRedrawAsksEveryControlAndHidingRepaints) {
  EXPECT_FALSE(g->DrawFrame()) << "nothing dirty after the open's full paint";
  knob->Hide(true);
  EXPECT_TRUE(g->DrawFrame());
  // Tolerance 0 asks for exactly the panel's colour. Once the knob is shown again, the same pixel
  // must differ from it by more than 8.
  EXPECT_TRUE(ColorNear(g->GetPixel(38, 410), COLOR_GRAY, 0)) << "a hidden control draws nothing";
  knob->Hide(false);
  EXPECT_TRUE(g->DrawFrame());
  EXPECT_FALSE(ColorNear(g->GetPixel(38, 410), COLOR_GRAY, 8)) << "shown again";
  EXPECT_FALSE(g->DrawFrame());
  knob->SetDirty(false);
  const int before = g->NFramesDrawn();
  EXPECT_TRUE(g->DrawFrame());
  EXPECT_EQ(g->NFramesDrawn(), before + 1);
}

TEST_F(ControlTest, TheRedrawTimerRunsOnTheMainRunLoopAtSixtyHertz) {
  const int before = g->NFramesDrawn();
  knob->SetDirty(false);
  // A frame at sixty hertz takes about 16.7 ms, so 17 ms reaches one tick, and the second 17 ms
  // reaches the next.
  MainRunLoop::Get().Advance(17);
  EXPECT_EQ(g->NFramesDrawn(), before + 1);
  MainRunLoop::Get().Advance(17);
  EXPECT_EQ(g->NFramesDrawn(), before + 1) << "nothing dirty, nothing drawn";
  dlg.CloseWindow();
  // A timer still registered at this point would draw on a context that has been deleted.
  MainRunLoop::Get().Advance(100);  // the timer went with the editor
}

TEST(TextAndPanel, IgnoreTheMouseAndDrawTheirContents) {
  // Declared before dlg and so destroyed after it: a recording control deleted along with dlg
  // still has a log to write to.
  std::vector<std::string> log;
  SceneDelegate dlg;
  ITextControl* text = nullptr;
  dlg.mLayout = [&](IGraphics* g) {
    g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    g->AttachPanelBackground(COLOR_WHITE);
    g->AttachControl(new RecordingControl(IRECT(0, 0, 200, 100), &log, "Under"));
    text = new ITextControl(IRECT(0, 0, 200, 100), "Caption", IText(20), COLOR_TRANSPARENT);
    g->AttachControl(text);
  };
  IGraphics* g = dlg.OpenWindow();
  ASSERT_NE(g, nullptr);
  g->OnMouseDown(100, 50, kLeft);
  g->OnMouseUp(100, 50, kLeft);
  // The text lies on top and covers the same rectangle, yet the control below hears both events,
  // so the text is skipped when a press looks for its target.
  EXPECT_EQ(log, (std::vector<std::string>{"Under Down 100,50 L", "Under Up 100,50 L"}));
  const IRECT ink = InkBox(*g, IRECT(0, 0, 200, 100), COLOR_WHITE);
  EXPECT_FALSE(ink.Empty());
  // The rectangle is 200 wide, so centred text has its middle at 100; the margin allows for the
  // shape of the letters.
  EXPECT_NEAR(ink.MW(), 100.f, 2.f);
  EXPECT_TRUE(g->GetControl(0)->GetIgnoreMouse());
  EXPECT_TRUE(text->GetIgnoreMouse());
}

}  // namespace
}  // namespace gfxtest
