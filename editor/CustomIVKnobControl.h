// CustomIVKnobControl: the framework's vector knob with the editor's own
// drawing (track and value arcs outside a dark body with two rings, a
// pointer, a grey box behind the value). Mouse handling, binding and the
// value text are the base's. Main thread only.
#pragma once

#include "igraphics/IControls.h"

namespace ondulis::editor {

class CustomIVKnobControl final : public iplug::igraphics::IVKnobControl {
 public:
  using IVKnobControl::IVKnobControl;

  void Draw(iplug::igraphics::IGraphics& g) override;
  void DrawBackground(iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& r) override;

  float mArcThickness = 3.0f;  // the arcs are drawn at twice this width
};

}  // namespace ondulis::editor
