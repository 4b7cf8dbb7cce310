/*
 * Hosts one Audio Unit in this process, calling the handlers its own lookup returns rather than
 * going through the system's component calls. The calls go in order: open, Configure, Initialize,
 * render, Close. For each block RenderBlock parks the input pointers, the plug-in pulls them
 * through PullInput during its render call, and the output goes to the caller or the sink. The
 * transport and the count of rendered frames are shared by the render calls and the host
 * callbacks, which derive beat and position from them. The Call methods return the plug-in's raw
 * status, while their wrappers turn a failure into text.
 */
#include "host/AudioUnitHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "host/Text.h"
#include "iplug/RunLoop.h"
#include "plugin/Identity.h"

namespace ondulis::host {

namespace {

// Handed to the factory in OpenInstance, also for a module loaded from a path, so the host asks
// for this one identity whatever it loads.
constexpr AudioComponentDescription kDescription{static_cast<OSType>(kComponentType), static_cast<OSType>(kSubtype),
                                                 static_cast<OSType>(kManufacturer), 0, 0};
// More than any real plug-in declares: a bound on what we read from it.
constexpr UInt32 kMaxParameters = 4096;
// Strings past this bound are dropped quietly, while too many parameters make QueryParameters
// fail.
constexpr int kMaxValueStrings = 4096;

// The number comes first in each case, so a status without a text here can still be looked up:
// kAudioUnitErr_InvalidParameter reads "-10878, invalid parameter".
std::string StatusText(OSStatus status) {
  switch (status) {
    case kAudioUnitErr_InvalidPropertyValue: return std::to_string(status) + ", invalid property value";
    case kAudioUnitErr_FormatNotSupported: return std::to_string(status) + ", format not supported";
    case kAudioUnitErr_InvalidProperty: return std::to_string(status) + ", invalid property";
    case kAudioUnitErr_InvalidParameter: return std::to_string(status) + ", invalid parameter";
    case kAudioUnitErr_InvalidScope: return std::to_string(status) + ", invalid scope";
    case kAudioUnitErr_InvalidElement: return std::to_string(status) + ", invalid element";
    case kAudioUnitErr_Uninitialized: return std::to_string(status) + ", not initialised";
    case kAudioUnitErr_TooManyFramesToProcess: return std::to_string(status) + ", too many frames";
    case kAudioUnitErr_NoConnection: return std::to_string(status) + ", no input connection";
    case kAudioUnitErr_FailedInitialization: return std::to_string(status) + ", failed initialisation";
    case kAudioUnitErr_PropertyNotWritable: return std::to_string(status) + ", property not writable";
    case kAudio_ParamError: return std::to_string(status) + ", bad argument";
    case kAudio_MemFullError: return std::to_string(status) + ", out of memory";
    default: return std::to_string(status);
  }
}

// The largest magnitude in x[0, n), or peak when larger. Eight running
// maxima side by side, so that no sample waits on the one before it.
float PeakOf(const float* x, UInt32 n, float peak) {
  // Each lane starts from the peak so far, so the result never falls below it and calls can be
  // chained over channels and blocks. A NaN sample compares false and leaves its lane unchanged.
  float lanes[8] = {peak, peak, peak, peak, peak, peak, peak, peak};
  const float* end = x + n;
  for (; end - x >= 8; x += 8)
    for (size_t k = 0; k < 8; ++k) lanes[k] = std::max(lanes[k], std::fabs(x[k]));
  // The rest that fills no group of eight: of 19 samples, two passes above take 16 and lane 0
  // takes the last three.
  for (; x < end; ++x) lanes[0] = std::max(lanes[0], std::fabs(*x));
  return *std::max_element(lanes, lanes + 8);
}

}  // namespace

// The handlers the lookup returned, cast back to their types.
struct AudioUnitHost::Handlers {
  // Null until OpenInstance fills them. It fails when one of the nine up to render is absent, so
  // the methods below call these without a check.
  AudioUnitInitializeProc initialize = nullptr;
  AudioUnitUninitializeProc uninitialize = nullptr;
  AudioUnitGetPropertyInfoProc getPropertyInfo = nullptr;
  AudioUnitGetPropertyProc getProperty = nullptr;
  AudioUnitSetPropertyProc setProperty = nullptr;
  AudioUnitGetParameterProc getParameter = nullptr;
  AudioUnitSetParameterProc setParameter = nullptr;
  AudioUnitResetProc reset = nullptr;
  AudioUnitRenderProc render = nullptr;
  // Optional: only a unit that takes MIDI has it.
  MusicDeviceMIDIEventProc midiEvent = nullptr;
};

AudioUnitHost::AudioUnitHost() : mHandlers(std::make_unique<Handlers>()) {}

AudioUnitHost::~AudioUnitHost() { Close(); }

// Each early return destroys the host, whose destructor runs Close, so a half-finished open gives
// back the instance and the module as far as they were obtained.
std::unique_ptr<AudioUnitHost> AudioUnitHost::Open(const std::string& modulePath, std::string& error) {
  std::unique_ptr<AudioUnitHost> host(new AudioUnitHost());
  AudioComponentFactoryFunction factory = nullptr;
  if (!host->LoadModule(modulePath, factory, error)) return nullptr;
  if (!host->OpenInstance(factory, error)) return nullptr;
  if (!host->QueryParameters(error)) return nullptr;
  return host;
}

// For a factory already linked into the process: no module is loaded here, so Close has only the
// instance to release.
std::unique_ptr<AudioUnitHost> AudioUnitHost::OpenFactory(AudioComponentFactoryFunction factory,
                                                          std::string& error) {
  std::unique_ptr<AudioUnitHost> host(new AudioUnitHost());
  if (!host->OpenInstance(factory, error)) return nullptr;
  if (!host->QueryParameters(error)) return nullptr;
  return host;
}

bool AudioUnitHost::LoadModule(const std::string& modulePath, AudioComponentFactoryFunction& factory,
                               std::string& error) {
  // RTLD_NOW resolves the module's functions at once, so an unresolved symbol fails here with a
  // message and not in the middle of a render. RTLD_LOCAL keeps its symbols from being used to
  // resolve modules loaded later.
  mModule = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mModule) {
    // dlerror may return null, and it clears its message once read, so it is called once and kept.
    const char* why = dlerror();
    error = "cannot load the plug-in module " + Printable(modulePath) + ": " + Printable(why ? why : "unknown error");
    return false;
  }
  factory = reinterpret_cast<AudioComponentFactoryFunction>(dlsym(mModule, kFactoryName));
  if (!factory) {
    error = Printable(modulePath) + " exports no " + kFactoryName;
    return false;
  }
  return true;
}

