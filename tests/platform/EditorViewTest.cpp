// The Audio Unit wrapper's editor view, driven the way a host drives it:
// the Cocoa-view property names a view class, the class list gives its
// factory, and the view's entry points open, draw, drive and close the
// editor. Also the unit closing under an open view, and opening and
// closing editors while another thread renders.
#include <atomic>
#include <thread>

#include "GraphicsTestSupport.h"
#include "TestPlug.h"
#include "au/AUCocoaView.h"
#include "cf/CF.h"

namespace gfxtest {
namespace {

using testplug::BasicInstance;
using testplug::RenderHost;

// Given to the plug-in's constructor and looked up again in the class list, so both sides must use
// this one name.
constexpr const char* kViewClass = "GfxTest_View";
constexpr IMouseMod kLeft = MakeMouseMod(EMouseButton::Left);
constexpr IColor kPanel(255, 40, 60, 80);

PluginConfig EditorConfig() {
  return PluginConfig{2,    1,     "2-2", "ViewPlug", "",    "Maker", 2,     FourCC("vwpl"), FourCC("Mkr1"), 0,
                      false, false, false, true,      0,    true,    kWidth, kHeight,        "com.example.viewplug"};
}

// A unit with a small editor: panel, a knob on parameter 0, a switch on
// parameter 1 and a recording control that counts its live instances.
class ViewPlug : public IPlugAU {
 public:
  // The log is shared by all instances, so a new plug-in empties it and a test starts without the
  // entries of the one before.
  ViewPlug() : IPlugAU(InstanceInfo{kViewClass}, EditorConfig()), mLog(Log()) {
    mLog.clear();
    GetParam(0)->InitInt("Gain", 100, 0, 100, "%");
    GetParam(1)->InitBool("Toggle", false);
    mMakeGraphicsFunc = [this] { return MakeGraphics(*this, kWidth, kHeight, 60, 1.f); };
    mLayoutFunc = [this](IGraphics* g) {
      // Controls are attached on the first layout of an editor; the placing below runs on each
      // layout. The bounds given to the knob and the switch here are placeholders, replaced before
      // this call returns.
      if (g->NControls() == 0) {
        g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
        g->AttachCornerResizer(EUIResizerMode::Size, true);
        g->AttachPanelBackground(kPanel);
        mKnob = new IVKnobControl(g->GetBounds(), 0);
        g->AttachControl(mKnob);
        g->AttachControl(new IVSwitchControl(g->GetBounds(), 1, "Toggle"));
        g->AttachControl(new RecordingControl(IRECT(500, 0, 650, 100), &mLog, "R"));
      }
      // Indices follow the order of attachment: 0 the panel, 1 the knob, 2 the switch, 3 the
      // recording control. The tests rely on them, and on these rectangles for their clicks: (50,
      // 60) is on the knob, (130, 35) on the switch and (560, 50) on the recorder.
      g->GetControl(0)->SetTargetAndDrawRECTs(g->GetBounds());
      mKnob->SetTargetAndDrawRECTs(IRECT(0, 0, 100, 120));
      g->GetControl(2)->SetTargetAndDrawRECTs(IRECT(120, 20, 220, 50));
      ++mLayouts;
    };
  }
  void OnUIClose() override {
    ++mCloses;
    // The controls go with the editor, so the pointer must not outlast it; the next editor's first
    // layout sets it again. Tests may use mKnob only while a view is open.
    mKnob = nullptr;
  }

  // The recording control's log outlives the plug-in: a unit closed under
  // its view deletes the controls after the plug-in's own part is gone.
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }

