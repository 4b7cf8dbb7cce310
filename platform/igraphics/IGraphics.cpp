/*
 * Runs an editor: it owns the controls, sends them pointer events, holds at most one open popup
 * menu and paints a frame when something is dirty. OpenWindow lays the editor out through the
 * delegate, starts the redraw timer and draws the first frame; pointer events are dropped until a
 * layout has finished and while one is running. A press captures a control, which then gets the
 * drags and the release wherever the pointer goes. Capture, mouse-over and popup are raw pointers
 * to controls, so they are cleared before the controls are freed. List order is drawing order, and
 * hit testing walks it backwards.
 */
#include "igraphics/IGraphics.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "igraphics/IControls.h"
#include "iplug/IGEditorDelegate.h"
#include "iplug/RunLoop.h"

namespace iplug::igraphics {

namespace {

constexpr int kMaxDimension = 16384;

bool Finite(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

bool Readable(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

// The directory of the module (shared library or executable) that holds
// this code: the plug-in's bundle when the layer is linked into a plug-in.
std::string ModuleDirectory() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&ModuleDirectory), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// Bad arguments are replaced, not refused: sizes go into 1..16384, a frame rate of 0 or less
// becomes 60, and a scale that is NaN, infinite or not positive becomes 1.
IGraphics::IGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
    : mDelegate(dlg),
      mWidth(std::clamp(w, 1, kMaxDimension)),
      mHeight(std::clamp(h, 1, kMaxDimension)),
      mFPS(fps > 0 ? fps : 60),
      mDrawScale(std::isfinite(scale) && scale > 0.f ? scale : 1.f) {
  // The default limits run from half to twice the first size: 600 by 400 may become 300..1200 by
  // 200..800.
  mMinWidth = std::max(mWidth / 2, 1);
  mMaxWidth = mWidth * 2;
  mMinHeight = std::max(mHeight / 2, 1);
  mMaxHeight = mHeight * 2;
}

IGraphics::~IGraphics() { ReleaseControls(); }

// The timer goes first so that no frame is drawn from a half-emptied list, and the raw pointers go
// before the controls they point to. A second call finds nothing left to do.
void IGraphics::ReleaseControls() {
  mRedrawTimer.reset();
  mPopup = PendingPopup();
  mCapture = nullptr;
  mMouseOver = nullptr;
  mControls.clear();
  mCornerResizer.reset();
}

// ---- size ---------------------------------------------------------------------------

void IGraphics::SetSizeConstraints(int widthLo, int widthHi, int heightLo, int heightHi) {
  // Each upper limit is raised to at least its lower one, so std::clamp in Resize gets a valid
  // range. The current size is left alone until the next Resize.
  mMinWidth = std::max(widthLo, 1);
  mMaxWidth = std::max(widthHi, mMinWidth);
  mMinHeight = std::max(heightLo, 1);
  mMaxHeight = std::max(heightHi, mMinHeight);
}

bool IGraphics::Resize(int w, int h, float) {
  w = std::clamp(w, mMinWidth, mMaxWidth);
  h = std::clamp(h, mMinHeight, mMaxHeight);
  // Compared after clamping: dragging past a limit the editor already sits at is no change, and
  // nothing is laid out or drawn.
  if (w == mWidth && h == mHeight) return false;
  mWidth = w;
  mHeight = h;
  OnSizeChanged();
  if (mCornerResizer) mCornerResizer->OnRescale(GetBounds());
  // A Resize made from inside LayoutUI must not start another pass; the running one finishes and
  // marks everything dirty.
  if (mLayoutOnResize && mLaidOut && !mInLayout) Layout();
  SetAllDirty();
  if (mWindowOpen && !mInLayout) DrawFrame();  // the new image is never shown blank
  return true;
}

// ---- control list ---------------------------------------------------------------------

IControl* IGraphics::AttachControl(IControl* pControl, int ctrlTag, const char* group) {
  if (!pControl) return nullptr;
  mControls.emplace_back(pControl);
  pControl->Attach(this, &mDelegate, ctrlTag, group);
  SetAllDirty();
  return pControl;
}

void IGraphics::AttachPanelBackground(const IPattern& pattern) {
  auto* panel = new IPanelControl(GetBounds(), pattern);
  // Goes to the front of the list, to be drawn beneath everything; the index of every control
  // already attached rises by one.
  mControls.emplace(mControls.begin(), panel);
  panel->Attach(this, &mDelegate, kNoTag, "");
  SetAllDirty();
}

void IGraphics::AttachCornerResizer(EUIResizerMode sizeMode, bool layoutOnResize, const IColor& color,
                                    const IColor& mouseOverColor, const IColor& dragColor, float size) {
  if (mCornerResizer) return;
  AttachCornerResizer(new ICornerResizerControl(GetBounds(), size, color, mouseOverColor, dragColor), sizeMode,
                      layoutOnResize);
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* pControl, EUIResizerMode sizeMode, bool layoutOnResize) {
  // Ownership is taken before the checks, so a control refused because a resizer exists is
  // deleted, and the caller must not use its pointer again.
  std::unique_ptr<ICornerResizerControl> control(pControl);
  if (mCornerResizer || !control) return;
  mCornerResizer = std::move(control);
  mResizerMode = sizeMode;
  mLayoutOnResize = layoutOnResize;
  mCornerResizer->Attach(this, &mDelegate, kNoTag, "");
  mCornerResizer->OnRescale(GetBounds());
  SetAllDirty();
}

IControl* IGraphics::GetControl(int idx) const {
  return idx >= 0 && idx < NControls() ? mControls[static_cast<size_t>(idx)].get() : nullptr;
}

IControl* IGraphics::GetControlWithTag(int ctrlTag) const {
  // Untagged controls share kNoTag, so a search for it would return an arbitrary one.
  if (ctrlTag == kNoTag) return nullptr;
  for (const auto& c : mControls)
    if (c->GetTag() == ctrlTag) return c.get();
  return nullptr;
}

int IGraphics::GetControlIdx(const IControl* pControl) const {
  for (int i = 0; i < NControls(); ++i)
    if (mControls[static_cast<size_t>(i)].get() == pControl) return i;
  return -1;
}

void IGraphics::RemoveAllControls() {
  // The pointers are dropped without OnCaptureLost, OnMouseOut or a popup result reaching the
  // controls. The corner resizer is held apart and stays.
  for (const auto& c : mControls) ForgetControl(c.get());
  mControls.clear();
  SetAllDirty();
}

void IGraphics::ForgetControl(const IControl* pControl) {
  if (mCapture == pControl) mCapture = nullptr;
  if (mMouseOver == pControl) mMouseOver = nullptr;
  if (mPopup.mControl == pControl) mPopup = PendingPopup();
}

void IGraphics::SetControlValueAfterParamChange(int paramIdx, double normalizedValue) {
  // Unbound controls carry kNoParameter too; without this test they would all take the value.
  if (paramIdx == kNoParameter) return;
  for (int i = 0; i < NControls(); ++i) {
    IControl* c = GetControl(i);
    if (c->GetParamIdx() == paramIdx) c->SetValueFromDelegate(normalizedValue);
  }
}

void IGraphics::SetAllControlsDirty() {
  // Goes through the virtual SetDirty, so overrides run as well, such as the knob's refresh of its
  // value string.
  for (const auto& c : mControls) c->SetDirty(false);
  if (mCornerResizer) mCornerResizer->SetDirty(false);
}

// ---- fonts ----------------------------------------------------------------------------

std::string IGraphics::FindResourcePath(const char* fileName) const {
  if (!fileName || !*fileName) return {};
  const std::string name = fileName;
  if (name[0] == '/') return Readable(name) ? name : std::string();
  std::vector<std::string> candidates;
  const std::string moduleDir = ModuleDirectory();
  if (!moduleDir.empty()) candidates.push_back(moduleDir + "/Resources/" + name);
  if (!mSharedResourcesSubPath.empty()) {
    const std::string sub = "/" + mSharedResourcesSubPath + "/";
    // HOME counts only when XDG_DATA_HOME is unset or empty. With sub-path Foo and HOME /home/u,
    // a.ttf is sought in /home/u/.local/share/Foo, then /usr/local/share/Foo, then /usr/share/Foo.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
      candidates.push_back(xdg + sub + name);
    else if (const char* home = std::getenv("HOME"); home && *home)
      candidates.push_back(std::string(home) + "/.local/share" + sub + name);
    candidates.push_back("/usr/local/share" + sub + name);
    candidates.push_back("/usr/share" + sub + name);
  }
  for (const std::string& path : candidates)
    if (Readable(path)) return path;
  return {};
}

bool IGraphics::LoadFont(const char* fontID, const char* fileNameOrResID) {
  if (!fontID || !*fontID) return false;
  const std::string path = FindResourcePath(fileNameOrResID);
  if (path.empty()) return false;
  return DoLoadFont(fontID, path);
}

bool IGraphics::HasFont(const char* fontID) const { return fontID && DoHasFont(fontID); }

// ---- cursor ---------------------------------------------------------------------------

ECursor IGraphics::SetMouseCursor(ECursor cursorType) {
  const ECursor previous = mCursor;
  mCursor = cursorType;
  return previous;
}

void IGraphics::HideMouseCursor(bool hide, bool lock) {
  if (hide == mCursorHidden) return;
  mCursorHidden = hide;
  if (hide) {
    mCursorLocked = lock;
    // While the pointer is locked, drags and the release report this position, and only the deltas
    // show movement.
    mHiddenX = mLastX;
    mHiddenY = mLastY;
  } else {
    mCursorLocked = false;
  }
}

// ---- popup menu -------------------------------------------------------------------------

void IGraphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx) {
  // One menu at a time: the control waiting on the earlier one, unless hidden, gets a null
  // selection first.
  if (mPopup.mMenu) DismissPopupMenu();
  menu.SetChosenItemIdx(-1);
  // Only addresses are kept, so the menu must live until it is chosen from or dismissed.
  mPopup = PendingPopup{&control, &menu, bounds, valIdx};
}

bool IGraphics::ChoosePopupMenuItem(const char* path) {
  if (!mPopup.mMenu) return false;
  IPopupMenu* holder = nullptr;
  int idx = -1;
  IPopupMenu::Item* item = mPopup.mMenu->FindItem(path, &holder, &idx);
  if (!item || item->GetSubmenu() || !item->GetEnabled() || item->GetIsTitle() || item->GetIsSeparator())
    return false;
  // Copied and cleared before the hook runs, so the hook can open another menu without it being
  // wiped afterwards.
  const PendingPopup popup = mPopup;
  mPopup = PendingPopup();
  if (popup.mControl->IsHidden()) return false;  // hidden meanwhile: dropped
  holder->SetChosenItemIdx(idx);
  popup.mControl->OnPopupMenuSelection(holder, popup.mValIdx);
  return true;
}

void IGraphics::DismissPopupMenu() {
  if (!mPopup.mMenu) return;
  const PendingPopup popup = mPopup;
  mPopup = PendingPopup();
  if (!popup.mControl->IsHidden()) popup.mControl->OnPopupMenuSelection(nullptr, popup.mValIdx);
}

// ---- event path -------------------------------------------------------------------------

bool IGraphics::EventsAllowed() const { return mLaidOut && !mInLayout; }

IControl* IGraphics::TopmostControlAt(float x, float y) const {
  if (!Finite(x, y)) return nullptr;
  if (mCornerResizer && mCornerResizer->TakesMouse() && mCornerResizer->GetTargetRECT().Contains(x, y))
    return mCornerResizer.get();
  for (int i = NControls() - 1; i >= 0; --i) {
    IControl* c = mControls[static_cast<size_t>(i)].get();
    if (c->TakesMouse() && c->GetTargetRECT().Contains(x, y)) return c;
  }
  return nullptr;
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod) { Press(x, y, mod, false); }

void IGraphics::OnMouseDoubleClick(float x, float y, const IMouseMod& mod) {
  // Only a left double click is one; any other second press is a press.
  Press(x, y, mod, mod.L);
}

void IGraphics::Press(float x, float y, const IMouseMod& mod, bool doubleClick) {
  if (!EventsAllowed() || !Finite(x, y)) return;
  if (mPopup.mMenu) {  // a press outside an open menu closes it and is spent
    DismissPopupMenu();
    return;
  }
  mLastX = x;
  mLastY = y;
  // A second button pressed during a press goes to the capturing control, even when the pointer is
  // over another.
  IControl* c = mCapture ? mCapture : TopmostControlAt(x, y);
  if (!c || !c->TakesMouse()) return;
  // Set before the hook, so that a hook which removes the control also clears the capture.
  mCapture = c;
  if (doubleClick)
    c->OnMouseDoubleClick(x, y, mod);
  else
    c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod) {
  if (!EventsAllowed()) return;
  IControl* c = mCapture;
  // Any button's release ends the capture, also when another is still held.
  mCapture = nullptr;
  if (!c) return;
  if (c->IsHidden()) {  // hidden meanwhile: the release is dropped, the press is ended
    c->OnCaptureLost();
    HideMouseCursor(false);
    return;
  }
  if (mCursorLocked) {
    x = mHiddenX;
    y = mHiddenY;
  } else if (!Finite(x, y)) {
    // A release is not dropped for a bad position, as the control has to end its press; the last
    // good position is used.
    x = mLastX;
    y = mLastY;
  }
  mLastX = x;
  mLastY = y;
  c->OnMouseUp(x, y, mod);
}

void IGraphics::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) {
  if (!EventsAllowed() || !mCapture) return;
  if (!std::isfinite(dX) || !std::isfinite(dY)) return;
  if (mCursorLocked) {
    x = mHiddenX;
    y = mHiddenY;
  } else if (!Finite(x, y)) {
    return;
  }
  // The capture is kept; if the control is still hidden at the release, OnMouseUp ends the press
  // through OnCaptureLost.
  if (mCapture->IsHidden()) return;
  mLastX = x;
  mLastY = y;
  mCapture->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta) {
  if (!EventsAllowed() || !Finite(x, y) || !std::isfinite(delta)) return;
  if (IControl* c = TopmostControlAt(x, y)) c->OnMouseWheel(x, y, mod, delta);
}

bool IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod) {
  if (!EventsAllowed() || !Finite(x, y)) return false;
  // Recorded ahead of the tracking test because HideMouseCursor needs the position even with
  // tracking off.
  if (!mCursorLocked) {
    mLastX = x;
    mLastY = y;
  }
  if (!mEnableMouseOver) return false;
  if (mCapture) return true;  // a move with a button held is a drag
  UpdateMouseOver(TopmostControlAt(x, y), x, y, mod);
  return true;
}