bool AudioUnitHost::OpenInstance(AudioComponentFactoryFunction factory, std::string& error) {
  void* block = factory(&kDescription);
  if (!block) {
    error = std::string(kFactoryName) + " returned no instance";
    return false;
  }
  auto* iface = static_cast<AudioComponentPlugInInterface*>(block);
  if (!iface->Open || !iface->Close || !iface->Lookup) {
    error = "the plug-in's instance lacks open, close or lookup";
    return false;  // a block we cannot close is left alone
  }
  // The component instance passed here is the address of a member of this host, in the place where
  // the system would pass its own handle.
  const OSStatus opened = iface->Open(block, reinterpret_cast<AudioComponentInstance>(&mInstanceRecord));
  if (opened != noErr) {
    error = "the plug-in refused to open (error " + StatusText(opened) + ")";
    return false;
  }
  // Set only after the open succeeded, yet before the lookups: if a handler turns out to be
  // absent, Close still finds the instance and closes it.
  mBlock = block;
  mInterface = iface;

  // Fills one slot and casts to that slot's own function type, which the generic parameter
  // supplies, so selector and slot must be paired correctly at the call; the compiler cannot check
  // it.
  auto lookup = [&](SInt16 selector, auto& slot, const char* name) {
    AudioComponentMethod m = mInterface->Lookup(selector);
    if (!m) {
      error = "the plug-in has no handler for selector " + std::to_string(selector) + " (" + name + ")";
      return false;
    }
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(m);
    return true;
  };
  Handlers& h = *mHandlers;
  // Looked up without the lambda, because a null is no error here: TakesMidi reports it and Render
  // refuses MIDI events then.
  h.midiEvent = reinterpret_cast<MusicDeviceMIDIEventProc>(mInterface->Lookup(kMusicDeviceMIDIEventSelect));
  // The chain stops at the first absent handler, so error names that one.
  return lookup(kAudioUnitInitializeSelect, h.initialize, "Initialize") &&
         lookup(kAudioUnitUninitializeSelect, h.uninitialize, "Uninitialize") &&
         lookup(kAudioUnitGetPropertyInfoSelect, h.getPropertyInfo, "GetPropertyInfo") &&
         lookup(kAudioUnitGetPropertySelect, h.getProperty, "GetProperty") &&
         lookup(kAudioUnitSetPropertySelect, h.setProperty, "SetProperty") &&
         lookup(kAudioUnitGetParameterSelect, h.getParameter, "GetParameter") &&
         lookup(kAudioUnitSetParameterSelect, h.setParameter, "SetParameter") &&
         lookup(kAudioUnitResetSelect, h.reset, "Reset") && lookup(kAudioUnitRenderSelect, h.render, "Render");
}

