// GraphState: the curve set of one cycle, segments left to right, with the
// snap step and fill colour; GainTable: its 400 gains at x = 0.25 k, built on
// the main thread and read by the audio thread only once handed over whole.
// Sets the system makes hold at least one segment, each mIndex its position.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "curve/Curve.h"

namespace ondulis::curve {

enum class EGraphColor : int32_t { Gray = 0, Purple = 1, Blue = 2, Orange = 3, Green = 4 };
inline constexpr int32_t kNumGraphColors = 5;

struct GraphState {
  std::vector<std::unique_ptr<RationalBezierCurve>> mCurves;
  double mSnapStep = 1.0;  // not part of the byte form
  int32_t mColorIndex = static_cast<int32_t>(EGraphColor::Blue);
};

inline constexpr int kGainTableSize = 400;
inline constexpr double kGainTableStep = 0.25;
using GainTable = std::array<double, kGainTableSize>;

// One flat segment from (0, 50) to (100, 50), snap step 1, colour Blue.
std::unique_ptr<GraphState> MakeDefaultGraphState();

// Builds a straight segment from start to end, inserts it at `index` and
// renumbers every segment. An index outside 0..size is taken to the nearer end.
void InsertCurve(GraphState& state, int index, const GraphPoint& start, const GraphPoint& end);

// Entry k is the piecewise-linear interpolation of the samples at x = 0.25 k,
// held within 0..100; entries the curve does not reach are 0, and entries
// left of a first start point beyond x 0.25 hold that point's y. Returns
// nullptr for a set without segments. Huge coordinates can still overflow a
// slope: check IsFinite.
std::unique_ptr<GainTable> BuildGainTable(const GraphState& state);

// True when all 400 entries are finite.
bool IsFinite(const GainTable& table);

}  // namespace ondulis::curve
