/*
 * Implements the shared behaviour of on-screen controls: a base that holds a normalized value from
 * 0 to 1, a styling and layout helper, and the knob, switch, text and panel controls built on
 * them. User input changes the value through SetValue and then calls SetDirty(true), which passes
 * it to the delegate and the action function. Values arriving from the delegate use
 * SetDirty(false), so they only cause a repaint. Attach must run before a control can reach its
 * parameter or the graphics context. Knobs and switches wrap parameter edits in begin and end
 * calls to the delegate, and these must stay paired.
 */
#include "igraphics/IControl.h"

#include <cmath>

#include "igraphics/IGraphics.h"
#include "iplug/IGEditorDelegate.h"
#include "iplug/IPlugParameter.h"

namespace iplug::igraphics {

// ---- IControl -------------------------------------------------------------------

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction actionFunc)
    : mRECT(bounds), mTargetRECT(bounds), mParamIdx(paramIdx), mActionFunc(std::move(actionFunc)) {}

IControl::~IControl() = default;

// Empty defaults, so a control overrides only the events it reacts to; the two key handlers return
// false.
void IControl::OnMouseDown(float, float, const IMouseMod&) {}
void IControl::OnMouseUp(float, float, const IMouseMod&) {}
void IControl::OnMouseDrag(float, float, float, float, const IMouseMod&) {}
void IControl::OnMouseDoubleClick(float, float, const IMouseMod&) {}
void IControl::OnMouseWheel(float, float, const IMouseMod&, float) {}
void IControl::OnMouseOver(float, float, const IMouseMod&) {}
void IControl::OnMouseOut() {}
bool IControl::OnKeyDown(float, float, const IKeyPress&) { return false; }
bool IControl::OnKeyUp(float, float, const IKeyPress&) { return false; }
void IControl::OnPopupMenuSelection(IPopupMenu*, int) {}
void IControl::OnResize() {}
void IControl::OnCaptureLost() {}
void IControl::OnAttached() {}

// The delegate must be stored before GetParam, which looks the parameter up through it. OnAttached
// comes last so that an override finds the graphics, tag, group and starting value in place.
void IControl::Attach(IGraphics* pGraphics, IGEditorDelegate* pDelegate, int ctrlTag, const char* group) {
  mGraphics = pGraphics;
  mDelegate = pDelegate;
  mTag = ctrlTag;
  mGroup.Set(group);
  if (const IParam* param = GetParam()) SetValue(param->GetNormalized());
  OnAttached();
}

bool IControl::IsDirty() { return mDirty; }

// Marks the control for redrawing and, on request, reports its value: first to the delegate if a
// parameter is linked, then to the action function, which also runs without a parameter.
void IControl::SetDirty(bool triggerAction, int) {
  mDirty = true;
  if (!triggerAction) return;
  if (mDelegate && GetParam()) mDelegate->SendParameterValueFromUI(mParamIdx, mValue);
  if (mActionFunc) mActionFunc(this);
}

// Stores one value only, so other indices are ignored. NaN is rejected because clamp would let it
// through, while infinities end at 0 or 1. The control is not marked dirty here; callers do that
// when they need it.
void IControl::SetValue(double value, int valIdx) {
  if (valIdx != 0 && valIdx != kNoValIdx) return;
  if (std::isnan(value)) return;
  mValue = std::clamp(value, 0.0, 1.0);
}

// Passing false keeps a value that came from the delegate from being sent back to it.
void IControl::SetValueFromDelegate(double value, int valIdx) {
  SetValue(value, valIdx);
  SetDirty(false);
}

void IControl::SetValueFromUserInput(double value, int valIdx) {
  SetValue(value, valIdx);
  SetDirty(true, valIdx);
}

// The default is in the parameter's own units and is normalized first. It then counts as user
// input, so the delegate hears of it; without a parameter nothing happens.
void IControl::SetValueToDefault(int) {
  if (const IParam* param = GetParam()) SetValueFromUserInput(param->ToNormalized(param->GetDefault()));
}

// Takes over the new parameter's current value; with no parameter behind the index, the old value
// stays.
void IControl::SetParamIdx(int paramIdx, int valIdx) {
  if (valIdx != 0) return;
  mParamIdx = paramIdx;
  if (const IParam* param = GetParam()) SetValue(param->GetNormalized());
}

// Returns null before Attach, for an unlinked control and for a nonzero value index, so callers
// must test the result.
const IParam* IControl::GetParam(int valIdx) const {
  if (valIdx != 0 || !mDelegate || mParamIdx == kNoParameter) return nullptr;
  return mDelegate->GetParam(mParamIdx);
}

