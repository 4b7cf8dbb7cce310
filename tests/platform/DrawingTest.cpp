// What the graphics context draws, read back from its pixels: fills and
// blended alpha, gradients, arcs, stroke widths, the grid, text placement,
// and the inputs that must draw nothing.
#include <cairo.h>

#include <cstdio>
#include <fstream>

#include "GraphicsTestSupport.h"
#include "igraphics/IGraphicsCairo.h"

namespace gfxtest {
namespace {

// Passed by address into draw closures that run again on later repaints, so it lives at namespace
// scope rather than inside a test.
constexpr IBlend kHalf(EBlend::Default, 0.5f);

// Shared fixture: a test hands Open a closure, then reads pixels back from the graphics it
// returns. The closure is kept and runs again on later repaints, so whatever it captures by
// reference must stay alive while frames are drawn.
class DrawingTest : public ::testing::Test {
 protected:
  // Opens an editor whose layout puts a panel of `background` under one
  // control that runs `draw`; opening paints it.
  IGraphics& Open(const IColor& background, std::function<void(IGraphics&)> draw) {
    // The layout has to be in place before OpenWindow, because opening builds the controls and
    // paints the first frame from it.
    dlg.mLayout = [background, draw](IGraphics* g) {
      // A layout run again, as after a resize, finds its controls attached and leaves; without
      // this a second panel and a second DrawControl would be stacked on the first.
      if (g->NControls() > 0) return;
      g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
      g->AttachPanelBackground(background);
      g->AttachControl(new DrawControl(g->GetBounds(), draw));
    };
    IGraphics* g = dlg.OpenWindow();
    // A reference cannot stand for a missing window, and ASSERT macros need a function returning
    // void, so a failed open throws and GoogleTest reports it as a failure of the calling test.
    if (!g) throw std::runtime_error("no editor");
    return *g;
  }
  // Runs after a failed ASSERT too, so a test that stops early still closes its editor.
  void TearDown() override { dlg.CloseWindow(); }

