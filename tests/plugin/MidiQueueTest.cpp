// The note queue: sorted insertion, compaction before growth, draining.
#include <gtest/gtest.h>

#include <vector>

#include "plugin/MidiQueue.h"

namespace ondulis {
namespace {

using iplug::IMidiMsg;

IMidiMsg NoteOn(int offset, int note = 60) {
  IMidiMsg msg;
  msg.MakeNoteOnMsg(note, 100, offset);
  return msg;
}

// Index 0 is the first message still waiting, so messages already taken do not appear.
std::vector<std::pair<int, int>> Contents(const MidiQueue& q) {  // (offset, note)
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < q.Size(); ++i) out.emplace_back(q.At(i).mOffset, q.At(i).mData1);
  return out;
}

TEST(MidiQueue, InsertsInOffsetOrderKeepingArrivalOrderForEqualOffsets) {
  struct Case {
    std::vector<int> offsets;
    std::vector<std::pair<int, int>> expected;  // note = arrival index
  };
  // In the first case 5 arrives, then 3 goes in before it, and the second 5 goes behind the first.
  // The arrival indices therefore read 1, 0, 2.
  const Case cases[] = {
      {{5, 3, 5}, {{3, 1}, {5, 0}, {5, 2}}},
      {{1, 2, 3}, {{1, 0}, {2, 1}, {3, 2}}},
      {{9, 4, 1, 4}, {{1, 2}, {4, 1}, {4, 3}, {9, 0}}},
      {{7, 7, 0}, {{0, 2}, {7, 0}, {7, 1}}},
  };
  for (const auto& c : cases) {
    MidiQueue q(512, 512);
    for (size_t i = 0; i < c.offsets.size(); ++i) q.Add(NoteOn(c.offsets[i], static_cast<int>(i)));
    EXPECT_EQ(Contents(q), c.expected);
  }
}

TEST(MidiQueue, GrowsByItsStepOnlyWhenNothingWasTakenFromTheFront) {
  MidiQueue q(512, 512);
  for (int i = 0; i < 512; ++i) ASSERT_TRUE(q.Add(NoteOn(i)));
  EXPECT_EQ(q.Capacity(), 512);
  ASSERT_TRUE(q.Add(NoteOn(512)));
  EXPECT_EQ(q.Capacity(), 1024);
  // These 512 messages bring the total to 1025. The first 511 fill the 1024 places and the last
  // forces another step of 512.
  for (int i = 513; i < 1025; ++i) ASSERT_TRUE(q.Add(NoteOn(i)));
  EXPECT_EQ(q.Capacity(), 1536);
  EXPECT_EQ(q.Size(), 1025);
  for (int i = 0; i < q.Size(); ++i) ASSERT_EQ(q.At(i).mOffset, i);
}

TEST(MidiQueue, DrainingTakesOffsetsBelowTheBlockAndLowersTheRest) {
  MidiQueue q(512, 512);
  for (int offset : {10, 300, 512, 700}) q.Add(NoteOn(offset));
  int last = -1;
  // Offsets 10 and 300 lie below 512 and are taken, and last reports the later one. The rest drop
  // by the block length: 512 becomes 0 and 700 becomes 188.
  ASSERT_TRUE(q.TakeBlock(512, last));
  EXPECT_EQ(last, 300);
  EXPECT_EQ(q.Front(), 0);
  EXPECT_EQ(Contents(q), (std::vector<std::pair<int, int>>{{0, 60}, {188, 60}}));
  // Nothing below the next block's end but the carried one at offset 0.
  ASSERT_TRUE(q.TakeBlock(100, last));
  EXPECT_EQ(last, 0);
  EXPECT_EQ(Contents(q), (std::vector<std::pair<int, int>>{{88, 60}}));
  // Offset 88 lies beyond this block, so nothing is taken and the answer is false, yet the offset
  // still has to drop by 50.
  EXPECT_FALSE(q.TakeBlock(50, last));
  EXPECT_EQ(Contents(q), (std::vector<std::pair<int, int>>{{38, 60}}));
}

TEST(MidiQueue, TakenEntriesFreeTheirRoomBeforeTheQueueGrows) {
  MidiQueue q(4, 4);
  for (int offset : {0, 1, 2, 3}) q.Add(NoteOn(offset));
  int last = 0;
  // Takes offsets 0 and 1 and lowers 2 and 3 to 0 and 1. The two freed places then hold 5 and 6
  // without growth.
  ASSERT_TRUE(q.TakeBlock(2, last));
  EXPECT_EQ(q.Size(), 2);
  q.Add(NoteOn(5));
  q.Add(NoteOn(6));
  EXPECT_EQ(q.Capacity(), 4);
  q.Add(NoteOn(7));  // full with front 0: grows
  EXPECT_EQ(q.Capacity(), 8);
  EXPECT_EQ(Contents(q), (std::vector<std::pair<int, int>>{{0, 60}, {1, 60}, {5, 60}, {6, 60}, {7, 60}}));
}

TEST(MidiQueue, AQueueWithoutStorageGetsItsFirstStepOnTheFirstAdd) {
  MidiQueue q(0, 512);
  EXPECT_EQ(q.Capacity(), 0);
  ASSERT_TRUE(q.Add(NoteOn(3)));
  EXPECT_EQ(q.Capacity(), 512);
  // With neither storage nor a growth step there is no place for a message, so Add has to report
  // failure.
  MidiQueue fixed(0, 0);
  EXPECT_FALSE(fixed.Add(NoteOn(3)));  // no growth step: the message is dropped
  EXPECT_TRUE(fixed.Empty());
}

}  // namespace
}  // namespace ondulis
