// Mouse input on the editor through the graphics context's event path, as a
// host window delivers it: point and segment gestures, wheel, double click,
// the right-button menu, knobs and switches. What is checked is what can be
// observed: the editor's curve set, what reached the processor side, the
// audio, the parameters and the cursor.
#include <cstring>
#include <numeric>

#include "EditorFixture.h"

namespace ondulis {
namespace {

using iplug::igraphics::ECursor;

struct GraphInput : EditorTest {
  void SetUp() override {
    EditorTest::SetUp();
    PrepareProcessor();
    SetParam(*plugin, EParam::Smooth, 0.0);  // the gain is the curve's, block after block
    Adopt();
  }
  // One processed block: the processor side adopts what the editor sent.
  std::vector<double> Adopt() { return Render(); }
  bool Sent() const { return OndulisInspector::PendingReady(*plugin); }
  const curve::GraphState& Sentstate() const { return *OndulisInspector::Pending(*plugin); }
  const curve::RationalBezierCurve& Segment(size_t i) { return *EditorState().mCurves.at(i); }
};

TEST_F(GraphInput, DraggingAPointEditsTheCurveTheProcessorPlays) {
  const std::vector<double> before = Render(4096);
  Press(GraphX(0), GraphY(50));
  EXPECT_EQ(g->GetMouseCursor(), ECursor::CROSS);
  Drag(GraphX(0), GraphY(50), 0.0f, GraphY(60.06) - GraphY(50), 4);
  Release(GraphX(0), GraphY(60.06));
  EXPECT_EQ(g->GetMouseCursor(), ECursor::ARROW);

  // The cycle's first point moves only up and down; the last follows it.
  EXPECT_EQ(Segment(0).GetStartPoint()->mX, 0.0);
  EXPECT_EQ(Segment(0).GetStartPoint()->mY, 60.0);
  EXPECT_NEAR(Segment(0).GetEndPoint()->mY, 60.0, 1e-6);
  ASSERT_TRUE(Sent());
  EXPECT_EQ(Sentstate().mCurves[0]->GetStartPoint()->mY, 60.0);
  const std::vector<double> after = Render(4096);
  EXPECT_GT(std::accumulate(after.begin(), after.end(), 0.0), std::accumulate(before.begin(), before.end(), 0.0))
      << "a higher curve plays louder";
}

TEST_F(GraphInput, PressInTheMarginReachesTheNearestPoint) {
  Press(5.0f, GraphY(50));  // graph x -0.79, clamped by the hit test
  EXPECT_TRUE(UI().mPointActive);
  EXPECT_EQ(UI().mActivePointId, curve::kStartPointId);
  Release(5.0f, GraphY(50));
  EXPECT_FALSE(UI().mPointActive);
}

// A host may close the editor while a button is held: the release never
// comes, and the grab must not outlive the window in the controller.
TEST_F(GraphInput, ClosingInTheMiddleOfAGrabEndsIt) {
  Press(GraphX(0), GraphY(50));  // the first point
  ASSERT_TRUE(UI().mPointActive);
  Close();
  EXPECT_FALSE(UI().mPointActive);
  EXPECT_FALSE(UI().mCurveActive);
  Open();
  Frame();
  // Not drawn as grabbed: no red point, no coordinate label.
  const IColor first = Pixel(10, static_cast<int>(std::lround(GraphY(50))));
  EXPECT_GE(first.G, 200) << "the first point is still drawn as grabbed (red)";

  Press(GraphX(50), GraphY(20));  // a segment: the pointer is hidden and locked
  ASSERT_TRUE(UI().mCurveActive);
  ASSERT_TRUE(g->IsCursorHidden());
  Close();
  EXPECT_FALSE(UI().mCurveActive);
  Open();
  EXPECT_FALSE(g->IsCursorHidden());
}

TEST_F(GraphInput, SegmentDragBendsWithShiftAndMovesTheHandleWithout) {
  Press(GraphX(50), GraphY(20));  // over the segment, away from its points
  EXPECT_TRUE(g->IsCursorHidden());
  EXPECT_TRUE(g->IsCursorLocked());
  // Shift held: 10 graph units down raise the weights from 0.5 to 1.
  Drag(GraphX(50), GraphY(20), 0.0f, 33.8f, 2, kLeftShift);
  // (The pixel distances are floats: a named tolerance for their rounding.)
  constexpr double kPixelRounding = 1e-6;
  EXPECT_NEAR(Segment(0).mHandleWeights[0], 1.0, kPixelRounding);
  EXPECT_NEAR(Segment(0).mHandleWeights[1], 1.0, kPixelRounding);
  EXPECT_EQ(Segment(0).mHandleY, 50.0);
  // Shift let go mid-drag: the next events move the handle by 1.5 per unit.
  Drag(GraphX(50), GraphY(10), 31.5f, -16.9f, 1, kLeft);
  EXPECT_NEAR(Segment(0).mHandleX, 57.5, kPixelRounding);
  EXPECT_NEAR(Segment(0).mHandleY, 57.5, kPixelRounding);
  EXPECT_NEAR(Segment(0).mHandleWeights[0], 1.0, kPixelRounding);
  Release(GraphX(55), GraphY(15));
  EXPECT_FALSE(g->IsCursorHidden());
  EXPECT_FALSE(g->IsCursorLocked());
  ASSERT_TRUE(Sent());
  EXPECT_NEAR(Sentstate().mCurves[0]->mHandleY, 57.5, kPixelRounding);
}

TEST_F(GraphInput, WheelChangesTheWeightsByWholeSteps) {
  struct Step {
    float mDelta;
    double mWeight;
  };
  // Handle at 50: each whole unit adds 0.2; the delta is truncated toward 0.
  for (const Step& s : {Step{3.0f, 1.1}, Step{-2.7f, 0.7}, Step{0.9f, 0.7}}) {
    SCOPED_TRACE(s.mDelta);
    Adopt();
    g->OnMouseWheel(GraphX(50), GraphY(30), kNoButton, s.mDelta);
    EXPECT_NEAR(Segment(0).mHandleWeights[0], s.mWeight, 1e-9);
    EXPECT_TRUE(Sent()) << "a wheel event over a segment always sends";
  }
  Adopt();
  g->OnMouseWheel(GraphX(50), GraphY(30), kNoButton, 0.0f);
  EXPECT_TRUE(Sent());
}

TEST_F(GraphInput, DoubleClickAddsAndRemovesAPoint) {
  DoubleClick(GraphX(37.6), GraphY(42.2));
  ASSERT_EQ(EditorState().mCurves.size(), 2u);
  EXPECT_EQ(Segment(0).GetEndPoint()->mX, 37.0);
  EXPECT_EQ(Segment(0).GetEndPoint()->mY, 42.0);
  ASSERT_TRUE(Sent());
  EXPECT_EQ(Sentstate().mCurves.size(), 2u);

  DoubleClick(GraphX(37.0), GraphY(42.0));
  EXPECT_EQ(EditorState().mCurves.size(), 1u);
  // The cycle's ends cannot be removed.
  DoubleClick(GraphX(100), GraphY(50));
  EXPECT_EQ(EditorState().mCurves.size(), 1u);
}

TEST_F(GraphInput, RightDoubleClickIsAPressThatOpensTheMenu) {
  g->OnMouseDoubleClick(GraphX(37.6), GraphY(42.2), kRight);
  EXPECT_EQ(EditorState().mCurves.size(), 1u);
  EXPECT_NE(g->GetPendingPopupMenu(), nullptr);
  g->DismissPopupMenu();
}

TEST_F(GraphInput, MenuShowsTheCurrentChoicesWithCheckMarks) {
  RightClickMenu(GraphX(50), GraphY(90));
  ASSERT_NE(g->GetPendingPopupMenu(), nullptr);
  const IPopupMenu& root = *g->GetPendingPopupMenu();
  ASSERT_EQ(root.NItems(), 4);
  const char* titles[] = {"Snap to Grid", "Grid Type", "Playhead", "Graph Color"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(root.GetItem(i)->GetText(), titles[i]);
  EXPECT_EQ(root.GetItem(0)->GetSubmenu()->NItems(), 5);
  EXPECT_STREQ(root.GetItem(2)->GetSubmenu()->GetItem(1)->GetText(), "Move along shifted curve");
  EXPECT_EQ(Checked("Snap to Grid"), std::vector<std::string>{"1 %"});
  EXPECT_EQ(Checked("Grid Type"), std::vector<std::string>{"Octal"});
  EXPECT_EQ(Checked("Playhead"), std::vector<std::string>{"Move along curve"});
  EXPECT_EQ(Checked("Graph Color"), std::vector<std::string>{"Blue"});
  const IRECT anchor = g->GetPendingPopupBounds();
  EXPECT_EQ(anchor, IRECT(GraphX(50), GraphY(90), GraphX(50), GraphY(90)));

  // Dismissed: nothing changes.
  g->DismissPopupMenu();
  EXPECT_EQ(EditorState().mSnapStep, 1.0);
  EXPECT_FALSE(Sent());

  // Choices show in the next menu.
  ASSERT_TRUE(Choose("Snap to Grid/0.25 %"));
  ASSERT_TRUE(Choose("Grid Type/Decimal"));
  ASSERT_TRUE(Choose("Playhead/Move along shifted curve"));
  ASSERT_TRUE(Choose("Graph Color/Green"));
  RightClickMenu(GraphX(50), GraphY(90));
  EXPECT_EQ(Checked("Snap to Grid"), std::vector<std::string>{"0.25 %"});
  EXPECT_EQ(Checked("Grid Type"), std::vector<std::string>{"Decimal"});
  EXPECT_EQ(Checked("Playhead"), std::vector<std::string>{"Move along shifted curve"});
  EXPECT_EQ(Checked("Graph Color"), std::vector<std::string>{"Green"});
  g->DismissPopupMenu();
}

TEST_F(GraphInput, AColourIndexOutsideTheMenuChecksNoColour) {
  EditorState().mColorIndex = 7;
  RightClickMenu(GraphX(50), GraphY(90));
  EXPECT_TRUE(Checked("Graph Color").empty());
  EXPECT_EQ(Checked("Grid Type").size(), 1u);
  g->DismissPopupMenu();
}

TEST_F(GraphInput, ColourChoiceReachesTheProcessorAndTheSavedState) {
  const std::vector<double> before = Render();
  ASSERT_TRUE(Choose("Graph Color/Orange"));
  EXPECT_EQ(EditorState().mColorIndex, 3);
  ASSERT_TRUE(Sent());
  EXPECT_EQ(Sentstate().mColorIndex, 3);
  const std::vector<double> after = Render();
  // (The flat default table holds 50 up to one unit in the last place.)
  for (size_t i = 0; i < after.size(); ++i)
    ASSERT_NEAR(after[i], before[i], 1e-15) << "the colour is seen, not heard; sample " << i;
  WDL_HeapBuf chunk;
  ASSERT_TRUE(plugin->SaveState(chunk));
  int32_t stored = 0;
  std::memcpy(&stored, static_cast<const unsigned char*>(chunk.Get()) + 4, 4);  // after the block length
  EXPECT_EQ(stored, 3);

  // The same colour again still sends.
  ASSERT_TRUE(Choose("Graph Color/Orange"));
  EXPECT_TRUE(Sent());
}

TEST_F(GraphInput, SnapChoiceStaysInTheEditor) {
  ASSERT_TRUE(Choose("Snap to Grid/5 %"));
  EXPECT_EQ(EditorState().mSnapStep, 5.0);
  EXPECT_FALSE(Sent());
  // The next drag snaps down to the 5 % grid.
  Press(GraphX(0), GraphY(50));
  Drag(GraphX(0), GraphY(50), 0.0f, GraphY(64.9) - GraphY(50));
  Release(GraphX(0), GraphY(64.9));
  EXPECT_EQ(Segment(0).GetStartPoint()->mY, 60.0);
}

TEST_F(GraphInput, LeftPressWithCommandEditsInsteadOfOpeningTheMenu) {
  Press(GraphX(100), GraphY(50), kLeftCommand);
  EXPECT_EQ(g->GetPendingPopupMenu(), nullptr);
  EXPECT_TRUE(UI().mPointActive);
  EXPECT_EQ(UI().mActivePointId, curve::kEndPointId);
  Release(GraphX(100), GraphY(50), kLeftCommand);
}

TEST_F(GraphInput, KnobDragChangesItsParameterAndThePluginHearsIt) {
  // Mix: dragging down lowers it from 100.
  const IRECT mix = Knob(EParam::Mix).GetWidgetBounds();
  Press(mix.MW(), mix.MH());
  EXPECT_TRUE(g->IsCursorHidden());
  Drag(mix.MW(), mix.MH(), 0.0f, 40.0f, 4);
  Release(mix.MW(), mix.MH() + 40.0f);
  EXPECT_LT(plugin->GetParam(EParam::Mix)->Value(), 100.0);
  EXPECT_FALSE(g->IsCursorHidden());

  // Shift: the plug-in's notice moves the graph's fill offset with it.
  const IRECT shift = Knob(EParam::Shift).GetWidgetBounds();
  Press(shift.MW(), shift.MH());
  Drag(shift.MW(), shift.MH(), 0.0f, -60.0f, 6);
  Release(shift.MW(), shift.MH() - 60.0f);
  const double value = plugin->GetParam(EParam::Shift)->Value();
  EXPECT_GT(value, 0.0);
  EXPECT_EQ(Graph().mShift, value);
}

TEST_F(GraphInput, SwitchPressesToggleTheirParameters) {
  // A press on the label, right of the ring, toggles too.
  const IRECT sync = Control(kSyncSwitchIdx).GetRECT();
  Press(sync.mR - 20.0f, sync.MH());
  Release(sync.mR - 20.0f, sync.MH());
  EXPECT_EQ(plugin->GetParam(EParam::Mode)->Value(), 0.0);
  EXPECT_TRUE(Knob(EParam::SyncedFrequency).IsHidden()) << "the Mode notice swapped the knobs";
  EXPECT_FALSE(Knob(EParam::HzFrequency).IsHidden());

  const IRECT midi = Control(kMidiSwitchIdx).GetRECT();
  Press(midi.mL + 8.0f, midi.MH());
  Release(midi.mL + 8.0f, midi.MH());
  EXPECT_EQ(plugin->GetParam(EParam::MidiTrigger)->Value(), 1.0);
}

TEST_F(GraphInput, ACaptionOverAKnobLetsTheClickThrough) {
  const IRECT caption = Control(kFirstCaptionIdx + 1).GetRECT();  // Smooth's caption covers its knob
  const IRECT knob = Knob(EParam::Smooth).GetWidgetBounds();
  ASSERT_TRUE(caption.Contains(knob.MW(), knob.MH()));
  Press(knob.MW(), knob.MH());
  EXPECT_EQ(g->GetCapturedControl(), &Knob(EParam::Smooth));
  Release(knob.MW(), knob.MH());
}

}  // namespace
}  // namespace ondulis
