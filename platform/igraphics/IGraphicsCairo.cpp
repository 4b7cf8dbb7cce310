/*
 * Draws the editor into a premultiplied ARGB32 Cairo image surface and reads the pixels back. A
 * shape call drops any path in progress, checks its numbers, sets the source colour and fills or
 * strokes at once. The Path calls instead gather geometry in the Cairo context until PathFill or
 * PathStroke uses it, and a flag remembers whether a bad coordinate spoiled it. Gradients and
 * round shapes pass through two caches of ready-made images, which are released together with the
 * surface whenever the size changes. Code that touches pixel memory directly flushes the surface
 * first and, after writing, marks it dirty.
 */
#include "igraphics/IGraphicsCairo.h"

#include <cairo.h>
#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace iplug::igraphics {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
// PrepareText refuses larger text outright; it is not scaled down to this size.
constexpr float kMaxTextSize = 1024.f;
// Bounds the work when the spacing is barely above 1 and the rectangle is huge: a cut rectangle
// can still be 2^21 pixels wide.
constexpr int kMaxGridLines = 1 << 16;

bool Finite(float a) { return std::isfinite(a); }
template <typename... T>
bool Finite(float a, T... rest) {
  return std::isfinite(a) && Finite(rest...);
}

// Positions, radii and widths this far from the window are bad input, like
// NaN: Cairo's fixed-point geometry would overflow, and its curve
// flattening would never end.
constexpr float kMaxCoord = 1 << 20;
bool Sane(float a) { return std::isfinite(a) && std::fabs(a) <= kMaxCoord; }
template <typename... T>
bool Sane(float a, T... rest) {
  return Sane(a) && Sane(rest...);
}

// A finite rectangle, cut to the sane range (an axis-aligned fill keeps its
// visible part exactly); false for a non-finite one.
bool SaneRect(const IRECT& in, IRECT& out) {
  if (!in.IsFinite()) return false;
  // A rectangle wholly beyond the range collapses instead of wrapping: edges at 2000000 and
  // 3000000 both become 1048576, which leaves no width to draw.
  auto cut = [](float v) { return std::clamp(v, -kMaxCoord, kMaxCoord); };
  out = IRECT(cut(in.mL), cut(in.mT), cut(in.mR), cut(in.mB));
  return true;
}

// Degrees from twelve o'clock, clockwise -> Cairo radians from three
// o'clock (clockwise as y grows downwards).
double ToCairoAngle(double degrees) { return (degrees - 90.0) * kDegToRad; }

// The clockwise sweep from a1 to a2 in degrees, 0..360; a difference of a
// full turn or more is a full circle.
double ClockwiseSweep(double a1, double a2) {
  // From 270 to 90 the difference is -180, so the sweep is 180 through twelve o'clock. From 0 to
  // -450 the remainder is 90 and the sweep 270. A whole turn backwards, such as 10 to -350, leaves
  // remainder 0 and counts as empty, unlike a whole turn forwards.
  const double d = a2 - a1;
  if (d >= 360.0) return 360.0;
  if (d >= 0.0) return d;
  const double back = std::fmod(-d, 360.0);
  return back == 0.0 ? 0.0 : 360.0 - back;
}

// Whether drawing in this colour under this blend can change a pixel.
bool Visible(const IColor& color, const IBlend* pBlend) { return color.A > 0 && BlendWeight(pBlend) > 0.f; }

// Adding a / 2 rounds to nearest: c = 64 with a = 128 gives (16320 + 64) / 128 = 128. The cap at
// 255 covers a channel larger than its alpha, and alpha 0 gives 0 instead of a division by zero.
uint8_t Unpremultiply(uint32_t c, uint32_t a) { return static_cast<uint8_t>(a ? std::min<uint32_t>((c * 255u + a / 2u) / a, 255u) : 0u); }

}  // namespace