// Undoes the opening in reverse order. Pointers and flags are cleared on the way, so a second
// call, such as the destructor's after an explicit Close, does nothing.
void AudioUnitHost::Close() {
  if (mBlock) {
    if (mInitialized) mHandlers->uninitialize(mBlock);
    mInitialized = false;
    mInterface->Close(mBlock);  // frees the block
    mBlock = nullptr;
    mInterface = nullptr;
  }
  if (mModule) {
    // Last, since the uninitialize and close handlers called above are code inside this module.
    dlclose(mModule);
    mModule = nullptr;
  }
}

bool AudioUnitHost::TakesMidi() const { return mHandlers->midiEvent != nullptr; }

bool AudioUnitHost::QueryParameters(std::string& error) {
  // Asks for the list's size first and then for the list, as its length is not known beforehand.
  // The ids then lead to one description each.
  UInt32 size = 0;
  OSStatus st = mHandlers->getPropertyInfo(mBlock, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                           &size, nullptr);
  if (st != noErr) {
    error = "the plug-in gives no parameter list (error " + StatusText(st) + ")";
    return false;
  }
  // The size is in bytes and an id takes four, so 48 bytes mean 12 parameters. The bound below is
  // checked before anything is allocated from this number.
  const UInt32 count = size / sizeof(AudioUnitParameterID);
  if (count > kMaxParameters) {
    error = "the plug-in reports " + std::to_string(count) + " parameters, too many to be sound";
    return false;
  }
  std::vector<AudioUnitParameterID> ids(count);
  size = count * static_cast<UInt32>(sizeof(AudioUnitParameterID));
  if (count > 0) {
    st = mHandlers->getProperty(mBlock, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(),
                                &size);
    if (st != noErr) {
      error = "cannot read the parameter list (error " + StatusText(st) + ")";
      return false;
    }
    // The second answer may be shorter than the first one promised. Only ids really written are
    // kept: 40 bytes out of 48 leave 10 of 12, and the zeros behind them are not taken for ids.
    ids.resize(std::min<size_t>(count, size / sizeof(AudioUnitParameterID)));
  }

  // Cleared so that a repeated query replaces the list and does not append to it.
  mParams.clear();
  for (AudioUnitParameterID id : ids) {
    AudioUnitParameterInfo info{};
    UInt32 infoSize = sizeof(info);
    // For this property the element argument carries the parameter's id, not a bus number.
    st = mHandlers->getProperty(mBlock, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info,
                                &infoSize);
    if (st != noErr) {
      error = "cannot read the information of parameter " + std::to_string(id) + " (error " + StatusText(st) + ")";
      return false;
    }
    // Take ownership first, so every way out releases what we were given.
    const bool owned = (info.flags & kAudioUnitParameterFlag_CFNameRelease) != 0;
    // One flag decides for both strings. Without it they stay the plug-in's, and the empty
    // references release nothing.
    CFRef<cf::String> cfName(owned ? info.cfNameString : nullptr);
    CFRef<cf::String> unitName(owned ? info.unitName : nullptr);

    ParameterDesc p;
    p.mID = id;
    // The string object is used only when both the flag and the pointer are there. Otherwise the
    // fixed array is read up to its first zero or its full size, as a name that fills it has no
    // terminator.
    if ((info.flags & kAudioUnitParameterFlag_HasCFNameString) && info.cfNameString)
      p.mName = info.cfNameString->Str();
    else
      p.mName.assign(info.name, strnlen(info.name, sizeof(info.name)));
    if (info.unitName) p.mUnitName = info.unitName->Str();
    p.mUnit = info.unit;
    p.mMin = info.minValue;
    p.mMax = info.maxValue;
    p.mDefault = info.defaultValue;

    // Value strings are an extra: when they cannot be read the list stays empty and the query goes
    // on.
    if (info.flags & kAudioUnitParameterFlag_ValuesHaveStrings) {
      CFArrayRef texts = nullptr;
      UInt32 textsSize = sizeof(texts);
      st = mHandlers->getProperty(mBlock, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, id,
                                  &texts, &textsSize);
      // Takes over the array only after a success, since the pointer means nothing after a
      // failure. The strings are copied out before it is released.
      CFRef<cf::Array> held(st == noErr ? texts : nullptr);
      if (held) {
        const int n = std::min(held->Count(), kMaxValueStrings);
        for (int i = 0; i < n; ++i)
          if (const cf::String* s = cf::As<cf::String>(held->At(i))) p.mValueStrings.push_back(s->Str());
      }
    }
    mParams.push_back(std::move(p));
  }
  return true;
}

