/*
 * Lays out, tracks and draws a chain of open menu panels, the root first and each open sub-menu
 * after its parent. Pointer events go through HitTest to a panel and row, and Highlight then cuts
 * the chain back to that panel and opens the row's sub-menu; keys walk the same hover fields. The
 * chain is never empty, and each panel but the last has as its hover the row that opened the next
 * one. Choose relies on this to build the path of texts, and Draw paints the chain in order so
 * that deeper panels lie on top.
 */
#include "host/PopupMenuPanel.h"

#include <algorithm>
#include <cmath>

#include "igraphics/IGraphicsStructs.h"

namespace ondulis::host {

using iplug::igraphics::IPopupMenu;

namespace {

constexpr int kPadding = 3;  // above the first row and below the last
constexpr int kShadow = 3;
// The sub-menu's first row sits level with the item that opened it.
constexpr int kSubmenuOverlap = 3;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kBackground{0.97, 0.97, 0.97};
constexpr Rgb kFrame{0.55, 0.55, 0.57};
constexpr Rgb kHighlight{0.20, 0.47, 0.86};
constexpr Rgb kText{0.08, 0.08, 0.08};
constexpr Rgb kHighlightText{1.0, 1.0, 1.0};
constexpr Rgb kGreyText{0.58, 0.58, 0.58};
constexpr Rgb kSeparator{0.82, 0.82, 0.82};

void SetColor(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

}  // namespace

bool PopupMenuPanel::Row::Selectable() const {
  return item && item->GetEnabled() && !item->GetIsTitle() && !item->GetIsSeparator();
}

std::string PopupMenuPanel::FontPath(const std::string& modulePath) {
  const size_t slash = modulePath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : modulePath.substr(0, slash);
  return folder + "/Resources/" + iplug::igraphics::DEFAULT_FONT + ".ttf";
}

PopupMenuPanel::PopupMenuPanel(const IPopupMenu& menu, iplug::igraphics::TrueTypeFont* font, int x, int y,
                               int windowW, int windowH)
    : mFont(font), mWindowW(windowW), mWindowH(windowH) {
  mPanels.push_back(MakePanel(menu, x, y));
}

// Stacks the rows from the top and sizes the panel around them. For an item, a separator and an
// item the tops are 4, 26 and 35, the last row ends at 57, and the bottom padding and border make
// the height 61.
PopupMenuPanel::Panel PopupMenuPanel::MakePanel(const IPopupMenu& menu, int x, int y) const {
  Panel p;
  p.menu = &menu;
  int top = kBorder + kPadding;
  double textWidth = 0.0;
  for (int i = 0; i < menu.NItems(); ++i) {
    const IPopupMenu::Item* item = menu.GetItem(i);
    Row row;
    row.item = item;
    row.top = top;
    row.height = item->GetIsSeparator() ? kSeparatorHeight : kRowHeight;
    if (mFont && !item->GetIsSeparator())
      textWidth = std::max(textWidth, static_cast<double>(mFont->TextWidth(item->GetText(), kFontSize)));
    top += row.height;
    p.rows.push_back(row);
  }
  // The text width is rounded up so that the widest item does not lose a fraction of a pixel.
  // Without a font it is 0 and kMinWidth decides.
  p.rect.w = std::max(kMinWidth, kTextLeft + static_cast<int>(std::ceil(textWidth)) + kTextRight);
  p.rect.h = top + kPadding + kBorder;
  // Inside the window where it fits; a menu larger than the window keeps
  // its top left corner in view.
  p.rect.x = std::max(0, std::min(x, mWindowW - p.rect.w));
  p.rect.y = std::max(0, std::min(y, mWindowH - p.rect.h));
  return p;
}

bool PopupMenuPanel::HitTest(int x, int y, int& panel, int& row) const {
  // The deepest panel is on top.
  for (int k = static_cast<int>(mPanels.size()) - 1; k >= 0; --k) {
    const Panel& p = mPanels[static_cast<size_t>(k)];
    if (!p.rect.Contains(x, y)) continue;
    panel = k;
    // Stays -1 when the point is on the border or padding: the panel is hit, but no row is.
    row = -1;
    for (size_t i = 0; i < p.rows.size(); ++i) {
      const int top = p.rect.y + p.rows[i].top;
      if (y >= top && y < top + p.rows[i].height) row = static_cast<int>(i);
    }
    return true;
  }
  return false;
}

// The row may be -1, which clears the highlight and still closes the deeper panels. A separator or
// title can become the hover too; Draw lights only selectable rows.
void PopupMenuPanel::Highlight(int panel, int row) {
  mPanels.resize(static_cast<size_t>(panel) + 1);
  Panel& p = mPanels.back();
  p.hover = row;
  if (row < 0) return;
  const Row& r = p.rows[static_cast<size_t>(row)];
  if (!r.Selectable() || !r.item->GetSubmenu()) return;
  int x = p.rect.x + p.rect.w - kSubmenuOverlap;
  // Taking off the border and padding puts the sub-menu's own first row, 4 pixels down in its
  // panel, level with this one, unless MakePanel has to move the panel to fit the window.
  const int y = p.rect.y + r.top - kBorder - kPadding;
  Panel sub = MakePanel(*r.item->GetSubmenu(), x, y);
  // No room on the right: open on the left.
  if (x + sub.rect.w > mWindowW) {
    x = std::max(0, p.rect.x - sub.rect.w + kSubmenuOverlap);
    sub.rect.x = x;
  }
  // Must stay the last step: growing the vector can move the panels and leave p and r dangling.
  mPanels.push_back(std::move(sub));
}

// Needs a valid hover in each panel before this one, which holds because a deeper panel is opened
// from its parent's highlighted row and goes when that highlight changes.
PopupMenuPanel::Outcome PopupMenuPanel::Choose(int panel, int row) {
  mChosenPath.clear();
  for (int k = 0; k < panel; ++k) {
    const Panel& p = mPanels[static_cast<size_t>(k)];
    mChosenPath += p.rows[static_cast<size_t>(p.hover)].item->GetText();
    mChosenPath += '/';
  }
  mChosenPath += mPanels[static_cast<size_t>(panel)].rows[static_cast<size_t>(row)].item->GetText();
  return Outcome::Chosen;
}

void PopupMenuPanel::PointerMoved(int x, int y) {
  int panel = -1, row = -1;
  if (!HitTest(x, y, panel, row)) {
    // Off the menu: a highlighted leaf lets go, open sub-menus stay.
    Panel& last = mPanels.back();
    if (last.hover >= 0 && !last.rows[static_cast<size_t>(last.hover)].item->GetSubmenu()) last.hover = -1;
    return;
  }
  // A highlighted row of an outer panel is the one whose sub-menu is open.
  if (mPanels[static_cast<size_t>(panel)].hover != row) Highlight(panel, row);
}

PopupMenuPanel::Outcome PopupMenuPanel::PointerPressed(int x, int y) {
  int panel = -1, row = -1;
  if (!HitTest(x, y, panel, row)) return Outcome::Dismissed;
  if (mPanels[static_cast<size_t>(panel)].hover != row) Highlight(panel, row);
  return Outcome::None;
}

// A release off the menu or on an unselectable row leaves the menu open; only a press outside or
// Escape dismisses it.
PopupMenuPanel::Outcome PopupMenuPanel::PointerReleased(int x, int y) {
  int panel = -1, row = -1;
  if (!HitTest(x, y, panel, row) || row < 0) return Outcome::None;
  const Row& r = mPanels[static_cast<size_t>(panel)].rows[static_cast<size_t>(row)];
  if (!r.Selectable() || r.item->GetSubmenu()) return Outcome::None;
  mPanels[static_cast<size_t>(panel)].hover = row;
  return Choose(panel, row);
}

PopupMenuPanel::Outcome PopupMenuPanel::KeyPressed(Key key) {
  if (key == Key::Escape) return Outcome::Dismissed;
  const int d = static_cast<int>(mPanels.size()) - 1;
  // The keys act on the deepest panel that has a highlight, else the last.
  int k = d;
  // A sub-menu opened by Highlight starts without a highlight, so the keys still belong to its
  // parent until Right or Enter moves into it.
  if (mPanels[static_cast<size_t>(k)].hover < 0 && k > 0) k = d - 1;
  Panel& p = mPanels[static_cast<size_t>(k)];
  const int n = static_cast<int>(p.rows.size());
  // Walks at most n rows and wraps round: with four rows, Down from row 3 gives (3 + 1 + 4) % 4 =
  // 0. With no highlight, Down starts at the first row and Up at the last. If no row is
  // selectable, nothing changes.
  auto step = [&](int dir) {
    int r = p.hover;
    for (int i = 0; i < n; ++i) {
      r = r < 0 ? (dir > 0 ? 0 : n - 1) : (r + dir + n) % n;
      if (p.rows[static_cast<size_t>(r)].Selectable()) {
        mPanels.resize(static_cast<size_t>(k) + 1);  // a sub-menu opens on Right or Enter
        mPanels.back().hover = r;
        return;
      }
    }
  };
  auto open = [&]() {
    if (p.hover < 0) return;
    const Row& r = p.rows[static_cast<size_t>(p.hover)];
    if (!r.Selectable() || !r.item->GetSubmenu()) return;
    // When k is d - 1 the sub-menu is already the last panel and only needs a highlight. Otherwise
    // Highlight appends it, which can invalidate p and r, so neither is used after this call.
    if (k == d) Highlight(k, p.hover);
    Panel& sub = mPanels.back();
    for (size_t i = 0; i < sub.rows.size(); ++i)
      if (sub.rows[i].Selectable()) {
        sub.hover = static_cast<int>(i);
        break;
      }
  };
  switch (key) {
    case Key::Down: step(+1); break;
    case Key::Up: step(-1); break;
    case Key::Right: open(); break;
    case Key::Left:
      if (d > 0) {
        // The parent keeps its hover, so the next key continues from the item whose sub-menu was
        // closed.
        mPanels.pop_back();
      }
      break;
    case Key::Enter: {
      if (p.hover < 0) break;
      const Row& r = p.rows[static_cast<size_t>(p.hover)];
      if (r.item->GetSubmenu()) {
        open();
        break;
      }
      if (r.Selectable()) return Choose(k, p.hover);
      break;
    }
    case Key::Escape: break;
  }
  return Outcome::None;
}

void PopupMenuPanel::Draw(cairo_t* cr) const {
  cairo_save(cr);
  const auto metrics = mFont ? mFont->GetMetrics(kFontSize) : iplug::igraphics::TrueTypeFont::Metrics{};
  for (const Panel& p : mPanels) {
    const double x = p.rect.x, y = p.rect.y, w = p.rect.w, h = p.rect.h;
    // The shadow goes first, then the frame as a full rectangle; the background, inset by kBorder,
    // leaves only its edge showing.
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.22);
    cairo_rectangle(cr, x + kShadow, y + kShadow, w, h);
    cairo_fill(cr);
    SetColor(cr, kFrame);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    SetColor(cr, kBackground);
    cairo_rectangle(cr, x + kBorder, y + kBorder, w - 2 * kBorder, h - 2 * kBorder);
    cairo_fill(cr);

    for (size_t i = 0; i < p.rows.size(); ++i) {
      const Row& r = p.rows[i];
      const double top = y + r.top, mid = top + r.height / 2.0;
      if (r.item->GetIsSeparator()) {
        SetColor(cr, kSeparator);
        // Rounded down so that the line covers one whole row of pixels: a separator at 26 has its
        // middle at 30.5 and is drawn at 30.
        cairo_rectangle(cr, x + kBorder + 6, std::floor(mid), w - 2 * kBorder - 12, 1);
        cairo_fill(cr);
        continue;
      }
      const bool lit = p.hover == static_cast<int>(i) && r.Selectable();
      if (lit) {
        SetColor(cr, kHighlight);
        cairo_rectangle(cr, x + kBorder, top, w - 2 * kBorder, r.height);
        cairo_fill(cr);
      }
      const Rgb& ink = lit ? kHighlightText : (r.Selectable() ? kText : kGreyText);
      SetColor(cr, ink);
      if (r.item->GetChecked()) {
        cairo_set_line_width(cr, 2.0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr, x + 8.0, mid);
        cairo_line_to(cr, x + 11.5, mid + 4.0);
        cairo_line_to(cr, x + 18.0, mid - 5.0);
        cairo_stroke(cr);
      }
      if (r.item->GetSubmenu()) {
        cairo_move_to(cr, x + w - 17.0, mid - 4.5);
        cairo_line_to(cr, x + w - 17.0, mid + 4.5);
        cairo_line_to(cr, x + w - 11.0, mid);
        cairo_close_path(cr);
        cairo_fill(cr);
      }
      // Puts the baseline where ascent and descent together are centred on the row: with 12 above
      // and 3 below, it lies 4.5 under the middle and the text spans 7.5 each way.
      if (mFont) mFont->DrawText(cr, r.item->GetText(), kFontSize, x + kTextLeft,
                                 mid + (metrics.mAscent - metrics.mDescent) / 2.0);
    }
  }
  cairo_restore(cr);
}

}  // namespace ondulis::host
