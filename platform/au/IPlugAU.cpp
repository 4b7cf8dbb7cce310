/*
 * Serves the host's calls to one Audio Unit instance through two doors: the AUMethod handlers,
 * which find the object inside its block, and IPlugAUEntry, which unpacks the older component
 * call. Both lead to the same Do methods, run inside Guard so that an exception becomes an error
 * code. Property calls go through Describe first, which settles scope, size and writability for
 * reading and writing alike. Channel counts and block size must be set before DoInitialize, since
 * they stay fixed while the unit is initialised. DoRender then pulls input, runs ProcessBlock and
 * calls the render listeners before and after, using callbacks that the main thread has handed
 * over.
 */
#include "au/IPlugAU.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include "au/AUCocoaView.h"
#include "wdl/heapbuf.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace iplug {

namespace {

// Upper limit for the frames-per-slice property. At this size one channel takes 65536 * 4 = 262144
// bytes, so the byte counts in DoRender stay far inside a UInt32.
constexpr UInt32 kMaxBlockSize = 65536;

// A smoothed gain that decays towards 0 passes through subnormal numbers,
// which are inaudible and cost a hundred times a normal one on x86, and would
// reach the host as such. The render runs with flush-to-zero and
// denormals-are-zero and hands the thread back in its own mode.
class ScopedFlushDenormals {
 public:
#if defined(__SSE__)
  // Bits 15 and 6 of the SSE control register. They are or-ed into the saved value, so the
  // rounding mode and exception masks of the calling thread stay as they were during the block.
  static constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
  ScopedFlushDenormals() noexcept : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero); }
  ~ScopedFlushDenormals() { _mm_setcsr(mSaved); }

 private:
  // The whole control register as found on entry, not just the two bits: a host that already runs
  // with either mode set gets it back set. Without SSE the class is empty and changes nothing.
  unsigned mSaved;
#endif
};

// Exceptions never cross the C interface: they become error codes.
template <typename F>
OSStatus Guard(F&& f) noexcept {
  // The function is noexcept, so anything that got past these handlers would end the process. A
  // failed allocation keeps its own code because a host can tell it from a plug-in that cannot
  // run; whatever else is thrown is reported as a failed initialisation, even from a render or
  // property call.
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return kAudio_MemFullError;
  } catch (...) {
    return kAudioUnitErr_FailedInitialization;
  }
}

// Starting format until the host sets one. The constructor passes the largest channel count of
// each direction, so a host that never sets a format gets the widest layout, which DoInitialize
// still checks with LegalIO.
AudioStreamBasicDescription DefaultFormat(double sampleRate, int channels) {
  return MakeFloat32Format(sampleRate, static_cast<UInt32>(channels));
}

bool IsStepped(const IParam& p) { return p.GetStepped(); }

// Holds one reference until it is handed to the host, so that an answer
// abandoned by a failed allocation leaves no object behind.
template <typename T>
class Owned {
 public:
  explicit Owned(T* object) noexcept : mObject(object) {}
  ~Owned() {
    // Null is allowed: an optional string, such as the unit name of a parameter without a custom
    // unit, is held the same way and simply not released.
    if (mObject) mObject->Release();
  }
  // Two owners of one reference would release it twice, so copying is ruled out; Take is the way
  // to pass the reference on.
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  T* operator->() const noexcept { return mObject; }
  T* Get() const noexcept { return mObject; }
  // Gives the reference up and leaves null behind, so the destructor releases nothing afterwards.
  // Call it only once nothing that can throw remains between here and the host receiving the
  // pointer.
  T* Take() noexcept { return std::exchange(mObject, nullptr); }

 private:
  T* mObject;
};

// An array of count strings, for the host to release.
template <typename TextAt>
cf::Array* MakeStringArray(int count, TextAt&& textAt) {
  // The array stays owned until the last string is in, so an exception halfway releases it
  // together with the strings it already holds. Each text is released at the end of its pass,
  // which leaves the array's own reference as the one that keeps it alive.
  Owned<cf::Array> array(cf::Array::Create());
  for (int i = 0; i < count; ++i) {
    Owned<const cf::String> text(cf::String::Create(textAt(i)));
    array->Append(text.Get());
  }
  return array.Take();
}

}  // namespace

IPlugAU::IPlugAU(const InstanceInfo& info, const PluginConfig& config)
    : IPlugAPIBase(config), IPlugProcessor(config), mCocoaViewFactoryClassName(info.mCocoaViewFactoryClassName) {
  // The formats come before the buffers and the timer because a host may read or initialise with
  // them without ever setting its own. Both directions start at the same sample rate.
  mInFormat = DefaultFormat(GetSampleRate(), MaxNChannels(kInput));
  mOutFormat = DefaultFormat(GetSampleRate(), MaxNChannels(kOutput));
  AllocateRenderBuffers();
  if (HasEditor() && !mCocoaViewFactoryClassName.empty())
    RegisterAUViewClass(mCocoaViewFactoryClassName.c_str(), &IPlugAU::MakeCocoaView);
  CreateTimer();  // last: from here on the instance ticks
}

IPlugAU::~IPlugAU() {
  // Undoes the constructor in reverse: the timer stops first so that no tick reaches an object
  // being torn down, then the view is detached while the object is still whole.
  StopTimer();
  DetachCocoaView();
  // The same test as in the constructor, so that each registration of the view class is matched by
  // one removal.
  if (HasEditor() && !mCocoaViewFactoryClassName.empty())
    UnregisterAUViewClass(mCocoaViewFactoryClassName.c_str());
}

IPlugAU* IPlugAU::FromBlock(void* self) noexcept {
  // The host holds the start of the block, where the interface fields lie, and the object follows
  // kBlockHeaderSize bytes later. Only pointers from that block may come through here: the older
  // entry stores the IPlugAU pointer itself and calls the Do methods directly, and adding the
  // header size to that pointer would miss the object.
  return reinterpret_cast<IPlugAU*>(static_cast<char*>(self) + kBlockHeaderSize);
}

OSType IPlugAU::GetComponentType() const noexcept {
  // The type is also written into saved states and compared when they are loaded, so changing
  // whether a plug-in takes MIDI input makes SetClassInfo refuse its earlier states.
  return DoesMIDIIn() ? kAudioUnitType_MusicEffect : kAudioUnitType_Effect;
}

// ---- handlers -------------------------------------------------------------------