IGraphicsCairo::IGraphicsCairo(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
    : IGraphics(dlg, w, h, fps, scale) {
  CreateSurface();
}

IGraphicsCairo::~IGraphicsCairo() {
  // Has to happen in this destructor: once the base destructor runs, the Cairo members are gone
  // and virtual drawing calls no longer reach this class.
  ReleaseControls();
  DestroySurface();
}

void IGraphicsCairo::CreateSurface() {
  mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width(), Height());
  mContext = cairo_create(mSurface);
  cairo_set_operator(mContext, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(mContext, CAIRO_ANTIALIAS_DEFAULT);
  // A new context starts with an empty path, so a flag left from the old context's path must not
  // carry over.
  mPathInvalid = false;
}

void IGraphicsCairo::DestroySurface() {
  // Gradient images are as large as the window, so they are useless after a resize. The stamps do
  // not depend on the size but go too, which makes this the one place that frees all surfaces. The
  // pointers are nulled because the pixel readers test mSurface.
  ReleaseGradients();
  ReleaseStamps();
  if (mContext) cairo_destroy(mContext);
  if (mSurface) cairo_surface_destroy(mSurface);
  mContext = nullptr;
  mSurface = nullptr;
}

// Width() and Height() must already return the new size here. The old pixels, any path in progress
// and the Cairo state are lost, so a full repaint has to follow.
void IGraphicsCairo::OnSizeChanged() {
  DestroySurface();
  CreateSurface();
}

void IGraphicsCairo::ClearFrame() {
  // Cairo may hold pending drawing, so it is flushed before the bytes are overwritten and told of
  // the change afterwards. All-zero bytes are transparent in premultiplied ARGB.
  cairo_surface_flush(mSurface);
  if (unsigned char* data = cairo_image_surface_get_data(mSurface))
    std::memset(data, 0, static_cast<size_t>(cairo_image_surface_get_stride(mSurface)) * static_cast<size_t>(Height()));
  cairo_surface_mark_dirty(mSurface);
}

// Takes straight alpha, as Cairo does its own premultiplying here. The blend weight scales alpha
// only: alpha 128 at weight 0.5 becomes about 0.251.
void IGraphicsCairo::SetSourceColor(const IColor& color, const IBlend* pBlend) {
  auto channel = [](int v) { return std::clamp(v, 0, 255) / 255.0; };
  cairo_set_source_rgba(mContext, channel(color.R), channel(color.G), channel(color.B),
                        channel(color.A) * BlendWeight(pBlend));
}

// Makes the pattern the context's source. False means there is nothing to paint, and the caller
// must then not fill or stroke, because the source is still the one from an earlier call.
bool IGraphicsCairo::SetSourcePattern(const IPattern& pattern, const IBlend* pBlend) {
  const int n = pattern.NStops();
  // Written as a negated comparison so that a NaN weight is refused too.
  if (n <= 0 || !(BlendWeight(pBlend) > 0.f)) return false;
  bool anyAlpha = false;
  for (int i = 0; i < n; ++i) anyAlpha |= pattern.GetStop(i).mColor.A > 0;
  if (!anyAlpha) return false;
  // Equal end points would make the squared length 0, by which GradientImageFor divides.
  const bool degenerate = !Finite(pattern.mX1, pattern.mY1, pattern.mX2, pattern.mY2) ||
                          (pattern.mX1 == pattern.mX2 && pattern.mY1 == pattern.mY2);
  if (pattern.mType == EPatternType::Solid || n == 1 || degenerate) {
    // A gradient without a direction pads with its end colour everywhere.
    SetSourceColor(pattern.GetStop(pattern.mType == EPatternType::Solid ? 0 : n - 1).mColor, pBlend);
    return true;
  }
  cairo_surface_t* image = GradientImageFor(pattern, BlendWeight(pBlend));
  if (!image) return false;
  // The image covers the whole window from its origin, so each window pixel has its own gradient
  // pixel and nearest sampling takes it without mixing in neighbours. The filter belongs to the
  // current source, so it is set after the source.
  cairo_set_source_surface(mContext, image, 0.0, 0.0);
  cairo_pattern_set_filter(cairo_get_source(mContext), CAIRO_FILTER_NEAREST);
  return true;
}

// Compares only the first mNStops stops; entries beyond them carry no meaning. Floats are compared
// exactly, and since NaN equals nothing, a key holding one would never be found again.
bool IGraphicsCairo::GradientKey::operator==(const GradientKey& o) const {
  if (mX1 != o.mX1 || mY1 != o.mY1 || mX2 != o.mX2 || mY2 != o.mY2 || mWeight != o.mWeight || mNStops != o.mNStops ||
      mWidth != o.mWidth || mHeight != o.mHeight)
    return false;
  for (int i = 0; i < mNStops; ++i)
    if (!(mStops[i].mColor == o.mStops[i].mColor) || mStops[i].mOffset != o.mStops[i].mOffset) return false;
  return true;
}

// Returns a window-sized image of the gradient, from the cache or newly painted, or null when
// Cairo cannot make the surface. The cache owns the image, so the caller must not destroy it. The
// end points must be finite and distinct, which SetSourcePattern checks.
cairo_surface_t* IGraphicsCairo::GradientImageFor(const IPattern& pattern, float weight) {
  GradientKey key;
  key.mX1 = pattern.mX1, key.mY1 = pattern.mY1, key.mX2 = pattern.mX2, key.mY2 = pattern.mY2;
  // The weight is baked into the pixels, so the same gradient at another opacity is a separate
  // entry.
  key.mWeight = weight;
  key.mNStops = pattern.NStops();
  key.mWidth = Width(), key.mHeight = Height();
  for (int i = 0; i < key.mNStops; ++i) {
    key.mStops[i] = pattern.GetStop(i);
    const float o = key.mStops[i].mOffset;
    // Offsets are cleaned before the lookup, so a NaN becomes 0 and the key can still match itself
    // on the next call.
    key.mStops[i].mOffset = std::isfinite(o) ? std::clamp(o, 0.f, 1.f) : 0.f;
  }
  // Serves as the clock for the cache: the entry with the smallest mLastUse has gone unused the
  // longest.
  ++mGradientUses;
  for (GradientImage& g : mGradients)
    if (g.mImage && g.mKey == key) {
      g.mLastUse = mGradientUses;
      return g.mImage;
    }

  // The colour along the gradient, t = 0..1 in kSteps steps: straight RGBA
  // interpolated between the stops, then premultiplied; the end colours pad.
  constexpr int kSteps = 1024;
  uint32_t lut[kSteps];
  for (int k = 0; k < kSteps; ++k) {
    const float t = k / static_cast<float>(kSteps - 1);
    // Moves to the last stop at or before t, which relies on ascending offsets. Two stops at one
    // offset make a hard edge: with offsets 0, 0.5, 0.5, 1, step 511 (t about 0.4995) still mixes
    // the first two and step 512 (about 0.5005) starts from the third.
    int i = 0;
    while (i + 1 < key.mNStops && key.mStops[i + 1].mOffset <= t) ++i;
    const IColorStop& a = key.mStops[i];
    const IColorStop& b = key.mStops[std::min(i + 1, key.mNStops - 1)];
    const float span = b.mOffset - a.mOffset;
    // Before the first stop f is 0, which pads with its colour. Past the last stop a and b are the
    // same stop and span is 0, so the middle case also avoids dividing by zero.
    const float f = t <= a.mOffset ? 0.f : span <= 0.f ? 1.f : std::min((t - a.mOffset) / span, 1.f);
    // Clamping keeps an out-of-range colour from spilling into the neighbouring channel when the
    // word is packed.
    auto mix = [f](int u, int v) { return std::clamp(u, 0, 255) + f * (std::clamp(v, 0, 255) - std::clamp(u, 0, 255)); };
    const float alpha = mix(a.mColor.A, b.mColor.A) * weight;
    // Cairo expects each channel to be no larger than alpha. Red 255 with alpha 128 and weight 0.5
    // gives alpha 64 and red 64, packed as 0x40400000.
    auto premul = [alpha](float c) { return static_cast<uint32_t>(std::lround(c * alpha / 255.f)); };
    lut[k] = (static_cast<uint32_t>(std::lround(alpha)) << 24) | (premul(mix(a.mColor.R, b.mColor.R)) << 16) |
             (premul(mix(a.mColor.G, b.mColor.G)) << 8) | premul(mix(a.mColor.B, b.mColor.B));
  }

  // Looks for the slot unused the longest, taking empty slots as the scan meets them. If the
  // context still uses the evicted image as its source, it holds its own reference, so destroying
  // it here is no problem.
  GradientImage* slot = &mGradients[0];
  for (GradientImage& g : mGradients)
    if (!g.mImage || g.mLastUse < slot->mLastUse) slot = &g;
  if (slot->mImage) cairo_surface_destroy(slot->mImage);
  slot->mImage = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, key.mWidth, key.mHeight);
  slot->mKey = key;
  slot->mLastUse = mGradientUses;
  // Cairo reports failure through the status and returns an error surface, not null. Clearing
  // mImage keeps the lookup from matching this slot, although its key has already been written.
  if (cairo_surface_status(slot->mImage) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(slot->mImage);
    slot->mImage = nullptr;
    return nullptr;
  }
  cairo_surface_flush(slot->mImage);
  unsigned char* data = cairo_image_surface_get_data(slot->mImage);
  const int stride = cairo_image_surface_get_stride(slot->mImage);
  // t at a pixel's centre is its projection on the line from start to end.
  const double dx = key.mX2 - key.mX1, dy = key.mY2 - key.mY1, len2 = dx * dx + dy * dy;
  // The projection is linear in x, so each pixel needs one addition. For a gradient from x = 0 to
  // x = 100 the step is 10.23: pixel 0 starts at 5.115 and takes entry 5, and pixel 50 is at about
  // 516.6 and takes entry 517.
  const double stepX = dx / len2 * (kSteps - 1);
  for (int y = 0; y < key.mHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
    // Computed afresh for each row, so rounding from the repeated addition does not build up down
    // the image.
    double u = ((0.5 - key.mX1) * dx + (y + 0.5 - key.mY1) * dy) / len2 * (kSteps - 1);
    // Both ends are tested before the cast to int, since u can lie far outside the table; those
    // pixels take the end colours.
    for (int x = 0; x < key.mWidth; ++x, u += stepX)
      row[x] = lut[u <= 0.0 ? 0 : u >= kSteps - 1 ? kSteps - 1 : static_cast<int>(u + 0.5)];
  }
  cairo_surface_mark_dirty(slot->mImage);
  ++mGradientsPainted;
  return slot->mImage;
}

