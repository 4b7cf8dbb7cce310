// The Audio Unit wrapper through its handlers: initialise, the properties,
// parameters, listeners, the idle timer and the editor-side calls.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <new>

#include "AllocCounter.h"
#include "TestPlug.h"

using namespace testplug;

namespace {

// Drives the wrapper through its static handlers, as a host would, and checks both the returned
// status and what the plug-in was told. Each test opens its own instance, so counts of resets and
// notifications start at zero and can be followed step by step. Work meant for the editor waits
// for the idle timer, so those tests advance the main run loop by hand before looking. Two tests
// fail one allocation after another to show that nothing is left allocated. Here the indices are
// collected while the source of every change is checked.
std::vector<int> Indices(const std::vector<TestPlug::ParamChange>& changes, EParamSource source) {
  std::vector<int> out;
  for (const auto& c : changes) {
    EXPECT_EQ(c.mSource, source);
    out.push_back(c.mIdx);
  }
  return out;
}

// Index order is part of the expectation: a full notification goes from the first parameter to the
// last.
const std::vector<int> kAllParams = {0, 1, 2, 3};

TEST(AUInitialize, ChecksChannelsNotifiesEveryParameterAndDoesNotReset) {
  Instance inst;
  TestPlug& plug = inst.Plug();
  // All the pointers are null, so the check for an uninitialised unit has to come before any of
  // them is used.
  EXPECT_EQ(IPlugAU::AUMethodRender(inst.Self(), nullptr, nullptr, 0, 16, nullptr), kAudioUnitErr_Uninitialized);
  ASSERT_EQ(inst.Initialize(), noErr);
  EXPECT_TRUE(plug.IsInitialized());
  // Initialising announces every parameter once with the source kReset, yet OnReset itself is not
  // called.
  EXPECT_EQ(Indices(plug.mParamChanges, kReset), kAllParams);
  EXPECT_EQ(plug.mResets, 0);
  // No format was set, so these are the channel counts a fresh instance starts with.
  EXPECT_EQ(plug.NInChansConnected(), 2);
  EXPECT_EQ(plug.NOutChansConnected(), 2);
  EXPECT_EQ(plug.MaxNChannels(kOutput), 2);
  EXPECT_EQ(IPlugAU::AUMethodUninitialize(inst.Self()), noErr);
  EXPECT_FALSE(plug.IsInitialized());
}

TEST(AUInitialize, RefusesAChannelConfigurationOutsideTheList) {
  struct Case {
    UInt32 in, out;
    OSStatus result;
  };
  // The configuration list holds only 2-2. Each format alone is accepted by the calls below; it is
  // the pair that is judged, and only at Initialize.
  const Case cases[] = {{2, 2, noErr}, {1, 2, kAudioUnitErr_FormatNotSupported},
                        {2, 1, kAudioUnitErr_FormatNotSupported}, {4, 4, kAudioUnitErr_FormatNotSupported}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + "-" + std::to_string(c.out));
    Instance inst;
    ASSERT_EQ(inst.Set(kAudioUnitProperty_StreamFormat, FloatFormat(48000, c.in), kAudioUnitScope_Input), noErr);
    ASSERT_EQ(inst.Set(kAudioUnitProperty_StreamFormat, FloatFormat(48000, c.out), kAudioUnitScope_Output), noErr);
    EXPECT_EQ(inst.Initialize(), c.result);
    EXPECT_EQ(inst.Plug().IsInitialized(), c.result == noErr);
    // A refused Initialize must stop before notifying, so the plug-in sees either all four
    // parameters or none.
    EXPECT_EQ(inst.Plug().mParamChanges.size(), c.result == noErr ? 4u : 0u);
  }
}

