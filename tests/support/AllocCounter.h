// Counts heap allocations and frees made on any thread while counting is on,
// and can make one of them fail; the test binary replaces the global
// operator new and delete for this.
#pragma once

namespace alloc_counter {

struct Counts {
  long mAllocs = 0;  // allocations that succeeded
  long mFrees = 0;
  bool mFailed = false;  // the injected failure happened
};

// With failAt >= 0, the allocation after failAt successful ones fails once
// (operator new throws std::bad_alloc, the nothrow forms return null).
void Start(long failAt = -1);
Counts Stop();

}  // namespace alloc_counter
