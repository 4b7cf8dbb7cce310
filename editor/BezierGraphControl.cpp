// The graph control's object, mouse input, cursor functions and menu.
#include "editor/BezierGraphControl.h"

#include <array>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>
#include <utility>

#include "igraphics/IGraphics.h"

namespace ondulis::editor {

using iplug::igraphics::ECursor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IPopupMenu;
using iplug::igraphics::IRECT;

namespace {

// The menu's texts with what each choice does, in menu order.
constexpr const char* kSnapSubmenu = "Snap to Grid";
constexpr const char* kGridSubmenu = "Grid Type";
constexpr const char* kPlayheadSubmenu = "Playhead";
constexpr const char* kColorSubmenu = "Graph Color";

struct SnapItem {
  const char* mText;
  double mStep;
};
constexpr std::array<SnapItem, 5> kSnapItems{
    {{"0.25 %", 0.25}, {"0.5 %", 0.5}, {"1 %", 1.0}, {"2.5 %", 2.5}, {"5 %", 5.0}}};
constexpr std::array<const char*, 2> kGridItems{"Octal", "Decimal"};  // by EGridType
constexpr std::array<const char*, 3> kPlayheadItems{"Move along curve", "Move along shifted curve",
                                                    "Do not show playhead"};  // by EPlayheadMode
constexpr std::array<const char*, 5> kColorItems{"Gray", "Purple", "Blue", "Orange", "Green"};  // by EGraphColor

const char* TextOf(const char* item) { return item; }
const char* TextOf(const SnapItem& item) { return item.mText; }

// Byte-for-byte comparison with the menu's texts; -1 when none is equal.
template <typename Items>
int IndexOf(const char* text, const Items& items) {
  for (size_t i = 0; i < items.size(); ++i)
    if (std::strcmp(text, TextOf(items[i])) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace

GraphArea::GraphArea(const IRECT& area)
    : mLeft(area.mL),
      mTop(area.mT),
      mWidth(static_cast<double>(static_cast<int32_t>(area.W()))),
      mHeight(static_cast<double>(static_cast<int32_t>(area.H()))) {}

std::string FormatCoordinate(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());  // a point as the separator, whatever the process locale
  out << std::fixed << std::setprecision(2) << value;
  return out.str();
}

BezierGraphControl::BezierGraphControl(const IRECT& bounds, std::shared_ptr<curve::GraphControlController> controller,
                                       const GraphStyle& style, double shift)
    : IControl(bounds, iplug::kNoParameter, nullptr),
      mStyle(style),
      mController(std::move(controller)),
      mShift(shift) {
  // Each captures this control; the controller calls them only from this
  // control's own mouse handling, and the next graph control replaces them.
  mController->mCrosshairCursorFunc = [this] {
    if (IGraphics* ui = GetUI()) ui->SetMouseCursor(ECursor::CROSS);
  };
  mController->mArrowCursorFunc = [this] {
    if (IGraphics* ui = GetUI()) ui->SetMouseCursor(ECursor::ARROW);
  };
  mController->mMoveCursorFunc = [this] {
    if (IGraphics* ui = GetUI()) ui->SetMouseCursor(ECursor::SIZEALL);
  };
  mController->mHideCursorFunc = [this](bool hide, bool lock) {
    if (IGraphics* ui = GetUI()) ui->HideMouseCursor(hide, lock);
  };
  mMenu = std::make_unique<IPopupMenu>("", 0, false);
}

BezierGraphControl::~BezierGraphControl() {
  mMenu.reset();
  mController.reset();
}

void BezierGraphControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
  if (mod.L) {  // also a left press with Command, which carries R as well
    const GraphArea a = Area();
    mController->OnMouseDown(a.ToGraphX(x), a.ToGraphY(y));
  } else if (mod.R) {
    OpenMenu(x, y);
  }
}

void BezierGraphControl::OnMouseUp(float, float, const IMouseMod&) { EndGrab(); }

// A press that ends without a release (the editor closes in the middle of
// it) ends the grab all the same: the controller outlives the window, and a
// grab left in it would be drawn in the next window and taken up by its
// next press.
void BezierGraphControl::OnCaptureLost() { EndGrab(); }

void BezierGraphControl::EndGrab() {
  curve::GraphUIState& ui = mController->GetUIState();
  ui.mPointActive = false;
  ui.mCurveActive = false;
  ui.mDirty = true;
  if (mController->mArrowCursorFunc) mController->mArrowCursorFunc();
  if (mController->mHideCursorFunc) mController->mHideCursorFunc(false, false);
}

void BezierGraphControl::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) {
  const GraphArea a = Area();
  mController->OnMouseDrag(mod.S, a.ToGraphX(x), a.ToGraphY(y), a.ToGraphDX(dX), a.ToGraphDY(dY));
}

void BezierGraphControl::OnMouseDoubleClick(float x, float y, const IMouseMod& mod) {
  if (!mod.L) return;
  const GraphArea a = Area();
  mController->OnMouseDoubleClick(a.ToGraphX(x), a.ToGraphY(y));
}

void BezierGraphControl::OnMouseWheel(float x, float y, const IMouseMod&, float d) {
  // Toward zero: 0.9 gives 0, -2.7 gives -2. A delta beyond int32 (or not a
  // number) would be undefined to convert, so it is held at the range first.
  const double t = std::trunc(static_cast<double>(d));
  const int32_t n = !(t == t) ? 0 : t >= 2147483647.0 ? INT32_MAX : t <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(t);
  const GraphArea a = Area();
  mController->OnMouseWheel(a.ToGraphX(x), a.ToGraphY(y), n);
}

void BezierGraphControl::OnMouseOver(float x, float, const IMouseMod&) {
  curve::GraphUIState& ui = mController->GetUIState();
  ui.mDirty = true;
  ui.mMouseOverGraph = true;
  mController->UpdateHoverCurve(Area().ToGraphX(x));
}

void BezierGraphControl::OnMouseOut() {
  curve::GraphUIState& ui = mController->GetUIState();
  ui.mHoverCurve = false;
  ui.mMouseOverGraph = false;
  ui.mDirty = true;
}

void BezierGraphControl::OnResize() {
  const double m = mStyle.mMargin;
  const IRECT& r = GetRECT();
  mGraphRect = IRECT(static_cast<float>(r.mL + m), static_cast<float>(r.mT + m), static_cast<float>(r.mR - m),
                     static_cast<float>(r.mB - m));
}

bool BezierGraphControl::IsDirty() { return mController->GetUIState().mDirty; }

void BezierGraphControl::OpenMenu(float x, float y) {
  const curve::GraphUIState& ui = mController->GetUIState();
  const curve::GraphState& state = *ui.mGraphState;
  mMenu->Clear();

  // Each item carries the check mark exactly when its choice holds now.
  auto snap = std::make_unique<IPopupMenu>("", 0, false);
  for (const SnapItem& item : kSnapItems) snap->AddItem(item.mText)->SetChecked(state.mSnapStep == item.mStep);
  auto grid = std::make_unique<IPopupMenu>("", 0, false);
  for (size_t i = 0; i < kGridItems.size(); ++i) grid->AddItem(kGridItems[i])->SetChecked(mGridType == int32_t(i));
  auto playhead = std::make_unique<IPopupMenu>("", 0, false);
  for (size_t i = 0; i < kPlayheadItems.size(); ++i)
    playhead->AddItem(kPlayheadItems[i])->SetChecked(mPlayheadMode == int32_t(i));
  auto color = std::make_unique<IPopupMenu>("", 0, false);
  for (size_t i = 0; i < kColorItems.size(); ++i)
    color->AddItem(kColorItems[i])->SetChecked(state.mColorIndex == int32_t(i));

  mMenu->AddItem(kSnapSubmenu, snap.release());  // the root's items own their sub-menus
  mMenu->AddItem(kGridSubmenu, grid.release());
  mMenu->AddItem(kPlayheadSubmenu, playhead.release());
  mMenu->AddItem(kColorSubmenu, color.release());

  if (IGraphics* g = GetUI()) g->CreatePopupMenu(*this, *mMenu, IRECT(x, y, x, y), 0);
}

void BezierGraphControl::OnPopupMenuSelection(IPopupMenu* menu, int) {
  // Dismissed, or a chosen index that names no item: nothing changes and no
  // redraw is asked for.
  const IPopupMenu::Item* item = menu ? menu->GetChosenItem() : nullptr;
  if (!item) return;
  const char* text = item->GetText() ? item->GetText() : "";

  curve::GraphUIState& ui = mController->GetUIState();
  curve::GraphState& state = *ui.mGraphState;
  if (const int i = IndexOf(text, kSnapItems); i >= 0) {
    state.mSnapStep = kSnapItems[i].mStep;  // not sent: the block does not carry it
  } else if (const int grid = IndexOf(text, kGridItems); grid >= 0) {
    mGridType = grid;
  } else if (const int mode = IndexOf(text, kPlayheadItems); mode >= 0) {
    mPlayheadMode = mode;
  } else if (const int color = IndexOf(text, kColorItems); color >= 0) {
    state.mColorIndex = color;
    ui.mDirty = true;
    mController->NotifyStateChanged();  // the new colour goes to the processor side
  }
  SetDirty(true, iplug::kNoValIdx);
}

}  // namespace ondulis::editor