TEST(AUProperties, SettingsThatResetAndThoseThatDoNot) {
  Instance inst;
  TestPlug& plug = inst.Plug();
  EXPECT_EQ(plug.GetSampleRate(), 44100.0);

  // A stream format carries a sample rate as well. The rate is taken over, but unlike the sample
  // rate property it does not cause a reset.
  ASSERT_EQ(inst.Set(kAudioUnitProperty_StreamFormat, FloatFormat(96000, 2), kAudioUnitScope_Output), noErr);
  EXPECT_EQ(plug.GetSampleRate(), 96000.0);
  EXPECT_EQ(plug.mResets, 0);

  // From here on every accepted setting adds exactly one reset, so the expected count is a running
  // total.
  ASSERT_EQ(inst.Set(kAudioUnitProperty_SampleRate, Float64(48000), kAudioUnitScope_Output), noErr);
  EXPECT_EQ(plug.GetSampleRate(), 48000.0);
  EXPECT_EQ(plug.mResets, 1);

  ASSERT_EQ(inst.Set(kAudioUnitProperty_MaximumFramesPerSlice, UInt32(256)), noErr);
  EXPECT_EQ(plug.GetBlockSize(), 256);
  EXPECT_EQ(plug.mResets, 2);

  ASSERT_EQ(inst.Set(kAudioUnitProperty_BypassEffect, UInt32(1)), noErr);
  EXPECT_TRUE(plug.GetBypassed());
  EXPECT_EQ(plug.mResets, 3);
  // Leaving bypass resets just as entering it does.
  ASSERT_EQ(inst.Set(kAudioUnitProperty_BypassEffect, UInt32(0)), noErr);
  EXPECT_FALSE(plug.GetBypassed());
  EXPECT_EQ(plug.mResets, 4);

  // A reset asked for directly by the host reaches the same OnReset and joins the count.
  EXPECT_EQ(IPlugAU::AUMethodReset(inst.Self(), kAudioUnitScope_Global, 0), noErr);
  EXPECT_EQ(plug.mResets, 5);

  Float64 rate = 0;
  UInt32 frames = 0;
  // Read in the global scope although the rate was set in the output scope: the unit has one rate
  // for both.
  ASSERT_EQ(inst.Get(kAudioUnitProperty_SampleRate, rate), noErr);
  ASSERT_EQ(inst.Get(kAudioUnitProperty_MaximumFramesPerSlice, frames), noErr);
  EXPECT_EQ(rate, 48000.0);
  EXPECT_EQ(frames, 256u);

  // The largest block there is.
  ASSERT_EQ(inst.Set(kAudioUnitProperty_MaximumFramesPerSlice, UInt32(65536)), noErr);
  ASSERT_EQ(inst.Get(kAudioUnitProperty_MaximumFramesPerSlice, frames), noErr);
  EXPECT_EQ(frames, 65536u);
  // The two reads above caused no reset; only the new block size did.
  EXPECT_EQ(plug.mResets, 6);
}

TEST(AUProperties, RefusedValuesChangeNothing) {
  Instance inst;
  TestPlug& plug = inst.Plug();
  AudioStreamBasicDescription interleaved = FloatFormat(48000, 2);
  // Clearing this one flag makes an otherwise accepted format interleaved, so the refusal can have
  // no other cause.
  interleaved.mFormatFlags &= ~kAudioFormatFlagIsNonInterleaved;
  AudioStreamBasicDescription int16 = FloatFormat(48000, 2);
  // Assigning instead of adding drops the float and non-interleaved flags too, which leaves a
  // plain 16-bit integer format.
  int16.mFormatFlags = kAudioFormatFlagIsSignedInteger;
  int16.mBitsPerChannel = 16;
  EXPECT_EQ(inst.Set(kAudioUnitProperty_StreamFormat, interleaved, kAudioUnitScope_Input),
            kAudioUnitErr_FormatNotSupported);
  EXPECT_EQ(inst.Set(kAudioUnitProperty_StreamFormat, int16, kAudioUnitScope_Input), kAudioUnitErr_FormatNotSupported);
  EXPECT_EQ(inst.Set(kAudioUnitProperty_SampleRate, Float64(0)), kAudioUnitErr_InvalidPropertyValue);
  // NaN compares false with everything, so a check written only as rate <= 0 would let it through.
  EXPECT_EQ(inst.Set(kAudioUnitProperty_SampleRate, std::numeric_limits<Float64>::quiet_NaN()),
            kAudioUnitErr_InvalidPropertyValue);
  EXPECT_EQ(inst.Set(kAudioUnitProperty_MaximumFramesPerSlice, UInt32(0)), kAudioUnitErr_InvalidPropertyValue);
  // One above the largest block, which the previous test shows to be accepted.
  EXPECT_EQ(inst.Set(kAudioUnitProperty_MaximumFramesPerSlice, UInt32(65537)), kAudioUnitErr_InvalidPropertyValue);
  // Checked after the whole group: none of the refused calls may have stored a part of its value
  // or caused a reset.
  EXPECT_EQ(plug.GetBlockSize(), IPlugProcessor::kDefaultBlockSize);
  EXPECT_EQ(plug.GetSampleRate(), 44100.0);
  EXPECT_EQ(plug.mResets, 0);

  EXPECT_EQ(inst.Set(kAudioUnitProperty_Latency, Float64(1)), kAudioUnitErr_PropertyNotWritable);
  // The format itself is valid here and below; only the scope, then the element, is wrong. Each
  // error must name its own cause.
  EXPECT_EQ(inst.Set(kAudioUnitProperty_StreamFormat, FloatFormat(48000, 2), kAudioUnitScope_Global),
            kAudioUnitErr_InvalidScope);
  EXPECT_EQ(inst.Set(kAudioUnitProperty_StreamFormat, FloatFormat(48000, 2), kAudioUnitScope_Input, 1),
            kAudioUnitErr_InvalidElement);
  UInt32 dummy = 0;
  EXPECT_EQ(inst.Get(9999, dummy), kAudioUnitErr_InvalidProperty);
  // Too small a buffer for the answer.
  UInt32 small = 2;
  // The answer needs 8 bytes and the caller offers 2, so the call must fail and not write a
  // shortened value.
  Float64 rate;
  EXPECT_EQ(IPlugAU::AUMethodGetProperty(inst.Self(), kAudioUnitProperty_SampleRate, 0, 0, &rate, &small),
            kAudio_ParamError);

  // An initialised unit keeps its channel counts.
  ASSERT_EQ(inst.Initialize(), noErr);
  // Going from two channels to one would contradict the pair accepted at Initialize. Setting the
  // same count again, as below, stays allowed.
  EXPECT_EQ(inst.Set(kAudioUnitProperty_StreamFormat, FloatFormat(48000, 1), kAudioUnitScope_Output),
            kAudioUnitErr_FormatNotSupported);
  EXPECT_EQ(inst.Set(kAudioUnitProperty_StreamFormat, FloatFormat(48000, 2), kAudioUnitScope_Output), noErr);
  // ... and its block size, which blocks may be rendering into.
  EXPECT_EQ(inst.Set(kAudioUnitProperty_MaximumFramesPerSlice, UInt32(256)), kAudioUnitErr_Initialized);
  EXPECT_EQ(plug.GetBlockSize(), IPlugProcessor::kDefaultBlockSize);
  EXPECT_EQ(plug.mResets, 0);
}