void IGraphics::OnMouseOut() {
  if (!EventsAllowed()) return;
  UpdateMouseOver(nullptr, 0.f, 0.f, IMouseMod());
}

void IGraphics::UpdateMouseOver(IControl* pOver, float x, float y, const IMouseMod& mod) {
  if (mMouseOver && mMouseOver != pOver) {
    IControl* old = mMouseOver;
    mMouseOver = nullptr;
    if (old->GetMouseIsOver()) {
      old->SetMouseIsOver(false);
      old->SetDirty(false);
    }
    if (!old->IsHidden()) old->OnMouseOut();
  }
  if (!pOver) return;
  // Also true for the control already under the pointer when a placement has cleared its flag, so
  // it is flagged and redrawn again at the next move.
  if (!pOver->GetMouseIsOver()) {
    pOver->SetMouseIsOver(true);
    pOver->SetDirty(false);
  }
  mMouseOver = pOver;
  pOver->OnMouseOver(x, y, mod);
}

void IGraphics::ForgetMouseOver(const IControl* pControl) {
  if (!pControl || mMouseOver == pControl) mMouseOver = nullptr;
}

// ---- redraw -----------------------------------------------------------------------------

bool IGraphics::DrawFrame() {
  bool dirty = mFullRepaint;
  // Every visible control is asked, also after one has answered yes.
  for (int i = 0; i < NControls(); ++i) {
    IControl* c = mControls[static_cast<size_t>(i)].get();
    if (!c->IsHidden() && c->IsDirty()) dirty = true;
  }
  if (mCornerResizer && !mCornerResizer->IsHidden() && mCornerResizer->IsDirty()) dirty = true;
  if (!dirty) return false;

  ClearFrame();
  for (int i = 0; i < NControls(); ++i) {
    IControl* c = mControls[static_cast<size_t>(i)].get();
    if (c->IsHidden()) continue;
    // A path left unfinished by one control must not join the next one's.
    PathClear();
    c->Draw(*this);
  }
  if (mCornerResizer && !mCornerResizer->IsHidden()) {
    PathClear();
    mCornerResizer->Draw(*this);
  }
  PathClear();
  // Flags fall after all drawing, so a SetDirty made inside Draw is lost; a control that animates
  // can answer through IsDirty instead.
  for (const auto& c : mControls) c->ClearDirty();
  if (mCornerResizer) mCornerResizer->ClearDirty();
  mFullRepaint = false;
  ++mFramesDrawn;
  return true;
}

