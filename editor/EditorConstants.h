// The editor's look: colours, blends, the graph's fill gradients, its drawing
// metrics and the layout numbers. Read-only from load time on, shared by every
// instance and editor; read on the main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "igraphics/IGraphicsStructs.h"

namespace ondulis::editor {

using iplug::igraphics::EBlend;
using iplug::igraphics::IBlend;
using iplug::igraphics::IColor;
using iplug::igraphics::IColorStop;
using iplug::igraphics::IPattern;

// Graph.
inline constexpr IColor GraphBackgroundColor{255, 50, 50, 50};
inline const IPattern CurveStrokeColor{IColor{255, 255, 255, 255}};
inline const IPattern HoverHighlightColor{IColor{255, 255, 226, 149}};
inline constexpr IColor ActivePointColor{255, 255, 50, 50};
inline constexpr IColor PointColor{255, 255, 255, 255};
inline constexpr IColor PointRingColor{255, 30, 30, 30};
inline constexpr IColor PlayheadColor{100, 255, 255, 255};
inline constexpr IColor GridColor{255, 255, 255, 255};
inline constexpr IColor CoordinateLabelColor{255, 255, 255, 255};

// Texts and panel.
inline constexpr IColor TextColor{255, 50, 50, 50};
inline constexpr IColor FooterTextColor{255, 214, 214, 214};
inline constexpr IColor PanelColor = iplug::igraphics::COLOR_GRAY;
inline constexpr IColor TextBackgroundColor = iplug::igraphics::COLOR_TRANSPARENT;

// Knobs.
inline constexpr IColor KnobTrackColor{255, 145, 145, 145};
inline constexpr IColor KnobValueArcColor{255, 214, 214, 214};
inline constexpr IColor KnobRingColor{255, 100, 100, 100};
inline constexpr IColor KnobPointerColor{255, 100, 100, 100};
inline constexpr IColor KnobValueBoxColor{255, 145, 145, 145};
inline constexpr IColor KnobValueHoverColor{10, 0, 0, 0};

// Switches.
inline constexpr IColor SwitchRingColor{255, 70, 70, 70};
inline constexpr IColor SwitchDotColor{255, 255, 226, 149};

// Blends: the weight scales the alpha of what is drawn.
inline constexpr IBlend GridBlend{EBlend::Default, 0.05f};
inline constexpr IBlend OpaqueBlend{EBlend::Default, 1.0f};
inline constexpr IBlend CoordinateLabelBlend{EBlend::Default, 0.5f};

// The curve fill's two colour stops (offsets 0 and 1), by EGraphColor.
struct GraphGradient {
  IColorStop mStart;
  IColorStop mEnd;
};
inline constexpr std::array<GraphGradient, 5> GraphGradients{{
    {{IColor{153, 176, 176, 176}, 0.0f}, {IColor{153, 120, 120, 120}, 1.0f}},  // Gray
    {{IColor{153, 255, 151, 205}, 0.0f}, {IColor{153, 214, 87, 240}, 1.0f}},   // Purple
    {{IColor{153, 96, 198, 241}, 0.0f}, {IColor{153, 114, 136, 217}, 1.0f}},   // Blue
    {{IColor{180, 249, 192, 107}, 0.0f}, {IColor{180, 245, 95, 107}, 1.0f}},   // Orange
    {{IColor{153, 154, 247, 94}, 0.0f}, {IColor{153, 67, 194, 102}, 1.0f}},    // Green
}};

// The graph's drawing metrics in window pixels. The three unnamed fields are
// copied with the rest; nothing reads them.
struct GraphStyle {
  double mMargin;
  double mCurveThickness;
  double mPointRadius;
  double mReserved1;
  double mReserved2;
  double mReserved3;
  double mPlayheadThickness;
};
inline constexpr GraphStyle EditorGraphStyle{10.0, 2.0, 5.0, 1.0, 1.0, 1.0, 1.0};

// The layout numbers Ondulis::PositionControls places the controls from.
struct LayoutMetricsRecord {
  struct Insets {
    float mLeft, mTop, mRight, mBottom;
  };
  int32_t mControlsHeight;
  int32_t mKnobWidth;
  int32_t mSwitchColumnWidth;
  float mKnobMargin;
  float mKnobTop;
  float mKnobSpacing;
  float mBottomMargin;
  Insets mTitleInsets;
  Insets mFooterInsets;
  int32_t mKnobTextSize;
  int32_t mTitleTextSize;
  int32_t mFooterTextSize;
  float mKnobArcThickness;
  float mSwitchRoundness;
  float mMidiTriggerSwitchTop;
  float mMidiTriggerSwitchInset;
  float mMidiTriggerSwitchBottom;
  float mSyncSwitchTop;
  float mSyncSwitchInset;
  float mSyncSwitchBottom;
};
inline constexpr LayoutMetricsRecord LayoutMetrics{
    110, 75, 120, 4.0f, 22.0f, 5.0f, 4.0f, {0.0f, 50.0f, 10.0f, 15.0f}, {0.0f, 75.0f, 10.0f, 0.0f},
    14,  23, 12,  3.0f, 0.5f,  20.0f, 5.0f, 45.0f, 45.0f, 5.0f, 20.0f};

}  // namespace ondulis::editor
