// BezierGraphControl: the curve-editing graph. Shows the curve set of the
// GraphControlController it shares with the plug-in, turns mouse input into
// the controller's editing operations and offers snap step, grid, playhead
// and colour in a right-button menu. Holds only view state: the graph area,
// the Shift offset, the playhead and the menu's grid and playhead choices.
// Main thread only, like everything that writes its members.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "curve/GraphControlController.h"
#include "editor/EditorConstants.h"
#include "igraphics/IControl.h"
#include "igraphics/IPopupMenu.h"

namespace ondulis::editor {

enum EGridType : int32_t { Octal = 0, Decimal = 1 };
enum EPlayheadMode : int32_t { AlongCurve = 0, AlongShiftedCurve = 1, Hidden = 2 };

// The mapping between window pixels and graph units over the graph area, its
// width and height truncated to whole pixels, so that a point is drawn where
// a press grabs it. Graph y grows upwards; window y downwards.
struct GraphArea {
  explicit GraphArea(const iplug::igraphics::IRECT& area);

  // Pointer to graph units. Not clamped: the margin lies outside 0..100.
  double ToGraphX(float x) const { return (static_cast<double>(x) - mLeft) * 100.0 / mWidth; }
  double ToGraphY(float y) const { return 100.0 - (static_cast<double>(y) - mTop) * 100.0 / mHeight; }
  double ToGraphDX(float dX) const { return static_cast<double>(dX) * 100.0 / mWidth; }
  double ToGraphDY(float dY) const { return -(static_cast<double>(dY) * 100.0 / mHeight); }

  // Graph units to drawing positions: p is a graph x, q a height counted
  // from the top (a gain y is drawn at Y(100 - y)).
  float X(double p) const { return static_cast<float>(mLeft + mWidth * p / 100.0); }
  float Y(double q) const { return static_cast<float>(mTop + mHeight * q / 100.0); }

  double mLeft;
  double mTop;
  double mWidth;   // whole pixels
  double mHeight;  // whole pixels
};

// The number in fixed notation with two digits after a point: 25 -> "25.00".
std::string FormatCoordinate(double value);

class BezierGraphControl final : public iplug::igraphics::IControl {
 public:
  // Installs its four cursor functions in the controller, replacing those of
  // an earlier graph control.
  BezierGraphControl(const iplug::igraphics::IRECT& bounds,
                     std::shared_ptr<curve::GraphControlController> controller, const GraphStyle& style,
                     double shift);
  ~BezierGraphControl() override;

  // [main thread] the framework's hooks.
  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDoubleClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnCaptureLost() override;
  void OnResize() override;
  void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* menu, int valIdx) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  // The controller's dirty flag, which nothing clears: once set, the graph
  // is drawn at every frame, which is how the playhead moves.
  bool IsDirty() override;

  const iplug::igraphics::IRECT& GetGraphRect() const { return mGraphRect; }

 private:
  GraphArea Area() const { return GraphArea(mGraphRect); }
  void OpenMenu(float x, float y);
  // Clears the grab, marks the graph dirty, shows the arrow and the pointer.
  void EndGrab();

  void DrawGraphGrid(iplug::igraphics::IGraphics& g);
  void DrawCurveFill(iplug::igraphics::IGraphics& g, const curve::GraphUIState& state);
  void DrawCurveStroke(iplug::igraphics::IGraphics& g, const curve::GraphUIState& state);
  void DrawHoverHighlight(iplug::igraphics::IGraphics& g, const curve::RationalBezierCurve& curve);
  void DrawPoints(iplug::igraphics::IGraphics& g, const curve::GraphUIState& state, bool fullSize);
  void DrawPointRings(iplug::igraphics::IGraphics& g, const curve::GraphUIState& state);
  void DrawCoordinateLabel(iplug::igraphics::IGraphics& g, double x, double y);
  void DrawPlayhead(iplug::igraphics::IGraphics& g);

  iplug::igraphics::IRECT mGraphRect{0.0f, 0.0f, 0.0f, 0.0f};  // set by OnResize
  GraphStyle mStyle;
  std::shared_ptr<curve::GraphControlController> mController;

 public:
  // Written by the processor side's notices, which mark nothing dirty.
  double mShift;                  // graph units, 0..100
  bool mTransportRunning = false;  // no playhead until the first notice says it runs
  double mShiftedPhase = 0.0;     // 0..1
  double mPhase = 0.0;            // 0..1

 private:
  std::unique_ptr<iplug::igraphics::IPopupMenu> mMenu;  // root, refilled at every right press

 public:
  // Chosen in the menu; belong to this control alone (not stored or sent).
  int32_t mPlayheadMode = EPlayheadMode::AlongCurve;
  int32_t mGridType = EGridType::Octal;
};

}  // namespace ondulis::editor
