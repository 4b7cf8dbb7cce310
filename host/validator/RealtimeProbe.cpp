// The interposed allocation and lock functions, linked into the validator
// program only. Each forwards to the next
// definition in the lookup order (the C library's, or a sanitizer's), found
// once with dlsym; while that lookup runs, allocations come from a small
// static arena that free recognises.
#include "host/validator/RealtimeProbe.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace ondulis::validator::rt {
namespace {

using detail::tCounts;


using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using FreeFn = void (*)(void*);
using AlignedAllocFn = void* (*)(size_t, size_t);
using PosixMemalignFn = int (*)(void**, size_t, size_t);
using MutexFn = int (*)(pthread_mutex_t*);
using RwFn = int (*)(pthread_rwlock_t*);
using CondWaitFn = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimedWaitFn = int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);

struct Real {
  MallocFn malloc = nullptr;
  CallocFn calloc = nullptr;
  ReallocFn realloc = nullptr;
  FreeFn free = nullptr;
  AlignedAllocFn alignedAlloc = nullptr;
  AlignedAllocFn memalign = nullptr;
  PosixMemalignFn posixMemalign = nullptr;
  MutexFn lock = nullptr;
  MutexFn trylock = nullptr;
  RwFn rdlock = nullptr;
  RwFn wrlock = nullptr;
  RwFn tryrdlock = nullptr;
  RwFn trywrlock = nullptr;
  CondWaitFn condWait = nullptr;
  CondTimedWaitFn condTimedWait = nullptr;
};
Real gReal;
std::atomic<int> gResolved{0};  // 0 not yet, 1 resolving, 2 done
thread_local bool tResolving = false;

// Serves the allocations dlsym makes while the real functions are looked up.
alignas(std::max_align_t) unsigned char gArena[16384];
std::atomic<size_t> gArenaUsed{0};
bool InArena(const void* p) { return p >= gArena && p < gArena + sizeof gArena; }
void* ArenaAlloc(size_t size) {
  const size_t n = (size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
  const size_t at = gArenaUsed.fetch_add(n);
  return at + n <= sizeof gArena ? gArena + at : nullptr;
}

template <typename F>
void Find(F& slot, const char* name) {
  slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Resolve() {
  if (gResolved.load(std::memory_order_acquire) == 2) return;
  tResolving = true;
  Find(gReal.malloc, "malloc");
  Find(gReal.calloc, "calloc");
  Find(gReal.realloc, "realloc");
  Find(gReal.free, "free");
  Find(gReal.alignedAlloc, "aligned_alloc");
  Find(gReal.memalign, "memalign");
  Find(gReal.posixMemalign, "posix_memalign");
  Find(gReal.lock, "pthread_mutex_lock");
  Find(gReal.trylock, "pthread_mutex_trylock");
  Find(gReal.rdlock, "pthread_rwlock_rdlock");
  Find(gReal.wrlock, "pthread_rwlock_wrlock");
  Find(gReal.tryrdlock, "pthread_rwlock_tryrdlock");
  Find(gReal.trywrlock, "pthread_rwlock_trywrlock");
  // The condition functions of the current symbol version, as the libraries link them.
  gReal.condWait = reinterpret_cast<CondWaitFn>(dlvsym(RTLD_NEXT, "pthread_cond_wait", "GLIBC_2.3.2"));
  if (!gReal.condWait) Find(gReal.condWait, "pthread_cond_wait");
  gReal.condTimedWait =
      reinterpret_cast<CondTimedWaitFn>(dlvsym(RTLD_NEXT, "pthread_cond_timedwait", "GLIBC_2.3.2"));
  if (!gReal.condTimedWait) Find(gReal.condTimedWait, "pthread_cond_timedwait");
  tResolving = false;
  gResolved.store(2, std::memory_order_release);
}

inline void Note(long Counts::*field) {
  if (Counts* c = tCounts) ++(c->*field);
}

// Taken at once, or a wait behind another thread.
template <typename Lock>
int Take(Lock* l, int (*tryTake)(Lock*), int (*take)(Lock*)) {
  if (!tCounts) return take(l);
  if (tryTake(l) == 0) {
    ++tCounts->mLocks;
    return 0;
  }
  ++tCounts->mWaits;
  return take(l);
}

void* Allocate(size_t size) {
  if (tResolving) return ArenaAlloc(size);
  Resolve();
  void* p = gReal.malloc(size);
  if (p) Note(&Counts::mAllocs);
  return p;
}

void Release(void* p) {
  if (!p || InArena(p)) return;
  Resolve();
  Note(&Counts::mFrees);
  gReal.free(p);
}

}  // namespace

bool Active() {
  // Through pointers the compiler cannot see through, so nothing is elided.
  void* (*volatile allocate)(size_t) = &::malloc;
  void (*volatile release)(void*) = &::free;
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  int (*volatile lock)(pthread_mutex_t*) = &::pthread_mutex_lock;
  int (*volatile unlock)(pthread_mutex_t*) = &::pthread_mutex_unlock;
  Counts c;
  {
    Scope scope;
    release(allocate(16));
    int* volatile p = new int(1);
    delete p;
    lock(&m);
    unlock(&m);
    c = scope.Get();
  }
  return c.mAllocs == 2 && c.mFrees == 2 && c.mLocks == 1 && c.mWaits == 0;
}

}  // namespace ondulis::validator::rt

