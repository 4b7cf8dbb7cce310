// The configuration the plug-in hands to the framework: identity, channel
// layout, MIDI and editor facts of the Audio Unit.
#pragma once

#include "iplug/IPlugStructs.h"

namespace ondulis {

inline iplug::PluginConfig MakeConfig() {
  iplug::PluginConfig config{};
  config.mParamCount = 7;
  config.mPresetCount = 1;
  config.mChannelIO = "2-2";
  config.mPluginName = "Ondulis";
  config.mProductName = "";
  config.mMakerName = "Ondulis Audio";
  config.mVendorVersion = 2;
  config.mUniqueId = iplug::FourCC("vrej");
  config.mMakerId = iplug::FourCC("KEVR");
  config.mLatency = 0;
  config.mMidiIn = false;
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
