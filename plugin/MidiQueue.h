// MidiQueue: the queued Note On messages, sorted by sample offset (equal
// offsets in arrival order) between mFront and mBack of one heap array.
// Render thread only: filled by the MIDI hook, drained by the engine.
#pragma once

#include <cstdint>

#include "iplug/IPlugStructs.h"

namespace ondulis {

class MidiQueue {
 public:
  // Storage for `capacity` entries (capacity 0 when that allocation fails).
  MidiQueue(int capacity, int grow) noexcept;
  ~MidiQueue();
  MidiQueue(const MidiQueue&) = delete;
  MidiQueue& operator=(const MidiQueue&) = delete;

  // Inserts in offset order. Returns false when the message was dropped (the
  // queue was full and could not grow).
  bool Add(const iplug::IMidiMsg& msg) noexcept;

  // Takes every entry whose offset is below nFrames from the front; returns
  // whether any was taken and sets lastOffset to the last one's offset. The
  // rest move to the start of the storage, their offsets lowered by nFrames.
  bool TakeBlock(int nFrames, int& lastOffset) noexcept;

  bool Empty() const noexcept { return mFront == mBack; }
  int Size() const noexcept { return mBack - mFront; }
  int Capacity() const noexcept { return mCapacity; }
  int Front() const noexcept { return mFront; }
  const iplug::IMidiMsg& At(int i) const noexcept { return mBuf[mFront + i]; }

 private:
  iplug::IMidiMsg* mBuf = nullptr;
  int32_t mCapacity = 0;
  int32_t mGrow = 0;
  int32_t mFront = 0;
  int32_t mBack = 0;
};

}  // namespace ondulis
