// IControl: an element of the editor: a drawing rectangle, a target
// rectangle that receives the mouse, up to one bound parameter value, a text
// style and the hooks the graphics context calls. Owned by the IGraphics it
// is attached to. Main thread only.
//
// Also the bases the framework's controls share: IVectorBase (the vector
// style, label and value strings and their rectangles), IKnobControlBase,
// ISwitchControlBase, and the plain ITextControl and IPanelControl.
#pragma once

#include <functional>

#include "igraphics/IGraphicsStructs.h"
#include "iplug/IPlugConstants.h"
#include "wdl/wdlstring.h"

namespace iplug {
class IGEditorDelegate;
class IParam;
}  // namespace iplug

namespace iplug::igraphics {

class IGraphics;
class IPopupMenu;
class IControl;

using IActionFunction = std::function<void(IControl*)>;

struct IKeyPress {
  int VK = 0;
  bool S = false, C = false, A = false;
};

class IControl {
 public:
  IControl(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction actionFunc = nullptr);
  virtual ~IControl();
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // Hooks; the defaults do nothing. Coordinates are editor coordinates.
  virtual void Draw(IGraphics& g) = 0;
  virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
  virtual void OnMouseUp(float x, float y, const IMouseMod& mod);
  // dX, dY: pixels moved since the previous drag event.
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  // The second press of a left double click (instead of OnMouseDown).
  virtual void OnMouseDoubleClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
  // Every pointer move over the control while mouse-over tracking is on.
  // The framework has set the mouse-over flag (redrawing the control when
  // it changed) before it calls this.
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  // The pointer left the control; the flag has been cleared.
  virtual void OnMouseOut();
  virtual bool OnKeyDown(float x, float y, const IKeyPress& key);
  virtual bool OnKeyUp(float x, float y, const IKeyPress& key);
  // The result of CreatePopupMenu: the menu that holds the chosen item, or
  // null when the menu was dismissed.
  virtual void OnPopupMenuSelection(IPopupMenu* pSelectedMenu, int valIdx);
  // The rectangles changed. The default does nothing.
  virtual void OnResize();
  // The mouse was captured by this control and the capture ended without a
  // release reaching it (the control was hidden meanwhile, or the editor is
  // closing): end what the press began. The default does nothing.
  virtual void OnCaptureLost();
  // Attached to a graphics context: GetUI() and GetDelegate() work from now on.
  virtual void OnAttached();

  // The per-frame question whether to draw. The default is the framework's
  // own dirty flag, set by SetDirty and cleared after each frame.
  virtual bool IsDirty();
  // Marks the control for redrawing. With triggerAction, a control bound to
  // a parameter also sends its value to the delegate (the host hears of it),
  // and the action function runs.
  virtual void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
  void ClearDirty() { mDirty = false; }

  // A value from the plug-in (host automation, a restore): stored, no
  // action, redrawn. normalized 0..1.
  virtual void SetValueFromDelegate(double value, int valIdx = 0);
  // A value the user made: stored, then SetDirty(true).
  virtual void SetValueFromUserInput(double value, int valIdx = 0);
  // Sets the bound parameter's default (normalised) as a user input.
  void SetValueToDefault(int valIdx = kNoValIdx);
  // Stores a normalised value, clamped to 0..1 (NaN is ignored).
  void SetValue(double value, int valIdx = 0);
  double GetValue(int valIdx = 0) const { return valIdx == 0 ? mValue : 0.0; }
  int NVals() const { return 1; }

  int GetParamIdx(int valIdx = 0) const { return valIdx == 0 ? mParamIdx : kNoParameter; }
  void SetParamIdx(int paramIdx, int valIdx = 0);
  // The bound parameter's record, or null.
  const IParam* GetParam(int valIdx = 0) const;

