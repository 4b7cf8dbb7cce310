// CustomIVSwitchControl: the framework's two-state vector switch drawn as a
// ring at the left of its rectangle, a dot inside it while on, and its label
// to the right. Sized by its text style. Mouse handling and binding are the
// base's; the whole rectangle, label included, takes the click. Main thread.
#pragma once

#include "igraphics/IControls.h"
#include "wdl/wdlstring.h"

namespace ondulis::editor {

class CustomIVSwitchControl final : public iplug::igraphics::IVSwitchControl {
 public:
  CustomIVSwitchControl(const iplug::igraphics::IRECT& bounds, const char* label, int paramIdx);

  void Draw(iplug::igraphics::IGraphics& g) override;

 private:
  WDL_String mLabel;
};

}  // namespace ondulis::editor
