// The older component entry's dispatcher.
#include <gtest/gtest.h>

#include "TestPlug.h"

using namespace testplug;

namespace {

// The factory Dispatch hands to the entry. A null memory argument means the object is to be
// allocated here with new, so the close selector has to delete it.
IPlugAU* MakeOnHeap(void* memory) {
  EXPECT_EQ(memory, nullptr);
  return new TestPlug();
}

// One call's parameter block with space for eight argument slots.
struct Call {
  // mMoreSlots must stay directly behind mParams: the parameter block has room for the first
  // argument, and later ones run on into these seven slots.
  ComponentParameters mParams{};
  intptr_t mMoreSlots[7]{};

  template <typename... Args>
  Call(SInt16 what, Args... args) {
    mParams.what = what;
    // The comma fold runs left to right, so the first argument gets index 0, the next index 1, and
    // so on.
    int i = 0;
    (SetComponentParam(&mParams, i++, args), ...);
    // The size is in bytes, one pointer-sized slot per argument whatever its own type: five
    // arguments make 40 on a 64-bit build. TooFewArgumentsAreRefused depends on this count being
    // honest.
    mParams.paramSize = static_cast<UInt8>(sizeof...(Args) * sizeof(intptr_t));
  }
};

// Opens one instance before each test and checks afterwards that its object is gone. mRecord plays
// the component instance: its address is the handle passed to open and close, and its storage
// field holds the object in between.
class EntryTest : public ::testing::Test {
 protected:
  // Storage is read afresh for each call, so it is null for the first open and the live object
  // afterwards.
  OSStatus Dispatch(Call call) { return IPlugAU::IPlugAUEntry(&call.mParams, mRecord.storage, &MakeOnHeap); }
  void SetUp() override {
    // The count is taken before the open, so tests compare against a baseline rather than against
    // zero. A failed assertion here skips the test body, but TearDown still runs.
    mLiveBefore = TestPlug::sLiveCount;
    ASSERT_EQ(Dispatch(Call(kComponentOpenSelect, &mRecord)), noErr);
    ASSERT_NE(mRecord.storage, nullptr);
  }
  void TearDown() override {
    // Tests that close the instance themselves leave storage null, which keeps this from closing
    // it twice.
    if (mRecord.storage) {
      EXPECT_EQ(Dispatch(Call(kComponentCloseSelect, &mRecord)), noErr);
    }
    EXPECT_EQ(TestPlug::sLiveCount, mLiveBefore);
  }
  // Storage is a void pointer made from an IPlugAU*, so it must be cast back to that type before
  // going down to TestPlug; a direct cast would skip any base offset adjustment. Valid only while
  // the instance is open.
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

// A second open of the same instance would make a second object over the
// record's first: it is refused, and close still destroys the one object.
TEST_F(EntryTest, ASecondOpenIsRefusedAndCloseDestroysTheOneObject) {
  void* first = mRecord.storage;
  EXPECT_EQ(Dispatch(Call(kComponentOpenSelect, &mRecord)), kAudio_ParamError);
  EXPECT_EQ(mRecord.storage, first);
  EXPECT_EQ(TestPlug::sLiveCount, mLiveBefore + 1);
  EXPECT_EQ(Plug().GetComponentInstance(), reinterpret_cast<AudioComponentInstance>(&mRecord));
  ASSERT_EQ(Dispatch(Call(kComponentCloseSelect, &mRecord)), noErr);
  EXPECT_EQ(TestPlug::sLiveCount, mLiveBefore);
}

// The steps share one plug-in and build on each other: mResets counts up from step to step, and
// rendering needs the earlier initialize.
TEST_F(EntryTest, AudioUnitSelectorsDispatchLikeTheHandlers) {
  EXPECT_EQ(Dispatch(Call(kAudioUnitInitializeSelect)), noErr);
  EXPECT_TRUE(Plug().IsInitialized());
  EXPECT_EQ(Plug().mParamChanges.size(), 4u);

  // kCount takes whole steps, so 12.7 is stored and read back as 13. The last argument, 3, is the
  // sample offset recorded with the change.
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
  // Setting the sample rate resets the plug-in once; the reset selector below brings the count to
  // 2.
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
  // Class info is handed over as a property list reference, so the size is that of a pointer, not
  // of the data behind it.
  EXPECT_EQ(infoSize, sizeof(CFPropertyListRef));
  EXPECT_EQ(Dispatch(Call(kAudioUnitResetSelect, UInt32(0), UInt32(0))), noErr);
  EXPECT_EQ(Plug().mResets, 2);

  RenderHost host;
  HostCallbackInfo cb{&host, nullptr, nullptr, nullptr};
  AURenderCallbackStruct input{&RenderHost::Pull, &host};
  // Set directly on the object, so the rendered output must be exactly half of what the host
  // supplies.
  Plug().mGain = 0.5;
  EXPECT_EQ(Dispatch(Call(kAudioUnitSetPropertySelect, UInt32(kAudioUnitProperty_HostCallbacks), UInt32(0),
                          UInt32(0), static_cast<const void*>(&cb), UInt32(sizeof cb))),
            noErr);
  EXPECT_EQ(Dispatch(Call(kAudioUnitSetPropertySelect, UInt32(kAudioUnitProperty_SetRenderCallback),
                          UInt32(kAudioUnitScope_Input), UInt32(0), static_cast<const void*>(&input),
                          UInt32(sizeof input))),
            noErr);
  host.mOutList.mNumberBuffers = 2;
  // One mono buffer per channel, each 64 frames of 4-byte floats, or 256 bytes. The frame count
  // passed to render must match.
  for (int c = 0; c < 2; ++c) host.mOutList.mBuffers[c] = AudioBuffer{1, 64 * 4, host.mOut[static_cast<size_t>(c)].data()};
  AudioUnitRenderActionFlags flags = 0;
  AudioTimeStamp ts{};
  EXPECT_EQ(Dispatch(Call(kAudioUnitRenderSelect, &flags, static_cast<const AudioTimeStamp*>(&ts), UInt32(0),
                          UInt32(64), host.mOutList.Get())),
            noErr);
  EXPECT_EQ(Plug().mProcessCount, 1);
  // The second channel at a frame other than 0 is checked, so swapped channels or a shifted start
  // would show. Halving a float is exact here, which allows plain equality.
  EXPECT_EQ(host.mOut[1][10], RenderHost::InputSample(1, 10) * 0.5f);
}

TEST_F(EntryTest, MidiAndUnknownSelectorsAreBadSelectors) {
  // The arguments form a note-on message and are given to every selector, so the refusal comes
  // from the selector and not from a missing argument.
  for (int what : {0x101, 0x102, 8, 12, 13, 19, 0}) {
    SCOPED_TRACE(what);
    EXPECT_EQ(Dispatch(Call(static_cast<SInt16>(what), UInt32(0x90), UInt32(60), UInt32(100), UInt32(0))), badComponentSelector);
  }
  EXPECT_EQ(Plug().mMidiCount, 0);
}

TEST_F(EntryTest, CanDoAndVersion) {
  // Can-do answers 1 or 0 rather than an error code; the selectors denied below are among those
  // refused on dispatch above.
  for (int what : {1, 14, 18, -1})
    EXPECT_EQ(Dispatch(Call(kComponentCanDoSelect, static_cast<SInt16>(what))), 1) << what;
  for (int what : {0x101, 0x102, 8})
    EXPECT_EQ(Dispatch(Call(kComponentCanDoSelect, static_cast<SInt16>(what))), 0) << what;
  EXPECT_EQ(Dispatch(Call(kComponentVersionSelect)), 2);
}

// An open without an instance record would make an object kept nowhere.
TEST_F(EntryTest, OpenWithoutAnInstanceRecordMakesNothing) {
  // The object opened by SetUp is still alive and is part of this count.
  const int live = TestPlug::sLiveCount;
  EXPECT_EQ(Dispatch(Call(kComponentOpenSelect, static_cast<ComponentInstance>(nullptr))), kAudio_ParamError);
  EXPECT_EQ(TestPlug::sLiveCount, live);
}

TEST_F(EntryTest, TooFewArgumentsAreRefused) {
  // One argument where the full call above passes four: the element and the output pointer would
  // otherwise be read from slots never filled in.
  Call call(kAudioUnitGetParameterSelect, UInt32(kCount));
  EXPECT_EQ(Dispatch(call), kAudio_ParamError);
}

}  // namespace

namespace {

// The instance block of the factory path: what open made, close destroys; a
// block never opened holds nothing; a second open is refused and changes
// nothing; the lookup answers exactly the Audio Unit selectors.
TEST(InstanceBlock, HoldsAtMostOneObjectAndLooksUpTheAudioUnitSelectors) {
  const int live = TestPlug::sLiveCount;
  {
    // The inner scope ends this instance's life before the count is compared again.
    Instance inst;
    EXPECT_EQ(TestPlug::sLiveCount, live + 1);
    EXPECT_EQ(IPlugAU::FromBlock(inst.Self()), static_cast<IPlugAU*>(&inst.Plug()));
    EXPECT_EQ(inst.Plug().NPresets(), 0) << "open drops the preset slots never filled";
    EXPECT_EQ(inst.Plug().GetComponentInstance(), inst.CI());
    // Only its address matters, as a handle different from inst.CI(), so a refused open that still
    // replaced the stored instance would be noticed.
    int other = 0;
    EXPECT_EQ(InstanceBlock::Open(inst.Self(), reinterpret_cast<AudioComponentInstance>(&other)), kAudio_ParamError);
    EXPECT_EQ(TestPlug::sLiveCount, live + 1);
    EXPECT_EQ(inst.Plug().GetComponentInstance(), inst.CI());
  }
  EXPECT_EQ(TestPlug::sLiveCount, live);

  InstanceBlock* unopened = InstanceBlock::Create<TestPlug>({}, nullptr, nullptr);
  ASSERT_NE(unopened, nullptr);
  EXPECT_EQ(unopened->mObject, nullptr);
  EXPECT_EQ(InstanceBlock::Close(unopened), noErr);  // would call the null destruct if it destroyed anything

  for (SInt16 sel : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17, 18})
    EXPECT_NE(InstanceBlock::Lookup(sel), nullptr) << sel;
  // -1 and -2 are component open and close. Can-do accepts -1 on the older entry, but here those
  // steps go through Open and Close, so the lookup knows neither.
  for (SInt16 sel : {0, 8, 12, 13, 19, 20, 21, 0x101, 0x102, -1, -2})
    EXPECT_EQ(InstanceBlock::Lookup(sel), nullptr) << sel;
  EXPECT_EQ(InstanceBlock::Lookup(kAudioUnitRenderSelect), reinterpret_cast<AudioComponentMethod>(&IPlugAU::AUMethodRender));
}

}  // namespace