// For the settings Configure makes: the element is fixed at 0, and the text in what completes the
// error message. CallSetProperty is the form with a free element and a raw status.
bool AudioUnitHost::SetProperty(AudioUnitPropertyID prop, AudioUnitScope scope, const void* data, UInt32 size,
                                const char* what, std::string& error) {
  const OSStatus st = mHandlers->setProperty(mBlock, prop, scope, 0, data, size);
  if (st != noErr) {
    error = std::string("the plug-in refused ") + what + " (error " + StatusText(st) + ")";
    return false;
  }
  return true;
}

bool AudioUnitHost::CheckChannelLayout(std::string& error) {
  UInt32 size = 0;
  // Without the property a unit takes any layout, by the interface's rule.
  if (mHandlers->getPropertyInfo(mBlock, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, &size,
                                 nullptr) != noErr)
    return true;
  // Reads at most 64 entries, whatever size the plug-in reports. An empty list, like a failed read
  // below, counts as no restriction.
  const size_t n = std::min<size_t>(size / sizeof(AUChannelInfo), 64);
  if (n == 0) return true;
  std::vector<AUChannelInfo> configs(n);
  size = static_cast<UInt32>(n * sizeof(AUChannelInfo));
  const OSStatus st = mHandlers->getProperty(mBlock, kAudioUnitProperty_SupportedNumChannels,
                                             kAudioUnitScope_Global, 0, configs.data(), &size);
  if (st != noErr) return true;
  configs.resize(std::min<size_t>(n, size / sizeof(AUChannelInfo)));
  std::string offered;
  // The first entry that allows two in and two out decides. A plug-in offering only 1-1 and 1-2
  // matches none, and the error then lists "1-1, 1-2".
  for (const AUChannelInfo& c : configs) {
    // -1 stands for any count.
    const bool inOk = c.inChannels == 2 || c.inChannels == -1;
    // The pair -1, -2 stands for any input count with any output count, so stereo fits it as well.
    const bool outOk = c.outChannels == 2 || c.outChannels == -1 || (c.outChannels == -2 && c.inChannels == -1);
    if (inOk && outOk) return true;
    offered += (offered.empty() ? "" : ", ") + std::to_string(c.inChannels) + "-" + std::to_string(c.outChannels);
  }
  error = "the plug-in does not take stereo in and out (it offers " + offered + "); this host renders 2-2 only";
  return false;
}

// Has to come before Initialize, because a unit sizes its buffers from the format and block size
// when it initialises. To change them later, call CallUninitialize first, which clears the flag
// tested here.
bool AudioUnitHost::Configure(double sampleRate, UInt32 blockSize, const Transport& transport, std::string& error) {
  if (mInitialized) {
    error = "configure before initialising";
    return false;
  }
  // Written as a negated comparison so that NaN is refused too; infinity passes that test and is
  // caught by isfinite.
  if (!(sampleRate > 0.0) || !std::isfinite(sampleRate) || blockSize == 0) {
    error = "a sample rate above 0 and a block size of at least 1 are needed";
    return false;
  }
  if (!CheckChannelLayout(error)) return false;

  // Input and output get the same format, each channel in a buffer of its own, which is the layout
  // RenderBlock and PullInput work with.
  const AudioStreamBasicDescription format = MakeFloat32Format(sampleRate, 2);
  if (!SetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, &format, sizeof(format),
                   "the input stream format (2 channels, 32-bit float, non-interleaved)", error) ||
      !SetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, &format, sizeof(format),
                   "the output stream format (2 channels, 32-bit float, non-interleaved)", error))
    return false;

  const Float64 rate = sampleRate;
  if (!SetProperty(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, &rate, sizeof(rate),
                   ("the sample rate " + std::to_string(sampleRate)).c_str(), error))
    return false;
  const UInt32 frames = blockSize;
  // The largest block the plug-in must accept. Render and RenderSilence never ask for more; a
  // direct RenderBlock call passes its count on as given.
  if (!SetProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, &frames, sizeof(frames),
                   ("the block size " + std::to_string(blockSize)).c_str(), error))
    return false;

  // The plug-in gets this host's address here and again with the input callback below, and passes
  // it back as user data. The host must therefore stay at its address while the instance is open.
  const HostCallbackInfo callbacks{this, &BeatAndTempo, &MusicalTimeLocation, &TransportState};
  if (!SetProperty(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, &callbacks, sizeof(callbacks),
                   "the host callbacks", error))
    return false;
  const AURenderCallbackStruct input{&PullInput, this};
  if (!SetProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, &input, sizeof(input),
                   "the input callback", error))
    return false;

  // Stored only once the plug-in has accepted every setting, so mConfigured is not set by a call
  // that was refused halfway.
  mSampleRate = sampleRate;
  mBlockSize = blockSize;
  mTransport = transport;
  mConfigured = true;
  return true;
}

