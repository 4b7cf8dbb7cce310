// Placeholder while the wrapper is written; the signatures are final.
#include "au/IPlugAU.h"

namespace iplug {

IPlugAU::IPlugAU(const InstanceInfo& info, const PluginConfig& config)
    : IPlugAPIBase(config), IPlugProcessor(config), mCocoaViewFactoryClassName(info.mCocoaViewFactoryClassName) {
  CreateTimer();
}
IPlugAU::~IPlugAU() { StopTimer(); }
IPlugAU* IPlugAU::FromBlock(void* self) noexcept {
  return reinterpret_cast<IPlugAU*>(static_cast<char*>(self) + kBlockHeaderSize);
}
OSType IPlugAU::GetComponentType() const noexcept { return DoesMIDIIn() ? kAudioUnitType_MusicEffect : kAudioUnitType_Effect; }
OSStatus IPlugAU::AUMethodInitialize(void*) { return noErr; }
OSStatus IPlugAU::AUMethodUninitialize(void*) { return noErr; }
OSStatus IPlugAU::AUMethodGetPropertyInfo(void*, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32*, Boolean*) { return kAudioUnitErr_InvalidProperty; }
OSStatus IPlugAU::AUMethodGetProperty(void*, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*, UInt32*) { return kAudioUnitErr_InvalidProperty; }
OSStatus IPlugAU::AUMethodSetProperty(void*, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*, UInt32) { return kAudioUnitErr_InvalidProperty; }
OSStatus IPlugAU::AUMethodGetParameter(void*, AudioUnitParameterID, AudioUnitScope, AudioUnitElement, AudioUnitParameterValue*) { return kAudioUnitErr_InvalidParameter; }
OSStatus IPlugAU::AUMethodSetParameter(void*, AudioUnitParameterID, AudioUnitScope, AudioUnitElement, AudioUnitParameterValue, UInt32) { return kAudioUnitErr_InvalidParameter; }
OSStatus IPlugAU::AUMethodReset(void*, AudioUnitScope, AudioUnitElement) { return noErr; }
OSStatus IPlugAU::AUMethodAddPropertyListener(void*, AudioUnitPropertyID, AudioUnitPropertyListenerProc, void*) { return noErr; }
OSStatus IPlugAU::AUMethodRemovePropertyListener(void*, AudioUnitPropertyID, AudioUnitPropertyListenerProc) { return noErr; }
OSStatus IPlugAU::AUMethodRemovePropertyListenerWithUserData(void*, AudioUnitPropertyID, AudioUnitPropertyListenerProc, void*) { return noErr; }
OSStatus IPlugAU::AUMethodRender(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*) { return kAudioUnitErr_Uninitialized; }
OSStatus IPlugAU::AUMethodAddRenderNotify(void*, AURenderCallback, void*) { return noErr; }
OSStatus IPlugAU::AUMethodRemoveRenderNotify(void*, AURenderCallback, void*) { return noErr; }
OSStatus IPlugAU::AUMethodScheduleParameters(void*, const AudioUnitParameterEvent*, UInt32) { return noErr; }
OSStatus IPlugAU::IPlugAUEntry(ComponentParameters*, void*, IPlugAU* (*)(void*)) { return badComponentSelector; }
void IPlugAU::InformHostOfParamChange(int, double) {}
void IPlugAU::BeginInformHostOfParamChange(int) {}
void IPlugAU::EndInformHostOfParamChange(int) {}

}  // namespace iplug
