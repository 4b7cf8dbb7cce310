#include "curve/Curve.h"

namespace ondulis::curve {

namespace {
constexpr double kMinGap = 1e-6;

void ClampToGraph(double& v) {
  if (v > 100.0) {
    v = 100.0;
  } else if (v < 0.0) {
    v = 0.0;
  }
}
}  // namespace

RationalBezierCurve::RationalBezierCurve(int index, const GraphPoint& start, const GraphPoint& end)
    : mIndex(index) {
  const double x0 = start.x, y0 = start.y, x1 = end.x, y1 = end.y;
  const double hiY = y0 > y1 ? y0 : y1;
  const double loY = y1 > y0 ? y0 : y1;

  mPoints[kMidPointId] =
      std::make_shared<ControlPoint>(ControlPoint{kMidPointId, (x1 - x0) * 0.5 + x0, (hiY - loY) * 0.5 + loY});
  mPoints[kStartPointId] = std::make_shared<ControlPoint>(ControlPoint{kStartPointId, x0, y0});
  mPoints[kEndPointId] = std::make_shared<ControlPoint>(ControlPoint{kEndPointId, x1, y1});

  // P1 and P2 carry weight 0: stored state, but they do not shape the samples.
  mControlPolygon = {GraphPoint{x0, y0}, GraphPoint{x0, y1}, GraphPoint{x1, y0}, GraphPoint{x1, y1}};
  mHandleY = 50.0;
  mHandleX = 50.0;
  ComputeSamples();
}

void RationalBezierCurve::ComputeSamples() {
  const auto& P = mControlPolygon;
  const auto& w = mWeights;
  // t is accumulated, not k * 0.02: the samples' bits depend on it.
  double t = 0.0;
  for (int k = 0; k < kNumSamples - 1; ++k) {
    const double s = 1.0 - t;
    const double q0 = s * s;
    const double q1 = s * t + s * t;
    const double q2 = t * t;
    mBasis[0] = s * q0;
    mBasis[1] = s * q1 + t * q0;
    mBasis[2] = s * q2 + t * q1;
    mBasis[3] = t * q2;

    const double W = ((w[0] * mBasis[0] + w[1] * mBasis[1]) + w[2] * mBasis[2]) + w[3] * mBasis[3];
    for (int i = 0; i < 4; ++i) mWeightedBasis[i] = (w[i] * mBasis[i]) / W;

    const auto& c = mWeightedBasis;
    mSamples[k].x = ((P[0].x * c[0] + P[1].x * c[1]) + P[2].x * c[2]) + P[3].x * c[3];
    mSamples[k].y = ((P[0].y * c[0] + P[1].y * c[1]) + P[2].y * c[2]) + P[3].y * c[3];
    t = t + 0.02;
  }
  mSamples[kNumSamples - 1] = P[3];
}

void RationalBezierCurve::SetPoint(const int& id, const GraphPoint& pos) {
  // Stored ids may be anything; an id that names no entry moves nothing.
  if (id < 0 || id > 2) return;
  ControlPoint* moved = mPoints[id].get();
  ControlPoint* start = mPoints[kStartPointId].get();
  ControlPoint* end = mPoints[kEndPointId].get();
  if (!moved || !start || !end) return;

  moved->mX = pos.x;
  moved->mY = pos.y;

  // With equal heights both choices are the end point.
  ControlPoint* higher = start->mY > end->mY ? start : end;
  ControlPoint* lower = end->mY > start->mY ? start : end;

  if (id == kEndPointId && end->mX - start->mX < kMinGap) {
    end->mX = start->mX + kMinGap;
  } else if (id == kStartPointId && end->mX - start->mX < kMinGap) {
    start->mX = end->mX - kMinGap;
  }

  if (higher->mY - lower->mY < kMinGap) {
    if (moved == higher) {
      higher->mY = lower->mY + kMinGap;
    } else if (moved == lower) {
      lower->mY = higher->mY - kMinGap;
    }
  }

  // Only the moved point, and only now: the clamp may undo a separation.
  ClampToGraph(moved->mX);
  ClampToGraph(moved->mY);

  const double dx = end->mX - start->mX;
  const double dy = higher->mY - lower->mY;
  const double midX = 0.5 * dx + start->mX;
  const GraphPoint handle{mHandleX * dx / 100.0 + start->mX, mHandleY * dy / 100.0 + lower->mY};

  mControlPolygon[0] = GraphPoint{start->mX, start->mY};
  mControlPolygon[1] = handle;
  mControlPolygon[2] = handle;
  mControlPolygon[3] = GraphPoint{end->mX, end->mY};
  mWeights[1] = mHandleWeights[0];
  mWeights[2] = mHandleWeights[1];
  ComputeSamples();

  ControlPoint* mid = mPoints[kMidPointId].get();
  if (!mid) return;
  int i = 0;
  while (i < kNumSamples && !(mSamples[i].x >= midX)) ++i;
  if (i >= 1 && i < kNumSamples) {
    const GraphPoint& a = mSamples[i - 1];
    const GraphPoint& b = mSamples[i];
    mid->mX = midX;
    mid->mY = (midX - a.x) * ((b.y - a.y) / (b.x - a.x)) + a.y;
  } else {
    // No pair of samples surrounds mid x (the end point does not lie right of
    // the start point): take the height halfway between the end points, in
    // the constructor's form.
    mid->mX = midX;
    mid->mY = (higher->mY - lower->mY) * 0.5 + lower->mY;
  }
}

}  // namespace ondulis::curve
