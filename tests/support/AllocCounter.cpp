// Replaces the global allocation functions with malloc/free that count, and
// can fail once, while alloc_counter is started.
#include "AllocCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
// Shared by all threads and touched by every replaced new and delete, so these are atomics: a lock
// or container that allocated here would re-enter Allocate.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocs{0};
std::atomic<long> gFrees{0};
std::atomic<long> gFailAt{-1};
std::atomic<bool> gFailed{false};

// Returns null on failure, injected or real, and leaves it to each operator new form to throw or
// pass the null on.
void* Allocate(std::size_t size, std::size_t align = 0) {
  if (gCounting.load(std::memory_order_relaxed)) {
    long failAt = gFailAt.load(std::memory_order_relaxed);
    // With failAt 2, two allocations succeed and the third finds gAllocs at 2 and fails. The
    // exchange disarms gFailAt, so just one thread takes the failure and a retry succeeds.
    if (failAt >= 0 && gAllocs.load(std::memory_order_relaxed) == failAt &&
        gFailAt.compare_exchange_strong(failAt, -1, std::memory_order_relaxed)) {
      gFailed.store(true, std::memory_order_relaxed);
      return nullptr;
    }
  }
  // malloc(0) may return null, which the callers would take for a failure.
  if (size == 0) size = 1;
  // aligned_alloc gets a size rounded up to a multiple of the alignment: 100 bytes at 64 become
  // 128.
  void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                              : std::malloc(size);
  if (p && gCounting.load(std::memory_order_relaxed)) gAllocs.fetch_add(1, std::memory_order_relaxed);
  return p;
}

// Also counts blocks allocated before Start, so mFrees can exceed mAllocs.
void Free(void* p) {
  if (!p) return;
  if (gCounting.load(std::memory_order_relaxed)) gFrees.fetch_add(1, std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

namespace alloc_counter {
// Zeroes the totals, so sessions cannot nest.
void Start(long failAt) {
  gAllocs.store(0);
  gFrees.store(0);
  gFailed.store(false);
  gFailAt.store(failAt);
  gCounting.store(true);
}
Counts Stop() {
  gCounting.store(false);
  // Disarms a failure that was never reached.
  gFailAt.store(-1);
  return Counts{gAllocs.load(), gFrees.load(), gFailed.load()};
}
}  // namespace alloc_counter

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = Allocate(size, static_cast<std::size_t>(align))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  if (void* p = Allocate(size, static_cast<std::size_t>(align))) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
// std::free also releases aligned_alloc blocks, so size and alignment are ignored.
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