bool AudioUnitHost::Initialize(std::string& error) {
  const OSStatus st = CallInitialize();
  if (st != noErr) {
    error = "the plug-in failed to initialise (error " + StatusText(st) + ")";
    return false;
  }
  return true;
}

// Resets the plug-in only. The host's frame count runs on, so the next block continues the
// timeline; SetTransport is what starts it again.
bool AudioUnitHost::Reset(std::string& error) {
  const OSStatus st = CallReset();
  if (st != noErr) {
    error = "the plug-in failed to reset (error " + StatusText(st) + ")";
    return false;
  }
  return true;
}

bool AudioUnitHost::SetParameter(AudioUnitParameterID id, float value, std::string& error) {
  const OSStatus st = CallSetParameter(id, value);
  if (st != noErr) {
    error = "the plug-in refused parameter " + std::to_string(id) + " = " + std::to_string(value) + " (error " +
            StatusText(st) + ")";
    return false;
  }
  return true;
}

bool AudioUnitHost::GetParameter(AudioUnitParameterID id, float& value, std::string& error) {
  const OSStatus st = CallGetParameter(id, value);
  if (st != noErr) {
    error = "cannot read parameter " + std::to_string(id) + " (error " + StatusText(st) + ")";
    return false;
  }
  return true;
}

// The last 0 is the offset in frames: the value applies from the start of the next rendered block.
OSStatus AudioUnitHost::CallSetParameter(AudioUnitParameterID id, float value) {
  return mHandlers->setParameter(mBlock, id, kAudioUnitScope_Global, 0, value, 0);
}

OSStatus AudioUnitHost::CallGetParameter(AudioUnitParameterID id, float& value) {
  return mHandlers->getParameter(mBlock, id, kAudioUnitScope_Global, 0, &value);
}

OSStatus AudioUnitHost::CallSetProperty(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem,
                                        const void* data, UInt32 size) {
  return mHandlers->setProperty(mBlock, prop, scope, elem, data, size);
}

// On entry size is the room in data, on return the number of bytes the plug-in says it wrote.
OSStatus AudioUnitHost::CallGetProperty(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem,
                                        void* data, UInt32& size) {
  return mHandlers->getProperty(mBlock, prop, scope, elem, data, &size);
}

// The flag follows success only. Rendering depends on it, and Close uninitialises only a unit that
// did initialise.
OSStatus AudioUnitHost::CallInitialize() {
  const OSStatus st = mHandlers->initialize(mBlock);
  if (st == noErr) mInitialized = true;
  return st;
}

// The flag is cleared whatever the status, so Close does not uninitialise a second time and
// Configure is allowed again.
OSStatus AudioUnitHost::CallUninitialize() {
  const OSStatus st = mHandlers->uninitialize(mBlock);
  mInitialized = false;
  return st;
}

OSStatus AudioUnitHost::CallReset() { return mHandlers->reset(mBlock, kAudioUnitScope_Global, 0); }

// The plug-in hands over a reference of its own making, which the caller owns through the result.
// An empty result means failure, with the reason in error.
CFRef<cf::Dictionary> AudioUnitHost::CopyClassInfo(std::string& error) {
  CFPropertyListRef plist = nullptr;
  UInt32 size = sizeof(plist);
  const OSStatus st = CallGetProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &plist, size);
  if (st != noErr) {
    error = "the plug-in gave no state (error " + StatusText(st) + ")";
    return {};
  }
  if (!cf::As<cf::Dictionary>(plist)) {
    // No CFRef holds the object yet, so it has to be released by hand on this way out.
    CFRelease(plist);
    error = "the plug-in's state is not a dictionary";
    return {};
  }
  return CFRef<cf::Dictionary>(static_cast<const cf::Dictionary*>(plist));
}

// The property's value is the pointer itself, so its address and the size of a pointer are passed.
// The dictionary stays the caller's, who also gets the raw status to tell one refusal from
// another.
bool AudioUnitHost::SetClassInfo(const cf::Dictionary& dict, OSStatus& status, std::string& error) {
  const CFPropertyListRef plist = &dict;
  status = CallSetProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &plist, sizeof(plist));
  if (status != noErr) {
    error = "the plug-in refused the state (error " + StatusText(status) + ")";
    return false;
  }
  return true;
}

// ---- editor ---------------------------------------------------------------------

