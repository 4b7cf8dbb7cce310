// GraphControlController: the editor side's copy of the curve set inside its
// interaction record GraphUIState, the hit test and the editing operations
// that turn graph gestures (in graph units) into edits, and the function
// objects through which it reaches the plug-in and the mouse cursor.
// Main thread only; shared by the plug-in and the graph control, no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "curve/GraphState.h"

namespace ondulis::curve {

struct GraphUIState {
  // Starts true so that the first frame draws the graph; nothing clears it,
  // and every change sets it again.
  bool mDirty = true;
  int32_t mActivePointId = 0;     // mId of the grabbed point
  int32_t mActiveCurveIndex = 0;  // mIndex of the grabbed segment
  int32_t mHoverCurveIndex = 0;   // mIndex of the hovered segment
  bool mPointActive = false;
  bool mCurveActive = false;
  bool mHoverCurve = false;
  bool mMouseOverGraph = false;  // written by the graph control only
  std::unique_ptr<GraphState> mGraphState;
};

// Every index taken from the GraphUIState is checked against the set before
// it is used, so a set read from a stored block cannot make an edit index
// past mCurves; such sets are still edited only as far as that allows.
// final: the destructor is not virtual, and the shared owner destroys it as
// this type.
class GraphControlController final {
 public:
  using StateChangedFunc = std::function<void(const GraphState&)>;

  // Takes the set; a null set becomes a set without segments.
  explicit GraphControlController(std::unique_ptr<GraphState> state);

  GraphUIState& GetUIState() { return *mUIState; }
  const GraphUIState& GetUIState() const { return *mUIState; }

  // Moves func in; it is then called with the whole set after every change.
  virtual void SetStateChangedFunc(StateChangedFunc func);
  // Calls the state-changed function with the set, for a change made to the
  // set from outside the gestures (the fill colour chosen in a menu).
  void NotifyStateChanged();

  // Installs a restored set (a null one is ignored), clears the grab and
  // hover flags, whose indexes may name segments the new set lacks, and
  // calls the state-changed function with it.
  void SetGraphState(std::unique_ptr<GraphState> state);

  // Records the point or segment at (x, y), clamped to 0..100; sets flags,
  // never clears them.
  void HitTest(double x, double y);
  // Left button press: hit test, then the cursor for what was grabbed.
  void OnMouseDown(double x, double y);
  // Pointer move: the segment with start.x <= x < end.x is hovered.
  void UpdateHoverCurve(double x);

  // Gestures. Each calls the state-changed function when it changed, or
  // tried to change, the set; without one installed that call is skipped.
  void OnMouseDrag(bool shift, double x, double y, double dx, double dy);
  void OnMouseDoubleClick(double x, double y);
  void OnMouseWheel(double x, double y, int delta);

  // Internal steps of the gestures: they change the set and mDirty only.
  void MoveStartPoint(RationalBezierCurve& segment, const GraphPoint& p);
  void MoveEndPoint(RationalBezierCurve& segment, const GraphPoint& p);
  void RemovePoint(int index);          // never removes the only segment
  void SplitCurve(int index, const GraphPoint& p);  // p.x held within the segment

 private:
  std::unique_ptr<GraphUIState> mUIState;
  StateChangedFunc mStateChangedFunc;

 public:
  // Set by the graph control; called only when set.
  std::function<void()> mArrowCursorFunc;
  std::function<void()> mCrosshairCursorFunc;
  std::function<void()> mMoveCursorFunc;
  std::function<void(bool hide, bool lock)> mHideCursorFunc;

 private:
  GraphState& State() { return *mUIState->mGraphState; }
  RationalBezierCurve* CurveAt(int64_t index);
  int PositionOf(const RationalBezierCurve& segment) const;
  GraphPoint Snap(double x, double y) const;
  void Notify();
};

}  // namespace ondulis::curve