OSStatus IPlugAU::AUMethodInitialize(void* self) {
  // This and the handlers below have the exact C signatures of the Proc types, since callers cast
  // the looked-up pointer back to those before calling. They hold no logic of their own, which
  // keeps both entries behaving alike.
  return Guard([&] { return FromBlock(self)->DoInitialize(); });
}
OSStatus IPlugAU::AUMethodUninitialize(void* self) {
  return Guard([&] { return FromBlock(self)->DoUninitialize(); });
}
OSStatus IPlugAU::AUMethodGetPropertyInfo(void* self, AudioUnitPropertyID prop, AudioUnitScope scope,
                                          AudioUnitElement elem, UInt32* outDataSize, Boolean* outWritable) {
  return Guard([&] { return FromBlock(self)->DoGetPropertyInfo(prop, scope, elem, outDataSize, outWritable); });
}
OSStatus IPlugAU::AUMethodGetProperty(void* self, AudioUnitPropertyID prop, AudioUnitScope scope,
                                      AudioUnitElement elem, void* outData, UInt32* ioDataSize) {
  return Guard([&] { return FromBlock(self)->DoGetProperty(prop, scope, elem, outData, ioDataSize); });
}
OSStatus IPlugAU::AUMethodSetProperty(void* self, AudioUnitPropertyID prop, AudioUnitScope scope,
                                      AudioUnitElement elem, const void* inData, UInt32 inDataSize) {
  return Guard([&] { return FromBlock(self)->DoSetProperty(prop, scope, elem, inData, inDataSize); });
}
OSStatus IPlugAU::AUMethodGetParameter(void* self, AudioUnitParameterID param, AudioUnitScope scope,
                                       AudioUnitElement elem, AudioUnitParameterValue* outValue) {
  return Guard([&] { return FromBlock(self)->DoGetParameter(param, scope, elem, outValue); });
}
OSStatus IPlugAU::AUMethodSetParameter(void* self, AudioUnitParameterID param, AudioUnitScope scope,
                                       AudioUnitElement elem, AudioUnitParameterValue value,
                                       UInt32 bufferOffsetFrames) {
  return Guard([&] { return FromBlock(self)->DoSetParameter(param, scope, elem, value, bufferOffsetFrames); });
}
// Scope and element are accepted for the signature but not used: a reset applies to the whole
// instance.
OSStatus IPlugAU::AUMethodReset(void* self, AudioUnitScope, AudioUnitElement) {
  return Guard([&] { return FromBlock(self)->DoReset(); });
}
OSStatus IPlugAU::AUMethodAddPropertyListener(void* self, AudioUnitPropertyID prop,
                                              AudioUnitPropertyListenerProc proc, void* userData) {
  return Guard([&] { return FromBlock(self)->DoAddPropertyListener(prop, proc, userData); });
}
OSStatus IPlugAU::AUMethodRemovePropertyListener(void* self, AudioUnitPropertyID prop,
                                                 AudioUnitPropertyListenerProc proc) {
  return Guard([&] { return FromBlock(self)->DoRemovePropertyListener(prop, proc, false, nullptr); });
}
OSStatus IPlugAU::AUMethodRemovePropertyListenerWithUserData(void* self, AudioUnitPropertyID prop,
                                                             AudioUnitPropertyListenerProc proc, void* userData) {
  return Guard([&] { return FromBlock(self)->DoRemovePropertyListener(prop, proc, true, userData); });
}
OSStatus IPlugAU::AUMethodRender(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                                 const AudioTimeStamp* timeStamp, UInt32 outputBus, UInt32 nFrames,
                                 AudioBufferList* ioData) {
  return Guard([&] { return FromBlock(self)->DoRender(ioActionFlags, timeStamp, outputBus, nFrames, ioData); });
}
OSStatus IPlugAU::AUMethodAddRenderNotify(void* self, AURenderCallback proc, void* userData) {
  return Guard([&] { return FromBlock(self)->DoAddRenderNotify(proc, userData); });
}
OSStatus IPlugAU::AUMethodRemoveRenderNotify(void* self, AURenderCallback proc, void* userData) {
  return Guard([&] { return FromBlock(self)->DoRemoveRenderNotify(proc, userData); });
}
OSStatus IPlugAU::AUMethodScheduleParameters(void* self, const AudioUnitParameterEvent* events, UInt32 nEvents) {
  return Guard([&] { return FromBlock(self)->DoScheduleParameters(events, nEvents); });
}

// ---- lifecycle ------------------------------------------------------------------

OSStatus IPlugAU::DoInitialize() {
  IPLUG_ASSERT_MAIN_THREAD();
  // A second call succeeds without doing anything, so it neither swaps buffers under a running
  // render nor resets the parameters again.
  if (IsInitialized()) return noErr;
  const int nIn = static_cast<int>(mInFormat.mChannelsPerFrame);
  const int nOut = static_cast<int>(mOutFormat.mChannelsPerFrame);
  // The host sets input and output formats one call at a time, so going from 2 in, 2 out to 1 in,
  // 1 out passes through 1 in, 2 out. The stream format property therefore accepts each side
  // alone, and the pair is judged here, before anything is changed.
  if (!LegalIO(nIn, nOut)) return kAudioUnitErr_FormatNotSupported;
  SetChannelConnections(kInput, nIn);
  SetChannelConnections(kOutput, nOut);
  AllocateRenderBuffers();
  // Set after the connections and buffers are in place: the release store publishes them to a
  // render thread that sees the flag with an acquire load. Moving it up would let a block start on
  // half-prepared buffers.
  mInitialized.store(true, std::memory_order_release);
  // Lets the plug-in derive its internal state from the current parameter values before the first
  // block. The offset -1 marks a change that belongs to no position in a block.
  for (int i = 0; i < NParams(); ++i) OnParamChange(i, kReset, -1);
  return noErr;
}

OSStatus IPlugAU::DoUninitialize() {
  IPLUG_ASSERT_MAIN_THREAD();
  // Only the flag is cleared. Connections and buffers remain, so initialising again with the same
  // block size allocates nothing, and from here on the host may change channel counts and block
  // size.
  mInitialized.store(false, std::memory_order_release);
  return noErr;
}

OSStatus IPlugAU::DoReset() {
  IPLUG_ASSERT_MAIN_THREAD();
  OnReset();
  return noErr;
}

void IPlugAU::AllocateRenderBuffers() {
  const int frames = GetBlockSize();
  // Buffers are sized for kMaxChannels whatever is connected, so a change of channel count needs
  // no new memory and only a new block size gets past this line.
  if (frames == mBufferFrames && !mInFloat.empty()) return;
  const size_t n = static_cast<size_t>(kMaxChannels) * static_cast<size_t>(frames);
  // All four are allocated as locals first. If one throws, the members, the channel pointers and
  // mBufferFrames still describe the old buffers; the swaps that follow cannot fail, and the old
  // memory is freed when the locals go out of scope.
  std::vector<float> inF(n), outF(n);
  std::vector<double> inD(n), outD(n);
  mInFloat.swap(inF);
  mOutFloat.swap(outF);
  mInDouble.swap(inD);
  mOutDouble.swap(outD);
  // The frame count the buffers were really made for. DoRender checks against this and uses it as
  // the channel stride, rather than asking GetBlockSize, so its limit always matches the memory.
  mBufferFrames = frames;
  for (int c = 0; c < kMaxChannels; ++c) {
    // Channels lie one after another in a single allocation: with 512 frames, channel 2 starts at
    // sample 1024. The pointers must be set again after every swap, since the old ones refer to
    // freed memory.
    mInPtrs[static_cast<size_t>(c)] = mInDouble.data() + static_cast<size_t>(c) * static_cast<size_t>(frames);
    mOutPtrs[static_cast<size_t>(c)] = mOutDouble.data() + static_cast<size_t>(c) * static_cast<size_t>(frames);
  }
}

// ---- properties -------------------------------------------------------------------

