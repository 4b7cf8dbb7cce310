// IPlugQueue<T>: a bounded lock-free FIFO of fixed capacity. One consumer
// thread pops; producers push without locks or waits (several producers are
// safe, each push claims its own slot). Push fails when the queue is full.
// Storage is allocated once, in the constructor: Push and Pop never allocate.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace iplug {

template <typename T>
class IPlugQueue {
 public:
  explicit IPlugQueue(int capacity)
      : mCapacity(capacity > 0 ? static_cast<size_t>(capacity) : 1),
        mNumCells(mCapacity + 1),
        mCells(new Cell[mNumCells]) {
    for (size_t i = 0; i < mNumCells; ++i) mCells[i].mSeq.store(i, std::memory_order_relaxed);
  }
  IPlugQueue(const IPlugQueue&) = delete;
  IPlugQueue& operator=(const IPlugQueue&) = delete;

  // Any producer thread. False (and nothing queued) when full.
  bool Push(const T& item) noexcept {
    size_t pos = mTail.load(std::memory_order_relaxed);
    for (;;) {
      // A stale head only makes the queue look fuller than it is.
      const size_t head = mHead.load(std::memory_order_acquire);
      if (pos >= head && pos - head >= mCapacity) return false;
      Cell& cell = mCells[pos % mNumCells];
      const size_t seq = cell.mSeq.load(std::memory_order_acquire);
      if (seq == pos) {
        if (mTail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          cell.mItem = item;
          cell.mSeq.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (seq < pos) {
        return false;  // the slot still holds an item from a lap ago: full
      } else {
        pos = mTail.load(std::memory_order_relaxed);
      }
    }
  }

  // The consumer thread only. False when nothing is ready.
  bool Pop(T& item) noexcept {
    const size_t pos = mHead.load(std::memory_order_relaxed);
    Cell& cell = mCells[pos % mNumCells];
    if (cell.mSeq.load(std::memory_order_acquire) != pos + 1) return false;
    item = cell.mItem;
    cell.mSeq.store(pos + mNumCells, std::memory_order_release);
    mHead.store(pos + 1, std::memory_order_release);
    return true;
  }

  // Items pushed and not yet popped (a snapshot when other threads are busy).
  size_t ElementsAvailable() const noexcept {
    const size_t tail = mTail.load(std::memory_order_acquire);
    const size_t head = mHead.load(std::memory_order_acquire);
    return tail > head ? tail - head : 0;
  }
  size_t Capacity() const noexcept { return mCapacity; }

 private:
  struct Cell {
    std::atomic<size_t> mSeq{0};
    T mItem{};
  };
  const size_t mCapacity;
  const size_t mNumCells;  // one spare cell, so a lap is never mistaken for a free slot
  std::unique_ptr<Cell[]> mCells;
  alignas(64) std::atomic<size_t> mTail{0};
  alignas(64) std::atomic<size_t> mHead{0};
};

}  // namespace iplug
