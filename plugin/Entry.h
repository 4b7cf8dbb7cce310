// The instance factory behind the exported entry points. A host finds the
// plug-in through Ondulis_Factory (or the older Ondulis_Entry) only; the rest
// is visible to tests. Host main thread.
#pragma once

#include "au/AUTypes.h"

#define ONDULIS_EXPORT __attribute__((visibility("default")))

namespace ondulis {
class Ondulis;

OSStatus InstanceOpen(void* self, AudioComponentInstance ci);
OSStatus InstanceClose(void* self);
AudioComponentMethod InstanceLookup(SInt16 selector);
void* InstanceConstruct(void* memory, AudioComponentInstance ci);
void InstanceDestruct(void* memory);
// Constructs an Ondulis in memory, or on the heap when memory is null.
Ondulis* MakePluginInstance(void* memory);
}  // namespace ondulis

extern "C" {
ONDULIS_EXPORT void* Ondulis_Factory(const AudioComponentDescription* description);
ONDULIS_EXPORT OSStatus Ondulis_Entry(ComponentParameters* params, void* storage);
}
