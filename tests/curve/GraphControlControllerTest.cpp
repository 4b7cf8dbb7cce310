// The controller's hit test, hover tracking, mouse-down cursors and the
// installation of a restored set.
#include <string>
#include <vector>

#include "CurveTestSupport.h"
#include "curve/GraphControlController.h"

namespace ondulis::curve::test {
namespace {

// The set moves into the controller, so a test that wants to compare addresses has to take the raw
// pointer before calling this.
std::shared_ptr<GraphControlController> Make(std::unique_ptr<GraphState> state) {
  return std::make_shared<GraphControlController>(std::move(state));
}

// The interaction fields a hit test may write, for before/after comparisons.
struct Grab {
  bool dirty, point, curve;
  int32_t pointId, curveIndex;
  // The defaulted comparison covers all five fields, so an expected record also pins the ones a
  // hit must leave alone.
  bool operator==(const Grab&) const = default;
};
Grab GrabOf(const GraphUIState& ui) {
  // Values are matched by position, in the order Grab declares its fields. Two swapped flags would
  // still compile, so keep both lists in step.
  return {ui.mDirty, ui.mPointActive, ui.mCurveActive, ui.mActivePointId, ui.mActiveCurveIndex};
}
// GoogleTest finds this operator by argument-dependent lookup and prints named fields when a
// comparison fails; without it the message would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Grab& g) {
  return os << "{dirty " << g.dirty << " point " << g.point << " curve " << g.curve << " id " << g.pointId
            << " index " << g.curveIndex << "}";
}

TEST(GraphControlController, StartsWithTheGivenSetAndDirty) {
  auto state = MakeDefaultGraphState();
  // Taken before the move, which leaves state null.
  const GraphState* given = state.get();
  const auto c = Make(std::move(state));
  const GraphUIState& ui = c->GetUIState();
  EXPECT_EQ(ui.mGraphState.get(), given);
  EXPECT_TRUE(ui.mDirty);  // so that the first frame draws
  EXPECT_EQ(GrabOf(ui), (Grab{true, false, false, 0, 0}));
  EXPECT_FALSE(ui.mHoverCurve);
  EXPECT_EQ(ui.mHoverCurveIndex, 0);
  EXPECT_FALSE(ui.mMouseOverGraph);
  // A null set becomes one without segments, on which every gesture is safe.
  const auto empty = Make(nullptr);
  ASSERT_TRUE(empty->GetUIState().mGraphState);
  EXPECT_TRUE(empty->GetUIState().mGraphState->mCurves.empty());
}

struct HitCase {
  const char* name;
  std::vector<GraphPoint> chain;
  double x, y;
  Grab want;  // starting from a clean record with mDirty false
};

class HitTest : public testing::TestWithParam<HitCase> {};

TEST_P(HitTest, RecordsWhatLiesUnderThePointer) {
  const HitCase h = GetParam();
  const auto c = Make(Chain(h.chain));
  // A new controller starts dirty. With the flag cleared, a hit has to set it and a miss, as in
  // NothingChangesNothing, has to leave it false.
  c->GetUIState().mDirty = false;
  c->HitTest(h.x, h.y);
  EXPECT_EQ(GrabOf(c->GetUIState()), h.want);
}

const std::vector<GraphPoint> kDefault{{0, 50}, {100, 50}};
const std::vector<GraphPoint> kMeetAt40{{0, 50}, {40, 70}, {100, 50}};
// Leaves 0 to 10 and 60 to 100 without a segment, so a pointer between 0 and 100 can still miss.
const std::vector<GraphPoint> kNotCovering{{10, 50}, {60, 50}};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The box around a point reaches 2 units each way, edge included: (2, 52) still grabs the start at
// (0, 50), while x = 2.5 falls through to the segment. A pointer beyond the graph counts as on its
// edge, so x = 130 with y = 51 grabs the end at (100, 50). At x = 40 two segments meet: on the
// point itself the left one is recorded with its end, id 2, but away from the point the right one
// is.
INSTANTIATE_TEST_SUITE_P(
    Cases, HitTest,
    testing::Values(HitCase{"ClampedOntoTheStartPoint", kDefault, -5, 50, {true, true, true, 1, 0}},
                    HitCase{"StartBoxIsInclusive", kDefault, 2, 52, {true, true, true, 1, 0}},
                    HitCase{"JustOutsideTheBoxHitsTheSegment", kDefault, 2.5, 50, {true, false, true, 0, 0}},
                    HitCase{"EndPoint", kDefault, 100, 48, {true, true, true, 2, 0}},
                    HitCase{"EndPointFromTheMargin", kDefault, 130, 51, {true, true, true, 2, 0}},
                    HitCase{"AboveTheSegment", kDefault, 50, 90, {true, false, true, 0, 0}},
                    HitCase{"NotANumberCountsAsZero", kDefault, kNaN, 49, {true, true, true, 1, 0}},
                    HitCase{"SharedPointIsTheLeftEnd", kMeetAt40, 40, 70, {true, true, true, 2, 0}},
                    HitCase{"LaterSegmentWinsAtTheMeetingX", kMeetAt40, 40, 20, {true, false, true, 0, 1}},
                    HitCase{"SecondSegment", kMeetAt40, 70, 95, {true, false, true, 0, 1}},
                    HitCase{"SecondEndPoint", kMeetAt40, 99, 51, {true, true, true, 2, 1}},
                    HitCase{"NothingChangesNothing", kNotCovering, 80, 50, {false, false, false, 0, 0}},
                    HitCase{"EmptySet", {}, 50, 50, {false, false, false, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GraphControlController, ASegmentHitKeepsAnEarlierPointGrab) {
  const auto c = Make(Chain(kMeetAt40));
  c->HitTest(40, 70);
  // This hit lies on segment 1 and away from any point. It writes the index but neither clears the
  // point flag nor the id, so the record then pairs id 2 from the first hit with index 1 from the
  // second.
  c->HitTest(80, 10);
  EXPECT_EQ(GrabOf(c->GetUIState()), (Grab{true, true, true, 2, 1}));
}

struct HoverCase {
  double x;
  bool hovered;
  int32_t index;  // expected mHoverCurveIndex afterwards
};

class HoverCurve : public testing::TestWithParam<HoverCase> {};

// The index starts at 1 so that "keeps its last value" is visible.
TEST_P(HoverCurve, HalfOpenIntervals) {
  const HoverCase h = GetParam();
  const auto c = Make(Chain(kMeetAt40));
  GraphUIState& ui = c->GetUIState();
  ui.mHoverCurveIndex = 1;
  // Set beforehand so that a position outside the segments has to clear it.
  ui.mHoverCurve = true;
  ui.mDirty = false;
  c->UpdateHoverCurve(h.x);
  EXPECT_EQ(ui.mHoverCurve, h.hovered);
  EXPECT_EQ(ui.mHoverCurveIndex, h.index);
  EXPECT_TRUE(ui.mDirty);
}

// Segments own their left end but not their right: 39.9 belongs to segment 0, 40 to segment 1, and
// 100 to none. A NaN hovers nothing here, whereas the hit test takes it as 0.
INSTANTIATE_TEST_SUITE_P(Positions, HoverCurve,
                         testing::Values(HoverCase{0, true, 0}, HoverCase{39.9, true, 0}, HoverCase{40, true, 1},
                                         HoverCase{99.9, true, 1}, HoverCase{100, false, 1},
                                         HoverCase{-1, false, 1}, HoverCase{250, false, 1},
                                         HoverCase{kNaN, false, 1}));

TEST(GraphControlController, HoverOnTheDefaultSet) {
  const auto c = Make(MakeDefaultGraphState());
  GraphUIState& ui = c->GetUIState();
  for (double x : {0.0, 99.9}) {
    c->UpdateHoverCurve(x);
    EXPECT_TRUE(ui.mHoverCurve) << x;
    EXPECT_EQ(ui.mHoverCurveIndex, 0);
  }
  // No segment has this index, so finding 5 again shows that a miss does not write the index at
  // all.
  ui.mHoverCurveIndex = 5;
  c->UpdateHoverCurve(100);
  EXPECT_FALSE(ui.mHoverCurve);
  EXPECT_EQ(ui.mHoverCurveIndex, 5);
}

struct DownCase {
  double x, y;
  std::vector<std::string> calls;
};

class MouseDown : public testing::TestWithParam<DownCase> {};

TEST_P(MouseDown, ShowsTheCursorForWhatWasGrabbed) {
  const DownCase d = GetParam();
  const auto c = Make(Chain(kNotCovering));
  std::vector<std::string> calls;
  int changed = 0;
  c->SetStateChangedFunc([&](const GraphState&) { ++changed; });
  c->mArrowCursorFunc = [&] { calls.push_back("arrow"); };
  c->mCrosshairCursorFunc = [&] { calls.push_back("crosshair"); };
  c->mMoveCursorFunc = [&] { calls.push_back("move"); };
  c->mHideCursorFunc = [&](bool hide, bool lock) {
    // The two digits are hide and lock, so "hide 11" hides and locks the cursor and "hide 00"
    // undoes both.
    calls.push_back(std::string("hide ") + (hide ? "1" : "0") + (lock ? "1" : "0"));
  };
  // Compared as bytes after the press, since a press may grab something but must not edit the set
  // or notify.
  const auto before = Bytes(*c->GetUIState().mGraphState);
  c->OnMouseDown(d.x, d.y);
  EXPECT_EQ(calls, d.calls);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(Bytes(*c->GetUIState().mGraphState), before);
}

// The chain runs from x = 10 to 60. (10, 51) is within the start point's box, (30, 90) is over the
// segment, and (80, 50) is over nothing, where the cursor is first shown again and then made an
// arrow.
INSTANTIATE_TEST_SUITE_P(Targets, MouseDown,
                         testing::Values(DownCase{10, 51, {"crosshair"}}, DownCase{30, 90, {"hide 11"}},
                                         DownCase{80, 50, {"hide 00", "arrow"}}));

TEST(GraphControlController, MouseDownWithoutCursorFunctionsOnlyHitTests) {
  const auto c = Make(MakeDefaultGraphState());
  c->OnMouseDown(-5, 50);
  EXPECT_EQ(GrabOf(c->GetUIState()), (Grab{true, true, true, 1, 0}));
  c->OnMouseDown(50, 90);
  // Cleared by hand because the press on the segment leaves the earlier point grab in place; the
  // next press must set the flag itself.
  c->GetUIState().mPointActive = false;
  c->OnMouseDown(500, 51);  // the end point, from far outside
  EXPECT_EQ(GrabOf(c->GetUIState()), (Grab{true, true, true, 2, 0}));
}

TEST(SetGraphState, InstallsTheSetNotifiesOnceAndFreesTheOld) {
  const auto c = Make(MakeDefaultGraphState());
  // A weak pointer does not keep the point alive, so it expires once the controller drops the old
  // set.
  std::weak_ptr<ControlPoint> oldPoint = c->GetUIState().mGraphState->mCurves[0]->mPoints[1];
  std::vector<const GraphState*> seen;
  c->SetStateChangedFunc([&](const GraphState& s) { seen.push_back(&s); });
  auto restored = Chain(kMeetAt40);
  const GraphState* fresh = restored.get();
  c->GetUIState().mDirty = false;
  c->SetGraphState(std::move(restored));
  EXPECT_EQ(c->GetUIState().mGraphState.get(), fresh);
  // One entry with the new address proves both that there was a single notification and that it
  // was given the installed set.
  EXPECT_EQ(seen, std::vector<const GraphState*>{fresh});
  EXPECT_TRUE(oldPoint.expired());
  EXPECT_TRUE(c->GetUIState().mDirty);

  c->SetGraphState(nullptr);  // ignored
  EXPECT_EQ(c->GetUIState().mGraphState.get(), fresh);
  EXPECT_EQ(seen.size(), 1u);
}

// A restored set with fewer segments: no flag may still name a segment that
// is gone, so the next gesture starts from its own hit test.
TEST(SetGraphState, ClearsGrabAndHoverFlagsThatCouldOutliveTheirSegments) {
  // Three segments, 0 to 30, 30 to 60 and 60 to 100, so that index 2 has no counterpart in the
  // one-segment set installed later.
  const auto c = Make(Chain({{0, 50}, {30, 10}, {60, 90}, {100, 50}}));
  GraphUIState& ui = c->GetUIState();
  c->UpdateHoverCurve(80);
  c->HitTest(60, 90);
  ASSERT_EQ(ui.mActiveCurveIndex, 1);
  // Moves the index on to segment 2 while the point flag from the hit at (60, 90) stays set, so
  // all three flags are on before the replacement.
  c->HitTest(80, 20);
  ASSERT_EQ(ui.mActiveCurveIndex, 2);
  ASSERT_TRUE(ui.mHoverCurve && ui.mPointActive && ui.mCurveActive);
  c->SetGraphState(MakeDefaultGraphState());
  EXPECT_FALSE(ui.mHoverCurve);
  EXPECT_FALSE(ui.mPointActive);
  EXPECT_FALSE(ui.mCurveActive);

  // Installed after the replacement, so that the notification of SetGraphState itself is not
  // counted.
  int changed = 0;
  c->SetStateChangedFunc([&](const GraphState&) { ++changed; });
  // The handle of the default set starts at 50 and this drag takes it to 65.
  c->OnMouseDrag(false, 50, 90, 0, 10);  // finds segment 0 by itself
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(ui.mGraphState->mCurves[0]->mHandleY, 65.0);
}

// Indexes in a stored set need not be positions; a grab that names a
// segment beyond the set is ignored rather than followed.
TEST(GraphControlController, GrabBeyondTheSetIsNotFollowed) {
  auto state = MakeDefaultGraphState();
  // The segment stays at position 0 and is still found under the pointer, but a lookup by its
  // index would reach past a list of one.
  state->mCurves[0]->mIndex = 9;
  const auto c = Make(std::move(state));
  int changed = 0;
  c->SetStateChangedFunc([&](const GraphState&) { ++changed; });
  const auto before = Bytes(*c->GetUIState().mGraphState);
  c->OnMouseDrag(false, 50, 80, 3, 3);
  c->OnMouseWheel(50, 80, 2);
  c->OnMouseDoubleClick(50, 80);
  // The earlier double click was over the segment; this one is on its end point, which takes the
  // point grab instead.
  c->OnMouseDoubleClick(100, 50);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(Bytes(*c->GetUIState().mGraphState), before);
}

}  // namespace
}  // namespace ondulis::curve::test
