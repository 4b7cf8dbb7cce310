// The main run loop's virtual clock and its timers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iplug/RunLoop.h"

using iplug::MainRunLoop;
using iplug::Timer;

namespace {

// Checks timers against a virtual clock that the tests move with Advance, so due times can be
// compared exactly. Make creates a repeating timer that appends its name and firing time to a
// list, and most tests compare that list with the expected one. The run loop is shared by the
// whole process, so times and timer counts are measured from a starting value.
struct Fired {
  std::string mName;
  uint64_t mAt;  // relative to the test's start
  bool operator==(const Fired&) const = default;
};

class RunLoopTest : public ::testing::Test {
 protected:
  std::unique_ptr<Timer> Make(const std::string& name, uint32_t ms) {
    // The callback holds a pointer to the fixture, so a timer must not outlive its test; local
    // unique_ptrs take care of that. The name is copied because the callback outlives this call.
    return Timer::Create([this, name](Timer&) { mFired.push_back({name, Loop().NowMs() - mStart}); }, ms);
  }
  static MainRunLoop& Loop() { return MainRunLoop::Get(); }
  uint64_t mStart = Loop().NowMs();
  std::vector<Fired> mFired;
};

TEST_F(RunLoopTest, FiresDueTimersInTimeOrderTiesByCreation) {
  auto a = Make("a", 20);
  auto b = Make("b", 30);
  Loop().Advance(60);
  // Both timers are due at 60, and a goes first because it was created first.
  const std::vector<Fired> expected = {{"a", 20}, {"b", 30}, {"a", 40}, {"a", 60}, {"b", 60}};
  EXPECT_EQ(mFired, expected);
  EXPECT_EQ(Loop().NowMs() - mStart, 60u);
}

TEST_F(RunLoopTest, NothingFiresOutsideAdvanceOrBeforeDue) {
  auto a = Make("a", 20);
  EXPECT_TRUE(mFired.empty());
  Loop().Advance(0);
  Loop().Advance(19);
  EXPECT_TRUE(mFired.empty());
  Loop().Advance(1);
  EXPECT_EQ(mFired, (std::vector<Fired>{{"a", 20}}));
}

TEST_F(RunLoopTest, StoppedAndDestroyedTimersNoLongerFire) {
  const int before = Loop().NTimers();
  auto a = Make("a", 10);
  auto b = Make("b", 10);
  EXPECT_EQ(Loop().NTimers(), before + 2);
  a->Stop();
  EXPECT_FALSE(a->IsRunning());
  b.reset();
  EXPECT_EQ(Loop().NTimers(), before);
  Loop().Advance(50);
  EXPECT_TRUE(mFired.empty());
}

TEST_F(RunLoopTest, CallbacksMayStopThemselvesDestroyOthersAndCreateTimers) {
  std::unique_ptr<Timer> victim = Make("victim", 15);
  std::unique_ptr<Timer> created;
  int selfTicks = 0;
  auto self = Timer::Create(
      [&](Timer& t) {
        ++selfTicks;
        victim.reset();  // due later in this same pass: must not fire
        if (!created) created = Make("created", 25);
        t.Stop();
      },
      10);
  Loop().Advance(100);
  EXPECT_EQ(selfTicks, 1);
  // The new timer was created at 10, so it fires at 35, 60 and 85, and its next turn at 110 lies
  // beyond the pass. Inside one long Advance the clock therefore reads each timer's due time, not
  // the end of the pass.
  EXPECT_EQ(mFired, (std::vector<Fired>{{"created", 35}, {"created", 60}, {"created", 85}}));
}

TEST_F(RunLoopTest, ZeroIntervalCountsAsOneMillisecond) {
  auto z = Make("z", 0);
  Loop().Advance(3);
  EXPECT_EQ(mFired, (std::vector<Fired>{{"z", 1}, {"z", 2}, {"z", 3}}));
}

}  // namespace
