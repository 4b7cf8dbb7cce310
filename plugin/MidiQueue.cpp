/*
 * Keeps messages sorted by sample offset in one malloc'd array. Add does the sorting, so TakeBlock
 * need only walk from the front until an offset reaches nFrames. It then moves the rest down and
 * rebases them to the next block's start.
 */
#include "plugin/MidiQueue.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace ondulis {

static_assert(std::is_trivially_copyable_v<iplug::IMidiMsg>, "the queue moves whole messages");

MidiQueue::MidiQueue(int capacity, int grow) noexcept : mGrow(grow) {
  if (capacity > 0) {
    mBuf = static_cast<iplug::IMidiMsg*>(std::malloc(sizeof(iplug::IMidiMsg) * static_cast<size_t>(capacity)));
    // On failure capacity stays 0, and a later Add with nonzero mGrow allocates through realloc on
    // null.
    if (mBuf) mCapacity = capacity;
  }
}

MidiQueue::~MidiQueue() { std::free(mBuf); }

bool MidiQueue::Add(const iplug::IMidiMsg& msg) noexcept {
  if (mBack >= mCapacity) {
    if (mFront > 0) {
      // Compact rather than grow: entries were taken from the front.
      mBack -= mFront;
      if (mBack > 0) std::memmove(mBuf, mBuf + mFront, sizeof(iplug::IMidiMsg) * static_cast<size_t>(mBack));
      mFront = 0;
    } else {
      if (mGrow == 0) return false;
      // The next multiple of mGrow above the old capacity: 512 with a step of 512 gives 1024.
      const int64_t newCapacity = (static_cast<int64_t>(mCapacity) / mGrow + 1) * mGrow;
      if (newCapacity > INT32_MAX) return false;
      auto* grown = static_cast<iplug::IMidiMsg*>(
          std::realloc(mBuf, sizeof(iplug::IMidiMsg) * static_cast<size_t>(newCapacity)));
      if (!grown) return false;
      mBuf = grown;
      mCapacity = static_cast<int32_t>(newCapacity);
    }
  }

  int p = mBack;
  if (mFront != mBack && msg.mOffset < mBuf[mBack - 1].mOffset) {
    p = mFront;
    // The last entry is already known to be later, so the search starts before it; stopping at an
    // equal offset keeps arrival order.
    for (int i = mBack - 2; i >= mFront; --i) {
      if (mBuf[i].mOffset <= msg.mOffset) {
        p = i + 1;
        break;
      }
    }
  }
  if (p < mBack) std::memmove(mBuf + p + 1, mBuf + p, sizeof(iplug::IMidiMsg) * static_cast<size_t>(mBack - p));
  mBuf[p] = msg;
  ++mBack;
  return true;
}

bool MidiQueue::TakeBlock(int nFrames, int& lastOffset) noexcept {
  bool taken = false;
  while (mFront < mBack && mBuf[mFront].mOffset < nFrames) {
    lastOffset = mBuf[mFront].mOffset;
    taken = true;
    ++mFront;
  }
  const int left = mBack - mFront;
  if (mFront > 0 && left > 0) std::memmove(mBuf, mBuf + mFront, sizeof(iplug::IMidiMsg) * static_cast<size_t>(left));
  mFront = 0;
  mBack = left;
  // Offset 700 after a 512-frame block becomes 188.
  for (int i = 0; i < left; ++i) mBuf[i].mOffset -= nFrames;
  return taken;
}

}  // namespace ondulis