  SceneDelegate dlg;
};

TEST_F(DrawingTest, FillsComposeSourceOverAndTheBlendWeightScalesAlpha) {
  IGraphics& g = Open(COLOR_GRAY, [](IGraphics& g) {
    g.FillRect(IColor(255, 10, 200, 30), IRECT(10, 10, 50, 50));
    g.FillRect(COLOR_WHITE, IRECT(60, 10, 100, 50), &kHalf);
    g.FillRect(IColor(100, 255, 255, 255), IRECT(110, 10, 150, 50));
    g.FillRect(IColor(100, 255, 255, 255), IRECT(160, 10, 200, 50), &kHalf);
    g.FillCircle(COLOR_BLACK, 250, 30, 15, &kHalf);
  });
  EXPECT_TRUE(ColorNear(g.GetPixel(5, 5), COLOR_GRAY, 0));
  EXPECT_TRUE(ColorNear(g.GetPixel(30, 30), IColor(255, 10, 200, 30), 0));
  // 255 x w + 127 x (1 - w) with w the colour's alpha times the weight.
  EXPECT_TRUE(ColorNear(g.GetPixel(80, 30), IColor(255, 191, 191, 191), 1));
  // Alpha 100/255 gives w = 0.392: 255 x 0.392 + 127 x 0.608 = 177.
  EXPECT_TRUE(ColorNear(g.GetPixel(130, 30), IColor(255, 177, 177, 177), 1));
  // Alpha and weight multiply: w = 0.392 x 0.5 = 0.196, so 255 x 0.196 + 127 x 0.804 = 152.
  EXPECT_TRUE(ColorNear(g.GetPixel(180, 30), IColor(255, 152, 152, 152), 1));
  // Black adds nothing and keeps half of the background: 127 x 0.5 = 63.5, hence the tolerance of
  // 1.
  EXPECT_TRUE(ColorNear(g.GetPixel(250, 30), IColor(255, 63, 63, 63), 1));
}

TEST_F(DrawingTest, LinearGradientRunsThroughItsStopsAndPadsBeyondItsEnds) {
  IGraphics& g = Open(COLOR_BLACK, [](IGraphics& g) {
    // The axis runs from x = 100 to 300 while the rectangle filled with it spans 50 to 350, which
    // leaves 50 pixels of padding to probe at either end.
    const IPattern p = IPattern::CreateLinearGradient(100, 0, 300, 0, {{IColor(255, 255, 0, 0), 0.f}, {IColor(255, 0, 0, 255), 1.f}});
    g.PathRect(IRECT(50, 100, 350, 140));
    g.PathFill(p);
    // The same under half weight, from top to bottom.
    const IPattern v = IPattern::CreateLinearGradient(0, 200, 0, 300, {{COLOR_WHITE, 0.f}, {COLOR_WHITE, 1.f}});
    g.PathRect(IRECT(400, 200, 450, 300));
    g.PathFill(v, IFillOptions(), &kHalf);
  });
  EXPECT_TRUE(ColorNear(g.GetPixel(100, 120), IColor(255, 255, 0, 0), 3)) << "start";
  // The centre of pixel 200 is at 200.5, so t = 100.5 / 200 = 0.5025: red 255 x 0.4975 = 127 and
  // blue 255 x 0.5025 = 128.
  EXPECT_TRUE(ColorNear(g.GetPixel(200, 120), IColor(255, 127, 0, 128), 3)) << "middle";
  EXPECT_TRUE(ColorNear(g.GetPixel(299, 120), IColor(255, 0, 0, 255), 3)) << "end";
  // Past an end the nearest stop's colour is repeated unmixed, so the tolerance is 0 here, unlike
  // the interpolated pixels above.
  EXPECT_TRUE(ColorNear(g.GetPixel(60, 120), IColor(255, 255, 0, 0), 0)) << "padded before the start";
  EXPECT_TRUE(ColorNear(g.GetPixel(340, 120), IColor(255, 0, 0, 255), 0)) << "padded after the end";
  // Both stops are white, so the place along the axis cannot matter: half of 255 over black is
  // 128. A weight missing from one stop would show as a brighter middle.
  EXPECT_TRUE(ColorNear(g.GetPixel(425, 250), IColor(255, 128, 128, 128), 1)) << "blend weight on every stop";
}

// Ink at a distance d from (200, 200) along an angle (degrees from twelve
// o'clock, clockwise), as the red channel of the pixel there.
int InkAt(const IGraphics& g, float angleDeg, float d) {
  // Degrees to radians; with zero at twelve o'clock, x then goes with the sine and y with minus
  // the cosine, since y grows downwards. At 45 degrees and d = 38.5 both offsets are 27.2, which
  // gives pixel (227, 172).
  const double a = angleDeg * 3.14159265358979 / 180.0;
  return g.GetPixel(static_cast<int>(std::floor(200 + d * std::sin(a))), static_cast<int>(std::floor(200 - d * std::cos(a)))).R;
}

TEST_F(DrawingTest, ArcRunsClockwiseFromTwelveOClockWithItsStrokeCentredOnTheRadius) {
  struct Case {
    float a1, a2;
    std::vector<float> inked, empty;  // angles
  };
  // Where a2 is below a1 the arc goes on clockwise through a full turn: 90 to -90 means 90 to 270,
  // by way of 180. The last case sweeps 270 degrees and leaves a gap of 90 centred on six o'clock,
  // so 180 is its one empty probe.
  const Case cases[] = {
      {-90.f, 90.f, {-45.f, 0.f, 45.f}, {135.f, 180.f, -135.f}},   // over the top
      {90.f, -90.f, {135.f, 180.f, -135.f}, {-45.f, 0.f, 45.f}},   // clockwise past six o'clock
      {-135.f, 135.f, {-90.f, 0.f, 90.f}, {180.f}},                // a knob's track
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a1 << " to " << c.a2);
    // A new window for each case keeps the previous arc's ink out of the probes. On the first pass
    // no window is open yet, so closing has to tolerate that.
    dlg.CloseWindow();
    IGraphics& g = Open(COLOR_BLACK, [c](IGraphics& g) { g.DrawArc(COLOR_WHITE, 200, 200, 40, c.a1, c.a2, nullptr, 6); });
    for (float a : c.inked) {
      // The band spans radii 37 to 43.
      EXPECT_GT(InkAt(g, a, 38.5f), 200) << a;
      EXPECT_GT(InkAt(g, a, 41.5f), 200) << a;
      // Radii 35 and 45 lie 2 pixels outside the band. A pixel is at most 1.42 across, so even an
      // antialiased edge cannot touch these and exactly 0 is required.
      EXPECT_EQ(InkAt(g, a, 35.f), 0) << a;
      EXPECT_EQ(InkAt(g, a, 45.f), 0) << a;
    }
    for (float a : c.empty) EXPECT_EQ(InkAt(g, a, 40.f), 0) << a;
  }
  dlg.CloseWindow();
  // Equal angles mean an empty sweep to DrawArc, not a full circle; the whole frame is searched
  // with tolerance 0 so that a stray cap or hairline would show.
  IGraphics& g = Open(COLOR_BLACK, [](IGraphics& g) { g.DrawArc(COLOR_WHITE, 200, 200, 40, 30, 30, nullptr, 6); });
  EXPECT_TRUE(InkBox(g, g.GetBounds(), COLOR_BLACK, 0).Empty()) << "an arc from a to a draws nothing";
}

// Round shapes are stamped from cached masks; they must look as Cairo draws
// them directly: a disc filled, an outline and an arc stroked with butt caps.
TEST_F(DrawingTest, RoundShapesMatchCairosOwnStrokesAndFills) {
  struct Shape {
    const char* name;
    float cx, cy, r, w, a1, a2;  // w 0: a disc; a1 == a2: a full circle
  };
  // Fractional centres make the stamps land between pixels. The last shape has a stroke wider than
  // its radius allows: 4 - 10 / 2 = -1, so its inner edge crosses the centre. The shapes stand far
  // enough apart that the windows compared below never overlap.
  const Shape shapes[] = {
      {"disc", 100.25f, 100.75f, 5.f, 0.f, 0.f, 0.f},        {"big disc", 300.5f, 100.f, 18.f, 0.f, 0.f, 0.f},
      {"outline", 100.f, 250.5f, 5.f, 1.f, 0.f, 0.f},         {"thick outline", 300.75f, 250.25f, 18.f, 3.f, 0.f, 0.f},
      {"track arc", 500.f, 100.f, 28.f, 6.f, -135.f, 135.f},  {"value arc", 500.5f, 250.f, 28.f, 6.f, -135.f, 12.5f},
      {"arc past the centre", 500.f, 380.f, 4.f, 10.f, -90.f, 45.f},
  };
  IGraphics& g = Open(COLOR_BLACK, [&shapes](IGraphics& g) {
    for (int pass = 0; pass < 2; ++pass)  // the second pass comes from the cache
      for (const Shape& s : shapes) {
        // Width 0 picks the filled disc and equal angles the full outline, the same choices the
        // reference loop below makes; the two must stay in step.
        if (s.w == 0.f) g.FillCircle(COLOR_WHITE, s.cx, s.cy, s.r);
        else if (s.a1 == s.a2) g.DrawCircle(COLOR_WHITE, s.cx, s.cy, s.r, nullptr, s.w);
        else g.DrawArc(COLOR_WHITE, s.cx, s.cy, s.r, s.a1, s.a2, nullptr, s.w);
      }
  });
  // The reference has the frame's own size, so the same x and y address the same pixel in both
  // images.
  cairo_surface_t* ref = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(ref);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_tolerance(cr, 0.02);  // curves as near their true shape as the stamps'
  // Drawn twice as well, because a second pass darkens or lightens the antialiased edges: white
  // with coverage 0.5 over black gives 0.5 after one pass and 0.75 after two.
  for (int pass = 0; pass < 2; ++pass)
    for (const Shape& s : shapes) {
      const double pi = 3.141592653589793;
      if (s.w == 0.f) {
        cairo_arc(cr, s.cx, s.cy, s.r, 0, 2 * pi);
        // Filling, like stroking below, also clears the path. Otherwise the next cairo_arc would
        // be joined to this shape by a straight line.
        cairo_fill(cr);
        continue;
      }
      cairo_set_line_width(cr, s.w);
      // Cairo measures its angles in radians from three o'clock, so the arc call below takes 90
      // degrees off: -135 to 135 becomes -225 to 45. Positive angles run clockwise in both, as y
      // points down.
      if (s.a1 == s.a2) cairo_arc(cr, s.cx, s.cy, s.r, 0, 2 * pi);
      else cairo_arc(cr, s.cx, s.cy, s.r, (s.a1 - 90) * pi / 180, (s.a2 - 90) * pi / 180);
      cairo_stroke(cr);
    }
  cairo_destroy(cr);
  // Cairo requires a flush before the pixels are read directly, since drawing may still be
  // pending.
  cairo_surface_flush(ref);
  const unsigned char* data = cairo_image_surface_get_data(ref);
  const int stride = cairo_image_surface_get_stride(ref);
  // Discs are Cairo's own fills, stamped: equal but for rounding. Outlines
  // and arcs are filled as the rings and sectors a centred stroke covers,
  // which Cairo's stroker builds from other chords: the same ink, within a
  // small part of a pixel at any edge pixel.
  for (const Shape& s : shapes) {
    int worst = 0, inked = 0;
    long sumActual = 0, sumExpected = 0;
    // The ink ends at r + w / 2, so this leaves a margin in which misplaced ink is compared too:
    // for r = 28 and w = 6 the ink ends at 31 and the window at 37.
    const int reach = static_cast<int>(s.r + s.w) + 3;
    for (int y = static_cast<int>(s.cy) - reach; y <= static_cast<int>(s.cy) + reach; ++y)
      for (int x = static_cast<int>(s.cx) - reach; x <= static_cast<int>(s.cx) + reach; ++x) {
        // White on black puts the same value in the three colour channels, so comparing one of
        // them is enough. The stride, not the width, steps from row to row, as Cairo may pad rows.
        const int expected = data[y * stride + x * 4];  // blue of ARGB in memory order
        const int actual = g.GetPixel(x, y).B;
        worst = std::max(worst, std::abs(expected - actual));
        inked += actual > 128;
        sumActual += actual;
        sumExpected += expected;
      }
    // Bounds the single worst pixel: 2 levels for discs, where rounding alone may differ, and 6
    // for rings and sectors.
    EXPECT_LE(worst, s.w == 0.f ? 2 : 6) << s.name;
    // Catches what the per-pixel limit lets through: edges that are all slightly too heavy or too
    // light add up to more than half a percent of the total ink.
    EXPECT_NEAR(static_cast<double>(sumActual), static_cast<double>(sumExpected), 0.005 * sumExpected) << s.name;
    // Keeps two blank images from passing as a match.
    EXPECT_GT(inked, 10) << s.name;
  }
  // Released after the comparisons, because data points into this surface.
  cairo_surface_destroy(ref);
}

TEST_F(DrawingTest, StrokesAreCentredOnTheirPathAtTheirWidth) {
  IGraphics& g = Open(COLOR_BLACK, [](IGraphics& g) {
    g.DrawLine(COLOR_WHITE, 50, 300, 250, 300, nullptr, 4);
    g.PathMoveTo(300, 300);
    g.PathLineTo(500, 300);
    g.PathStroke(IPattern(COLOR_WHITE), 6);
    g.DrawCircle(COLOR_WHITE, 100, 100, 30, nullptr, 2);
    g.DrawRadialLine(COLOR_WHITE, 400, 100, 90, 10, 40, nullptr, 2);
  });
  // Whole coordinates with an even width put the stroke's edges on pixel borders: 300 - 2 to 300 +
  // 2 covers rows 298 to 301 fully, and rows 297 and 302 not at all.
  for (int y = 298; y <= 301; ++y) EXPECT_EQ(g.GetPixel(150, y).R, 255) << y;
  EXPECT_EQ(g.GetPixel(150, 297).R, 0);
  EXPECT_EQ(g.GetPixel(150, 302).R, 0);
  // Width 6 on the same centre line covers 297 to 303, that is rows 297 to 302, through the path
  // calls this time instead of DrawLine.
  for (int y = 297; y <= 302; ++y) EXPECT_EQ(g.GetPixel(400, y).R, 255) << y;
  EXPECT_EQ(g.GetPixel(400, 296).R, 0);
  EXPECT_EQ(g.GetPixel(400, 303).R, 0);
  EXPECT_EQ(g.GetPixel(150, 310).R, 0) << "butt caps: nothing past the ends";
  // The line ends at x = 250. A square cap would add half the width, 2 pixels, and ink column 251.
  EXPECT_EQ(g.GetPixel(251, 300).R, 0);
  // Circle outline of width 2 on r = 30: radii 29 to 31.
  EXPECT_GE(g.GetPixel(100, 70).R, 250);
  // Row 67 covers distances 32 to 33 from the centre and row 72 covers 27 to 28, both clear of the
  // ring.
  EXPECT_EQ(g.GetPixel(100, 67).R, 0);
  EXPECT_EQ(g.GetPixel(100, 72).R, 0);
  // Radial line at three o'clock from radius 10 to 40.
  EXPECT_EQ(g.GetPixel(425, 100).R, 255);
  // The line spans x = 410 to 440, so 405 is still inside the inner radius and 445 is past the
  // outer one.
  EXPECT_EQ(g.GetPixel(405, 100).R, 0);
  EXPECT_EQ(g.GetPixel(445, 100).R, 0);
}

TEST_F(DrawingTest, GridDrawsOnlyItsInnerLines) {
  IGraphics& g = Open(COLOR_BLACK, [](IGraphics& g) {
    // Spacing 25 in a box from 100 to 200 puts lines at 125, 150 and 175; 100 and 200 are edges
    // and get none.
    g.DrawGrid(COLOR_WHITE, IRECT(100, 100, 200, 200), 25, 25, nullptr, 1);
    // One spacing of exactly 1 and one below it, so the limit itself is covered.
    g.DrawGrid(COLOR_WHITE, IRECT(300, 100, 400, 200), 1, 0.5f, nullptr, 1);
  });
  // A line of width 1 centred on x = 125 covers half of column 124 and half of 125, so both read
  // about 128. Row 110 lies between horizontal lines, which keeps them out of the reading.
  for (int x : {124, 125, 149, 150, 174, 175}) EXPECT_NEAR(g.GetPixel(x, 110).R, 128, 2) << x;
  for (int y : {124, 125, 149, 150, 174, 175}) EXPECT_NEAR(g.GetPixel(110, y).R, 128, 2) << y;
  for (int x : {99, 100, 112, 199, 200}) EXPECT_EQ(g.GetPixel(x, 110).R, 0) << "no line on an edge, x " << x;
  for (int y : {99, 100, 112, 199, 200}) EXPECT_EQ(g.GetPixel(110, y).R, 0) << "no line on an edge, y " << y;
  EXPECT_TRUE(InkBox(g, IRECT(290, 90, 410, 210), COLOR_BLACK, 0).Empty()) << "spacings of 1 or less draw nothing";
}

TEST_F(DrawingTest, TextInkLiesInsideItsRectangleWhereTheAlignmentPutsIt) {
  struct Cell {
    EAlign h;
    EVAlign v;
    IRECT r;
  };
  std::vector<Cell> cells;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      cells.push_back({static_cast<EAlign>(i), static_cast<EVAlign>(j),
                       IRECT(15.f + 210 * i, 20.f + 140 * j, 205.f + 210 * i, 120.f + 140 * j)});
  IGraphics& g = Open(COLOR_WHITE, [cells](IGraphics& g) {
    for (const Cell& c : cells) g.DrawText(IText(20, COLOR_BLACK, "Roboto-Regular", c.h, c.v), "Hamburg", c.r);
  });
  for (const Cell& c : cells) {
    SCOPED_TRACE(testing::Message() << "align " << static_cast<int>(c.h) << ", valign " << static_cast<int>(c.v));
    // Looks 9 pixels past the cell so that spilled ink is seen. The gap between neighbouring cells
    // is 20 wide, so even two padded searches stay apart.
    const IRECT ink = InkBox(g, c.r.GetPadded(9), COLOR_WHITE);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.mL, c.r.mL);
    EXPECT_LE(ink.mR, c.r.mR);
    EXPECT_GE(ink.mT, c.r.mT);
    EXPECT_LE(ink.mB, c.r.mB);
    // Bounds on the width of the whole word: missing glyphs make it too narrow, wrong spacing or
    // size too wide.
    EXPECT_GT(ink.W(), 60.f);
    EXPECT_LT(ink.W(), 90.f);
    switch (c.h) {
      case EAlign::Near: EXPECT_LE(ink.mL - c.r.mL, 3.f); break;
      case EAlign::Center: EXPECT_NEAR(ink.MW(), c.r.MW(), 2.f); break;
      case EAlign::Far: EXPECT_LE(c.r.mR - ink.mR, 3.f); break;
    }
    switch (c.v) {
      // Looser than the bottom limit, since a font usually keeps some room above its capitals,
      // while the descender of the g reaches down towards the lower edge.
      case EVAlign::Top: EXPECT_LE(ink.mT - c.r.mT, 6.f); break;
      case EVAlign::Middle: EXPECT_NEAR(ink.MH(), c.r.MH(), 3.f); break;
      case EVAlign::Bottom: EXPECT_LE(c.r.mB - ink.mB, 3.f); break;
    }
  }
}

