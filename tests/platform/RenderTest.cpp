// The render pipeline: input pull, bypass, the editor-to-processor MIDI
// queue, the host's time information, float/double conversion, and nothing
// allocated, freed or waited for on the way.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "AllocCounter.h"
#include "TestPlug.h"

using namespace testplug;

namespace {

// Renders blocks of a test plug-in through the Audio Unit entry points and compares the host's
// output buffers with its known input. The fixture sets the block limit, attaches the host and
// then initialises; a test changes host fields or the plug-in's gain, renders, and reads the
// counts and snapshots that the plug-in recorded. Tests that change the host's transport or tempo
// fields call Attach afterwards and before rendering. The RenderThreads tests build their own
// instance and host, and render on a second thread while the main thread changes parameters,
// notifications or properties.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The block limit has to be set before Initialize, because an initialised unit refuses to
    // change it.
    ASSERT_EQ(inst.Set(kAudioUnitProperty_MaximumFramesPerSlice, UInt32(RenderHost::kMaxFrames)), noErr);
    host.Attach(inst);
    ASSERT_EQ(inst.Initialize(), noErr);
  }
  TestPlug& Plug() { return inst.Plug(); }
  void ExpectOutputIsInputTimes(double gain, int nFrames) {
    for (int c = 0; c < RenderHost::kChannels; ++c)
      for (int i = 0; i < nFrames; ++i)
        ASSERT_EQ(host.Out(c)[i], static_cast<float>(RenderHost::InputSample(c, i) * gain)) << c << "," << i;
  }
  Instance inst;
  RenderHost host;
};

TEST_F(RenderTest, OutputsStartAsTheDryInput) {
  ASSERT_EQ(host.Render(inst, 128), noErr);
  // One pull serves both channels of the block.
  EXPECT_EQ(host.mPulls, 1);
  EXPECT_EQ(Plug().mProcessCount, 1);
  EXPECT_TRUE(Plug().mOutputsStartedAsInput);
  ExpectOutputIsInputTimes(1.0, 128);
}

TEST_F(RenderTest, ProcessedBlockIsConvertedBackToFloat) {
  Plug().mGain = 0.5;
  ASSERT_EQ(host.Render(inst, RenderHost::kMaxFrames), noErr);
  ExpectOutputIsInputTimes(0.5, RenderHost::kMaxFrames);
}

// A plug-in whose products fall below the smallest normal float, or whose
// doubles fall below the smallest normal double, hands the host exact zeros,
// and the host's thread keeps its own floating-point mode.
TEST_F(RenderTest, SubnormalResultsReachTheHostAsZero) {
#if defined(__SSE__)
  // This register holds the rounding and flush modes together with the sticky exception flags, so
  // the comparison after each render covers all of them.
  const unsigned hostMode = _mm_getcsr();
#endif
  // 1e-40 is a normal double but lies below the smallest normal float, about 1.2e-38, so it tests
  // the narrowing. 1e-300 is still a normal double but far below any float. 1e-310 is already
  // subnormal as a double.
  for (double gain : {1e-40, 1e-300, 1e-310}) {
    Plug().mGain = gain;
    ASSERT_EQ(host.Render(inst, 64), noErr);
    for (int c = 0; c < RenderHost::kChannels; ++c)
      for (int i = 0; i < 64; ++i) ASSERT_EQ(host.Out(c)[i], 0.0f) << "gain " << gain << " " << c << "," << i;
#if defined(__SSE__)
    EXPECT_EQ(_mm_getcsr(), hostMode);
#endif
  }
}

TEST_F(RenderTest, BuffersWithoutDataAreSuppliedByTheUnit) {
  Plug().mGain = 2.0;
  ASSERT_EQ(host.Render(inst, 64, /*supplyBuffers=*/false), noErr);
  ASSERT_NE(host.Out(0), nullptr);
  ASSERT_NE(host.Out(1), nullptr);
  // Two channels sharing one buffer would overwrite each other, so the pointers have to differ as
  // well as be non-null.
  EXPECT_NE(host.Out(0), host.Out(1));
  ExpectOutputIsInputTimes(2.0, 64);
}