std::unique_ptr<iplug::IAUCocoaView> AudioUnitHost::OpenEditor(int width, int height, std::string& error) {
  AudioUnitCocoaViewInfo info{};
  UInt32 size = sizeof(info);
  const OSStatus st = mHandlers->getProperty(mBlock, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size);
  if (st != noErr) {
    error = "the plug-in offers no editor view (error " + StatusText(st) + ")";
    return nullptr;
  }
  // Both references are ours.
  CFRef<cf::URL> location(info.mCocoaAUViewBundleLocation);
  CFRef<cf::String> className(info.mCocoaAUViewClass[0]);
  const std::string name = className ? className->Str() : std::string();
  // The class is looked up by name among those registered in this process. The bundle location is
  // held only to be released; nothing is loaded from it.
  const iplug::AUViewFactoryFunc factory = iplug::FindAUViewClass(name.c_str());
  if (!factory) {
    error = "the plug-in's view class \"" + name + "\" is not registered";
    return nullptr;
  }
  std::unique_ptr<iplug::IAUCocoaView> view(factory(mBlock, width, height));
  // A view that was made but did not open is deleted by its pointer on this return.
  if (!view || !view->IsOpen()) {
    error = "the plug-in's editor did not open";
    return nullptr;
  }
  // With a width or height of 0 the size stays as the factory chose it.
  if (width > 0 && height > 0) view->Resize(width, height);
  return view;
}

// Moves the same loop that Render advances, for timers that must fire while nothing is rendered.
void AudioUnitHost::Pump(uint64_t ms) { iplug::MainRunLoop::Get().Advance(ms); }

// ---- rendering ------------------------------------------------------------------

bool AudioUnitHost::RenderChecked(const float* const in[2], float* const out[2], UInt32 frames,
                                  std::string& error) {
  const int64_t at = mFramesRendered;
  const OSStatus st = RenderBlock(in, out, frames);
  if (st == noErr) return true;
  error = "the plug-in failed to render the block at frame " + std::to_string(at) + " (error " + StatusText(st) + ")";
  return false;
}

// Runs the plug-in on silent input and discards the output. The frames count on the timeline, so a
// Render after it starts that much later. Zero or fewer frames succeed without a call.
bool AudioUnitHost::RenderSilence(int64_t frames, std::string& error) {
  if (!mConfigured || !mInitialized) {
    error = "configure and initialise the plug-in before rendering";
    return false;
  }
  std::vector<float> silence(mBlockSize, 0.0f), outL(mBlockSize), outR(mBlockSize);
  const float* const in[2] = {silence.data(), silence.data()};
  float* const out[2] = {outL.data(), outR.data()};
  while (frames > 0) {
    // The last block may be short: 1000 frames at a block size of 512 go as 512 and 488.
    const auto n = static_cast<UInt32>(std::min<int64_t>(frames, mBlockSize));
    if (!RenderChecked(in, out, n, error)) return false;
    frames -= n;
  }
  return true;
}

// While the transport is stopped the position stands at the start sample, however many frames have
// been rendered.
double AudioUnitHost::TimelinePosition() const {
  return mTransport.mRunning ? mTransport.mStartSample + static_cast<double>(mFramesRendered)
                             : mTransport.mStartSample;
}

// Samples to seconds to beats: sample 72000 at 48000 Hz is 1.5 seconds, which at a tempo of 120 is
// beat 3.
double AudioUnitHost::CurrentBeat() const { return TimelinePosition() / mSampleRate * (mTransport.mTempo / 60.0); }

// When called from within a render, this gives the beat at the block's first frame, since
// RenderBlock advances the count only afterwards. The plug-in may pass null for a value it does
// not want, here and in the two callbacks below.
OSStatus AudioUnitHost::BeatAndTempo(void* userData, Float64* beat, Float64* tempo) {
  const auto* self = static_cast<const AudioUnitHost*>(userData);
  if (beat) *beat = self->CurrentBeat();
  if (tempo) *tempo = self->mTransport.mTempo;
  return noErr;
}

