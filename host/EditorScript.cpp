/*
 * Turns a text script into a list of gestures and plays them into the editor view's mouse
 * handlers. The script is parsed to the end before anything is replayed, so a spelling mistake
 * stops it before the view is touched. Replay walks the list in order, carrying the last pointer
 * position and the held modifiers from one gesture to the next and advancing the main run loop in
 * between.
 */
#include "host/EditorScript.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "au/AUCocoaView.h"
#include "host/Options.h"
#include "iplug/RunLoop.h"

namespace ondulis::host {

namespace {

// 1/60 s is 16.67 ms; rounded up to whole milliseconds, so that a step spans a full frame where 16
// would fall short.
constexpr uint64_t kFrameMs = 17;  // one frame of the editor's 60 Hz redraw
constexpr double kMaxWaitMs = 600000.0;

using iplug::igraphics::IMouseMod;

// Leaves out untouched on failure. The 1e6 bound lies above kMaxWaitMs, so a wait of 600000 still
// gets through to its own range check.
bool Number(std::istringstream& in, float& out) {
  std::string word;
  double value = 0.0;
  if (!(in >> word) || !ParseFiniteNumber(word, value) || std::abs(value) > 1e6) return false;
  out = static_cast<float>(value);
  return true;
}

// The rest of the line without its surrounding blanks and quotes.
std::string Rest(std::istringstream& in) {
  // Takes the line as it stands rather than word by word, so blanks inside a path survive: after
  // the two numbers, "Graph Color/Orange" in quotes gives Graph Color/Orange.
  std::string rest;
  std::getline(in, rest);
  const size_t first = rest.find_first_not_of(" \t");
  const size_t last = rest.find_last_not_of(" \t\r");
  if (first == std::string::npos) return {};
  rest = rest.substr(first, last - first + 1);
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
  return rest;
}

}  // namespace

// Appends to out; when a line is refused, the gestures of the lines before it stay there.
bool ParseEditorScript(const std::string& text, std::vector<EditorGesture>& out, std::string& error) {
  using Kind = EditorGesture::Kind;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // The cut ignores quotes, so an item path cannot contain a '#'.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string word;
    // Blank and comment-only lines are skipped after being counted, which keeps the reported
    // numbers equal to those in the file.
    if (!(in >> word)) continue;
    auto bad = [&](const std::string& what) {
      error = "editor script line " + std::to_string(number) + ": " + what;
      return false;
    };
    EditorGesture g;
    g.mLine = number;
    if (word == "move") g.mKind = Kind::Move;
    else if (word == "press") g.mKind = Kind::Press;
    else if (word == "drag") g.mKind = Kind::Drag;
    else if (word == "release") g.mKind = Kind::Release;
    else if (word == "doubleclick") g.mKind = Kind::DoubleClick;
    else if (word == "wheel") g.mKind = Kind::Wheel;
    else if (word == "menu") g.mKind = Kind::Menu;
    else if (word == "wait") g.mKind = Kind::Wait;
    else return bad("unknown gesture '" + word + "'");

    if (g.mKind == Kind::Wait) {
      if (!Number(in, g.mDelta) || g.mDelta < 0 || g.mDelta > kMaxWaitMs) return bad("wait needs milliseconds (0 to 600000)");
    } else if (!Number(in, g.mX) || !Number(in, g.mY)) {
      return bad(word + " needs X Y in window pixels");
    }
    if (g.mKind == Kind::Wheel && !Number(in, g.mDelta)) return bad("wheel needs X Y DELTA");
    if (g.mKind == Kind::Menu) {
      g.mPath = Rest(in);
      if (g.mPath.empty()) return bad("menu needs X Y and an item path such as Graph Color/Orange");
    } else {
      // Leftover words are errors, so a stray third number after "move 10 20" is reported rather
      // than dropped.
      while (in >> word) {
        if (word == "shift" && (g.mKind == Kind::Press || g.mKind == Kind::Drag)) g.mShift = true;
        else if (word == "command" && g.mKind == Kind::Press) g.mCommand = true;
        else return bad("unexpected '" + word + "'");
      }
    }
    out.push_back(g);
  }
  return true;
}

