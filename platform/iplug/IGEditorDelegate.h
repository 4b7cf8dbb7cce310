// IGEditorDelegate: an editor delegate whose editor is a graphics context.
// The two function slots are set by the plug-in's constructor and stay empty
// when it has no editor: the framework calls make-graphics when the host
// asks for the editor's view and no context exists, and layout while the
// editor opens and after each resize that the corner resizer lays out.
// It owns the open editor's context and remembers the editor's last size
// across closing and reopening (not part of any saved state).
// Threads: main thread only; OpenWindow and CloseWindow refuse other threads.
#pragma once

#include <functional>
#include <memory>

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

  // Opens the editor: makes the context when none exists, applies the
  // remembered size, runs the layout, starts the redraw and paints fully.
  // Returns the context, or null when there is no editor (an empty slot, a
  // factory that gave none, or not the main thread).
  igraphics::IGraphics* OpenWindow();
  // The about-to-close notice (OnUIClose), then the redraw stops, the size
  // is remembered and the context is deleted with every control in it.
  // Does nothing when no editor is open.
  void CloseWindow();
  // The open editor's context, or null.
  igraphics::IGraphics* GetUI() const { return mGraphics.get(); }

  // The size the next editor opens at; 0 x 0 until an editor has closed.
  int GetRememberedWidth() const { return mRememberedWidth; }
  int GetRememberedHeight() const { return mRememberedHeight; }

  // Updates the controls bound to the parameter (value and value string),
  // redrawn without their action. Does nothing while no editor is open.
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;

  // The context calls this for every layout pass. Main thread.
  void LayoutUI(igraphics::IGraphics* pGraphics);

 private:
  std::unique_ptr<igraphics::IGraphics> mGraphics;
  int mRememberedWidth = 0;
  int mRememberedHeight = 0;
  bool mClosing = false;
};

}  // namespace iplug