TEST(AUProperties, InfoGivesSizesAndWritability) {
  Instance inst;
  struct Case {
    AudioUnitPropertyID prop;
    AudioUnitScope scope;
    UInt32 size;
    bool writable;
  };
  // Sizes follow from the instance: four parameters give four ids in the global scope and none in
  // the input scope, and one channel configuration gives one AUChannelInfo. A size of 0 is still a
  // successful answer, not an error.
  const Case cases[] = {
      {kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, sizeof(CFPropertyListRef), true},
      {kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, sizeof(Float64), true},
      {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, sizeof(AudioStreamBasicDescription), true},
      {kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, sizeof(UInt32), true},
      {kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, sizeof(UInt32), true},
      {kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 4 * sizeof(AudioUnitParameterID), false},
      {kAudioUnitProperty_ParameterList, kAudioUnitScope_Input, 0, false},
      {kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, sizeof(AUChannelInfo), false},
      {kAudioUnitProperty_Latency, kAudioUnitScope_Global, sizeof(Float64), false},
      {kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, sizeof(AudioUnitCocoaViewInfo), false},
      {kAudioUnitProperty_MIDIOutputCallback, kAudioUnitScope_Global, sizeof(AUMIDIOutputCallbackStruct), true},
      {kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, sizeof(HostCallbackInfo), true},
      {kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, sizeof(AURenderCallbackStruct), true},
      {kIPlugAUProperty_PlugInObject, kAudioUnitScope_Global, sizeof(void*), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prop);
    // Start values that match no expected size, so a handler that succeeds without filling in the
    // size is noticed.
    UInt32 size = 12345;
    Boolean writable = 7;
    ASSERT_EQ(IPlugAU::AUMethodGetPropertyInfo(inst.Self(), c.prop, c.scope, 0, &size, &writable), noErr);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(writable != 0, c.writable);
  }
  // Element 4 is the first index past the four parameters. The call passes null for both results,
  // so the status alone has to carry the answer.
  EXPECT_EQ(IPlugAU::AUMethodGetPropertyInfo(inst.Self(), kAudioUnitProperty_ParameterInfo, 0, 4, nullptr, nullptr),
            kAudioUnitErr_InvalidParameter);
  // Text values exist only for stepped parameters with texts.
  EXPECT_EQ(IPlugAU::AUMethodGetPropertyInfo(inst.Self(), kAudioUnitProperty_ParameterValueStrings, 0, kRate,
                                             nullptr, nullptr),
            kAudioUnitErr_InvalidProperty);
}

TEST(AUProperties, IdentityChannelsLatencyPresetsAndMidiOutput) {
  Instance inst;
  AUChannelInfo channels{};
  // The list "2-2" becomes a single pair of input and output counts.
  ASSERT_EQ(inst.Get(kAudioUnitProperty_SupportedNumChannels, channels), noErr);
  EXPECT_EQ(channels.inChannels, 2);
  EXPECT_EQ(channels.outChannels, 2);

  Float64 latency = -1;
  ASSERT_EQ(inst.Get(kAudioUnitProperty_Latency, latency), noErr);
  EXPECT_EQ(latency, 0.0);

  UInt32 elements = 0;
  ASSERT_EQ(inst.Get(kAudioUnitProperty_ElementCount, elements, kAudioUnitScope_Output), noErr);
  EXPECT_EQ(elements, 1u);

  // The one unfilled slot was pruned at open.
  EXPECT_EQ(inst.Plug().NPresets(), 0);
  // No presets means an empty array, not a null one. The caller owns the array and releases it.
  CFArrayRef presets = nullptr;
  ASSERT_EQ(inst.Get(kAudioUnitProperty_FactoryPresets, presets), noErr);
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(presets->Count(), 0);
  CFRelease(presets);

  CFArrayRef names = nullptr;
  // The answer is an array with one name per MIDI output; this plug-in has one.
  ASSERT_EQ(inst.Get(kAudioUnitProperty_MIDIOutputCallbackInfo, names), noErr);
  ASSERT_EQ(names->Count(), 1);
  EXPECT_EQ(cf::As<cf::String>(names->At(0))->Str(), "midiOut");
  CFRelease(names);

  void* object = nullptr;
  ASSERT_EQ(inst.Get(kIPlugAUProperty_PlugInObject, object), noErr);
  // The property hands out a void pointer, so it is compared with the IPlugAU base address, the
  // type a reader would cast it back to.
  EXPECT_EQ(object, static_cast<IPlugAU*>(&inst.Plug()));
  EXPECT_EQ(IPlugAU::FromBlock(inst.Self()), static_cast<IPlugAU*>(&inst.Plug()));
}