TEST_F(RenderTest, RefusedRenderCalls) {
  // One frame over the limit set in SetUp is enough to be refused.
  EXPECT_EQ(host.Render(inst, RenderHost::kMaxFrames + 1), kAudioUnitErr_TooManyFramesToProcess);
  // An empty callback struct takes the input source away, so the render has nothing to pull from.
  AURenderCallbackStruct none{};
  inst.Set(kAudioUnitProperty_SetRenderCallback, none, kAudioUnitScope_Input);
  EXPECT_EQ(host.Render(inst, 16), kAudioUnitErr_NoConnection);
  EXPECT_EQ(Plug().mProcessCount, 0);
  IPlugAU::AUMethodUninitialize(inst.Self());
  // Attaching the host again puts the input source back, so the error that follows comes from the
  // uninitialised state and not from the missing connection.
  host.Attach(inst);
  EXPECT_EQ(host.Render(inst, 16), kAudioUnitErr_Uninitialized);
}

// A buffer list that does not fit the block is refused before anything is
// pulled, run or written.
TEST_F(RenderTest, BufferListsThatDoNotFitTheBlockAreRefused) {
  constexpr UInt32 kFrames = 64;
  // bytes0 and bytes1 are the sizes claimed for the two buffers. A full channel is 64 frames of 4
  // bytes, 256 in all; the cases claim 252 for the first, 64 for the second, or correct sizes with
  // only one buffer listed.
  struct Case {
    const char* what;
    UInt32 nBuffers;
    UInt32 bytes0, bytes1;
  };
  const Case cases[] = {
      {"first buffer one frame short", 2, (kFrames - 1) * 4, kFrames * 4},
      {"second buffer a quarter long", 2, kFrames * 4, kFrames},
      {"one buffer for two channels", 1, kFrames * 4, kFrames * 4},
  };
  // Bypass copies input without running the plug-in, so the size check has to hold on that path
  // too.
  for (UInt32 bypass : {0u, 1u}) {
    ASSERT_EQ(inst.Set(kAudioUnitProperty_BypassEffect, bypass), noErr);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (bypass ? ", bypassed" : ""));
      // The marker value fills the output before each call, so a single sample written by a
      // refused render would be noticed.
      for (auto& channel : host.mOut) channel.fill(-7.0f);
      host.mOutList.mNumberBuffers = c.nBuffers;
      host.mOutList.mBuffers[0] = AudioBuffer{1, c.bytes0, host.mOut[0].data()};
      host.mOutList.mBuffers[1] = AudioBuffer{1, c.bytes1, host.mOut[1].data()};
      AudioTimeStamp ts{};
      AudioUnitRenderActionFlags flags = 0;
      // The entry point is called directly here, so that the hand-made buffer list reaches it
      // exactly as built.
      EXPECT_EQ(IPlugAU::AUMethodRender(inst.Self(), &flags, &ts, 0, kFrames,
                                        host.mOutList.Get()),
                kAudio_ParamError);
      for (const auto& channel : host.mOut)
        for (float v : channel) ASSERT_EQ(v, -7.0f);
    }
  }
  // A missing buffer list gives the same error, even when the flags and time stamp are null as
  // well.
  EXPECT_EQ(IPlugAU::AUMethodRender(inst.Self(), nullptr, nullptr, 0, kFrames, nullptr), kAudio_ParamError);
  // These totals cover all seven refused calls: three cases with bypass off, three with it on, and
  // the null list.
  EXPECT_EQ(host.mPulls, 0);
  EXPECT_EQ(Plug().mProcessCount, 0);
}

