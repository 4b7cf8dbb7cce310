// IGraphicsCairo: the drawing side of the graphics context on this
// platform. Draws with Cairo into a W x H ARGB32 image surface (scale 1),
// anti-aliased, source-over; text is rasterised by stb_truetype through
// TrueTypeFont's glyph cache and composited as masks. Main thread only.
// Plug-in code reaches it only through MakeGraphics.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "igraphics/IGraphics.h"
#include "igraphics/TrueTypeFont.h"

typedef struct _cairo cairo_t;

namespace iplug::igraphics {

class IGraphicsCairo final : public IGraphics {
 public:
  IGraphicsCairo(IGEditorDelegate& dlg, int w, int h, int fps, float scale);
  ~IGraphicsCairo() override;

  void FillRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr) override;
  void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr, float thickness = 1.f) override;
  void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius, const IBlend* pBlend = nullptr) override;
  void DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* pBlend = nullptr,
                float thickness = 1.f) override;
  void DrawGrid(const IColor& color, const IRECT& bounds, float gridSizeH, float gridSizeV,
                const IBlend* pBlend = nullptr, float thickness = 1.f) override;
  void DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2, const IBlend* pBlend = nullptr,
               float thickness = 1.f) override;
  void DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* pBlend = nullptr,
                  float thickness = 1.f) override;
  void FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* pBlend = nullptr) override;
  void DrawRadialLine(const IColor& color, float cx, float cy, float angle, float rMin, float rMax,
                      const IBlend* pBlend = nullptr, float thickness = 1.f) override;

  void PathClear() override;
  void PathMoveTo(float x, float y) override;
  void PathLineTo(float x, float y) override;
  void PathClose() override;
  void PathRect(const IRECT& bounds) override;
  void PathCircle(float cx, float cy, float r) override;
  void PathArc(float cx, float cy, float r, float a1, float a2) override;
  void PathFill(const IPattern& pattern, const IFillOptions& options = IFillOptions(),
                const IBlend* pBlend = nullptr) override;
  void PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options = IStrokeOptions(),
                  const IBlend* pBlend = nullptr) override;

  void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* pBlend = nullptr) override;
  void DrawText(const IText& text, const char* str, float x, float y, const IBlend* pBlend = nullptr) override;
  float MeasureText(const IText& text, const char* str, IRECT& bounds) override;

  IColor GetPixel(int x, int y) const override;
  void CopyRGBA(uint8_t* dst) const override;
  const uint8_t* GetFrameData(int& stride) const override;
  bool WritePNG(const char* path) const override;

  // Glyphs rasterised so far in this context (the cache's misses).
  int NGlyphsRasterised() const;
  // Gradient images painted so far (the gradient cache's misses).
  int NGradientsPainted() const { return mGradientsPainted; }

 protected:
  void OnSizeChanged() override;
  bool DoLoadFont(const char* fontID, const std::string& path) override;
  bool DoHasFont(const char* fontID) const override;
  void ClearFrame() override;

 private:
  void CreateSurface();
  void DestroySurface();
  void SetSourceColor(const IColor& color, const IBlend* pBlend);
  // Sets the pattern as source; false when it shows nothing.
  bool SetSourcePattern(const IPattern& pattern, const IBlend* pBlend);
  void StrokeCurrentPath(float thickness);
  // Text of one line placed by its box: the pen starts at (x, baseline).
  struct TextRun {
    TrueTypeFont* mFont = nullptr;
    float mWidth = 0.f;
    TrueTypeFont::Metrics mMetrics;
  };
  bool PrepareText(const IText& text, const char* str, TextRun& run);
  void RenderText(const IText& text, const char* str, const TextRun& run, float x, float baseline,
                  const IBlend* pBlend);

  // Linear gradients are drawn from an image of the whole frame painted
  // once per gradient, weight and size: Cairo composites an image through
  // a path far faster than it evaluates a gradient there. The two most
  // recent are kept.
  struct GradientKey {
    float mX1 = 0.f, mY1 = 0.f, mX2 = 0.f, mY2 = 0.f, mWeight = 0.f;
    int mNStops = 0, mWidth = 0, mHeight = 0;
    IColorStop mStops[IPattern::kMaxStops] = {};
    bool operator==(const GradientKey& o) const;
  };
  struct GradientImage {
    GradientKey mKey;
    cairo_surface_t* mImage = nullptr;
    uint64_t mLastUse = 0;
  };
  cairo_surface_t* GradientImageFor(const IPattern& pattern, float weight);
  void ReleaseGradients();

  // Discs, rings and ring sectors (circle outlines and arcs, which are
  // strokes centred on their radius with butt caps) up to kMaxStampHalf
  // pixels from their centre are stamped from coverage masks cached per
  // shape and quarter-pixel offset: the many small round shapes of an
  // editor cost a composite each instead of a rasterisation.
  struct RoundShape {
    enum Kind : uint8_t { kDisc, kRing, kSector } mKind = kDisc;
    float mR = 0.f, mThickness = 0.f, mA1 = 0.f, mA2 = 0.f;
    uint8_t mQX = 0, mQY = 0;
    bool operator==(const RoundShape& o) const;
  };
  struct RoundShapeHash {
    size_t operator()(const RoundShape& s) const noexcept;
  };
  static constexpr int kMaxStampHalf = 80;
  static constexpr size_t kMaxStamps = 1024;
  static constexpr double kStampTolerance = 0.02;  // pixels
  static void RenderRoundShape(cairo_t* cr, double cx, double cy, const RoundShape& shape);
  void DrawRoundShape(const IColor& color, const IBlend* pBlend, float cx, float cy, RoundShape shape);
  void ReleaseStamps();
  std::unordered_map<RoundShape, cairo_surface_t*, RoundShapeHash> mStamps;

  cairo_surface_t* mSurface = nullptr;
  cairo_t* mContext = nullptr;
  GradientImage mGradients[2];
  uint64_t mGradientUses = 0;
  int mGradientsPainted = 0;
  bool mPathInvalid = false;
  std::map<std::string, std::unique_ptr<TrueTypeFont>, std::less<>> mFonts;
};

}  // namespace iplug::igraphics
