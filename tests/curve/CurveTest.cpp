// The segment: construction, sampling against closed forms, SetPoint's
// separations and clamps, the mid point, and ids that name no point.
#include <climits>

#include "CurveTestSupport.h"
#include "curve/Curve.h"

namespace ondulis::curve::test {
namespace {

// Graph units are 0..100; a sample from a handful of roundings sits far below.
constexpr double kSampleTol = 1e-11;

// t of sample k as the sampling forms it: k additions of 0.02.
double AccumulatedT(int k) {
  // 0.02 has no exact double, so the sum drifts from k * 0.02; checks at the bit level or against
  // Reference need this drifted t, not the product.
  double t = 0.0;
  for (int i = 0; i < k; ++i) t = t + 0.02;
  return t;
}

// The rational cubic Bezier from its textbook form, in long double.
GraphPoint Reference(const RationalBezierCurve& c, long double t) {
  const long double s = 1.0L - t;
  const long double B[4] = {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
  long double wx = 0, wy = 0, w = 0;
  for (int i = 0; i < 4; ++i) {
    wx += c.mWeights[i] * B[i] * c.mControlPolygon[i].x;
    wy += c.mWeights[i] * B[i] * c.mControlPolygon[i].y;
    w += c.mWeights[i] * B[i];
  }
  return GraphPoint{static_cast<double>(wx / w), static_cast<double>(wy / w)};
}

// Two checks with different reach: bit equality with StatedSamples fixes the order of the
// roundings, and the textbook form, within kSampleTol, would catch a wrong formula that both sides
// share. Sample 50 is left out of the second loop because it is a copy of P3, not a value computed
// at t.
void ExpectSamplesMatchReference(const RationalBezierCurve& c) {
  const auto stated = StatedSamples(c);
  for (int k = 0; k < kNumSamples; ++k) {
    EXPECT_BITS(c.mSamples[k].x, stated[k].x) << "sample " << k;
    EXPECT_BITS(c.mSamples[k].y, stated[k].y) << "sample " << k;
  }
  for (int k = 0; k < kNumSamples - 1; ++k) {
    const GraphPoint r = Reference(c, AccumulatedT(k));
    EXPECT_NEAR(c.mSamples[k].x, r.x, kSampleTol) << "sample " << k;
    EXPECT_NEAR(c.mSamples[k].y, r.y, kSampleTol) << "sample " << k;
  }
  EXPECT_BITS(c.mSamples[50].x, c.mControlPolygon[3].x);
  EXPECT_BITS(c.mSamples[50].y, c.mControlPolygon[3].y);
}

TEST(CurveConstruction, DefaultSegmentHoldsTheListedValues) {
  const RationalBezierCurve c(0, {0, 50}, {100, 50});
  EXPECT_EQ(c.mIndex, 0);
  // An id is also the slot in mPoints: 0 is the mid point, 1 the start, 2 the end.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(c.mPoints[k]->mId, k);
  EXPECT_BITS(c.GetMidPoint()->mX, 50.0);
  EXPECT_BITS(c.GetMidPoint()->mY, 50.0);
  EXPECT_EQ(c.GetStartPoint().get(), c.mPoints[1].get());
  EXPECT_EQ(c.GetEndPoint().get(), c.mPoints[2].get());
  // With inner weights of 0 the box corners P1 and P2 do not pull on a new segment, which stays
  // straight until SetPoint copies the handle weights in.
  EXPECT_EQ(c.mWeights, (std::array<double, 4>{1, 0, 0, 1}));
  EXPECT_EQ(c.mHandleWeights, (std::array<double, 2>{0.5, 0.5}));
  EXPECT_EQ(c.mHandleX, 50.0);
  EXPECT_EQ(c.mHandleY, 50.0);

  // P1 and P2 are the box corners (x0, y1) and (x1, y0).
  const RationalBezierCurve d(3, {10, 20}, {70, 90});
  EXPECT_EQ(d.mIndex, 3);
  EXPECT_EQ(d.mControlPolygon[1].x, 10);
  EXPECT_EQ(d.mControlPolygon[1].y, 90);
  EXPECT_EQ(d.mControlPolygon[2].x, 70);
  EXPECT_EQ(d.mControlPolygon[2].y, 20);
}

TEST(CurveSampling, DefaultSegmentSamplesAtTheBitLevel) {
  const RationalBezierCurve c(0, {0, 50}, {100, 50});
  EXPECT_BITS(c.mSamples[0].x, 0.0);
  EXPECT_BITS(c.mSamples[0].y, 50.0);
  EXPECT_BITS(c.mSamples[50].x, 100.0);
  EXPECT_BITS(c.mSamples[50].y, 50.0);
  // t is accumulated: sample 25 uses 0.5 plus one ulp, so x is 50 plus five.
  EXPECT_BITS(AccumulatedT(25), Ulps(0.5, 1));
  EXPECT_BITS(c.mSamples[25].x, Ulps(50.0, 5));
  for (int k = 0; k < kNumSamples; ++k) {
    // Both ends have y 50, so y is 50 * c0 + 50 * c3; the two rounded quotients need not add up to
    // exactly 1, hence one ulp either way.
    EXPECT_GE(c.mSamples[k].y, Ulps(50.0, -1)) << k;
    EXPECT_LE(c.mSamples[k].y, Ulps(50.0, 1)) << k;
  }
}

// The basis arrays keep what the last evaluated sample left in them. That is sample 49, since
// sample 50 is copied from P3 and touches neither array.
TEST(CurveSampling, ScratchArraysHoldSample49) {
  const RationalBezierCurve c(0, {0, 0}, {100, 100});
  const double t = AccumulatedT(49);
  EXPECT_BITS(t, Ulps(0.98, 5));
  const double s = 1.0 - t;
  // Grouped as StatedSamples forms B3 and B0; (t * t) * t may round differently and fail a bit
  // comparison.
  EXPECT_BITS(c.mBasis[3], t * (t * t));
  EXPECT_BITS(c.mBasis[0], s * (s * s));
  EXPECT_NEAR(c.mBasis[0] + c.mBasis[1] + c.mBasis[2] + c.mBasis[3], 1.0, 1e-15);
  // Weights 1, 0, 0, 1: c0 and c3 split the unit between them.
  EXPECT_BITS(c.mWeightedBasis[1], 0.0);
  EXPECT_BITS(c.mWeightedBasis[2], 0.0);
  EXPECT_NEAR(c.mWeightedBasis[3], t * t * t / (s * s * s + t * t * t), 1e-15);
}

struct StraightCase {
  GraphPoint start, end;
};

class StraightSegment : public testing::TestWithParam<StraightCase> {};

// With the constructor's weights, x = x0 + (x1 - x0) t^3 / ((1 - t)^3 + t^3).
TEST_P(StraightSegment, SamplesCrowdTowardsBothEnds) {
  const auto [a, b] = GetParam();
  const RationalBezierCurve c(0, a, b);
  for (int k = 0; k < kNumSamples; ++k) {
    const long double t = k * 0.02L;
    // Sample 10 has t = 0.2, so f = 0.008 / (0.512 + 0.008), about 0.0154: on a span of 0 to 100
    // it sits near 1.54, not at 20.
    const long double f = t * t * t / ((1 - t) * (1 - t) * (1 - t) + t * t * t);
    EXPECT_NEAR(c.mSamples[k].x, static_cast<double>(a.x + (b.x - a.x) * f), kSampleTol) << k;
    EXPECT_NEAR(c.mSamples[k].y, static_cast<double>(a.y + (b.y - a.y) * f), kSampleTol) << k;
  }
  // The constructor neither clamps nor separates.
  EXPECT_BITS(c.GetStartPoint()->mX, a.x);
  EXPECT_BITS(c.GetStartPoint()->mY, a.y);
  EXPECT_BITS(c.GetEndPoint()->mX, b.x);
  EXPECT_BITS(c.GetEndPoint()->mY, b.y);
}

// The fourth case starts outside the graph and runs right to left, the fifth is vertical; the
// constructor must take both as given.
INSTANTIATE_TEST_SUITE_P(Segments, StraightSegment,
                         testing::Values(StraightCase{{0, 50}, {100, 50}}, StraightCase{{0, 0}, {100, 100}},
                                         StraightCase{{10, 80}, {60, 20}}, StraightCase{{103, 5}, {-7, 40}},
                                         StraightCase{{40, 40}, {40, 90}}));

TEST(CurveSetPoint, ReshapeOfTheDiagonalPutsTheHandleAtTheCentre) {
  RationalBezierCurve c(0, {0, 0}, {100, 100});
  // Moving the start to where it already is changes no end but rebuilds the segment: the default
  // handle at 50, 50 becomes both inner polygon points and its weights replace the zeros.
  c.SetPoint(1, {0, 0});
  EXPECT_EQ(c.mControlPolygon[1].x, 50.0);
  EXPECT_EQ(c.mControlPolygon[1].y, 50.0);
  EXPECT_EQ(c.mControlPolygon[2].x, 50.0);
  EXPECT_EQ(c.mControlPolygon[2].y, 50.0);
  EXPECT_EQ(c.mWeights, (std::array<double, 4>{1, 0.5, 0.5, 1}));
  for (int k = 0; k < kNumSamples; ++k) EXPECT_BITS(c.mSamples[k].x, c.mSamples[k].y) << k;
  EXPECT_BITS(c.GetMidPoint()->mX, 50.0);
  EXPECT_BITS(c.GetMidPoint()->mY, 50.0);
  ExpectSamplesMatchReference(c);
}

struct ShapeCase {
  GraphPoint start, end;
  double handleX, handleY, weight;
};

class CurveShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(CurveShape, SamplesAndMidPointFollowTheHandle) {
  const ShapeCase s = GetParam();
  RationalBezierCurve c(0, s.start, s.end);
  c.mHandleX = s.handleX;
  c.mHandleY = s.handleY;
  c.mHandleWeights = {s.weight, s.weight};
  // The settings written above have no effect until a rebuild, which this call causes without
  // moving the start.
  c.SetPoint(1, s.start);

  // The handle measures its height from the lower end point.
  const double lo = std::min(s.start.y, s.end.y), hi = std::max(s.start.y, s.end.y);
  // For the second case, (0, 20) to (100, 80) with handle 10, 95: x = 10 and y = 20 + 60 * 0.95 =
  // 77.
  EXPECT_NEAR(c.mControlPolygon[1].x, s.start.x + (s.end.x - s.start.x) * s.handleX / 100, 1e-12);
  EXPECT_NEAR(c.mControlPolygon[1].y, lo + (hi - lo) * s.handleY / 100, 1e-12);
  EXPECT_BITS(c.mControlPolygon[1].x, c.mControlPolygon[2].x);
  EXPECT_BITS(c.mControlPolygon[1].y, c.mControlPolygon[2].y);
  EXPECT_EQ(c.mWeights[0], 1.0);
  EXPECT_EQ(c.mWeights[1], s.weight);
  EXPECT_EQ(c.mWeights[2], s.weight);
  EXPECT_EQ(c.mWeights[3], 1.0);
  ExpectSamplesMatchReference(c);

  // The mid point sits at the middle x, between the two samples around it.
  const double midX = 0.5 * (s.end.x - s.start.x) + s.start.x;
  EXPECT_BITS(c.GetMidPoint()->mX, midX);
  EXPECT_EQ(c.GetMidPoint()->mId, 0);
  // The search ends at the latest at sample 50, which is the end point and lies right of midX in
  // each case; an i of at least 1 guarantees a sample to the left.
  int i = 0;
  while (c.mSamples[i].x < midX) ++i;
  ASSERT_GE(i, 1);
  const GraphPoint a = c.mSamples[i - 1], b = c.mSamples[i];
  EXPECT_GE(c.GetMidPoint()->mY, std::min(a.y, b.y) - 1e-12);
  EXPECT_LE(c.GetMidPoint()->mY, std::max(a.y, b.y) + 1e-12);
  // The slope is divided out first.
  EXPECT_BITS(c.GetMidPoint()->mY, (midX - a.x) * ((b.y - a.y) / (b.x - a.x)) + a.y);
}

INSTANTIATE_TEST_SUITE_P(Handles, CurveShape,
                         testing::Values(ShapeCase{{0, 20}, {100, 80}, 50, 50, 0.5},
                                         ShapeCase{{0, 20}, {100, 80}, 10, 95, 5},
                                         ShapeCase{{10, 90}, {35, 5}, 100, 100, 2.2},
                                         ShapeCase{{40, 50}, {60, 50.5}, 0, 0, 0.5},
                                         ShapeCase{{0, 0}, {100, 100}, 73, 12, 1.3}));

struct MoveCase {
  const char* name;
  GraphPoint start, end;  // as built by the constructor
  int id;
  GraphPoint pos;
  GraphPoint wantStart, wantEnd;
};

class CurveMove : public testing::TestWithParam<MoveCase> {};

// The unmoved point keeps its constructed position in each case, even outside the graph; the
// separation shifts the point that was moved.
TEST_P(CurveMove, SeparatesThenClampsTheMovedPoint) {
  const MoveCase m = GetParam();
  RationalBezierCurve c(0, m.start, m.end);
  c.SetPoint(m.id, m.pos);
  EXPECT_BITS(c.GetStartPoint()->mX, m.wantStart.x);
  EXPECT_BITS(c.GetStartPoint()->mY, m.wantStart.y);
  EXPECT_BITS(c.GetEndPoint()->mX, m.wantEnd.x);
  EXPECT_BITS(c.GetEndPoint()->mY, m.wantEnd.y);
  EXPECT_EQ(c.GetStartPoint()->mId, 1);
  EXPECT_EQ(c.GetEndPoint()->mId, 2);
  // P0 and P3 are the end points after every SetPoint.
  EXPECT_BITS(c.mControlPolygon[0].x, m.wantStart.x);
  EXPECT_BITS(c.mControlPolygon[3].y, m.wantEnd.y);
  EXPECT_TRUE(std::isfinite(c.GetMidPoint()->mX) && std::isfinite(c.GetMidPoint()->mY));
}

// ClampUndoesTheRaise shows the order: the end at 100 is raised to 100 + 1e-6, then clamped back
// to 100, which leaves the segment flat. In UnmovedOutsidePointIsKept the end at 110 passes the
// separation against a start at 103 and is then clamped to 100, left of its start. On a flat
// segment a moved end is raised, while a moved start stays.
INSTANTIATE_TEST_SUITE_P(
    Rules, CurveMove,
    testing::Values(
        MoveCase{"EndOnFlatIsRaised", {0, 50}, {100, 50}, 2, {100, 50}, {0, 50}, {100, 50 + 1e-6}},
        MoveCase{"StartOnFlatStays", {0, 50}, {100, 50}, 1, {0, 50}, {0, 50}, {100, 50}},
        MoveCase{"EndAtStartIsPushedRight", {20, 10}, {80, 90}, 2, {20, 60}, {20, 10}, {20 + 1e-6, 60}},
        MoveCase{"EndLeftOfStartIsPushedRight", {20, 10}, {80, 90}, 2, {5, 60}, {20, 10}, {20 + 1e-6, 60}},
        MoveCase{"StartAtEndIsPushedLeft", {20, 10}, {80, 90}, 1, {80, 30}, {80 - 1e-6, 30}, {80, 90}},
        MoveCase{"StartRightOfEndIsPushedLeft", {20, 10}, {80, 90}, 1, {95, 30}, {80 - 1e-6, 30}, {80, 90}},
        MoveCase{"EndOutsideIsClamped", {0, 50}, {100, 50}, 2, {120, -5}, {0, 50}, {100, 0}},
        MoveCase{"ClampUndoesTheRaise", {0, 100}, {100, 40}, 2, {100, 100}, {0, 100}, {100, 100}},
        MoveCase{"StartBelowIsLowered", {0, 50}, {100, 50.0000005}, 1, {0, 50}, {0, 50.0000005 - 1e-6}, {100, 50.0000005}},
        MoveCase{"UnmovedOutsidePointIsKept", {103, 50}, {110, 60}, 2, {110, 60}, {103, 50}, {100, 60}},
        MoveCase{"MovedOutsidePointIsPulledIn", {103, 50}, {100, 60}, 1, {103, 50}, {100 - 1e-6, 50}, {100, 60}}),
    [](const auto& info) { return std::string(info.param.name); });

// When the clamp undoes the separation, or the unmoved point lies outside
// 0..100, no pair of samples surrounds mid x: the mid point takes mid x and
// the height halfway between the end points.
struct MidCase {
  const char* name;
  GraphPoint start, end;
  int id;
  GraphPoint pos;
  GraphPoint wantMid;
};

class CurveMidPoint : public testing::TestWithParam<MidCase> {};

TEST_P(CurveMidPoint, WithoutSurroundingSamples) {
  const MidCase m = GetParam();
  RationalBezierCurve c(0, m.start, m.end);
  c.SetPoint(m.id, m.pos);
  EXPECT_BITS(c.GetMidPoint()->mX, m.wantMid.x);
  EXPECT_BITS(c.GetMidPoint()->mY, m.wantMid.y);
  EXPECT_EQ(c.GetMidPoint()->mId, 0);
}

// ZeroWidthAt0: the start is pushed left of 0 and clamped back, so every sample has x 0 and the
// height is (70 + 90) / 2 = 80. EndLeftOfStart: the first sample, x 60, is already past mid x 50,
// so nothing lies before it and the height is (10 + 30) / 2 = 20.
INSTANTIATE_TEST_SUITE_P(
    Fallback, CurveMidPoint,
    testing::Values(MidCase{"ZeroWidthAt100", {100, 20}, {100, 80}, 2, {100, 80}, {100, 50}},
                    MidCase{"ZeroWidthAt0", {0, 30}, {0, 90}, 1, {0, 70}, {0, 80}},
                    MidCase{"EndLeftOfStart", {60, 10}, {40, 30}, 0, {7, 7}, {50, 20}},
                    MidCase{"UnmovedStartBeyond100", {103, 50}, {110, 60}, 2, {110, 60}, {101.5, 55}}),
    [](const auto& info) { return std::string(info.param.name); });

// Id 0 works as a plain rebuild: (7, 7) is replaced by the computed mid point. The handle's height
// is 20 + 60 * 0.9 = 74, above the 50 of a straight segment, so the curve passes mid x higher.
TEST(CurveSetPoint, MidPointIdRebuildsAndOverwritesTheGivenPosition) {
  RationalBezierCurve c(0, {0, 20}, {100, 80});
  c.mHandleY = 90;
  c.SetPoint(0, {7, 7});
  EXPECT_EQ(c.GetMidPoint()->mX, 50.0);
  EXPECT_GT(c.GetMidPoint()->mY, 50.0);  // bent up towards the handle
  EXPECT_EQ(c.GetStartPoint()->mX, 0.0);
  EXPECT_EQ(c.GetEndPoint()->mY, 80.0);
  ExpectSamplesMatchReference(c);
}

TEST(CurveSetPoint, IdsOutsideTheEntriesChangeNothing) {
  // -1 and 3 are the nearest ids outside 0..2; the extremes would expose arithmetic on the id
  // before its range check.
  for (int id : {-1, 3, 7, INT_MAX, INT_MIN}) {
    RationalBezierCurve c(0, {0, 20}, {100, 80});
    c.mHandleY = 90;  // would show in the polygon after a rebuild
    const auto before = Bytes(c);
    c.SetPoint(id, {30, 30});
    EXPECT_EQ(Bytes(c), before) << "id " << id;
  }
}

}  // namespace
}  // namespace ondulis::curve::test
