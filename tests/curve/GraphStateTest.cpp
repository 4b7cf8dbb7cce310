// Curve sets and gain tables: the default set, InsertCurve's renumbering, and
// tables against the listed exact values and an independent interpolation.
#include <algorithm>
#include <limits>

#include "CurveTestSupport.h"
#include "RandomEdits.h"
#include "curve/GraphControlController.h"

namespace ondulis::curve::test {
namespace {

// An entry is at most a few roundings of a value below 200 away.
constexpr double kTableTol = 1e-11;

// The table by its definition: at x = 0.25 k, the straight line between the
// first point right of x and the one before it, walking seed and samples.
GainTable ReferenceTable(const GraphState& state) {
  std::vector<GraphPoint> line{Pos(state.mCurves.front()->GetStartPoint())};
  for (const auto& c : state.mCurves) line.insert(line.end(), c->mSamples.begin(), c->mSamples.end());
  GainTable t{};
  t[0] = line[0].y;
  for (int k = 1; k < kGainTableSize; ++k) {
    const long double x = 0.25L * k;
    size_t j = 1;
    while (j < line.size() && !(line[j].x > x)) ++j;
    if (j == line.size()) break;  // beyond the last point: stays 0
    const GraphPoint a = line[j - 1], b = line[j];
    if (!(a.x < x)) {
      t[k] = a.y;  // left of the first point
      continue;
    }
    t[k] = static_cast<double>(a.y + (x - a.x) * (static_cast<long double>(b.y) - a.y) / (b.x - a.x));
  }
  return t;
}

// The build rule in its stated order: one slope per pair of points, then
// (x - prev.x) * slope + prev.y; left of a late first point its height; every
// finite entry then held within 0..100.
GainTable StatedTable(const GraphState& state) {
  GainTable t{};
  GraphPoint prev = Pos(state.mCurves.front()->GetStartPoint());
  t[0] = prev.y;
  double x = 0.25;
  int n = 1;
  for (; n < 400 && x < prev.x; ++n, x += 0.25) t[n] = prev.y;
  for (const auto& c : state.mCurves) {
    for (const GraphPoint& p : c->mSamples) {
      if (p.x > x && n < 400) {
        const double slope = (p.y - prev.y) / (p.x - prev.x);
        for (; n < 400 && p.x > x; ++n, x += 0.25) t[n] = (x - prev.x) * slope + prev.y;
      }
      prev = p;
    }
  }
  for (double& v : t)
    if (std::isfinite(v)) v = std::clamp(v, 0.0, 100.0);
  return t;
}

void ExpectNearReference(const GraphState& state, const GainTable& table) {
  const GainTable ref = ReferenceTable(state);
  const GainTable stated = StatedTable(state);
  for (int k = 0; k < kGainTableSize; ++k) {
    EXPECT_NEAR(table[k], ref[k], kTableTol) << "entry " << k;
    EXPECT_BITS(table[k], stated[k]) << "entry " << k;
  }
}

TEST(DefaultGraphState, IsOneFlatSegmentAtHalfGain) {
  const auto state = MakeDefaultGraphState();
  ASSERT_EQ(state->mCurves.size(), 1u);
  EXPECT_EQ(state->mSnapStep, 1.0);
  EXPECT_EQ(state->mColorIndex, static_cast<int32_t>(EGraphColor::Blue));
  EXPECT_EQ(state->mColorIndex, 2);
  const auto& c = *state->mCurves[0];
  EXPECT_EQ(c.mIndex, 0);
  EXPECT_BITS(c.GetStartPoint()->mX, 0.0);
  EXPECT_BITS(c.GetStartPoint()->mY, 50.0);
  EXPECT_BITS(c.GetEndPoint()->mX, 100.0);
  EXPECT_BITS(c.GetEndPoint()->mY, 50.0);
}

TEST(InsertCurve, RenumbersEverySegmentAndTouchesNoOther) {
  auto state = Chain({{0, 50}, {50, 80}, {100, 50}});
  state->mCurves[0]->mIndex = 7;  // renumbered too, not only those after the new one
  const auto second = Bytes(*state->mCurves[1]);
  RationalBezierCurve* oldSecond = state->mCurves[1].get();
  InsertCurve(*state, 1, {20, 30}, {40, 60});
  ASSERT_EQ(state->mCurves.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(state->mCurves[i]->mIndex, static_cast<int64_t>(i));
  EXPECT_EQ(state->mCurves[2].get(), oldSecond);
  auto moved = Bytes(*state->mCurves[2]);
  moved[0] = second[0];  // only the index differs
  EXPECT_EQ(moved, second);
  EXPECT_EQ(state->mCurves[1]->GetStartPoint()->mX, 20.0);
  EXPECT_EQ(state->mCurves[1]->GetEndPoint()->mY, 60.0);
}

TEST(InsertCurve, IndexOutsideTheSetIsTakenToTheNearerEnd) {
  auto state = MakeDefaultGraphState();
  InsertCurve(*state, 99, {100, 50}, {100, 60});
  InsertCurve(*state, -4, {-10, 50}, {0, 50});
  ASSERT_EQ(state->mCurves.size(), 3u);
  EXPECT_EQ(state->mCurves[0]->GetStartPoint()->mX, -10.0);
  EXPECT_EQ(state->mCurves[2]->GetEndPoint()->mY, 60.0);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(state->mCurves[i]->mIndex, static_cast<int64_t>(i));
}

TEST(GainTable, DefaultSetIsHalfGainToOneUlp) {
  const auto state = MakeDefaultGraphState();
  const auto table = BuildGainTable(*state);
  ASSERT_TRUE(table);
  EXPECT_BITS((*table)[0], 50.0);
  for (int k = 1; k < kGainTableSize; ++k) {
    EXPECT_GE((*table)[k], Ulps(50.0, -1)) << k;
    EXPECT_LE((*table)[k], Ulps(50.0, 1)) << k;
  }
  EXPECT_TRUE(IsFinite(*table));
}

TEST(GainTable, DiagonalIsExactWhetherStraightOrReshaped) {
  auto straight = Chain({{0, 0}, {100, 100}});
  auto reshaped = Chain({{0, 0}, {100, 100}});
  reshaped->mCurves[0]->SetPoint(1, {0, 0});
  for (const GraphState* s : {straight.get(), reshaped.get()}) {
    const auto table = BuildGainTable(*s);
    for (int k = 0; k < kGainTableSize; ++k) EXPECT_BITS((*table)[k], 0.25 * k) << k;
  }
}

TEST(GainTable, TwoStraightSegmentsGiveTheListedEntries) {
  const auto state = Chain({{0, 50}, {50, 80}, {100, 50}});
  const auto table = BuildGainTable(*state);
  const GainTable& t = *table;
  EXPECT_BITS(t[0], 50.0);
  EXPECT_BITS(t[100], 65.0);
  EXPECT_BITS(t[200], 80.0);
  EXPECT_BITS(t[300], 65.0);
  EXPECT_BITS(t[399], Ulps(50.0 + 0.15, -1));
  ExpectNearReference(*state, t);
}

TEST(GainTable, FollowsTheSamplesOfEditedShapes) {
  auto state = Chain({{0, 30}, {12.5, 95}, {12.5 + 1e-6, 5}, {61, 70}, {100, 30}});
  double h = 0;
  for (auto& c : state->mCurves) {
    c->mHandleX = 20 + h;
    c->mHandleY = 85 - h;
    c->mHandleWeights = {0.5 + h / 10, 0.5 + h / 10};
    c->SetPoint(1, Pos(c->GetStartPoint()));
    h += 15;
  }
  const auto table = BuildGainTable(*state);
  ExpectNearReference(*state, *table);
  EXPECT_TRUE(IsFinite(*table));
}

class EditedTable : public testing::TestWithParam<uint64_t> {};

TEST_P(EditedTable, FollowsTheSamplesOfEverySetEditingMakes) {
  auto controller = std::make_shared<GraphControlController>(MakeDefaultGraphState());
  RandomEdits edits(GetParam());
  for (int step = 0; step < 80; ++step) {
    edits.Step(*controller);
    const GraphState& state = *controller->GetUIState().mGraphState;
    const auto table = BuildGainTable(state);
    ASSERT_TRUE(table && IsFinite(*table));
    ExpectNearReference(state, *table);
    for (double g : *table) ASSERT_TRUE(g >= 0.0 && g <= 100.0) << g;
    if (HasFailure()) FAIL() << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditedTable, testing::Values(4u, 9u, 16u));

TEST(GainTable, EntriesBeyondALastEndLeftOf100StayZero) {
  const auto state = Chain({{0, 50}, {60, 50}});
  const auto table = BuildGainTable(*state);
  for (int k = 0; k < kGainTableSize; ++k) {
    if (0.25 * k < 60)
      EXPECT_NEAR((*table)[k], 50.0, 1e-12) << k;
    else
      EXPECT_BITS((*table)[k], 0.0);
  }
}

TEST(GainTable, SegmentBeyond100EndsAtEntry399) {
  const auto state = Chain({{0, 50}, {120, 80}});
  const auto table = BuildGainTable(*state);
  ExpectNearReference(*state, *table);
  EXPECT_GT((*table)[399], 50.0);
}

// A first start point right of x 0.25: the entries left of it hold its y,
// the rest interpolate as usual, and nothing divides by zero.
TEST(GainTable, EntriesLeftOfALateFirstPointHoldItsHeight) {
  const auto state = Chain({{10, 30}, {100, 70}});
  const auto table = BuildGainTable(*state);
  ASSERT_TRUE(IsFinite(*table));
  for (int k = 0; k <= 40; ++k) EXPECT_BITS((*table)[k], 30.0) << k;
  ExpectNearReference(*state, *table);

  const auto offGrid = Chain({{10.1, 30}, {100, 70}});
  const auto t2 = BuildGainTable(*offGrid);
  ASSERT_TRUE(IsFinite(*t2));
  for (int k = 0; k <= 40; ++k) EXPECT_BITS((*t2)[k], 30.0) << k;
  ExpectNearReference(*offGrid, *t2);
}

TEST(GainTable, SamplesGoingBackLeftWriteNothingUntilTheyPassAgain) {
  auto state = Chain({{0, 0}, {100, 100}});
  auto& s = state->mCurves[0]->mSamples;
  s[30] = {s[20].x - 5, 100};  // only a stored block can do this
  const auto table = BuildGainTable(*state);
  ASSERT_TRUE(IsFinite(*table));
  ExpectNearReference(*state, *table);
}

// A gain lies in 0..100 %: entries past either end, by rounding or from a set
// made elsewhere, are held at the end; the others are the interpolation.
TEST(GainTable, EntriesAreHeldWithin0To100) {
  const auto state = Chain({{0, -20}, {50, 140}, {100, 100.00000000000004}});
  const auto table = BuildGainTable(*state);
  ASSERT_TRUE(IsFinite(*table));
  EXPECT_BITS((*table)[0], 0.0);
  EXPECT_BITS((*table)[24], 0.0);         // x 6: -0.8
  EXPECT_NEAR((*table)[26], 0.8, 1e-12);  // x 6.5: in range, kept
  EXPECT_BITS((*table)[150], 100.0);      // 140 on the way down
  EXPECT_BITS((*table)[399], 100.0);
  for (double g : *table) EXPECT_TRUE(g >= 0.0 && g <= 100.0) << g;
}

TEST(GainTable, SetWithoutSegmentsHasNoTable) {
  GraphState empty;
  EXPECT_EQ(BuildGainTable(empty), nullptr);
}

TEST(GainTable, IsFiniteRejectsAnyNonFiniteEntry) {
  GainTable t{};
  EXPECT_TRUE(IsFinite(t));
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    for (int k : {0, 217, 399}) {
      GainTable u{};
      u[k] = bad;
      EXPECT_FALSE(IsFinite(u)) << k;
    }
  }
  // Finite but huge samples overflow a slope: such a table must be caught.
  auto state = Chain({{0, 0}, {100, 0}});
  state->mCurves[0]->mSamples[10].y = 1.5e308;
  state->mCurves[0]->mSamples[11].y = -1.5e308;
  EXPECT_FALSE(IsFinite(*BuildGainTable(*state)));
}

}  // namespace
}  // namespace ondulis::curve::test
