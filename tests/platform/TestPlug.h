// A small plug-in on the Audio Unit wrapper and a host-side harness that
// drives it through the instance block and the handlers, as a host would.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "au/IPlugAU.h"
#include "au/InstanceBlock.h"

namespace testplug {

using namespace iplug;

// Gives the wrapper tests a plug-in to observe and a host to drive it. BasicInstance builds the
// plug-in inside an instance block and passes property calls to the static handlers, using the
// block as self. TestPlug notes what reaches it in public fields that tests read afterwards.
// RenderHost supplies input, time callbacks and output buffers: Attach installs them on an
// instance, then Render runs one block and Out reads the result. The enum values are the parameter
// indices shared by the constructor and the tests.
enum EParam { kCount = 0, kRate, kLength, kSwitch, kNumParams };

// The values are given by position, so they must stay in the order of PluginConfig's fields. Tests
// vary only the MIDI input flag and the channel list.
inline PluginConfig MakeConfig(bool midiIn = false, const char* channelIO = "2-2") {
  return PluginConfig{kNumParams, 1,     channelIO, "TestPlug",          "",   "Maker", 2, FourCC("tstp"),
                      FourCC("Mkr1"), 0,    midiIn,    true,            false, true,    0, true,
                      100,        80,   "com.example.testplug"};
}

// Records what the framework calls. Render-thread records are fixed-size so
// that recording allocates nothing.
class TestPlug : public IPlugAU {
 public:
  // Raised by the constructor and lowered by the destructor, so a test can tell whether an object
  // built in a block was really destroyed.
  static inline int sLiveCount = 0;

  struct ParamChange {
    int mIdx;
    EParamSource mSource;
    int mOffset;
  };
  struct DelegateValue {
    int mIdx;
    double mValue;
  };

  explicit TestPlug(const PluginConfig& config = MakeConfig())
      : IPlugAU(InstanceInfo{"Test_View"}, config) {
    ++sLiveCount;
    GetParam(kCount)->InitInt("Count", 100, 0, 100, "%");
    GetParam(kRate)->InitDouble("Rate", 1.0, 0.1, 30.0, 0.001, "Hz");
    GetParam(kLength)->InitEnum("Length", 2, {"1/32", "1/16", "1/4", "1/2", "1 bar"}, "bars");
    GetParam(kSwitch)->InitBool("Switch", false);
  }
  ~TestPlug() override { --sLiveCount; }

  void OnParamChange(int idx, EParamSource source, int offset) override {
    if (mRecordParamChanges) mParamChanges.push_back({idx, source, offset});
  }
  // Copies exactly size bytes into a string, so the payload needs no terminator and the record
  // outlives the caller's buffer.
  bool OnMessage(int tag, int ctrlTag, int size, const void* data) override {
    mMessages.push_back({tag, ctrlTag, std::string(static_cast<const char*>(data), static_cast<size_t>(size))});
    return true;
  }
  void OnReset() override { ++mResets; }
  // Stores how many values the editor side had received by this call, which lets a test prove that
  // values are handed out before idling.
  void OnIdle() override { mIdleAfterDelegateValues.push_back(mDelegateValues.size()); }
  void SendParameterValueFromDelegate(int idx, double value, bool) override { mDelegateValues.push_back({idx, value}); }

  // Counts the attempt even when it is told to fail. With mSaveSucceeds false the chunk is left
  // untouched, because SerializeParams is not reached.
  bool SaveState(WDL_HeapBuf& chunk) override {
    ++mSaves;
    return mSaveSucceeds && SerializeParams(chunk);
  }
  // The parameters are read in any case; the override changes only the reported position. A test
  // can thus pretend that loading failed, or stopped elsewhere, after the values were applied.
  int LoadState(const WDL_HeapBuf& chunk, int startPos) override {
    ++mLoads;
    mLastLoadSize = chunk.GetSize();
    const int pos = UnserializeParams(chunk, startPos);
    return mLoadResultOverride ? *mLoadResultOverride : pos;
  }

  // Keeps the first 16 messages but goes on counting, so mMidiCount can be larger than the number
  // stored.
  void OnMidiMsg(const IMidiMsg& msg) override {
    if (mMidiCount < static_cast<int>(mMidi.size())) mMidi[static_cast<size_t>(mMidiCount)] = msg;
    ++mMidiCount;
  }
  // Compares outputs with inputs before applying the gain, since the gain overwrites the outputs.
  // At a gain of 1.0 nothing is written, so what the host receives is what the framework had put
  // there. Each connected output channel reads the input of the same index, so there must be at
  // least as many inputs as outputs.
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override {
    ++mProcessCount;
    mMidiCountAtProcess = mMidiCount;
    mTimeInfoAtProcess = GetTimeInfo();
    mOutputsStartedAsInput = true;
    for (int c = 0; c < NOutChansConnected(); ++c)
      for (int i = 0; i < nFrames; ++i) mOutputsStartedAsInput &= outputs[c][i] == inputs[c][i];
    if (mGain != 1.0)
      for (int c = 0; c < NOutChansConnected(); ++c)
        for (int i = 0; i < nFrames; ++i) outputs[c][i] = inputs[c][i] * mGain;
  }

