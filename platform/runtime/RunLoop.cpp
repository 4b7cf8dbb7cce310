// The process's main run loop: a virtual clock and the list of running
// timers. Lives in the shared runtime library so there is one per process.
#include "iplug/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace iplug {

namespace {
// The runtime library is loaded with the host, on its main thread.
const std::thread::id gMainThreadId = std::this_thread::get_id();
}  // namespace

bool IsMainThread() noexcept { return std::this_thread::get_id() == gMainThreadId; }

struct MainRunLoop::Impl {
  // Guards the fields below; never held while a timer callback runs.
  mutable std::mutex mMutex;
  uint64_t mNowMs = 0;
  uint64_t mNextSerial = 0;
  std::vector<Timer*> mTimers;
  Timer* mFiring = nullptr;  // the timer whose callback runs now
  bool mFiringStopped = false;
};

MainRunLoop& MainRunLoop::Get() {
  static MainRunLoop loop;
  return loop;
}

MainRunLoop::Impl& MainRunLoop::State() const {
  static Impl impl;
  return impl;
}

uint64_t MainRunLoop::NowMs() const {
  std::lock_guard<std::mutex> lock(State().mMutex);
  return State().mNowMs;
}

int MainRunLoop::NTimers() const {
  std::lock_guard<std::mutex> lock(State().mMutex);
  return static_cast<int>(State().mTimers.size());
}

void MainRunLoop::Add(Timer* timer) {
  Impl& s = State();
  std::lock_guard<std::mutex> lock(s.mMutex);
  timer->mDueMs = s.mNowMs + timer->mIntervalMs;
  timer->mSerial = s.mNextSerial++;
  timer->mRunning = true;
  s.mTimers.push_back(timer);
}

void MainRunLoop::Remove(Timer* timer) {
  Impl& s = State();
  std::lock_guard<std::mutex> lock(s.mMutex);
  timer->mRunning = false;
  s.mTimers.erase(std::remove(s.mTimers.begin(), s.mTimers.end(), timer), s.mTimers.end());
  if (s.mFiring == timer) s.mFiringStopped = true;
}

// Fires the earliest timer due at or before `until`; false when none is.
bool MainRunLoop::FireNextDue(uint64_t until) {
  Impl& s = State();
  Timer* next = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mMutex);
    for (Timer* t : s.mTimers) {
      if (t->mDueMs > until) continue;
      if (!next || t->mDueMs < next->mDueMs || (t->mDueMs == next->mDueMs && t->mSerial < next->mSerial)) next = t;
    }
    if (!next) return false;
    s.mNowMs = std::max(s.mNowMs, next->mDueMs);
    s.mFiring = next;
    s.mFiringStopped = false;
  }
  next->mFunc(*next);  // may stop or destroy any timer, itself included
  std::lock_guard<std::mutex> lock(s.mMutex);
  if (!s.mFiringStopped) next->mDueMs += next->mIntervalMs;
  s.mFiring = nullptr;
  return true;
}

void MainRunLoop::Advance(uint64_t ms) {
  IPLUG_ASSERT_MAIN_THREAD();
  uint64_t until;
  {
    std::lock_guard<std::mutex> lock(State().mMutex);
    until = State().mNowMs + ms;
  }
  while (FireNextDue(until)) {
  }
  std::lock_guard<std::mutex> lock(State().mMutex);
  State().mNowMs = std::max(State().mNowMs, until);
}

void MainRunLoop::RunFor(uint64_t ms) {
  IPLUG_ASSERT_MAIN_THREAD();
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const uint64_t startMs = NowMs();
  const uint64_t endMs = startMs + ms;
  for (;;) {
    uint64_t target = endMs;
    {
      std::lock_guard<std::mutex> lock(State().mMutex);
      for (Timer* t : State().mTimers) target = std::min(target, t->mDueMs);
    }
    target = std::max(target, NowMs());
    std::this_thread::sleep_until(start + std::chrono::milliseconds(target - startMs));
    Advance(target - NowMs());
    if (target >= endMs) break;
  }
}

Timer::Timer(ITimerFunction func, uint32_t intervalMs) : mFunc(std::move(func)), mIntervalMs(intervalMs ? intervalMs : 1) {}

std::unique_ptr<Timer> Timer::Create(ITimerFunction func, uint32_t intervalMs) {
  IPLUG_ASSERT_MAIN_THREAD();
  std::unique_ptr<Timer> timer(new Timer(std::move(func), intervalMs));
  MainRunLoop::Get().Add(timer.get());
  return timer;
}

Timer::~Timer() { Stop(); }

void Timer::Stop() { MainRunLoop::Get().Remove(this); }

}  // namespace iplug
