// The editing gestures: point drags with their neighbours and the cycle's
// ends, segment drags, weights by Shift-drag and wheel, splits and removals,
// and the properties every run of gestures keeps.
#include <string>
#include <vector>

#include "CurveTestSupport.h"
#include "RandomEdits.h"
#include "curve/GraphControlController.h"

namespace ondulis::curve::test {
namespace {

// SetPoint keeps the two ControlPoints of a shared point at most this far apart.
constexpr double kMinGap = 1e-6;
// Near 100 neighbouring doubles are about 1.4e-14 apart, so the difference of two positions
// kMinGap apart can come out slightly above 1e-6; the extra 1e-12 absorbs that.
constexpr double kGapTol = kMinGap + 1e-12;

// Owns a controller over a given curve set and counts how often the set is sent. The callback
// holds this, so a copy of the fixture would share the controller while its calls went on being
// counted in the first one.
struct Fixture {
  std::shared_ptr<GraphControlController> controller;
  int calls = 0;

  explicit Fixture(std::unique_ptr<GraphState> state, double snap = 1.0)
      : controller(std::make_shared<GraphControlController>(std::move(state))) {
    Set().mSnapStep = snap;
    controller->SetStateChangedFunc([this](const GraphState& s) {
      ++calls;
      EXPECT_EQ(&s, &Set());
    });
  }
  GraphState& Set() { return *controller->GetUIState().mGraphState; }
  GraphUIState& UI() { return controller->GetUIState(); }
  RationalBezierCurve& Curve(size_t i) { return *Set().mCurves.at(i); }
  void Release() { UI().mPointActive = UI().mCurveActive = false; }
};

struct Seg {
  GraphPoint start, end;
};

// The size check returns before an index can run past the end, but from this helper alone: the
// calling test goes on. mIndex must follow the position, so this also shows that splits and
// removals renumber the segments behind them.
void ExpectSegments(GraphState& s, const std::vector<Seg>& want) {
  ASSERT_EQ(s.mCurves.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const auto& c = *s.mCurves[i];
    SCOPED_TRACE(testing::Message() << "segment " << i);
    EXPECT_EQ(c.mIndex, static_cast<int64_t>(i));
    EXPECT_BITS(c.GetStartPoint()->mX, want[i].start.x);
    EXPECT_BITS(c.GetStartPoint()->mY, want[i].start.y);
    EXPECT_BITS(c.GetEndPoint()->mX, want[i].end.x);
    EXPECT_BITS(c.GetEndPoint()->mY, want[i].end.y);
  }
}

struct PointDragCase {
  const char* name;
  std::vector<GraphPoint> chain;
  double snap;
  GraphPoint press, drag;
  std::vector<Seg> want;
};

class PointDrag : public testing::TestWithParam<PointDragCase> {};

TEST_P(PointDrag, MovesThePointWithItsNeighbour) {
  const PointDragCase d = GetParam();
  Fixture f(Chain(d.chain), d.snap);
  f.controller->OnMouseDown(d.press.x, d.press.y);
  ASSERT_TRUE(f.UI().mPointActive);
  f.controller->OnMouseDrag(false, d.drag.x, d.drag.y, 0, 0);
  ExpectSegments(f.Set(), d.want);
  EXPECT_EQ(f.calls, 1);
  EXPECT_TRUE(f.UI().mPointActive) << "the grab lasts until the mouse goes up";
  // Held at a limit nothing moves, and the set is still sent.
  f.controller->OnMouseDrag(false, d.drag.x, d.drag.y, 0, 0);
  EXPECT_EQ(f.calls, 2);
}

const std::vector<GraphPoint> kFlat{{0, 50}, {100, 50}};
const std::vector<GraphPoint> kThree{{0, 50}, {40, 70}, {100, 50}};
const std::vector<GraphPoint> kHalves{{0, 50}, {50, 50}, {100, 50}};

// Positions snap downwards: with step 5, 34.9 becomes 30 and 61.3 becomes 60. The two ends of the
// cycle keep their x and share one height, so moving one moves the other. On kFlat the last point
// then follows as a moved end and is raised to 70 + kMinGap, while a following start may stay
// level at 30. At x 150 the left segment's end reaches 100, but the right segment's start has to
// stop kMinGap before its own end.
INSTANTIATE_TEST_SUITE_P(
    Cases, PointDrag,
    testing::Values(
        PointDragCase{"FirstPointOnlyUpAndDown", kFlat, 1, {0, 50}, {30, 70}, {{{0, 70}, {100, 70 + kMinGap}}}},
        PointDragCase{"LastPointOnlyUpAndDown", kFlat, 1, {100, 50}, {60, 30}, {{{0, 30}, {100, 30}}}},
        PointDragCase{"SnapsDownToTheGrid", kHalves, 5, {50, 50}, {34.9, 61.3}, {{{0, 50}, {30, 60}}, {{30, 60}, {100, 50}}}},
        PointDragCase{"SnapsDownOnAQuarterGrid", kHalves, 2.5, {50, 50}, {99, 61.3},
                      {{{0, 50}, {97.5, 60}}, {{97.5, 60}, {100, 50}}}},
        PointDragCase{"HeldAtTheFarEndOfTheRightSegment", kThree, 1, {40, 70}, {150, 70},
                      {{{0, 50}, {100, 70}}, {{100 - kMinGap, 70}, {100, 50}}}},
        PointDragCase{"HeldAtTheFarEndOfTheLeftSegment", kThree, 1, {40, 70}, {-30, 120},
                      {{{0, 50}, {kMinGap, 100}}, {{0, 100}, {100, 50}}}},
        PointDragCase{"BelowTheGraphLandsOnZero", kThree, 5, {40, 70}, {23, -3}, {{{0, 50}, {20, 0}}, {{20, 0}, {100, 50}}}},
        PointDragCase{"FirstPointLiftsTheLastOne", kThree, 1, {0, 50}, {20, 80.5}, {{{0, 80}, {40, 70}}, {{40, 70}, {100, 80}}}},
        PointDragCase{"LastPointLowersTheFirstOne", kThree, 0.25, {100, 50}, {90, 12.3},
                      {{{0, 12.25}, {40, 70}}, {{40, 70}, {100, 12.25}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MoveStartPoint, ANonFirstStartTakesThePreviousEndAlong) {
  Fixture f(Chain(kThree));
  f.controller->MoveStartPoint(f.Curve(1), {120, 30});
  // Asked for x 120, segment 1's start stops kMinGap short of its end at 100 while segment 0's end
  // is clamped to 100: the two copies of a shared point may differ by kMinGap.
  ExpectSegments(f.Set(), {{{0, 50}, {100, 30}}, {{100 - kMinGap, 30}, {100, 50}}});
  f.controller->MoveStartPoint(f.Curve(1), {-5, 60});
  ExpectSegments(f.Set(), {{{0, 50}, {kMinGap, 60}}, {{0, 60}, {100, 50}}});
  EXPECT_EQ(f.calls, 0) << "the internal steps send nothing";
}

TEST(MoveEndPoint, ANonLastEndTakesTheNextStartAlong) {
  Fixture f(Chain(kThree));
  f.controller->MoveEndPoint(f.Curve(0), {-20, 10});
  ExpectSegments(f.Set(), {{{0, 50}, {kMinGap, 10}}, {{0, 10}, {100, 50}}});
  EXPECT_EQ(f.calls, 0);
}

// Used by the Shift-drag and the wheel tests. handleY decides the direction: above 50 a positive
// dy raises the weight and a positive delta lowers it, at 50 the other way round.
struct WeightCase {
  double handleY, weight, amount, want;  // amount: dy for a drag, delta for the wheel
};

class ShiftDrag : public testing::TestWithParam<WeightCase> {};

TEST_P(ShiftDrag, ChangesBothHandleWeightsWithinTheirRange) {
  const WeightCase w = GetParam();
  Fixture f(MakeDefaultGraphState());
  auto& c = f.Curve(0);
  c.mHandleY = w.handleY;
  c.mHandleWeights = {w.weight, w.weight};
  f.controller->OnMouseDown(50, 80);
  ASSERT_FALSE(f.UI().mPointActive);
  f.controller->OnMouseDrag(true, 55, 95, 5, w.amount);
  EXPECT_BITS(c.mHandleWeights[0], w.want);
  EXPECT_BITS(c.mHandleWeights[1], w.want);
  EXPECT_BITS(c.mWeights[1], w.want);
  EXPECT_BITS(c.mWeights[2], w.want);
  EXPECT_EQ(c.mHandleY, w.handleY);
  EXPECT_EQ(c.mHandleX, 50.0);
  EXPECT_EQ(f.calls, 1);
}

// The change is (dy / k) * 5 with k = 100 above the middle and -100 at handleY 50: -10 gives 0.5 +
// 0.5 = 1.0, and 30 at handleY 60 gives 4.5 + 1.5 = 6, held at 5.
INSTANTIATE_TEST_SUITE_P(Steps, ShiftDrag,
                         testing::Values(WeightCase{50, 0.5, 10, 0.5}, WeightCase{50, 0.5, -10, 1.0},
                                         WeightCase{50, 0.5, -100, 5}, WeightCase{60, 0.5, 10, 1.0},
                                         WeightCase{60, 4.5, 30, 5}, WeightCase{50, 2.0, 0, 2.0},
                                         // (dy / k) * 5 in this form: 0.85 and one ulp, where
                                         // dy * 5 / k would give 0.85.
                                         WeightCase{50, 0.5, -7, Ulps(0.85, 1)},
                                         WeightCase{60, 1.0, -7, Ulps(0.65, -1)}));

TEST(ShiftDrag, ClampsHandleValuesRestoredOutOfRange) {
  Fixture f(MakeDefaultGraphState());
  auto& c = f.Curve(0);
  c.mHandleY = 130;
  c.mHandleX = -5;
  f.controller->OnMouseDown(50, 80);
  f.controller->OnMouseDrag(true, 50, 80, 0, 10);
  EXPECT_EQ(c.mHandleY, 100.0);
  EXPECT_EQ(c.mHandleX, 0.0);
  EXPECT_EQ(c.mHandleWeights[0], 1.0);  // k was 100: the handle was above 50
}

struct BendCase {
  double dx, dy, wantX, wantY;
};

class SegmentDrag : public testing::TestWithParam<BendCase> {};

TEST_P(SegmentDrag, MovesTheHandleByOneAndAHalfPerUnit) {
  const BendCase b = GetParam();
  Fixture f(Chain({{0, 20}, {100, 80}}));
  auto& c = f.Curve(0);
  f.controller->OnMouseDown(50, 90);
  f.controller->OnMouseDrag(false, 300, -300, b.dx, b.dy);  // x and y are not used
  EXPECT_EQ(c.mHandleX, b.wantX);
  EXPECT_EQ(c.mHandleY, b.wantY);
  EXPECT_EQ(c.mHandleWeights[0], 0.5);
  // Recomputed: the handle now sits where the new percentages put it.
  EXPECT_NEAR(c.mControlPolygon[1].x, b.wantX, 1e-12);
  EXPECT_NEAR(c.mControlPolygon[1].y, 20 + 60 * b.wantY / 100, 1e-12);
  ExpectSegments(f.Set(), {{{0, 20}, {100, 80}}});
  EXPECT_EQ(f.calls, 1);
}

// 50 + 1.5 * 40 = 110 is held at 100, and 50 - 1.5 * 40 = -10 at 0; a dy of -10 gives 35, which
// puts the handle at height 20 + 60 * 0.35 = 41.
INSTANTIATE_TEST_SUITE_P(Deltas, SegmentDrag,
                         testing::Values(BendCase{0, 40, 50, 100}, BendCase{0, -10, 50, 35},
                                         BendCase{10, 0, 65, 50}, BendCase{-40, -40, 0, 0}));

class Wheel : public testing::TestWithParam<WeightCase> {};

TEST_P(Wheel, StepsTheWeightsByAFifthPerUnit) {
  const WeightCase w = GetParam();
  Fixture f(MakeDefaultGraphState());
  auto& c = f.Curve(0);
  c.mHandleY = w.handleY;
  c.mHandleX = 20;  // not yet applied: the wheel's recompute applies it
  c.mHandleWeights = {w.weight, w.weight};
  // No press comes first: the wheel finds its segment from the position and must leave no grab
  // behind. The hover flag is set so that the check at the end shows it survives, unlike after a
  // double-click.
  f.UI().mHoverCurve = true;
  f.controller->OnMouseWheel(50, 80, static_cast<int>(w.amount));
  EXPECT_BITS(c.mHandleWeights[0], w.want);
  EXPECT_BITS(c.mHandleWeights[1], w.want);
  EXPECT_BITS(c.mWeights[1], w.want);
  EXPECT_EQ(c.mControlPolygon[1].x, 20.0);
  EXPECT_EQ(f.calls, 1);
  EXPECT_FALSE(f.UI().mPointActive);
  EXPECT_FALSE(f.UI().mCurveActive);
  EXPECT_TRUE(f.UI().mHoverCurve);
}

// The change is (-4 * delta / k) * 5 with the same k, 0.2 per unit. A delta of 1 at handleY 50
// gives 0.5 + 0.2 = 0.7; at 80 it would give 0.3 and is held at 0.5. For the largest and smallest
// int, -4 * delta does not fit an int; the result must still land on a limit.
INSTANTIATE_TEST_SUITE_P(Steps, Wheel,
                         testing::Values(WeightCase{50, 0.5, 1, 0.7}, WeightCase{50, 0.5, 3, 1.1},
                                         WeightCase{80, 0.5, 1, 0.5}, WeightCase{80, 1.0, -2, 1.4},
                                         WeightCase{50, 0.5, 0, 0.5}, WeightCase{50, 0.5, -2147483647 - 1, 0.5},
                                         // (-4 delta / k) * 5 in this form: 1.9 and one ulp.
                                         WeightCase{50, 0.5, 7, Ulps(1.9, 1)},
                                         WeightCase{50, 0.5, 2147483647, 5}));

TEST(Wheel, OnASharedPointChangesTheLeftSegment) {
  Fixture f(Chain(kThree));
  const auto right = Bytes(f.Curve(1));
  f.controller->OnMouseWheel(40, 70, 1);
  EXPECT_EQ(f.Curve(0).mHandleWeights[0], 0.7);
  EXPECT_EQ(Bytes(f.Curve(1)), right);
}

TEST(Wheel, OverNothingClearsTheGrabAndSendsNothing) {
  Fixture f(Chain({{10, 50}, {60, 50}}));
  const auto before = Bytes(f.Set());
  f.UI().mPointActive = true;  // a point grab without a segment grab is cleared too
  f.UI().mDirty = false;
  f.controller->OnMouseWheel(80, 50, 3);
  EXPECT_EQ(f.calls, 0);
  EXPECT_EQ(Bytes(f.Set()), before);
  EXPECT_FALSE(f.UI().mPointActive);
  EXPECT_FALSE(f.UI().mCurveActive);
  EXPECT_TRUE(f.UI().mDirty);
}

TEST(DoubleClick, OnASegmentSplitsItAtTheSnappedPosition) {
  Fixture f(MakeDefaultGraphState());
  // The set holds its curves by pointer, so this reference stays good when the split inserts a
  // segment; the checks below rely on the left part being the same object.
  auto& left = f.Curve(0);
  left.mHandleY = 70;
  left.mHandleX = 30;
  left.mHandleWeights = {2, 2};
  f.UI().mHoverCurve = true;
  f.controller->OnMouseDoubleClick(37.6, 42.2);
  ExpectSegments(f.Set(), {{{0, 50}, {37, 42}}, {{37, 42}, {100, 50}}});
  EXPECT_EQ(f.calls, 1);
  // The left one keeps its handle settings over the shorter span ...
  EXPECT_EQ(left.mHandleY, 70.0);
  EXPECT_EQ(left.mHandleX, 30.0);
  EXPECT_EQ(left.mWeights[1], 2.0);
  // The handle's x is a percentage of the span, now 37 wide: 30 percent is 11.1.
  EXPECT_NEAR(left.mControlPolygon[1].x, 37 * 0.3, 1e-12);
  // ... and the right one is new and straight.
  auto straight = Bytes(RationalBezierCurve(1, {37, 42}, {100, 50}));
  EXPECT_EQ(Bytes(f.Curve(1)), straight);
  EXPECT_FALSE(f.UI().mPointActive || f.UI().mCurveActive || f.UI().mHoverCurve);
}

struct SplitCase {
  const char* name;
  std::vector<GraphPoint> chain;
  double snap;
  GraphPoint click;
  std::vector<Seg> want;
};

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, PlacesTheNewPoint) {
  const SplitCase s = GetParam();
  Fixture f(Chain(s.chain), s.snap);
  f.controller->OnMouseDoubleClick(s.click.x, s.click.y);
  ExpectSegments(f.Set(), s.want);
  EXPECT_EQ(f.calls, 1);
}

// A click at x 43 on a grid of 5 snaps to 40, the segment's own start. The left part's end is then
// pushed to 40 + kMinGap by SetPoint, while the right part is built by the constructor, which does
// not separate, and starts at 40 exactly. For the same reason the click at x 105, held at 100, can
// leave a last segment from 100 to 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, Split,
    testing::Values(
        SplitCase{"AboveTheGraphGoesTo100", kFlat, 1, {50, 103}, {{{0, 50}, {50, 100}}, {{50, 100}, {100, 50}}}},
        SplitCase{"LessThanAStepRightOfAStartOnTheGrid", {{0, 50}, {40, 20}, {100, 50}}, 5, {43, 60},
                  {{{0, 50}, {40, 20}}, {{40, 20}, {40 + kMinGap, 60}}, {{40, 60}, {100, 50}}}},
        SplitCase{"RightMarginAddsAZeroWidthLastSegment", kFlat, 1, {105, 80}, {{{0, 50}, {100, 80}}, {{100, 80}, {100, 50}}}},
        // Off the grid: the snapped x would fall left of the start; it is held there.
        SplitCase{"SnappedLeftOfAnOffGridStartIsHeldAtIt", {{0, 50}, {41.3, 20}, {100, 50}}, 5, {44, 70},
                  {{{0, 50}, {41.3, 20}}, {{41.3, 20}, {41.3 + kMinGap, 70}}, {{41.3, 70}, {100, 50}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Split, ZeroWidthLastSegmentOpensAtItsNextReshape) {
  Fixture f(MakeDefaultGraphState());
  f.controller->OnMouseDoubleClick(105, 80);
  f.controller->OnMouseWheel(100, 65, 1);  // hits the zero-width segment last
  // Reshaping goes through SetPoint, which pushes the start kMinGap to the left of the end at 100.
  // The first segment's end stays at 100, so the two copies now differ by that gap.
  ExpectSegments(f.Set(), {{{0, 50}, {100, 80}}, {{100 - kMinGap, 80}, {100, 50}}});
}

TEST(SplitCurve, HoldsThePositionWithinTheSegment) {
  Fixture f(Chain(kThree));
  // Splitting segment 1 leaves segment 0's index as it was. x 20 lies left of segment 1 and is
  // held at its start, 40; x 250 lies right of segment 0 and is held at its end, also 40, leaving
  // a zero-width part there.
  f.controller->SplitCurve(1, {20, 10});
  f.controller->SplitCurve(0, {250, 90});
  ExpectSegments(f.Set(),
                 {{{0, 50}, {40, 90}}, {{40, 90}, {40, 70}}, {{40, 70}, {40 + kMinGap, 10}}, {{40, 10}, {100, 50}}});
  f.controller->SplitCurve(9, {50, 50});  // no such segment
  EXPECT_EQ(f.Set().mCurves.size(), 4u);
  EXPECT_EQ(f.calls, 0);
}

TEST(DoubleClick, OnASharedPointRemovesItAndTheRightSegmentStretches) {
  Fixture f(Chain(kThree));
  // Distinct settings on the right segment show which object survives: the left one goes, and the
  // right one is rebuilt from (0, 50) with its own handle and weights.
  f.Curve(1).mHandleY = 80;
  f.Curve(1).mHandleWeights = {3, 3};
  f.controller->OnMouseDoubleClick(40, 70);
  ExpectSegments(f.Set(), {{{0, 50}, {100, 50}}});
  EXPECT_EQ(f.Curve(0).mHandleY, 80.0);
  EXPECT_EQ(f.Curve(0).mWeights[1], 3.0);
  EXPECT_EQ(f.calls, 1);
}

TEST(RemovePoint, TheLastSegmentGivesItsEndToTheOneBefore) {
  Fixture f(Chain({{0, 50}, {40, 70}, {70, 20}, {100, 50}}));
  // The last segment has no right neighbour to stretch back, so (40, 70) to (70, 20) takes over
  // its end and becomes (40, 70) to (100, 50). RemovePoint(0) then drops the first segment and the
  // next stretches back to (0, 50).
  f.controller->RemovePoint(2);
  ExpectSegments(f.Set(), {{{0, 50}, {40, 70}}, {{40, 70}, {100, 50}}});
  f.controller->RemovePoint(0);
  ExpectSegments(f.Set(), {{{0, 50}, {100, 50}}});
  for (int i : {0, -1, 5}) f.controller->RemovePoint(i);  // never the only segment
  EXPECT_EQ(f.Set().mCurves.size(), 1u);
  EXPECT_EQ(f.calls, 0);
}

struct ProtectedCase {
  std::vector<GraphPoint> chain;
  GraphPoint click;
};

class ProtectedPoint : public testing::TestWithParam<ProtectedCase> {};

TEST_P(ProtectedPoint, TheCyclesEndsStay) {
  const ProtectedCase p = GetParam();
  Fixture f(Chain(p.chain));
  const auto before = Bytes(f.Set());
  f.UI().mHoverCurve = true;
  f.controller->OnMouseDoubleClick(p.click.x, p.click.y);
  EXPECT_EQ(Bytes(f.Set()), before);
  EXPECT_EQ(f.calls, 0);
  EXPECT_FALSE(f.UI().mPointActive || f.UI().mCurveActive || f.UI().mHoverCurve);
}

// Clicks at x -4 and 101 lie in the margins beside an end point and must not split, unlike the one
// at (105, 80) in the Split cases. The last chain stops at x 60, so its click meets no segment at
// all.
INSTANTIATE_TEST_SUITE_P(Ends, ProtectedPoint,
                         testing::Values(ProtectedCase{kFlat, {0, 50}}, ProtectedCase{kFlat, {100, 50}},
                                         ProtectedCase{kFlat, {-4, 51}}, ProtectedCase{kThree, {0, 50}},
                                         ProtectedCase{kThree, {101, 49}},
                                         ProtectedCase{{{10, 50}, {60, 50}}, {80, 50}}));

// Without a state-changed function every gesture still edits, exactly as it
// does with one; only the call is skipped.
TEST(Editing, WorksWithoutAStateChangedFunction) {
  auto bare = std::make_shared<GraphControlController>(MakeDefaultGraphState());
  Fixture f(MakeDefaultGraphState());
  using Gesture = void (*)(GraphControlController&);
  // The order matters: each gesture works on what the one before left, and the second double-click
  // removes a point that exists only because the first one split there.
  const Gesture gestures[] = {
      [](GraphControlController& c) {
        c.OnMouseDown(50, 80);
        c.OnMouseDrag(false, 50, 80, 0, 20);
      },
      [](GraphControlController& c) { c.OnMouseDoubleClick(30, 20); },  // splits
      [](GraphControlController& c) { c.OnMouseWheel(80, 80, 2); },
      [](GraphControlController& c) { c.OnMouseDoubleClick(30, 20); },  // removes that point
  };
  for (size_t g = 0; g < std::size(gestures); ++g) {
    const auto before = Bytes(*bare->GetUIState().mGraphState);
    gestures[g](*bare);
    gestures[g](*f.controller);
    // Without this check two controllers that both ignored a gesture would still compare equal.
    EXPECT_NE(Bytes(*bare->GetUIState().mGraphState), before) << "gesture " << g;
    EXPECT_EQ(Bytes(*bare->GetUIState().mGraphState), Bytes(f.Set())) << "gesture " << g;
  }
  EXPECT_EQ(f.calls, static_cast<int>(std::size(gestures)));
  auto restored = Chain(kThree);
  const GraphState* fresh = restored.get();
  bare->SetGraphState(std::move(restored));
  EXPECT_EQ(bare->GetUIState().mGraphState.get(), fresh);
}

TEST(Editing, DragOverNothingSendsNothing) {
  Fixture f(Chain({{10, 50}, {60, 50}}));
  f.controller->OnMouseDrag(false, 80, 50, 4, 4);
  f.controller->OnMouseDrag(true, 5, 50, 4, 4);
  EXPECT_EQ(f.calls, 0);
}

// A segment in the state its last rebuild left, by the stated rules: the
// constructor's for a straight one, SetPoint's for one it reshaped.
void ExpectBuiltAsStated(const RationalBezierCurve& c) {
  const auto s = c.GetStartPoint(), e = c.GetEndPoint(), m = c.GetMidPoint();
  // At equal heights both comparisons are false and both names refer to the end point, which makes
  // dy 0.
  const ControlPoint& higher = s->mY > e->mY ? *s : *e;
  const ControlPoint& lower = e->mY > s->mY ? *s : *e;
  const double dx = e->mX - s->mX, dy = higher.mY - lower.mY;
  // A weight of exactly 0 marks a segment SetPoint has not reshaped, since SetPoint copies in the
  // handle weights and the gestures hold those at 0.5 or more.
  if (c.mWeights[1] == 0.0) {  // straight, from the constructor
    EXPECT_BITS(m->mX, dx * 0.5 + s->mX);
    EXPECT_BITS(m->mY, dy * 0.5 + lower.mY);
    return;
  }
  EXPECT_BITS(c.mControlPolygon[1].x, c.mHandleX * dx / 100 + s->mX);
  // SetPoint picks the higher and lower point before it separates them, so
  // within its minimum gap the pick cannot be told from the result.
  const bool heightsApart = std::fabs(s->mY - e->mY) > 2 * kMinGap;
  if (heightsApart) {
    EXPECT_BITS(c.mControlPolygon[1].y, c.mHandleY * dy / 100 + lower.mY);
  }
  EXPECT_BITS(c.mControlPolygon[0].x, s->mX);
  EXPECT_BITS(c.mControlPolygon[3].y, e->mY);
  EXPECT_BITS(c.mWeights[2], c.mHandleWeights[1]);
  const auto stated = StatedSamples(c);
  for (int k = 0; k < kNumSamples; ++k) EXPECT_BITS(c.mSamples[k].y, stated[k].y);
  const double midX = 0.5 * dx + s->mX;
  EXPECT_BITS(m->mX, midX);
  // Written as a negated comparison, the loop also steps over a NaN sample; the bound on i then
  // ends it.
  int i = 0;
  while (i < kNumSamples && !(c.mSamples[i].x >= midX)) ++i;
  // An i of 0 means the first sample is already at or past mid x, as in a zero-width segment; the
  // mid point then takes the height halfway between the ends.
  if (i >= 1 && i < kNumSamples) {
    const GraphPoint a = c.mSamples[i - 1], b = c.mSamples[i];
    EXPECT_BITS(m->mY, (midX - a.x) * ((b.y - a.y) / (b.x - a.x)) + a.y);
  } else if (heightsApart) {
    EXPECT_BITS(m->mY, dy * 0.5 + lower.mY);
  }
}

class EditRun : public testing::TestWithParam<uint64_t> {};

// After every gesture: segments in order, each starting where the one before
// ends (up to SetPoint's minimum gap), the cycle's ends fixed at x 0 and 100
// with one height, everything within its range, and a finite gain table.
TEST_P(EditRun, KeepsTheCurveSetProperties) {
  Fixture f(MakeDefaultGraphState());
  RandomEdits edits(GetParam());
  for (int step = 0; step < 300; ++step) {
    edits.Step(*f.controller);
    const auto& curves = f.Set().mCurves;
    ASSERT_FALSE(curves.empty());
    for (size_t i = 0; i < curves.size(); ++i) {
      const auto& c = *curves[i];
      const auto s = c.GetStartPoint(), e = c.GetEndPoint();
      ASSERT_EQ(c.mIndex, static_cast<int64_t>(i));
      for (int k = 0; k < 3; ++k) ASSERT_EQ(c.mPoints[k]->mId, k);
      for (const auto& p : {s, e}) {
        ASSERT_TRUE(p->mX >= 0 && p->mX <= 100 && p->mY >= 0 && p->mY <= 100) << "step " << step;
      }
      // Equality is allowed: a split in the right margin leaves a segment from 100 to 100.
      ASSERT_LE(s->mX, e->mX) << "step " << step << " segment " << i;
      ASSERT_TRUE(c.mHandleX >= 0 && c.mHandleX <= 100 && c.mHandleY >= 0 && c.mHandleY <= 100);
      ASSERT_EQ(c.mHandleWeights[0], c.mHandleWeights[1]);
      ASSERT_TRUE(c.mHandleWeights[0] >= 0.5 && c.mHandleWeights[0] <= 5);
      ExpectBuiltAsStated(c);
      // ExpectBuiltAsStated reports without stopping, so the run is ended here at the first bad
      // step; later steps could repeat the same failure.
      ASSERT_FALSE(HasFailure()) << "step " << step << " segment " << i;
      if (i + 1 < curves.size()) {
        const auto n = curves[i + 1]->GetStartPoint();
        ASSERT_NEAR(n->mX, e->mX, kGapTol) << "step " << step << " after segment " << i;
        ASSERT_NEAR(n->mY, e->mY, kGapTol) << "step " << step << " after segment " << i;
      }
    }
    ASSERT_EQ(curves.front()->GetStartPoint()->mX, 0.0) << "step " << step;
    ASSERT_EQ(curves.back()->GetEndPoint()->mX, 100.0) << "step " << step;
    // The heights may differ by kMinGap, since an end brought level with its start is raised by
    // that much.
    ASSERT_NEAR(curves.front()->GetStartPoint()->mY, curves.back()->GetEndPoint()->mY, kGapTol) << "step " << step;
    ASSERT_TRUE(IsFinite(*BuildGainTable(f.Set())));
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditRun, testing::Values(11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u));

}  // namespace
}  // namespace ondulis::curve::test