  IVKnobControl* mKnob = nullptr;
  std::vector<std::string>& mLog;
  int mLayouts = 0;
  int mCloses = 0;
};

using ViewInstance = BasicInstance<ViewPlug>;

// Collects parameter notifications as text, such as "value 1 0" for parameter 1 at 0. The listener
// carries this object's address as its user data, which Proc casts back.
struct ParamEvents {
  std::vector<std::string> mEvents;
  static void Proc(void* ud, UInt32 kind, AudioUnitParameterID id, AudioUnitParameterValue v) {
    // Indexed by the notification kind; the modulo keeps an unexpected kind inside the array.
    static const char* const kKinds[] = {"begin", "value", "end"};
    static_cast<ParamEvents*>(ud)->mEvents.push_back(std::string(kKinds[kind % 3]) + " " + std::to_string(id) + " " +
                                                    RecordingControl::Num(v));
  }
};

// The host's way to a view: the Cocoa-view property's class name, then the
// class list.
IAUCocoaView* OpenView(ViewInstance& inst) {
  AudioUnitCocoaViewInfo info{};
  if (inst.Get(kAudioUnitProperty_CocoaUI, info) != noErr) return nullptr;
  // Copied into a string before the release below, since the reference owned here may be the last
  // one.
  const std::string className = info.mCocoaAUViewClass[0]->Str();
  CFRelease(info.mCocoaAUViewBundleLocation);
  CFRelease(info.mCocoaAUViewClass[0]);
  AUViewFactoryFunc factory = FindAUViewClass(className.c_str());
  // Null if the class is not registered or the factory refuses, as it does while a view is open.
  // The caller owns the view it gets.
  return factory ? factory(inst.Self(), 0, 0) : nullptr;
}

TEST(EditorView, TheHostOpensDrawsDrivesAndClosesTheEditorThroughTheView) {
  ViewInstance inst;
  ParamEvents events;
  IPlugAUParameterEventListener listener{&ParamEvents::Proc, &events};
  ASSERT_EQ(inst.Set(kIPlugAUProperty_ParameterEventListener, listener), noErr);

  std::unique_ptr<IAUCocoaView> view(OpenView(inst));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsOpen());
  // Refused without disturbing the open view: the layout count below is still 1.
  EXPECT_EQ(OpenView(inst), nullptr) << "one view at a time";
  EXPECT_EQ(inst.Plug().mLayouts, 1);
  EXPECT_EQ(view->Width(), kWidth);
  EXPECT_EQ(view->Height(), kHeight);
  EXPECT_TRUE(ColorNear(view->GetPixel(300, 300), kPanel, 0)) << "painted fully on open";

  view->MouseDown(130, 35, kLeft);  // the switch
  view->MouseUp(130, 35, kLeft);
  EXPECT_EQ(inst.Plug().GetParam(1)->Value(), 1.0);
  // One click is a complete gesture: begin still carries the old value 0, value and end the new 1.
  // Hosts group automation by such pairs.
  EXPECT_EQ(events.mEvents, (std::vector<std::string>{"begin 1 0", "value 1 1", "end 1 1"}));

  view->MouseDown(50, 60, kLeft);  // the knob: pointer hidden and locked while dragged
  EXPECT_TRUE(view->CursorHidden());
  EXPECT_TRUE(view->CursorLocked());
  // Down, because the knob starts at its maximum of 100 and could not show an upward drag.
  view->MouseDrag(50, 90, 0, 30, kLeft);
  view->MouseUp(50, 90, kLeft);
  EXPECT_FALSE(view->CursorHidden());
  EXPECT_LT(inst.Plug().GetParam(0)->Value(), 100.0);

  view->MouseMove(560, 50, IMouseMod());
  // Also shows that the clicks on the switch and the knob did not leak to the recorder.
  EXPECT_TRUE(inst.Plug().mLog.empty()) << "mouse-over stays off until the editor turns it on";
  view->GetGraphics()->EnableMouseOver(true);
  view->MouseMove(560, 50, IMouseMod());
  view->MouseOut();
  view->MouseWheel(560, 50, IMouseMod(), 1.f);
  view->MouseDoubleClick(560, 50, kLeft);
  view->MouseUp(560, 50, kLeft);
  EXPECT_EQ(inst.Plug().mLog,
            (std::vector<std::string>{"R Over 560,50 flag", "R Out noflag", "R Wheel 560,50 1", "R Double 560,50 L",
                                      "R Up 560,50 L"}));

  // Host-made changes reach the controls on the idle timer.
  ASSERT_EQ(IPlugAU::AUMethodSetParameter(inst.Self(), 0, kAudioUnitScope_Global, 0, 25.f, 0), noErr);
  // The host's call changes the parameter alone; the control follows when the timer fires. 25 in a
  // range of 0 to 100 is 0.25 normalised.
  MainRunLoop::Get().Advance(IPlugAPIBase::kIdleTimerMs);
  EXPECT_DOUBLE_EQ(inst.Plug().mKnob->GetValue(), 0.25);
  EXPECT_STREQ(inst.Plug().mKnob->GetValueStr(), "25 %");

  // Each side is limited by itself: 5000 is cut to twice the width and 100 raised to half the
  // height, and the call still succeeds.
  EXPECT_TRUE(view->Resize(5000, 100));
  EXPECT_EQ(view->Width(), 2 * kWidth);
  EXPECT_EQ(view->Height(), kHeight / 2);
  EXPECT_EQ(inst.Plug().mLayouts, 2);
  std::vector<uint8_t> rgba(static_cast<size_t>(view->Width() * view->Height() * 4));
  view->CopyRGBA(rgba.data());
  // Column 1200 lies beyond the old right edge, so it holds the panel's colour only if the panel
  // was laid out and painted again at the new size. Offset 2 picks blue.
  EXPECT_EQ(rgba[(200 * static_cast<size_t>(view->Width()) + 1200) * 4 + 2], kPanel.B) << "the larger frame is painted";

