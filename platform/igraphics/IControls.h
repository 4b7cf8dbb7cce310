// The framework's concrete controls: the vector knob and switch, and the
// corner resizer. Main thread only, like every control.
#pragma once

#include "igraphics/IControl.h"

namespace iplug::igraphics {

// A rotary knob drawn from its vector style: a track arc from mAngle1 to
// mAngle2 (degrees, 0 at twelve o'clock, clockwise), the value arc, a body
// and a pointer, its label and value. With the style's hideCursor it hides
// and locks the pointer while dragged. The value string follows the bound
// parameter (display text, or value, " " and unit).
class IVKnobControl : public IKnobControlBase, public IVectorBase {
 public:
  IVKnobControl(const IRECT& bounds, int paramIdx, const char* label = "", const IVStyle& style = DEFAULT_STYLE,
                bool valueIsEditable = false, bool valueInWidget = false, float a1 = -135.f, float a2 = 135.f,
                float aAnchor = -135.f, EDirection direction = EDirection::Vertical, double gearing = 4.0,
                float trackSize = 2.f);

  void Draw(IGraphics& g) override;
  virtual void DrawWidget(IGraphics& g);
  void OnResize() override;
  void OnAttached() override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx) override;
  void SetValueFromDelegate(double value, int valIdx = 0) override;

  float GetAngle1() const { return mAngle1; }
  float GetAngle2() const { return mAngle2; }
  float GetAnchorAngle() const { return mAnchorAngle; }
  float GetTrackSize() const { return mTrackSize; }
  bool GetValueIsEditable() const { return mValueIsEditable; }

 protected:
  bool HidesCursorWhileDragging() const override { return mStyle.hideCursor; }

  float mAngle1, mAngle2, mAnchorAngle;
  float mTrackSize;
  bool mValueIsEditable;
};

// A two-state switch drawn from its vector style. With valueInButton its
// value string is drawn in the button; its whole widget area takes clicks.
class IVSwitchControl : public ISwitchControlBase, public IVectorBase {
 public:
  IVSwitchControl(const IRECT& bounds, int paramIdx = kNoParameter, const char* label = "",
                  const IVStyle& style = DEFAULT_STYLE, bool valueInButton = true);

  void Draw(IGraphics& g) override;
  virtual void DrawWidget(IGraphics& g);
  void OnResize() override;
  void OnAttached() override;
  void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx) override;
  void SetValueFromDelegate(double value, int valIdx = 0) override;
};

// The square in the editor's bottom-right corner; dragging it resizes the
// editor (by Resize, so within the size limits). Held by the graphics
// context apart from the control list, drawn over it and given the mouse
// first; the context moves it back into the corner after each resize.
class ICornerResizerControl : public IControl {
 public:
  static constexpr float kDefaultSize = 20.f;

  ICornerResizerControl(const IRECT& graphicsBounds, float size = kDefaultSize, const IColor& color = COLOR_TRANSLUCENT,
                        const IColor& mouseOverColor = IColor(64, 0, 0, 0), const IColor& dragColor = IColor(96, 0, 0, 0));

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDoubleClick(float x, float y, const IMouseMod& mod) override;
  // Moves into the bottom-right corner of graphicsBounds.
  void OnRescale(const IRECT& graphicsBounds);
  float GetSize() const { return mSize; }
  bool IsDragging() const { return mDragging; }

 private:
  float mSize;
  IColor mColor, mMouseOverColor, mDragColor;
  bool mDragging = false;
  float mStartX = 0.f, mStartY = 0.f;
  int mStartW = 0, mStartH = 0;
};

}  // namespace iplug::igraphics
