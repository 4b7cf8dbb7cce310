// IGEditorDelegate: an editor delegate whose editor is a graphics context.
// The two function slots are set by the plug-in's constructor and stay empty
// when it has no editor; the framework calls them on the main thread when the
// host asks for the editor's view (make-graphics, when no context exists) and
// while the editor opens and after each resize (layout).
#pragma once

#include <functional>

#include "iplug/IEditorDelegate.h"

namespace iplug {
namespace igraphics {
class IGraphics;
}

class IGEditorDelegate : public IEditorDelegate {
 public:
  explicit IGEditorDelegate(int nParams);
  ~IGEditorDelegate() override;

  std::function<igraphics::IGraphics*()> mMakeGraphicsFunc;
  std::function<void(igraphics::IGraphics*)> mLayoutFunc;
};

}  // namespace iplug
