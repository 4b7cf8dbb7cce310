// The Audio Unit (version 2) host interface as this layer defines it: the
// plain C types, selectors, property ids, scopes, error codes and structures
// that a host and an Audio Unit exchange, plus the few component-manager
// pieces of the older entry. The numbers are those of the public interface;
// the declarations are our own. Global names, like the system headers'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cf/CF.h"

using OSStatus = int32_t;
using OSType = uint32_t;
using SInt16 = int16_t;
using UInt8 = uint8_t;
using UInt16 = uint16_t;
using SInt32 = int32_t;
using UInt32 = uint32_t;
using UInt64 = uint64_t;
using Float32 = float;
using Float64 = double;
using Boolean = unsigned char;
using Byte = uint8_t;

// The host's opaque handle of one open instance.
struct OpaqueAudioComponentInstance;
using AudioComponentInstance = OpaqueAudioComponentInstance*;
using AudioUnit = AudioComponentInstance;

using AudioUnitPropertyID = UInt32;
using AudioUnitScope = UInt32;
using AudioUnitElement = UInt32;
using AudioUnitParameterID = UInt32;
using AudioUnitParameterValue = Float32;
using AudioUnitRenderActionFlags = UInt32;

struct AudioComponentDescription {
  OSType componentType;
  OSType componentSubType;
  OSType componentManufacturer;
  UInt32 componentFlags;
  UInt32 componentFlagsMask;
};

// A handler as Lookup returns it; callers cast it back to the handler's type.
using AudioComponentMethod = OSStatus (*)(void* self, ...);

// What a component factory returns: these four fields start the object.
struct AudioComponentPlugInInterface {
  OSStatus (*Open)(void* self, AudioComponentInstance instance);
  OSStatus (*Close)(void* self);
  AudioComponentMethod (*Lookup)(SInt16 selector);
  void* reserved;
};
// A component factory: returns an object that starts with the interface
// above (an InstanceBlock), or null. It does not read the description.
using AudioComponentFactoryFunction = void* (*)(const AudioComponentDescription*);

// ---- selectors -------------------------------------------------------------
enum : SInt16 {
  kAudioUnitInitializeSelect = 1,
  kAudioUnitUninitializeSelect = 2,
  kAudioUnitGetPropertyInfoSelect = 3,
  kAudioUnitGetPropertySelect = 4,
  kAudioUnitSetPropertySelect = 5,
  kAudioUnitGetParameterSelect = 6,
  kAudioUnitSetParameterSelect = 7,
  kAudioUnitResetSelect = 9,
  kAudioUnitAddPropertyListenerSelect = 10,
  kAudioUnitRemovePropertyListenerSelect = 11,
  kAudioUnitRenderSelect = 14,
  kAudioUnitAddRenderNotifySelect = 15,
  kAudioUnitRemoveRenderNotifySelect = 16,
  kAudioUnitScheduleParametersSelect = 17,
  kAudioUnitRemovePropertyListenerWithUserDataSelect = 18,
  kAudioUnitComplexRenderSelect = 19,
  kAudioUnitProcessSelect = 20,
  kAudioUnitProcessMultipleSelect = 21,
  kMusicDeviceMIDIEventSelect = 0x101,
  kMusicDeviceSysExSelect = 0x102,
};

// ---- component types and formats -------------------------------------------
enum : OSType {
  kAudioUnitType_Effect = 0x61756678,       // 'aufx'
  kAudioUnitType_MusicEffect = 0x61756D66,  // 'aumf'
  kAudioFormatLinearPCM = 0x6C70636D,       // 'lpcm'
};

enum : UInt32 {
  kAudioFormatFlagIsFloat = 1u << 0,
  kAudioFormatFlagIsBigEndian = 1u << 1,
  kAudioFormatFlagIsSignedInteger = 1u << 2,
  kAudioFormatFlagIsPacked = 1u << 3,
  kAudioFormatFlagIsNonInterleaved = 1u << 5,
};