TEST_F(DrawingTest, TextAtAPointPutsItsLeftEndAndBottomThere) {
  IGraphics& g = Open(COLOR_BLACK, [](IGraphics& g) {
    g.DrawText(IText(14, COLOR_WHITE, "Roboto-Regular", EAlign::Near, EVAlign::Bottom), "25.00 / 50.00", 100, 400);
    // The alignment decides which part of the text the point fixes: here the right end and the
    // top, above the left end and the bottom.
    g.DrawText(IText(14, COLOR_WHITE, "Roboto-Regular", EAlign::Far, EVAlign::Top), "12.50", 500, 100);
  });
  // The search box reaches 20 pixels left of and below the point, so ink on the wrong side would
  // stretch the result and fail the limits.
  const IRECT a = InkBox(g, IRECT(80, 370, 300, 420), COLOR_BLACK);
  ASSERT_FALSE(a.Empty());
  EXPECT_GE(a.mL, 100.f);
  EXPECT_LE(a.mL, 102.f);
  EXPECT_LE(a.mB, 400.f);
  // The text has no descenders, so its ink stops a little above the bottom edge: up to 6 pixels
  // are allowed.
  EXPECT_GE(a.mB, 394.f);
  const IRECT b = InkBox(g, IRECT(400, 80, 520, 130), COLOR_BLACK);
  ASSERT_FALSE(b.Empty());
  EXPECT_LE(b.mR, 500.f);
  EXPECT_GE(b.mR, 498.f);
  EXPECT_GE(b.mT, 100.f);
  EXPECT_LE(b.mT, 104.f);
}

