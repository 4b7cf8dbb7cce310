/*
 * Allocates the raw memory for one plug-in instance and carries it through opening, method
 * dispatch and closing. Create fills the header but builds no object. Open then constructs the
 * plug-in directly behind that header, and Close destroys it and frees the whole allocation. The
 * object pointer in the header is the state Open and Close share: null means there is nothing to
 * destroy. Lookup is independent of any block and maps a selector to a static handler.
 */
#include "au/InstanceBlock.h"

#include <cstdlib>

namespace iplug {

namespace {
// The handler's exact type, so that a handler of another type does not compile.
template <typename Proc>
AudioComponentMethod Method(Proc proc) noexcept {
  // The cast erases the signature, so whoever receives the pointer must cast it back to the
  // selector's own type before calling it.
  return reinterpret_cast<AudioComponentMethod>(proc);
}
}  // namespace

InstanceBlock* InstanceBlock::Create(size_t objectSize, size_t objectAlign,
                                     const AudioComponentPlugInInterface& interface, ConstructFunc construct,
                                     DestructFunc destruct) noexcept {
  // The stricter of the two alignments serves both header and object.
  const size_t align = objectAlign > alignof(InstanceBlock) ? objectAlign : alignof(InstanceBlock);
  // A 64-byte header, for example, accepts an alignment of 64 but not 128.
  if (sizeof(InstanceBlock) % align != 0) return nullptr;  // the object could not start after the header
  // Rounded up because aligned_alloc expects a multiple of the alignment: 64 + 100 bytes at
  // alignment 16 become 176.
  const size_t size = (sizeof(InstanceBlock) + objectSize + align - 1) / align * align;
  auto* block = static_cast<InstanceBlock*>(std::aligned_alloc(align, size));
  if (!block) return nullptr;
  block->mInterface = interface;
  block->mInterface.reserved = nullptr;
  block->mConstruct = construct;
  block->mDestruct = destruct;
  block->mObject = nullptr;
  block->mSpare = nullptr;
  return block;
}

OSStatus InstanceBlock::Open(void* self, AudioComponentInstance ci) noexcept {
  auto* block = static_cast<InstanceBlock*>(self);
  if (block->mObject) return kAudio_ParamError;  // already open: one object per block
  void* memory = block->ObjectMemory();
  try {
    // The void pointer is cast straight to IPlugAU, so construct must return the IPlugAU base
    // pointer, which can differ from memory under multiple inheritance.
    auto* plug = static_cast<IPlugAU*>(block->mConstruct(memory, ci));
    // Set before the calls below so the handler can tell the cases apart: if construct throws,
    // this is still null and destruct is skipped; if a later call throws, the finished object is
    // destroyed.
    block->mObject = plug;
    plug->SetComponentInstance(ci);
    plug->PruneUninitializedPresets();
  } catch (...) {
    // Nothing stays in the block for close to destroy.
    if (block->mObject) block->mDestruct(memory);
    block->mObject = nullptr;
    return kAudio_MemFullError;
  }
  return noErr;
}

OSStatus InstanceBlock::Close(void* self) noexcept {
  auto* block = static_cast<InstanceBlock*>(self);
  if (block->mObject) block->mDestruct(block->ObjectMemory());
  // Pairs with aligned_alloc in Create and must follow the destructor, as the object lives inside
  // this memory.
  std::free(self);
  return noErr;
}

AudioComponentMethod InstanceBlock::Lookup(SInt16 selector) noexcept {
  switch (selector) {
    case kAudioUnitInitializeSelect: return Method<AudioUnitInitializeProc>(&IPlugAU::AUMethodInitialize);
    case kAudioUnitUninitializeSelect: return Method<AudioUnitUninitializeProc>(&IPlugAU::AUMethodUninitialize);
    case kAudioUnitGetPropertyInfoSelect:
      return Method<AudioUnitGetPropertyInfoProc>(&IPlugAU::AUMethodGetPropertyInfo);
    case kAudioUnitGetPropertySelect: return Method<AudioUnitGetPropertyProc>(&IPlugAU::AUMethodGetProperty);
    case kAudioUnitSetPropertySelect: return Method<AudioUnitSetPropertyProc>(&IPlugAU::AUMethodSetProperty);
    case kAudioUnitGetParameterSelect: return Method<AudioUnitGetParameterProc>(&IPlugAU::AUMethodGetParameter);
    case kAudioUnitSetParameterSelect: return Method<AudioUnitSetParameterProc>(&IPlugAU::AUMethodSetParameter);
    case kAudioUnitResetSelect: return Method<AudioUnitResetProc>(&IPlugAU::AUMethodReset);
    case kAudioUnitAddPropertyListenerSelect:
      return Method<AudioUnitAddPropertyListenerProc>(&IPlugAU::AUMethodAddPropertyListener);
    case kAudioUnitRemovePropertyListenerSelect:
      return Method<AudioUnitRemovePropertyListenerProc>(&IPlugAU::AUMethodRemovePropertyListener);
    case kAudioUnitRenderSelect: return Method<AudioUnitRenderProc>(&IPlugAU::AUMethodRender);
    case kAudioUnitAddRenderNotifySelect:
      return Method<AudioUnitAddRenderNotifyProc>(&IPlugAU::AUMethodAddRenderNotify);
    case kAudioUnitRemoveRenderNotifySelect:
      return Method<AudioUnitRemoveRenderNotifyProc>(&IPlugAU::AUMethodRemoveRenderNotify);
    case kAudioUnitScheduleParametersSelect:
      return Method<AudioUnitScheduleParametersProc>(&IPlugAU::AUMethodScheduleParameters);
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
      return Method<AudioUnitRemovePropertyListenerWithUserDataProc>(
          &IPlugAU::AUMethodRemovePropertyListenerWithUserData);
    default: return nullptr;
  }
}

}  // namespace iplug
