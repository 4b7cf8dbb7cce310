// RationalBezierCurve: one segment of the cycle's curve, a rational cubic
// Bezier from a start to an end ControlPoint, with 51 stored samples that every
// reader uses instead of evaluating the curve. SetPoint is the one edit
// primitive. Main thread only; the audio thread never sees a segment.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace ondulis::curve {

// A position in graph units: x is the phase (0 to 100), y the gain in percent.
struct GraphPoint {
  double x = 0.0;
  double y = 0.0;
};

// Point ids, equal to the point's entry in RationalBezierCurve::mPoints.
inline constexpr int kMidPointId = 0;
inline constexpr int kStartPointId = 1;
inline constexpr int kEndPointId = 2;

struct ControlPoint {
  int32_t mId = 0;
  double mX = 0.0;
  double mY = 0.0;
};

inline constexpr int kNumSamples = 51;

// final: a segment is destroyed through its GraphState's owning pointer and
// the destructor is not virtual, so no derived type may exist.
class RationalBezierCurve final {
 public:
  // A record with the member defaults only (no points, weights 1, 0, 0, 1,
  // handle weights 0.5, 0.5, everything else zero); the byte reader fills it.
  RationalBezierCurve() = default;
  // A finished, sampled, straight segment. Keeps any coordinates it is given.
  RationalBezierCurve(int index, const GraphPoint& start, const GraphPoint& end);

  // Points are never shared between segments, so a segment is not copyable.
  RationalBezierCurve(const RationalBezierCurve&) = delete;
  RationalBezierCurve& operator=(const RationalBezierCurve&) = delete;

  virtual std::shared_ptr<ControlPoint> GetStartPoint() const { return mPoints[kStartPointId]; }
  virtual std::shared_ptr<ControlPoint> GetEndPoint() const { return mPoints[kEndPointId]; }
  virtual std::shared_ptr<ControlPoint> GetMidPoint() const { return mPoints[kMidPointId]; }

  // Recomputes mSamples, mBasis and mWeightedBasis from the control polygon
  // and the weights; t runs by repeated addition of 0.02.
  void ComputeSamples();

  // Moves point `id` (0 mid, 1 start, 2 end) to pos, keeps the end points
  // apart, clamps the moved point to 0..100 and rebuilds the segment from its
  // handle. An id outside 0..2 names no point and changes nothing.
  void SetPoint(const int& id, const GraphPoint& pos);

  std::array<std::shared_ptr<ControlPoint>, 3> mPoints;  // by point id
  std::array<GraphPoint, kNumSamples> mSamples{};        // 0..49 at t, 50 = P3
  std::array<GraphPoint, 4> mControlPolygon{};           // P0..P3
  std::array<double, 4> mWeights{1.0, 0.0, 0.0, 1.0};
  std::array<double, 4> mWeightedBasis{};  // c0..c3 of the last sample computed
  std::array<double, 4> mBasis{};          // B0..B3 of the last sample computed
  std::array<double, 2> mHandleWeights{0.5, 0.5};
  double mHandleY = 0.0;  // percent of the span from the lower end point
  double mHandleX = 0.0;  // percent of the width from the start point
  int64_t mIndex = 0;     // position in GraphState::mCurves
};

}  // namespace ondulis::curve
