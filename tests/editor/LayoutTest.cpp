// The editor's layout: every control's rectangle at the creation size, the
// largest and the smallest size; re-layout on resize; closing and reopening;
// which frequency knob Mode shows, at opening and through the notice.
#include <array>
#include <ostream>
#include <string>
#include <thread>

#include "EditorFixture.h"

namespace ondulis {
namespace {

struct LayoutCase {
  const char* mName;
  int mWidth, mHeight;
  // Expected rectangles, written out from the layout numbers by hand.
  IRECT mGraph, mTitle, mFooter;
  std::array<IRECT, 5> mKnobs;  // Mix, Smooth, Shift, Synced, Hz (Hz shares Synced's place)
  std::array<IRECT, 4> mCaptions;
  IRECT mMidiSwitch, mSyncSwitch;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.mName; }

// Knob columns: left 76 i + 1, right 77 i + 76; the strip's y offset is the
// graph's bottom (H - 92). Captions start 4.4 below it, knobs 22.
LayoutCase Make(const char* name, int w, int h, IRECT graph, IRECT title, IRECT footer) {
  const float hg = static_cast<float>(h - 92);
  const float b = static_cast<float>(h - 4);
  LayoutCase c{name, w, h, graph, title, footer, {}, {}, {}, {}};
  const float lefts[5] = {1, 77, 153, 229, 305};
  const float rights[5] = {76, 153, 230, 307, 384};
  for (int i = 0; i < 5; ++i) c.mKnobs[i] = IRECT(lefts[i], hg + 22.0f, rights[i], b);
  c.mKnobs[4] = c.mKnobs[3];
  for (int i = 0; i < 4; ++i) c.mCaptions[i] = IRECT(lefts[i], hg + 4.4f, rights[i], b);
  c.mMidiSwitch = IRECT(310, hg + 4.4f + 20.0f, 420, b - 45.0f);
  c.mSyncSwitch = IRECT(310, hg + 4.4f + 45.0f, 420, b - 20.0f);
  return c;
}

const LayoutCase kLayoutCases[] = {
    Make("Default650x450", 650, 450, IRECT(0, 0, 650, 358), IRECT(0, 408, 640, 435), IRECT(0, 433, 640, 450)),
    Make("Largest1300x900", 1300, 900, IRECT(0, 0, 1300, 808), IRECT(0, 858, 1290, 885), IRECT(0, 883, 1290, 900)),
    Make("Smallest325x225", 325, 225, IRECT(0, 0, 325, 133), IRECT(0, 183, 315, 210), IRECT(0, 208, 315, 225)),
};

void ExpectRect(const IRECT& expected, const IControl& control, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_FLOAT_EQ(control.GetRECT().mL, expected.mL);
  EXPECT_FLOAT_EQ(control.GetRECT().mT, expected.mT);
  EXPECT_FLOAT_EQ(control.GetRECT().mR, expected.mR);
  EXPECT_FLOAT_EQ(control.GetRECT().mB, expected.mB);
  EXPECT_EQ(control.GetTargetRECT(), control.GetRECT());
}

struct LayoutAtSize : EditorTest, ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutAtSize, PlacesEveryControl) {
  const LayoutCase& c = GetParam();
  if (c.mWidth != 650) {
    ASSERT_TRUE(g->Resize(c.mWidth, c.mHeight));
  }
  ASSERT_EQ(g->Width(), c.mWidth);
  ASSERT_EQ(g->Height(), c.mHeight);
  ASSERT_EQ(g->NControls(), kNumEditorControls) << "a re-layout creates nothing";

  ExpectRect(IRECT(0, 0, static_cast<float>(c.mWidth), static_cast<float>(c.mHeight)), Control(kPanelIdx), "panel");
  ExpectRect(c.mGraph, Control(kGraphIdx), "graph");
  ExpectRect(c.mTitle, Control(kTitleIdx), "title");
  ExpectRect(c.mFooter, Control(kFooterIdx), "footer");
  for (int i = 0; i < 5; ++i) ExpectRect(c.mKnobs[i], Control(kFirstKnobIdx + i), "knob");
  for (int i = 0; i < 4; ++i) ExpectRect(c.mCaptions[i], Control(kFirstCaptionIdx + i), "caption");
  ExpectRect(c.mMidiSwitch, Control(kMidiSwitchIdx), "MIDI trigger switch");
  ExpectRect(c.mSyncSwitch, Control(kSyncSwitchIdx), "Sync switch");

  // The graph area is the graph shrunk by the margin of 10.
  const IRECT& area = Graph().GetGraphRect();
  EXPECT_EQ(area, IRECT(10, 10, c.mGraph.mR - 10, c.mGraph.mB - 10));

