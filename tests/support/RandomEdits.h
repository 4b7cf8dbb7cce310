// A seeded random sequence of graph gestures on a controller: presses on
// points, segments and margins, point and segment drags with and without
// Shift, double-clicks, wheel steps and snap-step changes, each press ended
// by a release as the graph control does. Deterministic for a given seed.
#pragma once

#include <random>

#include "curve/GraphControlController.h"

namespace ondulis::curve::test {

class RandomEdits {
 public:
  explicit RandomEdits(uint64_t seed) : mRng(seed) {}

  // One gesture on the controller's set.
  void Step(GraphControlController& controller) {
    GraphUIState& ui = controller.GetUIState();
    const auto& curves = ui.mGraphState->mCurves;
    double x, y;
    Target(curves, x, y);
    switch (Pick(0, 9)) {
      case 0:
      case 1:
      case 2: {  // press, drag a few steps, release
        controller.OnMouseDown(x, y);
        const bool shift = Pick(0, 3) == 0;
        for (int i = Pick(1, 4); i > 0; --i) {
          const double dx = Real(-8, 8), dy = Real(-8, 8);
          x += dx;
          y += dy;
          controller.OnMouseDrag(shift, x, y, dx, dy);
        }
        ui.mPointActive = false;
        ui.mCurveActive = false;
        break;
      }
      case 3:
      case 4:
        controller.OnMouseDoubleClick(x, y);
        break;
      case 5:
        controller.OnMouseWheel(x, y, Pick(-6, 6));
        break;
      case 6:
        controller.UpdateHoverCurve(x);
        break;
      case 7: {
        static constexpr double kSteps[] = {0.25, 0.5, 1.0, 2.5, 5.0};
        ui.mGraphState->mSnapStep = kSteps[Pick(0, 4)];
        break;
      }
      default:  // a drag that starts without a press
        controller.OnMouseDrag(Pick(0, 1) == 1, x, y, Real(-3, 3), Real(-3, 3));
        ui.mPointActive = false;
        ui.mCurveActive = false;
        break;
    }
  }

  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(mRng); }
  double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(mRng); }

 private:
  // Half the time on or near an existing point, otherwise anywhere on the
  // graph or in its margin.
  void Target(const std::vector<std::unique_ptr<RationalBezierCurve>>& curves, double& x, double& y) {
    if (!curves.empty() && Pick(0, 1) == 0) {
      const auto& c = *curves[static_cast<size_t>(Pick(0, static_cast<int>(curves.size()) - 1))];
      const auto p = Pick(0, 1) ? c.GetStartPoint() : c.GetEndPoint();
      x = p->mX + Real(-1.5, 1.5);
      y = p->mY + Real(-1.5, 1.5);
      return;
    }
    x = Real(-10, 110);
    y = Real(-10, 110);
  }

  std::mt19937_64 mRng;
};

}  // namespace ondulis::curve::test
