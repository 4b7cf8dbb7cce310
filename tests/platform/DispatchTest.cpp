// The event path as a host window drives it: which control gets each mouse
// event, capture, double clicks, mouse-over tracking, the cursor lock, popup
// menus, resizing and the editor's open/close lifecycle.
#include <thread>

#include "GraphicsTestSupport.h"

namespace gfxtest {
namespace {

// Feeds mouse events, sizes and open and close calls into a graphics context and checks who hears
// of them and in which order. Overlapping recording controls write to one shared log, so an
// expected log also rules out events that must not arrive. Open() makes the window and clears the
// log; a test that wants the corner resizer sets mWithResizer first, because the layout callback
// reads it while building. The point (50,50) hits A alone, (150,150) hits both with B on top,
// (350,350) hits B alone, and (600,420) only the panel.
constexpr IMouseMod kLeft = MakeMouseMod(EMouseButton::Left);
constexpr IMouseMod kRight = MakeMouseMod(EMouseButton::Right);

// Two overlapping recording controls over a panel: A (0,0)-(300,300) below,
// B (100,100)-(400,400) on top.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg.mLayout = [this](IGraphics* g) {
      // Later layout passes, such as those from a resize, keep the existing controls, so a and b
      // stay valid while the window is open.
      if (g->NControls() > 0) return;
      g->AttachPanelBackground(COLOR_GRAY);
      a = new RecordingControl(IRECT(0, 0, 300, 300), &log, "A");
      b = new RecordingControl(IRECT(100, 100, 400, 400), &log, "B");
      g->AttachControl(a);
      g->AttachControl(b);
      if (mWithResizer) g->AttachCornerResizer(EUIResizerMode::Size, true);
    };
  }
  // Must happen before the members are destroyed: log is declared after dlg and so goes first,
  // while the controls still write to it as they are deleted.
  void TearDown() override { dlg.CloseWindow(); }
  IGraphics& Open() {
    IGraphics* g = dlg.OpenWindow();
    // Throws because a function that returns a reference cannot use the ASSERT macros; the test
    // framework reports the exception as a failure.
    if (!g) throw std::runtime_error("no editor");
    log.clear();
    return *g;
  }

  SceneDelegate dlg;
  std::vector<std::string> log;
  RecordingControl* a = nullptr;
  RecordingControl* b = nullptr;
  bool mWithResizer = false;
};

using Log = std::vector<std::string>;

