/*
 * Paints the knob from back to front: background, arcs, body, rings and pointer, then label and
 * value text. The dial's parts share one centre and take their radii from half the widget's width,
 * so they follow the widget bounds.
 */
#include "editor/CustomIVKnobControl.h"

#include "editor/EditorConstants.h"
#include "igraphics/IGraphics.h"

namespace ondulis::editor {

using iplug::igraphics::EVColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::IVStyle;

void CustomIVKnobControl::Draw(IGraphics& g) {
  // Single precision throughout, as the framework's geometry is.
  const IVStyle& style = GetStyle();
  g.FillRect(style.GetColor(EVColor::kBG), GetRECT(), nullptr);

  const float v = static_cast<float>(GetValue());
  // Linear over the sweep: from -135 to 135 degrees, a value of 0.75 gives 67.5.
  const float angle = mAngle1 + v * (mAngle2 - mAngle1);
  const IRECT& w = GetWidgetBounds();
  const float cx = (w.mL + w.mR) * 0.5f;
  const float cy = (w.mT + w.mB) * 0.5f;
  const float r = (w.mR - w.mL) * 0.5f;
  // With a thickness of 3 the arcs are 6 wide and span r + 2 to r + 8, outside the body.
  const float ra = r + 5.0f;
  const float arcWidth = 2.0f * mArcThickness;

  g.DrawArc(KnobTrackColor, cx, cy, ra, mAngle1, mAngle2, nullptr, arcWidth);
  g.DrawArc(KnobValueArcColor, cx, cy, ra, mAngle1, angle, nullptr, arcWidth);
  if (style.drawShadows)
    g.FillCircle(style.GetColor(EVColor::kSH), cx + style.shadowOffset, cy + style.shadowOffset, r, nullptr);
  g.FillCircle(style.GetColor(EVColor::kFR), cx, cy, r, nullptr);
  g.DrawCircle(KnobRingColor, cx, cy, 0.9f * r, nullptr, style.frameThickness);
  // The pointer starts at 0.7 r, inside this disc, so it must be drawn later to stay on top.
  if (GetMouseIsOver()) g.FillCircle(style.GetColor(EVColor::kHL), cx, cy, 0.8f * r, nullptr);
  g.DrawCircle(style.GetColor(EVColor::kFR), cx, cy, r, nullptr, style.frameThickness);
  g.DrawRadialLine(KnobPointerColor, cx, cy, angle, 0.7f * r, 0.9f * r, nullptr, style.frameThickness);

  const IRECT& label = GetLabelBounds();
  if (label.mB - label.mT != 0.0f) g.DrawText(style.labelText, GetLabelStr(), label, nullptr);

  if (style.showValue) {
    const IRECT& rect = GetRECT();
    const IRECT& value = GetValueBounds();
    const float inset = 0.075f * (rect.mR - rect.mL);  // the box is 85 % of the control's width
    g.FillRect(KnobValueBoxColor, IRECT(rect.mL + inset, value.mT, rect.mR - inset, value.mB), nullptr);
    // Tints the full value bounds, not the inset box, and goes under the text.
    if (GetValueMouseIsOver()) g.FillRect(KnobValueHoverColor, value, nullptr);
    g.DrawText(GetText(), GetValueStr(), value, &GetBlend());
  }
}

// Draw fills the background itself, without this blend, and does not call this method.
void CustomIVKnobControl::DrawBackground(IGraphics& g, const IRECT& r) {
  g.FillRect(GetStyle().GetColor(EVColor::kBG), r, &GetBlend());
}

}  // namespace ondulis::editor