  // Exposed for tests of the queue.
  using IPlugAPIBase::mMidiMsgsFromEditor;

  // Main-thread records; parameter changes only while recording (a test that
  // changes parameters on the render thread turns it off).
  bool mRecordParamChanges = true;
  std::vector<ParamChange> mParamChanges;
  struct Message {
    int mTag;
    int mCtrlTag;
    std::string mData;
  };
  std::vector<Message> mMessages;
  std::vector<DelegateValue> mDelegateValues;
  std::vector<size_t> mIdleAfterDelegateValues;  // delegate values handed out before each idle call
  int mResets = 0;
  int mSaves = 0;
  int mLoads = 0;
  // Stays -1 until the first load, so an empty chunk, which gives 0, can be told from no load.
  int mLastLoadSize = -1;
  bool mSaveSucceeds = true;
  // Not owned: the int pointed to must live until the last load that uses it. Null means the real
  // position is returned.
  const int* mLoadResultOverride = nullptr;

  // Render-thread records.
  double mGain = 1.0;
  int mProcessCount = 0;
  int mMidiCount = 0;
  // The message count when the latest block began; it shows whether MIDI was delivered before the
  // audio. It is -1 until a block has run.
  int mMidiCountAtProcess = -1;
  bool mOutputsStartedAsInput = false;
  std::array<IMidiMsg, 16> mMidi{};
  ITimeInfo mTimeInfoAtProcess{};
};

// One instance opened in the layer's instance block, as a factory and a host
// would open it; the object is a TestPlug unless a test names another.
template <typename PlugT>
class BasicInstance {
 public:
  template <typename... Args>
  explicit BasicInstance(Args&&... args) {
    // What Construct builds with, for the length of the open.
    sMake = [&](void* memory) -> void* { return static_cast<IPlugAU*>(new (memory) PlugT(std::forward<Args>(args)...)); };
    mBlock = InstanceBlock::Create<PlugT>({nullptr, nullptr, nullptr, nullptr}, &Construct, &Destruct);
    // mPlug stays null when creating or opening the block fails, so Plug() may be used only after
    // a successful open.
    if (mBlock && InstanceBlock::Open(mBlock, CI()) == noErr) mPlug = static_cast<PlugT*>(mBlock->ObjectMemory());
    // The lambda refers to the constructor's arguments, which end with the call, so it must not be
    // kept.
    sMake = nullptr;
  }
  ~BasicInstance() {
    if (mBlock) InstanceBlock::Close(mBlock);
  }
  // A copy would close the same block a second time. Declaring this also removes the implicit
  // move, so the address that CI() hands out stays that of one object.
  BasicInstance(const BasicInstance&) = delete;

  void* Self() const { return mBlock; }
  PlugT& Plug() const { return *mPlug; }
  // The address of this object serves as the handle: it is unique per instance and listeners can
  // be checked against it, but it points to no real component.
  AudioComponentInstance CI() const {
    return reinterpret_cast<AudioComponentInstance>(const_cast<BasicInstance*>(this));
  }

  OSStatus Initialize() { return IPlugAU::AUMethodInitialize(Self()); }
  template <typename T>
  OSStatus Set(AudioUnitPropertyID prop, const T& value, AudioUnitScope scope = kAudioUnitScope_Global,
               AudioUnitElement elem = 0) {
    // The size comes from T, so callers must pass the property's exact type. That is why tests
    // write UInt32(256) or Float64(48000) and not a bare number.
    return IPlugAU::AUMethodSetProperty(Self(), prop, scope, elem, &value, sizeof(T));
  }
  template <typename T>
  OSStatus Get(AudioUnitPropertyID prop, T& value, AudioUnitScope scope = kAudioUnitScope_Global,
               AudioUnitElement elem = 0) {
    UInt32 size = sizeof(T);
    return IPlugAU::AUMethodGetProperty(Self(), prop, scope, elem, &value, &size);
  }

 private:
  // A plain function pointer cannot carry the constructor arguments, so they reach this point
  // through the static sMake. It is set only while an instance opens, and being shared by all
  // instances of one PlugT, it does not allow two opens at the same time.
  static void* Construct(void* memory, AudioComponentInstance) { return sMake(memory); }
  static void Destruct(void* memory) { static_cast<PlugT*>(memory)->~PlugT(); }
  static inline std::function<void*(void*)> sMake;

  InstanceBlock* mBlock = nullptr;
  PlugT* mPlug = nullptr;
};

using Instance = BasicInstance<TestPlug>;

inline AudioStreamBasicDescription FloatFormat(double sampleRate, UInt32 channels) {
  return MakeFloat32Format(sampleRate, channels);
}

// A host for rendering: input source, time callbacks and output buffers.
struct RenderHost {
  static constexpr int kChannels = 2;
  // The size of each output buffer; Render must not be asked for more frames while it supplies
  // them.
  static constexpr int kMaxFrames = 512;