OSStatus AudioUnitHost::MusicalTimeLocation(void* userData, UInt32* deltaToNextBeat, Float32* numerator,
                                            UInt32* denominator, Float64* measureDownBeat) {
  const auto* self = static_cast<const AudioUnitHost*>(userData);
  const double beat = self->CurrentBeat();
  // The denominator reported is fixed at 4, so a beat is a quarter note and the numerator alone is
  // the measure's length in beats.
  const double beatsPerMeasure = static_cast<double>(self->mTransport.mNumerator);
  if (deltaToNextBeat) {
    const double samplesPerBeat = self->mSampleRate * 60.0 / self->mTransport.mTempo;
    // At 48000 Hz and a tempo of 120 a beat lasts 24000 samples, so beat 2.75 gives 6000. Exactly
    // on a beat it is 0, and the test below also turns NaN and values too large for 32 bits into
    // 0.
    const double toNext = (std::ceil(beat) - beat) * samplesPerBeat;
    *deltaToNextBeat = toNext > 0.0 && toNext < 4294967295.0 ? static_cast<UInt32>(std::lround(toNext)) : 0;
  }
  if (numerator) *numerator = static_cast<Float32>(self->mTransport.mNumerator);
  if (denominator) *denominator = 4;
  // Rounds down to a whole measure: in four, beat 9.5 gives 8, and beat -1 before the start gives
  // -4.
  if (measureDownBeat) *measureDownBeat = std::floor(beat / beatsPerMeasure) * beatsPerMeasure;
  return noErr;
}

OSStatus AudioUnitHost::TransportState(void* userData, Boolean* playing, Boolean* changed, Float64* sample,
                                       Boolean* cycling, Float64* cycleStart, Float64* cycleEnd) {
  const auto* self = static_cast<const AudioUnitHost*>(userData);
  if (playing) *playing = self->mTransport.mRunning ? 1 : 0;
  // Reported as unchanged on each call, and the cycle below as off with zero bounds.
  if (changed) *changed = 0;
  if (sample) *sample = self->TimelinePosition();
  if (cycling) *cycling = 0;
  if (cycleStart) *cycleStart = 0.0;
  if (cycleEnd) *cycleEnd = 0.0;
  return noErr;
}

// Hands the plug-in the block the render loop read: copied into its buffers,
// or, where it asks for ours with a null mData, lent.
OSStatus AudioUnitHost::PullInput(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32 bus,
                                  UInt32 frames, AudioBufferList* ioData) {
  const auto* self = static_cast<const AudioUnitHost*>(refCon);
  // Outside RenderBlock the pending count is 0, so a pull at any other time is refused. Within a
  // block each pull starts at its first frame; asking for fewer frames does not move a read
  // position.
  if (bus != 0 || !ioData || frames > self->mPendingFrames) return kAudio_ParamError;
  const UInt32 bytes = frames * static_cast<UInt32>(sizeof(float));
  for (UInt32 c = 0; c < ioData->mNumberBuffers; ++c) {
    AudioBuffer& b = ioData->mBuffers[c];
    // Buffers beyond the two channels have no source: one with memory is filled with zeros, one
    // without is an error.
    const float* src = c < 2 ? self->mPendingIn[c] : nullptr;
    if (!b.mData) {
      if (!src) return kAudio_ParamError;
      // The cast is needed because the buffer type has no const. The loan ends with the render
      // call, when RenderBlock drops these pointers.
      b.mData = const_cast<float*>(src);
      b.mDataByteSize = bytes;
      b.mNumberChannels = 1;
      continue;
    }
    // A buffer too small for the request is refused, not filled in part.
    if (b.mDataByteSize < bytes) return kAudio_ParamError;
    if (src)
      std::memcpy(b.mData, src, bytes);
    else
      std::memset(b.mData, 0, bytes);
    b.mDataByteSize = bytes;
  }
  return noErr;
}

// Setting the frame count to 0 makes the next block start at the new start sample; the time stamp
// RenderBlock passes restarts at 0 as well.
void AudioUnitHost::SetTransport(const Transport& transport) {
  mTransport = transport;
  mFramesRendered = 0;
}

OSStatus AudioUnitHost::RenderBlock(const float* const in[2], float* const out[2], UInt32 frames) {
  // Parked before the render call because the plug-in fetches its input from within it, through
  // PullInput.
  mPendingIn[0] = in[0];
  mPendingIn[1] = in[1];
  mPendingFrames = frames;

  AudioTimeStamp ts{};
  // Counts rendered frames even while the transport is stopped, so the time stamp moves on when
  // TimelinePosition does not.
  ts.mSampleTime = static_cast<Float64>(mFramesRendered);
  ts.mRateScalar = 1.0;
  ts.mFlags = kAudioTimeStampSampleTimeValid;
  // The byte size wraps for counts no buffer could hold; the unit refuses those by the count.
  const UInt32 bytes = frames * static_cast<UInt32>(sizeof(float));
  // The system's list type declares a single buffer and expects more to follow it in memory; this
  // type provides the room for two.
  FixedAudioBufferList<2> list{};
  list.mNumberBuffers = 2;
  list.mBuffers[0] = AudioBuffer{1, bytes, out[0]};
  list.mBuffers[1] = AudioBuffer{1, bytes, out[1]};
  AudioUnitRenderActionFlags flags = 0;
  OSStatus st = mHandlers->render(mBlock, &flags, &ts, 0, frames, list.Get());
  // Cleared before the status is looked at, so a failed render leaves no pointers to the caller's
  // buffers behind.
  mPendingIn[0] = mPendingIn[1] = nullptr;
  mPendingFrames = 0;
  if (st != noErr) return st;
  // A unit may answer with buffers of its own; one that gives none has rendered nothing.
  for (int c = 0; c < 2; ++c) {
    const auto* got = static_cast<const float*>(list.mBuffers[c].mData);
    if (!got) return kAudio_ParamError;
    // When the plug-in rendered in place there is nothing to copy, and memcpy must not be given
    // overlapping ranges.
    if (got != out[c]) std::memcpy(out[c], got, bytes);
  }
  // Reached only on success: a failed block leaves the count alone, so another attempt carries the
  // same time stamp.
  mFramesRendered += frames;
  return noErr;
}

