// The bounded lock-free queue between processor and editor.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "iplug/IPlugQueue.h"
#include "iplug/IPlugStructs.h"

using iplug::IMidiMsg;
using iplug::IPlugQueue;

namespace {

// Exercises a fixed-capacity FIFO first on one thread, then across threads. The single-threaded
// tests push until refusal, pop until empty and compare what comes out with running counters. In
// the threaded ones, producers retry a refused Push while the test's own thread pops. A sequence
// number advances only after a successful Push, so a lost, repeated or reordered item shows up as
// a mismatch with the next expected number.
TEST(IPlugQueue, HoldsExactlyItsCapacityInOrder) {
  for (int capacity : {1, 2, 3, 16}) {
    SCOPED_TRACE(capacity);
    IPlugQueue<int> q(capacity);
    EXPECT_EQ(q.Capacity(), static_cast<size_t>(capacity));
    for (int i = 0; i < capacity; ++i) ASSERT_TRUE(q.Push(i));
    EXPECT_FALSE(q.Push(99));
    EXPECT_EQ(q.ElementsAvailable(), static_cast<size_t>(capacity));
    int v = -1;
    for (int i = 0; i < capacity; ++i) {
      ASSERT_TRUE(q.Pop(v));
      EXPECT_EQ(v, i);
    }
    EXPECT_FALSE(q.Pop(v));
    EXPECT_EQ(q.ElementsAvailable(), 0u);
  }
}

// Many laps around the ring with the fill level changing keep FIFO order.
TEST(IPlugQueue, OrderSurvivesWrapAround) {
  IPlugQueue<int> q(5);
  int next = 0, expected = 0;
  for (int round = 0; round < 200; ++round) {
    const int pushes = 1 + round % 5;
    for (int i = 0; i < pushes; ++i)
      if (q.Push(next)) ++next;
    // Every five rounds the pushes run 1, 2, 3, 4, 5 and the pops 1, 3, 5, 2, 4, so both limits
    // are met: round 1 finds the queue empty at its third pop, and round 4 starts with 2 items
    // left and has only 3 of its 5 pushes accepted.
    const int pops = 1 + (round * 7) % 5;
    for (int i = 0; i < pops; ++i) {
      int v;
      if (!q.Pop(v)) break;
      ASSERT_EQ(v, expected++);
    }
  }
  EXPECT_EQ(static_cast<size_t>(next - expected), q.ElementsAvailable());
}

TEST(IPlugQueue, CarriesWholeMidiMessages) {
  IPlugQueue<IMidiMsg> q(4);
  IMidiMsg on;
  on.MakeNoteOnMsg(60, 100, 17, 15);
  ASSERT_TRUE(q.Push(on));
  IMidiMsg out;
  ASSERT_TRUE(q.Pop(out));
  EXPECT_EQ(out.mOffset, 17);
  // The status byte holds note-on (9) in its high half and the zero-based channel (15) in its low
  // half.
  EXPECT_EQ(out.mStatus, 0x9F);
  EXPECT_EQ(out.StatusMsg(), IMidiMsg::kNoteOn);
  EXPECT_EQ(out.Channel(), 15);
  EXPECT_EQ(out.NoteNumber(), 60);
  EXPECT_EQ(out.Velocity(), 100);
}

// One producer and one consumer on their own threads: nothing lost, nothing
// reordered, the full queue refuses rather than overwrites.
TEST(IPlugQueueThreads, SingleProducerSingleConsumer) {
  constexpr int kItems = 200000;
  IPlugQueue<int> q(64);
  std::thread producer([&] {
    for (int i = 0; i < kItems;)
      if (q.Push(i)) ++i;
  });
  int expected = 0;
  while (expected < kItems) {
    int v;
    if (q.Pop(v)) {
      ASSERT_EQ(v, expected++);
    }
  }
  producer.join();
  EXPECT_EQ(q.ElementsAvailable(), 0u);
}

// Host parameter changes come from more than one thread.
TEST(IPlugQueueThreads, SeveralProducersKeepEachOnesOrder) {
  constexpr int kProducers = 3, kItems = 50000;
  IPlugQueue<std::pair<int, int>> q(32);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&q, p] {
      for (int i = 0; i < kItems;)
        if (q.Push({p, i})) ++i;
    });
  std::vector<int> next(kProducers, 0);
  int received = 0;
  while (received < kProducers * kItems) {
    std::pair<int, int> v;
    if (!q.Pop(v)) continue;
    // Items of different producers may interleave freely, so each producer has its own counter.
    ASSERT_EQ(v.second, next[static_cast<size_t>(v.first)]++);
    ++received;
  }
  for (auto& t : producers) t.join();
}

}  // namespace