// ---- properties --------------------------------------------------------------
enum : AudioUnitPropertyID {
  kAudioUnitProperty_ClassInfo = 0,
  kAudioUnitProperty_MakeConnection = 1,
  kAudioUnitProperty_SampleRate = 2,
  kAudioUnitProperty_ParameterList = 3,
  kAudioUnitProperty_ParameterInfo = 4,
  kAudioUnitProperty_StreamFormat = 8,
  kAudioUnitProperty_ElementCount = 11,
  kAudioUnitProperty_Latency = 12,
  kAudioUnitProperty_SupportedNumChannels = 13,
  kAudioUnitProperty_MaximumFramesPerSlice = 14,
  kAudioUnitProperty_ParameterValueStrings = 16,
  kAudioUnitProperty_BypassEffect = 21,
  kAudioUnitProperty_SetRenderCallback = 23,
  kAudioUnitProperty_FactoryPresets = 24,
  kAudioUnitProperty_HostCallbacks = 27,
  kAudioUnitProperty_CocoaUI = 31,
  kAudioUnitProperty_MIDIOutputCallbackInfo = 47,
  kAudioUnitProperty_MIDIOutputCallback = 48,
  // This layer's own properties (custom properties start at 64000).
  kIPlugAUProperty_PlugInObject = 64000,          // get: the IPlugAU* of the instance
  kIPlugAUProperty_ParameterEventListener = 64001, // set: an IPlugAUParameterEventListener
};

enum : AudioUnitScope {
  kAudioUnitScope_Global = 0,
  kAudioUnitScope_Input = 1,
  kAudioUnitScope_Output = 2,
};

// ---- error codes ---------------------------------------------------------------
enum : OSStatus {
  noErr = 0,
  kAudio_ParamError = -50,
  kAudio_MemFullError = -108,
  kAudioUnitErr_InvalidProperty = -10879,
  kAudioUnitErr_InvalidParameter = -10878,
  kAudioUnitErr_InvalidElement = -10877,
  kAudioUnitErr_NoConnection = -10876,
  kAudioUnitErr_FailedInitialization = -10875,
  kAudioUnitErr_TooManyFramesToProcess = -10874,
  kAudioUnitErr_FormatNotSupported = -10868,
  kAudioUnitErr_Uninitialized = -10867,
  kAudioUnitErr_InvalidScope = -10866,
  kAudioUnitErr_PropertyNotWritable = -10865,
  kAudioUnitErr_Initialized = -10849,
  kAudioUnitErr_InvalidPropertyValue = -10851,
  badComponentSelector = static_cast<OSStatus>(0x80008002u),
};

// ---- render ----------------------------------------------------------------------
enum : AudioUnitRenderActionFlags {
  kAudioUnitRenderAction_PreRender = 1u << 2,
  kAudioUnitRenderAction_PostRender = 1u << 3,
  kAudioUnitRenderAction_OutputIsSilence = 1u << 4,
  kAudioUnitRenderAction_PostRenderError = 1u << 8,
};

struct AudioStreamBasicDescription {
  Float64 mSampleRate;
  UInt32 mFormatID;
  UInt32 mFormatFlags;
  UInt32 mBytesPerPacket;
  UInt32 mFramesPerPacket;
  UInt32 mBytesPerFrame;
  UInt32 mChannelsPerFrame;
  UInt32 mBitsPerChannel;
  UInt32 mReserved;
};

// The one stream format the wrapper takes: 32-bit float, packed,
// non-interleaved (one buffer per channel).
inline AudioStreamBasicDescription MakeFloat32Format(Float64 sampleRate, UInt32 channels) noexcept {
  AudioStreamBasicDescription f{};
  f.mSampleRate = sampleRate;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
  f.mBytesPerPacket = 4;
  f.mFramesPerPacket = 1;
  f.mBytesPerFrame = 4;
  f.mChannelsPerFrame = channels;
  f.mBitsPerChannel = 32;
  return f;
}