// Drives the plug-in until the source runs dry, handing each block to the sink before the next is
// read. MIDI frames count from the start of this call, not from the transport's position, and the
// events must be sorted by frame.
bool AudioUnitHost::Render(SignalSource& source, SignalSink& sink, const ProgressFunc& progress, RenderStats& stats,
                           std::string& error, const std::vector<MidiEvent>& midi) {
  if (!mConfigured || !mInitialized) {
    error = "configure and initialise the plug-in before rendering";
    return false;
  }
  if (!midi.empty() && !TakesMidi()) {
    error = "the plug-in takes no MIDI (its lookup gives no handler for the MIDI-event selector)";
    return false;
  }
  auto nextMidi = midi.begin();
  const size_t n = mBlockSize;
  std::vector<float> inL(n), inR(n), outL(n), outR(n);
  const float* const in[2] = {inL.data(), inR.data()};
  float* const out[2] = {outL.data(), outR.data()};
  const int64_t total = source.TotalFrames();
  iplug::MainRunLoop& loop = iplug::MainRunLoop::Get();
  uint64_t pumpedMs = 0;
  // Reset first and then filled block by block, so after a failure it still tells how far the
  // rendering got.
  stats = RenderStats{};

  for (;;) {
    int got = 0;
    if (!source.Read(inL.data(), inR.data(), static_cast<int>(n), got, error)) return false;
    if (got <= 0) break;
    // Limits a source that claims more frames than it was asked for, since the buffers hold n.
    const UInt32 frames = static_cast<UInt32>(std::min<size_t>(static_cast<size_t>(got), n));

    // The block's MIDI first, as a host sends it before the render call.
    const int64_t blockStart = stats.mFrames;
    // Takes the events that fall into this block. With 512 frames from frame 512, an event at 700
    // goes out with offset 188, while one at 1024 waits for the next block. Events after the
    // source's end are never sent.
    for (; nextMidi != midi.end() && nextMidi->mFrame < blockStart + frames; ++nextMidi) {
      if (nextMidi->mFrame < blockStart) continue;  // out of order: its time has passed
      const auto offset = static_cast<UInt32>(nextMidi->mFrame - blockStart);
      const OSStatus sent = mHandlers->midiEvent(mBlock, nextMidi->mStatus, nextMidi->mData1, nextMidi->mData2, offset);
      if (sent != noErr) {
        error = "the plug-in refused a MIDI message at frame " + std::to_string(nextMidi->mFrame) + " (error " +
                StatusText(sent) + ")";
        return false;
      }
      ++stats.mMidiSent;
    }

    if (!RenderChecked(in, out, frames, error)) return false;

    // Both channels feed one running peak, as each call starts from the result of the one before.
    stats.mPeakIn = PeakOf(inR.data(), frames, PeakOf(inL.data(), frames, stats.mPeakIn));
    stats.mPeakOut = PeakOf(out[1], frames, PeakOf(out[0], frames, stats.mPeakOut));
    if (!sink.Write(out[0], out[1], static_cast<int>(frames), error)) return false;

    stats.mFrames += frames;
    ++stats.mBlocks;

    // The plug-in's timers run on the main run loop, by the audio's clock.
    const auto dueMs = static_cast<uint64_t>(static_cast<double>(stats.mFrames) * 1000.0 / mSampleRate);
    // The due time comes from the total, so lost fractions do not add up. Blocks of 512 at 44100
    // Hz are due at 11, 23 and 34 ms, which advances the loop by 11, 12 and 11. A block too short
    // to reach the next millisecond advances nothing.
    if (dueMs > pumpedMs) {
      loop.Advance(dueMs - pumpedMs);
      pumpedMs = dueMs;
    }
    if (progress) progress(stats.mFrames, total);
  }
  return true;
}

}  // namespace ondulis::host