TEST_F(DrawingTest, GlyphsAreRasterisedOncePerSize) {
  IGraphics& g = Open(COLOR_WHITE, [](IGraphics& g) {
    // The same text on twenty rows: the count must grow with distinct glyphs, not with the number
    // of draws.
    for (int i = 0; i < 20; ++i) g.DrawText(IText(14), "100 %", IRECT(0, 20.f * i, 200, 20.f * i + 20));
    g.DrawText(IText(23), "100 %", IRECT(300, 0, 600, 40));
  });
  auto& cairo = dynamic_cast<IGraphicsCairo&>(g);
  // Taken after the opening frame, so it already holds what both sizes needed. The four glyphs are
  // 1, 0, the space and the percent sign.
  const int first = cairo.NGlyphsRasterised();
  EXPECT_GT(first, 0);
  EXPECT_LE(first, 2 * 4 * 4) << "four glyphs at two sizes, at most four offsets each";
  for (int i = 0; i < 5; ++i) {
    // Marks the whole frame for repainting, so the texts are drawn again; a frame with nothing to
    // do would leave the count unchanged and prove nothing.
    g.SetAllDirty();
    ASSERT_TRUE(g.DrawFrame());
  }
  EXPECT_EQ(cairo.NGlyphsRasterised(), first);
}