TEST_F(RenderTest, BypassCopiesInputAndRunsNoPluginCode) {
  ASSERT_EQ(inst.Set(kAudioUnitProperty_BypassEffect, UInt32(1)), noErr);
  // With a gain of 0 the plug-in would produce silence, so output equal to the input shows that
  // its processing did not run.
  Plug().mGain = 0.0;
  IMidiMsg note;
  note.MakeNoteOnMsg(60, 100, 0);
  // The note is queued before the bypassed block and has to stay there, neither delivered nor
  // dropped, until a block is processed.
  Plug().SendMidiMsgFromUI(note);
  host.mHasTransport = true;
  host.mPlaying = true;
  host.Attach(inst);
  ASSERT_EQ(host.Render(inst, 100), noErr);
  EXPECT_EQ(Plug().mProcessCount, 0);
  EXPECT_EQ(Plug().mMidiCount, 0);
  EXPECT_FALSE(Plug().GetTransportIsRunning());  // the time info of a processed block only
  ExpectOutputIsInputTimes(1.0, 100);

  // Leaving bypass hands over the message that waited.
  ASSERT_EQ(inst.Set(kAudioUnitProperty_BypassEffect, UInt32(0)), noErr);
  ASSERT_EQ(host.Render(inst, 100), noErr);
  EXPECT_EQ(Plug().mProcessCount, 1);
  EXPECT_EQ(Plug().mMidiCount, 1);
  EXPECT_TRUE(Plug().GetTransportIsRunning());
}

TEST_F(RenderTest, EditorMidiIsDrainedInOrderBeforeProcessBlock) {
  for (int i = 0; i < 3; ++i) {
    IMidiMsg m;
    // Note, offset and channel all differ per message (60/0/0, 61/10/1, 62/20/2), so a swap or a
    // mixed-up field is visible below.
    m.MakeNoteOnMsg(60 + i, 90, 10 * i, i);
    Plug().SendMidiMsgFromUI(m);
  }
  ASSERT_EQ(host.Render(inst, 64), noErr);
  EXPECT_EQ(Plug().mMidiCount, 3);
  // This count was taken inside ProcessBlock. It being 3 already shows that the whole queue was
  // emptied before the block ran, not during or after it.
  EXPECT_EQ(Plug().mMidiCountAtProcess, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Plug().mMidi[static_cast<size_t>(i)].NoteNumber(), 60 + i);
    EXPECT_EQ(Plug().mMidi[static_cast<size_t>(i)].mOffset, 10 * i);
    EXPECT_EQ(Plug().mMidi[static_cast<size_t>(i)].Channel(), i);
  }
  ASSERT_EQ(host.Render(inst, 64), noErr);
  EXPECT_EQ(Plug().mMidiCount, 3);  // drained, not replayed
}

