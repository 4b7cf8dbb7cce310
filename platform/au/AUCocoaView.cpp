// The editor view of the Audio Unit wrapper: what the view-factory class
// makes. It reaches the editor through the unit's graphics context on every
// call, so a view whose editor has closed answers as closed.
#include "au/AUCocoaView.h"

#include "au/IPlugAU.h"
#include "au/InstanceBlock.h"
#include "igraphics/IGraphics.h"

namespace iplug {

// View and plug-in point at each other, through mPlug here and mView there, and neither owns the
// other. Whichever goes first must cut the link: Close does it from the view's side,
// DetachCocoaView from the unit's.
class IPlugAUCocoaView final : public IAUCocoaView {
 public:
  explicit IPlugAUCocoaView(IPlugAU* plug) : mPlug(plug) {}
  // Does nothing to the plug-in when the view was closed or detached before, because mPlug is null
  // by then.
  ~IPlugAUCocoaView() override { Close(); }

  bool IsOpen() const override { return UI() != nullptr; }
  int Width() const override { return UI() ? UI()->Width() : 0; }
  int Height() const override { return UI() ? UI()->Height() : 0; }
  void CopyRGBA(uint8_t* dst) const override {
    // With the editor closed, dst is left as it was.
    if (UI()) UI()->CopyRGBA(dst);
  }
  igraphics::IColor GetPixel(int x, int y) const override {
    return UI() ? UI()->GetPixel(x, y) : igraphics::COLOR_TRANSPARENT;
  }
  bool WritePNG(const char* path) const override { return UI() && UI()->WritePNG(path); }
  bool DrawFrame() override { return UI() && UI()->DrawFrame(); }

  void MouseDown(float x, float y, const igraphics::IMouseMod& mod) override {
    if (UI()) UI()->OnMouseDown(x, y, mod);
  }
  void MouseUp(float x, float y, const igraphics::IMouseMod& mod) override {
    if (UI()) UI()->OnMouseUp(x, y, mod);
  }
  void MouseDrag(float x, float y, float dX, float dY, const igraphics::IMouseMod& mod) override {
    if (UI()) UI()->OnMouseDrag(x, y, dX, dY, mod);
  }
  void MouseDoubleClick(float x, float y, const igraphics::IMouseMod& mod) override {
    if (UI()) UI()->OnMouseDoubleClick(x, y, mod);
  }
  void MouseWheel(float x, float y, const igraphics::IMouseMod& mod, float delta) override {
    if (UI()) UI()->OnMouseWheel(x, y, mod, delta);
  }
  void MouseMove(float x, float y, const igraphics::IMouseMod& mod) override {
    if (UI()) UI()->OnMouseOver(x, y, mod);
  }
  void MouseOut() override {
    if (UI()) UI()->OnMouseOut();
  }
  bool Resize(int w, int h) override { return UI() && UI()->Resize(w, h); }

  const igraphics::IPopupMenu* PendingPopupMenu() const override { return UI() ? UI()->GetPendingPopupMenu() : nullptr; }
  bool ChoosePopupMenuItem(const char* path) override { return UI() && UI()->ChoosePopupMenuItem(path); }
  void DismissPopupMenu() override {
    if (UI()) UI()->DismissPopupMenu();
  }

  int CursorKind() const override { return UI() ? static_cast<int>(UI()->GetMouseCursor()) : 0; }
  bool CursorHidden() const override { return UI() && UI()->IsCursorHidden(); }
  bool CursorLocked() const override { return UI() && UI()->IsCursorLocked(); }

  void Close() override {
    IPlugAU* plug = mPlug;
    // Both links are cut before the window closes. If closing leads back here, the second call
    // finds mPlug null and returns, and the view already answers as closed meanwhile.
    mPlug = nullptr;
    if (!plug) return;
    plug->mView = nullptr;
    plug->CloseWindow();
  }

  igraphics::IGraphics* GetGraphics() const override { return UI(); }

  // The unit goes first: the view stays, closed.
  void Detach() { mPlug = nullptr; }

 private:
  // Looked up on each call and never stored, so no pointer to a destroyed graphics context is
  // kept. Null means the view is detached or the plug-in has no context.
  igraphics::IGraphics* UI() const { return mPlug ? mPlug->GetUI() : nullptr; }

  IPlugAU* mPlug;
};

IAUCocoaView* IPlugAU::MakeCocoaView(void* unit, int, int) {
  if (!unit || !IsMainThread()) return nullptr;
  // Only a block that holds an object (opened, not yet closed) has a unit.
  auto* plug = static_cast<IPlugAU*>(static_cast<InstanceBlock*>(unit)->mObject);
  // A unit has one editor at a time: an existing view or graphics context means null, not a second
  // view over the same mView.
  if (!plug || plug->mView || plug->GetUI() || !plug->HasEditor()) return nullptr;
  try {
    if (!plug->OpenWindow()) return nullptr;
    // mView is set only once the view exists. If the allocation throws, mView is still null and
    // the handler closes the window that was just opened.
    plug->mView = new IPlugAUCocoaView(plug);
    return plug->mView;
  } catch (...) {  // nothing crosses the host boundary
    plug->CloseWindow();
    return nullptr;
  }
}

void IPlugAU::DetachCocoaView() {
  // The view is cut loose before the window closes, so deleting it later cannot reach a unit that
  // may be gone by then. The window is closed even when no view was attached.
  if (mView) mView->Detach();
  mView = nullptr;
  CloseWindow();
}

}  // namespace iplug
