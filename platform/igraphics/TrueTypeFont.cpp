/*
 * Loads a TrueType file, measures text with it and draws text as cached glyph masks through cairo.
 * Load checks the table directory before stb_truetype reads the bytes, which then stay in mData
 * for the font's lifetime. TextWidth and DrawText step through a string alike, adding kerning and
 * advance per glyph, so measured and drawn widths agree. DrawText takes its masks from GetGlyph,
 * whose cache owns them until it is emptied or the font is destroyed.
 */
#include "igraphics/TrueTypeFont.h"

#include <cairo.h>
#include <stb_truetype.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace iplug::igraphics {

struct TrueTypeFont::Impl {
  // Points into the bytes of mData instead of copying them, so mData must not change after Load.
  stbtt_fontinfo mInfo{};
  // In unscaled font units; the descent is negative when it lies below the baseline.
  int mAscent = 0, mDescent = 0;
};

namespace {

// Reads big-endian, the byte order of TrueType files: 00 01 00 00 gives 0x00010000.
uint32_t ReadU32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// stb_truetype trusts the table directory; check that every table it will
// read lies inside the file, and that a TrueType font's tables are there.
bool TableDirectoryIsSound(const std::vector<unsigned char>& data) {
  if (data.size() < 12) return false;
  const uint32_t version = ReadU32(data.data());
  if (version != 0x00010000u && version != 0x74727565u /* 'true' */) return false;
  const size_t numTables = (size_t{data[4]} << 8) | data[5];
  // A 12-byte header precedes 16-byte records, so 10 tables need 172 bytes. This also keeps the
  // record reads in the loop below inside the data.
  if (12 + 16 * numTables > data.size()) return false;
  static const char* const kRequired[] = {"cmap", "head", "hhea", "hmtx", "loca", "glyf", "maxp"};
  int found = 0;
  for (size_t i = 0; i < numTables; ++i) {
    const unsigned char* rec = data.data() + 12 + 16 * i;
    // Widened to 64 bits so the sum cannot wrap: offset 0xFFFFFFF0 plus length 0x20 would be 0x10
    // in 32 bits and pass the check.
    const uint64_t offset = ReadU32(rec + 8), length = ReadU32(rec + 12);
    if (offset + length > data.size()) return false;
    for (const char* tag : kRequired)
      if (std::memcmp(rec, tag, 4) == 0) ++found;
  }
  return found == static_cast<int>(std::size(kRequired));
}

}  // namespace

std::unique_ptr<TrueTypeFont> TrueTypeFont::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return nullptr;
  if (!TableDirectoryIsSound(data)) return nullptr;
  std::unique_ptr<TrueTypeFont> font(new TrueTypeFont());
  font->mData = std::move(data);
  font->mImpl = std::make_unique<Impl>();
  if (!stbtt_InitFont(&font->mImpl->mInfo, font->mData.data(), 0)) return nullptr;
  int lineGap = 0;
  stbtt_GetFontVMetrics(&font->mImpl->mInfo, &font->mImpl->mAscent, &font->mImpl->mDescent, &lineGap);
  // Scale divides by this height, so it must not be zero.
  if (font->mImpl->mAscent - font->mImpl->mDescent <= 0) return nullptr;
  return font;
}

TrueTypeFont::~TrueTypeFont() {
  for (auto& [key, glyph] : mCache)
    if (glyph.mMask) cairo_surface_destroy(glyph.mMask);
}

float TrueTypeFont::Scale(float size) const { return stbtt_ScaleForPixelHeight(&mImpl->mInfo, size); }

TrueTypeFont::Metrics TrueTypeFont::GetMetrics(float size) const {
  const float scale = Scale(size);
  // With ascent 1500 and descent -500, size 20 gives a scale of 0.01, hence 15 and 5 pixels.
  return Metrics{mImpl->mAscent * scale, -mImpl->mDescent * scale};
}

int TrueTypeFont::GlyphIndex(uint32_t codepoint) const {
  // Gives 0, the font's missing-glyph shape, for a character the font lacks.
  return stbtt_FindGlyphIndex(&mImpl->mInfo, static_cast<int>(codepoint));
}

float TrueTypeFont::Advance(int glyph, float size) const {
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&mImpl->mInfo, glyph, &advance, &bearing);
  return advance * Scale(size);
}

float TrueTypeFont::Kerning(int glyph, int nextGlyph, float size) const {
  return stbtt_GetGlyphKernAdvance(&mImpl->mInfo, glyph, nextGlyph) * Scale(size);
}

float TrueTypeFont::TextWidth(const char* str, float size) const {
  float width = 0.f;
  // Glyph 0 is a real index, so -1 marks that there is no glyph yet to kern against.
  int previous = -1;
  for (const char* s = str; *s;) {
    const int glyph = GlyphIndex(NextCodepoint(s));
    if (previous >= 0) width += Kerning(previous, glyph, size);
    width += Advance(glyph, size);
    previous = glyph;
  }
  return width;
}

