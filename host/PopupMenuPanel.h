// A pending popup menu shown the way a desktop shows one: the root panel at
// the pointer, each open sub-menu in a panel beside the item that holds it,
// check marks, sub-menu arrows, separators, greyed disabled and title items.
// It draws itself with Cairo and the layer's font rasteriser over the
// window's frame and turns pointer and key events into a choice (the item's
// path of texts, "Graph Color/Orange") or a dismissal. It only reads the
// menu; the window hands the answer to the editor. Main thread; the menu and
// the font must outlive the panel.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "igraphics/IPopupMenu.h"
#include "igraphics/TrueTypeFont.h"

namespace ondulis::host {

class PopupMenuPanel {
 public:
  enum class Outcome { None, Chosen, Dismissed };
  enum class Key { Up, Down, Left, Right, Enter, Escape };

  struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  };
  struct Row {
    int top = 0, height = 0;  // in the panel, from its top edge
    const iplug::igraphics::IPopupMenu::Item* item = nullptr;
    bool Selectable() const;
  };
  struct Panel {
    const iplug::igraphics::IPopupMenu* menu = nullptr;
    Rect rect;  // window pixels
    std::vector<Row> rows;
    int hover = -1;  // row index, -1 none
  };

  static constexpr int kRowHeight = 22;
  static constexpr int kSeparatorHeight = 9;
  static constexpr int kBorder = 1;
  static constexpr int kTextLeft = 26;    // room for the check mark
  static constexpr int kTextRight = 28;   // room for the sub-menu arrow
  static constexpr int kMinWidth = 140;
  static constexpr float kFontSize = 15.f;  // ascent to descent, in pixels

  // The font menus are drawn in: the framework's default font among the
  // resources of the bundle whose module is at modulePath.
  static std::string FontPath(const std::string& modulePath);

  // Opens the root panel with its top left corner at the pointer (x, y),
  // moved inside a window of windowW x windowH where it fits. Without a
  // font the panels work but show no text.
  PopupMenuPanel(const iplug::igraphics::IPopupMenu& menu, iplug::igraphics::TrueTypeFont* font, int x, int y,
                 int windowW, int windowH);

  // Hover: highlights the row under the pointer and opens its sub-menu.
  void PointerMoved(int x, int y);
  // A press outside every panel dismisses; inside, it highlights.
  Outcome PointerPressed(int x, int y);
  // A release on a selectable item without a sub-menu chooses it.
  Outcome PointerReleased(int x, int y);
  Outcome KeyPressed(Key key);

  // Valid after Outcome::Chosen.
  const std::string& ChosenPath() const { return mChosenPath; }
  const std::vector<Panel>& Panels() const { return mPanels; }

  // Draws every open panel; cr draws in window pixels.
  void Draw(cairo_t* cr) const;

 private:
  Panel MakePanel(const iplug::igraphics::IPopupMenu& menu, int x, int y) const;
  // The panel and row at a point, or false.
  bool HitTest(int x, int y, int& panel, int& row) const;
  // Makes `row` of `panel` the highlighted one, closing deeper panels and
  // opening the row's sub-menu.
  void Highlight(int panel, int row);
  Outcome Choose(int panel, int row);
  iplug::igraphics::TrueTypeFont* mFont;
  int mWindowW, mWindowH;
  std::vector<Panel> mPanels;
  std::string mChosenPath;
};

}  // namespace ondulis::host