// Hover state is dropped here and in the graphics context because the control may no longer lie
// under the pointer. OnResize runs last and sees the new rectangles.
void IControl::SetTargetAndDrawRECTs(const IRECT& bounds) {
  mRECT = bounds;
  mTargetRECT = bounds;
  mMouseIsOver = false;
  if (mGraphics) mGraphics->ForgetMouseOver(this);
  OnResize();
}

// Sets the flag directly, so no action is triggered. Everything is redrawn because the area the
// control covers or uncovers involves more than the control itself.
void IControl::Hide(bool hide) {
  if (mHide == hide) return;
  mHide = hide;
  if (hide) mMouseIsOver = false;
  mDirty = true;
  if (mGraphics) mGraphics->SetAllDirty();
}

// ---- IVectorBase ----------------------------------------------------------------

IVectorBase::IVectorBase(const IVStyle& style, bool labelInWidget, bool valueInWidget)
    : mStyle(style), mLabelInWidget(labelInWidget), mValueInWidget(valueInWidget) {}

IVectorBase::~IVectorBase() = default;

// The setters below test this pointer, so style and text can also be set before a control is
// attached.
void IVectorBase::AttachIControl(IControl* pControl, const char* label) {
  mControl = pControl;
  mLabelStr.Set(label);
}

void IVectorBase::SetStyle(const IVStyle& style) {
  mStyle = style;
  if (mControl) mControl->SetDirty(false);
}

void IVectorBase::SetColor(EVColor color, const IColor& c) {
  mStyle.colorSpec.SetColor(color, c);
  if (mControl) mControl->SetDirty(false);
}

void IVectorBase::SetRoundness(float roundness) {
  // Clamp does not stop NaN, so a non-finite roundness falls back to square corners.
  mStyle.roundness = std::isfinite(roundness) ? std::clamp(roundness, 0.f, 1.f) : 0.f;
  if (mControl) mControl->SetDirty(false);
}

void IVectorBase::SetFrameThickness(float thickness) {
  mStyle.frameThickness = thickness;
  if (mControl) mControl->SetDirty(false);
}

void IVectorBase::SetShadowOffset(float offset) {
  mStyle.shadowOffset = offset;
  if (mControl) mControl->SetDirty(false);
}

void IVectorBase::SetWidgetFrac(float frac) {
  mStyle.widgetFrac = std::isfinite(frac) ? std::clamp(frac, 0.f, 1.f) : 1.f;
  if (mControl) mControl->SetDirty(false);
}

void IVectorBase::SetShowLabel(bool show) {
  mStyle.showLabel = show;
  if (mControl) mControl->SetDirty(false);
}

void IVectorBase::SetShowValue(bool show) {
  mStyle.showValue = show;
  if (mControl) mControl->SetDirty(false);
}

void IVectorBase::SetLabelStr(const char* str) {
  mLabelStr.Set(str);
  if (mControl) mControl->SetDirty(false);
}

void IVectorBase::SetValueStr(const char* str) {
  mValueStr.Set(str);
  if (mControl) mControl->SetDirty(false);
}

void IVectorBase::DrawBackground(IGraphics& g, const IRECT& r) {
  g.FillRect(GetColor(kBG), r, mControl ? &mControl->GetBlend() : nullptr);
}

void IVectorBase::DrawLabel(IGraphics& g) {
  // MakeRects gives an unshown label a rectangle of zero height, which this test turns into no
  // drawing.
  if (mLabelBounds.H() > 0.f && mLabelStr.GetLength() > 0) g.DrawText(mStyle.labelText, mLabelStr.Get(), mLabelBounds);
}

void IVectorBase::DrawValue(IGraphics& g, bool mouseOver) {
  if (!mControl || mValueBounds.H() <= 0.f) return;
  if (mouseOver) g.FillRect(COLOR_TRANSLUCENT, mValueBounds);
  // Uses the control's own text style, the same one MakeRects measures the value strip with.
  g.DrawText(mControl->GetText(), mValueStr.Get(), mValueBounds, &mControl->GetBlend());
}

