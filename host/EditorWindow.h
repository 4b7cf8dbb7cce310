// The plug-in's editor in a desktop window (SDL2): the view's image is the
// window's contents, the window's pointer, wheel and keys go to the view's
// event entry points, the view's cursor kind and its hidden-and-locked state
// (relative mouse mode) are the window's, and its pending popup menu opens
// as a menu over the window. The window's size follows the view's; a size
// the user gives the window goes to the view, which holds it within its
// limits. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace iplug {
class IAUCocoaView;
}

namespace ondulis::host {

// Whether a window can be opened here (a display, or another video driver
// SDL can use); false with the reason otherwise.
bool DesktopAvailable(std::string& error);

// Called about 60 times a second with the milliseconds since the last call:
// the host lets its audio and its run loop's timers (the editor's redraw
// among them) go on that long. False with a message stops the window.
using WindowTickFunc = std::function<bool(uint64_t elapsedMs, std::string& error)>;

// Shows the view in a window titled `title` until the user closes the
// window or the view closes; its menus are drawn in the font file at
// menuFontPath (without text when it cannot be read). The caller closes the
// view afterwards. False with a message when the window cannot be made or a
// tick fails.
bool RunEditorWindow(iplug::IAUCocoaView& view, const std::string& title, const std::string& menuFontPath,
                     const WindowTickFunc& tick, std::string& error);

}  // namespace ondulis::host