using namespace ondulis::validator::rt;

extern "C" {

void* malloc(size_t size) { return Allocate(size); }

void* calloc(size_t n, size_t size) {
  if (tResolving) {
    if (size && n > SIZE_MAX / size) return nullptr;
    void* p = ArenaAlloc(n * size);
    if (p) std::memset(p, 0, n * size);  // the arena starts zeroed, but be plain about it
    return p;
  }
  Resolve();
  void* p = gReal.calloc(n, size);
  if (p) Note(&Counts::mAllocs);
  return p;
}

void* realloc(void* p, size_t size) {
  if (InArena(p) || tResolving) {
    void* q = tResolving ? ArenaAlloc(size) : malloc(size);
    if (q && p) std::memcpy(q, p, size);  // the arena is larger than any block it gave
    return q;
  }
  Resolve();
  void* q = gReal.realloc(p, size);
  Note(&Counts::mAllocs);
  if (p) Note(&Counts::mFrees);
  return q;
}

void free(void* p) { Release(p); }

void* aligned_alloc(size_t align, size_t size) {
  Resolve();
  void* p = gReal.alignedAlloc(align, size);
  if (p) Note(&Counts::mAllocs);
  return p;
}

void* memalign(size_t align, size_t size) {
  Resolve();
  void* p = gReal.memalign(align, size);
  if (p) Note(&Counts::mAllocs);
  return p;
}

int posix_memalign(void** out, size_t align, size_t size) {
  Resolve();
  const int r = gReal.posixMemalign(out, align, size);
  if (r == 0) Note(&Counts::mAllocs);
  return r;
}

int pthread_mutex_lock(pthread_mutex_t* m) {
  Resolve();
  return Take(m, gReal.trylock, gReal.lock);
}

int pthread_mutex_trylock(pthread_mutex_t* m) {
  Resolve();
  Note(&Counts::mTryLocks);
  return gReal.trylock(m);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  Resolve();
  return Take(l, gReal.tryrdlock, gReal.rdlock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  Resolve();
  return Take(l, gReal.trywrlock, gReal.wrlock);
}

int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  Resolve();
  Note(&Counts::mWaits);
  return gReal.condWait(c, m);
}

int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
  Resolve();
  Note(&Counts::mWaits);
  return gReal.condTimedWait(c, m, t);
}

}  // extern "C"

// operator new and delete count once and go straight to the real functions.
namespace {
void* New(size_t size, size_t align = 0) {
  if (size == 0) size = 1;
  Resolve();
  void* p = align > alignof(std::max_align_t) ? gReal.alignedAlloc(align, (size + align - 1) / align * align)
                                              : gReal.malloc(size);
  if (p) Note(&Counts::mAllocs);
  return p;
}
}  // namespace

void* operator new(size_t size) {
  if (void* p = New(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = New(size)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, std::align_val_t align) {
  if (void* p = New(size, static_cast<size_t>(align))) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t align) {
  if (void* p = New(size, static_cast<size_t>(align))) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return New(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return New(size); }
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return New(size, static_cast<size_t>(align));
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return New(size, static_cast<size_t>(align));
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

// Under AddressSanitizer: the dynamic linker's own allocations (a module that
// stays loaded keeps them) reach the sanitizer through the functions above,
// which hides from the leak checker that the linker made them.
extern "C" const char* __lsan_default_suppressions() { return "leak:dl_open_worker\n"; }
