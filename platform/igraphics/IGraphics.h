// IGraphics: the editor's graphics context. Holds the control list (drawing
// order; the topmost control that takes the mouse gets it), the corner
// resizer apart from the list, fonts, cursor and mouse-over state, the
// pending popup menu, the size and its limits, and draws into a W x H
// offscreen RGBA image at scale 1. Plug-in code makes one only through
// MakeGraphics and never names the drawing class behind it.
//
// Threads: main thread only, for everything here. The event entry points
// (OnMouse*, popup choice, Resize, DrawFrame) are what a host window or a
// test calls; events before the first layout or for a control that has
// been hidden since are dropped.
//
// Non-finite coordinates (and positions, radii or widths beyond 2^20
// pixels), empty or negative rectangles and null or empty strings draw
// nothing; rectangles reaching that far are cut there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "igraphics/IGraphicsStructs.h"
#include "igraphics/IPopupMenu.h"
#include "iplug/IPlugConstants.h"

namespace iplug {
class IGEditorDelegate;
class Timer;
}  // namespace iplug

namespace iplug::igraphics {

class IControl;
class ICornerResizerControl;

class IGraphics {
 public:
  IGraphics(IGEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // --- Settings -------------------------------------------------------
  void SetBundleID(const char* bundleID) { mBundleID.assign(bundleID ? bundleID : ""); }
  const char* GetBundleID() const { return mBundleID.c_str(); }
  // A name under which fonts are also looked for outside the bundle:
  // $XDG_DATA_HOME/<name> (else ~/.local/share/<name>) and
  // /usr/share/<name>.
  void SetSharedResourcesSubPath(const char* name) { mSharedResourcesSubPath.assign(name ? name : ""); }
  const char* GetSharedResourcesSubPath() const { return mSharedResourcesSubPath.c_str(); }
  IGEditorDelegate* GetDelegate() const { return &mDelegate; }

  // --- Size -------------------------------------------------------------
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  float GetDrawScale() const { return mDrawScale; }
  int FPS() const { return mFPS; }
  IRECT GetBounds() const { return IRECT(0.f, 0.f, static_cast<float>(mWidth), static_cast<float>(mHeight)); }
  // The limits; by default half and twice the creation size.
  void SetSizeConstraints(int widthLo, int widthHi, int heightLo, int heightHi);
  int GetMinWidth() const { return mMinWidth; }
  int GetMaxWidth() const { return mMaxWidth; }
  int GetMinHeight() const { return mMinHeight; }
  int GetMaxHeight() const { return mMaxHeight; }
  // Clamps to the limits, resizes the image, moves the corner resizer back
  // into its corner and, when the resizer asks for it and the editor is
  // laid out, runs the delegate's layout again; then, while the window is
  // open, repaints everything at once.
  // The scale stays 1. Returns whether the size changed.
  bool Resize(int w, int h, float scale = 1.f);

  // --- Control list -----------------------------------------------------
  // Appends pControl (taking ownership), connects it to the delegate and to
  // this context, and shows the bound parameter's current value.
  IControl* AttachControl(IControl* pControl, int ctrlTag = kNoTag, const char* group = "");
  // A panel over the whole editor filled with the pattern, at the front.
  void AttachPanelBackground(const IPattern& pattern);
  // A corner resizer of `size`; a context that has one keeps it. The layer
  // draws at scale 1 only: in either mode, dragging it changes the size.
  void AttachCornerResizer(EUIResizerMode sizeMode = EUIResizerMode::Scale, bool layoutOnResize = false,
                           const IColor& color = COLOR_TRANSLUCENT, const IColor& mouseOverColor = IColor(64, 0, 0, 0),
                           const IColor& dragColor = IColor(96, 0, 0, 0), float size = 20.f);
  void AttachCornerResizer(ICornerResizerControl* pControl, EUIResizerMode sizeMode = EUIResizerMode::Scale,
                           bool layoutOnResize = false);
  ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
  EUIResizerMode GetResizerMode() const { return mResizerMode; }
  bool GetLayoutOnResize() const { return mLayoutOnResize; }
  // The list, the corner resizer excluded.
  int NControls() const { return static_cast<int>(mControls.size()); }
  IControl* GetControl(int idx) const;
  IControl* GetControlWithTag(int ctrlTag) const;
  int GetControlIdx(const IControl* pControl) const;
  // Deletes every control of the list (not the resizer).
  void RemoveAllControls();
  // Every control bound to paramIdx shows this normalised value.
  void SetControlValueAfterParamChange(int paramIdx, double normalizedValue);
  void SetAllControlsDirty();

  // --- Fonts --------------------------------------------------------------
  // Registers the font in fileName under fontID. The file is looked for as
  // given when absolute, then in the bundle's resources (the Resources
  // folder beside the module that holds this code, found from its own
  // path), then under the shared-resources name. Returns false when it is
  // missing or unreadable; text in that font then draws nothing.
  bool LoadFont(const char* fontID, const char* fileNameOrResID);
  bool HasFont(const char* fontID) const;

  // --- Cursor -------------------------------------------------------------
  // Returns the previous kind.
  ECursor SetMouseCursor(ECursor cursorType = ECursor::ARROW);
  ECursor GetMouseCursor() const { return mCursor; }
  // Hiding remembers where the pointer is; while hidden and locked, drag
  // events report that position and keep delivering deltas. Showing ends
  // the lock. A call that does not change the hidden state does nothing,
  // the lock included.
  void HideMouseCursor(bool hide = true, bool lock = true);
  bool IsCursorHidden() const { return mCursorHidden; }
  bool IsCursorLocked() const { return mCursorLocked; }

  // --- Popup menu ---------------------------------------------------------
  // Keeps the menu pending for `control` (replacing, as dismissed, one
  // already pending). The window or a test then chooses or dismisses it.
  void CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx = 0);
  IPopupMenu* GetPendingPopupMenu() const { return mPopup.mMenu; }
  const IRECT& GetPendingPopupBounds() const { return mPopup.mBounds; }
  // Chooses the item at a path of item texts ("Graph Color/Orange"): sets
  // the chosen index on the menu that holds it and calls the control's
  // OnPopupMenuSelection with that menu. An item with a sub-menu, a
  // disabled item or a path that names nothing is refused (false; the menu
  // stays pending).
  bool ChoosePopupMenuItem(const char* path);
  // Calls OnPopupMenuSelection(nullptr, valIdx).
  void DismissPopupMenu();