void IGraphicsCairo::ReleaseGradients() {
  for (GradientImage& g : mGradients) {
    if (g.mImage) cairo_surface_destroy(g.mImage);
    // Resetting the whole entry also clears the pointer, so no later lookup can return a destroyed
    // surface.
    g = GradientImage();
  }
}

// Sets every stroke property, because PathStroke leaves its own cap, join and miter limit on the
// shared context. The stroke consumes the path.
void IGraphicsCairo::StrokeCurrentPath(float thickness) {
  cairo_set_line_width(mContext, thickness);
  cairo_set_line_cap(mContext, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(mContext, CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(mContext, 10.0);
  cairo_set_dash(mContext, nullptr, 0, 0.0);
  cairo_stroke(mContext);
}

// ---- shapes ---------------------------------------------------------------------------

void IGraphicsCairo::FillRect(const IColor& color, const IRECT& rect, const IBlend* pBlend) {
  // Without this the rectangle would join a path in progress and be filled along with it. It comes
  // before the early returns, so even an invisible shape drops the path.
  PathClear();
  if (!Visible(color, pBlend)) return;
  IRECT bounds;
  if (!SaneRect(rect, bounds) || bounds.Empty()) return;
  cairo_rectangle(mContext, bounds.mL, bounds.mT, bounds.W(), bounds.H());
  SetSourceColor(color, pBlend);
  cairo_fill(mContext);
}

// The stroke is centred on the rectangle's edge, so half the thickness falls outside the bounds.
void IGraphicsCairo::DrawRect(const IColor& color, const IRECT& rect, const IBlend* pBlend, float thickness) {
  PathClear();
  if (!Visible(color, pBlend)) return;
  IRECT bounds;
  if (!SaneRect(rect, bounds) || bounds.Empty() || !Sane(thickness) || thickness <= 0.f) return;
  cairo_rectangle(mContext, bounds.mL, bounds.mT, bounds.W(), bounds.H());
  SetSourceColor(color, pBlend);
  StrokeCurrentPath(thickness);
}

void IGraphicsCairo::FillRoundRect(const IColor& color, const IRECT& rect, float cornerRadius, const IBlend* pBlend) {
  PathClear();
  if (!Visible(color, pBlend)) return;
  IRECT bounds;
  if (!SaneRect(rect, bounds) || bounds.Empty() || !Finite(cornerRadius)) return;
  // The radius is held to half the shorter side: 50 on a 100 x 20 rectangle becomes 10 and gives
  // semicircular ends. A negative radius becomes 0 and takes the plain rectangle branch.
  const double r = std::clamp<double>(cornerRadius, 0.0, 0.5 * std::min(bounds.W(), bounds.H()));
  if (r <= 0.0) {
    FillRect(color, bounds, pBlend);
    return;
  }
  const double l = bounds.mL, t = bounds.mT, rr = bounds.mR, b = bounds.mB;
  const double pi = std::numbers::pi;
  cairo_new_sub_path(mContext);
  // The corners run clockwise from the top right. Cairo joins each arc to the end of the one
  // before with a straight line, which supplies three sides; closing the path adds the left one.
  cairo_arc(mContext, rr - r, t + r, r, -0.5 * pi, 0.0);
  cairo_arc(mContext, rr - r, b - r, r, 0.0, 0.5 * pi);
  cairo_arc(mContext, l + r, b - r, r, 0.5 * pi, pi);
  cairo_arc(mContext, l + r, t + r, r, pi, 1.5 * pi);
  cairo_close_path(mContext);
  SetSourceColor(color, pBlend);
  cairo_fill(mContext);
}

void IGraphicsCairo::DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* pBlend,
                              float thickness) {
  PathClear();
  if (!Visible(color, pBlend)) return;
  if (!Sane(x1, y1, x2, y2, thickness) || thickness <= 0.f) return;
  cairo_move_to(mContext, x1, y1);
  cairo_line_to(mContext, x2, y2);
  SetSourceColor(color, pBlend);
  StrokeCurrentPath(thickness);
}

void IGraphicsCairo::DrawGrid(const IColor& color, const IRECT& rect, float gridSizeH, float gridSizeV,
                              const IBlend* pBlend, float thickness) {
  PathClear();
  if (!Visible(color, pBlend)) return;
  IRECT bounds;
  if (!SaneRect(rect, bounds) || bounds.Empty() || !Finite(gridSizeH, gridSizeV) || !Sane(thickness) ||
      thickness <= 0.f)
    return;
  // All lines go into one path and are stroked once, so a translucent colour does not get darker
  // where they cross. The counter is shared: verticals stop at kMaxGridLines, and both directions
  // together at twice that.
  int lines = 0;
  if (gridSizeH > 1.f)
    for (double x = bounds.mL + static_cast<double>(gridSizeH); x < bounds.mR && lines < kMaxGridLines;
         x += gridSizeH, ++lines) {
      cairo_move_to(mContext, x, bounds.mT);
      cairo_line_to(mContext, x, bounds.mB);
    }
  if (gridSizeV > 1.f)
    for (double y = bounds.mT + static_cast<double>(gridSizeV); y < bounds.mB && lines < 2 * kMaxGridLines;
         y += gridSizeV, ++lines) {
      cairo_move_to(mContext, bounds.mL, y);
      cairo_line_to(mContext, bounds.mR, y);
    }
  if (lines == 0) return;
  SetSourceColor(color, pBlend);
  StrokeCurrentPath(thickness);
}

// ---- discs, rings and ring sectors ------------------------------------------------------

void IGraphicsCairo::RenderRoundShape(cairo_t* cr, double cx, double cy, const RoundShape& shape) {
  // For r = 10 and thickness 4 the band runs from 8 to 12.
  const double inner = shape.mR - 0.5 * shape.mThickness, outer = shape.mR + 0.5 * shape.mThickness;
  switch (shape.mKind) {
    case RoundShape::kDisc:
      cairo_arc(cr, cx, cy, shape.mR, 0.0, 2.0 * std::numbers::pi);
      cairo_fill(cr);
      return;
    case RoundShape::kRing:
      // The stroke centred on r is the ring between r - w/2 and r + w/2 (the
      // whole disc when the inner edge passes the centre), filled.
      cairo_new_sub_path(cr);
      cairo_arc(cr, cx, cy, outer, 0.0, 2.0 * std::numbers::pi);
      cairo_close_path(cr);
      if (inner > 0.0) {
        cairo_new_sub_path(cr);
        // Drawn against the direction of the outer circle, so under the winding rule the two
        // cancel inside and leave the hole.
        cairo_arc_negative(cr, cx, cy, inner, 2.0 * std::numbers::pi, 0.0);
        cairo_close_path(cr);
      }
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      cairo_fill(cr);
      return;
    case RoundShape::kSector: {
      // Reduces a large start angle to within one turn: 725 becomes 5. The sweep is still taken
      // from the angles as given, since reducing both could lose a full turn.
      const double start = ToCairoAngle(std::fmod(static_cast<double>(shape.mA1), 360.0));
      const double end = start + ClockwiseSweep(shape.mA1, shape.mA2) * kDegToRad;
      if (inner > 0.0) {
        // The butt-capped stroke of an arc is the ring sector between its
        // two edges.
        cairo_arc(cr, cx, cy, outer, start, end);
        // Cairo joins the end of the outer arc to the inner one with a straight edge, and closing
        // the path makes the other edge.
        cairo_arc_negative(cr, cx, cy, inner, end, start);
        cairo_close_path(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
      } else {
        // Half the thickness reaches the centre or beyond, so there is no inner edge to trace and
        // Cairo strokes the arc itself.
        cairo_arc(cr, cx, cy, shape.mR, start, end);
        cairo_set_line_width(cr, shape.mThickness);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(cr, 10.0);
        cairo_set_dash(cr, nullptr, 0, 0.0);
        cairo_stroke(cr);
      }
      return;
    }
  }
}

// Everything that changes a mask's pixels has to be compared here, the quarter-pixel offsets
// included, or two different shapes would share one stamp. A new field belongs in the hash as
// well.
bool IGraphicsCairo::RoundShape::operator==(const RoundShape& o) const {
  return mKind == o.mKind && mR == o.mR && mThickness == o.mThickness && mA1 == o.mA1 && mA2 == o.mA2 &&
         mQX == o.mQX && mQY == o.mQY;
}

size_t IGraphicsCairo::RoundShapeHash::operator()(const RoundShape& s) const noexcept {
  auto mixIn = [](size_t h, uint32_t v) { return (h ^ v) * 0x100000001B3ull; };
  auto bits = [](float f) {
    // Copying the bytes reads the float's bit pattern without breaking the aliasing rules.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  size_t h = 0xCBF29CE484222325ull;
  // The kind and the two offsets take separate bytes of one word, so they cannot overlap.
  h = mixIn(h, static_cast<uint32_t>(s.mKind) | (static_cast<uint32_t>(s.mQX) << 8) | (static_cast<uint32_t>(s.mQY) << 16));
  h = mixIn(h, bits(s.mR));
  h = mixIn(h, bits(s.mThickness));
  h = mixIn(h, bits(s.mA1));
  return mixIn(h, bits(s.mA2));
}

// Paints a round shape by pushing the colour through a cached coverage mask, or directly when it
// is too large or the mask cannot be made. Callers have already cleared the path and checked the
// numbers.
void IGraphicsCairo::DrawRoundShape(const IColor& color, const IBlend* pBlend, float cx, float cy, RoundShape shape) {
  const double extent = shape.mR + (shape.mKind == RoundShape::kDisc ? 0.0 : 0.5 * shape.mThickness);
  // The margin of 2 leaves room for an offset of up to 0.75 and the soft edge. A disc of radius 10
  // gets half = 12, a 24 x 24 mask, and reaches at most 12.75 + 10 = 22.75.
  const int half = static_cast<int>(std::ceil(extent)) + 2;
  SetSourceColor(color, pBlend);
  if (half > kMaxStampHalf) {
    RenderRoundShape(mContext, cx, cy, shape);
    return;
  }
  // Stamped from a coverage mask made once per shape and quarter-pixel
  // offset: the same pixels, less than a quarter pixel away at most.
  const double fx = std::floor(cx), fy = std::floor(cy);
  // Rounds to the nearest quarter: 10.3 gives 1, so 10.25. 10.9 gives 4, which the next lines turn
  // into pixel 11 with offset 0. Floor keeps the fraction positive for negative positions: -0.3
  // gives pixel -1 and 3 quarters, so -0.25.
  int qx = static_cast<int>(std::lround((cx - fx) * 4.0)), qy = static_cast<int>(std::lround((cy - fy) * 4.0));
  const double ix = fx + (qx == 4 ? 1.0 : 0.0), iy = fy + (qy == 4 ? 1.0 : 0.0);
  shape.mQX = static_cast<uint8_t>(qx & 3);
  shape.mQY = static_cast<uint8_t>(qy & 3);
  auto it = mStamps.find(shape);
  if (it == mStamps.end()) {
    // A full cache is emptied as a whole instead of evicting single masks; shapes still in use are
    // made again when next drawn.
    if (mStamps.size() >= kMaxStamps) ReleaseStamps();
    // The mask holds coverage only, so one stamp serves every colour and opacity, and the key
    // needs neither.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, 2 * half, 2 * half);
    cairo_t* cr = cairo_create(mask);
    cairo_set_antialias(cr, cairo_get_antialias(mContext));
    cairo_set_tolerance(cr, kStampTolerance);  // made once: flattened finely
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 1.0);
    // The shape's centre sits at half plus the offset. Subtracting half when stamping puts it at
    // ix or iy plus that offset.
    RenderRoundShape(cr, half + shape.mQX * 0.25, half + shape.mQY * 0.25, shape);
    // The mask outlives this context because it has its own reference, which passes to mStamps
    // below or is dropped on failure.
    cairo_destroy(cr);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(mask);
      RenderRoundShape(mContext, cx, cy, shape);
      return;
    }
    it = mStamps.emplace(shape, mask).first;
  }
  // Uses the source set at the top of the method; making the mask went through another context and
  // left it unchanged.
  cairo_mask_surface(mContext, it->second, ix - half, iy - half);
}

void IGraphicsCairo::ReleaseStamps() {
  for (auto& [shape, mask] : mStamps) cairo_surface_destroy(mask);
  mStamps.clear();
}

void IGraphicsCairo::DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2,
                             const IBlend* pBlend, float thickness) {
  PathClear();
  if (!Visible(color, pBlend)) return;
  if (!Sane(cx, cy, r, thickness) || !Finite(a1, a2) || r <= 0.f || thickness <= 0.f) return;
  const double sweep = ClockwiseSweep(a1, a2);
  if (sweep <= 0.0) return;
  // A full turn is drawn as a ring, which has no seam where the ends meet. The angles are left out
  // of the key, so it shares its mask with DrawCircle whatever a1 was.
  if (sweep >= 360.0) {
    DrawRoundShape(color, pBlend, cx, cy, RoundShape{RoundShape::kRing, r, thickness});
    return;
  }
  DrawRoundShape(color, pBlend, cx, cy, RoundShape{RoundShape::kSector, r, thickness, a1, a2});
}

