#include "curve/GraphStateBlock.h"

#include <cmath>
#include <cstdint>

#include "wdl/byteio.h"

namespace ondulis::curve {

namespace {
// Appends fields one after another; once one cannot be appended, no later
// one is, so that a failed write never leaves a block with a hole in it.
class FieldWriter {
 public:
  explicit FieldWriter(WDL_HeapBuf& out) : mOut(out), mStart(out.GetSize()) {}

  template <typename T>
  void Put(T value) {
    mOk = mOk && WDL_PutLE(mOut, value);
  }
  void Put(const GraphPoint& p) {
    Put(p.x);
    Put(p.y);
  }
  // Keeps the whole write or takes it back.
  void Finish() {
    if (!mOk) mOut.Resize(mStart);
  }

 private:
  WDL_HeapBuf& mOut;
  const int mStart;
  bool mOk = true;
};

void PutCurve(FieldWriter& w, const RationalBezierCurve& curve) {
  w.Put(curve.mIndex);
  for (const auto& point : curve.mPoints) {
    const ControlPoint p = point ? *point : ControlPoint{};
    w.Put(p.mId);
    w.Put(p.mX);
    w.Put(p.mY);
  }
  for (const GraphPoint& s : curve.mSamples) w.Put(s);
  for (const GraphPoint& c : curve.mControlPolygon) w.Put(c);
  for (double v : curve.mWeights) w.Put(v);
  for (double v : curve.mWeightedBasis) w.Put(v);
  for (double v : curve.mBasis) w.Put(v);
  for (double v : curve.mHandleWeights) w.Put(v);
  w.Put(curve.mHandleY);
  w.Put(curve.mHandleX);
}

void Get(const void* data, int length, int& pos, GraphPoint& p) {
  WDL_GetLE(data, length, pos, p.x);
  WDL_GetLE(data, length, pos, p.y);
}

// Positions and handle percents lie in 0..100. The weighted sums of the
// samples and the mid point's interpolation can carry an edited value a few
// units in the last place past the edge (4e-14 at 100); the slack admits
// that, and no more than a billionth of a percent. Not a number is outside.
constexpr double kRangeSlack = 1e-9;
bool InRange(double v) { return v >= -kRangeSlack && v <= 100.0 + kRangeSlack; }
bool InRange(const GraphPoint& p) { return InRange(p.x) && InRange(p.y); }

template <size_t N>
bool Finite(const std::array<double, N>& values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

bool IsSoundCurve(const RationalBezierCurve& curve, int64_t position) {
  if (curve.mIndex != position) return false;
  for (int k = 0; k < 3; ++k) {
    const ControlPoint* p = curve.mPoints[k].get();
    if (!p || p->mId != k || !InRange(p->mX) || !InRange(p->mY)) return false;
  }
  for (const GraphPoint& s : curve.mSamples)
    if (!InRange(s)) return false;
  for (const GraphPoint& c : curve.mControlPolygon)
    if (!InRange(c)) return false;
  return Finite(curve.mWeights) && Finite(curve.mWeightedBasis) && Finite(curve.mBasis) &&
         Finite(curve.mHandleWeights) && InRange(curve.mHandleY) && InRange(curve.mHandleX);
}
}  // namespace

void WriteCurve(const RationalBezierCurve& curve, WDL_HeapBuf& out) {
  FieldWriter w(out);
  PutCurve(w, curve);
  w.Finish();
}

void WriteGraphState(const GraphState& state, WDL_HeapBuf& out) {
  FieldWriter w(out);
  w.Put(state.mColorIndex);
  w.Put(static_cast<int32_t>(state.mCurves.size()));
  for (const auto& curve : state.mCurves) PutCurve(w, *curve);
  w.Finish();
}

std::unique_ptr<RationalBezierCurve> ReadCurve(const void* data, int length, int& position) {
  auto curve = std::make_unique<RationalBezierCurve>();
  WDL_GetLE(data, length, position, curve->mIndex);
  for (int k = 0; k < 3; ++k) {
    auto point = std::make_shared<ControlPoint>(ControlPoint{0, 0.0, 0.0});
    WDL_GetLE(data, length, position, point->mId);
    WDL_GetLE(data, length, position, point->mX);
    WDL_GetLE(data, length, position, point->mY);
    curve->mPoints[k] = std::move(point);
  }
  for (GraphPoint& s : curve->mSamples) Get(data, length, position, s);
  for (GraphPoint& c : curve->mControlPolygon) Get(data, length, position, c);
  for (double& w : curve->mWeights) WDL_GetLE(data, length, position, w);
  for (double& c : curve->mWeightedBasis) WDL_GetLE(data, length, position, c);
  for (double& b : curve->mBasis) WDL_GetLE(data, length, position, b);
  for (double& w : curve->mHandleWeights) WDL_GetLE(data, length, position, w);
  WDL_GetLE(data, length, position, curve->mHandleY);
  WDL_GetLE(data, length, position, curve->mHandleX);
  return curve;
}

std::unique_ptr<GraphState> ReadGraphState(const void* data, int length, ReadReport* report) {
  if (!data) length = 0;
  int position = 0;
  int32_t colorIndex = 0;
  int32_t count = 0;
  WDL_GetLE(data, length, position, colorIndex);
  WDL_GetLE(data, length, position, count);

  auto state = std::make_unique<GraphState>();
  state->mSnapStep = 1.0;
  state->mColorIndex = colorIndex;

  // Reserve only what the data can hold: the count is untrusted.
  if (count > 0 && position > 0) {
    const int64_t recordsBegun = (static_cast<int64_t>(length) - position + kCurveRecordSize - 1) / kCurveRecordSize;
    const int64_t toReserve = recordsBegun < count ? recordsBegun : count;
    if (toReserve > 0) state->mCurves.reserve(static_cast<size_t>(toReserve));
  }

  bool sound = position > 0 && count >= 1 && colorIndex >= 0 && colorIndex < kNumGraphColors;
  for (int32_t j = 0; j < count && position >= 0 && position < length; ++j) {
    auto curve = ReadCurve(data, length, position);
    if (position < 0 || !IsSoundCurve(*curve, j)) sound = false;
    state->mCurves.push_back(std::move(curve));
  }
  if (static_cast<int64_t>(state->mCurves.size()) != count || position < 0) sound = false;

  if (report) {
    report->mPosition = position;
    report->mSound = sound;
  }
  return state;
}

std::unique_ptr<GraphState> ReadSoundGraphState(const void* data, int length) {
  ReadReport report;
  auto state = ReadGraphState(data, length, &report);
  if (!report.mSound) return nullptr;
  return state;
}

}  // namespace ondulis::curve