TEST(AUProperties, PresetSlotsBeforePruning) {
  // Built directly and not in an instance block, because opening a block already prunes and would
  // hide the unfilled slot.
  auto* plug = new TestPlug();
  EXPECT_EQ(plug->NPresets(), 1);
  EXPECT_STREQ(plug->GetCurrentPresetName(), "");
  // Removes the slot because nothing ever filled it, which takes the count from 1 to 0.
  plug->PruneUninitializedPresets();
  EXPECT_EQ(plug->NPresets(), 0);
  delete plug;
}

TEST(AUProperties, CocoaViewNamesTheBundleAndTheFactoryClass) {
  Instance inst;
  AudioUnitCocoaViewInfo info{};
  // The answer holds two objects that now belong to the caller: the bundle location and the class
  // name. Both are released at the end.
  ASSERT_EQ(inst.Get(kAudioUnitProperty_CocoaUI, info), noErr);
  EXPECT_EQ(info.mCocoaAUViewClass[0]->Str(), "Test_View");
  struct stat st {};
  // The location has to exist on disk and be a directory, since a host loads the view's bundle
  // from it.
  ASSERT_EQ(stat(info.mCocoaAUViewBundleLocation->Path(), &st), 0) << info.mCocoaAUViewBundleLocation->Path();
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  CFRelease(info.mCocoaAUViewBundleLocation);
  CFRelease(info.mCocoaAUViewClass[0]);
}

