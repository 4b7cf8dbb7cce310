// Value types of the graphics layer: rectangles, colours, text styles,
// blends, patterns, stroke and fill options, mouse modifiers and the vector
// control style. Plain values, header-only; any thread.
// Coordinates are floats in window pixels, y growing downwards. Colours are
// straight (not premultiplied) alpha, written (A, R, G, B), each 0 to 255.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "igraphics/IGraphicsConstants.h"

namespace iplug::igraphics {

struct IRECT {
  float mL = 0.f, mT = 0.f, mR = 0.f, mB = 0.f;

  constexpr IRECT() = default;
  constexpr IRECT(float l, float t, float r, float b) : mL(l), mT(t), mR(r), mB(b) {}

  constexpr float W() const { return mR - mL; }
  constexpr float H() const { return mB - mT; }
  constexpr float MW() const { return 0.5f * (mL + mR); }
  constexpr float MH() const { return 0.5f * (mT + mB); }
  // No area (also a zero-size anchor such as (x, y, x, y)).
  constexpr bool Empty() const { return !(mR > mL) || !(mB > mT); }
  // Left and top edges inside, right and bottom edges outside.
  constexpr bool Contains(float x, float y) const { return x >= mL && x < mR && y >= mT && y < mB; }
  bool IsFinite() const { return std::isfinite(mL) && std::isfinite(mT) && std::isfinite(mR) && std::isfinite(mB); }

  constexpr IRECT GetPadded(float p) const { return IRECT(mL - p, mT - p, mR + p, mB + p); }
  constexpr IRECT GetPadded(float l, float t, float r, float b) const { return IRECT(mL + l, mT + t, mR + r, mB + b); }
  constexpr IRECT GetFromTop(float h) const { return IRECT(mL, mT, mR, mT + h); }
  constexpr IRECT GetFromBottom(float h) const { return IRECT(mL, mB - h, mR, mB); }
  constexpr IRECT GetReducedFromTop(float h) const { return IRECT(mL, mT + h, mR, mB); }
  constexpr IRECT GetReducedFromBottom(float h) const { return IRECT(mL, mT, mR, mB - h); }
  // A w x h rectangle with the same centre.
  constexpr IRECT GetCentredInside(float w, float h) const {
    return IRECT(MW() - 0.5f * w, MH() - 0.5f * h, MW() + 0.5f * w, MH() + 0.5f * h);
  }
  constexpr bool operator==(const IRECT&) const = default;
};

struct IColor {
  int A = 255, R = 0, G = 0, B = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  constexpr bool operator==(const IColor&) const = default;
};

inline constexpr IColor COLOR_TRANSPARENT(0, 0, 0, 0);
inline constexpr IColor COLOR_TRANSLUCENT(10, 0, 0, 0);
inline constexpr IColor COLOR_BLACK(255, 0, 0, 0);
inline constexpr IColor COLOR_GRAY(255, 127, 127, 127);
inline constexpr IColor COLOR_LIGHT_GRAY(255, 240, 240, 240);
inline constexpr IColor COLOR_MID_GRAY(255, 200, 200, 200);
inline constexpr IColor COLOR_DARK_GRAY(255, 70, 70, 70);
inline constexpr IColor COLOR_WHITE(255, 255, 255, 255);
inline constexpr IColor COLOR_RED(255, 255, 0, 0);
inline constexpr IColor COLOR_GREEN(255, 0, 255, 0);
inline constexpr IColor COLOR_BLUE(255, 0, 0, 255);

inline constexpr const char* DEFAULT_FONT = "Roboto-Regular";

// A text style. Font names are registered with IGraphics::LoadFont.
struct IText {
  static constexpr int kFontLen = 64;

  char mFont[kFontLen] = "Roboto-Regular";
  float mSize = 14.f;
  IColor mFGColor = COLOR_BLACK;
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;
  float mAngle = 0.f;
  IColor mTextEntryBGColor = COLOR_WHITE;
  IColor mTextEntryFGColor = COLOR_BLACK;

