// IPlugAU: the Audio Unit (version 2) wrapper. A plug-in class derives from
// it; the object stands after the eight pointer-sized header fields of an
// InstanceBlock (InstanceBlock.h), whose lookup returns the static AUMethod*
// handlers below. Each handler takes that block as `self`. IPlugAUEntry
// serves the older component entry.
//
// Threads: Render, GetParameter, SetParameter and ScheduleParameters may come
// on any thread (render on the host's render thread); everything else on the
// host's main thread (debug builds check it). While the unit is initialised
// blocks may render meanwhile: the block size is refused then, and the input
// and host callbacks reach the render whole through a LatestValue. Render
// neither allocates, frees nor waits: its buffers are allocated when the
// block size or a stream format is set and at initialise.
#pragma once

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "au/AUTypes.h"
#include "iplug/IPlugAPIBase.h"
#include "iplug/IPlugProcessor.h"
#include "iplug/LatestValue.h"

namespace iplug {

class IAUCocoaView;
class IPlugAUCocoaView;

class IPlugAU : public IPlugAPIBase, public IPlugProcessor {
 public:
  IPlugAU(const InstanceInfo& info, const PluginConfig& config);
  ~IPlugAU() override;

  // The instance block's header: eight pointer-sized fields, then the object.
  static constexpr size_t kBlockHeaderSize = 8 * sizeof(void*);
  static IPlugAU* FromBlock(void* self) noexcept;

  void SetComponentInstance(AudioComponentInstance instance) noexcept { mCI = instance; }
  AudioComponentInstance GetComponentInstance() const noexcept { return mCI; }
  bool IsInitialized() const noexcept { return mInitialized.load(std::memory_order_acquire); }
  // 'aufx' for an effect without MIDI input, 'aumf' with it.
  OSType GetComponentType() const noexcept;

  // The view-factory class named by the Cocoa-view property: opens the
  // editor of the unit whose instance block is `unit` and returns its view
  // (the host deletes it), or null when the unit has no editor or its view
  // is already open. An instance with an editor registers this under its
  // class name for its lifetime (AUCocoaView.h). Main thread.
  static IAUCocoaView* MakeCocoaView(void* unit, int preferredWidth, int preferredHeight);
  // The directory of the module file at modulePath, links resolved (a host
  // may load the bundle through one): what the Cocoa-view property reports
  // as the bundle's location. "." for a bare file name. May throw bad_alloc.
  static std::string BundleDirectory(const char* modulePath);

  // ---- handlers for the lookup table (self = the instance block) ----
  static OSStatus AUMethodInitialize(void* self);
  static OSStatus AUMethodUninitialize(void* self);
  static OSStatus AUMethodGetPropertyInfo(void* self, AudioUnitPropertyID prop, AudioUnitScope scope,
                                          AudioUnitElement elem, UInt32* outDataSize, Boolean* outWritable);
  static OSStatus AUMethodGetProperty(void* self, AudioUnitPropertyID prop, AudioUnitScope scope,
                                      AudioUnitElement elem, void* outData, UInt32* ioDataSize);
  static OSStatus AUMethodSetProperty(void* self, AudioUnitPropertyID prop, AudioUnitScope scope,
                                      AudioUnitElement elem, const void* inData, UInt32 inDataSize);
  static OSStatus AUMethodGetParameter(void* self, AudioUnitParameterID param, AudioUnitScope scope,
                                       AudioUnitElement elem, AudioUnitParameterValue* outValue);
  static OSStatus AUMethodSetParameter(void* self, AudioUnitParameterID param, AudioUnitScope scope,
                                       AudioUnitElement elem, AudioUnitParameterValue value,
                                       UInt32 bufferOffsetFrames);
  static OSStatus AUMethodReset(void* self, AudioUnitScope scope, AudioUnitElement elem);
  static OSStatus AUMethodAddPropertyListener(void* self, AudioUnitPropertyID prop,
                                              AudioUnitPropertyListenerProc proc, void* userData);
  static OSStatus AUMethodRemovePropertyListener(void* self, AudioUnitPropertyID prop,
                                                 AudioUnitPropertyListenerProc proc);
  static OSStatus AUMethodRemovePropertyListenerWithUserData(void* self, AudioUnitPropertyID prop,
                                                             AudioUnitPropertyListenerProc proc, void* userData);
  static OSStatus AUMethodRender(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                                 const AudioTimeStamp* timeStamp, UInt32 outputBus, UInt32 nFrames,
                                 AudioBufferList* ioData);
  static OSStatus AUMethodAddRenderNotify(void* self, AURenderCallback proc, void* userData);
  static OSStatus AUMethodRemoveRenderNotify(void* self, AURenderCallback proc, void* userData);
  static OSStatus AUMethodScheduleParameters(void* self, const AudioUnitParameterEvent* events, UInt32 nEvents);