// A host may load the bundle through a link: the location is the directory
// of the file linked to. A failed allocation on the way leaves nothing
// allocated, the resolved path included (which the leak checker sees).
TEST(AUProperties, TheBundleDirectoryResolvesLinksAndLeaksNothingWhenAnAllocationFails) {
  namespace fs = std::filesystem;
  // mkdtemp replaces the X characters in place, so afterwards this same string holds the name of
  // the directory it made.
  std::string pattern = (fs::temp_directory_path() / "bundle-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  const fs::path contents = root / "Ondulis.component" / "Contents" / "a directory with a longer name";
  fs::create_directories(contents);
  std::ofstream(contents / "module.so") << "module";
  fs::create_symlink(contents / "module.so", root / "m");  // shorter than what it links to
  const std::string link = (root / "m").string();
  // The temporary directory may itself lie behind a link, so the expected path is resolved as
  // well.
  const std::string expected = fs::canonical(contents).string();

  // Fails allocation 0, then 1, and so on, until a run ends before reaching the chosen one. If the
  // call allocates three times, runs 0 to 2 fail and run 3 succeeds and ends the loop, so no count
  // has to be kept up to date here.
  for (long failAt = 0;; ++failAt) {
    std::string directory;
    bool threw = false;
    alloc_counter::Start(failAt);
    try {
      directory = IPlugAU::BundleDirectory(link.c_str());
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    // Stopped before any expectation, so allocations made by the test framework are neither
    // counted nor made to fail.
    const alloc_counter::Counts counts = alloc_counter::Stop();
    if (!counts.mFailed) {
      EXPECT_FALSE(threw);
      EXPECT_EQ(directory, expected);
      break;
    }
    EXPECT_TRUE(threw) << "allocation " << failAt;
    // Allocations and frees have to balance once the exception has left the call. The successful
    // run is not compared this way, because its result still holds memory.
    EXPECT_EQ(counts.mAllocs, counts.mFrees) << "allocation " << failAt;
  }
  // Removes the link, the module file and the directories together, as they all lie below root.
  fs::remove_all(root);
}

// Whichever allocation fails while the unit builds an answer, the call
// reports it and leaves no object behind; without failures the answer is whole.
TEST(AUProperties, AFailedAllocationLeaksNoObject) {
  Instance inst;
  // One buffer large enough and suitably aligned for each kind of answer, so the loop can treat
  // all the properties alike.
  union Answer {
    CFTypeRef mObject;
    AudioUnitParameterInfo mParamInfo;
    AudioUnitCocoaViewInfo mViewInfo;
  };
  struct Case {
    const char* what;
    AudioUnitPropertyID prop;
    AudioUnitElement elem;
    std::function<void(const Answer&)> release;
  };
  // For properties whose whole answer is one object pointer.
  const auto object = [](const Answer& a) { CFRelease(a.mObject); };
  // Each case names the property, the element (a parameter index where needed) and how to release
  // what a successful call returns. Rate is chosen because its Hz label adds a second string, and
  // Length because it has several texts.
  const Case cases[] = {
      {"class info", kAudioUnitProperty_ClassInfo, 0, object},
      {"parameter info with a unit name", kAudioUnitProperty_ParameterInfo, kRate,
       [](const Answer& a) {
         // The answer holds two separate objects, and both belong to the caller.
         CFRelease(a.mParamInfo.cfNameString);
         CFRelease(a.mParamInfo.unitName);
       }},
      {"value strings", kAudioUnitProperty_ParameterValueStrings, kLength, object},
      {"MIDI output names", kAudioUnitProperty_MIDIOutputCallbackInfo, 0, object},
      {"Cocoa view", kAudioUnitProperty_CocoaUI, 0,
       [](const Answer& a) {
         CFRelease(a.mViewInfo.mCocoaAUViewBundleLocation);
         CFRelease(a.mViewInfo.mCocoaAUViewClass[0]);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UInt32 size = 0;
    // Asks for the size first, as a host would, and offers exactly that much below.
    ASSERT_EQ(IPlugAU::AUMethodGetPropertyInfo(inst.Self(), c.prop, kAudioUnitScope_Global, c.elem, &size, nullptr),
              noErr);
    for (long failAt = 0;; ++failAt) {
      // Cleared for each attempt, so nothing from an earlier failed run can be released by
      // mistake.
      Answer answer{};
      UInt32 ioSize = size;
      alloc_counter::Start(failAt);
      const OSStatus result =
          IPlugAU::AUMethodGetProperty(inst.Self(), c.prop, kAudioUnitScope_Global, c.elem, &answer, &ioSize);
      const alloc_counter::Counts counts = alloc_counter::Stop();
      // The chosen number lay beyond the last allocation, so this run is the normal one: its
      // answer must be complete, and is released before the next case.
      if (!counts.mFailed) {  // every allocation of the call succeeded
        ASSERT_EQ(result, noErr);
        c.release(answer);
        break;
      }
      // The handler is called across a C interface, so an exception must not escape it: running
      // out of memory has to come back as a status.
      ASSERT_EQ(result, kAudio_MemFullError) << "allocation " << failAt;
      // An object made before the failing allocation would show up here as one allocation without
      // its free.
      EXPECT_EQ(counts.mAllocs, counts.mFrees) << "allocation " << failAt;
    }
  }
}

TEST(AUParameters, ListInfoAndValueStrings) {
  Instance inst;
  // 9 is not a valid index, so an entry the handler did not write cannot pass for a right one.
  AudioUnitParameterID ids[4] = {9, 9, 9, 9};
  UInt32 size = sizeof ids;
  ASSERT_EQ(IPlugAU::AUMethodGetProperty(inst.Self(), kAudioUnitProperty_ParameterList, 0, 0, ids, &size), noErr);
  EXPECT_EQ(size, sizeof ids);
  for (UInt32 i = 0; i < 4; ++i) EXPECT_EQ(ids[i], i);

  struct Case {
    EParam idx;
    const char* name;
    UInt32 unit;
    const char* unitName;  // null: none
    float min, max, def;
    bool hasStrings;
  };
  // Only Rate reports a custom unit with its label; the "%" of Count and the "bars" of Length are
  // not passed on. Length and Switch have texts for their values, while Count is stepped but has
  // none. Limits are floats in this interface, so 0.1 has to be compared as 0.1f.
  const Case cases[] = {
      {kCount, "Count", kAudioUnitParameterUnit_Indexed, nullptr, 0, 100, 100, false},
      {kRate, "Rate", kAudioUnitParameterUnit_CustomUnit, "Hz", 0.1f, 30, 1, false},
      {kLength, "Length", kAudioUnitParameterUnit_Indexed, nullptr, 0, 4, 2, true},
      {kSwitch, "Switch", kAudioUnitParameterUnit_Boolean, nullptr, 0, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioUnitParameterInfo info{};
    // For this property the element number is the parameter index, not a bus.
    ASSERT_EQ(inst.Get(kAudioUnitProperty_ParameterInfo, info, kAudioUnitScope_Global, c.idx), noErr);
    EXPECT_STREQ(info.name, c.name);
    // The name is delivered twice, as a fixed character array and as a string object, and both
    // must agree.
    EXPECT_EQ(info.cfNameString->Str(), c.name);
    EXPECT_EQ(info.unit, c.unit);
    if (c.unitName) {
      ASSERT_NE(info.unitName, nullptr);
      EXPECT_EQ(info.unitName->Str(), c.unitName);
    } else {
      EXPECT_EQ(info.unitName, nullptr);
    }
    EXPECT_EQ(info.minValue, c.min);
    EXPECT_EQ(info.maxValue, c.max);
    EXPECT_EQ(info.defaultValue, c.def);
    EXPECT_EQ((info.flags & kAudioUnitParameterFlag_ValuesHaveStrings) != 0, c.hasStrings);
    EXPECT_NE(info.flags & kAudioUnitParameterFlag_IsWritable, 0u);
    // This flag tells the host that it has to release the name object, which the test does below.
    EXPECT_NE(info.flags & kAudioUnitParameterFlag_CFNameRelease, 0u);
    CFRelease(info.cfNameString);
    CFRelease(info.unitName);
  }

  CFArrayRef texts = nullptr;
  ASSERT_EQ(inst.Get(kAudioUnitProperty_ParameterValueStrings, texts, kAudioUnitScope_Global, kLength), noErr);
  const char* expected[] = {"1/32", "1/16", "1/4", "1/2", "1 bar"};
  ASSERT_EQ(texts->Count(), 5);
  // The texts come in value order: entry 2, "1/4", is the text for the value 2.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cf::As<cf::String>(texts->At(i))->Str(), expected[i]);
  CFRelease(texts);
}

TEST(AUParameters, SetSnapsNotifiesOnTheCallingThreadAndQueuesForTheEditor) {
  Instance inst;
  TestPlug& plug = inst.Plug();
  // Count moves in whole steps, so 41.6 is stored as 42. The last argument is the frame offset,
  // which must reach the plug-in unchanged.
  ASSERT_EQ(IPlugAU::AUMethodSetParameter(inst.Self(), kCount, kAudioUnitScope_Global, 0, 41.6f, 12), noErr);
  Float32 v = 0;
  ASSERT_EQ(IPlugAU::AUMethodGetParameter(inst.Self(), kCount, kAudioUnitScope_Global, 0, &v), noErr);
  EXPECT_EQ(v, 42.0f);
  // The notification is already there without any timer tick, so it was made during the call
  // itself.
  ASSERT_EQ(plug.mParamChanges.size(), 1u);
  EXPECT_EQ(plug.mParamChanges[0].mIdx, kCount);
  EXPECT_EQ(plug.mParamChanges[0].mSource, kHost);
  EXPECT_EQ(plug.mParamChanges[0].mOffset, 12);

  // Refused: not finite, unknown parameter, wrong scope. Nothing changes.
  EXPECT_NE(IPlugAU::AUMethodSetParameter(inst.Self(), kCount, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0),
            noErr);
  // Index 4 equals kNumParams and is the first one out of range.
  EXPECT_EQ(IPlugAU::AUMethodSetParameter(inst.Self(), 4, 0, 0, 1.0f, 0), kAudioUnitErr_InvalidParameter);
  EXPECT_EQ(IPlugAU::AUMethodSetParameter(inst.Self(), kCount, kAudioUnitScope_Input, 0, 1.0f, 0),
            kAudioUnitErr_InvalidScope);
  // The value and the number of notifications are checked together, as a refused call may change
  // neither.
  EXPECT_EQ(plug.GetParam(kCount)->Value(), 42.0);
  EXPECT_EQ(plug.mParamChanges.size(), 1u);

  // The next 20 ms tick hands the value to the editor, then idles.
  EXPECT_TRUE(plug.mDelegateValues.empty());
  MainRunLoop::Get().Advance(IPlugAPIBase::kIdleTimerMs);
  ASSERT_EQ(plug.mDelegateValues.size(), 1u);
  EXPECT_EQ(plug.mDelegateValues[0].mIdx, kCount);
  EXPECT_EQ(plug.mDelegateValues[0].mValue, 42.0);
  // The entry is 1, not 0: one value had been handed out before idling began.
  EXPECT_EQ(plug.mIdleAfterDelegateValues, std::vector<size_t>{1});
  MainRunLoop::Get().Advance(IPlugAPIBase::kIdleTimerMs);
  EXPECT_EQ(plug.mDelegateValues.size(), 1u);
  // The second tick idles again but finds the queue empty, so the count it records is still 1.
  EXPECT_EQ(plug.mIdleAfterDelegateValues, (std::vector<size_t>{1, 1}));
}

TEST(AUParameters, OverflowingTheEditorQueueRefreshesEveryParameter) {
  Instance inst;
  TestPlug& plug = inst.Plug();
  // The loop makes one more change than kParamQueueSize without a tick in between, so the queue
  // cannot hold them all. The values cycle from 1 to 7 and stay within Rate's range.
  for (int i = 0; i <= IPlugAPIBase::kParamQueueSize; ++i)
    IPlugAU::AUMethodSetParameter(inst.Self(), kRate, 0, 0, 1.0f + static_cast<float>(i % 7), 0);
  MainRunLoop::Get().Advance(IPlugAPIBase::kIdleTimerMs);
  // The tick delivers one current value per parameter in index order, not the long series of
  // queued ones. Only Rate was changed, but after an overflow the queue can no longer say which
  // changes were lost.
  ASSERT_EQ(plug.mDelegateValues.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(plug.mDelegateValues[static_cast<size_t>(i)].mIdx, i);
    EXPECT_EQ(plug.mDelegateValues[static_cast<size_t>(i)].mValue, plug.GetParam(i)->Value());
  }
}

TEST(AUParameters, ScheduledEventsApplyLikeSet) {
  Instance inst;
  TestPlug& plug = inst.Plug();
  AudioUnitParameterEvent events[3]{};
  events[0].parameter = kCount;
  events[0].eventType = kParameterEvent_Immediate;
  // Frame offset 7, value 10.
  events[0].eventValues.immediate = {7, 10.0f};
  events[1].parameter = kRate;
  events[1].eventType = kParameterEvent_Ramped;
  // Starts at frame 5 and runs for 100 frames from 2 to 3. The wrapper does not follow the slope:
  // it sets the end value 3 at once and reports the start offset 5.
  events[1].eventValues.ramp = {5, 100, 2.0f, 3.0f};
  events[2].parameter = 99;
  events[2].eventType = kParameterEvent_Immediate;
  // The bad event is the last one. The two before it still take effect, and the call reports the
  // error.
  EXPECT_EQ(IPlugAU::AUMethodScheduleParameters(inst.Self(), events, 3), kAudioUnitErr_InvalidParameter);
  EXPECT_EQ(plug.GetParam(kCount)->Value(), 10.0);
  EXPECT_EQ(plug.GetParam(kRate)->Value(), 3.0);
  ASSERT_EQ(plug.mParamChanges.size(), 2u);
  EXPECT_EQ(plug.mParamChanges[0].mOffset, 7);
  EXPECT_EQ(plug.mParamChanges[1].mOffset, 5);
}

struct ListenerLog {
  struct Call {
    void* mRef;
    AudioUnit mUnit;
    AudioUnitPropertyID mProp;
    AudioUnitScope mScope;
  };
  // Static, so the record is shared by all instances and tests. A test has to clear it before
  // counting.
  static inline std::vector<Call> sCalls;
  static void Proc(void* ref, AudioUnit unit, AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement) {
    sCalls.push_back({ref, unit, prop, scope});
  }
  // Has the right signature but is never added as a listener, so it can show that removal compares
  // the function.
  static void Other(void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {}
};

TEST(AUListeners, AddRemoveAndRemoveWithUserData) {
  Instance inst;
  ListenerLog::sCalls.clear();
  // Only the addresses matter: they are the user data that tells two listeners with the same
  // function apart.
  int a = 0, b = 0;
  void* self = inst.Self();
  ASSERT_EQ(IPlugAU::AUMethodAddPropertyListener(self, kAudioUnitProperty_SampleRate, &ListenerLog::Proc, &a), noErr);
  ASSERT_EQ(IPlugAU::AUMethodAddPropertyListener(self, kAudioUnitProperty_SampleRate, &ListenerLog::Proc, &b), noErr);
  ASSERT_EQ(IPlugAU::AUMethodAddPropertyListener(self, kAudioUnitProperty_BypassEffect, &ListenerLog::Proc, &a),
            noErr);

  inst.Set(kAudioUnitProperty_SampleRate, Float64(48000), kAudioUnitScope_Output);
  // Both sample rate listeners are called in the order they were added, and the bypass listener is
  // not.
  ASSERT_EQ(ListenerLog::sCalls.size(), 2u);
  EXPECT_EQ(ListenerLog::sCalls[0].mRef, &a);
  EXPECT_EQ(ListenerLog::sCalls[1].mRef, &b);
  // The listener receives the component handle given at open, not the internal block, along with
  // the scope of the call that made the change.
  EXPECT_EQ(ListenerLog::sCalls[0].mUnit, inst.CI());
  EXPECT_EQ(ListenerLog::sCalls[0].mScope, kAudioUnitScope_Output);

  ListenerLog::sCalls.clear();
  // Function and user data must both match, so only the entry for a goes and b is still called.
  IPlugAU::AUMethodRemovePropertyListenerWithUserData(self, kAudioUnitProperty_SampleRate, &ListenerLog::Proc, &a);
  inst.Set(kAudioUnitProperty_SampleRate, Float64(44100));
  ASSERT_EQ(ListenerLog::sCalls.size(), 1u);
  EXPECT_EQ(ListenerLog::sCalls[0].mRef, &b);

  ListenerLog::sCalls.clear();
  IPlugAU::AUMethodRemovePropertyListener(self, kAudioUnitProperty_SampleRate, &ListenerLog::Other);  // not added
  // Without user data every entry for this property and function goes, whatever its reference. The
  // line before it must have no effect, because that function was never added.
  IPlugAU::AUMethodRemovePropertyListener(self, kAudioUnitProperty_SampleRate, &ListenerLog::Proc);
  inst.Set(kAudioUnitProperty_SampleRate, Float64(44100));
  EXPECT_TRUE(ListenerLog::sCalls.empty());
  // The bypass listener uses the same function but another property, so the removals above must
  // have left it in place.
  inst.Set(kAudioUnitProperty_BypassEffect, UInt32(1));
  ASSERT_EQ(ListenerLog::sCalls.size(), 1u);
  EXPECT_EQ(ListenerLog::sCalls[0].mProp, kAudioUnitProperty_BypassEffect);
}

// Collects the gesture and value events the unit sends to the host. The user data pointer is the
// object itself, which has to stay alive while events can arrive.
struct HostParamEvents {
  struct Event {
    UInt32 mKind;
    AudioUnitParameterID mId;
    float mValue;
  };
  std::vector<Event> mEvents;
  static void Proc(void* ud, UInt32 kind, AudioUnitParameterID id, AudioUnitParameterValue value) {
    static_cast<HostParamEvents*>(ud)->mEvents.push_back({kind, id, value});
  }
};

TEST(AUEditorCalls, ParameterFromTheEditorIsStoredNotifiedAndToldToTheHost) {
  Instance inst;
  TestPlug& plug = inst.Plug();
  HostParamEvents host;
  IPlugAUParameterEventListener listener{&HostParamEvents::Proc, &host};
  ASSERT_EQ(inst.Set(kIPlugAUProperty_ParameterEventListener, listener), noErr);

  plug.BeginInformHostOfParamChangeFromUI(kRate);
  // The editor sends positions from 0 to 1. Half of Rate's range is 0.1 + 0.5 * (30 - 0.1) =
  // 15.05.
  plug.SendParameterValueFromUI(kRate, 0.5);
  plug.EndInformHostOfParamChangeFromUI(kRate);
  EXPECT_DOUBLE_EQ(plug.GetParam(kRate)->Value(), 15.05);
  ASSERT_EQ(plug.mParamChanges.size(), 1u);
  EXPECT_EQ(plug.mParamChanges[0].mSource, kUI);
  // A change from the editor belongs to no frame of a block, which the offset -1 expresses.
  EXPECT_EQ(plug.mParamChanges[0].mOffset, -1);
  // Begin, value and end arrive as three events in that order, so a host can group them as one
  // gesture.
  ASSERT_EQ(host.mEvents.size(), 3u);
  EXPECT_EQ(host.mEvents[0].mKind, kIPlugAUParameterEvent_BeginGesture);
  EXPECT_EQ(host.mEvents[1].mKind, kIPlugAUParameterEvent_ValueChange);
  EXPECT_EQ(host.mEvents[1].mId, static_cast<UInt32>(kRate));
  // The host interface carries floats, so this compares at float precision, while the stored value
  // above is checked as a double.
  EXPECT_FLOAT_EQ(host.mEvents[1].mValue, 15.05f);
  EXPECT_EQ(host.mEvents[2].mKind, kIPlugAUParameterEvent_EndGesture);
  // Editor changes do not come back to the editor through the queue.
  MainRunLoop::Get().Advance(IPlugAPIBase::kIdleTimerMs);
  EXPECT_TRUE(plug.mDelegateValues.empty());
}

TEST(AUEditorCalls, MessagesFromTheEditorArriveAtOnce) {
  Instance inst;
  TestPlug& plug = inst.Plug();
  const char payload[] = "abc";
  // Sends 3 bytes, which leaves out the terminating zero of the array. The message must be there
  // without a timer tick.
  plug.SendArbitraryMsgFromUI(3, kNoTag, 3, payload);
  ASSERT_EQ(plug.mMessages.size(), 1u);
  EXPECT_EQ(plug.mMessages[0].mTag, 3);
  EXPECT_EQ(plug.mMessages[0].mCtrlTag, -1);
  EXPECT_EQ(plug.mMessages[0].mData, "abc");
}

TEST(AUTimer, TicksForTheInstancesLifeAndStopsWithIt) {
  // Other timers may exist already, so the test compares with this count instead of expecting
  // fixed numbers.
  const int before = MainRunLoop::Get().NTimers();
  {
    Instance inst;
    EXPECT_EQ(MainRunLoop::Get().NTimers(), before + 1);
    MainRunLoop::Get().Advance(100);
    // At one tick every 20 ms, 100 ms give five idle calls.
    EXPECT_EQ(inst.Plug().mIdleAfterDelegateValues.size(), 5u);
  }
  EXPECT_EQ(MainRunLoop::Get().NTimers(), before);
  // A timer that outlived its instance would now call into a destroyed object.
  MainRunLoop::Get().Advance(100);  // nothing left to call
}

}  // namespace