// ---- lifecycle ---------------------------------------------------------------------------

void IGraphics::Layout() {
  if (mInLayout) return;
  mInLayout = true;
  mDelegate.LayoutUI(this);
  mInLayout = false;
  mLaidOut = true;
  // The pass placed every control and cleared its flag: nothing is under
  // the pointer until a move reports it.
  mMouseOver = nullptr;
  SetAllDirty();
}

void IGraphics::OpenWindow() {
  if (mWindowOpen) return;
  mWindowOpen = true;
  Layout();
  // Whole milliseconds: 60 frames a second gives 1000 / 60 = 16, and rates above 1000 would give
  // 0, hence the floor of 1.
  const uint32_t intervalMs = static_cast<uint32_t>(std::max(1, 1000 / mFPS));
  mRedrawTimer = Timer::Create([this](Timer&) { DrawFrame(); }, intervalMs);
  SetAllDirty();
  DrawFrame();
}

void IGraphics::CloseWindow() {
  mRedrawTimer.reset();
  mPopup = PendingPopup();
  if (IControl* c = mCapture) {  // closed in the middle of a press
    mCapture = nullptr;
    c->OnCaptureLost();
  }
  mMouseOver = nullptr;
  // The controls stay attached; reopening runs LayoutUI over the same list.
  mWindowOpen = false;
}

}  // namespace iplug::igraphics