  // The older component entry's dispatcher. Open makes the plug-in with
  // makePlug(nullptr) (on the heap), prunes the unfilled presets, stores the
  // component instance and keeps the object as the instance storage; a
  // second open of an instance that holds one is refused (kAudio_ParamError);
  // close deletes it; Audio Unit selectors dispatch like the lookup table; the
  // MIDI-event and system-exclusive selectors give badComponentSelector.
  static OSStatus IPlugAUEntry(ComponentParameters* params, void* storage, IPlugAU* (*makePlug)(void* memory));

 protected:
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;

 private:
  static constexpr int kMaxChannels = 8;
  static constexpr int kMaxRenderNotify = 8;

  OSStatus DoInitialize();
  OSStatus DoUninitialize();
  OSStatus DoGetPropertyInfo(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem,
                             UInt32* outDataSize, Boolean* outWritable);
  OSStatus DoGetProperty(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem, void* outData,
                         UInt32* ioDataSize);
  OSStatus DoSetProperty(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem, const void* inData,
                         UInt32 inDataSize);
  OSStatus DoGetParameter(AudioUnitParameterID param, AudioUnitScope scope, AudioUnitElement elem,
                          AudioUnitParameterValue* outValue);
  OSStatus DoSetParameter(AudioUnitParameterID param, AudioUnitScope scope, AudioUnitElement elem,
                          AudioUnitParameterValue value, UInt32 bufferOffsetFrames);
  OSStatus DoReset();
  OSStatus DoAddPropertyListener(AudioUnitPropertyID prop, AudioUnitPropertyListenerProc proc, void* userData);
  OSStatus DoRemovePropertyListener(AudioUnitPropertyID prop, AudioUnitPropertyListenerProc proc, bool matchUserData,
                                    void* userData);
  OSStatus DoRender(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp, UInt32 outputBus,
                    UInt32 nFrames, AudioBufferList* ioData);
  OSStatus DoAddRenderNotify(AURenderCallback proc, void* userData);
  OSStatus DoRemoveRenderNotify(AURenderCallback proc, void* userData);
  OSStatus DoScheduleParameters(const AudioUnitParameterEvent* events, UInt32 nEvents);

  OSStatus GetClassInfo(CFPropertyListRef* outDict);
  OSStatus SetClassInfo(CFPropertyListRef dict);
  void NotifyPropertyListeners(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem);
  // Closes an open editor and leaves its view without a unit. Main thread.
  void DetachCocoaView();
  void CallRenderNotify(AudioUnitRenderActionFlags flags, const AudioTimeStamp* timeStamp, UInt32 outputBus,
                        UInt32 nFrames, AudioBufferList* ioData);
  static ITimeInfo ReadHostTimeInfo(const HostCallbackInfo& callbacks) noexcept;
  void AllocateRenderBuffers();
  std::string BundleLocation() const;
  OSStatus Describe(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem, UInt32& size,
                    bool& writable) const;
  static bool HandlesSelector(SInt16 selector) noexcept;

  struct PropertyListener {
    AudioUnitPropertyID mProp;
    AudioUnitPropertyListenerProc mProc;
    void* mUserData;
  };
  // Render notifications are read on the render thread while the main thread
  // may add or remove one. The main thread rewrites a slot's pair under an
  // odd sequence number, and the reader skips a slot whose number was odd or
  // moved, so no function is called with another registration's user data.
  struct RenderNotifySlot {
    std::atomic<uint32_t> mSeq{0};
    std::atomic<AURenderCallback> mProc{nullptr};  // null: the slot is free
    std::atomic<void*> mUserData{nullptr};
    void Write(AURenderCallback proc, void* userData) noexcept;  // main thread
  };

  std::string mCocoaViewFactoryClassName;
  // The open editor's view, or null. Main thread.
  friend class IPlugAUCocoaView;
  IPlugAUCocoaView* mView = nullptr;
  AudioComponentInstance mCI = nullptr;
  std::atomic<bool> mInitialized{false};
  AudioStreamBasicDescription mInFormat{};
  AudioStreamBasicDescription mOutFormat{};
  // Written by the property setter [main], read whole by the render.
  LatestValue<HostCallbackInfo> mHostCallbacks;
  LatestValue<AURenderCallbackStruct> mInputCallback;
  AUMIDIOutputCallbackStruct mMidiOutCallback{};
  IPlugAUParameterEventListener mParamEventListener{};
  std::vector<PropertyListener> mPropertyListeners;
  std::array<RenderNotifySlot, kMaxRenderNotify> mRenderNotify;

  // Render buffers, sized for kMaxChannels x the block size.
  int mBufferFrames = 0;
  std::vector<float> mInFloat;
  std::vector<float> mOutFloat;
  std::vector<double> mInDouble;
  std::vector<double> mOutDouble;
  std::array<double*, kMaxChannels> mInPtrs{};
  std::array<double*, kMaxChannels> mOutPtrs{};
  // The buffers the input pull fills.
  FixedAudioBufferList<kMaxChannels> mInputList{};
};

}  // namespace iplug