struct AudioBuffer {
  UInt32 mNumberChannels;
  UInt32 mDataByteSize;
  void* mData;
};

// mNumberBuffers buffers follow one another; a list of n buffers takes
// offsetof(AudioBufferList, mBuffers) + n * sizeof(AudioBuffer) bytes.
struct AudioBufferList {
  UInt32 mNumberBuffers;
  AudioBuffer mBuffers[1];
};

// An AudioBufferList with space for N buffers, for a caller that fills one in
// place; Get() is what a render or input call takes.
template <UInt32 N>
struct FixedAudioBufferList {
  UInt32 mNumberBuffers = 0;
  AudioBuffer mBuffers[N] = {};
  AudioBufferList* Get() noexcept { return reinterpret_cast<AudioBufferList*>(this); }
};
static_assert(offsetof(FixedAudioBufferList<2>, mBuffers) == offsetof(AudioBufferList, mBuffers));

struct SMPTETime {
  SInt16 mSubframes;
  SInt16 mSubframeDivisor;
  UInt32 mCounter;
  UInt32 mType;
  UInt32 mFlags;
  SInt16 mHours;
  SInt16 mMinutes;
  SInt16 mSeconds;
  SInt16 mFrames;
};

enum : UInt32 {
  kAudioTimeStampSampleTimeValid = 1u << 0,
  kAudioTimeStampHostTimeValid = 1u << 1,
};

struct AudioTimeStamp {
  Float64 mSampleTime;
  UInt64 mHostTime;
  Float64 mRateScalar;
  UInt64 mWordClockTime;
  SMPTETime mSMPTETime;
  UInt32 mFlags;
  UInt32 mReserved;
};

using AURenderCallback = OSStatus (*)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                      const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                      UInt32 inNumberFrames, AudioBufferList* ioData);

struct AURenderCallbackStruct {
  AURenderCallback inputProc;
  void* inputProcRefCon;
};

// ---- host callbacks -----------------------------------------------------------------
// Any output pointer may be null; a callback that is absent or fails reports none.
using HostCallback_GetBeatAndTempo = OSStatus (*)(void* inHostUserData, Float64* outCurrentBeat,
                                                  Float64* outCurrentTempo);
using HostCallback_GetMusicalTimeLocation = OSStatus (*)(void* inHostUserData,
                                                         UInt32* outDeltaSampleOffsetToNextBeat,
                                                         Float32* outTimeSig_Numerator,
                                                         UInt32* outTimeSig_Denominator,
                                                         Float64* outCurrentMeasureDownBeat);
using HostCallback_GetTransportState = OSStatus (*)(void* inHostUserData, Boolean* outIsPlaying,
                                                    Boolean* outTransportStateChanged,
                                                    Float64* outCurrentSampleInTimeLine,
                                                    Boolean* outIsCycling, Float64* outCycleStartBeat,
                                                    Float64* outCycleEndBeat);

struct HostCallbackInfo {
  void* hostUserData;
  HostCallback_GetBeatAndTempo beatAndTempoProc;
  HostCallback_GetMusicalTimeLocation musicalTimeLocationProc;
  HostCallback_GetTransportState transportStateProc;
};

// ---- channels, parameters, presets, view ---------------------------------------------
struct AUChannelInfo {
  SInt16 inChannels;
  SInt16 outChannels;
};

enum : UInt32 {
  kAudioUnitParameterUnit_Generic = 0,
  kAudioUnitParameterUnit_Indexed = 1,
  kAudioUnitParameterUnit_Boolean = 2,
  kAudioUnitParameterUnit_CustomUnit = 26,
};

enum : UInt32 {
  kAudioUnitParameterFlag_CFNameRelease = 1u << 4,  // the host releases unitName and cfNameString
  kAudioUnitParameterFlag_ValuesHaveStrings = 1u << 21,
  kAudioUnitParameterFlag_HasCFNameString = 1u << 27,
  kAudioUnitParameterFlag_IsReadable = 1u << 30,
  kAudioUnitParameterFlag_IsWritable = 1u << 31,
};