  // --- Mouse-over tracking --------------------------------------------------
  // Off in a new context. While off, no over/out events and no flags.
  void EnableMouseOver(bool enable) { mEnableMouseOver = enable; }
  bool MouseOverEnabled() const { return mEnableMouseOver; }
  IControl* GetMouseOverControl() const { return mMouseOver; }
  // No control counts as under the pointer (if it was pControl, or any
  // with null) until the next pointer move reports one.
  void ForgetMouseOver(const IControl* pControl = nullptr);

  // --- Event path (what a host window calls) -------------------------------
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  // dX, dY: pixels moved since the previous drag event.
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  // The second press of a double click. With the left button it reaches
  // the control's OnMouseDoubleClick; otherwise it is an ordinary press.
  void OnMouseDoubleClick(float x, float y, const IMouseMod& mod);
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
  // A pointer move without a pressed button. Returns whether tracking is on.
  bool OnMouseOver(float x, float y, const IMouseMod& mod);
  // The pointer left the window.
  void OnMouseOut();
  // The control that has the mouse between press and release, or null.
  IControl* GetCapturedControl() const { return mCapture; }

  // --- Redraw ---------------------------------------------------------------
  // One frame of the redraw: when any visible control reports IsDirty (or
  // a full repaint is due), draws every visible control in list order, then
  // the resizer, and clears the framework's dirty flags. Returns whether it
  // drew. The 60 Hz timer started by OpenWindow calls it.
  bool DrawFrame();
  // The next DrawFrame repaints everything.
  void SetAllDirty() { mFullRepaint = true; }
  int NFramesDrawn() const { return mFramesDrawn; }

  // --- Window lifecycle (the editor delegate calls these) --------------------
  // Layout (the delegate's layout function), start of the redraw timer,
  // full paint. Main thread.
  void OpenWindow();
  // Stops the redraw timer and drops capture, hover and a pending menu.
  void CloseWindow();
  bool WindowIsOpen() const { return mWindowOpen; }
  // Whether the delegate's layout has run for this context.
  bool IsLaidOut() const { return mLaidOut; }
  // Runs the delegate's layout function now.
  void Layout();

