// The editor view of an Audio Unit, as a host drives it. The Cocoa-view
// property names a view-factory class; the unit's module registers that
// class in the process's class list when an instance is made, and the host
// finds it there by name (as it would through the Objective-C runtime) and
// asks it for a view of the unit.
//
// A view is the editor window's contents: its image, the mouse and size
// entry points a window forwards, the pending popup menu and the cursor
// state. Its redraw runs on the main run loop's 60 Hz timer.
// Threads: main thread only. Delete a view (or call Close) before closing
// the unit.
#pragma once

#include <cstdint>

#include "au/AUTypes.h"
#include "igraphics/IGraphicsStructs.h"

namespace iplug {
namespace igraphics {
class IGraphics;
class IPopupMenu;
}  // namespace igraphics

class IAUCocoaView {
 public:
  virtual ~IAUCocoaView() = default;

  // False once the editor is gone (closed by Close or with its unit).
  virtual bool IsOpen() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Straight-alpha RGBA, rows top to bottom, Width() x 4 bytes each.
  virtual void CopyRGBA(uint8_t* dst) const = 0;
  virtual igraphics::IColor GetPixel(int x, int y) const = 0;
  virtual bool WritePNG(const char* path) const = 0;
  // One redraw pass now (the timer also runs them); whether it drew.
  virtual bool DrawFrame() = 0;

  virtual void MouseDown(float x, float y, const igraphics::IMouseMod& mod) = 0;
  virtual void MouseUp(float x, float y, const igraphics::IMouseMod& mod) = 0;
  virtual void MouseDrag(float x, float y, float dX, float dY, const igraphics::IMouseMod& mod) = 0;
  virtual void MouseDoubleClick(float x, float y, const igraphics::IMouseMod& mod) = 0;
  virtual void MouseWheel(float x, float y, const igraphics::IMouseMod& mod, float delta) = 0;
  virtual void MouseMove(float x, float y, const igraphics::IMouseMod& mod) = 0;
  virtual void MouseOut() = 0;
  // The host resizes the view; clamped to the editor's limits. Whether the
  // size changed.
  virtual bool Resize(int w, int h) = 0;

  // The menu waiting for an answer, or null.
  virtual const igraphics::IPopupMenu* PendingPopupMenu() const = 0;
  virtual bool ChoosePopupMenuItem(const char* path) = 0;
  virtual void DismissPopupMenu() = 0;

  virtual int CursorKind() const = 0;
  virtual bool CursorHidden() const = 0;
  virtual bool CursorLocked() const = 0;

  // Closes the editor (the plug-in hears of it first); the view stays
  // valid but IsOpen() turns false.
  virtual void Close() = 0;

  // The context behind the view, for in-process tools; null once closed.
  virtual igraphics::IGraphics* GetGraphics() const = 0;
};

// A view-factory class: makes the view of the unit whose instance block is
// `unit`, at the editor's size (the preferred size is a hint the editor may
// ignore). Null when the unit has no editor or one is already open.
using AUViewFactoryFunc = IAUCocoaView* (*)(void* unit, int preferredWidth, int preferredHeight);

// The process's class list (in the shared runtime). Register keeps one
// entry per name and counts registrations; each Unregister drops one.
void RegisterAUViewClass(const char* className, AUViewFactoryFunc factory);
void UnregisterAUViewClass(const char* className);
AUViewFactoryFunc FindAUViewClass(const char* className);

}  // namespace iplug
