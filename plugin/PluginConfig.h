// The configuration the plug-in hands to the framework: its identity (from
// Identity.h), channel layout, MIDI and editor facts of the Audio Unit.
#pragma once

#include "iplug/IPlugStructs.h"
#include "plugin/Identity.h"

namespace ondulis {

// The product's web address, shown in the editor's footer.
inline constexpr const char* kProductWebAddress = "ondulis.audio";

inline iplug::PluginConfig MakeConfig() {
  iplug::PluginConfig config{};
  config.mParamCount = kNumParams;
  config.mPresetCount = 1;
  config.mChannelIO = "2-2";
  config.mPluginName = kPluginName;
  config.mProductName = "";
  config.mMakerName = "Ondulis Audio";
  config.mVendorVersion = kPluginVersion;
  config.mUniqueId = kSubtype;
  config.mMakerId = kManufacturer;
  config.mLatency = 0;
  config.mMidiIn = kMidiIn;
  config.mMidiOut = true;
  config.mMpe = false;
  config.mStateChunks = true;
  config.mPluginType = 0;
  config.mHasEditor = true;
  config.mEditorWidth = 650;
  config.mEditorHeight = 450;
  config.mBundleId = "audio.ondulis.Ondulis";
  return config;
}

}  // namespace ondulis