void IGraphicsCairo::DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* pBlend,
                                float thickness) {
  PathClear();
  if (!Visible(color, pBlend)) return;
  if (!Sane(cx, cy, r, thickness) || r <= 0.f || thickness <= 0.f) return;
  DrawRoundShape(color, pBlend, cx, cy, RoundShape{RoundShape::kRing, r, thickness});
}

void IGraphicsCairo::FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* pBlend) {
  PathClear();
  if (!Visible(color, pBlend)) return;
  if (!Sane(cx, cy, r) || r <= 0.f) return;
  DrawRoundShape(color, pBlend, cx, cy, RoundShape{RoundShape::kDisc, r});
}

void IGraphicsCairo::DrawRadialLine(const IColor& color, float cx, float cy, float angle, float rMin, float rMax,
                                    const IBlend* pBlend, float thickness) {
  // Zero degrees points up and y grows downwards, hence sine for x and minus cosine for y: 90
  // degrees around (50, 50) with radii 5 and 10 runs from (55, 50) to (60, 50). A non-finite angle
  // gives NaN coordinates, which DrawLine rejects.
  const double a = angle * kDegToRad;
  const double s = std::sin(a), c = std::cos(a);
  DrawLine(color, static_cast<float>(cx + rMin * s), static_cast<float>(cy - rMin * c),
           static_cast<float>(cx + rMax * s), static_cast<float>(cy - rMax * c), pBlend, thickness);
}