  const IRECT& GetRECT() const { return mRECT; }
  void SetRECT(const IRECT& bounds) { mRECT = bounds; }
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  void SetTargetRECT(const IRECT& bounds) { mTargetRECT = bounds; }
  // Placing: drawing rectangle, then target rectangle, then the mouse-over
  // flag cleared, then OnResize.
  void SetTargetAndDrawRECTs(const IRECT& bounds);

  // A hidden control is not drawn and takes no mouse input; hiding or
  // showing repaints the editor at the next frame.
  void Hide(bool hide);
  bool IsHidden() const { return mHide; }
  void SetDisabled(bool disable) { mDisabled = disable; }
  bool IsDisabled() const { return mDisabled; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  // Takes mouse events: visible, not disabled, not ignoring the mouse.
  bool TakesMouse() const { return !mHide && !mDisabled && !mIgnoreMouse; }

  bool GetMouseIsOver() const { return mMouseIsOver; }
  void SetMouseIsOver(bool over) { mMouseIsOver = over; }

  const IText& GetText() const { return mText; }
  virtual void SetText(const IText& txt) { mText = txt; SetDirty(false); }
  const IBlend& GetBlend() const { return mBlend; }
  void SetBlend(const IBlend& blend) { mBlend = blend; }

  int GetTag() const { return mTag; }
  const char* GetGroup() const { return mGroup.Get(); }
  void SetActionFunction(IActionFunction func) { mActionFunc = std::move(func); }
  IActionFunction GetActionFunction() const { return mActionFunc; }

  // The context and delegate it is attached to; null before attaching.
  IGraphics* GetUI() const { return mGraphics; }
  IGEditorDelegate* GetDelegate() const { return mDelegate; }

 protected:
  IRECT mRECT;
  IRECT mTargetRECT;
  IText mText;
  IBlend mBlend;
  bool mMouseIsOver = false;

 private:
  friend class IGraphics;
  void Attach(IGraphics* pGraphics, IGEditorDelegate* pDelegate, int ctrlTag, const char* group);

  IGraphics* mGraphics = nullptr;
  IGEditorDelegate* mDelegate = nullptr;
  int mParamIdx;
  int mTag = kNoTag;
  WDL_String mGroup;
  double mValue = 0.0;
  IActionFunction mActionFunc;
  bool mDirty = true;
  bool mHide = false;
  bool mDisabled = false;
  bool mIgnoreMouse = false;
};

// The mix-in of the vector controls: the style copy, label and value
// strings, and the widget, label and value rectangles derived from the
// control's rectangle by MakeRects:
//   - show label: a strip of the label text's size at the top;
//   - show value, not in the widget: a strip of the value text's size at
//     the bottom;
//   - the widget area is the rest, and the widget is that area scaled by
//     widgetFrac about its centre (the whole area at widgetFrac 1).
// A hidden label leaves the label rectangle zero-height; a value shown in
// the widget shares the widget's rectangle.
class IVectorBase {
 public:
  IVectorBase(const IVStyle& style, bool labelInWidget = false, bool valueInWidget = false);
  virtual ~IVectorBase();

  // Called by the owning control's constructor.
  void AttachIControl(IControl* pControl, const char* label);

  const IVStyle& GetStyle() const { return mStyle; }
  // Replaces the style; takes effect at the next placement.
  void SetStyle(const IVStyle& style);
  const IColor& GetColor(EVColor color) const { return mStyle.GetColor(color); }
  void SetColor(EVColor color, const IColor& c);

  // Clamped to 0..1; marks the control for redrawing without its action.
  void SetRoundness(float roundness);
  void SetFrameThickness(float thickness);
  void SetShadowOffset(float offset);
  void SetWidgetFrac(float frac);
  void SetShowLabel(bool show);
  void SetShowValue(bool show);

  const char* GetLabelStr() const { return mLabelStr.Get(); }
  void SetLabelStr(const char* str);
  const char* GetValueStr() const { return mValueStr.Get(); }
  void SetValueStr(const char* str);