  view->Close();
  EXPECT_EQ(inst.Plug().mCloses, 1);
  EXPECT_FALSE(view->IsOpen());
  view->MouseDown(130, 35, kLeft);  // dropped: the editor is gone
  EXPECT_FALSE(view->DrawFrame());
  EXPECT_EQ(view->Width(), 0);
  // A second Close and then the destructor: neither may report the closing again, so the count
  // stays at 1.
  view->Close();
  view.reset();
  EXPECT_EQ(inst.Plug().mCloses, 1);
  EXPECT_EQ(RecordingControl::sLive, 0);

  // The next editor opens at the size the last one closed with.
  view.reset(OpenView(inst));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Width(), 2 * kWidth);
  EXPECT_EQ(view->Height(), kHeight / 2);
}

TEST(EditorView, ARestoredStateReachesTheOpenEditorsControls) {
  ViewInstance inst;
  std::unique_ptr<IAUCocoaView> view(OpenView(inst));
  ASSERT_NE(view, nullptr);
  CFPropertyListRef saved = nullptr;
  ASSERT_EQ(inst.Get(kAudioUnitProperty_ClassInfo, saved), noErr);  // gain 100
  ASSERT_EQ(IPlugAU::AUMethodSetParameter(inst.Self(), 0, kAudioUnitScope_Global, 0, 10.f, 0), noErr);
  MainRunLoop::Get().Advance(IPlugAPIBase::kIdleTimerMs);
  // First brings the knob to 0.1, so that the 1.0 below can come from the restored state alone.
  EXPECT_DOUBLE_EQ(inst.Plug().mKnob->GetValue(), 0.1);
  // No timer is advanced after this, which is what separates it from the parameter change above.
  ASSERT_EQ(inst.Set(kAudioUnitProperty_ClassInfo, saved), noErr);
  CFRelease(saved);
  EXPECT_DOUBLE_EQ(inst.Plug().mKnob->GetValue(), 1.0) << "at once, without waiting for the timer";
  EXPECT_STREQ(inst.Plug().mKnob->GetValueStr(), "100 %");
}

TEST(EditorView, PopupMenusAnsweredThroughTheView) {
  ViewInstance inst;
  std::unique_ptr<IAUCocoaView> view(OpenView(inst));
  ASSERT_NE(view, nullptr);
  IGraphics* g = view->GetGraphics();
  // The view keeps this object's address until the menu is answered, so it has to outlive the
  // request.
  IPopupMenu menu("", 0, false, {"One", "Two"});
  g->CreatePopupMenu(*g->GetControl(3), menu, IRECT(560, 50, 560, 50), 0);
  ASSERT_EQ(view->PendingPopupMenu(), &menu);
  // CreatePopupMenu returns without a choice; the control hears of it here. The log shows index 1,
  // counted from 0, and the item's text.
  EXPECT_TRUE(view->ChoosePopupMenuItem("Two"));
  EXPECT_EQ(inst.Plug().mLog.back(), "R Menu 1 Two v0");
  g->CreatePopupMenu(*g->GetControl(3), menu, IRECT(560, 50, 560, 50), 0);
  // Dismissing still calls the control, with no item, so a control waiting for an answer is not
  // left hanging.
  view->DismissPopupMenu();
  EXPECT_EQ(inst.Plug().mLog.back(), "R Menu none v0");
  EXPECT_EQ(view->CursorKind(), 0);
}

TEST(EditorView, OpenAndCloseAHundredTimesLeavesNothingBehind) {
  ViewInstance inst;
  for (int i = 0; i < 100; ++i) {
    // Destroyed at the end of each pass without a call to Close, so the destructor has to close
    // the editor; the count of 100 below depends on it.
    std::unique_ptr<IAUCocoaView> view(OpenView(inst));
    ASSERT_NE(view, nullptr) << i;
    view->MouseDown(130, 35, kLeft);
    view->MouseUp(130, 35, kLeft);
    MainRunLoop::Get().Advance(17);
    EXPECT_EQ(RecordingControl::sLive, 1);
  }
  EXPECT_EQ(RecordingControl::sLive, 0);
  EXPECT_EQ(inst.Plug().mCloses, 100);
  // The parameter belongs to the plug-in and outlives each editor, so the toggles add up: 100 of
  // them end where they began, at 0.
  EXPECT_EQ(inst.Plug().GetParam(1)->Value(), 0.0) << "an even number of toggles";
}