// ---- paths ----------------------------------------------------------------------------

void IGraphicsCairo::PathClear() {
  cairo_new_path(mContext);
  mPathInvalid = false;
}

void IGraphicsCairo::PathMoveTo(float x, float y) {
  if (!Sane(x, y)) {
    // The flag stays set until the path is cleared. Later good points still reach Cairo, but
    // PathFill and PathStroke then discard the whole path.
    mPathInvalid = true;
    return;
  }
  cairo_move_to(mContext, x, y);
}

void IGraphicsCairo::PathLineTo(float x, float y) {
  if (!Sane(x, y)) {
    mPathInvalid = true;
    return;
  }
  cairo_line_to(mContext, x, y);
}

void IGraphicsCairo::PathClose() { cairo_close_path(mContext); }

void IGraphicsCairo::PathRect(const IRECT& rect) {
  IRECT bounds;
  if (!SaneRect(rect, bounds)) {
    mPathInvalid = true;
    return;
  }
  // An empty rectangle adds nothing but does not spoil the rest of the path, unlike a non-finite
  // one.
  if (bounds.Empty()) return;
  cairo_rectangle(mContext, bounds.mL, bounds.mT, bounds.W(), bounds.H());
}

void IGraphicsCairo::PathCircle(float cx, float cy, float r) {
  if (!Sane(cx, cy, r)) {
    mPathInvalid = true;
    return;
  }
  if (r <= 0.f) return;
  // Starts a separate figure; otherwise Cairo would draw a line from the current point to the
  // circle.
  cairo_new_sub_path(mContext);
  cairo_arc(mContext, cx, cy, r, 0.0, 2.0 * std::numbers::pi);
  cairo_close_path(mContext);
}

