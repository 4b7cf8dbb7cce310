// Helpers shared by the curve tests: distances in units in the last place,
// bit-exact comparison of segments and curve sets (byte images and bit
// equality come from the shared TestBytes.h).
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "curve/GraphState.h"
#include "curve/GraphStateBlock.h"
#include "TestBytes.h"

namespace ondulis::curve::test {

// v moved n units in the last place (up for n > 0, down for n < 0).
inline double Ulps(double v, int n) {
  for (; n > 0; --n) v = std::nextafter(v, INFINITY);
  for (; n < 0; ++n) v = std::nextafter(v, -INFINITY);
  return v;
}

using ondulis::test::Bytes;
using ondulis::test::SameBits;

#define EXPECT_BITS(a, b) EXPECT_PRED2(::ondulis::test::SameBits, (a), (b))

template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);  // the test host is little-endian
  return v;
}

// Field by field, each double by its bits (so a NaN or a -0 counts too).
inline void ExpectBitEqual(const RationalBezierCurve& a, const RationalBezierCurve& b) {
  EXPECT_EQ(a.mIndex, b.mIndex);
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(a.mPoints[k] && b.mPoints[k]);
    EXPECT_NE(a.mPoints[k].get(), b.mPoints[k].get()) << "points are never shared";
    EXPECT_EQ(a.mPoints[k]->mId, b.mPoints[k]->mId);
    EXPECT_BITS(a.mPoints[k]->mX, b.mPoints[k]->mX);
    EXPECT_BITS(a.mPoints[k]->mY, b.mPoints[k]->mY);
  }
  for (int k = 0; k < kNumSamples; ++k) {
    EXPECT_BITS(a.mSamples[k].x, b.mSamples[k].x) << "sample " << k;
    EXPECT_BITS(a.mSamples[k].y, b.mSamples[k].y) << "sample " << k;
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_BITS(a.mControlPolygon[i].x, b.mControlPolygon[i].x);
    EXPECT_BITS(a.mControlPolygon[i].y, b.mControlPolygon[i].y);
    EXPECT_BITS(a.mWeights[i], b.mWeights[i]);
    EXPECT_BITS(a.mWeightedBasis[i], b.mWeightedBasis[i]);
    EXPECT_BITS(a.mBasis[i], b.mBasis[i]);
  }
  EXPECT_BITS(a.mHandleWeights[0], b.mHandleWeights[0]);
  EXPECT_BITS(a.mHandleWeights[1], b.mHandleWeights[1]);
  EXPECT_BITS(a.mHandleY, b.mHandleY);
  EXPECT_BITS(a.mHandleX, b.mHandleX);
}

inline void ExpectBitEqual(const GraphState& a, const GraphState& b) {
  EXPECT_EQ(a.mColorIndex, b.mColorIndex);
  ASSERT_EQ(a.mCurves.size(), b.mCurves.size());
  for (size_t i = 0; i < a.mCurves.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "curve " << i);
    ExpectBitEqual(*a.mCurves[i], *b.mCurves[i]);
  }
}

// A set built by InsertCurve from a chain of points, left to right.
inline std::unique_ptr<GraphState> Chain(const std::vector<GraphPoint>& points) {
  auto state = std::make_unique<GraphState>();
  for (size_t i = 0; i + 1 < points.size(); ++i)
    InsertCurve(*state, static_cast<int>(i), points[i], points[i + 1]);
  return state;
}

GraphPoint Pos(const std::shared_ptr<ControlPoint>& p);

// The sampling rule in its stated order of sums and products; samples are
// bit-equal to it or the byte forms and tables of two builds differ.
inline std::array<GraphPoint, kNumSamples> StatedSamples(const RationalBezierCurve& c) {
  const auto& P = c.mControlPolygon;
  const auto& w = c.mWeights;
  std::array<GraphPoint, kNumSamples> out{};
  double t = 0.0;
  for (int k = 0; k < 50; ++k) {
    const double s = 1.0 - t;
    const double q0 = s * s, q1 = s * t + s * t, q2 = t * t;
    const double B0 = s * q0, B1 = s * q1 + t * q0, B2 = s * q2 + t * q1, B3 = t * q2;
    const double W = ((w[0] * B0 + w[1] * B1) + w[2] * B2) + w[3] * B3;
    const double c0 = (w[0] * B0) / W, c1 = (w[1] * B1) / W, c2 = (w[2] * B2) / W, c3 = (w[3] * B3) / W;
    out[k].x = ((P[0].x * c0 + P[1].x * c1) + P[2].x * c2) + P[3].x * c3;
    out[k].y = ((P[0].y * c0 + P[1].y * c1) + P[2].y * c2) + P[3].y * c3;
    t += 0.02;
  }
  out[50] = P[3];
  return out;
}

inline GraphPoint Pos(const std::shared_ptr<ControlPoint>& p) { return GraphPoint{p->mX, p->mY}; }

}  // namespace ondulis::curve::test
