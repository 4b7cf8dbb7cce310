// WDL_TypedBuf<T>: a resizable heap array of trivially copyable T on top of
// WDL_HeapBuf. Resize keeps the entries that fit and, when it cannot grow,
// returns null and leaves size and entries as they were. Any single thread.
#pragma once

#include <type_traits>

#include "heapbuf.h"

template <typename T>
class WDL_TypedBuf {
  static_assert(std::is_trivially_copyable_v<T>, "entries are moved as bytes");

 public:
  explicit WDL_TypedBuf(int granularity = 4096) noexcept : mBuf(granularity) {}

  T* Get() noexcept { return static_cast<T*>(mBuf.Get()); }
  const T* Get() const noexcept { return static_cast<const T*>(mBuf.Get()); }
  int GetSize() const noexcept { return mBuf.GetSize() / static_cast<int>(sizeof(T)); }

  T* Resize(int n) noexcept {
    if (n < 0 || static_cast<long long>(n) * static_cast<long long>(sizeof(T)) > 0x7fffffff) return nullptr;
    if (!mBuf.Resize(n * static_cast<int>(sizeof(T)))) return nullptr;
    return Get();
  }

 private:
  WDL_HeapBuf mBuf;
};