void IGraphicsCairo::PathArc(float cx, float cy, float r, float a1, float a2) {
  if (!Sane(cx, cy, r) || !Finite(a1, a2)) {
    mPathInvalid = true;
    return;
  }
  const double sweep = ClockwiseSweep(a1, a2);
  if (r <= 0.f || sweep <= 0.0) return;
  const double start = ToCairoAngle(std::fmod(static_cast<double>(a1), 360.0));
  // No new sub-path is begun, so the arc is joined by a line to the current point if there is one.
  // That lets arcs and lines form one outline, such as a pie slice.
  cairo_arc(mContext, cx, cy, r, start, start + sweep * kDegToRad);
}

void IGraphicsCairo::PathFill(const IPattern& pattern, const IFillOptions& options, const IBlend* pBlend) {
  if (mPathInvalid) {  // a non-finite point: the whole path draws nothing
    // Clears even when mPreserve is set, so a following stroke cannot draw the damaged path.
    PathClear();
    return;
  }
  if (!SetSourcePattern(pattern, pBlend)) {
    // An invisible fill still honours mPreserve, so the outline can be stroked afterwards.
    if (!options.mPreserve) PathClear();
    return;
  }
  cairo_set_fill_rule(mContext,
                      options.mFillRule == EFillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  if (options.mPreserve)
    cairo_fill_preserve(mContext);
  else
    cairo_fill(mContext);
}

void IGraphicsCairo::PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options,
                                const IBlend* pBlend) {
  // SetSourcePattern is tested last, so the source changes only when the path and thickness are
  // usable.
  if (mPathInvalid || !Sane(thickness) || thickness <= 0.f || !SetSourcePattern(pattern, pBlend)) {
    if (mPathInvalid || !options.mPreserve) PathClear();
    return;
  }
  cairo_set_line_width(mContext, thickness);
  cairo_set_line_cap(mContext, options.mCapOption == ELineCap::Round    ? CAIRO_LINE_CAP_ROUND
                               : options.mCapOption == ELineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                        : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(mContext, options.mJoinOption == ELineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                : options.mJoinOption == ELineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                          : CAIRO_LINE_JOIN_MITER);
  // A limit below 1 or a non-finite one is replaced by 10, the value the shape strokes use.
  cairo_set_miter_limit(mContext, Finite(options.mMiterLimit) && options.mMiterLimit >= 1.f ? options.mMiterLimit : 10.0);
  cairo_set_dash(mContext, nullptr, 0, 0.0);
  if (options.mPreserve)
    cairo_stroke_preserve(mContext);
  else
    cairo_stroke(mContext);
}

// ---- text ----------------------------------------------------------------------------

bool IGraphicsCairo::DoLoadFont(const char* fontID, const std::string& path) {
  std::unique_ptr<TrueTypeFont> font = TrueTypeFont::Load(path);
  if (!font) return false;
  // Loading under an ID already in use replaces that font and destroys the old one. A failed load
  // has returned above, so the earlier font stays.
  mFonts[fontID] = std::move(font);
  return true;
}

bool IGraphicsCairo::DoHasFont(const char* fontID) const { return mFonts.find(std::string_view(fontID)) != mFonts.end(); }

int IGraphicsCairo::NGlyphsRasterised() const {
  int n = 0;
  for (const auto& [id, font] : mFonts) n += font->NRasterised();
  return n;
}

// Looks up the font and measures the string; false means nothing is to be drawn. run.mFont only
// borrows the font from mFonts, so a run must not be kept across a font load.
bool IGraphicsCairo::PrepareText(const IText& text, const char* str, TextRun& run) {
  if (!str || !*str || !Finite(text.mSize) || text.mSize <= 0.f || text.mSize > kMaxTextSize) return false;
  // The length is bounded because a name that fills the whole array may have no terminator.
  const auto it = mFonts.find(std::string_view(text.mFont, strnlen(text.mFont, IText::kFontLen)));
  if (it == mFonts.end()) return false;
  run.mFont = it->second.get();
  run.mMetrics = run.mFont->GetMetrics(text.mSize);
  run.mWidth = run.mFont->TextWidth(str, text.mSize);
  return true;
}

void IGraphicsCairo::RenderText(const IText& text, const char* str, const TextRun& run, float x, float baseline,
                                const IBlend* pBlend) {
  PathClear();
  if (!Sane(x, baseline) || !Visible(text.mFGColor, pBlend)) return;
  SetSourceColor(text.mFGColor, pBlend);
  run.mFont->DrawText(mContext, str, text.mSize, x, baseline);
}

void IGraphicsCairo::DrawText(const IText& text, const char* str, const IRECT& rect, const IBlend* pBlend) {
  IRECT bounds;
  if (!SaneRect(rect, bounds) || bounds.Empty()) return;
  TextRun run;
  if (!PrepareText(text, str, run)) return;
  // The bounds only place the text; they are not passed on to the font, so a string wider than
  // them sticks out.
  const float x = text.mAlign == EAlign::Near  ? bounds.mL
                  : text.mAlign == EAlign::Far ? bounds.mR - run.mWidth
                                               : bounds.MW() - 0.5f * run.mWidth;
  // Descent counts as a positive distance below the baseline. With ascent 12, descent 4 and the
  // middle at 50, the baseline is 54 and the text spans 42 to 58.
  const float baseline = text.mVAlign == EVAlign::Top      ? bounds.mT + run.mMetrics.mAscent
                         : text.mVAlign == EVAlign::Bottom ? bounds.mB - run.mMetrics.mDescent
                                                           : bounds.MH() + 0.5f * (run.mMetrics.mAscent - run.mMetrics.mDescent);
  RenderText(text, str, run, x, baseline, pBlend);
}

void IGraphicsCairo::DrawText(const IText& text, const char* str, float x, float y, const IBlend* pBlend) {
  if (!Sane(x, y)) return;
  TextRun run;
  if (!PrepareText(text, str, run)) return;
  const float left = text.mAlign == EAlign::Near ? x : text.mAlign == EAlign::Far ? x - run.mWidth : x - 0.5f * run.mWidth;
  const float baseline = text.mVAlign == EVAlign::Top      ? y + run.mMetrics.mAscent
                         : text.mVAlign == EVAlign::Bottom ? y - run.mMetrics.mDescent
                                                           : y + 0.5f * (run.mMetrics.mAscent - run.mMetrics.mDescent);
  RenderText(text, str, run, left, baseline, pBlend);
}

float IGraphicsCairo::MeasureText(const IText& text, const char* str, IRECT& bounds) {
  TextRun run;
  // On failure bounds is left as it was. Otherwise it is overwritten using the alignment rules of
  // DrawText, so the result matches where the text would be drawn.
  if (!Sane(bounds.mL, bounds.mT, bounds.mR, bounds.mB) || !PrepareText(text, str, run)) return 0.f;
  const float h = run.mMetrics.mAscent + run.mMetrics.mDescent;
  const float l = text.mAlign == EAlign::Near  ? bounds.mL
                  : text.mAlign == EAlign::Far ? bounds.mR - run.mWidth
                                               : bounds.MW() - 0.5f * run.mWidth;
  const float t = text.mVAlign == EVAlign::Top      ? bounds.mT
                  : text.mVAlign == EVAlign::Bottom ? bounds.mB - h
                                                    : bounds.MH() - 0.5f * h;
  bounds = IRECT(l, t, l + run.mWidth, t + h);
  return run.mWidth;
}

// ---- the image -------------------------------------------------------------------------

IColor IGraphicsCairo::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height() || !mSurface) return COLOR_TRANSPARENT;
  cairo_surface_flush(mSurface);
  const unsigned char* data = cairo_image_surface_get_data(mSurface);
  if (!data) return COLOR_TRANSPARENT;
  uint32_t p;
  std::memcpy(&p, data + static_cast<size_t>(y) * static_cast<size_t>(cairo_image_surface_get_stride(mSurface)) +
                      static_cast<size_t>(x) * 4u,
              4);
  const uint32_t a = p >> 24;
  // IColor takes alpha first, then red, green and blue.
  return IColor(static_cast<int>(a), Unpremultiply((p >> 16) & 0xFF, a), Unpremultiply((p >> 8) & 0xFF, a),
                Unpremultiply(p & 0xFF, a));
}

