// A test module: the plug-in as its own module builds it, with one handler
// added to the instance's lookup, for the MIDI-event selector, as a unit
// that declares MIDI input has. The handler gives each message, with its
// offset, to the plug-in's MIDI hook before the render call it precedes,
// where the framework's render gives the messages it queues. The host's
// note delivery and timing are tested through it; the plug-in itself takes
// no MIDI from a host.
#include "au/AUTypes.h"
#include "au/IPlugAU.h"
#include "plugin/Entry.h"
#include "plugin/Ondulis.h"

// The module's own factory, renamed when its entry file is built for here.
extern "C" void* OndulisInner_Factory(const AudioComponentDescription* description);

namespace {

OSStatus MidiEvent(void* self, UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetFrames) {
  const iplug::IMidiMsg msg(static_cast<int>(offsetFrames), static_cast<uint8_t>(status),
                            static_cast<uint8_t>(data1), static_cast<uint8_t>(data2));
  static_cast<ondulis::Ondulis*>(iplug::IPlugAU::FromBlock(self))->OnMidiMsg(msg);
  return noErr;
}

AudioComponentMethod Lookup(SInt16 selector) {
  if (selector == kMusicDeviceMIDIEventSelect) return reinterpret_cast<AudioComponentMethod>(&MidiEvent);
  return ondulis::InstanceLookup(selector);
}

}  // namespace

extern "C" ONDULIS_EXPORT void* Ondulis_Factory(const AudioComponentDescription* description) {
  auto* block = static_cast<AudioComponentPlugInInterface*>(OndulisInner_Factory(description));
  if (block) block->Lookup = &Lookup;
  return block;
}