struct AudioUnitParameterInfo {
  char name[52];
  CFStringRef unitName;
  UInt32 clumpID;
  CFStringRef cfNameString;
  UInt32 unit;
  AudioUnitParameterValue minValue;
  AudioUnitParameterValue maxValue;
  AudioUnitParameterValue defaultValue;
  UInt32 flags;
};

enum : UInt32 {
  kParameterEvent_Immediate = 1,
  kParameterEvent_Ramped = 2,
};

struct AudioUnitParameterEvent {
  AudioUnitScope scope;
  AudioUnitElement element;
  AudioUnitParameterID parameter;
  UInt32 eventType;
  union {
    struct {
      SInt32 startBufferOffset;
      UInt32 durationInFrames;
      AudioUnitParameterValue startValue;
      AudioUnitParameterValue endValue;
    } ramp;
    struct {
      UInt32 bufferOffset;
      AudioUnitParameterValue value;
    } immediate;
  } eventValues;
};

// The host releases both references.
struct AudioUnitCocoaViewInfo {
  CFURLRef mCocoaAUViewBundleLocation;
  CFStringRef mCocoaAUViewClass[1];
};

// ---- listeners ------------------------------------------------------------------------
using AudioUnitPropertyListenerProc = void (*)(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID,
                                               AudioUnitScope inScope, AudioUnitElement inElement);

// ---- the handlers a lookup returns, by selector ---------------------------------------
// Each takes the instance block as `self`. Lookup hands them out as an
// AudioComponentMethod; a caller casts one back to its type here.
using AudioUnitInitializeProc = OSStatus (*)(void* self);
using AudioUnitUninitializeProc = OSStatus (*)(void* self);
using AudioUnitGetPropertyInfoProc = OSStatus (*)(void* self, AudioUnitPropertyID prop, AudioUnitScope scope,
                                                  AudioUnitElement elem, UInt32* outDataSize, Boolean* outWritable);
using AudioUnitGetPropertyProc = OSStatus (*)(void* self, AudioUnitPropertyID prop, AudioUnitScope scope,
                                              AudioUnitElement elem, void* outData, UInt32* ioDataSize);
using AudioUnitSetPropertyProc = OSStatus (*)(void* self, AudioUnitPropertyID prop, AudioUnitScope scope,
                                              AudioUnitElement elem, const void* inData, UInt32 inDataSize);
using AudioUnitGetParameterProc = OSStatus (*)(void* self, AudioUnitParameterID param, AudioUnitScope scope,
                                               AudioUnitElement elem, AudioUnitParameterValue* outValue);
using AudioUnitSetParameterProc = OSStatus (*)(void* self, AudioUnitParameterID param, AudioUnitScope scope,
                                               AudioUnitElement elem, AudioUnitParameterValue value,
                                               UInt32 bufferOffsetFrames);
using AudioUnitResetProc = OSStatus (*)(void* self, AudioUnitScope scope, AudioUnitElement elem);
using AudioUnitAddPropertyListenerProc = OSStatus (*)(void* self, AudioUnitPropertyID prop,
                                                      AudioUnitPropertyListenerProc proc, void* userData);
using AudioUnitRemovePropertyListenerProc = OSStatus (*)(void* self, AudioUnitPropertyID prop,
                                                         AudioUnitPropertyListenerProc proc);
using AudioUnitRemovePropertyListenerWithUserDataProc = OSStatus (*)(void* self, AudioUnitPropertyID prop,
                                                                     AudioUnitPropertyListenerProc proc,
                                                                     void* userData);
using AudioUnitRenderProc = OSStatus (*)(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                                         const AudioTimeStamp* timeStamp, UInt32 outputBus, UInt32 nFrames,
                                         AudioBufferList* ioData);