void IGraphicsCairo::CopyRGBA(uint8_t* dst) const {
  if (!dst || !mSurface) return;
  cairo_surface_flush(mSurface);
  const unsigned char* data = cairo_image_surface_get_data(mSurface);
  const int stride = cairo_image_surface_get_stride(mSurface);
  // Cairo's rows are a stride apart, while dst is packed without gaps, so the two offsets are
  // computed separately.
  for (int y = 0; y < Height(); ++y) {
    for (int x = 0; x < Width(); ++x) {
      // Stays 0 when the surface has no pixel memory, so dst is still filled, with transparent
      // pixels.
      uint32_t p = 0;
      if (data) std::memcpy(&p, data + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 4u, 4);
      const uint32_t a = p >> 24;
      uint8_t* out = dst + (static_cast<size_t>(y) * static_cast<size_t>(Width()) + static_cast<size_t>(x)) * 4u;
      // The word 0x80400000 becomes the bytes 128, 0, 0, 128: red 64 at alpha 128 is 128 in
      // straight alpha.
      out[0] = Unpremultiply((p >> 16) & 0xFF, a);
      out[1] = Unpremultiply((p >> 8) & 0xFF, a);
      out[2] = Unpremultiply(p & 0xFF, a);
      out[3] = static_cast<uint8_t>(a);
    }
  }
}