  // --- Drawing (inside Draw calls) --------------------------------------------
  // Angles in degrees, 0 at twelve o'clock, clockwise. A null blend is
  // full opacity. Shape operations consume the current path.
  virtual void FillRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr) = 0;
  virtual void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr,
                        float thickness = 1.f) = 0;
  virtual void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius,
                             const IBlend* pBlend = nullptr) = 0;
  virtual void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* pBlend = nullptr,
                        float thickness = 1.f) = 0;
  // Inner lines only: verticals at L + k x gridSizeH strictly left of R,
  // horizontals at T + k x gridSizeV strictly above B (k = 1, 2, ...);
  // none in a direction whose spacing is 1 or less.
  virtual void DrawGrid(const IColor& color, const IRECT& bounds, float gridSizeH, float gridSizeV,
                        const IBlend* pBlend = nullptr, float thickness = 1.f) = 0;
  // Clockwise from a1 to a2; the stroke is centred on r.
  virtual void DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2,
                       const IBlend* pBlend = nullptr, float thickness = 1.f) = 0;
  virtual void DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* pBlend = nullptr,
                          float thickness = 1.f) = 0;
  virtual void FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* pBlend = nullptr) = 0;
  virtual void DrawRadialLine(const IColor& color, float cx, float cy, float angle, float rMin, float rMax,
                              const IBlend* pBlend = nullptr, float thickness = 1.f) = 0;

  virtual void PathClear() = 0;
  virtual void PathMoveTo(float x, float y) = 0;
  virtual void PathLineTo(float x, float y) = 0;
  virtual void PathClose() = 0;
  virtual void PathRect(const IRECT& bounds) = 0;
  virtual void PathCircle(float cx, float cy, float r) = 0;
  virtual void PathArc(float cx, float cy, float r, float a1, float a2) = 0;
  virtual void PathFill(const IPattern& pattern, const IFillOptions& options = IFillOptions(),
                        const IBlend* pBlend = nullptr) = 0;
  virtual void PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options = IStrokeOptions(),
                          const IBlend* pBlend = nullptr) = 0;

  // Text aligned inside bounds by the style's alignments.
  virtual void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* pBlend = nullptr) = 0;
  // Text aligned to a point: Near puts its left end at x, Far its right
  // end, Center its middle; Top puts its top at y, Bottom its bottom,
  // Middle its middle.
  virtual void DrawText(const IText& text, const char* str, float x, float y, const IBlend* pBlend = nullptr) = 0;
  // The width of str in the style; bounds gets the rectangle it would fill
  // when drawn into bounds. 0 when the font is missing.
  virtual float MeasureText(const IText& text, const char* str, IRECT& bounds) = 0;

  // --- The image --------------------------------------------------------------
  // The colour at a pixel, straight alpha; transparent outside the image.
  virtual IColor GetPixel(int x, int y) const = 0;
  // Copies the image as straight-alpha RGBA bytes, rows top to bottom,
  // Width() x 4 bytes each, into dst (Width() x Height() x 4 bytes).
  virtual void CopyRGBA(uint8_t* dst) const = 0;
  // The image in its native form: premultiplied ARGB in 32-bit words,
  // `stride` bytes per row.
  virtual const uint8_t* GetFrameData(int& stride) const = 0;
  // Writes the current image as a PNG. Returns success.
  virtual bool WritePNG(const char* path) const = 0;

 protected:
  // The drawing side's hooks.
  virtual void OnSizeChanged() = 0;
  virtual bool DoLoadFont(const char* fontID, const std::string& path) = 0;
  virtual bool DoHasFont(const char* fontID) const = 0;
  // Clears the whole image to transparent before a full frame.
  virtual void ClearFrame() = 0;
  // Deletes every control and the resizer; the drawing side's destructor
  // calls it first, so no control outlives the image it draws into.
  void ReleaseControls();

 private:
  struct PendingPopup {
    IControl* mControl = nullptr;
    IPopupMenu* mMenu = nullptr;
    IRECT mBounds;
    int mValIdx = 0;
  };

  IControl* TopmostControlAt(float x, float y) const;
  void Press(float x, float y, const IMouseMod& mod, bool doubleClick);
  bool EventsAllowed() const;
  void ForgetControl(const IControl* pControl);
  void UpdateMouseOver(IControl* pOver, float x, float y, const IMouseMod& mod);
  std::string FindResourcePath(const char* fileName) const;

  IGEditorDelegate& mDelegate;
  int mWidth, mHeight;
  int mFPS;
  float mDrawScale;
  int mMinWidth, mMaxWidth, mMinHeight, mMaxHeight;
  std::string mBundleID;
  std::string mSharedResourcesSubPath;

  std::vector<std::unique_ptr<IControl>> mControls;
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  EUIResizerMode mResizerMode = EUIResizerMode::Scale;
  bool mLayoutOnResize = false;

  IControl* mCapture = nullptr;
  IControl* mMouseOver = nullptr;
  bool mEnableMouseOver = false;

  ECursor mCursor = ECursor::ARROW;
  bool mCursorHidden = false;
  bool mCursorLocked = false;
  float mHiddenX = 0.f, mHiddenY = 0.f;
  float mLastX = 0.f, mLastY = 0.f;

  PendingPopup mPopup;

  std::unique_ptr<Timer> mRedrawTimer;
  bool mWindowOpen = false;
  bool mLaidOut = false;
  bool mInLayout = false;
  bool mFullRepaint = true;
  int mFramesDrawn = 0;
};

// The editor's graphics context for this platform: Cairo drawing,
// stb_truetype text. The delegate must outlive it.
IGraphics* MakeGraphics(IGEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);

}  // namespace iplug::igraphics