TEST_F(DrawingTest, AGradientIsPaintedOncePerColoursWeightAndSize) {
  IColor end(255, 0, 0, 255);
  // Captures end by reference on purpose: assigning to it later changes what the next repaint
  // draws. The pattern is built anew in each call, so reuse has to go by its contents, not by the
  // object.
  IGraphics& g = Open(COLOR_BLACK, [&end](IGraphics& g) {
    g.PathRect(IRECT(50, 100, 350, 140));
    g.PathFill(IPattern::CreateLinearGradient(100, 0, 300, 0, {{IColor(255, 255, 0, 0), 0.f}, {end, 1.f}}));
  });
  auto& cairo = dynamic_cast<IGraphicsCairo&>(g);
  EXPECT_EQ(cairo.NGradientsPainted(), 1);
  for (int i = 0; i < 3; ++i) {
    g.SetAllDirty();
    g.DrawFrame();
  }
  EXPECT_EQ(cairo.NGradientsPainted(), 1);
  end = IColor(255, 0, 255, 0);  // another colour: painted anew, and shown
  g.SetAllDirty();
  g.DrawFrame();
  EXPECT_EQ(cairo.NGradientsPainted(), 2);
  EXPECT_TRUE(ColorNear(g.GetPixel(299, 120), end, 3));
  g.Resize(700, 500);  // another size: painted anew
  // No DrawFrame comes between, so the resize itself has repainted the frame.
  EXPECT_EQ(cairo.NGradientsPainted(), 3);
  EXPECT_TRUE(ColorNear(g.GetPixel(299, 120), end, 3));
}

