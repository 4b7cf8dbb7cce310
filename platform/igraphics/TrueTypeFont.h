// TrueTypeFont: one font file held in memory and parsed by stb_truetype,
// with its rasterised glyphs cached per pixel size (and quarter-pixel
// horizontal offset), so text is rasterised once and then only composited.
// Sizes are line heights: ascent to descent spans `size` pixels.
// Main thread (one graphics context) only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace iplug::igraphics {

class TrueTypeFont {
 public:
  // One rasterised glyph: an A8 mask whose top-left lies (mX0, mY0) from
  // the pen position on the baseline. Null mask for an empty glyph.
  struct Glyph {
    cairo_surface_t* mMask = nullptr;
    int mX0 = 0, mY0 = 0;
  };
  struct Metrics {
    float mAscent = 0.f;   // above the baseline, > 0
    float mDescent = 0.f;  // below the baseline, > 0
  };

  // Null when the file cannot be read or is not a font we can parse.
  static std::unique_ptr<TrueTypeFont> Load(const std::string& path);
  ~TrueTypeFont();
  TrueTypeFont(const TrueTypeFont&) = delete;
  TrueTypeFont& operator=(const TrueTypeFont&) = delete;

  Metrics GetMetrics(float size) const;
  int GlyphIndex(uint32_t codepoint) const;
  // Advance of a glyph and kerning before the next one, in pixels.
  float Advance(int glyph, float size) const;
  float Kerning(int glyph, int nextGlyph, float size) const;
  // The glyph rasterised at this size, shifted right by subpixel / 4 pixel.
  const Glyph& GetGlyph(int glyph, float size, int subpixel);

  // A UTF-8 line of text: its advance width with kerning, and its glyphs
  // composited through cr's current source, the pen starting at x on the
  // baseline (rounded to a whole pixel row).
  float TextWidth(const char* str, float size) const;
  void DrawText(cairo_t* cr, const char* str, float size, double x, double baseline);

  int NCachedGlyphs() const { return static_cast<int>(mCache.size()); }
  int NRasterised() const { return mRasterised; }

 private:
  TrueTypeFont() = default;
  float Scale(float size) const;

  static constexpr size_t kMaxCachedGlyphs = 8192;
  struct Impl;
  std::unique_ptr<Impl> mImpl;
  std::vector<unsigned char> mData;
  std::unordered_map<uint64_t, Glyph> mCache;
  int mRasterised = 0;
};

// Decodes one UTF-8 character at s (advancing it); malformed bytes give
// U+FFFD and advance one byte.
uint32_t NextCodepoint(const char*& s);

}  // namespace iplug::igraphics