  const IRECT& GetWidgetBounds() const { return mWidgetBounds; }
  const IRECT& GetLabelBounds() const { return mLabelBounds; }
  const IRECT& GetValueBounds() const { return mValueBounds; }
  bool GetValueMouseIsOver() const { return mValueMouseIsOver; }

  // Fills r with the style's background colour under the control's blend.
  virtual void DrawBackground(IGraphics& g, const IRECT& r);
  virtual void DrawLabel(IGraphics& g);
  virtual void DrawValue(IGraphics& g, bool mouseOver);

  // Recomputes the three rectangles from parent and the current style;
  // returns the widget rectangle.
  IRECT MakeRects(const IRECT& parent);

 protected:
  // The value string from the bound parameter: its display text, plus " "
  // and its unit label when it has no display text.
  void UpdateValueStrFromParam();

  IControl* mControl = nullptr;
  IVStyle mStyle;
  WDL_String mLabelStr;
  WDL_String mValueStr;
  IRECT mWidgetBounds;
  IRECT mLabelBounds;
  IRECT mValueBounds;
  bool mLabelInWidget;
  bool mValueInWidget;
  bool mValueMouseIsOver = false;
};

// Knob mouse handling. A drag along mDirection (up or right increases)
// changes the normalised value by pixels / (gearing x the target
// rectangle's extent in that direction), so gearing 4 takes four knob
// heights for the whole range; Shift or Control makes it ten times finer.
// A wheel delta d changes it by 0.01 x d (0.001 x d with the modifier). A
// double click sets the parameter's default. A drag is framed by gesture
// begin and end for the host.
class IKnobControlBase : public IControl {
 public:
  IKnobControlBase(const IRECT& bounds, int paramIdx = kNoParameter, EDirection direction = EDirection::Vertical,
                   double gearing = 4.0);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseDoubleClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  void OnCaptureLost() override;

  double GetGearing() const { return mGearing; }
  void SetGearing(double gearing) { mGearing = gearing; }
  EDirection GetDirection() const { return mDirection; }
  bool IsMouseDown() const { return mMouseDown; }

 protected:
  // Whether the pointer hides and locks while dragging.
  virtual bool HidesCursorWhileDragging() const { return false; }

  EDirection mDirection;
  double mGearing;
  bool mMouseDown = false;
};

// Two-state switch: a press turns 0 into 1 and any other value into 0.
class ISwitchControlBase : public IControl {
 public:
  ISwitchControlBase(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction actionFunc = nullptr,
                     int numStates = 2);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnCaptureLost() override { mMouseDown = false; }
  int GetNumStates() const { return mNumStates; }
  bool IsMouseDown() const { return mMouseDown; }

 protected:
  int mNumStates;
  bool mMouseDown = false;
};

// A fixed string drawn with its text style in its rectangle, over its
// background colour. Ignores the mouse.
class ITextControl : public IControl {
 public:
  ITextControl(const IRECT& bounds, const char* str = "", const IText& text = DEFAULT_TEXT,
               const IColor& BGColor = COLOR_TRANSPARENT, bool setBoundsBasedOnStr = false);

  void Draw(IGraphics& g) override;
  void OnAttached() override;

  void SetStr(const char* str);
  const char* GetStr() const { return mStr.Get(); }
  void SetBoundsBasedOnStr();

 protected:
  WDL_String mStr;
  IColor mBGColor;
  bool mSetBoundsBasedOnStr;
};

// Fills its rectangle with a pattern. Ignores the mouse.
class IPanelControl : public IControl {
 public:
  IPanelControl(const IRECT& bounds, const IPattern& pattern, bool drawFrame = false);

  void Draw(IGraphics& g) override;
  const IPattern& GetPattern() const { return mPattern; }
  void SetPattern(const IPattern& pattern) { mPattern = pattern; SetDirty(false); }

 private:
  IPattern mPattern;
  bool mDrawFrame;
};

}  // namespace iplug::igraphics