TEST_F(DispatchTest, TheTopmostVisibleControlThatTakesTheMouseGetsThePress) {
  IGraphics& g = Open();
  struct Case {
    const char* name;
    std::function<void()> setup;
    Log expected;
  };
  const Case cases[] = {
      {"top control", [] {}, {"B Down 150,150 L", "B Up 150,150 L"}},
      {"top ignores the mouse", [this] { b->SetIgnoreMouse(true); }, {"A Down 150,150 L", "A Up 150,150 L"}},
      {"top hidden", [this] { b->Hide(true); }, {"A Down 150,150 L", "A Up 150,150 L"}},
      {"top disabled", [this] { b->SetDisabled(true); }, {"A Down 150,150 L", "A Up 150,150 L"}},
      {"nothing takes it", [this] { a->Hide(true), b->Hide(true); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share the same two controls, so what an earlier row hid or disabled has to be
    // undone first.
    a->Hide(false), b->Hide(false), b->SetIgnoreMouse(false), b->SetDisabled(false);
    c.setup();
    log.clear();
    g.OnMouseDown(150, 150, kLeft);
    g.OnMouseUp(150, 150, kLeft);
    EXPECT_EQ(log, c.expected);
  }
  a->Hide(false), b->Hide(false);
  log.clear();
  g.OnMouseDown(50, 50, kLeft);  // only A is there
  g.OnMouseUp(50, 50, kLeft);
  EXPECT_EQ(log, (Log{"A Down 50,50 L", "A Up 50,50 L"}));
}

TEST_F(DispatchTest, ThePressedControlCapturesDragsAndTheReleaseAnywhere) {
  IGraphics& g = Open();
  g.OnMouseDown(50, 50, kLeft);
  g.OnMouseDrag(200, 200, 150, 150, kLeft);  // over B now
  // Outside both controls, and still delivered to A. The extra modifier reaches A as well and
  // shows as "LS" in the log.
  g.OnMouseDrag(600, 420, 400, 220, MakeMouseMod(EMouseButton::Left, true));
  g.OnMouseUp(600, 420, kLeft);
  // The release ended the capture, so this drag has no receiver even though it lies over A.
  g.OnMouseDrag(10, 10, 1, 1, kLeft);  // no press: nobody
  EXPECT_EQ(log, (Log{"A Down 50,50 L", "A Drag 200,200 L d150,150", "A Drag 600,420 LS d400,220", "A Up 600,420 L"}));
  EXPECT_EQ(g.GetCapturedControl(), nullptr);
}

TEST_F(DispatchTest, TheSecondPressOfALeftDoubleClickIsADoubleClickAndARightPressIsAlwaysAPress) {
  IGraphics& g = Open();
  g.OnMouseDown(150, 150, kLeft);
  g.OnMouseUp(150, 150, kLeft);
  g.OnMouseDoubleClick(150, 150, kLeft);
  g.OnMouseUp(150, 150, kLeft);
  g.OnMouseDown(160, 160, kRight);
  g.OnMouseUp(160, 160, kRight);
  // For the right button the second press is passed on as an ordinary Down; a control that opens a
  // menu on a right press therefore reacts to both.
  g.OnMouseDoubleClick(160, 160, kRight);
  g.OnMouseUp(160, 160, kRight);
  EXPECT_EQ(log, (Log{"B Down 150,150 L", "B Up 150,150 L", "B Double 150,150 L", "B Up 150,150 L",
                      "B Down 160,160 R", "B Up 160,160 R", "B Down 160,160 R", "B Up 160,160 R"}));
  // A left press with Command held is left and right together.
  EXPECT_TRUE(MakeMouseMod(EMouseButton::Left, false, false, false, true).L);
  EXPECT_TRUE(MakeMouseMod(EMouseButton::Left, false, false, false, true).R);
  EXPECT_FALSE(kRight.L);
}

TEST_F(DispatchTest, WheelGoesToTheControlUnderThePointer) {
  IGraphics& g = Open();
  g.OnMouseWheel(50, 50, IMouseMod(), 2.5f);
  g.OnMouseWheel(350, 350, IMouseMod(), -1.f);
  // Only the panel is at this point, and it ignores the mouse, so the log has no third entry.
  g.OnMouseWheel(600, 440, IMouseMod(), 1.f);
  EXPECT_EQ(log, (Log{"A Wheel 50,50 2.50", "B Wheel 350,350 -1"}));
}

TEST_F(DispatchTest, MouseOverIsOffUntilTurnedOnThenTracksOverAndOut) {
  IGraphics& g = Open();
  EXPECT_FALSE(g.MouseOverEnabled()) << "a new context starts with tracking off";
  EXPECT_FALSE(g.OnMouseOver(50, 50, IMouseMod()));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(a->GetMouseIsOver());

  g.EnableMouseOver(true);
  EXPECT_TRUE(g.OnMouseOver(50, 50, IMouseMod()));
  // A move within the same control is reported again as Over, with no Out in between.
  g.OnMouseOver(60, 50, IMouseMod());
  EXPECT_TRUE(a->GetMouseIsOver());
  // A gets its Out before B gets its first Over, so the two are not marked as under the pointer
  // together.
  g.OnMouseOver(150, 150, IMouseMod());  // onto B, which lies over A
  EXPECT_FALSE(a->GetMouseIsOver());
  EXPECT_TRUE(b->GetMouseIsOver());
  g.OnMouseOver(620, 430, IMouseMod());  // only the panel, which ignores the mouse
  g.OnMouseOver(150, 150, IMouseMod());
  g.OnMouseOut();                        // left the window
  EXPECT_EQ(log, (Log{"A Over 50,50 flag", "A Over 60,50 flag", "A Out noflag", "B Over 150,150 flag", "B Out noflag",
                      "B Over 150,150 flag", "B Out noflag"}));
  EXPECT_FALSE(b->GetMouseIsOver());

  // A layout pass clears the flags: nothing counts as under the pointer.
  g.OnMouseOver(150, 150, IMouseMod());
  g.Layout();
  // The fixture's layout callback returns at once when controls exist, so B is placed again by
  // hand to have its flag cleared.
  b->SetTargetAndDrawRECTs(b->GetRECT());
  EXPECT_FALSE(b->GetMouseIsOver());
  EXPECT_EQ(g.GetMouseOverControl(), nullptr);
}

TEST_F(DispatchTest, WhileTheCursorIsLockedDragsReportTheLockedPositionWithTheirDeltas) {
  IGraphics& g = Open();
  // The press fixes the position that is reported while the cursor is locked: later events carry
  // 120,130, the release included, and only the deltas show movement.
  g.OnMouseDown(120, 130, kLeft);
  g.HideMouseCursor(true, true);
  EXPECT_TRUE(g.IsCursorHidden());
  EXPECT_TRUE(g.IsCursorLocked());
  g.HideMouseCursor(true, false);  // no change of the hidden state: nothing, lock included
  EXPECT_TRUE(g.IsCursorLocked());
  g.OnMouseDrag(125, 110, 5, -20, kLeft);
  g.OnMouseDrag(140, 90, 15, -20, kLeft);
  g.OnMouseUp(140, 90, kLeft);
  g.HideMouseCursor(false);
  EXPECT_FALSE(g.IsCursorHidden());
  EXPECT_FALSE(g.IsCursorLocked());
  // The same gesture without the lock: the drag now reports the real 125,110.
  g.OnMouseDown(120, 130, kLeft);
  g.OnMouseDrag(125, 110, 5, -20, kLeft);
  g.OnMouseUp(125, 110, kLeft);
  EXPECT_EQ(log, (Log{"B Down 120,130 L", "B Drag 120,130 L d5,-20", "B Drag 120,130 L d15,-20", "B Up 120,130 L",
                      "B Down 120,130 L", "B Drag 125,110 L d5,-20", "B Up 125,110 L"}));
  // The call returns the cursor that was in use before, here the arrow.
  EXPECT_EQ(g.SetMouseCursor(ECursor::CROSS), ECursor::ARROW);
  EXPECT_EQ(static_cast<int>(g.GetMouseCursor()), 3);
  g.SetMouseCursor(ECursor::SIZEALL);
  EXPECT_EQ(static_cast<int>(g.GetMouseCursor()), 9);
}

// A control that opens a two-level menu on a right press.
class MenuControl : public RecordingControl {
 public:
  using RecordingControl::RecordingControl;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override {
    RecordingControl::OnMouseDown(x, y, mod);
    if (!mod.R) return;
    // The menu is a member because it stays pending after this function returns. It is emptied
    // first, or each press would add the same items once more.
    mMenu.Clear();
    auto* colours = new IPopupMenu("", 0, false, {"Gray", "Purple", "Blue", "Orange", "Green"});
    // Index 2 is Blue, counting from 0; the test later finds it by its path and checks the mark.
    colours->CheckItem(2, true);
    auto* grid = new IPopupMenu("", 0, false, {"Octal", "Decimal"});
    mMenu.AddItem("Grid Type", grid);
    mMenu.AddItem("Graph Color", colours);
    mMenu.AddItem("Disabled", IPopupMenu::Item::kDisabled);
    // The rectangle has no size, just the pointer's position. The final 7 comes back with the
    // answer and appears in the log as "v7".
    GetUI()->CreatePopupMenu(*this, mMenu, IRECT(x, y, x, y), 7);
  }
  IPopupMenu mMenu;
};

TEST_F(DispatchTest, PopupMenusWaitForAChoiceByPathOrADismissal) {
  IGraphics& g = Open();
  auto* m = new MenuControl(IRECT(450, 0, 650, 100), &log, "M");
  g.AttachControl(m);
  g.OnMouseDown(500, 50, kRight);
  g.OnMouseUp(500, 50, kRight);
  ASSERT_EQ(g.GetPendingPopupMenu(), &m->mMenu);
  EXPECT_EQ(g.GetPendingPopupBounds(), IRECT(500, 50, 500, 50));
  EXPECT_TRUE(m->mMenu.FindItem("Graph Color/Blue")->GetChecked());
  EXPECT_STREQ(m->mMenu.GetItemText(2), "Disabled") << "a flag alone appends, it is no index";

  // In order: an item that only opens a submenu, a name that is not in the submenu, a disabled
  // item, an empty path, and a real item without the path to it. None of them may close the menu.
  for (const char* refused : {"Graph Color", "Graph Color/Pink", "Disabled", "", "Orange"}) {
    EXPECT_FALSE(g.ChoosePopupMenuItem(refused)) << refused;
    EXPECT_NE(g.GetPendingPopupMenu(), nullptr) << "still pending after " << refused;
  }
  ASSERT_TRUE(g.ChoosePopupMenuItem("Graph Color/Orange"));
  EXPECT_EQ(g.GetPendingPopupMenu(), nullptr);
  // The chosen index is set on the menu that holds the item, not the root.
  EXPECT_EQ(m->mLastMenu, m->mMenu.GetItem(1)->GetSubmenu());
  // Orange is index 3 of the colour menu. The root keeps -1, so a handler has to read the choice
  // from the menu it is given.
  EXPECT_EQ(m->mMenu.GetChosenItemIdx(), -1);
  EXPECT_FALSE(g.ChoosePopupMenuItem("Graph Color/Orange")) << "nothing pending";

  g.OnMouseDown(500, 50, kRight);
  g.OnMouseUp(500, 50, kRight);
  g.DismissPopupMenu();
  g.OnMouseDown(500, 50, kRight);
  g.OnMouseUp(500, 50, kRight);
  g.OnMouseDown(200, 200, kLeft);  // a press elsewhere closes the menu and is spent
  g.OnMouseUp(200, 200, kLeft);
  EXPECT_EQ(g.GetPendingPopupMenu(), nullptr);
  // A dismissal is reported to the control as "none", so it gets an answer for each menu it
  // opened. The press at (200,200) lies over A and B but is missing here, because it only closed
  // the menu.
  EXPECT_EQ(log, (Log{"M Down 500,50 R", "M Up 500,50 R", "M Menu 3 Orange v7", "M Down 500,50 R", "M Up 500,50 R",
                      "M Menu none v7", "M Down 500,50 R", "M Up 500,50 R", "M Menu none v7"}));
}

TEST_F(DispatchTest, EventsBeforeTheFirstLayoutOrForAControlHiddenMeanwhileAreDropped) {
  // Made without opening a window, so the events below arrive before any layout has run.
  std::unique_ptr<IGraphics> g(MakeGraphics(dlg, kWidth, kHeight));
  auto* early = new RecordingControl(IRECT(0, 0, 100, 100), &log, "E");
  g->AttachControl(early);
  g->EnableMouseOver(true);
  g->OnMouseDown(10, 10, kLeft);
  g->OnMouseDrag(20, 20, 10, 10, kLeft);
  g->OnMouseUp(20, 20, kLeft);
  g->OnMouseWheel(10, 10, IMouseMod(), 1);
  g->OnMouseOver(10, 10, IMouseMod());
  g->OnMouseDoubleClick(10, 10, kLeft);
  EXPECT_EQ(log, Log{});
  // From here on events are delivered; the first press after it is the only one to reach the
  // control.
  g->Layout();
  g->OnMouseDown(10, 10, kLeft);
  // Hidden between press and release, so the drag and the release find their receiver gone.
  early->Hide(true);
  g->HideMouseCursor(true, true);
  g->OnMouseDrag(20, 20, 10, 10, kLeft);
  g->OnMouseUp(20, 20, kLeft);
  EXPECT_EQ(log, (Log{"E Down 10,10 L"}));
  EXPECT_FALSE(g->IsCursorHidden()) << "a dropped release still brings the pointer back";
  g.reset();
  EXPECT_EQ(log.back(), "E deleted");
}

TEST_F(DispatchTest, ControlListOrderPanelAtTheFrontAndTheResizerApart) {
  mWithResizer = true;
  IGraphics& g = Open();
  // Panel, A and B. The resizer is attached too, but it is kept outside the list and has its own
  // accessor.
  EXPECT_EQ(g.NControls(), 3);
  EXPECT_NE(dynamic_cast<IPanelControl*>(g.GetControl(0)), nullptr);
  EXPECT_EQ(g.GetControl(1), a);
  EXPECT_EQ(g.GetControl(2), b);
  EXPECT_EQ(g.GetControl(3), nullptr);
  EXPECT_EQ(g.GetControl(-1), nullptr);
  ICornerResizerControl* resizer = g.GetCornerResizer();
  ASSERT_NE(resizer, nullptr);
  // A square of 20 in the bottom right corner: 650 - 20 = 630 and 450 - 20 = 430.
  EXPECT_EQ(resizer->GetRECT(), IRECT(630, 430, 650, 450));
  g.AttachCornerResizer(EUIResizerMode::Scale, false);
  EXPECT_EQ(g.GetCornerResizer(), resizer) << "a context that has a resizer keeps it";
  EXPECT_TRUE(g.GetLayoutOnResize());
}

TEST_F(DispatchTest, ResizesAreClampedLaidOutAndTheResizerFollowsTheCorner) {
  mWithResizer = true;
  IGraphics& g = Open();
  dlg.mLayoutSizes.clear();
  struct Case {
    int w, h, expectW, expectH;
  };
  // Width is held between 325 and 1300 and height between 225 and 900, half and twice the starting
  // 650 by 450. Each side is clamped on its own: 800 by 100 becomes 800 by 225. A negative width
  // counts as too small. The last row restores the starting size, which the drag below relies on.
  for (const Case& c : {Case{10, 10, 325, 225}, Case{5000, 5000, 1300, 900}, Case{800, 100, 800, 225},
                        Case{-7, 600, 325, 600}, Case{650, 450, 650, 450}}) {
    g.Resize(c.w, c.h);
    EXPECT_EQ(g.Width(), c.expectW) << c.w;
    EXPECT_EQ(g.Height(), c.expectH) << c.h;
    EXPECT_EQ(g.GetCornerResizer()->GetRECT(), IRECT(c.expectW - 20.f, c.expectH - 20.f, c.expectW, c.expectH));
  }
  EXPECT_EQ(dlg.mLayoutSizes, (std::vector<std::pair<int, int>>{{325, 225}, {1300, 900}, {800, 225}, {325, 600}, {650, 450}}));
  EXPECT_FALSE(g.Resize(650, 450)) << "no change, no layout";
  EXPECT_EQ(dlg.mLayoutSizes.size(), 5u);

  // Dragging the resizer through the event path, past the limit.
  g.OnMouseDown(640, 440, kLeft);
  g.OnMouseDrag(700, 480, 60, 40, kLeft);
  // The press was 10 inside the corner and that distance is kept: a pointer at 700,480 gives 710
  // by 490.
  EXPECT_EQ(g.Width(), 710);
  EXPECT_EQ(g.Height(), 490);
  g.OnMouseDrag(2000, 2000, 1300, 1520, kLeft);
  g.OnMouseUp(2000, 2000, kLeft);
  EXPECT_EQ(g.Width(), 1300);
  EXPECT_EQ(g.Height(), 900);
  EXPECT_TRUE(log.empty()) << "the resizer is tested first: A and B heard nothing";
}

TEST_F(DispatchTest, TheLastSizeIsRememberedAndAppliedBeforeTheFirstLayout) {
  IGraphics& g = Open();
  EXPECT_EQ(dlg.mLayoutSizes, (std::vector<std::pair<int, int>>{{650, 450}}));
  g.Resize(900, 300);  // no resizer asking for layout here
  dlg.CloseWindow();
  EXPECT_EQ(dlg.GetRememberedWidth(), 900);
  EXPECT_EQ(dlg.GetRememberedHeight(), 300);
  dlg.mLayoutSizes.clear();
  IGraphics* again = dlg.OpenWindow();
  ASSERT_NE(again, nullptr);
  // A single entry: the new context is laid out at the remembered size straight away, not at 650
  // by 450 first and then again.
  EXPECT_EQ(dlg.mLayoutSizes, (std::vector<std::pair<int, int>>{{900, 300}}));
  EXPECT_EQ(again->Width(), 900);
}

TEST_F(DispatchTest, TheCloseNoticeComesBeforeTheControlsAreDeleted) {
  Open();
  dlg.CloseWindow();
  EXPECT_EQ(log, (Log{"A deleted", "B deleted"}));
  // Three controls counted, the panel, A and B, so the notice was given while they all still
  // existed.
  EXPECT_EQ(dlg.mLog.back(), "UIClose controls 3");
  EXPECT_EQ(RecordingControl::sLive, 0);
  EXPECT_EQ(dlg.GetUI(), nullptr);
  dlg.CloseWindow();  // closing a closed editor does nothing
  EXPECT_EQ(dlg.mLog.back(), "UIClose controls 3");
}

TEST_F(DispatchTest, OpenAndCloseRefuseOtherThreads) {
  // A made-up address that is never followed. It differs from null, so a null afterwards must have
  // come from OpenWindow.
  IGraphics* fromThread = reinterpret_cast<IGraphics*>(1);
  std::thread([&] { fromThread = dlg.OpenWindow(); }).join();
  EXPECT_EQ(fromThread, nullptr);
  ASSERT_NE(dlg.OpenWindow(), nullptr);
  // The call from the other thread leaves the editor open; TearDown then closes it on the thread
  // that opened it.
  std::thread([&] { dlg.CloseWindow(); }).join();
  EXPECT_NE(dlg.GetUI(), nullptr);
}

TEST(EditorDelegate, WithoutAFactoryThereIsNoEditor) {
  SceneDelegate dlg;
  // Two ways to have no graphics: no factory function at all, and one that runs but returns null.
  // Both must end in a null result, not a crash.
  dlg.mMakeGraphicsFunc = nullptr;
  EXPECT_EQ(dlg.OpenWindow(), nullptr);
  dlg.mMakeGraphicsFunc = [] { return nullptr; };
  EXPECT_EQ(dlg.OpenWindow(), nullptr);
}

}  // namespace
}  // namespace gfxtest