  IText() = default;
  IText(float size, const IColor& color = COLOR_BLACK, const char* fontID = nullptr, EAlign align = EAlign::Center,
        EVAlign valign = EVAlign::Middle, float angle = 0.f, const IColor& textEntryBGColor = COLOR_WHITE,
        const IColor& textEntryFGColor = COLOR_BLACK)
      : mSize(size),
        mFGColor(color),
        mAlign(align),
        mVAlign(valign),
        mAngle(angle),
        mTextEntryBGColor(textEntryBGColor),
        mTextEntryFGColor(textEntryFGColor) {
    SetFont(fontID ? fontID : DEFAULT_FONT);
  }
  IText(float size, EVAlign valign, const IColor& color = COLOR_BLACK) : IText(size, color) { mVAlign = valign; }
  IText(float size, EAlign align, const IColor& color = COLOR_BLACK) : IText(size, color) { mAlign = align; }

  // Names longer than kFontLen - 1 bytes are cut.
  void SetFont(const char* fontID) {
    std::memset(mFont, 0, sizeof mFont);
    if (fontID) std::strncpy(mFont, fontID, kFontLen - 1);
  }
  IText WithFGColor(const IColor& c) const { IText t = *this; t.mFGColor = c; return t; }
  IText WithSize(float s) const { IText t = *this; t.mSize = s; return t; }
  IText WithAlign(EAlign a) const { IText t = *this; t.mAlign = a; return t; }
  IText WithVAlign(EVAlign v) const { IText t = *this; t.mVAlign = v; return t; }
};

inline const IText DEFAULT_TEXT{};

// How a drawing operation composites: a method and a weight 0..1 that
// scales the alpha of what is drawn. A null blend pointer means weight 1.
struct IBlend {
  EBlend mMethod = EBlend::Default;
  float mWeight = 1.f;

  constexpr IBlend() = default;
  constexpr IBlend(EBlend method, float weight) : mMethod(method), mWeight(weight) {}
};

// The weight of an optional blend, clamped to 0..1 (non-finite gives 0).
inline float BlendWeight(const IBlend* pBlend) {
  if (!pBlend) return 1.f;
  const float w = pBlend->mWeight;
  return std::isfinite(w) ? std::clamp(w, 0.f, 1.f) : 0.f;
}

struct IColorStop {
  IColor mColor;
  float mOffset = 0.f;  // 0..1 along the gradient

  constexpr IColorStop() = default;
  constexpr IColorStop(const IColor& color, float offset) : mColor(color), mOffset(offset) {}
};

// A solid colour, or a linear gradient from (x1, y1) to (x2, y2) whose
// colours are interpolated (straight RGBA) between its stops along the
// projection on that line, padded with the end colours beyond it.
struct IPattern {
  static constexpr int kMaxStops = 16;

  EPatternType mType = EPatternType::Solid;
  EPatternExtend mExtend = EPatternExtend::Pad;
  float mX1 = 0.f, mY1 = 0.f, mX2 = 0.f, mY2 = 0.f;

  IPattern(const IColor& color = COLOR_TRANSPARENT) { AddStop(color, 0.f); }  // NOLINT: implicit on purpose

  static IPattern CreateLinearGradient(float x1, float y1, float x2, float y2,
                                       std::initializer_list<IColorStop> stops = {}) {
    IPattern p(EPatternType::Linear);
    p.mX1 = x1, p.mY1 = y1, p.mX2 = x2, p.mY2 = y2;
    for (const IColorStop& s : stops) p.AddStop(s.mColor, s.mOffset);
    return p;
  }

  // Stops beyond kMaxStops are dropped. Offsets are expected in rising order.
  void AddStop(const IColor& color, float offset) {
    if (mNStops < kMaxStops) mStops[mNStops++] = IColorStop(color, offset);
  }
  int NStops() const { return mNStops; }
  const IColorStop& GetStop(int idx) const { return mStops[std::clamp(idx, 0, kMaxStops - 1)]; }

