// A render thread processes blocks while the main thread edits curves,
// restores states, resets and changes parameters. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PluginFixture.h"

namespace ondulis {
namespace {

TEST(Threads, EditingAndRestoringWhileRenderingIsRaceFree) {
  auto p = MakeOndulis();
  OndulisInspector::Prepare(*p, 44100);
  p->OnReset();
  WDL_HeapBuf saved;
  ASSERT_TRUE(p->SaveState(saved));

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<int> edits{0};
  std::thread render([&] {
    while (edits.load() == 0) std::this_thread::yield();  // start together
    std::vector<double> a(256, 0.5), b(256, 0.5);
    double* io[2] = {a.data(), b.data()};
    iplug::ITimeInfo t;
    for (int i = 0; i < 200000 && !stop.load(); ++i) {
      t.mTransportIsRunning = i % 3 != 0;
      t.mSamplePos = i * 256.0;
      OndulisInspector::SetTime(*p, t);
      p->OnMidiMsg(iplug::IMidiMsg(i % 300, 0x90, 60, 100));
      p->ProcessBlock(io, io, 256);
      for (double y : a) ASSERT_TRUE(std::isfinite(y));
      if (i % 50 == 0) SetParam(*p, EParam::Shift, i % 100);  // host automation from the render thread
      blocks.fetch_add(1);
    }
  });

  auto& controller = *p->GetController();
  // Edit until both sides have done a good share of work side by side.
  for (int i = 0; i < 20000 && (i < 400 || blocks.load() < 2000); ++i) {
    edits.fetch_add(1);
    // A drag of the first point, a double-click split and a wheel step.
    controller.OnMouseDown(0, 50);
    controller.OnMouseDrag(false, 0, 20 + i % 60, 0, 1);
    controller.GetUIState().mPointActive = controller.GetUIState().mCurveActive = false;
    if (i % 20 == 0) controller.OnMouseDoubleClick(10 + i % 80, 40);
    controller.OnMouseWheel(50, 50, 1);
    if (i % 25 == 0) {
      EXPECT_EQ(p->LoadState(saved, 0), saved.GetSize());
    }
    if (i % 40 == 0) p->OnReset();
    SetParam(*p, EParam::Smooth, i % 50);
    SetParam(*p, EParam::MidiTrigger, i % 2);
    WDL_HeapBuf chunk;
    EXPECT_TRUE(p->SaveState(chunk));
    p->OnIdle();
  }
  stop.store(true);
  render.join();
  EXPECT_GE(blocks.load(), 2000);
}

}  // namespace
}  // namespace ondulis
