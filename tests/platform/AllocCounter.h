// Counts heap allocations and frees made on any thread while counting is on;
// the test binary replaces the global operator new and delete for this.
#pragma once

namespace alloc_counter {

struct Counts {
  long mAllocs = 0;
  long mFrees = 0;
};

void Start();
Counts Stop();

}  // namespace alloc_counter
