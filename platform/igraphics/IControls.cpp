/*
 * Draws the knob, the switch and the corner resizer from their current values and rectangles, and
 * turns pointer moves into redraws or new editor sizes. The knob and the switch take press
 * handling from their control bases and colours and layout from IVectorBase, so MakeRects has to
 * run again whenever mRECT changes. Their value string is refreshed on attaching and at each
 * SetDirty call. The resizer remembers where a press began and asks the graphics context for a
 * size at each drag.
 */
#include "igraphics/IControls.h"

#include <cmath>

#include "igraphics/IGraphics.h"

namespace iplug::igraphics {

// ---- IVKnobControl --------------------------------------------------------------

IVKnobControl::IVKnobControl(const IRECT& bounds, int paramIdx, const char* label, const IVStyle& style,
                             bool valueIsEditable, bool valueInWidget, float a1, float a2, float aAnchor,
                             EDirection direction, double gearing, float trackSize)
    : IKnobControlBase(bounds, paramIdx, direction, gearing),
      IVectorBase(style, false, valueInWidget),
      mAngle1(a1),
      mAngle2(a2),
      mAnchorAngle(aAnchor),
      mTrackSize(trackSize),
      mValueIsEditable(valueIsEditable) {
  AttachIControl(this, label);
  mText = style.valueText;
  MakeRects(mRECT);
}

void IVKnobControl::Draw(IGraphics& g) {
  DrawBackground(g, mRECT);
  DrawWidget(g);
  DrawLabel(g);
  if (mStyle.showValue) DrawValue(g, mValueMouseIsOver);
}

void IVKnobControl::DrawWidget(IGraphics& g) {
  const float cx = mWidgetBounds.MW(), cy = mWidgetBounds.MH();
  const float r = 0.5f * std::min(mWidgetBounds.W(), mWidgetBounds.H());
  // Written as a negation so that a NaN radius is rejected along with zero and negative ones.
  if (!(r > 0.f)) return;
  const float v = static_cast<float>(GetValue());
  // Linear between the end angles: with -135 and 135, a value of 0.75 gives -135 + 0.75 x 270 =
  // 67.5 degrees.
  const float angle = mAngle1 + v * (mAngle2 - mAngle1);
  const float trackR = r + mTrackSize + 1.f;
  g.DrawArc(GetColor(kFR), cx, cy, trackR, mAngle1, mAngle2, nullptr, mTrackSize);
  // Ordered low to high because the value can lie on either side of the anchor: anchor 0 and angle
  // -67.5 give an arc from -67.5 to 0.
  const float from = std::min(mAnchorAngle, angle), to = std::max(mAnchorAngle, angle);
  g.DrawArc(GetColor(kX1), cx, cy, trackR, from, to, nullptr, mTrackSize);
  if (mStyle.drawShadows) g.FillCircle(GetColor(kSH), cx + mStyle.shadowOffset, cy + mStyle.shadowOffset, r);
  g.FillCircle(GetColor(kFG), cx, cy, r);
  if (mMouseIsOver) g.FillCircle(GetColor(kHL), cx, cy, r);
  if (mStyle.drawFrame) g.DrawCircle(GetColor(kFR), cx, cy, r, nullptr, mStyle.frameThickness);
  g.DrawRadialLine(GetColor(kFR), cx, cy, angle, 0.3f * r, r, nullptr, mStyle.frameThickness);
}

void IVKnobControl::OnResize() {
  MakeRects(mRECT);
  // The value rectangle may have moved from under the pointer, so the next move over the control
  // decides afresh.
  mValueMouseIsOver = false;
  SetDirty(false);
}

// The delegate is null until attaching, so the constructor leaves the first value string to this
// hook.
void IVKnobControl::OnAttached() { UpdateValueStrFromParam(); }

void IVKnobControl::OnMouseOver(float x, float y, const IMouseMod& mod) {
  const bool overValue = mStyle.showValue && mValueBounds.Contains(x, y);
  if (overValue != mValueMouseIsOver) {
    mValueMouseIsOver = overValue;
    SetDirty(false);
  }
  IKnobControlBase::OnMouseOver(x, y, mod);
}

void IVKnobControl::OnMouseOut() {
  if (mValueMouseIsOver) {
    mValueMouseIsOver = false;
    SetDirty(false);
  }
  IKnobControlBase::OnMouseOut();
}

void IVKnobControl::SetDirty(bool triggerAction, int valIdx) {
  // The base runs first: with triggerAction it sends the value and runs the action function, and
  // the string is then built from the state they leave.
  IKnobControlBase::SetDirty(triggerAction, valIdx);
  UpdateValueStrFromParam();
}

void IVKnobControl::SetValueFromDelegate(double value, int valIdx) {
  IKnobControlBase::SetValueFromDelegate(value, valIdx);
}

// ---- IVSwitchControl ------------------------------------------------------------

IVSwitchControl::IVSwitchControl(const IRECT& bounds, int paramIdx, const char* label, const IVStyle& style,
                                 bool valueInButton)
    : ISwitchControlBase(bounds, paramIdx), IVectorBase(style, false, valueInButton) {
  AttachIControl(this, label);
  mText = style.valueText;
  mText.mVAlign = EVAlign::Middle;
  MakeRects(mRECT);
}

void IVSwitchControl::Draw(IGraphics& g) {
  DrawBackground(g, mRECT);
  DrawWidget(g);
  DrawLabel(g);
  if (mStyle.showValue) DrawValue(g, false);
}

void IVSwitchControl::DrawWidget(IGraphics& g) {
  const IRECT& w = mWidgetBounds;
  // Roundness is a fraction of half the shorter side: 0.5 on a 40 by 20 button gives 0.5 x 0.5 x
  // 20 = 5.
  const float radius = mStyle.roundness * 0.5f * std::min(w.W(), w.H());
  if (mStyle.drawShadows)
    g.FillRoundRect(GetColor(kSH), w.GetPadded(mStyle.shadowOffset, mStyle.shadowOffset, mStyle.shadowOffset, mStyle.shadowOffset), radius);
  g.FillRoundRect(GetValue() > 0.5 ? GetColor(kPR) : GetColor(kFG), w, radius);
  if (mMouseIsOver) g.FillRoundRect(GetColor(kHL), w, radius);
  if (mStyle.drawFrame) g.DrawRect(GetColor(kFR), w, nullptr, mStyle.frameThickness);
}

void IVSwitchControl::OnResize() {
  MakeRects(mRECT);
  SetDirty(false);
}

void IVSwitchControl::OnAttached() { UpdateValueStrFromParam(); }

void IVSwitchControl::SetDirty(bool triggerAction, int valIdx) {
  ISwitchControlBase::SetDirty(triggerAction, valIdx);
  UpdateValueStrFromParam();
}

void IVSwitchControl::SetValueFromDelegate(double value, int valIdx) {
  ISwitchControlBase::SetValueFromDelegate(value, valIdx);
}

// ---- ICornerResizerControl ------------------------------------------------------

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color,
                                             const IColor& mouseOverColor, const IColor& dragColor)
    : IControl(IRECT()), mSize(size), mColor(color), mMouseOverColor(mouseOverColor), mDragColor(dragColor) {
  OnRescale(graphicsBounds);
}

