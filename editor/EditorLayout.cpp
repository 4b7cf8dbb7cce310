// The editor factory and the layout: the controls are created once per
// graphics context, in the order of the control list, and placed for the
// current size on every layout pass. Also the notices' receiving end.
// Main thread only.
#include <string>

#include "editor/BezierGraphControl.h"
#include "editor/CustomIVKnobControl.h"
#include "editor/CustomIVSwitchControl.h"
#include "editor/EditorConstants.h"
#include "igraphics/IGraphics.h"
#include "plugin/EditorSeam.h"
#include "plugin/Ondulis.h"
#include "plugin/PluginConfig.h"

namespace ondulis {

using editor::CustomIVKnobControl;
using editor::LayoutMetrics;
using iplug::igraphics::EAlign;
using iplug::igraphics::EDirection;
using iplug::igraphics::EVAlign;
using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;
using iplug::igraphics::ITextControl;

namespace {

constexpr int kEditorFps = 60;
constexpr float kEditorScale = 1.0f;
constexpr const char* kVersionText = "0.0.2";  // shown in the footer; not the plug-in's version number
constexpr float kCaptionTextSize = 16.0f;
constexpr float kSwitchTextSize = 15.0f;
constexpr float kCaptionTopDivisor = 5.0f;

constexpr const char* kSemiBold = "Montserrat-SemiBold";
constexpr const char* kExtraBold = "Montserrat-ExtraBold";

// Places a control: drawing and target rectangles, no pointer over it, then
// its resize notification.
void Place(IControl& control, const IRECT& r) { control.SetTargetAndDrawRECTs(r); }

// The text styles set here replace a control's whole style: font, size,
// colour and both alignments; the rest stays at the framework's defaults.
IText Style(float size, const char* font, const iplug::igraphics::IColor& color, EAlign align, EVAlign valign) {
  return IText(size, color, font, align, valign);
}

}  // namespace

CustomIVKnobControl* Ondulis::GetKnobForParam(int paramIdx) const {
  for (CustomIVKnobControl* knob : mKnobs)
    if (knob->GetParamIdx() == paramIdx) return knob;
  return nullptr;
}

void Ondulis::UpdateFrequencyKnobs(bool synced) {
  if (CustomIVKnobControl* knob = GetKnobForParam(EParam::SyncedFrequency)) knob->Hide(!synced);
  if (CustomIVKnobControl* knob = GetKnobForParam(EParam::HzFrequency)) knob->Hide(synced);
}

void Ondulis::PositionControls(IGraphics& g) {
  // Single precision throughout. Text and control sizes do not scale: the
  // graph stretches, title and footer follow the right edge, and the strip
  // of knobs, captions and switches keeps its columns.
  if (!mGraphControl) return;  // no controls of ours in this context
  const auto& m = LayoutMetrics;
  const float W = static_cast<float>(g.Width());
  const float H = static_cast<float>(g.Height());
  const float hg = H - static_cast<float>(m.mControlsHeight) - (m.mBottomMargin - m.mKnobTop);
  const IRECT strip(0.0f, hg, W, H);
  const float gap = m.mKnobSpacing - m.mKnobMargin;
  const float bottom = H - m.mBottomMargin;
  const float knobWidth = static_cast<float>(m.mKnobWidth);
  // Column i is 75 + i wide: its right edge carries the extra term i.
  auto columnLeft = [&](int i) { return knobWidth * static_cast<float>(i) + static_cast<float>(i + 1) * gap; };
  auto columnRight = [&](int i) {
    return knobWidth * static_cast<float>(i + 1) + static_cast<float>(i) + static_cast<float>(i + 1) * gap;
  };

  if (g.NControls() > 0) Place(*g.GetControl(0), IRECT(0.0f, 0.0f, W, H));
  Place(*mGraphControl, IRECT(0.0f, 0.0f, W, hg));

  mTitleText->SetText(Style(static_cast<float>(m.mTitleTextSize), kExtraBold, editor::TextColor, EAlign::Far, EVAlign::Top));
  Place(*mTitleText, IRECT(strip.mL + m.mTitleInsets.mLeft, strip.mT + m.mTitleInsets.mTop,
                           strip.mR - m.mTitleInsets.mRight, strip.mB - m.mTitleInsets.mBottom));
  mFooterText->SetText(
      Style(static_cast<float>(m.mFooterTextSize), kSemiBold, editor::FooterTextColor, EAlign::Far, EVAlign::Top));
  Place(*mFooterText, IRECT(strip.mL + m.mFooterInsets.mLeft, strip.mT + m.mFooterInsets.mTop,
                            strip.mR - m.mFooterInsets.mRight, strip.mB - m.mFooterInsets.mBottom));

  const IText knobText = Style(static_cast<float>(m.mKnobTextSize), kSemiBold, editor::TextColor, EAlign::Center, EVAlign::Bottom);
  for (CustomIVKnobControl* knob : mKnobs) {
    knob->SetText(knobText);
    knob->mArcThickness = m.mKnobArcThickness;
  }
  for (size_t i = 0; i < mKnobs.size(); ++i) {
    const int c = static_cast<int>(i);
    Place(*mKnobs[i], IRECT(columnLeft(c), hg + m.mKnobTop, columnRight(c), bottom));
  }
  // The two frequency knobs share one place; only one of them is shown.
  CustomIVKnobControl* synced = GetKnobForParam(EParam::SyncedFrequency);
  CustomIVKnobControl* hz = GetKnobForParam(EParam::HzFrequency);
  if (synced && hz) Place(*hz, synced->GetRECT());

  const IText captionText = Style(kCaptionTextSize, kSemiBold, editor::TextColor, EAlign::Center, EVAlign::Top);
  for (size_t i = 0; i < mKnobLabels.size(); ++i) {
    const int c = static_cast<int>(i);
    mKnobLabels[i]->SetText(captionText);
    Place(*mKnobLabels[i], IRECT(columnLeft(c), hg + m.mKnobTop / kCaptionTopDivisor, columnRight(c), bottom));
  }

  const int n = static_cast<int>(mKnobLabels.size());
  const float x0 = knobWidth * static_cast<float>(n) + static_cast<float>(n + 1) * gap;
  const float x1 = x0 + static_cast<float>(m.mSwitchColumnWidth);
  const IRECT captionRect = mKnobLabels.empty() ? IRECT(0.0f, hg + m.mKnobTop / kCaptionTopDivisor, 0.0f, bottom)
                                                : mKnobLabels.front()->GetRECT();
  const float top = captionRect.mT;
  const float captionBottom = captionRect.mB;
  const IText switchText = Style(kSwitchTextSize, kSemiBold, editor::TextColor, EAlign::Near, EVAlign::Middle);

  mMidiTriggerSwitch->SetRoundness(m.mSwitchRoundness);
  mMidiTriggerSwitch->SetText(switchText);
  Place(*mMidiTriggerSwitch, IRECT(x0 + m.mMidiTriggerSwitchInset, top + m.mMidiTriggerSwitchTop,
                                   x1 - m.mMidiTriggerSwitchInset, captionBottom - m.mMidiTriggerSwitchBottom));
  mSyncSwitch->SetRoundness(m.mSwitchRoundness);
  mSyncSwitch->SetText(switchText);
  Place(*mSyncSwitch, IRECT(x0 + m.mSyncSwitchInset, top + m.mSyncSwitchTop, x1 - m.mSyncSwitchInset,
                            captionBottom - m.mSyncSwitchBottom));
}

namespace editor {

IGraphics* MakeEditorGraphics(Ondulis& plugin) {
  const iplug::PluginConfig config = MakeConfig();
  IGraphics* g =
      iplug::igraphics::MakeGraphics(plugin, config.mEditorWidth, config.mEditorHeight, kEditorFps, kEditorScale);
  g->SetBundleID(config.mBundleId);
  g->SetSharedResourcesSubPath(kPluginName);  // the product name
  return g;
}

void ShowPlayhead(BezierGraphControl& graph, bool transportRunning, double phase, double shiftedPhase) {
  graph.mTransportRunning = transportRunning;
  graph.mPhase = phase;
  graph.mShiftedPhase = shiftedPhase;
}

void ShowShift(BezierGraphControl& graph, double shift) { graph.mShift = shift; }

void LayoutEditor(Ondulis& plugin, IGraphics* g) {
  if (!g) return;
  if (g->NControls() == 0) plugin.BuildEditorControls(*g);
  plugin.PositionControls(*g);
  plugin.mEditorBuilt = true;
}

}  // namespace editor

void Ondulis::BuildEditorControls(IGraphics& g) {
  const IRECT all(0.0f, 0.0f, static_cast<float>(g.Width()), static_cast<float>(g.Height()));
  ForgetEditorControls();

  for (int param : {EParam::Mix, EParam::Smooth, EParam::Shift, EParam::SyncedFrequency, EParam::HzFrequency}) {
    auto* knob = new CustomIVKnobControl(all, param, "", iplug::igraphics::DEFAULT_STYLE, false, false, -135.0f,
                                         135.0f, -135.0f, EDirection::Vertical, 4.0, 2.0f);
    knob->mArcThickness = 3.0f;
    knob->SetShowLabel(false);
    knob->SetFrameThickness(3.0f);
    knob->SetWidgetFrac(0.475f);
    mKnobs.push_back(knob);
  }
  for (const char* caption : {"Mix", "Smooth", "Shift", "Frequency"})
    mKnobLabels.push_back(new ITextControl(all, caption, iplug::igraphics::DEFAULT_TEXT, editor::TextBackgroundColor, false));
  mTitleText = new ITextControl(all, "Ondulis", iplug::igraphics::DEFAULT_TEXT, editor::TextBackgroundColor, false);
  const std::string footer = std::string(kProductWebAddress) + " | " + "V" + kVersionText;
  mFooterText = new ITextControl(all, footer.c_str(), iplug::igraphics::DEFAULT_TEXT, editor::TextBackgroundColor, false);
  mGraphControl = new editor::BezierGraphControl(all, mController, editor::EditorGraphStyle,
                                                 GetParam(EParam::Shift)->Value());
  mSyncSwitch = new editor::CustomIVSwitchControl(all, "Sync", EParam::Mode);
  mMidiTriggerSwitch = new editor::CustomIVSwitchControl(all, "MIDI trigger", EParam::MidiTrigger);

  // A font that cannot be loaded is not reported: its texts draw nothing.
  g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  g.LoadFont("Montserrat-SemiBold", "Montserrat-SemiBold.ttf");
  g.LoadFont("Montserrat-ExtraBold", "Montserrat-ExtraBold.ttf");

  g.AttachCornerResizer(iplug::igraphics::EUIResizerMode::Size, true);
  g.AttachPanelBackground(editor::PanelColor);
  g.AttachControl(mGraphControl, iplug::kNoTag, "");
  g.AttachControl(mTitleText, iplug::kNoTag, "");
  g.AttachControl(mFooterText, iplug::kNoTag, "");
  for (CustomIVKnobControl* knob : mKnobs) g.AttachControl(knob, iplug::kNoTag, "");
  for (ITextControl* caption : mKnobLabels) g.AttachControl(caption, iplug::kNoTag, "");
  g.AttachControl(mSyncSwitch, iplug::kNoTag, "");
  g.AttachControl(mMidiTriggerSwitch, iplug::kNoTag, "");

  UpdateFrequencyKnobs(GetParam(EParam::Mode)->Value() >= 0.5);
}

}  // namespace ondulis
