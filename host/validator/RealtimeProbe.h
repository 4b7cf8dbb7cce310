// Counts what one thread does inside a probe scope: heap allocations and
// frees (the malloc family and operator new and delete, which the validator
// program interposes for every library it loads; elsewhere nothing counts), mutex locks taken at once, lock
// waits (a lock that was held by another thread, a condition wait) and
// try-locks. Outside a scope nothing is counted; each scope counts its own
// thread only.
#pragma once

namespace ondulis::validator::rt {

struct Counts {
  long mAllocs = 0;
  long mFrees = 0;
  long mLocks = 0;     // mutexes or read-write locks taken without waiting
  long mWaits = 0;     // locks that were held, condition waits
  long mTryLocks = 0;  // try-locks, which never wait

  Counts& operator+=(const Counts& o) {
    mAllocs += o.mAllocs;
    mFrees += o.mFrees;
    mLocks += o.mLocks;
    mWaits += o.mWaits;
    mTryLocks += o.mTryLocks;
    return *this;
  }
};

namespace detail {
// The counts of the calling thread's open scope, or null.
extern constinit thread_local Counts* tCounts;
}  // namespace detail

// Counts on the constructing thread until it goes. Scopes do not nest.
class Scope {
 public:
  Scope() noexcept { detail::tCounts = &mCounts; }
  ~Scope() { detail::tCounts = nullptr; }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  const Counts& Get() const noexcept { return mCounts; }

 private:
  Counts mCounts;
};

// Counts an allocation, a free and a lock of its own: false when the
// interposition did not take, so the counts would say nothing. In the
// validator program only.
bool Active();

}  // namespace ondulis::validator::rt
