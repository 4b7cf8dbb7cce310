// The render path neither allocates nor frees: every allocation made
// while a block is processed is counted.
#include <gtest/gtest.h>

#include "AllocCounter.h"
#include "PluginFixture.h"

namespace ondulis {
namespace {

TEST(Realtime, ProcessBlockAllocatesAndFreesNothing) {
  auto p = MakeOndulis();
  OndulisInspector::Prepare(*p, 48000);
  p->OnReset();
  SetParam(*p, EParam::MidiTrigger, 1);
  std::vector<double> a(512, 0.25), b(512, -0.25);
  double* io[2] = {a.data(), b.data()};
  iplug::ITimeInfo t;
  t.mTransportIsRunning = true;
  long allocations = 0, frees = 0;
  for (int block = 0; block < 200; ++block) {
    // Main-thread work between blocks: hand-offs, resets, Smooth changes and notes.
    if (block % 7 == 0) HandOff(*p, *MakePolyline({{0, 10.0 + block % 80}, {60, 90}, {100, 10.0 + block % 80}}));
    if (block % 31 == 0) p->OnReset();
    if (block % 5 == 0) SetParam(*p, EParam::Smooth, block % 40);
    if (block % 3 == 0) p->OnMidiMsg(iplug::IMidiMsg(block % 600, 0x90, 60, 100));
    SetParam(*p, EParam::Mode, block % 2);
    t.mSamplePos = block * 512.0;
    t.mTransportIsRunning = block % 4 != 0;
    OndulisInspector::SetTime(*p, t);
    alloc_counter::Start();
    p->ProcessBlock(io, io, 512);
    const alloc_counter::Counts counts = alloc_counter::Stop();
    allocations += counts.mAllocs;
    frees += counts.mFrees;
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(frees, 0);
}

}  // namespace
}  // namespace ondulis