bool ReadEditorScript(const std::string& path, std::vector<EditorGesture>& out, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "cannot read the editor script " + path;
    return false;
  }
  std::ostringstream text;
  // An empty file sets text's failbit, but str() still returns an empty string, which parses as no
  // gestures.
  text << file.rdbuf();
  if (!ParseEditorScript(text.str(), out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// Stops at the first failing menu gesture; what was replayed before it stays applied to the
// editor.
bool ReplayEditorScript(iplug::IAUCocoaView& view, const std::vector<EditorGesture>& gestures, std::string& error) {
  using Kind = EditorGesture::Kind;
  iplug::MainRunLoop& loop = iplug::MainRunLoop::Get();
  float lastX = 0.0f, lastY = 0.0f;
  bool shiftHeld = false, commandHeld = false;
  const IMouseMod none(false);
  const IMouseMod right(false, true);
  for (const EditorGesture& g : gestures) {
    const IMouseMod left(true, false, false);
    switch (g.mKind) {
      case Kind::Move: view.MouseMove(g.mX, g.mY, none); break;
      case Kind::Press:
        // Held until the release, so the drags and the release in between carry the modifiers of
        // their press.
        shiftHeld = g.mShift;
        commandHeld = g.mCommand;
        // A left press with Command held carries the right button as well.
        view.MouseDown(g.mX, g.mY, IMouseMod(true, commandHeld, shiftHeld));
        break;
      case Kind::Drag:
        // The deltas run from the previous gesture's position: a press at 100,50 and a drag to
        // 110,45 give 10,-5. Shift on a drag counts for that drag alone.
        view.MouseDrag(g.mX, g.mY, g.mX - lastX, g.mY - lastY, IMouseMod(true, commandHeld, g.mShift || shiftHeld));
        break;
      case Kind::Release:
        view.MouseUp(g.mX, g.mY, IMouseMod(true, commandHeld, shiftHeld));
        shiftHeld = commandHeld = false;
        break;
      case Kind::DoubleClick:
        view.MouseDown(g.mX, g.mY, left);
        view.MouseUp(g.mX, g.mY, left);
        view.MouseDoubleClick(g.mX, g.mY, left);
        view.MouseUp(g.mX, g.mY, left);
        break;
      case Kind::Wheel: view.MouseWheel(g.mX, g.mY, none, g.mDelta); break;
      case Kind::Menu:
        view.MouseDown(g.mX, g.mY, right);
        view.MouseUp(g.mX, g.mY, right);
        if (!view.PendingPopupMenu()) {
          error = "editor script line " + std::to_string(g.mLine) + ": no menu opened at that position";
          return false;
        }
        if (!view.ChoosePopupMenuItem(g.mPath.c_str())) {
          // Closes the menu the right press opened, so that it does not stay pending after the
          // failure.
          view.DismissPopupMenu();
          error = "editor script line " + std::to_string(g.mLine) + ": the menu has no item '" + g.mPath + "'";
          return false;
        }
        break;
      case Kind::Wait: loop.Advance(static_cast<uint64_t>(g.mDelta)); break;
    }
    // A wait keeps the pointer where it was and gets no extra frame, so a drag after it still
    // measures from the last real position.
    if (g.mKind != Kind::Wait) {
      lastX = g.mX;
      lastY = g.mY;
      loop.Advance(kFrameMs);
    }
  }
  return true;
}

bool ParseEditorSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  auto whole = [](const std::string& digits, int& out) {
    // Five digits at most keep std::stoi in range, and the digit test refuses signs, blanks and a
    // second 'x'.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(digits);
    return out > 0;
  };
  return whole(text.substr(0, x), width) && whole(text.substr(x + 1), height);
}

}  // namespace ondulis::host
