// The render path neither allocates nor frees: every allocation made on the
// rendering thread while a block is processed is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "PluginFixture.h"

namespace {
thread_local bool tCounting = false;
std::atomic<int> gAllocations{0};
std::atomic<int> gFrees{0};
}  // namespace

void* operator new(std::size_t size) {
  if (tCounting) gAllocations.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  if (p && tCounting) gFrees.fetch_add(1);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace ondulis {
namespace {

struct Counting {
  Counting() { tCounting = true; }
  ~Counting() { tCounting = false; }
};

TEST(Realtime, ProcessBlockAllocatesAndFreesNothing) {
  auto p = MakeOndulis();
  OndulisInspector::Prepare(*p, 48000);
  p->OnReset();
  SetParam(*p, EParam::MidiTrigger, 1);
  std::vector<double> a(512, 0.25), b(512, -0.25);
  double* io[2] = {a.data(), b.data()};
  iplug::ITimeInfo t;
  t.mTransportIsRunning = true;
  gAllocations = 0;
  gFrees = 0;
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
    Counting counting;
    p->ProcessBlock(io, io, 512);
  }
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_EQ(gFrees.load(), 0);
}

}  // namespace
}  // namespace ondulis
