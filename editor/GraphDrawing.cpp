// The graph control's drawing: background, grid, the fill moved by the Shift
// offset, the curve, the hovered segment, points and rings, the coordinates
// of a grabbed point and the playhead, in that order. Reads the curve set and
// never writes it; the only change is turning mouse-over tracking on.
#include <cstdint>
#include <vector>

#include "editor/BezierGraphControl.h"
#include "igraphics/IGraphics.h"

namespace ondulis::editor {

using curve::GraphPoint;
using curve::GraphUIState;
using curve::RationalBezierCurve;
using iplug::igraphics::EAlign;
using iplug::igraphics::EVAlign;
using iplug::igraphics::IFillOptions;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IPattern;
using iplug::igraphics::IStrokeOptions;
using iplug::igraphics::IText;

namespace {

// The curve at a position of the set, or null when the position names none
// (an index that outlived its segment when a new set arrived).
const RationalBezierCurve* CurveAtPosition(const curve::GraphState& state, int64_t position) {
  if (position < 0 || position >= static_cast<int64_t>(state.mCurves.size())) return nullptr;
  return state.mCurves[static_cast<size_t>(position)].get();
}

// Every stored colour index selects one of the five gradients: the index is
// widened to an unsigned 64-bit number before the modulo (-1 gives Gray).
const GraphGradient& GradientFor(int32_t colorIndex) {
  const uint64_t wide = static_cast<uint64_t>(static_cast<int64_t>(colorIndex));
  return GraphGradients[static_cast<size_t>(wide % GraphGradients.size())];
}

// A drawn point is the first curve's start point or any curve's end point,
// recognised by object so that the shared joints are drawn once.
bool IsDrawnPoint(const RationalBezierCurve& curve, const curve::ControlPoint* point) {
  if (!point) return false;
  return (curve.mIndex == 0 && point == curve.GetStartPoint().get()) || point == curve.GetEndPoint().get();
}

bool IsEndPoint(const RationalBezierCurve& curve, const curve::ControlPoint* point) {
  return point && (point == curve.GetStartPoint().get() || point == curve.GetEndPoint().get());
}

}  // namespace

void BezierGraphControl::Draw(IGraphics& g) {
  g.EnableMouseOver(true);  // hover on the graph and the knobs depends on it
  const GraphUIState& ui = mController->GetUIState();
  const curve::GraphState& state = *ui.mGraphState;

  g.FillRect(GraphBackgroundColor, GetRECT(), nullptr);
  DrawGraphGrid(g);
  DrawCurveFill(g, ui);
  DrawCurveStroke(g, ui);
  if (!ui.mPointActive && ui.mHoverCurve) {
    if (const RationalBezierCurve* hovered = CurveAtPosition(state, ui.mHoverCurveIndex))
      DrawHoverHighlight(g, *hovered);
  }
  if (ui.mMouseOverGraph) {
    DrawPoints(g, ui, true);
    DrawPointRings(g, ui);
  } else {
    DrawPoints(g, ui, false);
  }
  if (ui.mPointActive) {
    const RationalBezierCurve* grabbed = CurveAtPosition(state, ui.mActiveCurveIndex);
    const int32_t id = ui.mActivePointId;
    if (grabbed && id >= 0 && id < static_cast<int32_t>(grabbed->mPoints.size())) {
      if (const curve::ControlPoint* p = grabbed->mPoints[static_cast<size_t>(id)].get())
        DrawCoordinateLabel(g, p->mX, p->mY);
    }
  }
  DrawPlayhead(g);
}

void BezierGraphControl::DrawGraphGrid(IGraphics& g) {
  const GraphArea a = Area();
  const double step = mGridType == EGridType::Octal ? 12.5 : 10.0;
  g.DrawGrid(GridColor, mGraphRect, static_cast<float>(a.mWidth * step / 100.0),
             static_cast<float>(a.mHeight * step / 100.0), &GridBlend, 1.0f);
  // The grid draws no edge: the right and bottom edges and the two centre
  // lines are drawn here; left and top stay open.
  g.DrawLine(GridColor, a.X(100), a.Y(0), a.X(100), a.Y(100), &GridBlend, 1.0f);
  g.DrawLine(GridColor, a.X(0), a.Y(100), a.X(100), a.Y(100), &GridBlend, 1.0f);
  g.DrawLine(GridColor, a.X(0), a.Y(50), a.X(100), a.Y(50), &GridBlend, 2.0f);
  g.DrawLine(GridColor, a.X(50), a.Y(100), a.X(50), a.Y(0), &GridBlend, 2.0f);
}

void BezierGraphControl::DrawCurveFill(IGraphics& g, const GraphUIState& ui) {
  // The curve moved left by s and wrapped around the cycle: the samples left
  // of x = s (the tail) are drawn again at the right end.
  const GraphArea a = Area();
  const double s = mShift;
  g.PathMoveTo(a.X(0), a.Y(100));

  std::vector<GraphPoint> tail;
  bool interpolated = false;
  double y0 = 0.0;
  for (const auto& curve : ui.mGraphState->mCurves) {
    for (const GraphPoint& sample : curve->mSamples) {
      if (sample.x < s) {
        tail.push_back(sample);
        continue;
      }
      if (!interpolated && !tail.empty()) {
        const GraphPoint& prev = tail.back();
        y0 = prev.y + (sample.y - prev.y) / (sample.x - prev.x) * (s - prev.x);  // height at x = s
        g.PathLineTo(a.X(0), a.Y(100 - y0));
        interpolated = true;
      }
      g.PathLineTo(a.X(sample.x - s), a.Y(100 - sample.y));
    }
  }
  for (const GraphPoint& sample : tail) g.PathLineTo(a.X(sample.x + 100 - s), a.Y(100 - sample.y));
  // A tail that nothing at or right of s follows closes at its last height.
  if (!tail.empty() && !interpolated) y0 = tail.back().y;
  if (!tail.empty()) g.PathLineTo(a.X(100), a.Y(100 - y0));
  g.PathLineTo(a.X(100), a.Y(100));

  const GraphGradient& gradient = GradientFor(ui.mGraphState->mColorIndex);
  const IPattern pattern =
      IPattern::CreateLinearGradient(a.X(30), a.Y(0), a.X(80), a.Y(100), {gradient.mStart, gradient.mEnd});
  g.PathFill(pattern, IFillOptions(), nullptr);
}

void BezierGraphControl::DrawCurveStroke(IGraphics& g, const GraphUIState& ui) {
  const auto& curves = ui.mGraphState->mCurves;
  if (curves.empty()) return;
  const GraphArea a = Area();
  const GraphPoint& first = curves.front()->mSamples.front();
  g.PathMoveTo(a.X(first.x), a.Y(100 - first.y));
  for (const auto& curve : curves)
    for (const GraphPoint& sample : curve->mSamples) g.PathLineTo(a.X(sample.x), a.Y(100 - sample.y));
  g.PathStroke(CurveStrokeColor, static_cast<float>(mStyle.mCurveThickness), IStrokeOptions(), nullptr);
}

void BezierGraphControl::DrawHoverHighlight(IGraphics& g, const RationalBezierCurve& curve) {
  const GraphArea a = Area();
  const GraphPoint& first = curve.mSamples.front();
  g.PathMoveTo(a.X(first.x), a.Y(100 - first.y));
  for (const GraphPoint& sample : curve.mSamples) g.PathLineTo(a.X(sample.x), a.Y(100 - sample.y));
  g.PathStroke(HoverHighlightColor, static_cast<float>(mStyle.mCurveThickness), IStrokeOptions(), nullptr);
}

void BezierGraphControl::DrawPoints(IGraphics& g, const GraphUIState& ui, bool fullSize) {
  const GraphArea a = Area();
  const float radius = static_cast<float>(mStyle.mPointRadius * (fullSize ? 1.0 : 0.5));
  for (const auto& curve : ui.mGraphState->mCurves) {
    for (const auto& point : curve->mPoints) {
      if (!IsDrawnPoint(*curve, point.get())) continue;
      const bool grabbed =
          ui.mPointActive && curve->mIndex == ui.mActiveCurveIndex && point->mId == ui.mActivePointId;
      g.FillCircle(grabbed ? ActivePointColor : PointColor, a.X(point->mX), a.Y(100 - point->mY), radius, nullptr);
    }
  }
}

void BezierGraphControl::DrawPointRings(IGraphics& g, const GraphUIState& ui) {
  const GraphArea a = Area();
  const float radius = static_cast<float>(mStyle.mPointRadius);
  for (const auto& curve : ui.mGraphState->mCurves) {
    for (const auto& point : curve->mPoints) {
      if (!IsEndPoint(*curve, point.get())) continue;  // a joint gets a ring from each side
      g.DrawCircle(PointRingColor, a.X(point->mX), a.Y(100 - point->mY), radius, nullptr, 1.0f);
    }
  }
}

void BezierGraphControl::DrawCoordinateLabel(IGraphics& g, double x, double y) {
  const std::string text = FormatCoordinate(x) + " / " + FormatCoordinate(y);
  const IText style(14.0f, CoordinateLabelColor, "Montserrat-SemiBold", EAlign::Near, EVAlign::Bottom);
  const GraphArea a = Area();
  g.DrawText(style, text.c_str(), a.X(1), a.Y(99), &CoordinateLabelBlend);
}

void BezierGraphControl::DrawPlayhead(IGraphics& g) {
  if (!mTransportRunning) return;
  double p;
  switch (mPlayheadMode) {
    case EPlayheadMode::AlongCurve: p = mShiftedPhase * 100.0; break;
    case EPlayheadMode::AlongShiftedCurve: p = mPhase * 100.0; break;
    default: return;  // Hidden, or a value no menu gives
  }
  const GraphArea a = Area();
  g.DrawLine(PlayheadColor, a.X(p), a.Y(100), a.X(p), a.Y(0), &OpaqueBlend,
             static_cast<float>(mStyle.mPlayheadThickness));
}

}  // namespace ondulis::editor