  // Text styles, arc thickness and roundness hold after every pass.
  EXPECT_STREQ(Control(kTitleIdx).GetText().mFont, "Montserrat-ExtraBold");
  EXPECT_EQ(Control(kTitleIdx).GetText().mSize, 23.0f);
  EXPECT_EQ(Control(kTitleIdx).GetText().mAlign, iplug::igraphics::EAlign::Far);
  EXPECT_EQ(Control(kFooterIdx).GetText().mFGColor, IColor(255, 214, 214, 214));
  EXPECT_EQ(Control(kFirstCaptionIdx).GetText().mSize, 16.0f);
  EXPECT_EQ(Control(kSyncSwitchIdx).GetText().mSize, 15.0f);
  EXPECT_EQ(Control(kSyncSwitchIdx).GetText().mAlign, iplug::igraphics::EAlign::Near);
  for (int p : {EParam::Mix, EParam::Smooth, EParam::Shift, EParam::SyncedFrequency, EParam::HzFrequency}) {
    EXPECT_EQ(Knob(p).mArcThickness, 3.0f);
    EXPECT_EQ(Knob(p).GetText().mSize, 14.0f);
    EXPECT_EQ(Knob(p).GetText().mVAlign, iplug::igraphics::EVAlign::Bottom);
  }
  EXPECT_EQ(static_cast<editor::CustomIVSwitchControl&>(Control(kSyncSwitchIdx)).GetStyle().roundness, 0.5f);
  EXPECT_EQ(static_cast<editor::CustomIVSwitchControl&>(Control(kMidiSwitchIdx)).GetStyle().roundness, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutAtSize, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.mName); });

TEST_F(EditorTest, ControlListFollowsTheTable) {
  EXPECT_STREQ(static_cast<iplug::igraphics::ITextControl&>(Control(kTitleIdx)).GetStr(), "Ondulis");
  EXPECT_STREQ(static_cast<iplug::igraphics::ITextControl&>(Control(kFooterIdx)).GetStr(), "ondulis.audio | V0.0.2");
  const char* captions[] = {"Mix", "Smooth", "Shift", "Frequency"};
  for (int i = 0; i < 4; ++i)
    EXPECT_STREQ(static_cast<iplug::igraphics::ITextControl&>(Control(kFirstCaptionIdx + i)).GetStr(), captions[i]);
  const int knobParams[] = {EParam::Mix, EParam::Smooth, EParam::Shift, EParam::SyncedFrequency, EParam::HzFrequency};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Control(kFirstKnobIdx + i).GetParamIdx(), knobParams[i]);
    EXPECT_EQ(plugin->GetKnobForParam(knobParams[i]), &Control(kFirstKnobIdx + i));
  }
  // The knobs' value texts: display text, or value and unit.
  EXPECT_STREQ(Knob(EParam::Mix).GetValueStr(), "100 %");
  EXPECT_STREQ(Knob(EParam::Smooth).GetValueStr(), "30.00 %");
  EXPECT_STREQ(Knob(EParam::SyncedFrequency).GetValueStr(), "1/4");
  EXPECT_STREQ(Knob(EParam::HzFrequency).GetValueStr(), "1.000 Hz");
  EXPECT_EQ(Control(kSyncSwitchIdx).GetParamIdx(), EParam::Mode);
  EXPECT_EQ(Control(kMidiSwitchIdx).GetParamIdx(), EParam::MidiTrigger);
  EXPECT_EQ(plugin->GetKnobForParam(EParam::Mode), nullptr);
  EXPECT_EQ(plugin->GetKnobForParam(EParam::MidiTrigger), nullptr);
  EXPECT_NE(g->GetCornerResizer(), nullptr);
  for (const char* font : {"Roboto-Regular", "Montserrat-SemiBold", "Montserrat-ExtraBold"})
    EXPECT_TRUE(g->HasFont(font)) << font;
}

TEST_F(EditorTest, ResizeIsClampedAndRelaysOut) {
  g->Resize(2000, 100);
  EXPECT_EQ(g->Width(), 1300);
  EXPECT_EQ(g->Height(), 225);
  EXPECT_EQ(g->NControls(), kNumEditorControls);
  EXPECT_EQ(Control(kGraphIdx).GetRECT(), IRECT(0, 0, 1300, 133));
  // The notices still reach the controls after a re-layout.
  SetParam(*plugin, EParam::Shift, 25.0);
  EXPECT_EQ(Graph().mShift, 25.0);
}