using AudioUnitAddRenderNotifyProc = OSStatus (*)(void* self, AURenderCallback proc, void* userData);
using AudioUnitRemoveRenderNotifyProc = OSStatus (*)(void* self, AURenderCallback proc, void* userData);
using AudioUnitScheduleParametersProc = OSStatus (*)(void* self, const AudioUnitParameterEvent* events,
                                                     UInt32 nEvents);
// The MIDI-event selector's handler, for a unit that takes MIDI: one message,
// played at offsetSampleFrame into the next render call.
using MusicDeviceMIDIEventProc = OSStatus (*)(void* self, UInt32 status, UInt32 data1, UInt32 data2,
                                              UInt32 offsetSampleFrame);

// This layer's way of telling the host of parameter changes made in the
// editor (kIPlugAUProperty_ParameterEventListener); called on the main thread.
enum : UInt32 {
  kIPlugAUParameterEvent_BeginGesture = 0,
  kIPlugAUParameterEvent_ValueChange = 1,
  kIPlugAUParameterEvent_EndGesture = 2,
};
struct IPlugAUParameterEventListener {
  void (*proc)(void* userData, UInt32 eventKind, AudioUnitParameterID paramID, AudioUnitParameterValue value);
  void* userData;
};

// ---- MIDI output (the CoreMIDI packet list) ----------------------------------------------
struct MIDIPacket {
  UInt64 timeStamp;
  UInt16 length;
  Byte data[256];
};
struct MIDIPacketList {
  UInt32 numPackets;
  MIDIPacket packet[1];
};

using AUMIDIOutputCallback = OSStatus (*)(void* userData, const AudioTimeStamp* timeStamp, UInt32 midiOutNum,
                                          const MIDIPacketList* pktlist);
struct AUMIDIOutputCallbackStruct {
  AUMIDIOutputCallback midiOutputCallback;
  void* userData;
};

// ---- the older component entry ---------------------------------------------------------
// One call: its selector in `what`, then its arguments after the instance,
// in argument order, one intptr_t slot each (a Float32 sits in the low bytes
// of its slot). paramSize is the byte size of the slots in use.
struct ComponentParameters {
  UInt8 flags;
  UInt8 paramSize;
  SInt16 what;
  UInt32 padding;
  intptr_t params[1];
};

enum : SInt16 {
  kComponentOpenSelect = -1,     // params[0]: the ComponentInstance
  kComponentCloseSelect = -2,    // params[0]: the ComponentInstance
  kComponentCanDoSelect = -3,    // params[0]: the selector asked about; result 1 or 0
  kComponentVersionSelect = -4,  // result: the component's version
};

// The host's record of one component instance; the component keeps its
// object in the storage field.
struct ComponentInstanceRecord {
  void* storage;
};
using ComponentInstance = ComponentInstanceRecord*;
using ComponentEntryFunction = OSStatus (*)(ComponentParameters* params, void* storage);

inline void SetComponentInstanceStorage(ComponentInstance ci, void* storage) noexcept { ci->storage = storage; }
inline void* GetComponentInstanceStorage(ComponentInstance ci) noexcept { return ci->storage; }

// Reads argument slot idx as T (integers, pointers and Float32).
template <typename T>
inline T GetComponentParam(const ComponentParameters* p, int idx) noexcept {
  static_assert(sizeof(T) <= sizeof(intptr_t));
  const intptr_t* slots = p->params;
  T value;
  std::memcpy(&value, &slots[idx], sizeof(T));
  return value;
}
// Writes argument slot idx (the rest of the slot is zeroed).
template <typename T>
inline void SetComponentParam(ComponentParameters* p, int idx, T value) noexcept {
  static_assert(sizeof(T) <= sizeof(intptr_t));
  intptr_t* slots = p->params;
  slots[idx] = 0;
  std::memcpy(&slots[idx], &value, sizeof(T));
}
