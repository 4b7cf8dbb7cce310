// The older component entry's dispatcher.
#include <gtest/gtest.h>

#include "TestPlug.h"

using namespace testplug;

namespace {

IPlugAU* MakeOnHeap(void* memory) {
  EXPECT_EQ(memory, nullptr);
  return new TestPlug();
}

// One call's parameter block with space for eight argument slots.
struct Call {
  ComponentParameters mParams{};
  intptr_t mMoreSlots[7]{};

  template <typename... Args>
  Call(SInt16 what, Args... args) {
    mParams.what = what;
    int i = 0;
    (SetComponentParam(&mParams, i++, args), ...);
    mParams.paramSize = static_cast<UInt8>(sizeof...(Args) * sizeof(intptr_t));
  }
};

class EntryTest : public ::testing::Test {
 protected:
  OSStatus Dispatch(Call call) { return IPlugAU::IPlugAUEntry(&call.mParams, mRecord.storage, &MakeOnHeap); }
  void SetUp() override {
    mLiveBefore = TestPlug::sLiveCount;
    ASSERT_EQ(Dispatch(Call(kComponentOpenSelect, &mRecord)), noErr);
    ASSERT_NE(mRecord.storage, nullptr);
  }
  void TearDown() override {
    if (mRecord.storage) {
      EXPECT_EQ(Dispatch(Call(kComponentCloseSelect, &mRecord)), noErr);
    }
    EXPECT_EQ(TestPlug::sLiveCount, mLiveBefore);
  }
  TestPlug& Plug() { return *static_cast<TestPlug*>(static_cast<IPlugAU*>(mRecord.storage)); }
  ComponentInstanceRecord mRecord{nullptr};
  int mLiveBefore = 0;
};

TEST_F(EntryTest, OpenKeepsAHeapObjectWithPresetsPrunedAndTheInstanceStored) {
  EXPECT_EQ(TestPlug::sLiveCount, mLiveBefore + 1);
  EXPECT_EQ(Plug().NPresets(), 0);
  EXPECT_EQ(Plug().GetComponentInstance(), reinterpret_cast<AudioComponentInstance>(&mRecord));
}

TEST_F(EntryTest, CloseDeletesTheObject) {
  ASSERT_EQ(Dispatch(Call(kComponentCloseSelect, &mRecord)), noErr);
  EXPECT_EQ(mRecord.storage, nullptr);
  EXPECT_EQ(TestPlug::sLiveCount, mLiveBefore);
}

TEST_F(EntryTest, AudioUnitSelectorsDispatchLikeTheHandlers) {
  EXPECT_EQ(Dispatch(Call(kAudioUnitInitializeSelect)), noErr);
  EXPECT_TRUE(Plug().IsInitialized());
  EXPECT_EQ(Plug().mParamChanges.size(), 4u);

  const Float32 value = 12.7f;
  EXPECT_EQ(Dispatch(Call(kAudioUnitSetParameterSelect, UInt32(kCount), UInt32(0), UInt32(0), value, UInt32(3))),
            noErr);
  Float32 out = 0;
  EXPECT_EQ(Dispatch(Call(kAudioUnitGetParameterSelect, UInt32(kCount), UInt32(0), UInt32(0), &out)), noErr);
  EXPECT_EQ(out, 13.0f);
  EXPECT_EQ(Plug().mParamChanges.back().mOffset, 3);

  const Float64 rate = 48000;
  EXPECT_EQ(Dispatch(Call(kAudioUnitSetPropertySelect, UInt32(kAudioUnitProperty_SampleRate), UInt32(0), UInt32(0),
                          static_cast<const void*>(&rate), UInt32(sizeof rate))),
            noErr);
  EXPECT_EQ(Plug().mResets, 1);
  Float64 got = 0;
  UInt32 size = sizeof got;
  EXPECT_EQ(Dispatch(Call(kAudioUnitGetPropertySelect, UInt32(kAudioUnitProperty_SampleRate), UInt32(0), UInt32(0),
                          static_cast<void*>(&got), &size)),
            noErr);
  EXPECT_EQ(got, 48000.0);
  UInt32 infoSize = 0;
  Boolean writable = 0;
  EXPECT_EQ(Dispatch(Call(kAudioUnitGetPropertyInfoSelect, UInt32(kAudioUnitProperty_ClassInfo), UInt32(0),
                          UInt32(0), &infoSize, &writable)),
            noErr);
  EXPECT_EQ(infoSize, sizeof(CFPropertyListRef));
  EXPECT_EQ(Dispatch(Call(kAudioUnitResetSelect, UInt32(0), UInt32(0))), noErr);
  EXPECT_EQ(Plug().mResets, 2);

  RenderHost host;
  HostCallbackInfo cb{&host, nullptr, nullptr, nullptr};
  AURenderCallbackStruct input{&RenderHost::Pull, &host};
  Plug().mGain = 0.5;
  EXPECT_EQ(Dispatch(Call(kAudioUnitSetPropertySelect, UInt32(kAudioUnitProperty_HostCallbacks), UInt32(0),
                          UInt32(0), static_cast<const void*>(&cb), UInt32(sizeof cb))),
            noErr);
  EXPECT_EQ(Dispatch(Call(kAudioUnitSetPropertySelect, UInt32(kAudioUnitProperty_SetRenderCallback),
                          UInt32(kAudioUnitScope_Input), UInt32(0), static_cast<const void*>(&input),
                          UInt32(sizeof input))),
            noErr);
  host.mOutList.mNumberBuffers = 2;
  for (int c = 0; c < 2; ++c) host.mOutList.mBuffers[c] = AudioBuffer{1, 64 * 4, host.mOut[static_cast<size_t>(c)].data()};
  AudioUnitRenderActionFlags flags = 0;
  AudioTimeStamp ts{};
  EXPECT_EQ(Dispatch(Call(kAudioUnitRenderSelect, &flags, static_cast<const AudioTimeStamp*>(&ts), UInt32(0),
                          UInt32(64), reinterpret_cast<AudioBufferList*>(&host.mOutList))),
            noErr);
  EXPECT_EQ(Plug().mProcessCount, 1);
  EXPECT_EQ(host.mOut[1][10], RenderHost::InputSample(1, 10) * 0.5f);
}

TEST_F(EntryTest, MidiAndUnknownSelectorsAreBadSelectors) {
  for (int what : {0x101, 0x102, 8, 12, 13, 19, 0}) {
    SCOPED_TRACE(what);
    EXPECT_EQ(Dispatch(Call(static_cast<SInt16>(what), UInt32(0x90), UInt32(60), UInt32(100), UInt32(0))), badComponentSelector);
  }
  EXPECT_EQ(Plug().mMidiCount, 0);
}

TEST_F(EntryTest, CanDoAndVersion) {
  for (int what : {1, 14, 18, -1})
    EXPECT_EQ(Dispatch(Call(kComponentCanDoSelect, static_cast<SInt16>(what))), 1) << what;
  for (int what : {0x101, 0x102, 8})
    EXPECT_EQ(Dispatch(Call(kComponentCanDoSelect, static_cast<SInt16>(what))), 0) << what;
  EXPECT_EQ(Dispatch(Call(kComponentVersionSelect)), 2);
}

// An open without an instance record would make an object kept nowhere.
TEST_F(EntryTest, OpenWithoutAnInstanceRecordMakesNothing) {
  const int live = TestPlug::sLiveCount;
  EXPECT_EQ(Dispatch(Call(kComponentOpenSelect, static_cast<ComponentInstance>(nullptr))), kAudio_ParamError);
  EXPECT_EQ(TestPlug::sLiveCount, live);
}

TEST_F(EntryTest, TooFewArgumentsAreRefused) {
  Call call(kAudioUnitGetParameterSelect, UInt32(kCount));
  EXPECT_EQ(Dispatch(call), kAudio_ParamError);
}

}  // namespace
