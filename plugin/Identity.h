// The plug-in as hosts know it: its Audio Unit codes, name, version, the
// view-factory class, the exported factory's name and the host parameters by
// index. The one home of these facts: the configuration, the host, the
// demo-state writer and the tests read them here. Header-only constants.
#pragma once

#include <cstdint>

#include "iplug/IPlugStructs.h"

namespace ondulis {

inline constexpr const char* kPluginName = "Ondulis";
inline constexpr int kPluginVersion = 2;
// Four-character codes, the first character in the most significant byte.
inline constexpr int32_t kSubtype = iplug::FourCC("vrej");
inline constexpr int32_t kManufacturer = iplug::FourCC("KEVR");
// The unit takes no MIDI input, so the framework presents it as an effect,
// 'aufx' ('aumf' with MIDI input), and writes that type into saved states.
inline constexpr bool kMidiIn = false;
inline constexpr int32_t kComponentType = kMidiIn ? iplug::FourCC("aumf") : iplug::FourCC("aufx");
// The exported Audio Component factory and the Cocoa view-factory class.
inline constexpr const char* kFactoryName = "Ondulis_Factory";
inline constexpr const char* kViewFactoryClassName = "Ondulis_View";

// The host parameters, by index; saved states hold their values in this order.
enum EParam : int {
  Mix = 0,
  Smooth,
  SyncedFrequency,
  HzFrequency,
  Shift,
  Mode,
  MidiTrigger,
  kNumParams
};

}  // namespace ondulis
