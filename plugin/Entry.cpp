// The exported entry points and the instance factory: the only symbols the
// plug-in module exports. Host main thread.
#include <cstdlib>
#include <new>

#include "au/AUTypes.h"
#include "plugin/Entry.h"
#include "plugin/Ondulis.h"

namespace ondulis {

namespace {

// One allocation per instance: the host's plug-in interface, our construct
// and destruct, two pointers of our own, then the plug-in object.
struct InstanceBlock {
  AudioComponentPlugInInterface mInterface;  // open, close, lookup, reserved
  void* (*mConstruct)(void* memory, AudioComponentInstance ci);
  void (*mDestruct)(void* memory);
  // The object standing in the block: null from the factory until an open
  // succeeds and again after close, so close destroys only what open made.
  void* mObject;
  void* mSpare;
};
static_assert(sizeof(InstanceBlock) == 8 * sizeof(void*));
// The object starts right after the eight fields, so the block is allocated
// with the object's alignment.
static_assert(sizeof(InstanceBlock) % alignof(Ondulis) == 0);
constexpr size_t kBlockAlign = alignof(Ondulis) > alignof(InstanceBlock) ? alignof(Ondulis) : alignof(InstanceBlock);
constexpr size_t kBlockSize = (sizeof(InstanceBlock) + sizeof(Ondulis) + kBlockAlign - 1) / kBlockAlign * kBlockAlign;

void* PluginMemory(void* block) { return static_cast<unsigned char*>(block) + sizeof(InstanceBlock); }

}  // namespace

OSStatus InstanceOpen(void* self, AudioComponentInstance ci) {
  auto* block = static_cast<InstanceBlock*>(self);
  if (block->mObject) return kAudio_ParamError;  // already open: one object per block
  void* memory = PluginMemory(self);
  try {
    auto* plugin = static_cast<Ondulis*>(block->mConstruct(memory, ci));
    block->mObject = plugin;
    plugin->SetComponentInstance(ci);
    plugin->PruneUninitializedPresets();
  } catch (...) {
    // Nothing stays in the block for close to destroy.
    if (block->mObject) block->mDestruct(memory);
    block->mObject = nullptr;
    return kAudio_MemFullError;
  }
  return noErr;
}

OSStatus InstanceClose(void* self) {
  auto* block = static_cast<InstanceBlock*>(self);
  if (block->mObject) block->mDestruct(PluginMemory(self));
  std::free(self);
  return noErr;
}

AudioComponentMethod InstanceLookup(SInt16 selector) {
  using iplug::IPlugAU;
  switch (selector) {
    case kAudioUnitInitializeSelect: return reinterpret_cast<AudioComponentMethod>(&IPlugAU::AUMethodInitialize);
    case kAudioUnitUninitializeSelect: return reinterpret_cast<AudioComponentMethod>(&IPlugAU::AUMethodUninitialize);
    case kAudioUnitGetPropertyInfoSelect: return reinterpret_cast<AudioComponentMethod>(&IPlugAU::AUMethodGetPropertyInfo);
    case kAudioUnitGetPropertySelect: return reinterpret_cast<AudioComponentMethod>(&IPlugAU::AUMethodGetProperty);
    case kAudioUnitSetPropertySelect: return reinterpret_cast<AudioComponentMethod>(&IPlugAU::AUMethodSetProperty);
    case kAudioUnitGetParameterSelect: return reinterpret_cast<AudioComponentMethod>(&IPlugAU::AUMethodGetParameter);
    case kAudioUnitSetParameterSelect: return reinterpret_cast<AudioComponentMethod>(&IPlugAU::AUMethodSetParameter);
    case kAudioUnitResetSelect: return reinterpret_cast<AudioComponentMethod>(&IPlugAU::AUMethodReset);
    case kAudioUnitAddPropertyListenerSelect: return reinterpret_cast<AudioComponentMethod>(&IPlugAU::AUMethodAddPropertyListener);
    case kAudioUnitRemovePropertyListenerSelect: return reinterpret_cast<AudioComponentMethod>(&IPlugAU::AUMethodRemovePropertyListener);
    case kAudioUnitRenderSelect: return reinterpret_cast<AudioComponentMethod>(&IPlugAU::AUMethodRender);
    case kAudioUnitAddRenderNotifySelect: return reinterpret_cast<AudioComponentMethod>(&IPlugAU::AUMethodAddRenderNotify);
    case kAudioUnitRemoveRenderNotifySelect: return reinterpret_cast<AudioComponentMethod>(&IPlugAU::AUMethodRemoveRenderNotify);
    case kAudioUnitScheduleParametersSelect: return reinterpret_cast<AudioComponentMethod>(&IPlugAU::AUMethodScheduleParameters);
    case kAudioUnitRemovePropertyListenerWithUserDataSelect: return reinterpret_cast<AudioComponentMethod>(&IPlugAU::AUMethodRemovePropertyListenerWithUserData);
    default: return nullptr;  // no MIDI-event or system-exclusive handler: the unit takes no MIDI
  }
}

void* InstanceConstruct(void* memory, AudioComponentInstance) { return MakePluginInstance(memory); }

void InstanceDestruct(void* memory) { static_cast<Ondulis*>(memory)->~Ondulis(); }

Ondulis* MakePluginInstance(void* memory) {
  iplug::InstanceInfo info;
  info.mCocoaViewFactoryClassName = kViewFactoryClassName;
  if (!memory) return new Ondulis(info);
  return new (memory) Ondulis(info);
}

namespace {
iplug::IPlugAU* MakePluginForEntry(void* memory) { return MakePluginInstance(memory); }
}  // namespace

}  // namespace ondulis

extern "C" {

ONDULIS_EXPORT void* Ondulis_Factory(const AudioComponentDescription*) {
  using namespace ondulis;
  auto* block = static_cast<InstanceBlock*>(std::aligned_alloc(kBlockAlign, kBlockSize));
  if (!block) return nullptr;
  block->mInterface.Open = &InstanceOpen;
  block->mInterface.Close = &InstanceClose;
  block->mInterface.Lookup = &InstanceLookup;
  block->mInterface.reserved = nullptr;
  block->mConstruct = &InstanceConstruct;
  block->mDestruct = &InstanceDestruct;
  block->mObject = nullptr;
  block->mSpare = nullptr;
  return block;
}

ONDULIS_EXPORT OSStatus Ondulis_Entry(ComponentParameters* params, void* storage) {
  return iplug::IPlugAU::IPlugAUEntry(params, storage, &ondulis::MakePluginForEntry);
}

}  // extern "C"