TEST_F(RenderTest, TimeInfoFromTheHostWithItsDefaults) {
  // One row sets which host callbacks exist, what they return and report, and what the plug-in
  // should then see. The expected values are tempo, sample position, numerator, denominator and
  // running flag. Tempo and position replace their defaults of 120 and -1 only when above zero,
  // and the numerator is cut to a whole number, so 7.9 becomes 7 and 0.5 becomes 0.
  struct Case {
    const char* what;
    bool tempo, musical, transport;
    OSStatus result;
    double hostTempo, hostPos;
    float hostNum;
    UInt32 hostDen;
    bool playing;
    ITimeInfo expected;
  };
  const Case cases[] = {
      {"no callbacks", false, false, false, noErr, 0, 0, 0, 0, false, {120, -1, 4, 4, false}},
      {"reported values", true, true, true, noErr, 93.5, 4410, 7.9f, 8, true, {93.5, 4410, 7, 8, true}},
      {"tempo 0 and position 0", true, true, true, noErr, 0, 0, 3, 4, true, {120, -1, 3, 4, true}},
      {"negative tempo and position", true, true, true, noErr, -60, -512, 5, 4, false, {120, -1, 5, 4, false}},
      {"numerator 0 is passed on", true, true, true, noErr, 100, 1, 0.5f, 4, true, {100, 1, 0, 4, true}},
      {"callbacks that fail", true, true, true, -1, 93.5, 4410, 7, 8, true, {120, -1, 4, 4, false}},
  };
  // The same instance serves all rows, so defaults must be restored for each block. The last row
  // expects 120, -1, 4/4 and stopped, although the row before it left 100, 1, 0/4 and running.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.mHasTempo = c.tempo;
    host.mHasMusicalTime = c.musical;
    host.mHasTransport = c.transport;
    host.mCallbackResult = c.result;
    host.mTempo = c.hostTempo;
    host.mSamplePos = c.hostPos;
    host.mNumerator = c.hostNum;
    host.mDenominator = c.hostDen;
    host.mPlaying = c.playing;
    host.Attach(inst);
    ASSERT_EQ(host.Render(inst, 32), noErr);
    const ITimeInfo& t = Plug().mTimeInfoAtProcess;
    EXPECT_EQ(t.mTempo, c.expected.mTempo);
    EXPECT_EQ(t.mSamplePos, c.expected.mSamplePos);
    EXPECT_EQ(t.mNumerator, c.expected.mNumerator);
    EXPECT_EQ(t.mDenominator, c.expected.mDenominator);
    EXPECT_EQ(t.mTransportIsRunning, c.expected.mTransportIsRunning);
    // The flag read from outside after the render has to agree with the snapshot taken during the
    // block.
    EXPECT_EQ(Plug().GetTransportIsRunning(), c.expected.mTransportIsRunning);
  }
}

// Keeps the flags of each notification in call order. The list belongs to the test and is reached
// through the user data pointer; push_back can allocate, so a test that counts allocations must
// reserve room first.
struct NotifyLog {
  std::vector<AudioUnitRenderActionFlags> mFlags;
  static OSStatus Proc(void* ref, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                       AudioBufferList*) {
    static_cast<NotifyLog*>(ref)->mFlags.push_back(*flags);
    return noErr;
  }
};

TEST_F(RenderTest, RenderNotificationsComeBeforeAndAfter) {
  NotifyLog log;
  ASSERT_EQ(IPlugAU::AUMethodAddRenderNotify(inst.Self(), &NotifyLog::Proc, &log), noErr);
  ASSERT_EQ(IPlugAU::AUMethodAddRenderNotify(inst.Self(), &NotifyLog::Proc, &log), noErr);  // once only
  ASSERT_EQ(host.Render(inst, 16), noErr);
  // Two entries, not four, show that registering the same function and user data twice had the
  // effect of registering it once.
  EXPECT_EQ(log.mFlags, (std::vector<AudioUnitRenderActionFlags>{kAudioUnitRenderAction_PreRender,
                                                                 kAudioUnitRenderAction_PostRender}));
  ASSERT_EQ(IPlugAU::AUMethodRemoveRenderNotify(inst.Self(), &NotifyLog::Proc, &log), noErr);
  ASSERT_EQ(host.Render(inst, 16), noErr);
  EXPECT_EQ(log.mFlags.size(), 2u);
}

