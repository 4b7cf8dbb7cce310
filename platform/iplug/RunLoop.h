// The process's one main run loop and its timers. Part of the shared runtime
// library (libondulis_platform.so), so the host and every plug-in module in a
// process see the same loop, as they would a system framework's.
//
// The loop runs on a virtual clock: nothing fires by itself. The main thread
// pumps it with Advance(ms) (deterministic) or RunFor(ms) (real time), and
// timers fire only inside that pumping, on the pumping thread, in order of
// their due times (ties in order of creation). Create, Stop and destroy
// timers on the main thread; a timer callback may stop or destroy any timer,
// itself included, and may create new ones.
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>

namespace iplug {

class Timer {
 public:
  using ITimerFunction = std::function<void(Timer&)>;

  // A repeating timer, first due intervalMs after now on the loop's clock
  // (an interval of 0 counts as 1 ms). Destroying it stops it.
  static std::unique_ptr<Timer> Create(ITimerFunction func, uint32_t intervalMs);

  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // No further ticks; idempotent.
  void Stop();
  bool IsRunning() const noexcept { return mRunning; }
  uint32_t GetInterval() const noexcept { return mIntervalMs; }

 private:
  friend class MainRunLoop;
  Timer(ITimerFunction func, uint32_t intervalMs);

  ITimerFunction mFunc;
  uint32_t mIntervalMs;
  uint64_t mDueMs = 0;
  uint64_t mSerial = 0;
  bool mRunning = false;
};

class MainRunLoop {
 public:
  static MainRunLoop& Get();

  // Moves the clock forward by ms, firing every timer that falls due on the
  // way, each at its due time. Main thread.
  void Advance(uint64_t ms);
  // Pumps in real time for ms milliseconds: sleeps until the next due time,
  // then advances to it. Main thread.
  void RunFor(uint64_t ms);

  uint64_t NowMs() const;
  int NTimers() const;

 private:
  friend class Timer;
  MainRunLoop() = default;
  void Add(Timer* timer);
  void Remove(Timer* timer);
  bool FireNextDue(uint64_t until);
  struct Impl;
  Impl& State() const;
};

// True on the thread that loaded the runtime library (the host's main thread).
bool IsMainThread() noexcept;

}  // namespace iplug

// Debug builds check that a main-thread entry point is called on it.
#ifndef NDEBUG
#define IPLUG_ASSERT_MAIN_THREAD() assert(::iplug::IsMainThread() && "main thread only")
#else
#define IPLUG_ASSERT_MAIN_THREAD() ((void)0)
#endif
