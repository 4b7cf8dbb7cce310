// A render thread processes blocks while the main thread edits curves,
// restores states, resets and changes parameters. Run under ThreadSanitizer.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "plugin/StateChunk.h"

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

// Smooth switches between 0 and 30 as fast as the main thread can while
// blocks of 1.0 render through the default curve (gain 0.5) at Mix 100.
// Once the smoothed gain has settled every sample must stay 0.5: each block
// reads one coefficient pair, and a pair mixed from two Smooth values would
// shape the block with a0 + b1 != 1.
TEST(Threads, SmoothChangesWhileRenderingKeepTheGainWithinTheCurve) {
  auto p = MakeOndulis();
  OndulisInspector::Prepare(*p, 44100);
  p->OnReset();
  iplug::ITimeInfo stopped;
  OndulisInspector::SetTime(*p, stopped);
  constexpr int kFrames = 512;
  std::vector<double> a(kFrames), b(kFrames);
  double* io[2] = {a.data(), b.data()};
  auto block = [&] {
    std::fill(a.begin(), a.end(), 1.0);
    std::fill(b.begin(), b.end(), 1.0);
    p->ProcessBlock(io, io, kFrames);
  };
  for (int i = 0; i < 200; ++i) block();  // 2.3 s: settled far below the last place

  constexpr int kBlocks = 60000;
  std::atomic<bool> done{false};
  std::atomic<long> switches{0};
  double lowest = 1.0, highest = 0.0;
  long outside = 0;
  std::thread render([&] {
    while (switches.load() == 0) std::this_thread::yield();  // start together
    for (int n = 0; n < kBlocks; ++n) {
      block();
      for (const double* ch : {a.data(), b.data()})
        for (int i = 0; i < kFrames; ++i) {
          lowest = std::min(lowest, ch[i]);
          highest = std::max(highest, ch[i]);
          if (std::abs(ch[i] - 0.5) > 1e-12) ++outside;
        }
    }
    done.store(true);
  });
  for (long i = 0; !done.load(); ++i) {
    SetParam(*p, EParam::Smooth, i % 2 == 0 ? 30.0 : 0.0);
    switches.fetch_add(1);
  }
  render.join();
  std::printf("gain range [%.17g, %.17g] over %d blocks and %ld Smooth changes; %ld samples outside\n", lowest,
              highest, kBlocks, switches.load(), outside);
  EXPECT_EQ(outside, 0);
  EXPECT_GE(lowest, 0.5 - 1e-12);
  EXPECT_LE(highest, 0.5 + 1e-12);
}

// The main thread restores the largest curve set the editor makes (400
// segments, one per step of the finest snap) 200 times while blocks render and
// the host automates Smooth from the render thread. The render never waits
// for the parsing, building or freeing of a restore; the worst render call is
// printed, not asserted: the machine's load decides it.
// A host that automates Smooth from its render thread while the main thread
// holds the lock (a restore or a reset exchanging pointers) does not wait:
// the new coefficients reach both smoother lists by the next free block.
TEST(Threads, SmoothSetOffTheMainThreadNeverWaitsForTheLock) {
  auto p = MakeOndulis();
  OndulisInspector::Prepare(*p, 44100);
  p->OnReset();
  std::vector<double> a(64, 0.5), b(64, 0.5);
  double* io[2] = {a.data(), b.data()};
  p->ProcessBlock(io, io, 64);  // adopts the reset's list
  p->OnReset();                 // and a list that waits

  std::atomic<bool> done{false};
  std::unique_lock held(OndulisInspector::Mutex(*p));
  std::thread automation([&] {
    SetParam(*p, EParam::Smooth, 10.0);
    done.store(true);
  });
  // A wait would last until the lock is released below.
  for (int i = 0; i < 500 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(done.load()) << "the Smooth change waited for the lock";
  held.unlock();
  automation.join();

  p->ProcessBlock(io, io, 64);  // takes the free lock: adopts the waiting list, applies Smooth
  const double b1 = GainSmoother::FeedbackFor(44100, 10.0);
  for (const auto& s : OndulisInspector::Smoothers(*p)) EXPECT_EQ(s->Read().b1, b1);
  for (const auto& s : OndulisInspector::PendingSmoothers(*p)) EXPECT_EQ(s->Read().b1, b1);
}

TEST(Threads, RestoringLargeStatesWhileRenderingKeepsTheRenderRunning) {
  std::vector<curve::GraphPoint> points;
  for (int k = 0; k <= 400; ++k) points.push_back({0.25 * k, 50.0 + 45.0 * std::sin(0.05 * k)});
  const auto largest = MakePolyline(points);
  WDL_HeapBuf chunk;
  ASSERT_TRUE(WriteStateChunk(*largest, {100, 30, 2, 1, 0, 1, 0}, chunk));

  auto p = MakeOndulis();
  OndulisInspector::Prepare(*p, 44100);
  p->OnReset();
  constexpr int kLoads = 200;
  std::atomic<bool> started{false}, done{false};
  std::vector<double> calls;
  calls.reserve(200000);
  bool realtime = false;
  std::thread render([&] {
    // Real-time priority where the system grants it, as hosts give their
    // render threads: then the figures show waits, not the machine's load.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    std::vector<double> a(512, 0.5), b(512, 0.5);
    double* io[2] = {a.data(), b.data()};
    iplug::ITimeInfo t;
    t.mTransportIsRunning = true;
    for (long n = 0; !done.load(); ++n) {
      t.mSamplePos = 512.0 * static_cast<double>(n);
      OndulisInspector::SetTime(*p, t);
      const auto begin = std::chrono::steady_clock::now();
      SetParam(*p, EParam::Smooth, n % 2 == 0 ? 30.0 : 29.0);  // host automation on the render thread
      p->ProcessBlock(io, io, 512);
      const auto end = std::chrono::steady_clock::now();
      if (calls.size() < calls.capacity()) calls.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
      started.store(true);
    }
  });
  while (!started.load()) std::this_thread::yield();
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < kLoads; ++i) ASSERT_EQ(p->LoadState(chunk, 0), chunk.GetSize());
  const double loading = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  done.store(true);
  render.join();

  ASSERT_FALSE(calls.empty());
  std::vector<double> sorted = calls;
  std::sort(sorted.begin(), sorted.end());
  const auto overOneMs = sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), 1.0);
  std::printf(
      "%d loads of a %zu-curve state took %.1f ms; %zu render calls meanwhile: worst %.3f ms, 99.9th percentile "
      "%.3f ms, median %.4f ms, %td over 1 ms (render thread %s)\n",
      kLoads, largest->mCurves.size(), loading, sorted.size(), sorted.back(), sorted[sorted.size() * 999 / 1000],
      sorted[sorted.size() / 2], overOneMs, realtime ? "at real-time priority" : "at normal priority");
  // The restored set reaches the render all the same.
  std::vector<double> a(64, 0.5), b(64, 0.5);
  double* io[2] = {a.data(), b.data()};
  p->ProcessBlock(io, io, 64);
  EXPECT_EQ(*OndulisInspector::ActiveTable(*p), *curve::BuildGainTable(*largest));
}

}  // namespace
}  // namespace ondulis