TEST_F(RenderTest, NothingIsAllocatedOrFreedWhileRendering) {
  NotifyLog log;
  // Four renders log two entries each, so 64 places keep the log from growing while allocations
  // are counted.
  log.mFlags.reserve(64);
  IPlugAU::AUMethodAddRenderNotify(inst.Self(), &NotifyLog::Proc, &log);
  host.mHasTempo = host.mHasMusicalTime = host.mHasTransport = true;
  host.mPlaying = true;
  host.mSamplePos = 1000;
  host.Attach(inst);
  Plug().mGain = 0.25;
  Plug().mRecordParamChanges = false;  // the recorder itself allocates
  for (int i = 0; i < 8; ++i) {
    IMidiMsg m;
    m.MakeNoteOnMsg(40 + i, 100, i);
    Plug().SendMidiMsgFromUI(m);
  }
  // Results are stored and checked after counting stops, so that nothing the test assertions
  // allocate is included in the counts.
  OSStatus results[4];
  alloc_counter::Start();
  for (OSStatus& r : results) {
    r = host.Render(inst, RenderHost::kMaxFrames);
    // Automation from the render thread takes the same path.
    IPlugAU::AUMethodSetParameter(inst.Self(), kRate, 0, 0, 3.0f, 0);
  }
  const alloc_counter::Counts counts = alloc_counter::Stop();
  EXPECT_EQ(counts.mAllocs, 0);
  EXPECT_EQ(counts.mFrees, 0);
  for (OSStatus r : results) EXPECT_EQ(r, noErr);
  // All eight queued notes were delivered, so the counted stretch includes draining the queue as
  // well as processing the blocks.
  EXPECT_EQ(Plug().mMidiCount, 8);
  EXPECT_EQ(Plug().mProcessCount, 4);
  EXPECT_EQ(log.mFlags.size(), 8u);
  ExpectOutputIsInputTimes(0.25, RenderHost::kMaxFrames);
}

