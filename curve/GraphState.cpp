#include "curve/GraphState.h"

#include <algorithm>
#include <cmath>

namespace ondulis::curve {

std::unique_ptr<GraphState> MakeDefaultGraphState() {
  auto state = std::make_unique<GraphState>();
  state->mSnapStep = 1.0;
  state->mColorIndex = static_cast<int32_t>(EGraphColor::Blue);
  InsertCurve(*state, 0, GraphPoint{0.0, 50.0}, GraphPoint{100.0, 50.0});
  return state;
}

void InsertCurve(GraphState& state, int index, const GraphPoint& start, const GraphPoint& end) {
  const int size = static_cast<int>(state.mCurves.size());
  index = std::clamp(index, 0, size);
  state.mCurves.insert(state.mCurves.begin() + index, std::make_unique<RationalBezierCurve>(index, start, end));
  for (size_t i = 0; i < state.mCurves.size(); ++i) state.mCurves[i]->mIndex = static_cast<int64_t>(i);
}

namespace {
// A gain is 0 to 100 %: an entry that rounding (or a set from elsewhere)
// carries past either end is held there. Not a number and the infinities of
// an overflowed slope stay, for IsFinite to catch.
void HoldWithinGainRange(GainTable& g) {
  for (double& v : g) {
    if (!std::isfinite(v)) continue;
    if (v > 100.0) v = 100.0;
    if (v < 0.0) v = 0.0;
  }
}
}  // namespace

std::unique_ptr<GainTable> BuildGainTable(const GraphState& state) {
  if (state.mCurves.empty()) return nullptr;
  auto table = std::make_unique<GainTable>();
  GainTable& g = *table;
  g.fill(0.0);

  const auto first = state.mCurves.front()->GetStartPoint();
  if (!first) return nullptr;
  g[0] = first->mY;
  GraphPoint prev{first->mX, first->mY};
  double x = kGainTableStep;
  int n = 1;

  // Left of a first start point beyond x 0.25 there is no pair of points to
  // interpolate between (the seed and sample 0 share x): hold its height.
  while (n < kGainTableSize && x < prev.x) {
    g[n] = prev.y;
    ++n;
    x = x + kGainTableStep;
  }

  for (const auto& curve : state.mCurves) {
    for (const GraphPoint& p : curve->mSamples) {
      if (n >= kGainTableSize) break;
      if (p.x > x) {
        // One slope per pair of samples, used for every entry between them.
        const double slope = (p.y - prev.y) / (p.x - prev.x);
        do {
          g[n] = (x - prev.x) * slope + prev.y;
          ++n;
          x = x + kGainTableStep;
        } while (n < kGainTableSize && p.x > x);
      }
      prev = p;
    }
  }
  HoldWithinGainRange(g);
  return table;
}

bool IsFinite(const GainTable& table) {
  return std::all_of(table.begin(), table.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace ondulis::curve