// Size and writability of a property in a scope and element, or the error
// that refuses it there.
OSStatus IPlugAU::Describe(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem, UInt32& size,
                           bool& writable) const {
  // This is the one gate for the info, get and set calls. The switches in DoGetProperty and
  // DoSetProperty rely on it: they use elem as a parameter index and cast the data pointer without
  // checking again, so a new property needs its case here first.
  const bool global = scope == kAudioUnitScope_Global;
  const bool io = scope == kAudioUnitScope_Input || scope == kAudioUnitScope_Output;
  writable = false;
  // Does not look at the element, so a global property answers for any element number.
  auto globalOnly = [&](UInt32 bytes, bool canWrite) -> OSStatus {
    if (!global) return kAudioUnitErr_InvalidScope;
    size = bytes;
    writable = canWrite;
    return noErr;
  };
  // Checks the element as a parameter index. The comparison is unsigned, so a huge element number
  // cannot turn into a negative index. The property stays read-only because writable was cleared
  // above.
  auto paramElem = [&](UInt32 bytes) -> OSStatus {
    if (!global) return kAudioUnitErr_InvalidScope;
    if (elem >= static_cast<UInt32>(NParams())) return kAudioUnitErr_InvalidParameter;
    size = bytes;
    return noErr;
  };
  switch (prop) {
    case kAudioUnitProperty_ClassInfo:
      return globalOnly(sizeof(CFPropertyListRef), true);
    case kAudioUnitProperty_SampleRate:
      if (!global && !io) return kAudioUnitErr_InvalidScope;
      if (elem != 0) return kAudioUnitErr_InvalidElement;
      size = sizeof(Float64);
      writable = true;
      return noErr;
    case kAudioUnitProperty_ParameterList:
      if (!global && !io) return kAudioUnitErr_InvalidScope;
      // Input and output scope have no parameters, which is an empty list and not an error: the
      // size is 0 and DoGetProperty writes nothing.
      size = global ? static_cast<UInt32>(NParams()) * sizeof(AudioUnitParameterID) : 0;
      return noErr;
    case kAudioUnitProperty_ParameterInfo:
      return paramElem(sizeof(AudioUnitParameterInfo));
    case kAudioUnitProperty_ParameterValueStrings: {
      const OSStatus err = paramElem(sizeof(CFArrayRef));
      if (err) return err;
      const IParam* p = GetParam(static_cast<int>(elem));
      // Only a stepped parameter with display texts has a list of strings. The ParameterInfo case
      // uses the same test for its ValuesHaveStrings flag, so a host that follows the flag does
      // not meet this error; keep the two alike.
      return IsStepped(*p) && p->NDisplayTexts() > 0 ? noErr : kAudioUnitErr_InvalidProperty;
    }
    case kAudioUnitProperty_StreamFormat:
      if (!io) return kAudioUnitErr_InvalidScope;
      if (elem != 0) return kAudioUnitErr_InvalidElement;
      size = sizeof(AudioStreamBasicDescription);
      writable = true;
      return noErr;
    case kAudioUnitProperty_ElementCount:
      if (!global && !io) return kAudioUnitErr_InvalidScope;
      size = sizeof(UInt32);
      return noErr;
    case kAudioUnitProperty_Latency:
      return globalOnly(sizeof(Float64), false);
    case kAudioUnitProperty_SupportedNumChannels:
      // One four-byte entry per channel configuration: three configurations give 12 bytes.
      // DoGetProperty walks the same list, so the room checked there is the room it fills.
      return globalOnly(static_cast<UInt32>(GetChannelIOConfigs().size() * sizeof(AUChannelInfo)), false);
    case kAudioUnitProperty_MaximumFramesPerSlice:
      return globalOnly(sizeof(UInt32), true);
    case kAudioUnitProperty_BypassEffect:
      return globalOnly(sizeof(UInt32), true);
    case kAudioUnitProperty_SetRenderCallback:
      if (scope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
      if (elem != 0) return kAudioUnitErr_InvalidElement;
      size = sizeof(AURenderCallbackStruct);
      writable = true;
      return noErr;
    case kAudioUnitProperty_FactoryPresets:
      return globalOnly(sizeof(CFArrayRef), false);
    case kAudioUnitProperty_HostCallbacks:
      return globalOnly(sizeof(HostCallbackInfo), true);
    case kAudioUnitProperty_CocoaUI:
      // Without an editor the property does not exist at all, so this answer comes before the
      // scope is looked at. The MIDI output cases below work the same way.
      if (!HasEditor() || mCocoaViewFactoryClassName.empty()) return kAudioUnitErr_InvalidProperty;
      return globalOnly(sizeof(AudioUnitCocoaViewInfo), false);
    case kAudioUnitProperty_MIDIOutputCallbackInfo:
      if (!DoesMIDIOut()) return kAudioUnitErr_InvalidProperty;
      return globalOnly(sizeof(CFArrayRef), false);
    case kAudioUnitProperty_MIDIOutputCallback:
      if (!DoesMIDIOut()) return kAudioUnitErr_InvalidProperty;
      return globalOnly(sizeof(AUMIDIOutputCallbackStruct), true);
    case kIPlugAUProperty_PlugInObject:
      return globalOnly(sizeof(void*), false);
    case kIPlugAUProperty_ParameterEventListener:
      return globalOnly(sizeof(IPlugAUParameterEventListener), true);
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus IPlugAU::DoGetPropertyInfo(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem,
                                    UInt32* outDataSize, Boolean* outWritable) {
  // Locals take the answer so that the host's variables are written only on success; either
  // pointer may be null if the host wants just the other value.
  UInt32 size = 0;
  bool writable = false;
  const OSStatus err = Describe(prop, scope, elem, size, writable);
  if (err) return err;
  if (outDataSize) *outDataSize = size;
  if (outWritable) *outWritable = writable ? 1 : 0;
  return noErr;
}

OSStatus IPlugAU::DoGetProperty(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem,
                                void* outData, UInt32* ioDataSize) {
  UInt32 size = 0;
  bool writable = false;
  OSStatus err = Describe(prop, scope, elem, size, writable);
  if (err) return err;
  if (!ioDataSize) return kAudio_ParamError;
  if (!outData) {  // a size query
    *ioDataSize = size;
    return noErr;
  }
  // A larger buffer is fine: the true size is stored in ioDataSize at the end. A smaller one is
  // refused before anything is written.
  if (*ioDataSize < size) return kAudio_ParamError;

  switch (prop) {
    case kAudioUnitProperty_ClassInfo:
      err = GetClassInfo(static_cast<CFPropertyListRef*>(outData));
      break;
    case kAudioUnitProperty_SampleRate:
      *static_cast<Float64*>(outData) = GetSampleRate();
      break;
    case kAudioUnitProperty_ParameterList: {
      auto* ids = static_cast<AudioUnitParameterID*>(outData);
      if (scope == kAudioUnitScope_Global)
        for (int i = 0; i < NParams(); ++i) ids[i] = static_cast<AudioUnitParameterID>(i);
      break;
    }
    case kAudioUnitProperty_ParameterInfo: {
      const IParam& p = *GetParam(static_cast<int>(elem));
      AudioUnitParameterInfo info{};
      const char* name = p.GetName();
      // The struct starts zeroed and one byte is left over, so the text always ends in a zero.
      // With 52 bytes, 51 remain for the name; cfNameString carries it uncut.
      std::strncpy(info.name, name, sizeof(info.name) - 1);
      // CFNameRelease passes both string references to the host, so each query must create new
      // ones and must not hand out strings that this object keeps.
      info.flags = kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease |
                   kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
      switch (p.Type()) {
        case IParam::kTypeBool:
          info.unit = kAudioUnitParameterUnit_Boolean;
          break;
        case IParam::kTypeInt:
        case IParam::kTypeEnum:
          info.unit = kAudioUnitParameterUnit_Indexed;
          break;
        default:
          info.unit = kAudioUnitParameterUnit_CustomUnit;
          break;
      }
      if (IsStepped(p) && p.NDisplayTexts() > 0) info.flags |= kAudioUnitParameterFlag_ValuesHaveStrings;
      info.minValue = static_cast<AudioUnitParameterValue>(p.GetMin());
      info.maxValue = static_cast<AudioUnitParameterValue>(p.GetMax());
      info.defaultValue = static_cast<AudioUnitParameterValue>(p.GetDefault());
      // Both strings are held until both exist: if the second creation throws, the first is
      // released. Only after that are they taken into the struct, and nothing between there and
      // the write to the host can throw.
      Owned<const cf::String> cfName(cf::String::Create(name));
      Owned<const cf::String> unitName(
          info.unit == kAudioUnitParameterUnit_CustomUnit ? cf::String::Create(p.GetLabel()) : nullptr);
      info.cfNameString = cfName.Take();
      info.unitName = unitName.Take();
      *static_cast<AudioUnitParameterInfo*>(outData) = info;
      break;
    }
    case kAudioUnitProperty_ParameterValueStrings: {
      const IParam& p = *GetParam(static_cast<int>(elem));
      WDL_String display;
      // Both ends count: a range of 2 to 5 gives 5 - 2 + 1 = 4 strings, and string 0 is the text
      // for the value 2, not for 0.
      const int count = static_cast<int>(p.GetMax() - p.GetMin()) + 1;
      *static_cast<CFArrayRef*>(outData) = MakeStringArray(count, [&](int i) {
        p.GetDisplay(p.GetMin() + i, display);
        return display.Get();
      });
      break;
    }
    case kAudioUnitProperty_StreamFormat:
      *static_cast<AudioStreamBasicDescription*>(outData) =
          scope == kAudioUnitScope_Input ? mInFormat : mOutFormat;
      break;
    case kAudioUnitProperty_ElementCount:
      *static_cast<UInt32*>(outData) = 1;
      break;
    case kAudioUnitProperty_Latency:
      *static_cast<Float64*>(outData) = GetSampleRate() > 0.0 ? GetLatency() / GetSampleRate() : 0.0;
      break;
    case kAudioUnitProperty_SupportedNumChannels: {
      auto* out = static_cast<AUChannelInfo*>(outData);
      for (const ChannelIO& c : GetChannelIOConfigs())
        *out++ = AUChannelInfo{static_cast<SInt16>(c.mIn), static_cast<SInt16>(c.mOut)};
      break;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
      *static_cast<UInt32*>(outData) = static_cast<UInt32>(GetBlockSize());
      break;
    case kAudioUnitProperty_BypassEffect:
      *static_cast<UInt32*>(outData) = GetBypassed() ? 1 : 0;
      break;
    case kAudioUnitProperty_SetRenderCallback:
      *static_cast<AURenderCallbackStruct*>(outData) = mInputCallback.Last();
      break;
    case kAudioUnitProperty_FactoryPresets:
      // One entry per preset slot that survived pruning.
      *static_cast<CFArrayRef*>(outData) = MakeStringArray(NPresets(), [&](int i) { return GetPresetName(i); });
      break;
    case kAudioUnitProperty_HostCallbacks:
      *static_cast<HostCallbackInfo*>(outData) = mHostCallbacks.Last();
      break;
    case kAudioUnitProperty_CocoaUI: {
      Owned<const cf::URL> location(cf::URL::CreateWithPath(BundleLocation().c_str()));
      Owned<const cf::String> className(cf::String::Create(mCocoaViewFactoryClassName.c_str()));
      auto* info = static_cast<AudioUnitCocoaViewInfo*>(outData);
      info->mCocoaAUViewBundleLocation = location.Take();
      info->mCocoaAUViewClass[0] = className.Take();
      break;
    }
    case kAudioUnitProperty_MIDIOutputCallbackInfo:
      *static_cast<CFArrayRef*>(outData) = MakeStringArray(1, [](int) { return "midiOut"; });
      break;
    case kAudioUnitProperty_MIDIOutputCallback:
      *static_cast<AUMIDIOutputCallbackStruct*>(outData) = mMidiOutCallback;
      break;
    case kIPlugAUProperty_PlugInObject:
      *static_cast<void**>(outData) = this;
      break;
    case kIPlugAUProperty_ParameterEventListener:
      *static_cast<IPlugAUParameterEventListener*>(outData) = mParamEventListener;
      break;
    default:
      return kAudioUnitErr_InvalidProperty;
  }
  // On success the host learns how many bytes were filled in; on failure its size variable keeps
  // the value it passed.
  if (err == noErr) *ioDataSize = size;
  return err;
}

OSStatus IPlugAU::DoSetProperty(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem,
                                const void* inData, UInt32 inDataSize) {
  IPLUG_ASSERT_MAIN_THREAD();
  UInt32 size = 0;
  bool writable = false;
  OSStatus err = Describe(prop, scope, elem, size, writable);
  if (err) return err;
  if (!writable) return kAudioUnitErr_PropertyNotWritable;
  // A longer input is accepted and its extra bytes are ignored; a shorter one would be read past
  // its end by the casts below.
  if (!inData || inDataSize < size) return kAudio_ParamError;

  switch (prop) {
    case kAudioUnitProperty_ClassInfo:
      err = SetClassInfo(*static_cast<const CFPropertyListRef*>(inData));
      break;
    case kAudioUnitProperty_SampleRate: {
      const Float64 rate = *static_cast<const Float64*>(inData);
      // Written as a negated comparison because every comparison with NaN is false, so NaN is
      // refused along with zero and negative rates. Infinity passes the comparison and is caught
      // by isfinite.
      if (!(rate > 0.0) || !std::isfinite(rate)) return kAudioUnitErr_InvalidPropertyValue;
      // Both stream formats follow the new rate, so a format read back later agrees with the
      // sample rate property whichever scope the host set it in.
      mInFormat.mSampleRate = rate;
      mOutFormat.mSampleRate = rate;
      SetSampleRate(rate);
      OnReset();
      break;
    }
    case kAudioUnitProperty_StreamFormat: {
      const auto& f = *static_cast<const AudioStreamBasicDescription*>(inData);
      // DoRender treats each buffer as one channel of native 32-bit floats, so these two flags are
      // required and big-endian data is refused. The packed flag is not demanded: four bytes per
      // frame at 32 bits leave no room for padding.
      const UInt32 needed = kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
      if (f.mFormatID != kAudioFormatLinearPCM || (f.mFormatFlags & needed) != needed ||
          (f.mFormatFlags & kAudioFormatFlagIsBigEndian) || f.mBitsPerChannel != 32 || f.mBytesPerFrame != 4 ||
          f.mChannelsPerFrame < 1 || f.mChannelsPerFrame > static_cast<UInt32>(kMaxChannels) ||
          !(f.mSampleRate > 0.0) || !std::isfinite(f.mSampleRate))
        return kAudioUnitErr_FormatNotSupported;
      const bool input = scope == kAudioUnitScope_Input;
      AudioStreamBasicDescription& current = input ? mInFormat : mOutFormat;
      // An initialised unit keeps its channel counts (and so its buffers),
      // which blocks may be reading.
      const bool initialized = IsInitialized();
      if (initialized && f.mChannelsPerFrame != current.mChannelsPerFrame)
        return kAudioUnitErr_FormatNotSupported;
      current = f;
      SetSampleRate(f.mSampleRate);  // no reset
      if (!initialized) {
        // Before initialisation the channel count may change freely within kMaxChannels; whether
        // the two directions go together is decided in DoInitialize.
        SetChannelConnections(input ? kInput : kOutput, static_cast<int>(f.mChannelsPerFrame));
        AllocateRenderBuffers();
      }
      break;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
      const UInt32 frames = *static_cast<const UInt32*>(inData);
      // Blocks may be rendering into the buffers a new size would replace.
      if (IsInitialized()) return kAudioUnitErr_Initialized;
      // 65536 itself is accepted. Zero would leave buffers without any room.
      if (frames == 0 || frames > kMaxBlockSize) return kAudioUnitErr_InvalidPropertyValue;
      SetBlockSize(static_cast<int>(frames));
      // The new size is stored first because AllocateRenderBuffers reads it through GetBlockSize.
      // The plug-in is reset last, when size and buffers agree.
      AllocateRenderBuffers();
      OnReset();
      break;
    }
    case kAudioUnitProperty_BypassEffect:
      SetBypassed(*static_cast<const UInt32*>(inData) != 0);
      OnReset();
      break;
    case kAudioUnitProperty_SetRenderCallback:
      // DoRender takes its own copy once per block, so the function and its context pointer are
      // handed over as one unit and a block never mixes an old one with a new one.
      mInputCallback.Write(*static_cast<const AURenderCallbackStruct*>(inData));
      break;
    case kAudioUnitProperty_HostCallbacks:
      mHostCallbacks.Write(*static_cast<const HostCallbackInfo*>(inData));
      break;
    case kAudioUnitProperty_MIDIOutputCallback:
      mMidiOutCallback = *static_cast<const AUMIDIOutputCallbackStruct*>(inData);  // kept, never called
      break;
    case kIPlugAUProperty_ParameterEventListener:
      mParamEventListener = *static_cast<const IPlugAUParameterEventListener*>(inData);
      break;
    default:
      return kAudioUnitErr_PropertyNotWritable;
  }
  // Reached only when the value was taken: the refusals above return early, and a failed state
  // load leaves err set. The listeners therefore hear of real changes, after they have been
  // applied, and may read the property back.
  if (err == noErr) NotifyPropertyListeners(prop, scope, elem);
  return err;
}

// ---- class info -------------------------------------------------------------------

OSStatus IPlugAU::GetClassInfo(CFPropertyListRef* outDict) {
  WDL_HeapBuf chunk;
  const bool saved = SaveState(chunk);
  Owned<cf::Dictionary> dict(cf::Dictionary::Create());
  // Takes over the newly created object's reference. It is released again when put returns, so
  // what keeps the value alive is the reference the dictionary holds; a caller must not pass an
  // object it still means to release itself.
  auto put = [&dict](const char* key, const cf::Object* value) {
    Owned<const cf::Object> held(value);
    dict->Set(key, held.Get());
  };
  put("version", cf::Number::Create(GetPluginVersion()));
  put("type", cf::Number::Create(static_cast<int32_t>(GetComponentType())));
  put("subtype", cf::Number::Create(GetUniqueID()));
  put("manufacturer", cf::Number::Create(GetMfrID()));
  put("name", cf::String::Create(GetCurrentPresetName()));
  // If the state could not be saved, the key is left out and the call still succeeds. SetClassInfo
  // refuses such a dictionary, so an incomplete state is never loaded as if it were whole.
  if (saved) put("data", cf::Data::Create(chunk.Get(), chunk.GetSize()));
  *outDict = dict.Take();  // the host owns this reference
  return noErr;
}

OSStatus IPlugAU::SetClassInfo(CFPropertyListRef plist) {
  const cf::Dictionary* dict = cf::As<cf::Dictionary>(plist);
  if (!dict) return kAudioUnitErr_InvalidPropertyValue;
  // "version" may hold any value; any other key of the wrong type counts as
  // missing.
  const cf::Object* version = dict->Get("version");
  const cf::Number* type = dict->GetAs<cf::Number>("type");
  const cf::Number* subtype = dict->GetAs<cf::Number>("subtype");
  const cf::Number* manufacturer = dict->GetAs<cf::Number>("manufacturer");
  const cf::String* name = dict->GetAs<cf::String>("name");
  if (!version || !type || !subtype || !manufacturer || !name) return kAudioUnitErr_InvalidPropertyValue;
  // The three codes identify the plug-in. They were stored as signed 32-bit numbers, so the type
  // is cast back to the unsigned OSType before it is compared. All these checks come before
  // LoadState, so a state of another plug-in leaves the current one untouched.
  if (static_cast<OSType>(type->GetSInt32()) != GetComponentType() || subtype->GetSInt32() != GetUniqueID() ||
      manufacturer->GetSInt32() != GetMfrID())
    return kAudioUnitErr_InvalidPropertyValue;
  const cf::Data* data = dict->GetAs<cf::Data>("data");
  if (!data) return kAudioUnitErr_InvalidPropertyValue;

  WDL_HeapBuf chunk;
  if (!chunk.Append(data->Bytes(), data->Length())) return kAudio_MemFullError;
  // LoadState starts at byte 0 and returns a position; 0 means that it could not read the state.
  if (LoadState(chunk, 0) == 0) return kAudioUnitErr_InvalidPropertyValue;
  // Loading changes parameters without going through DoSetParameter, so every value is sent on
  // here; otherwise the editor would go on showing the values from before the load.
  for (int i = 0; i < NParams(); ++i) SendParameterValueFromDelegate(i, GetParam(i)->Value(), false);
  return noErr;
}

std::string IPlugAU::BundleLocation() const {
  // The directory of the module that holds this wrapper: the plug-in's bundle.
  Dl_info info{};
  // Asks the dynamic loader which module contains one of this class's own functions. The address
  // must belong to this module: the host's executable, for example, would give the host's path.
  if (!dladdr(reinterpret_cast<void*>(&IPlugAU::AUMethodGetProperty), &info) || !info.dli_fname) return "";
  return BundleDirectory(info.dli_fname);
}

std::string IPlugAU::BundleDirectory(const char* modulePath) {
  // Resolved into our own buffer: a string that fails to allocate leaves nothing to free.
  char resolved[PATH_MAX];
  // If the path cannot be resolved, the one given is used as it stands. When it can, links are
  // followed, so the result is the directory of the real file.
  const std::string path = realpath(modulePath, resolved) ? resolved : modulePath;
  const size_t slash = path.find_last_of('/');
  // "/a/b/plug" gives "/a/b"; a bare name without a slash gives ".", the current directory.
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// ---- listeners and notifications ----------------------------------------------------

OSStatus IPlugAU::DoAddPropertyListener(AudioUnitPropertyID prop, AudioUnitPropertyListenerProc proc,
                                        void* userData) {
  IPLUG_ASSERT_MAIN_THREAD();
  if (!proc) return kAudio_ParamError;
  // Nothing looks for duplicates: a listener added twice is called twice.
  mPropertyListeners.push_back({prop, proc, userData});
  return noErr;
}

OSStatus IPlugAU::DoRemovePropertyListener(AudioUnitPropertyID prop, AudioUnitPropertyListenerProc proc,
                                           bool matchUserData, void* userData) {
  IPLUG_ASSERT_MAIN_THREAD();
  // Removes every match, so one call undoes repeated additions. Without matchUserData the function
  // alone decides, whatever context it was added with. Removing something that was never added is
  // not an error.
  std::erase_if(mPropertyListeners, [&](const PropertyListener& l) {
    return l.mProp == prop && l.mProc == proc && (!matchUserData || l.mUserData == userData);
  });
  return noErr;
}

void IPlugAU::NotifyPropertyListeners(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem) {
  // A copy: a listener may add or remove listeners while it is called.
  const std::vector<PropertyListener> listeners = mPropertyListeners;
  // Since the loop runs over the copy, a listener removed by an earlier one is still called in
  // this round, and one added meanwhile waits for the next change.
  for (const PropertyListener& l : listeners)
    if (l.mProp == prop) l.mProc(l.mUserData, mCI, prop, scope, elem);
}

void IPlugAU::RenderNotifySlot::Write(AURenderCallback proc, void* userData) noexcept {
  // A sequence lock with one writer: the number goes from even to odd before the two values change
  // and to the next even one after, for example 4, 5, 6. A reader uses the pair only if it saw the
  // same even number before and after, so it never calls a new function with the old context. Two
  // threads writing at once would break this, hence the main-thread assertions in the callers.
  const uint32_t seq = mSeq.load(std::memory_order_relaxed);
  mSeq.store(seq + 1, std::memory_order_relaxed);
  // Release stores: a reader that sees either new value also sees the odd
  // number before it (no fences, which ThreadSanitizer cannot follow).
  mProc.store(proc, std::memory_order_release);
  mUserData.store(userData, std::memory_order_release);
  mSeq.store(seq + 2, std::memory_order_release);
}

OSStatus IPlugAU::DoAddRenderNotify(AURenderCallback proc, void* userData) {
  IPLUG_ASSERT_MAIN_THREAD();
  // A null function marks a free slot, so it cannot be registered.
  if (!proc) return kAudio_ParamError;
  // Only the main thread writes the slots, so it reads them plainly.
  for (RenderNotifySlot& s : mRenderNotify)
    if (s.mProc.load(std::memory_order_relaxed) == proc && s.mUserData.load(std::memory_order_relaxed) == userData)
      return noErr;
  // The slots are a fixed array because the render walks them while they change; a growing
  // container could move under it. When all are taken, the caller is told that memory is full.
  for (RenderNotifySlot& s : mRenderNotify) {
    if (s.mProc.load(std::memory_order_relaxed)) continue;
    s.Write(proc, userData);
    return noErr;
  }
  return kAudio_MemFullError;
}

OSStatus IPlugAU::DoRemoveRenderNotify(AURenderCallback proc, void* userData) {
  IPLUG_ASSERT_MAIN_THREAD();
  // Writing a null pair frees the slot for the next listener. A pair that is not found still
  // counts as success.
  for (RenderNotifySlot& s : mRenderNotify)
    if (s.mProc.load(std::memory_order_relaxed) == proc && s.mUserData.load(std::memory_order_relaxed) == userData)
      s.Write(nullptr, nullptr);
  return noErr;
}

void IPlugAU::CallRenderNotify(AudioUnitRenderActionFlags flags, const AudioTimeStamp* timeStamp, UInt32 outputBus,
                               UInt32 nFrames, AudioBufferList* ioData) {
  for (RenderNotifySlot& s : mRenderNotify) {
    const uint32_t seq = s.mSeq.load(std::memory_order_acquire);
    if (seq & 1) continue;  // being rewritten: skipped this once
    // Acquire loads keep the second look at the number after them.
    const AURenderCallback proc = s.mProc.load(std::memory_order_acquire);
    void* const userData = s.mUserData.load(std::memory_order_acquire);
    // Either the slot is free or it changed between the two looks. In both cases it is passed
    // over, because the render must not wait for the main thread to finish.
    if (!proc || s.mSeq.load(std::memory_order_relaxed) != seq) continue;
    // Each listener gets its own copy of the flags, so what one writes there reaches neither the
    // next listener nor the host. Return values are ignored, and the order is that of the slots,
    // which need not be the order of adding once a slot has been reused.
    AudioUnitRenderActionFlags f = flags;
    proc(userData, &f, timeStamp, outputBus, nFrames, ioData);
  }
}

// The value argument is ignored: the listener gets what the parameter now holds, the same number
// that DoGetParameter reports. With no listener set, this and the two gesture calls do nothing.
void IPlugAU::InformHostOfParamChange(int paramIdx, double) {
  if (mParamEventListener.proc)
    mParamEventListener.proc(mParamEventListener.userData, kIPlugAUParameterEvent_ValueChange,
                             static_cast<AudioUnitParameterID>(paramIdx),
                             static_cast<AudioUnitParameterValue>(GetParam(paramIdx)->Value()));
}

// Opens a gesture: the host can group the value changes that follow, up to the matching end call,
// into one user action.
void IPlugAU::BeginInformHostOfParamChange(int paramIdx) {
  if (mParamEventListener.proc)
    mParamEventListener.proc(mParamEventListener.userData, kIPlugAUParameterEvent_BeginGesture,
                             static_cast<AudioUnitParameterID>(paramIdx),
                             static_cast<AudioUnitParameterValue>(GetParam(paramIdx)->Value()));
}

void IPlugAU::EndInformHostOfParamChange(int paramIdx) {
  if (mParamEventListener.proc)
    mParamEventListener.proc(mParamEventListener.userData, kIPlugAUParameterEvent_EndGesture,
                             static_cast<AudioUnitParameterID>(paramIdx),
                             static_cast<AudioUnitParameterValue>(GetParam(paramIdx)->Value()));
}

// ---- parameters ---------------------------------------------------------------------

OSStatus IPlugAU::DoGetParameter(AudioUnitParameterID param, AudioUnitScope scope, AudioUnitElement,
                                 AudioUnitParameterValue* outValue) {
  // The checks run scope, index, then pointer, so a host with several mistakes hears of the first.
  // The element is not examined.
  if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
  if (param >= static_cast<UInt32>(NParams())) return kAudioUnitErr_InvalidParameter;
  if (!outValue) return kAudio_ParamError;
  *outValue = static_cast<AudioUnitParameterValue>(GetParam(static_cast<int>(param))->Value());
  return noErr;
}

OSStatus IPlugAU::DoSetParameter(AudioUnitParameterID param, AudioUnitScope scope, AudioUnitElement,
                                 AudioUnitParameterValue value, UInt32 bufferOffsetFrames) {
  if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
  if (param >= static_cast<UInt32>(NParams())) return kAudioUnitErr_InvalidParameter;
  // Refused before Set, so that NaN or infinity never becomes a parameter value and reaches the
  // audio or a saved state.
  if (!std::isfinite(value)) return kAudio_ParamError;
  const int idx = static_cast<int>(param);
  IParam* p = GetParam(idx);
  p->Set(value);
  // The host's offset is unsigned and the plug-in's is int. An offset such as 0x80000000 would
  // turn negative in a plain cast, and negative offsets have a meaning of their own, as the -1 in
  // DoInitialize shows; it is capped at INT_MAX instead.
  const int offset = bufferOffsetFrames > static_cast<UInt32>(INT_MAX) ? INT_MAX : static_cast<int>(bufferOffsetFrames);
  OnParamChange(idx, kHost, offset);
  // Unlike DoSetProperty, this method does not assert the main thread, so the editor is not called
  // directly. It is sent the value the parameter now holds, not the one the host passed.
  EnqueueParamChangeForEditor(idx, p->Value());
  return noErr;
}

OSStatus IPlugAU::DoScheduleParameters(const AudioUnitParameterEvent* events, UInt32 nEvents) {
  // A null list is fine when it is empty.
  if (!events && nEvents) return kAudio_ParamError;
  OSStatus first = noErr;
  for (UInt32 i = 0; i < nEvents; ++i) {
    const AudioUnitParameterEvent& e = events[i];
    OSStatus err;
    if (e.eventType == kParameterEvent_Immediate) {
      err = DoSetParameter(e.parameter, e.scope, e.element, e.eventValues.immediate.value,
                           e.eventValues.immediate.bufferOffset);
    } else if (e.eventType == kParameterEvent_Ramped) {
      // No ramps: the end value applies from the ramp's start.
      const SInt32 start = e.eventValues.ramp.startBufferOffset;
      // A start below zero, such as -64 for a ramp that began before this block, becomes offset 0;
      // the cast alone would make it a huge unsigned number.
      err = DoSetParameter(e.parameter, e.scope, e.element, e.eventValues.ramp.endValue,
                           start > 0 ? static_cast<UInt32>(start) : 0);
    } else {
      err = kAudio_ParamError;
    }
    // A bad event does not stop the ones after it. With three events of which the second names an
    // unknown parameter, the first and third are applied and the result is
    // kAudioUnitErr_InvalidParameter. Later errors do not replace the first.
    if (err && first == noErr) first = err;
  }
  return first;
}

// ---- render ---------------------------------------------------------------------------

ITimeInfo IPlugAU::ReadHostTimeInfo(const HostCallbackInfo& cb) noexcept {
  ITimeInfo ti;  // tempo 120, position -1, 4/4, stopped
  // Every callback is optional and may fail, and each field is replaced only by an answer that
  // passes its check. The locals start at zero so that a callback which reports success without
  // writing leaves no random values.
  if (cb.beatAndTempoProc) {
    Float64 beat = 0.0, tempo = 0.0;
    if (cb.beatAndTempoProc(cb.hostUserData, &beat, &tempo) == noErr && tempo > 0.0 && std::isfinite(tempo))
      ti.mTempo = tempo;
  }
  if (cb.musicalTimeLocationProc) {
    UInt32 delta = 0, denominator = 0;
    Float32 numerator = 0.0f;
    Float64 downBeat = 0.0;
    if (cb.musicalTimeLocationProc(cb.hostUserData, &delta, &numerator, &denominator, &downBeat) == noErr) {
      // Converting a float outside the int range is undefined, so the range is checked first; a
      // numerator of 3.9 then becomes 3.
      if (std::isfinite(numerator) && numerator > -2147483648.0f && numerator < 2147483648.0f)
        ti.mNumerator = static_cast<int>(numerator);  // truncated
      if (denominator > 0 && denominator <= static_cast<UInt32>(INT_MAX)) ti.mDenominator = static_cast<int>(denominator);
    }
  }
  if (cb.transportStateProc) {
    Boolean playing = 0, changed = 0, cycling = 0;
    Float64 sample = 0.0, cycleStart = 0.0, cycleEnd = 0.0;
    if (cb.transportStateProc(cb.hostUserData, &playing, &changed, &sample, &cycling, &cycleStart, &cycleEnd) ==
        noErr) {
      ti.mTransportIsRunning = playing != 0;
      if (sample > 0.0 && std::isfinite(sample)) ti.mSamplePos = sample;
    }
  }
  return ti;
}

// Pull, then either pass through (bypass) or: MIDI queue, time info, float to
// double, ProcessBlock, double to float. Nothing here allocates, frees or waits.
OSStatus IPlugAU::DoRender(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp,
                           UInt32 outputBus, UInt32 nFrames, AudioBufferList* ioData) {
  if (!IsInitialized()) return kAudioUnitErr_Uninitialized;
  // The scratch buffers hold mBufferFrames per channel, so a longer block would run into the next
  // channel or past the end.
  if (nFrames > static_cast<UInt32>(mBufferFrames)) return kAudioUnitErr_TooManyFramesToProcess;
  if (outputBus != 0) return kAudioUnitErr_InvalidElement;
  // The pointer arrays below and the buffer list have room for kMaxChannels, whatever number is
  // connected.
  const int nIn = std::min(NInChansConnected(), static_cast<int>(kMaxChannels));
  const int nOut = std::min(NOutChansConnected(), static_cast<int>(kMaxChannels));
  if (!ioData || ioData->mNumberBuffers < static_cast<UInt32>(nOut)) return kAudio_ParamError;
  const UInt32 bytes = nFrames * static_cast<UInt32>(sizeof(float));
  // A host buffer too small for the block would be written past its end.
  for (int c = 0; c < nOut; ++c)
    if (ioData->mBuffers[c].mData && ioData->mBuffers[c].mDataByteSize < bytes) return kAudio_ParamError;
  // One copy is used for the whole block, so a callback replaced in the meantime takes effect from
  // the next block. The returns up to this point come before the pre-render notice, so listeners
  // never get one without the matching post-render call.
  const AURenderCallbackStruct input = mInputCallback.Read();
  if (!input.inputProc) return kAudioUnitErr_NoConnection;

  const AudioUnitRenderActionFlags flags = ioActionFlags ? *ioActionFlags : 0;
  CallRenderNotify(flags | kAudioUnitRenderAction_PreRender, timeStamp, outputBus, nFrames, ioData);

  const size_t stride = static_cast<size_t>(mBufferFrames);
  // Filled in afresh for every block: the source may have replaced the pointers or sizes last
  // time, and they must lead back to our own buffers before it writes again.
  mInputList.mNumberBuffers = static_cast<UInt32>(nIn);
  for (int c = 0; c < nIn; ++c)
    mInputList.mBuffers[c] = AudioBuffer{1, bytes, mInFloat.data() + static_cast<size_t>(c) * stride};
  // The source gets flags of its own, starting from zero, so whatever it sets there does not reach
  // the host's flags or the listeners.
  AudioUnitRenderActionFlags pullFlags = 0;
  const OSStatus pulled = input.inputProc(input.inputProcRefCon, &pullFlags, timeStamp, 0, nFrames,
                                         mInputList.Get());
  // The listeners still get their post-render call, now with the error flag, and the source's own
  // code goes back to the host. The output buffers are left as they were.
  if (pulled != noErr) {
    CallRenderNotify(flags | kAudioUnitRenderAction_PostRender | kAudioUnitRenderAction_PostRenderError, timeStamp,
                     outputBus, nFrames, ioData);
    return pulled;
  }

  // The source may hand back buffers of its own; a missing one reads as silence.
  const float* in[kMaxChannels] = {};
  for (int c = 0; c < nIn; ++c) {
    const AudioBuffer& b = mInputList.mBuffers[c];
    // A buffer shorter than the block counts as missing, since reading nFrames from it would run
    // past its end.
    in[c] = b.mData && b.mDataByteSize >= bytes ? static_cast<const float*>(b.mData) : nullptr;
  }
  // A buffer without data asks us for ours.
  AudioBuffer* outBufs = ioData->mBuffers;
  float* out[kMaxChannels] = {};
  for (int c = 0; c < nOut; ++c) {
    // mOutFloat is separate from mInFloat, so the output cannot overwrite input that is still to
    // be read. The host reads the result from this memory, which stays in place until the buffers
    // are reallocated, something an initialised unit does not allow.
    if (!outBufs[c].mData) outBufs[c].mData = mOutFloat.data() + static_cast<size_t>(c) * stride;
    outBufs[c].mDataByteSize = bytes;
    out[c] = static_cast<float*>(outBufs[c].mData);
  }

  if (GetBypassed()) {
    for (int c = 0; c < nOut; ++c) {
      // Outputs beyond the inputs, or without data, are filled with silence: with 1 input and 2
      // outputs, the second output is silent.
      if (c < nIn && in[c]) {
        if (in[c] != out[c]) std::copy(in[c], in[c] + nFrames, out[c]);  // in place: already there
      } else
        std::fill(out[c], out[c] + nFrames, 0.0f);
    }
  } else {
    // Lives to the end of this branch, so the processing and the conversion back to float run in
    // this mode, while the listeners and the host's source run in the thread's own.
    const ScopedFlushDenormals flush;
    IMidiMsg msg;
    while (mMidiMsgsFromEditor.Pop(msg)) OnMidiMsg(msg);
    // Set before ProcessBlock so that the plug-in sees the transport of this very block. The host
    // callbacks are copied once, which keeps the functions and their user data together.
    SetTimeInfo(ReadHostTimeInfo(mHostCallbacks.Read()));

    // Covers both directions: with 1 input and 2 outputs, channel 1 of the input exists and holds
    // zeros, so the copy below gives its output a defined start instead of the previous block's
    // samples.
    const int nCh = std::max(nIn, nOut);
    for (int c = 0; c < nCh; ++c) {
      double* d = mInPtrs[static_cast<size_t>(c)];
      if (c < nIn && in[c])
        for (UInt32 i = 0; i < nFrames; ++i) d[i] = in[c][i];
      else
        std::fill(d, d + nFrames, 0.0);
    }
    // The outputs start as the dry input, so a plug-in that writes nothing passes it through.
    for (int c = 0; c < nCh; ++c)
      std::copy(mInPtrs[static_cast<size_t>(c)], mInPtrs[static_cast<size_t>(c)] + nFrames,
                mOutPtrs[static_cast<size_t>(c)]);
    // All input has been converted by now and no host output written yet, so a host may pass the
    // same memory for input and output, even with the channels crossed.
    ProcessBlock(mInPtrs.data(), mOutPtrs.data(), static_cast<int>(nFrames));
    for (int c = 0; c < nOut; ++c) {
      const double* d = mOutPtrs[static_cast<size_t>(c)];
      for (UInt32 i = 0; i < nFrames; ++i) out[c][i] = static_cast<float>(d[i]);
    }
  }

  CallRenderNotify(flags | kAudioUnitRenderAction_PostRender, timeStamp, outputBus, nFrames, ioData);
  return noErr;
}

// ---- the older component entry ----------------------------------------------------------

bool IPlugAU::HandlesSelector(SInt16 selector) noexcept {
  // Answers the can-do question and also guards the dispatch in IPlugAUEntry. A selector added to
  // only one of the two would be announced but not served, or served but never reached.
  switch (selector) {
    case kComponentOpenSelect:
    case kComponentCloseSelect:
    case kComponentCanDoSelect:
    case kComponentVersionSelect:
    case kAudioUnitInitializeSelect:
    case kAudioUnitUninitializeSelect:
    case kAudioUnitGetPropertyInfoSelect:
    case kAudioUnitGetPropertySelect:
    case kAudioUnitSetPropertySelect:
    case kAudioUnitGetParameterSelect:
    case kAudioUnitSetParameterSelect:
    case kAudioUnitResetSelect:
    case kAudioUnitAddPropertyListenerSelect:
    case kAudioUnitRemovePropertyListenerSelect:
    case kAudioUnitRenderSelect:
    case kAudioUnitAddRenderNotifySelect:
    case kAudioUnitRemoveRenderNotifySelect:
    case kAudioUnitScheduleParametersSelect:
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
      return true;
    default:
      return false;
  }
}

OSStatus IPlugAU::IPlugAUEntry(ComponentParameters* params, void* storage, IPlugAU* (*makePlug)(void* memory)) {
  if (!params) return kAudio_ParamError;
  const SInt16 what = params->what;
  // Only whole slots count. With 8-byte slots a paramSize of 40 means five arguments; every case
  // checks its number before reading, because the slots beyond are not the caller's arguments.
  const int nSlots = params->paramSize / static_cast<int>(sizeof(intptr_t));
  auto needs = [nSlots](int n) { return nSlots >= n; };

  if (what == kComponentOpenSelect) {
    IPLUG_ASSERT_MAIN_THREAD();
    if (!needs(1) || !makePlug) return kAudio_ParamError;
    auto ci = GetComponentParam<ComponentInstance>(params, 0);
    if (!ci) return kAudio_ParamError;  // nowhere to keep the object
    if (GetComponentInstanceStorage(ci)) return kAudio_ParamError;  // already open: one object per instance
    return Guard([&] {
      IPlugAU* plug = makePlug(nullptr);  // on the heap
      if (!plug) return static_cast<OSStatus>(kAudioUnitErr_FailedInitialization);
      plug->PruneUninitializedPresets();
      plug->SetComponentInstance(reinterpret_cast<AudioComponentInstance>(ci));
      // Stored last: if makePlug throws or returns null, the storage stays null and the same
      // instance can be opened again.
      SetComponentInstanceStorage(ci, plug);
      return static_cast<OSStatus>(noErr);
    });
  }
  // Answered before the object is looked at, so a host can ask without an open instance. The
  // result is 1 or 0 and not an error code.
  if (what == kComponentCanDoSelect) {
    if (!needs(1)) return kAudio_ParamError;
    return HandlesSelector(GetComponentParam<SInt16>(params, 0)) ? 1 : 0;
  }

  auto* plug = static_cast<IPlugAU*>(storage);
  if (what == kComponentCloseSelect) {
    IPLUG_ASSERT_MAIN_THREAD();
    // The storage is cleared before the object is deleted, so the record never points to a
    // destroyed object and can be opened again. A close with no argument or a null object also
    // succeeds, since deleting null does nothing.
    if (needs(1))
      if (auto ci = GetComponentParam<ComponentInstance>(params, 0)) SetComponentInstanceStorage(ci, nullptr);
    delete plug;
    return noErr;
  }
  if (!HandlesSelector(what)) return badComponentSelector;  // also the MIDI-event and SysEx calls
  if (!plug) return kAudio_ParamError;
  if (what == kComponentVersionSelect) return plug->GetPluginVersion();

  // The second argument is there only for its type, which picks how the slot is read; its value is
  // never used.
  auto arg = [params](int i, auto typeTag) { return GetComponentParam<decltype(typeTag)>(params, i); };
  return Guard([&]() -> OSStatus {
    switch (what) {
      case kAudioUnitInitializeSelect:
        return plug->DoInitialize();
      case kAudioUnitUninitializeSelect:
        return plug->DoUninitialize();
      case kAudioUnitGetPropertyInfoSelect:
        if (!needs(5)) return kAudio_ParamError;
        return plug->DoGetPropertyInfo(arg(0, UInt32{}), arg(1, UInt32{}), arg(2, UInt32{}),
                                       arg(3, static_cast<UInt32*>(nullptr)), arg(4, static_cast<Boolean*>(nullptr)));
      case kAudioUnitGetPropertySelect:
        if (!needs(5)) return kAudio_ParamError;
        return plug->DoGetProperty(arg(0, UInt32{}), arg(1, UInt32{}), arg(2, UInt32{}),
                                   arg(3, static_cast<void*>(nullptr)), arg(4, static_cast<UInt32*>(nullptr)));
      case kAudioUnitSetPropertySelect:
        if (!needs(5)) return kAudio_ParamError;
        return plug->DoSetProperty(arg(0, UInt32{}), arg(1, UInt32{}), arg(2, UInt32{}),
                                   arg(3, static_cast<const void*>(nullptr)), arg(4, UInt32{}));
      case kAudioUnitGetParameterSelect:
        if (!needs(4)) return kAudio_ParamError;
        return plug->DoGetParameter(arg(0, UInt32{}), arg(1, UInt32{}), arg(2, UInt32{}),
                                    arg(3, static_cast<Float32*>(nullptr)));
      case kAudioUnitSetParameterSelect:
        if (!needs(5)) return kAudio_ParamError;
        return plug->DoSetParameter(arg(0, UInt32{}), arg(1, UInt32{}), arg(2, UInt32{}), arg(3, Float32{}),
                                    arg(4, UInt32{}));
      // Scope and element are not passed on, so no number of slots is demanded.
      case kAudioUnitResetSelect:
        return plug->DoReset();
      case kAudioUnitAddPropertyListenerSelect:
        if (!needs(3)) return kAudio_ParamError;
        return plug->DoAddPropertyListener(arg(0, UInt32{}), arg(1, AudioUnitPropertyListenerProc{}),
                                           arg(2, static_cast<void*>(nullptr)));
      case kAudioUnitRemovePropertyListenerSelect:
        if (!needs(2)) return kAudio_ParamError;
        return plug->DoRemovePropertyListener(arg(0, UInt32{}), arg(1, AudioUnitPropertyListenerProc{}), false,
                                              nullptr);
      case kAudioUnitRemovePropertyListenerWithUserDataSelect:
        if (!needs(3)) return kAudio_ParamError;
        return plug->DoRemovePropertyListener(arg(0, UInt32{}), arg(1, AudioUnitPropertyListenerProc{}), true,
                                              arg(2, static_cast<void*>(nullptr)));
      case kAudioUnitRenderSelect:
        if (!needs(5)) return kAudio_ParamError;
        return plug->DoRender(arg(0, static_cast<AudioUnitRenderActionFlags*>(nullptr)),
                              arg(1, static_cast<const AudioTimeStamp*>(nullptr)), arg(2, UInt32{}), arg(3, UInt32{}),
                              arg(4, static_cast<AudioBufferList*>(nullptr)));
      case kAudioUnitAddRenderNotifySelect:
        if (!needs(2)) return kAudio_ParamError;
        return plug->DoAddRenderNotify(arg(0, AURenderCallback{}), arg(1, static_cast<void*>(nullptr)));
      case kAudioUnitRemoveRenderNotifySelect:
        if (!needs(2)) return kAudio_ParamError;
        return plug->DoRemoveRenderNotify(arg(0, AURenderCallback{}), arg(1, static_cast<void*>(nullptr)));
      case kAudioUnitScheduleParametersSelect:
        if (!needs(2)) return kAudio_ParamError;
        return plug->DoScheduleParameters(arg(0, static_cast<const AudioUnitParameterEvent*>(nullptr)),
                                          arg(1, UInt32{}));
      default:
        return badComponentSelector;
    }
  });
}

}  // namespace iplug
