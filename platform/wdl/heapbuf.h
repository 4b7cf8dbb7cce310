// WDL_HeapBuf: a growable byte buffer whose storage grows in steps of a fixed
// granularity. Resize keeps the bytes already written, may move the storage,
// and on failure leaves length and bytes as they were. Any single thread.
#pragma once

#include <cstdlib>
#include <cstring>

class WDL_HeapBuf {
 public:
  explicit WDL_HeapBuf(int granularity = 4096) noexcept
      : mGranularity(granularity > 0 ? granularity : 1) {}
  ~WDL_HeapBuf() { std::free(mBuf); }

  WDL_HeapBuf(const WDL_HeapBuf&) = delete;
  WDL_HeapBuf& operator=(const WDL_HeapBuf&) = delete;
  WDL_HeapBuf(WDL_HeapBuf&& other) noexcept
      : mBuf(other.mBuf), mSize(other.mSize), mAlloc(other.mAlloc), mGranularity(other.mGranularity) {
    other.mBuf = nullptr;
    other.mSize = other.mAlloc = 0;
  }

  void* Get() noexcept { return mBuf; }
  const void* Get() const noexcept { return mBuf; }
  int GetSize() const noexcept { return mSize; }
  int GetGranularity() const noexcept { return mGranularity; }
  int GetCapacity() const noexcept { return mAlloc; }

  // Sets the length to newSize; the storage may move. Returns false when it
  // cannot grow, and then nothing changes.
  bool Resize(int newSize) noexcept {
    if (newSize < 0) return false;
    if (newSize > mAlloc) {
      const long long rounded =
          (static_cast<long long>(newSize) + mGranularity - 1) / mGranularity * mGranularity;
      if (rounded > 0x7fffffff) return false;
      void* grown = std::realloc(mBuf, static_cast<size_t>(rounded));
      if (!grown) return false;
      mBuf = grown;
      mAlloc = static_cast<int>(rounded);
    }
    mSize = newSize;
    return true;
  }

  // Appends n bytes; returns false (and changes nothing) when it cannot grow.
  bool Append(const void* data, int n) noexcept {
    if (n < 0) return false;
    const int at = mSize;
    if (static_cast<long long>(at) + n > 0x7fffffff) return false;
    if (!Resize(at + n)) return false;
    if (n) std::memcpy(static_cast<unsigned char*>(mBuf) + at, data, static_cast<size_t>(n));
    return true;
  }

 private:
  void* mBuf = nullptr;
  int mSize = 0;
  int mAlloc = 0;
  int mGranularity;
};