// Splits the parent into label, value and widget areas, in that order. With a parent 100 high,
// label text of 14 and value text of 12, 74 remain for the widget; a widget fraction of 0.5 then
// centres a 37-high area in them.
IRECT IVectorBase::MakeRects(const IRECT& parent) {
  IRECT rest = parent;
  // The label strip at the top, only for a shown, non-empty label.
  if (mStyle.showLabel && mLabelStr.GetLength() > 0 && !mLabelInWidget) {
    // A strip takes no more than the height left. In a parent 10 high, a 14 label takes all 10 and
    // leaves the value strip 0.
    const float h = std::min(mStyle.labelText.mSize, std::max(rest.H(), 0.f));
    mLabelBounds = rest.GetFromTop(h);
    rest = rest.GetReducedFromTop(h);
  } else {
    mLabelBounds = IRECT(parent.mL, parent.mT, parent.mR, parent.mT);
  }
  // The value strip at the bottom, unless the value is drawn in the widget.
  const bool valueStrip = mStyle.showValue && !mValueInWidget;
  if (valueStrip) {
    const float textSize = mControl ? mControl->GetText().mSize : mStyle.valueText.mSize;
    const float h = std::min(textSize, std::max(rest.H(), 0.f));
    mValueBounds = rest.GetFromBottom(h);
    rest = rest.GetReducedFromBottom(h);
  }
  // Checked again because a style given to the constructor or SetStyle bypasses SetWidgetFrac.
  const float frac = std::isfinite(mStyle.widgetFrac) ? std::clamp(mStyle.widgetFrac, 0.f, 1.f) : 1.f;
  mWidgetBounds = frac == 1.f ? rest : rest.GetCentredInside(rest.W() * frac, rest.H() * frac);
  if (!mStyle.showValue)
    mValueBounds = IRECT(parent.mL, parent.mB, parent.mR, parent.mB);
  else if (mValueInWidget)
    mValueBounds = mWidgetBounds;
  // Has to wait until the widget area is known. A label and a value both placed in the widget
  // share the same rectangle.
  if (mLabelInWidget && mStyle.showLabel) mLabelBounds = mWidgetBounds;
  return mWidgetBounds;
}

// The control holds a normalized value, so it is converted to the parameter's units before
// formatting. Without a parameter the previous string stays.
void IVectorBase::UpdateValueStrFromParam() {
  if (!mControl) return;
  if (const IParam* param = mControl->GetParam()) param->GetDisplay(param->FromNormalized(mControl->GetValue()), mValueStr, true);
}

// ---- IKnobControlBase -----------------------------------------------------------

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction, double gearing)
    : IControl(bounds, paramIdx), mDirection(direction), mGearing(gearing) {}

// Opens the edit that OnCaptureLost closes. A repeated press is ignored, so one drag begins only
// one edit.
void IKnobControlBase::OnMouseDown(float, float, const IMouseMod&) {
  if (mMouseDown) return;
  mMouseDown = true;
  if (HidesCursorWhileDragging() && GetUI()) GetUI()->HideMouseCursor(true, true);
  if (GetDelegate() && GetParam()) GetDelegate()->BeginInformHostOfParamChangeFromUI(GetParamIdx());
}

// Releases through OnCaptureLost, so a normal release and a lost capture share one way out.
void IKnobControlBase::OnMouseUp(float, float, const IMouseMod&) {
  if (!mMouseDown) return;
  OnCaptureLost();
  SetDirty(false);
}

void IKnobControlBase::OnCaptureLost() {
  if (!mMouseDown) return;
  // Cleared first, so a capture loss reported after the release does not end the edit twice.
  mMouseDown = false;
  if (HidesCursorWhileDragging() && GetUI()) GetUI()->HideMouseCursor(false);
  if (GetDelegate() && GetParam()) GetDelegate()->EndInformHostOfParamChangeFromUI(GetParamIdx());
}

void IKnobControlBase::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod) {
  if (!mMouseDown) return;
  const bool vertical = mDirection == EDirection::Vertical;
  // Screen y grows downwards, so dY is negated and dragging up raises the value.
  const double pixels = vertical ? -static_cast<double>(dY) : static_cast<double>(dX);
  double extent = vertical ? mTargetRECT.H() : mTargetRECT.W();
  // Written as a negated comparison so that NaN also takes the fallback, along with sizes below
  // one pixel.
  if (!(extent >= 1.0)) extent = 100.0;
  const double gearing = mGearing > 0.0 ? mGearing : 1.0;
  // Dragging 20 pixels up on a control 100 high with gearing 4 adds 20 / 400 = 0.05, or 0.005 with
  // a fine-adjust modifier.
  double delta = pixels / (gearing * extent);
  if (mod.S || mod.C) delta *= 0.1;
  if (!std::isfinite(delta) || delta == 0.0) return;
  const double before = GetValue();
  SetValue(before + delta);
  // At a limit the clamped value does not change, so dragging further sends nothing.
  if (GetValue() != before) SetDirty(true);
}

void IKnobControlBase::OnMouseDoubleClick(float, float, const IMouseMod&) {
  // When a press is already open, its edit covers this change too; a second begin would break the
  // pairing.
  const bool framed = !mMouseDown && GetDelegate() && GetParam();
  if (framed) GetDelegate()->BeginInformHostOfParamChangeFromUI(GetParamIdx());
  SetValueToDefault();
  if (framed) GetDelegate()->EndInformHostOfParamChangeFromUI(GetParamIdx());
}

