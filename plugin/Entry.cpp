// The exported entry points and the instance factory: the only symbols the
// plug-in module exports. The layer's InstanceBlock holds the block's layout
// and its open, close and lookup; what is the plug-in's own is here: which
// object the block holds and how it is made. Host main thread.
#include <new>
#include <type_traits>

#include "au/InstanceBlock.h"
#include "plugin/Entry.h"
#include "plugin/Ondulis.h"

namespace ondulis {

OSStatus InstanceOpen(void* self, AudioComponentInstance ci) { return iplug::InstanceBlock::Open(self, ci); }

OSStatus InstanceClose(void* self) { return iplug::InstanceBlock::Close(self); }

AudioComponentMethod InstanceLookup(SInt16 selector) { return iplug::InstanceBlock::Lookup(selector); }

void* InstanceConstruct(void* memory, AudioComponentInstance) {
  return static_cast<iplug::IPlugAU*>(MakePluginInstance(memory));
}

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
  return iplug::InstanceBlock::Create<Ondulis>({&InstanceOpen, &InstanceClose, &InstanceLookup, nullptr},
                                               &InstanceConstruct, &InstanceDestruct);
}

ONDULIS_EXPORT OSStatus Ondulis_Entry(ComponentParameters* params, void* storage) {
  return iplug::IPlugAU::IPlugAUEntry(params, storage, &ondulis::MakePluginForEntry);
}

}  // extern "C"

static_assert(std::is_same_v<decltype(&Ondulis_Factory), AudioComponentFactoryFunction>);
static_assert(std::is_same_v<decltype(&Ondulis_Entry), ComponentEntryFunction>);
