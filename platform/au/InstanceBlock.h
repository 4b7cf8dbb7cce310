// InstanceBlock: the one allocation per instance that a component factory
// hands the host: the host's plug-in interface (open, close, lookup,
// reserved), the plug-in's construct and destruct, the object standing in
// the block and a spare pointer, then the plug-in object. The layer owns the
// layout and the open, close and lookup mechanics; a plug-in's entry file
// names its own functions and supplies construct and destruct.
// Host main thread; the lookup touches no state.
#pragma once

#include <cstddef>

#include "au/AUTypes.h"
#include "au/IPlugAU.h"

namespace iplug {

struct InstanceBlock {
  // Constructs the plug-in in memory and returns its IPlugAU; may throw.
  using ConstructFunc = void* (*)(void* memory, AudioComponentInstance ci);
  // Destroys the object in memory without freeing the memory.
  using DestructFunc = void (*)(void* memory);

  AudioComponentPlugInInterface mInterface;
  ConstructFunc mConstruct;
  DestructFunc mDestruct;
  // The object standing in the block: null from the factory until an open
  // succeeds and again after close, so close destroys only what open made.
  void* mObject;
  void* mSpare;

  // A block for an object of the given size and alignment with its eight
  // fields filled and no object in it; null when the allocation fails.
  static InstanceBlock* Create(size_t objectSize, size_t objectAlign, const AudioComponentPlugInInterface& interface,
                               ConstructFunc construct, DestructFunc destruct) noexcept;
  template <typename Plug>
  static InstanceBlock* Create(const AudioComponentPlugInInterface& interface, ConstructFunc construct,
                               DestructFunc destruct) noexcept {
    static_assert(IPlugAU::kBlockHeaderSize % alignof(Plug) == 0, "the object starts right after the header");
    return Create(sizeof(Plug), alignof(Plug), interface, construct, destruct);
  }

  // Constructs the object through the block's construct, stores the
  // component instance in it and drops the preset slots never filled. A
  // second open is refused with kAudio_ParamError; a failed construction
  // leaves no object (kAudio_MemFullError).
  static OSStatus Open(void* self, AudioComponentInstance ci) noexcept;
  // Destroys what open made, if anything, and frees the block.
  static OSStatus Close(void* self) noexcept;
  // The wrapper's handler for an Audio Unit selector, or null: the MIDI-event
  // and system-exclusive selectors, like every other, give null.
  static AudioComponentMethod Lookup(SInt16 selector) noexcept;

  void* ObjectMemory() noexcept { return reinterpret_cast<unsigned char*>(this) + sizeof(InstanceBlock); }
};
static_assert(sizeof(InstanceBlock) == IPlugAU::kBlockHeaderSize, "eight pointer-sized fields, then the object");
static_assert(offsetof(InstanceBlock, mInterface) == 0, "the host's interface starts the block");

}  // namespace iplug