void IKnobControlBase::OnMouseWheel(float, float, const IMouseMod& mod, float d) {
  if (!std::isfinite(d) || d == 0.f) return;
  const double step = (mod.S || mod.C) ? 0.001 : 0.01;
  const double before = GetValue();
  // A wheel movement of 2 takes 0.5 to 0.52, or to 0.502 with a modifier.
  SetValue(before + step * d);
  // Returns before the edit is opened, so turning the wheel at a limit produces no empty edit.
  if (GetValue() == before) return;
  const bool framed = !mMouseDown && GetDelegate() && GetParam();
  if (framed) GetDelegate()->BeginInformHostOfParamChangeFromUI(GetParamIdx());
  SetDirty(true);
  if (framed) GetDelegate()->EndInformHostOfParamChangeFromUI(GetParamIdx());
}

// ---- ISwitchControlBase ---------------------------------------------------------

ISwitchControlBase::ISwitchControlBase(const IRECT& bounds, int paramIdx, IActionFunction actionFunc, int numStates)
    : IControl(bounds, paramIdx, std::move(actionFunc)), mNumStates(std::max(numStates, 2)) {}

// Moves to the next state on the press itself, so the complete edit begins and ends here, and the
// release only repaints.
void ISwitchControlBase::OnMouseDown(float, float, const IMouseMod&) {
  mMouseDown = true;
  double next;
  if (mNumStates == 2) {
    // Any value other than exactly 0 counts as on and goes to 0.
    next = GetValue() == 0.0 ? 1.0 : 0.0;
  } else {
    // The constructor enforces at least two states, so the divisor here is 2 or more. With four
    // states the step is 1/3: 0.66 rounds to state 2 and moves to 1.0, and from there the switch
    // wraps to 0.
    const double step = 1.0 / (mNumStates - 1);
    const int state = static_cast<int>(std::lround(GetValue() / step));
    next = state + 1 >= mNumStates ? 0.0 : (state + 1) * step;
  }
  const bool framed = GetDelegate() && GetParam();
  if (framed) GetDelegate()->BeginInformHostOfParamChangeFromUI(GetParamIdx());
  SetValue(next);
  SetDirty(true);
  if (framed) GetDelegate()->EndInformHostOfParamChangeFromUI(GetParamIdx());
}

void ISwitchControlBase::OnMouseUp(float, float, const IMouseMod&) {
  if (!mMouseDown) return;
  mMouseDown = false;
  SetDirty(false);
}

// ---- ITextControl ---------------------------------------------------------------

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text, const IColor& BGColor,
                           bool setBoundsBasedOnStr)
    : IControl(bounds), mStr(str), mBGColor(BGColor), mSetBoundsBasedOnStr(setBoundsBasedOnStr) {
  mText = text;
  SetIgnoreMouse(true);
}

void ITextControl::Draw(IGraphics& g) {
  if (mBGColor.A > 0) g.FillRect(mBGColor, mRECT, &mBlend);
  if (mStr.GetLength() > 0) g.DrawText(mText, mStr.Get(), mRECT, &mBlend);
}

// Measuring needs the graphics context, so sizing asked for in the constructor waits until now.
void ITextControl::OnAttached() {
  if (mSetBoundsBasedOnStr) SetBoundsBasedOnStr();
}

void ITextControl::SetStr(const char* str) {
  // Null counts as empty text. Unchanged text returns early, sparing a measurement and a redraw.
  if (std::strcmp(mStr.Get(), str ? str : "") == 0) return;
  mStr.Set(str);
  if (mSetBoundsBasedOnStr) SetBoundsBasedOnStr();
  SetDirty(false);
}

void ITextControl::SetBoundsBasedOnStr() {
  if (!GetUI()) return;
  // Measures into a copy, so the control's rectangles change together in SetTargetAndDrawRECTs,
  // which also resets hover state and calls OnResize.
  IRECT bounds = mRECT;
  GetUI()->MeasureText(mText, mStr.Get(), bounds);
  SetTargetAndDrawRECTs(bounds);
}

// ---- IPanelControl --------------------------------------------------------------

IPanelControl::IPanelControl(const IRECT& bounds, const IPattern& pattern, bool drawFrame)
    : IControl(bounds), mPattern(pattern), mDrawFrame(drawFrame) {
  SetIgnoreMouse(true);
}

// A solid pattern needs only its first stop's colour; other patterns are filled as a path. The
// frame is drawn last so the fill does not cover it.
void IPanelControl::Draw(IGraphics& g) {
  if (mPattern.mType == EPatternType::Solid) {
    g.FillRect(mPattern.GetStop(0).mColor, mRECT, &mBlend);
  } else {
    g.PathRect(mRECT);
    g.PathFill(mPattern, IFillOptions(), &mBlend);
  }
  if (mDrawFrame) g.DrawRect(COLOR_BLACK, mRECT, &mBlend);
}

}  // namespace iplug::igraphics
