// The window's popup menu without a window: where its panels open, what a
// pointer or key gesture ends in, and what it draws.
#include "host/PopupMenuPanel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ondulis::host::test {
namespace {

using iplug::igraphics::IPopupMenu;
using Outcome = PopupMenuPanel::Outcome;
using Key = PopupMenuPanel::Key;

// Several tests open panels close to these edges to force them to shift.
constexpr int kWindowW = 650, kWindowH = 450;

// The font the host draws its menus in, from the module's bundle.
iplug::igraphics::TrueTypeFont* Font() {
  // Loaded on the first call and kept until the program ends, so the raw pointer returned stays
  // valid for every panel. The drawing test is the one that insists on a font being found.
  static const auto font = iplug::igraphics::TrueTypeFont::Load(PopupMenuPanel::FontPath(ONDULIS_MODULE_PATH));
  return font.get();
}

// Snap > (1, 5 checked), a separator, a disabled item, a title, Colour >
// (Gray, Orange), Plain.
std::unique_ptr<IPopupMenu> MakeMenu() {
  // Callers must keep the returned menu alive longer than the panel, whose rows reach their items
  // through pointers. They do so by declaring the menu first.
  auto root = std::make_unique<IPopupMenu>();
  auto snap = std::make_unique<IPopupMenu>();
  snap->AddItem("1");
  snap->AddItem("5")->SetChecked(true);
  // release() gives up ownership, so the local unique_ptr does not delete the submenu that the
  // root now refers to.
  root->AddItem("Snap", snap.release());
  root->AddSeparator();
  root->AddItem("Disabled", -1, IPopupMenu::Item::kDisabled);
  root->AddItem("Title", -1, IPopupMenu::Item::kTitle);
  auto colour = std::make_unique<IPopupMenu>();
  colour->AddItem("Gray");
  colour->AddItem("Orange");
  root->AddItem("Colour", colour.release());
  root->AddItem("Plain");
  return root;
}

// The centre of the row with this text in the deepest open panel that has
// one; "outside" is a point off every panel.
bool Locate(const PopupMenuPanel& panel, const std::string& text, int& x, int& y) {
  if (text == "outside") {
    // The last pixel of the window. It counts as outside only while no panel reaches that corner,
    // which holds for a small menu opened at 20, 20.
    x = kWindowW - 1;
    y = kWindowH - 1;
    return true;
  }
  const auto& panels = panel.Panels();
  // Panels are stored root first, so walking backwards finds the deepest match.
  for (auto p = panels.rbegin(); p != panels.rend(); ++p)
    for (const auto& row : p->rows)
      if (row.item->GetIsSeparator() ? text == "separator" : text == row.item->GetText()) {
        // A panel's rect is in window coordinates and row.top is relative to the panel, hence the
        // sum for y.
        x = p->rect.x + p->rect.w / 2;
        y = p->rect.y + row.top + row.height / 2;
        return true;
      }
  // A row in a closed submenu is not found: "Orange" can be located only after "Colour" has been
  // opened.
  return false;
}

struct Step {
  // The enumerator Key is scoped to Kind, so the plain name Key below still means the panel's key
  // type.
  enum class Kind { Move, Press, Release, Key } mKind;
  std::string mTarget;  // a row's text, "separator" or "outside"
  Key mKey = Key::Escape;
};
Step Move(std::string t) { return {Step::Kind::Move, std::move(t)}; }
Step Press(std::string t) { return {Step::Kind::Press, std::move(t)}; }
Step Release(std::string t) { return {Step::Kind::Release, std::move(t)}; }
// The argument type picks the overload: Press("Plain") presses the pointer on a row,
// Press(Key::Down) presses a key. A key step needs no position, so its target stays empty.
Step Press(Key k) { return {Step::Kind::Key, "", k}; }

struct GestureCase {
  const char* mName;
  std::vector<Step> mSteps;
  Outcome mOutcome;
  std::string mPath;  // when chosen
  size_t mPanelsOpen; // when neither chosen nor dismissed
};
// GoogleTest finds this function through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const GestureCase& c, std::ostream* os) { *os << c.mName; }

class GestureTest : public ::testing::TestWithParam<GestureCase> {};

// Replays the steps on a new panel and compares the result of the last one. The path is checked
// only after a choice, and the number of open panels only while the menu is still up.
TEST_P(GestureTest, EndsInItsOutcome) {
  const GestureCase& c = GetParam();
  const auto menu = MakeMenu();
  PopupMenuPanel panel(*menu, Font(), 20, 20, kWindowW, kWindowH);
  Outcome last = Outcome::None;
  for (const Step& s : c.mSteps) {
    // Only the final step may end the menu; a step sent after a choice or dismissal would test
    // nothing.
    ASSERT_EQ(last, Outcome::None) << "the menu ended before the gesture did";
    int x = 0, y = 0;
    if (s.mKind != Step::Kind::Key) {
      // The position is looked up before each step, because the step before may have opened or
      // closed a panel.
      ASSERT_TRUE(Locate(panel, s.mTarget, x, y)) << s.mTarget << " is not shown";
    }
    switch (s.mKind) {
      // A move yields no outcome, so last stays None.
      case Step::Kind::Move: panel.PointerMoved(x, y); break;
      case Step::Kind::Press: last = panel.PointerPressed(x, y); break;
      case Step::Kind::Release: last = panel.PointerReleased(x, y); break;
      case Step::Kind::Key: last = panel.KeyPressed(s.mKey); break;
    }
  }
  EXPECT_EQ(last, c.mOutcome);
  if (c.mOutcome == Outcome::Chosen) {
    EXPECT_EQ(panel.ChosenPath(), c.mPath);
  }
  if (c.mOutcome == Outcome::None) {
    EXPECT_EQ(panel.Panels().size(), c.mPanelsOpen);
  }
}

// In the key-walking case Right enters the submenu at Gray, so one more Down reaches Orange. In
// DownWrapsAround, Up goes to Plain and Down wraps to Snap, where Enter opens the submenu instead
// of choosing, which leaves two panels.
INSTANTIATE_TEST_SUITE_P(
    PopupMenuPanel, GestureTest,
    ::testing::Values(
        GestureCase{"HoverOpensTheSubmenuAndReleaseChooses",
                    {Move("Colour"), Move("Orange"), Release("Orange")}, Outcome::Chosen, "Colour/Orange", 0},
        GestureCase{"PressDragReleaseChooses", {Press("Colour"), Move("Gray"), Release("Gray")}, Outcome::Chosen,
                    "Colour/Gray", 0},
        GestureCase{"ALeafOfTheRoot", {Press("Plain"), Release("Plain")}, Outcome::Chosen, "Plain", 0},
        GestureCase{"ASubmenuItemIsNoChoice", {Move("Colour"), Release("Colour")}, Outcome::None, "", 2},
        GestureCase{"NorADisabledItem", {Move("Disabled"), Release("Disabled")}, Outcome::None, "", 1},
        GestureCase{"NorATitle", {Release("Title")}, Outcome::None, "", 1},
        GestureCase{"NorASeparator", {Release("separator")}, Outcome::None, "", 1},
        GestureCase{"AnotherItemClosesTheSubmenu", {Move("Snap"), Move("Plain")}, Outcome::None, "", 1},
        GestureCase{"APressOutsideDismisses", {Move("Colour"), Press("outside")}, Outcome::Dismissed, "", 0},
        GestureCase{"AReleaseOutsideDoesNothing", {Release("outside")}, Outcome::None, "", 1},
        GestureCase{"EscapeDismisses", {Move("Snap"), Press(Key::Escape)}, Outcome::Dismissed, "", 0},
        // Down: Snap, then past the separator, the disabled item and the title to Colour.
        GestureCase{"KeysWalkOverWhatCannotBeChosen",
                    {Press(Key::Down), Press(Key::Down), Press(Key::Right), Press(Key::Down), Press(Key::Enter)},
                    Outcome::Chosen, "Colour/Orange", 0},
        GestureCase{"UpFromNothingIsTheLastItem", {Press(Key::Up), Press(Key::Enter)}, Outcome::Chosen, "Plain", 0},
        GestureCase{"DownWrapsAround", {Press(Key::Up), Press(Key::Down), Press(Key::Enter)}, Outcome::None, "", 2},
        GestureCase{"LeftClosesTheSubmenu", {Move("Snap"), Press(Key::Left)}, Outcome::None, "", 1},
        GestureCase{"EnterOnTheHoveredSubmenuItem",
                    {Move("Snap"), Move("5"), Press(Key::Enter)}, Outcome::Chosen, "Snap/5", 0}),
    [](const auto& info) { return std::string(info.param.mName); });

TEST(PopupMenuPanel, OpensAtThePointerAndStaysInsideTheWindow) {
  const auto menu = MakeMenu();
  // keepsX and keepsY tell whether the panel's corner stays at the pointer on that axis or has to
  // move to fit.
  struct Case {
    int x, y;
    bool keepsX, keepsY;
  };
  // At x = 645 only 5 pixels are left on the right, so the panel must move left while y stays at
  // 30.
  for (const Case c : {Case{20, 30, true, true}, Case{kWindowW - 5, 30, false, true}, Case{40, kWindowH - 5, true, false},
                       Case{kWindowW - 1, kWindowH - 1, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    PopupMenuPanel panel(*menu, Font(), c.x, c.y, kWindowW, kWindowH);
    const auto& r = panel.Panels()[0].rect;
    EXPECT_GE(r.w, PopupMenuPanel::kMinWidth);
    EXPECT_EQ(r.x == c.x, c.keepsX);
    EXPECT_EQ(r.y == c.y, c.keepsY);
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.w, kWindowW);
    EXPECT_LE(r.y + r.h, kWindowH);
  }
}

TEST(PopupMenuPanel, ASubmenuOpensBesideItsItemOnTheSideWithRoom) {
  const auto menu = MakeMenu();
  for (const bool roomOnTheRight : {true, false}) {
    SCOPED_TRACE(roomOnTheRight ? "right" : "left");
    // The root opens at x = 10 or x = 450, which leaves the free space to its right or to its
    // left.
    PopupMenuPanel panel(*menu, Font(), roomOnTheRight ? 10 : kWindowW - 200, 10, kWindowW, kWindowH);
    int x = 0, y = 0;
    ASSERT_TRUE(Locate(panel, "Colour", x, y));
    panel.PointerMoved(x, y);
    ASSERT_EQ(panel.Panels().size(), 2u);
    const auto& root = panel.Panels()[0].rect;
    const auto& sub = panel.Panels()[1];
    // The centre is compared instead of an edge, so the panels may overlap slightly.
    const int centre = sub.rect.x + sub.rect.w / 2;
    EXPECT_EQ(centre > root.x + root.w, roomOnTheRight);
    EXPECT_EQ(centre < root.x, !roomOnTheRight);
    // Its first row is level with the item that opened it.
    const auto& opener = panel.Panels()[0].rows[static_cast<size_t>(panel.Panels()[0].hover)];
    // The pointer rests on Colour, so hover is a valid row index. Adding rows[0].top accounts for
    // any space above the submenu's first row.
    EXPECT_EQ(sub.rect.y + sub.rows[0].top, root.y + opener.top);
  }
}

// Pixels of the drawn menu: a check mark only at the checked item, arrows at
// items with sub-menus, the highlight on the row under the pointer.
TEST(PopupMenuPanel, DrawsCheckMarksArrowsAndTheHighlight) {
  ASSERT_NE(Font(), nullptr) << PopupMenuPanel::FontPath(ONDULIS_MODULE_PATH);
  const auto menu = MakeMenu();
  PopupMenuPanel panel(*menu, Font(), 10, 10, kWindowW, kWindowH);
  int x = 0, y = 0;
  ASSERT_TRUE(Locate(panel, "Snap", x, y));
  // Snap comes first because the row "1" exists only once its submenu is open.
  panel.PointerMoved(x, y);
  ASSERT_TRUE(Locate(panel, "1", x, y));
  panel.PointerMoved(x, y);

  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWindowW, kWindowH);
  cairo_t* cr = cairo_create(s);
  // Black underneath means that a light pixel found later must have been painted by the menu.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  panel.Draw(cr);
  cairo_destroy(cr);
  // Cairo requires a flush before the pixel memory is read directly.
  cairo_surface_flush(s);
  // An ARGB32 pixel is one 32-bit word in native byte order, so the shifts work on any machine:
  // 0xFF3C78F0 gives 60, 120, 240. The stride is asked for because rows may be padded.
  auto rgb = [&](int px, int py) {
    uint32_t v;
    std::memcpy(&v, cairo_image_surface_get_data(s) + py * cairo_image_surface_get_stride(s) + 4 * px, 4);
    return std::array<int, 3>{int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)};
  };
  // The darkest pixel of a box in a row, relative to its panel.
  auto darkest = [&](const PopupMenuPanel::Panel& p, const char* text, int x0, int x1) {
    // The text must match a row of the panel; if none does, the result stays at 255, as if the box
    // were white.
    int best = 255;
    for (const auto& row : p.rows) {
      if (std::strcmp(row.item->GetText(), text) != 0) continue;
      for (int py = p.rect.y + row.top; py < p.rect.y + row.top + row.height; ++py)
        for (int px = p.rect.x + x0; px < p.rect.x + x1; ++px) {
          const auto c = rgb(px, py);
          best = std::min(best, (c[0] + c[1] + c[2]) / 3);
        }
    }
    return best;
  };
  const auto& root = panel.Panels()[0];
  const auto& snap = panel.Panels()[1];
  // The box for the check mark ends 4 pixels before the text column, so that letters are not taken
  // for a mark. Plain serves as the counterexample, being unchecked, not hovered and without a
  // submenu.
  const int checkTo = PopupMenuPanel::kTextLeft - 4, w = root.rect.w;
  EXPECT_LT(darkest(snap, "5", 2, checkTo), 80) << "no check mark at the checked item";
  EXPECT_GT(darkest(root, "Plain", 2, checkTo), 200) << "a check mark at an unchecked item";
  EXPECT_LT(darkest(root, "Colour", w - PopupMenuPanel::kTextRight + 4, w - 4), 80) << "no sub-menu arrow";
  EXPECT_GT(darkest(root, "Plain", w - PopupMenuPanel::kTextRight + 4, w - 4), 200) << "an arrow at a leaf";
  // The sample lies near the row's corner, left of the text, so it shows the background alone.
  const auto lit = rgb(snap.rect.x + 3, snap.rect.y + snap.rows[0].top + 2);  // "1", under the pointer
  // A neutral background has nearly equal channels; blue far above red marks the highlight.
  EXPECT_GT(lit[2], lit[0] + 100) << "the hovered row is not highlighted";
  const auto plain = rgb(snap.rect.x + 3, snap.rect.y + snap.rows[1].top + 2);
  EXPECT_GT(plain[0], 230) << "a row away from the pointer is highlighted";
  // Freed last, because the lambdas read its memory. The checks after its creation are non-fatal,
  // so this line is still reached when one fails.
  cairo_surface_destroy(s);
}

}  // namespace
}  // namespace ondulis::host::test