// Blocks render on their own thread while the main thread changes and reads
// parameters, pumps the idle timer and reads the transport flag.
TEST(RenderThreads, RenderBesideMainThreadWork) {
  Instance inst;
  RenderHost host;
  host.mHasTransport = true;
  host.mPlaying = true;
  inst.Set(kAudioUnitProperty_MaximumFramesPerSlice, UInt32(RenderHost::kMaxFrames));
  host.Attach(inst);
  ASSERT_EQ(inst.Initialize(), noErr);
  TestPlug& plug = inst.Plug();
  plug.mRecordParamChanges = false;
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread render([&] {
    while (!stop) {
      if (host.Render(inst, 256) != noErr) return;
      IPlugAU::AUMethodSetParameter(inst.Self(), kRate, 0, 0, 2.0f, 0);  // automation on the render thread
      ++blocks;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    // The last pass has i = 1999 and writes 99, the value expected at the end. The render thread
    // writes only kRate, so each final value has a single writer.
    IPlugAU::AUMethodSetParameter(inst.Self(), kCount, 0, 0, static_cast<float>(i % 100), 0);
    Float32 v;
    IPlugAU::AUMethodGetParameter(inst.Self(), kRate, 0, 0, &v);
    (void)plug.GetTransportIsRunning();
    // Every fiftieth pass moves the run loop on by one idle interval, 40 times in all, so idle
    // work also runs beside the rendering.
    if (i % 50 == 0) MainRunLoop::Get().Advance(IPlugAPIBase::kIdleTimerMs);
  }
  while (blocks < 10) std::this_thread::yield();
  // The flag must be set before join, because the render loop ends only when it sees the flag or a
  // render fails.
  stop = true;
  render.join();
  EXPECT_TRUE(plug.GetTransportIsRunning());
  EXPECT_EQ(plug.GetParam(kRate)->Value(), 2.0);
  EXPECT_EQ(plug.GetParam(kCount)->Value(), 99.0);
}

// The main thread keeps replacing one render notification with another in
// the same slot while blocks render: each function is only ever called with
// the user data it was registered with.
struct PairedNotify {
  // Counted on the render thread and read by the test, hence atomic.
  static inline std::atomic<long> sMismatches{0};
  // Only the addresses matter: each one is the user data that belongs to the function of the same
  // letter.
  static inline int sA = 0, sB = 0;
  static OSStatus A(void* ref, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*) {
    if (ref != &sA) ++sMismatches;
    return noErr;
  }
  static OSStatus B(void* ref, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*) {
    if (ref != &sB) ++sMismatches;
    return noErr;
  }
};

TEST(RenderThreads, NotificationsChangedWhileRenderingKeepTheirUserData) {
  Instance inst;
  RenderHost host;
  inst.Set(kAudioUnitProperty_MaximumFramesPerSlice, UInt32(RenderHost::kMaxFrames));
  host.Attach(inst);
  ASSERT_EQ(inst.Initialize(), noErr);
  PairedNotify::sMismatches = 0;
  // Blocks of a single frame keep the work per render small, giving many block boundaries at which
  // a notification can be replaced.
  constexpr long kBlocks = 200000;
  std::atomic<long> blocks{0};
  std::atomic<bool> failed{false};
  std::thread render([&] {
    for (long i = 0; i < kBlocks; ++i) {
      // A failed render is noted but the loop goes on, because the main thread's loop ends only
      // when the block count reaches kBlocks.
      if (host.Render(inst, 1) != noErr) failed = true;
      ++blocks;
    }
  });
  for (long i = 0; blocks < kBlocks; ++i) {
    const bool a = i % 2 == 0;
    // Even passes swap B for A and odd passes A for B. The very first removal finds nothing
    // registered, so the results of these calls are not checked.
    IPlugAU::AUMethodRemoveRenderNotify(inst.Self(), a ? &PairedNotify::B : &PairedNotify::A,
                                        a ? &PairedNotify::sB : &PairedNotify::sA);
    IPlugAU::AUMethodAddRenderNotify(inst.Self(), a ? &PairedNotify::A : &PairedNotify::B,
                                     a ? &PairedNotify::sA : &PairedNotify::sB);
  }
  render.join();
  EXPECT_FALSE(failed);
  EXPECT_EQ(PairedNotify::sMismatches, 0);
}

// Two input sources and two sets of host callbacks, each of which counts a
// call that arrives with the other one's user data.
struct PairedSources {
  static inline std::atomic<long> sMismatches{0};
  static inline int sA = 0, sB = 0;
  // Taking the address as a template argument makes a separate function for each tag, and each one
  // knows at compile time which user data it must receive.
  template <int* Mine>
  static OSStatus Pull(void* ref, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, UInt32 bus,
                       UInt32 nFrames, AudioBufferList* io) {
    if (ref != Mine) ++sMismatches;
    // Both sources pass on to the same host object, so the samples are the same whichever is
    // registered and the output can be checked without knowing which one ran.
    return RenderHost::Pull(&sHost, flags, ts, bus, nFrames, io);
  }
  template <int* Mine>
  static OSStatus Tempo(void* ud, Float64* beat, Float64* tempo) {
    if (ud != Mine) ++sMismatches;
    if (beat) *beat = 0.0;
    // The tempo tells the registrations apart: 100 comes from A's callback and 140 from B's.
    if (tempo) *tempo = Mine == &sA ? 100.0 : 140.0;
    return noErr;
  }
  static inline RenderHost sHost;
};

// The main thread sets every property that the render reads while blocks
// render on their own thread: the block size is refused while initialised;
// formats, rate and bypass apply; input and host callbacks are handed to the
// render whole, so no call mixes one registration's function with the
// other's user data. The output stays the input throughout.
TEST(RenderThreads, PropertiesSetWhileRenderingAreRefusedOrHandedOverWhole) {
  Instance inst;
  RenderHost host;
  ASSERT_EQ(inst.Set(kAudioUnitProperty_MaximumFramesPerSlice, UInt32(RenderHost::kMaxFrames)), noErr);
  host.Attach(inst);
  ASSERT_EQ(inst.Initialize(), noErr);
  inst.Plug().mRecordParamChanges = false;
  PairedSources::sMismatches = 0;
  const AURenderCallbackStruct sources[2] = {{&PairedSources::Pull<&PairedSources::sA>, &PairedSources::sA},
                                             {&PairedSources::Pull<&PairedSources::sB>, &PairedSources::sB}};
  HostCallbackInfo callbacks[2]{};
  callbacks[0].hostUserData = &PairedSources::sA;
  callbacks[0].beatAndTempoProc = &PairedSources::Tempo<&PairedSources::sA>;
  callbacks[1].hostUserData = &PairedSources::sB;
  callbacks[1].beatAndTempoProc = &PairedSources::Tempo<&PairedSources::sB>;
  // This replaces the input source that Attach installed, so every block of the render thread
  // pulls through one of the paired functions.
  ASSERT_EQ(inst.Set(kAudioUnitProperty_SetRenderCallback, sources[0], kAudioUnitScope_Input), noErr);

  constexpr long kBlocks = 20000;
  std::atomic<long> blocks{0};
  std::atomic<long> failures{0};
  std::thread render([&] {
    for (long b = 0; b < kBlocks; ++b) {
      if (host.Render(inst, 256) != noErr) ++failures;
      // The gain is left alone, so processed and bypassed blocks must both give back the input.
      // The break leaves only the inner loop, so a bad block adds at most one failure per channel.
      for (int c = 0; c < RenderHost::kChannels; ++c)
        for (int i = 0; i < 256; ++i)
          if (host.Out(c)[i] != RenderHost::InputSample(c, i)) {
            ++failures;
            break;
          }
      const double tempo = inst.Plug().mTimeInfoAtProcess.mTempo;
      // 120 is the default seen until the main thread has installed its callbacks. A bypassed
      // block does not run the plug-in, so the reading of an earlier block then stays in place.
      if (tempo != 100.0 && tempo != 140.0 && tempo != 120.0) ++failures;
      blocks.store(b + 1);
    }
  });
  for (long i = 0; blocks.load() < kBlocks; ++i) {
    const int k = static_cast<int>(i % 2);
    // Both sizes, 1024 and 1025, must be refused, and the check after the join confirms that the
    // original limit is still in force.
    EXPECT_EQ(inst.Set(kAudioUnitProperty_MaximumFramesPerSlice, UInt32(1024 + k)), kAudioUnitErr_Initialized);
    const double rate = k ? 48000.0 : 44100.0;
    // Input format, output format and sample rate move together between 44100 and 48000, and each
    // change is accepted while blocks render.
    EXPECT_EQ(inst.Set(kAudioUnitProperty_StreamFormat, FloatFormat(rate, 2), kAudioUnitScope_Input), noErr);
    EXPECT_EQ(inst.Set(kAudioUnitProperty_StreamFormat, FloatFormat(rate, 2), kAudioUnitScope_Output), noErr);
    EXPECT_EQ(inst.Set(kAudioUnitProperty_SampleRate, Float64(rate), kAudioUnitScope_Output), noErr);
    EXPECT_EQ(inst.Set(kAudioUnitProperty_BypassEffect, UInt32(k)), noErr);
    EXPECT_EQ(inst.Set(kAudioUnitProperty_SetRenderCallback, sources[k], kAudioUnitScope_Input), noErr);
    EXPECT_EQ(inst.Set(kAudioUnitProperty_HostCallbacks, callbacks[k]), noErr);
    // Leaving at the first failure avoids repeating the same message on every pass. The render
    // thread does not depend on this loop and still finishes its blocks before the join.
    if (::testing::Test::HasFailure()) break;
  }
  render.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(PairedSources::sMismatches.load(), 0);
  UInt32 frames = 0;
  ASSERT_EQ(inst.Get(kAudioUnitProperty_MaximumFramesPerSlice, frames), noErr);
  EXPECT_EQ(frames, static_cast<UInt32>(RenderHost::kMaxFrames));
  // Once uninitialised the block size can change again.
  ASSERT_EQ(IPlugAU::AUMethodUninitialize(inst.Self()), noErr);
  EXPECT_EQ(inst.Set(kAudioUnitProperty_MaximumFramesPerSlice, UInt32(1024)), noErr);
}

}  // namespace