TEST_F(EditorTest, ReopeningBuildsAFreshSetAtTheRememberedSize) {
  g->Resize(900, 600);
  Choose("Grid Type/Decimal");
  Choose("Playhead/Do not show playhead");
  Choose("Snap to Grid/5 %");
  Close();
  // Closed: the notices touch nothing.
  SetParam(*plugin, EParam::Shift, 40.0);
  SetParam(*plugin, EParam::Mode, 0.0);
  plugin->OnIdle();

  Open();
  EXPECT_EQ(g->Width(), 900);
  EXPECT_EQ(g->Height(), 600);
  EXPECT_EQ(Control(kGraphIdx).GetRECT(), IRECT(0, 0, 900, 508));
  for (int p : {EParam::Mix, EParam::Smooth, EParam::Shift, EParam::SyncedFrequency, EParam::HzFrequency})
    EXPECT_NE(plugin->GetKnobForParam(p), nullptr);
  EXPECT_EQ(Graph().mShift, 40.0) << "the graph starts from the current Shift";
  EXPECT_TRUE(Knob(EParam::SyncedFrequency).IsHidden());
  EXPECT_FALSE(Knob(EParam::HzFrequency).IsHidden());
  // Grid and playhead start over; the snap step stays with the controller.
  RightClickMenu(GraphX(50), GraphY(90));
  EXPECT_EQ(Checked("Grid Type"), std::vector<std::string>{"Octal"});
  EXPECT_EQ(Checked("Playhead"), std::vector<std::string>{"Move along curve"});
  EXPECT_EQ(Checked("Snap to Grid"), std::vector<std::string>{"5 %"});
  g->DismissPopupMenu();

  // Ten opens later the lists still hold one set.
  for (int i = 0; i < 10; ++i) {
    Close();
    Open();
  }
  EXPECT_EQ(g->NControls(), kNumEditorControls);
  EXPECT_EQ(plugin->GetKnobForParam(EParam::HzFrequency), &Control(kFirstKnobIdx + 4));
}

// A host that closes the unit with its editor still open: the controls go
// with the plug-in, and nothing reaches a control or the plug-in afterwards.
TEST(EditorLifetime, AnOpenEditorGoesWithItsPlugin) {
  auto plugin = MakeOndulis();
  IGraphics* g = plugin->OpenWindow();
  ASSERT_NE(g, nullptr);
  g->OnMouseOver(GraphX(50), GraphY(50), kNoButton);
  g->OnMouseDown(GraphX(0), GraphY(50), kLeft);  // a grab held while the unit closes
  g->DrawFrame();
  std::weak_ptr<curve::GraphControlController> controller = plugin->GetController();
  plugin.reset();
  EXPECT_TRUE(controller.expired()) << "the graph's share of the controller went with it";
}

struct ModeCase {
  double mMode;
  bool mSyncedShown;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << "Mode " << c.mMode; }

struct ModeAtOpen : ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeAtOpen, ShowsOneFrequencyKnob) {
  auto plugin = MakeOndulis();
  ondulis::SetParam(*plugin, EParam::Mode, GetParam().mMode);
  ASSERT_NE(plugin->OpenWindow(), nullptr);
  EXPECT_EQ(!plugin->GetKnobForParam(EParam::SyncedFrequency)->IsHidden(), GetParam().mSyncedShown);
  EXPECT_EQ(!plugin->GetKnobForParam(EParam::HzFrequency)->IsHidden(), !GetParam().mSyncedShown);
  plugin->CloseWindow();
}

// Named and printed by the Mode value: the default printer would show the
// case's bytes, padding included, so the names would change from build to build.
INSTANTIATE_TEST_SUITE_P(Mode, ModeAtOpen, ::testing::Values(ModeCase{0.0, false}, ModeCase{1.0, true}),
                         [](const auto& info) { return info.param.mSyncedShown ? std::string("Synced") : std::string("Hz"); });

TEST_F(EditorTest, ModeAndShiftFromTheHostReachTheControls) {
  ASSERT_FALSE(Knob(EParam::SyncedFrequency).IsHidden());
  SetParam(*plugin, EParam::Mode, 0.0);  // on the main thread: the notice at once
  EXPECT_TRUE(Knob(EParam::SyncedFrequency).IsHidden());
  EXPECT_FALSE(Knob(EParam::HzFrequency).IsHidden());
  plugin->UpdateFrequencyKnobs(false);  // again: nothing further changes
  EXPECT_TRUE(Knob(EParam::SyncedFrequency).IsHidden());
  EXPECT_FALSE(Knob(EParam::HzFrequency).IsHidden());

  // A change made on another thread arrives with the next idle tick.
  std::thread host([&] { SetParam(*plugin, EParam::Mode, 1.0); });
  host.join();
  EXPECT_TRUE(Knob(EParam::SyncedFrequency).IsHidden());
  plugin->OnIdle();
  EXPECT_FALSE(Knob(EParam::SyncedFrequency).IsHidden());
  EXPECT_TRUE(Knob(EParam::HzFrequency).IsHidden());

  // Shift likewise: the graph's offset follows at the next tick.
  std::thread automation([&] { SetParam(*plugin, EParam::Shift, 33.0); });
  automation.join();
  EXPECT_EQ(Graph().mShift, 0.0);
  plugin->OnIdle();
  EXPECT_EQ(Graph().mShift, 33.0);
}

}  // namespace
}  // namespace ondulis