// The memory belongs to the surface: the pointer ends with the next size change, and later drawing
// alters what it shows. Without a surface the result is null and stride 0.
const uint8_t* IGraphicsCairo::GetFrameData(int& stride) const {
  stride = 0;
  if (!mSurface) return nullptr;
  cairo_surface_flush(mSurface);
  stride = cairo_image_surface_get_stride(mSurface);
  return cairo_image_surface_get_data(mSurface);
}

bool IGraphicsCairo::WritePNG(const char* path) const {
  if (!path || !*path || !mSurface) return false;
  cairo_surface_flush(mSurface);
  return cairo_surface_write_to_png(mSurface, path) == CAIRO_STATUS_SUCCESS;
}

// ---- the factory -------------------------------------------------------------------------

// Cairo and the libraries under it (pixman first) build process-wide state
// as they load and never free it. Unloaded with a plug-in module, that state
// would be lost at every load and made anew at the next: keep them loaded
// for the life of the process, as system libraries are. Runs when the
// module loads; the build pulls it into every module that links the layer.
extern "C" __attribute__((constructor, used)) void iplug_igraphics_keep_cairo_loaded() {
  Dl_info info{};
  // The address of cairo_create tells which loaded file holds Cairo. RTLD_NOLOAD makes dlopen act
  // only on a library already in the process, and RTLD_NODELETE pins it; the libraries it depends
  // on stay loaded with it.
  if (dladdr(reinterpret_cast<const void*>(&cairo_create), &info) && info.dli_fname)
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);  // held on purpose, never closed
}

// The caller owns the returned object and must delete it.
IGraphics* MakeGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale) {
  return new IGraphicsCairo(dlg, w, h, fps, scale);
}

}  // namespace iplug::igraphics