void ICornerResizerControl::OnRescale(const IRECT& graphicsBounds) {
  const IRECT r(graphicsBounds.mR - mSize, graphicsBounds.mB - mSize, graphicsBounds.mR, graphicsBounds.mB);
  // Both rectangles are set directly, so the mouse-over flag survives the move. A 600 by 400
  // editor with size 20 gives 580, 380, 600, 400.
  mRECT = r;
  mTargetRECT = r;
  SetDirty(false);
}

void ICornerResizerControl::Draw(IGraphics& g) {
  const IColor& c = mDragging ? mDragColor : (mMouseIsOver ? mMouseOverColor : mColor);
  g.PathMoveTo(mRECT.mR, mRECT.mT);
  g.PathLineTo(mRECT.mR, mRECT.mB);
  g.PathLineTo(mRECT.mL, mRECT.mB);
  g.PathClose();
  g.PathFill(c);
}

void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod&) {
  if (!GetUI()) return;
  mDragging = true;
  mStartX = x;
  mStartY = y;
  mStartW = GetUI()->Width();
  mStartH = GetUI()->Height();
  SetDirty(false);
}

void ICornerResizerControl::OnMouseDrag(float x, float y, float, float, const IMouseMod&) {
  if (!mDragging || !GetUI()) return;
  // Measured from the press, not summed from the deltas, so rounding and clamped steps do not
  // build up: width 600, pressed at x 590 and dragged to 640.4, asks for 650.
  const double w = mStartW + std::lround(static_cast<double>(x) - mStartX);
  const double h = mStartH + std::lround(static_cast<double>(y) - mStartY);
  if (!std::isfinite(w) || !std::isfinite(h)) return;
  GetUI()->Resize(static_cast<int>(std::clamp(w, -1e6, 1e6)), static_cast<int>(std::clamp(h, -1e6, 1e6)));
}

void ICornerResizerControl::OnMouseUp(float, float, const IMouseMod&) {
  mDragging = false;
  SetDirty(false);
}

// Starts no drag: mDragging stays false, so OnMouseDrag ignores the moves that follow until a
// single press.
void ICornerResizerControl::OnMouseDoubleClick(float, float, const IMouseMod&) {}

}  // namespace iplug::igraphics