void TrueTypeFont::DrawText(cairo_t* cr, const char* str, float size, double x, double baseline) {
  const double by = std::round(baseline);
  double pen = x;
  int previous = -1;
  for (const char* s = str; *s;) {
    const int glyph = GlyphIndex(NextCodepoint(s));
    if (previous >= 0) pen += Kerning(previous, glyph, size);
    const double ix = std::floor(pen);
    // A pen at 10.6 gives ix 10 and quarter 2, drawn as 10.5. Using floor keeps the fraction
    // positive left of zero: -0.3 gives ix -1 and quarter 2.
    const int subpixel = static_cast<int>((pen - ix) * 4.0) & 3;
    // The reference must be used before the next GetGlyph call, which may empty the cache.
    const Glyph& g = GetGlyph(glyph, size, subpixel);
    if (g.mMask) cairo_mask_surface(cr, g.mMask, ix + g.mX0, by + g.mY0);
    // The pen keeps its fraction, so the rounding of one glyph's position does not add up along
    // the line.
    pen += Advance(glyph, size);
    previous = glyph;
  }
}

const TrueTypeFont::Glyph& TrueTypeFont::GetGlyph(int glyph, float size, int subpixel) {
  // Sizes are cached to 1/64 pixel; the caller keeps sizes in a sane range.
  const uint64_t sizeKey = static_cast<uint64_t>(std::lround(size * 64.f)) & 0xFFFFFu;
  // The quarter sits in the low bits, the size from bit 4 and the glyph from bit 24. Glyph 5 at
  // size 12, quarter 2, has sizeKey 768 and key 0x5003002. Sizes stay distinct below 16384 pixels.
  const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(glyph)) << 24) | (sizeKey << 4) |
                       static_cast<uint64_t>(subpixel & 3);
  if (auto it = mCache.find(key); it != mCache.end()) return it->second;
  // A full cache is dropped whole. The map holds raw surface pointers, so they are released before
  // clear.
  if (mCache.size() >= kMaxCachedGlyphs) {
    for (auto& [k, g] : mCache)
      if (g.mMask) cairo_surface_destroy(g.mMask);
    mCache.clear();
  }

  // Scales from the rounded size in the key, so a mask does not depend on which nearby size asked
  // first.
  const float scale = Scale(sizeKey / 64.f);
  const float shift = (subpixel & 3) * 0.25f;
  Glyph out;
  if (!stbtt_IsGlyphEmpty(&mImpl->mInfo, glyph)) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The box must use the same scale and shift as the rasterising call below, or the glyph would
    // not fit its mask.
    stbtt_GetGlyphBitmapBoxSubpixel(&mImpl->mInfo, glyph, scale, scale, shift, 0.f, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    // A glyph beyond these limits is cached with a null mask: it draws nothing but still advances
    // the pen.
    if (w > 0 && h > 0 && w <= 4096 && h <= 4096) {
      cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
      if (cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS) {
        // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards.
        cairo_surface_flush(mask);
        unsigned char* pixels = cairo_image_surface_get_data(mask);
        // Cairo pads rows, so the stride can exceed w.
        const int stride = cairo_image_surface_get_stride(mask);
        std::memset(pixels, 0, static_cast<size_t>(stride) * static_cast<size_t>(h));
        stbtt_MakeGlyphBitmapSubpixel(&mImpl->mInfo, pixels, w, h, stride, scale, scale, shift, 0.f, glyph);
        cairo_surface_mark_dirty(mask);
        out = Glyph{mask, x0, y0};
        ++mRasterised;
      } else {
        // On failure cairo returns an error surface, not null, and it is released like any other.
        cairo_surface_destroy(mask);
      }
    }
  }
  // Empty glyphs are stored too, so a space is looked up in the font once per key.
  return mCache.emplace(key, out).first->second;
}

// Callers stop at the terminating zero themselves; decoding it would move s past the end.
uint32_t NextCodepoint(const char*& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  const unsigned char c = p[0];
  int len = 0;
  uint32_t cp = 0;
  if (c < 0x80) {
    s += 1;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07;
  } else {
    s += 1;
    return 0xFFFD;
  }
  for (int i = 1; i < len; ++i) {
    // The terminating zero fails this test too, so a cut-off sequence is never read past the
    // string's end.
    if ((p[i] & 0xC0) != 0x80) {
      s += 1;
      return 0xFFFD;
    }
    // Each further byte adds six bits: C3 A9 starts with 3 and becomes 0xE9.
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  s += len;
  return cp;
}

}  // namespace iplug::igraphics
