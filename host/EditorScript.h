// Pointer gestures replayed on the plug-in's open editor, as a window would
// deliver them, from a small text script. One gesture a line, positions in
// window pixels; '#' starts a comment:
//   move X Y               the pointer moves over the editor (no button)
//   press X Y [MODS]       left press; MODS: shift, command
//   drag X Y [shift]       the pressed pointer moves to X Y
//   release X Y            the button goes up
//   doubleclick X Y        a left double click
//   wheel X Y DELTA        a vertical wheel step (positive is up)
//   menu X Y PATH          a right press there, then the menu item at PATH,
//                          e.g. "Graph Color/Orange"
//   wait MS                the editor runs MS milliseconds
#pragma once

#include <string>
#include <vector>

namespace iplug {
class IAUCocoaView;
}

namespace ondulis::host {

struct EditorGesture {
  enum class Kind { Move, Press, Drag, Release, DoubleClick, Wheel, Menu, Wait };
  Kind mKind = Kind::Move;
  float mX = 0.0f, mY = 0.0f;
  float mDelta = 0.0f;  // wheel delta, or milliseconds to wait
  bool mShift = false;
  bool mCommand = false;
  std::string mPath;  // menu item
  int mLine = 0;
};

// False with a message naming the line for anything it does not understand.
bool ParseEditorScript(const std::string& text, std::vector<EditorGesture>& out, std::string& error);
bool ReadEditorScript(const std::string& path, std::vector<EditorGesture>& out, std::string& error);

// Replays the gestures, letting the editor run one frame (1/60 s on the main
// run loop) after each. False with a message when a menu path names no item.
bool ReplayEditorScript(iplug::IAUCocoaView& view, const std::vector<EditorGesture>& gestures, std::string& error);

// "WxH", e.g. "1300x900", both positive.
bool ParseEditorSize(const std::string& text, int& width, int& height);

}  // namespace ondulis::host