TEST_F(DrawingTest, BadInputDrawsNothingAndNeverReachesCairo) {
  const float nan = std::nanf(""), inf = INFINITY;
  std::string garbage = ::testing::TempDir() + "/not-a-font.ttf";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // LoadFont opens it.
  std::ofstream(garbage) << "this is not a font file at all, just text standing in for one";
  std::string truncated = ::testing::TempDir() + "/truncated.ttf";
  {
    std::ifstream in(FontDir() + "/Roboto-Regular.ttf", std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes sure that the real font was read; from an empty string the truncated file would merely
    // be a second kind of garbage.
    ASSERT_GT(bytes.size(), 4096u);
    // Keeps the first third: the file still begins like a font, but the data further on is cut
    // off.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
  }
  // Starts as the opposite of what is expected, so a LoadFont that never ran fails the checks too.
  bool loaded[4] = {true, true, true, false};
  IGraphics& g = Open(COLOR_BLACK, [&](IGraphics& g) {
    loaded[0] = g.LoadFont("Missing", "No-Such-Font.ttf");
    loaded[1] = g.LoadFont("Garbage", garbage.c_str());
    loaded[2] = g.LoadFont("Truncated", truncated.c_str());
    loaded[3] = g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    g.FillRect(COLOR_WHITE, IRECT(nan, 0, 100, 100));
    g.FillRect(COLOR_WHITE, IRECT(0, 0, inf, 100));
    g.FillRect(COLOR_WHITE, IRECT(10, 10, 10, 50));   // zero width
    g.FillRect(COLOR_WHITE, IRECT(50, 50, 10, 10));   // negative
    g.DrawLine(COLOR_WHITE, 0, 0, inf, 100);
    g.DrawLine(COLOR_WHITE, 0, 0, 100, 100, nullptr, nan);
    g.DrawArc(COLOR_WHITE, 100, 100, 40, nan, 90);
    g.DrawCircle(COLOR_WHITE, 100, 100, nan);
    g.FillCircle(COLOR_WHITE, 100, 100, -5);
    g.DrawRadialLine(COLOR_WHITE, 100, 100, inf, 10, 20);
    g.DrawGrid(COLOR_WHITE, IRECT(0, 0, 600, 400), nan, 10);
    // Finite but absurd: Cairo would flatten these curves forever.
    g.DrawArc(COLOR_WHITE, -5, 200, 1193, 260, 1316, nullptr, 1e30f);
    g.DrawCircle(COLOR_WHITE, 100, 100, 1e30f);
    g.FillCircle(COLOR_WHITE, 1e30f, 100, 5);
    g.DrawLine(COLOR_WHITE, 0, 0, 1e30f, 100);
    // One bad point spoils the whole path: filling the points that remain would also be wrong, and
    // the region searched below would show it.
    g.PathMoveTo(10, 10);
    g.PathLineTo(nan, 200);
    g.PathLineTo(200, 10);
    g.PathFill(IPattern(COLOR_WHITE));
    g.PathMoveTo(10, 10);
    g.PathLineTo(200, 200);
    g.PathStroke(IPattern(COLOR_WHITE), inf);
    const IText roboto(20, COLOR_WHITE);
    g.DrawText(roboto, "", IRECT(0, 0, 300, 100));
    g.DrawText(roboto, nullptr, IRECT(0, 0, 300, 100));
    g.DrawText(roboto, "x", IRECT(0, 0, 0, 0));
    g.DrawText(roboto, "x", nan, 10);
    g.DrawText(IText(nan, COLOR_WHITE), "x", IRECT(0, 0, 300, 100));
    for (const char* font : {"Missing", "Garbage", "Truncated", "Never-Registered"})
      g.DrawText(IText(20, COLOR_WHITE, font), "text", IRECT(0, 0, 300, 100));
    // Bytes ff and fe never occur in UTF-8, and e2 82 begins a sequence of three bytes whose last
    // is missing. This call and the two after it do leave ink, so they stay below y = 300, outside
    // the area checked for being blank.
    g.DrawText(roboto, "\xff\xfe broken UTF-8 \xe2\x82", IRECT(0, 300, 300, 400));  // draws, never crashes
    g.DrawArc(COLOR_WHITE, 500, 380, 40, -1e30f, 1e30f);  // finite angles: a full turn, drawn at once
    g.FillRect(COLOR_WHITE, IRECT(-1e30f, 440, 1e30f, 1e30f));  // cut to the sane range, then filled
  });
  EXPECT_FALSE(loaded[0]);
  EXPECT_FALSE(loaded[1]);
  EXPECT_FALSE(loaded[2]);
  EXPECT_TRUE(loaded[3]);
  EXPECT_TRUE(InkBox(g, IRECT(0, 0, 650, 300), COLOR_BLACK, 0).Empty());
  // The counterpart of the blank check: bad input must not have stopped the drawing calls that
  // came after it.
  EXPECT_FALSE(InkBox(g, IRECT(0, 300, 650, 450), COLOR_BLACK, 0).Empty());
  // With the corner at the other end of the strip below, shows that the clamped rectangle still
  // covers the full width.
  EXPECT_TRUE(ColorNear(g.GetPixel(0, 449), COLOR_WHITE, 0));
  EXPECT_TRUE(ColorNear(g.GetPixel(649, 440), COLOR_WHITE, 0));
  IRECT r(0, 0, 100, 20);
  EXPECT_EQ(g.MeasureText(IText(20, COLOR_WHITE, "Missing"), "text", r), 0.f);
}

TEST_F(DrawingTest, PngHoldsTheFrame) {
  IGraphics& g = Open(COLOR_GRAY, [](IGraphics& g) { g.FillRect(IColor(255, 10, 200, 30), IRECT(10, 10, 50, 50)); });
  const std::string path = ::testing::TempDir() + "/frame.png";
  ASSERT_TRUE(g.WritePNG(path.c_str()));
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  // Cairo returns an error surface rather than null when a file cannot be read, so the status has
  // to be checked before the pixels are used.
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png), kWidth);
  EXPECT_EQ(cairo_image_surface_get_height(png), kHeight);
  const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(png) +
                                                     20 * cairo_image_surface_get_stride(png)) + 20;
  // Read as a whole 32-bit word, so the byte order of the machine does not matter: alpha FF, red
  // 0A = 10, green C8 = 200, blue 1E = 30.
  EXPECT_EQ(*px, 0xFF0AC81Eu);
  cairo_surface_destroy(png);
  EXPECT_FALSE(g.WritePNG("/nonexistent-dir/frame.png"));
  EXPECT_FALSE(g.WritePNG(nullptr));

  std::vector<uint8_t> rgba(static_cast<size_t>(kWidth * kHeight * 4));
  g.CopyRGBA(rgba.data());
  // Rows are packed without padding here, four bytes to a pixel, and the bytes come as red, green,
  // blue, alpha.
  const uint8_t* p = &rgba[(20 * kWidth + 20) * 4];
  EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{10, 200, 30, 255}));
}

}  // namespace
}  // namespace gfxtest