  // Input: channel c, frame i -> (c + 1) * 0.25 + i / 1024 (exact in float).
  static float InputSample(int c, int i) { return static_cast<float>((c + 1) * 0.25 + i / 1024.0); }

  // What the time callbacks report; a callback is installed only when its flag is set.
  bool mHasTempo = false, mHasMusicalTime = false, mHasTransport = false;
  // Returned by all the time callbacks after they have filled in their values, so a test can
  // combine a failure with plausible data.
  OSStatus mCallbackResult = noErr;
  double mTempo = 120.0;
  float mNumerator = 4.0f;
  UInt32 mDenominator = 4;
  bool mPlaying = false;
  double mSamplePos = 0.0;

  std::array<std::array<float, kMaxFrames>, kChannels> mOut{};
  FixedAudioBufferList<kChannels> mOutList{};
  int mPulls = 0;

  // Fills the buffers it is given and never replaces their pointers. It expects one channel per
  // buffer and room for nFrames floats. Channel 1 at frame 256 gets 2 * 0.25 + 256 / 1024 = 0.75.
  static OSStatus Pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 nFrames,
                       AudioBufferList* io) {
    auto* host = static_cast<RenderHost*>(refCon);
    ++host->mPulls;
    AudioBuffer* b = io->mBuffers;
    for (UInt32 c = 0; c < io->mNumberBuffers; ++c) {
      auto* data = static_cast<float*>(b[c].mData);
      for (UInt32 i = 0; i < nFrames; ++i) data[i] = InputSample(static_cast<int>(c), static_cast<int>(i));
    }
    return noErr;
  }
  // The caller may pass null for a value it does not want, so each pointer is checked, here and in
  // the two callbacks below.
  static OSStatus BeatAndTempo(void* ud, Float64* beat, Float64* tempo) {
    auto* h = static_cast<RenderHost*>(ud);
    if (beat) *beat = 0.0;
    if (tempo) *tempo = h->mTempo;
    return h->mCallbackResult;
  }
  static OSStatus MusicalTime(void* ud, UInt32* delta, Float32* num, UInt32* den, Float64* down) {
    auto* h = static_cast<RenderHost*>(ud);
    if (delta) *delta = 0;
    if (num) *num = h->mNumerator;
    if (den) *den = h->mDenominator;
    if (down) *down = 0.0;
    return h->mCallbackResult;
  }
  static OSStatus Transport(void* ud, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
                            Float64* cs, Float64* ce) {
    auto* h = static_cast<RenderHost*>(ud);
    if (playing) *playing = h->mPlaying;
    if (changed) *changed = 0;
    if (sample) *sample = h->mSamplePos;
    if (cycling) *cycling = 0;
    if (cs) *cs = 0.0;
    if (ce) *ce = 0.0;
    return h->mCallbackResult;
  }

  // Installs the callbacks the flags ask for and the input source.
  template <typename Inst>
  void Attach(Inst& inst) {
    // The flags are read only here, so changing one later needs another Attach. The tempo, meter
    // and position are read on each callback and may change between blocks. The unit keeps a
    // pointer to this host, which must not move or end while blocks are rendered.
    HostCallbackInfo cb{};
    cb.hostUserData = this;
    if (mHasTempo) cb.beatAndTempoProc = &BeatAndTempo;
    if (mHasMusicalTime) cb.musicalTimeLocationProc = &MusicalTime;
    if (mHasTransport) cb.transportStateProc = &Transport;
    inst.Set(kAudioUnitProperty_HostCallbacks, cb);
    AURenderCallbackStruct input{&Pull, this};
    inst.Set(kAudioUnitProperty_SetRenderCallback, input, kAudioUnitScope_Input);
  }

  template <typename Inst>
  OSStatus Render(Inst& inst, UInt32 nFrames, bool supplyBuffers = true) {
    // The list is set up afresh for each block, because the unit may have stored its own pointers
    // in it. With supplyBuffers false the data pointers are null and the unit has to provide the
    // memory, which Out then reads. The byte size is 4 per frame: 512 frames give 2048.
    mOutList.mNumberBuffers = kChannels;
    for (int c = 0; c < kChannels; ++c)
      mOutList.mBuffers[c] = AudioBuffer{1, nFrames * 4u, supplyBuffers ? mOut[static_cast<size_t>(c)].data() : nullptr};
    // The sample time is marked valid and is 0 for every block; it does not advance between calls.
    AudioTimeStamp ts{};
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    return IPlugAU::AUMethodRender(inst.Self(), &flags, &ts, 0, nFrames, mOutList.Get());
  }
  const float* Out(int c) const { return static_cast<const float*>(mOutList.mBuffers[c].mData); }
};

}  // namespace testplug
