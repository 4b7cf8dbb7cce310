/*
 * Turns mouse gestures in graph units into edits of the curve set. A hit test records the segment
 * or point under the pointer as flags and indexes in the shared GraphUIState, and the gesture then
 * moves a joint, bends a segment through its handle, splits it or drops it. Segments are reshaped
 * through SetPoint, which also resamples them, and the listener is notified once the edit is
 * complete. A grab outlives the call that made it, so a drag keeps its target; double click and
 * wheel release it at their end.
 */
#include "curve/GraphControlController.h"

#include <cmath>
#include <utility>

namespace ondulis::curve {

namespace {
constexpr double kGrabReach = 2.0;      // half the grab box, graph units
constexpr double kHandleFactor = 1.5;   // handle percent per graph unit
// With the divisor of 100, a shift-drag of 10 units changes the weight by 10 / 100 * 5 = 0.5.
constexpr double kWeightFactor = 5.0;
constexpr double kWheelFactor = -4.0;
constexpr double kMinWeight = 0.5;
constexpr double kMaxWeight = 5.0;

// 0..100; not a number counts as below the range.
double Clamp100(double v) { return v > 100.0 ? 100.0 : (v >= 0.0 ? v : 0.0); }
// Not a number fails both comparisons and becomes kMinWeight, so a damaged stored weight cannot
// spread into the samples.
double ClampWeight(double w) { return w > kMaxWeight ? kMaxWeight : (w >= kMinWeight ? w : kMinWeight); }
// The sign makes a move towards the handle's side strengthen the pull: with the handle at 80, dy =
// 10 adds 0.5 to the weight, while at 50 or below the same dy takes 0.5 away.
double WeightDivisor(const RationalBezierCurve& c) { return c.mHandleY > 50.0 ? 100.0 : -100.0; }

GraphPoint PositionOfPoint(const ControlPoint& p) { return GraphPoint{p.mX, p.mY}; }
double Smaller(double v, double limit) { return limit < v ? limit : v; }
double Larger(double v, double limit) { return limit > v ? limit : v; }
}  // namespace

// mGraphState is non-null from here on, which State() relies on when it dereferences it without a
// check.
GraphControlController::GraphControlController(std::unique_ptr<GraphState> state)
    : mUIState(std::make_unique<GraphUIState>()) {
  mUIState->mGraphState = state ? std::move(state) : std::make_unique<GraphState>();
}

void GraphControlController::SetStateChangedFunc(StateChangedFunc func) { mStateChangedFunc = std::move(func); }

void GraphControlController::SetGraphState(std::unique_ptr<GraphState> state) {
  if (!state) return;
  GraphUIState& ui = *mUIState;
  std::unique_ptr<GraphState> old = std::exchange(ui.mGraphState, std::move(state));
  old.reset();
  ui.mPointActive = false;
  ui.mCurveActive = false;
  ui.mHoverCurve = false;
  ui.mDirty = true;
  Notify();
}

// The listener receives a reference to the live set, not a snapshot; later gestures change the
// same object.
void GraphControlController::Notify() {
  if (mStateChangedFunc) mStateChangedFunc(State());
}

void GraphControlController::NotifyStateChanged() { Notify(); }

// The pointer stays good when mCurves grows, since the vector owns segments through pointers, but
// not once the segment is erased or the set replaced.
RationalBezierCurve* GraphControlController::CurveAt(int64_t index) {
  auto& curves = State().mCurves;
  if (index < 0 || index >= static_cast<int64_t>(curves.size())) return nullptr;
  return curves[static_cast<size_t>(index)].get();
}

// mIndex is believed only if that slot holds this very segment; otherwise a search by address
// decides, and -1 means the segment is not in the set.
int GraphControlController::PositionOf(const RationalBezierCurve& segment) const {
  const auto& curves = mUIState->mGraphState->mCurves;
  const int64_t i = segment.mIndex;
  if (i >= 0 && i < static_cast<int64_t>(curves.size()) && curves[static_cast<size_t>(i)].get() == &segment)
    return static_cast<int>(i);
  for (size_t k = 0; k < curves.size(); ++k)
    if (curves[k].get() == &segment) return static_cast<int>(k);
  return -1;
}

// Down to the grid line at or below v; a step that is not positive snaps nothing.
GraphPoint GraphControlController::Snap(double x, double y) const {
  // With step 1, 37.8 becomes 37. Truncation equals rounding down here because callers pass
  // coordinates already clamped to 0..100. An infinite step would turn the product into not a
  // number, hence the second test.
  const double s = mUIState->mGraphState->mSnapStep;
  if (!(s > 0.0) || !std::isfinite(s)) return GraphPoint{x, y};
  return GraphPoint{std::trunc(x / s) * s, std::trunc(y / s) * s};
}

void GraphControlController::HitTest(double x, double y) {
  GraphUIState& ui = *mUIState;
  const auto& curves = State().mCurves;
  if (curves.empty()) return;
  const double cx = Clamp100(x);
  const double cy = Clamp100(y);

  auto within = [&](const ControlPoint& p) {
    return p.mX - kGrabReach <= cx && cx <= p.mX + kGrabReach && p.mY - kGrabReach <= cy && cy <= p.mY + kGrabReach;
  };
  auto grab = [&](const RationalBezierCurve& c, const ControlPoint& p) {
    ui.mActiveCurveIndex = static_cast<int32_t>(c.mIndex);
    ui.mActivePointId = p.mId;
    ui.mPointActive = true;
    ui.mCurveActive = true;
    ui.mDirty = true;
  };

  // Where two segments meet, the left one's end is tested before the right one's start, so a joint
  // whose two copies coincide is grabbed as the end point of the left segment.
  for (const auto& curve : curves) {
    const auto s = curve->GetStartPoint();
    const auto e = curve->GetEndPoint();
    if (within(*s)) {
      grab(*curve, *s);
      return;
    }
    if (within(*e)) {
      grab(*curve, *e);
      return;
    }
    // A segment hit does not end the search: a later segment or point wins.
    if (s->mX <= cx && cx <= e->mX) {
      // Both bounds are inclusive, so a hit exactly on a joint's x but out of reach of its height
      // is recorded for the left segment, then overwritten by the right one.
      ui.mActiveCurveIndex = static_cast<int32_t>(curve->mIndex);
      ui.mCurveActive = true;
      ui.mDirty = true;
    }
  }
}

void GraphControlController::OnMouseDown(double x, double y) {
  HitTest(x, y);
  const GraphUIState& ui = *mUIState;
  // Grabbing a point sets both flags, so this test has to come before the one for a segment.
  if (ui.mPointActive) {
    if (mCrosshairCursorFunc) mCrosshairCursorFunc();
  } else if (ui.mCurveActive) {
    if (mHideCursorFunc) mHideCursorFunc(true, true);
  } else {
    if (mHideCursorFunc) mHideCursorFunc(false, false);
    if (mArrowCursorFunc) mArrowCursorFunc();
  }
}

void GraphControlController::UpdateHoverCurve(double x) {
  GraphUIState& ui = *mUIState;
  // The index keeps its old value when nothing is hovered; it means something only while this flag
  // is set.
  ui.mHoverCurve = false;
  for (const auto& curve : State().mCurves) {
    if (curve->GetStartPoint()->mX <= x && x < curve->GetEndPoint()->mX) {
      ui.mHoverCurveIndex = static_cast<int32_t>(curve->mIndex);
      ui.mHoverCurve = true;
      break;
    }
  }
  ui.mDirty = true;
}

void GraphControlController::OnMouseDrag(bool shift, double x, double y, double dx, double dy) {
  GraphUIState& ui = *mUIState;
  // A grab already held is reused without a new hit test, so the pointer may leave the grab box or
  // the segment and still edit the same target.
  if (!ui.mCurveActive) {
    HitTest(x, y);
    if (!ui.mCurveActive) return;
  }
  x = Clamp100(x);
  y = Clamp100(y);
  RationalBezierCurve* segment = CurveAt(ui.mActiveCurveIndex);
  if (!segment) return;

  if (ui.mPointActive) {
    const GraphPoint p = Snap(x, y);
    if (ui.mActivePointId == segment->GetStartPoint()->mId) {
      MoveStartPoint(*segment, p);
    } else if (ui.mActivePointId == segment->GetEndPoint()->mId) {
      MoveEndPoint(*segment, p);
    }
  } else {
    if (shift) {
      // The new weight starts from the first handle weight and is stored in both, so any earlier
      // difference between the two is lost.
      const double w = ClampWeight(segment->mHandleWeights[0] + (dy / WeightDivisor(*segment)) * kWeightFactor);
      segment->mHandleWeights = {w, w};
      segment->mHandleY = Clamp100(segment->mHandleY);
      segment->mHandleX = Clamp100(segment->mHandleX);
    } else {
      segment->mHandleY = Clamp100(segment->mHandleY + kHandleFactor * dy);
      segment->mHandleX = Clamp100(segment->mHandleX + kHandleFactor * dx);
    }
    // Putting the start point back where it is makes SetPoint rebuild the control polygon from the
    // handle, copy the handle weights into the curve and resample; changing the handle fields
    // alone would not alter the samples.
    segment->SetPoint(kStartPointId, PositionOfPoint(*segment->GetStartPoint()));
    ui.mDirty = true;
  }
  Notify();
}

// A joint is stored twice, as the end of one segment and the start of the next, so both copies are
// written. Its x is held between the far ends of the two segments to keep them in order.
void GraphControlController::MoveStartPoint(RationalBezierCurve& segment, const GraphPoint& position) {
  const int i = PositionOf(segment);
  if (i < 0) return;
  auto& curves = State().mCurves;
  GraphPoint p = position;
  const auto start = segment.GetStartPoint();
  p.x = Smaller(p.x, segment.GetEndPoint()->mX);
  if (i == 0) {
    p.x = start->mX;  // the cycle's first point moves only up and down
  } else {
    RationalBezierCurve& prev = *curves[i - 1];
    p.x = Larger(p.x, prev.GetStartPoint()->mX);
    prev.SetPoint(kEndPointId, p);
    mUIState->mDirty = true;
  }
  segment.SetPoint(start->mId, p);
  mUIState->mDirty = true;
  // The cycle wraps round, so its last point takes the first point's height. With a single
  // segment, front and back are the same object and both its ends move together.
  if (i == 0) {
    RationalBezierCurve& last = *curves.back();
    const auto end = last.GetEndPoint();
    last.SetPoint(end->mId, GraphPoint{end->mX, p.y});
    mUIState->mDirty = true;
  }
}

// Mirror of MoveStartPoint: with joints at 30 and 60, dragging the first one to 75 holds it at 60,
// the next segment's end.
void GraphControlController::MoveEndPoint(RationalBezierCurve& segment, const GraphPoint& position) {
  const int i = PositionOf(segment);
  if (i < 0) return;
  auto& curves = State().mCurves;
  const int lastIndex = static_cast<int>(curves.size()) - 1;
  GraphPoint p = position;
  const auto end = segment.GetEndPoint();
  p.x = Larger(p.x, segment.GetStartPoint()->mX);
  if (i == lastIndex) {
    p.x = end->mX;  // the cycle's last point moves only up and down
  } else {
    RationalBezierCurve& next = *curves[i + 1];
    p.x = Smaller(p.x, next.GetEndPoint()->mX);
    next.SetPoint(kStartPointId, p);
    mUIState->mDirty = true;
  }
  segment.SetPoint(end->mId, p);
  mUIState->mDirty = true;
  if (i == lastIndex) {
    RationalBezierCurve& first = *curves.front();
    const auto start = first.GetStartPoint();
    first.SetPoint(start->mId, GraphPoint{start->mX, p.y});
    mUIState->mDirty = true;
  }
}

void GraphControlController::OnMouseDoubleClick(double x, double y) {
  GraphUIState& ui = *mUIState;
  HitTest(x, y);
  auto& curves = State().mCurves;
  if (ui.mCurveActive && CurveAt(ui.mActiveCurveIndex)) {
    const int i = ui.mActiveCurveIndex;
    const int lastIndex = static_cast<int>(curves.size()) - 1;
    if (ui.mPointActive) {
      // The outer two points bound the cycle and are not removable; a lone segment has no others.
      const bool isFirstPoint = i == 0 && ui.mActivePointId == curves.front()->GetStartPoint()->mId;
      const bool isLastPoint = i == lastIndex && ui.mActivePointId == curves.back()->GetEndPoint()->mId;
      if (!isFirstPoint && !isLastPoint) {
        RemovePoint(i);
        Notify();
      }
    } else {
      SplitCurve(i, Snap(Clamp100(x), Clamp100(y)));
      Notify();
    }
  }
  // Removing or splitting renumbers segments, so the recorded indexes may now name different ones;
  // the grab must not survive into the next drag.
  ui.mPointActive = false;
  ui.mCurveActive = false;
  ui.mHoverCurve = false;
  ui.mDirty = true;
}

// Drops one segment and stretches a neighbour over its span. With joints at 30 and 60, removing
// index 0 leaves 0..60 and 60..100; removing index 2 leaves 0..30 and 30..100.
void GraphControlController::RemovePoint(int index) {
  auto& curves = State().mCurves;
  const int size = static_cast<int>(curves.size());
  if (index < 0 || index >= size || size < 2) return;
  RationalBezierCurve& gone = *curves[index];
  if (index == size - 1) {
    curves[index - 1]->SetPoint(kEndPointId, PositionOfPoint(*gone.GetEndPoint()));
  } else {
    curves[index + 1]->SetPoint(kStartPointId, PositionOfPoint(*gone.GetStartPoint()));
  }
  mUIState->mDirty = true;
  // Must follow the SetPoint calls above, because gone refers to the segment destroyed here.
  curves.erase(curves.begin() + index);
  // Hit tests record mIndex and CurveAt uses it as a position, so the numbers have to follow the
  // shift.
  for (size_t k = 0; k < curves.size(); ++k) curves[k]->mIndex = static_cast<int64_t>(k);
  mUIState->mDirty = true;
}

void GraphControlController::SplitCurve(int index, const GraphPoint& position) {
  RationalBezierCurve* segment = CurveAt(index);
  if (!segment) return;
  const auto start = segment->GetStartPoint();
  const GraphPoint e = PositionOfPoint(*segment->GetEndPoint());
  // Keep the segments in order: a snapped x left of a start that lies off
  // the grid (or right of the end, by rounding) is held within the segment.
  GraphPoint p = position;
  if (p.x < start->mX) p.x = start->mX;
  if (p.x > e.x) p.x = e.x;
  // Splitting 0..100 at x = 37 inserts a straight 37..100 after the segment, which then shrinks to
  // 0..37 and keeps its own handle and weights. The original end was copied beforehand, since
  // SetPoint overwrites it.
  InsertCurve(State(), index + 1, p, e);
  segment->SetPoint(kEndPointId, p);
  mUIState->mDirty = true;
}

// The pointer position only selects the segment; hitting a point selects the segment it was found
// on. With the handle at 80, delta 1 changes the weight by -4 / 100 * 5 = -0.2; with it at 50 or
// below, by +0.2.
void GraphControlController::OnMouseWheel(double x, double y, int delta) {
  GraphUIState& ui = *mUIState;
  HitTest(x, y);
  RationalBezierCurve* segment = ui.mCurveActive ? CurveAt(ui.mActiveCurveIndex) : nullptr;
  if (segment) {
    // In double: -4 times any int32 delta is exact there.
    const double w = ClampWeight(segment->mHandleWeights[0] +
                                 (kWheelFactor * delta / WeightDivisor(*segment)) * kWeightFactor);
    segment->mHandleWeights = {w, w};
    segment->mHandleY = Clamp100(segment->mHandleY);
    segment->mHandleX = Clamp100(segment->mHandleX);
    segment->SetPoint(kStartPointId, PositionOfPoint(*segment->GetStartPoint()));
    ui.mDirty = true;
    Notify();
  }
  ui.mPointActive = false;
  ui.mCurveActive = false;
  ui.mDirty = true;
}

}  // namespace ondulis::curve