TEST(EditorView, AUnitClosedUnderAnOpenViewLeavesTheViewClosed) {
  // Declared outside the block so that it outlives the unit.
  std::unique_ptr<IAUCocoaView> view;
  {
    ViewInstance inst;
    view.reset(OpenView(inst));
    ASSERT_NE(view, nullptr);
    EXPECT_NE(FindAUViewClass(kViewClass), nullptr);
  }
  EXPECT_EQ(FindAUViewClass(kViewClass), nullptr) << "the class goes with the last instance";
  EXPECT_EQ(RecordingControl::sLive, 0);
  EXPECT_FALSE(view->IsOpen());
  // The view's entry points must now do nothing instead of reaching into the unit that is gone.
  view->MouseDown(1, 1, kLeft);
  EXPECT_EQ(view->PendingPopupMenu(), nullptr);
  view.reset();
}

TEST(EditorView, TheClassListCountsRegistrations) {
  // The return type is spelled out because a bare nullptr would give the lambda another type, one
  // that does not convert to the factory's.
  auto factory = [](void*, int, int) -> IAUCocoaView* { return nullptr; };
  RegisterAUViewClass("Counted_View", factory);
  RegisterAUViewClass("Counted_View", factory);
  // Two registrations and one removal leave a count of 1, so the name is still found; the second
  // removal drops it.
  UnregisterAUViewClass("Counted_View");
  EXPECT_EQ(FindAUViewClass("Counted_View"), factory);
  UnregisterAUViewClass("Counted_View");
  EXPECT_EQ(FindAUViewClass("Counted_View"), nullptr);
  EXPECT_EQ(FindAUViewClass(nullptr), nullptr);
  EXPECT_EQ(IPlugAU::MakeCocoaView(nullptr, 0, 0), nullptr);
  // A block with no object in it (never opened) has no view.
  InstanceBlock* empty = InstanceBlock::Create<ViewPlug>({nullptr, nullptr, nullptr, nullptr}, nullptr, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(IPlugAU::MakeCocoaView(empty, 0, 0), nullptr);
  // A block that was created has to be closed even though it was never opened.
  InstanceBlock::Close(empty);
}

// The editor opens, is driven and closes on the main thread while a render
// thread renders and sets parameters: ThreadSanitizer checks the hand-off.
TEST(EditorViewThreads, OpenAndCloseWhileAnotherThreadRenders) {
  ViewInstance inst;
  RenderHost host;
  // Set before Initialize, so the unit is prepared for the largest block the render host asks for.
  ASSERT_EQ(inst.Set(kAudioUnitProperty_MaximumFramesPerSlice, UInt32(RenderHost::kMaxFrames)), noErr);
  host.Attach(inst);
  ASSERT_EQ(inst.Initialize(), noErr);

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread render([&] {
    // The render thread has a host of its own, so the two threads share the unit and not a host's
    // buffers.
    RenderHost threadHost;
    threadHost.Attach(inst);
    // Relaxed order is enough: the flag and the counter carry no other data between the threads,
    // and join does the final synchronising.
    for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      threadHost.Render(inst, 256);
      // Steps through 0 to 100, the full range of the parameter the main thread is dragging at the
      // same time.
      IPlugAU::AUMethodSetParameter(inst.Self(), 0, kAudioUnitScope_Global, 0, static_cast<float>(i % 101), 0);
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
  });
  for (int i = 0; i < 100; ++i) {
    std::unique_ptr<IAUCocoaView> view(OpenView(inst));
    ASSERT_NE(view, nullptr);
    view->MouseDown(50, 60, kLeft);
    view->MouseDrag(50, 70, 0, 10, kLeft);
    view->MouseUp(50, 70, kLeft);
    view->MouseDown(130, 35, kLeft);
    view->MouseUp(130, 35, kLeft);
    MainRunLoop::Get().Advance(IPlugAPIBase::kIdleTimerMs);
    view->DrawFrame();
  }
  while (blocks.load(std::memory_order_relaxed) < 10) std::this_thread::yield();
  // Comes after the wait for ten blocks, so the test cannot pass with a render thread that hardly
  // ran.
  stop = true;
  // Must come before the locals captured by reference go out of scope.
  render.join();
  EXPECT_EQ(RecordingControl::sLive, 0);
}

}  // namespace
}  // namespace gfxtest