 private:
  explicit IPattern(EPatternType type) : mType(type) {}
  IColorStop mStops[kMaxStops];
  int mNStops = 0;
};

// Stroke: centred on the path, butt caps, mitred joins with limit 10, no dash.
// With mPreserve false the stroke consumes the current path.
struct IStrokeOptions {
  float mMiterLimit = 10.f;
  bool mPreserve = false;
  ELineCap mCapOption = ELineCap::Butt;
  ELineJoin mJoinOption = ELineJoin::Miter;
};

// Fill: nonzero winding. With mPreserve false the fill consumes the path.
struct IFillOptions {
  EFillRule mFillRule = EFillRule::Winding;
  bool mPreserve = false;
};

// The buttons and keys held during a mouse event: left, right, Shift,
// Control, Option (Alt). A window reports a left press with Command held as
// L and R together (MakeMouseMod); a right press sets only R.
struct IMouseMod {
  bool L = false, R = false, S = false, C = false, A = false;
  int touchID = 0;
  float touchRadius = 0.f;

  constexpr IMouseMod() = default;
  constexpr IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false)
      : L(l), R(r), S(s), C(c), A(a) {}
};

enum class EMouseButton : int { None = 0, Left, Right };

// What a window passes for a press or drag of `button` with these keys held.
constexpr IMouseMod MakeMouseMod(EMouseButton button, bool shift = false, bool control = false, bool option = false,
                                 bool command = false) {
  const bool left = button == EMouseButton::Left;
  const bool right = button == EMouseButton::Right || (left && command);
  return IMouseMod(left, right, shift, control, option);
}

// Colours of a vector control, indexed by EVColor.
struct IVColorSpec {
  IColor mColors[kNumVColors] = {
      COLOR_TRANSPARENT,         // kBG
      IColor(255, 200, 200, 200),  // kFG
      IColor(255, 240, 240, 240),  // kPR
      IColor(255, 70, 70, 70),     // kFR
      IColor(10, 0, 0, 0),         // kHL
      IColor(60, 0, 0, 0),         // kSH
      IColor(255, 240, 0, 0),      // kX1
      IColor(255, 0, 240, 0),      // kX2
      IColor(255, 0, 0, 240),      // kX3
  };

  const IColor& GetColor(EVColor color) const { return mColors[std::clamp(static_cast<int>(color), 0, kNumVColors - 1)]; }
  void SetColor(EVColor color, const IColor& c) { mColors[std::clamp(static_cast<int>(color), 0, kNumVColors - 1)] = c; }
};

// The style a vector control is made from; each control keeps its own copy.
struct IVStyle {
  bool hideCursor = true;   // a dragged knob hides and locks the pointer
  bool showLabel = true;
  bool showValue = true;
  bool drawFrame = true;
  bool drawShadows = true;
  bool emboss = false;
  float roundness = 0.f;        // 0..1
  float frameThickness = 1.f;
  float shadowOffset = 3.f;
  float widgetFrac = 1.f;       // share of the widget area the widget takes
  float angle = 0.f;
  IVColorSpec colorSpec;
  IText labelText = IText(19.f, COLOR_BLACK, DEFAULT_FONT, EAlign::Center, EVAlign::Top);
  IText valueText = IText(18.f, COLOR_BLACK, DEFAULT_FONT, EAlign::Center, EVAlign::Bottom);

  const IColor& GetColor(EVColor color) const { return colorSpec.GetColor(color); }
  IVStyle WithShowLabel(bool show = true) const { IVStyle s = *this; s.showLabel = show; return s; }
  IVStyle WithShowValue(bool show = true) const { IVStyle s = *this; s.showValue = show; return s; }
  IVStyle WithRoundness(float v) const { IVStyle s = *this; s.roundness = std::clamp(v, 0.f, 1.f); return s; }
  IVStyle WithFrameThickness(float v) const { IVStyle s = *this; s.frameThickness = v; return s; }
  IVStyle WithWidgetFrac(float v) const { IVStyle s = *this; s.widgetFrac = std::clamp(v, 0.f, 1.f); return s; }
  IVStyle WithColor(EVColor c, const IColor& color) const { IVStyle s = *this; s.colorSpec.SetColor(c, color); return s; }
};

inline const IVStyle DEFAULT_STYLE{};

}  // namespace iplug::igraphics
