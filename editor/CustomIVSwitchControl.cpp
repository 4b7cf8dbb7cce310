#include "editor/CustomIVSwitchControl.h"

#include "editor/EditorConstants.h"
#include "igraphics/IGraphics.h"

namespace ondulis::editor {

using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

CustomIVSwitchControl::CustomIVSwitchControl(const IRECT& bounds, const char* label, int paramIdx)
    : IVSwitchControl(bounds, paramIdx, label, iplug::igraphics::DEFAULT_STYLE, true) {
  mLabel.Set(label ? label : "");
  // The base neither draws its label nor reserves room for it.
  SetShowLabel(false);
}

void CustomIVSwitchControl::Draw(IGraphics& g) {
  // Single precision; everything scales with the text size S.
  const IRECT& rect = GetRECT();
  const float s = GetText().mSize;
  const float ringWidth = s / 7.0f;
  const float h = s * 0.5f;  // the ring's radius
  const float cy = (rect.mT + rect.mB) * 0.5f;
  const float cx = rect.mL + 1.0f + h;

  if (GetValue() > 0.5) g.FillCircle(SwitchDotColor, cx, cy, h - ringWidth - 0.15f * h, nullptr);
  g.DrawCircle(SwitchRingColor, cx, cy, h, &OpaqueBlend, ringWidth);
  g.DrawText(GetText(), mLabel.Get(), IRECT(rect.mL + s + 2.0f * ringWidth, rect.mT, rect.mR, rect.mB), nullptr);
}

}  // namespace ondulis::editor
