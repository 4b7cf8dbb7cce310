// LatestValue<T>: hands a small trivially copyable value from one writer
// thread to one reader thread whole, without locks or waiting (a triple
// buffer). The writer fills a slot of its own and swaps it into the middle;
// the reader swaps the middle for its own slot when a newer value waits. Each
// slot belongs to one side at a time, so no read sees a half-written value.
#pragma once

#include <array>
#include <atomic>
#include <type_traits>

namespace iplug {

template <typename T>
class LatestValue {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  LatestValue() = default;
  LatestValue(const LatestValue&) = delete;
  LatestValue& operator=(const LatestValue&) = delete;

  // Writer thread.
  void Write(const T& value) noexcept {
    mLast = value;
    mSlots[mBack] = value;
    mBack = mMiddle.exchange(mBack | kNewer, std::memory_order_acq_rel) & kIndex;
  }
  // Writer thread: what it wrote last.
  const T& Last() const noexcept { return mLast; }

  // Reader thread: the newest value written, or T{} before the first.
  const T& Read() noexcept {
    if (mMiddle.load(std::memory_order_relaxed) & kNewer)
      mFront = mMiddle.exchange(mFront, std::memory_order_acq_rel) & kIndex;
    return mSlots[mFront];
  }

 private:
  static constexpr unsigned kIndex = 3;
  static constexpr unsigned kNewer = 4;

  std::array<T, 3> mSlots{};
  T mLast{};
  unsigned mBack = 0;                 // writer's
  std::atomic<unsigned> mMiddle{1};   // index, plus kNewer when unread
  unsigned mFront = 2;                // reader's
};

}  // namespace iplug
