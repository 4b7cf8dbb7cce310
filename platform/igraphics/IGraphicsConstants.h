// Enumerations of the graphics layer. Header-only, no state; any thread.
#pragma once

namespace iplug::igraphics {

// Mouse cursor kinds; the numbers are those plug-ins pass (0 arrow, 3
// crosshair, 9 move).
enum class ECursor : int {
  ARROW = 0,
  IBEAM,
  WAIT,
  CROSS,
  UPARROW,
  SIZENWSE,
  SIZENESW,
  SIZEWE,
  SIZENS,
  SIZEALL,
  INO,
  HAND,
};

// Drag direction of a knob.
enum class EDirection : int { Vertical = 0, Horizontal };

// What dragging the corner resizer changes: the drawing scale, or the
// editor's width and height at a fixed scale.
enum class EUIResizerMode : int { Scale = 0, Size };

// Text alignment within a rectangle, or relative to a point.
enum class EAlign : int { Near = 0, Center = 1, Far = 2 };
enum class EVAlign : int { Top = 0, Middle = 1, Bottom = 2 };

// Compositing method of a blend; Default is source-over.
enum class EBlend : int { Default = 0, SrcOver = Default };

enum class EPatternType : int { Solid = 0, Linear };
// What a gradient shows beyond its end points: the end colours.
enum class EPatternExtend : int { Pad = 0 };

enum class EFillRule : int { Winding = 0, EvenOdd };
enum class ELineCap : int { Butt = 0, Round, Square };
enum class ELineJoin : int { Miter = 0, Round, Bevel };

// The colour slots of a vector control's style.
enum EVColor : int {
  kBG = 0,  // background
  kFG,      // foreground, off state
  kPR,      // pressed, on state
  kFR,      // frame
  kHL,      // highlight (mouse over)
  kSH,      // shadow
  kX1,      // extra
  kX2,
  kX3,
  kNumVColors
};

}  // namespace iplug::igraphics
