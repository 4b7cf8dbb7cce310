// The plug-in as a host meets it: the factory, the instance block, the
// selector table, presets, the Cocoa view and the saved state through the
// class-information dictionary.
#include <gtest/gtest.h>

#include <thread>

#include "PluginFixture.h"
#include "au/AUTypes.h"
#include "plugin/Entry.h"
#include "plugin/StateChunk.h"
#include "wdl/byteio.h"

namespace ondulis {
namespace {

// One instance opened through the exported factory, as a host opens it.
class HostedInstance {
 public:
  // The block starts with the interface itself, so one pointer serves both as the table Open is
  // called through and as the self argument passed to it.
  HostedInstance() {
    const AudioComponentDescription desc{static_cast<OSType>(kComponentType), static_cast<OSType>(kSubtype),
                                         static_cast<OSType>(kManufacturer), 0, 0};
    mBlock = Ondulis_Factory(&desc);
    mInterface = static_cast<AudioComponentPlugInInterface*>(mBlock);
    // The host's handle is simply the address of an int owned by this object, so it stays valid
    // until the destructor has closed the block.
    EXPECT_EQ(mInterface->Open(mBlock, reinterpret_cast<AudioComponentInstance>(&mHostHandle)), noErr);
  }
  // Close runs when the instance leaves scope, so a reference obtained from Plugin() must not
  // outlive this object.
  ~HostedInstance() { EXPECT_EQ(mInterface->Close(mBlock), noErr); }

  Ondulis& Plugin() {
    // FromBlock steps over the block's header to the object behind it. The downcast holds because
    // the factory's blocks are opened with an Ondulis inside.
    return *static_cast<Ondulis*>(iplug::IPlugAU::FromBlock(mBlock));
  }
  AudioComponentMethod Lookup(SInt16 selector) { return mInterface->Lookup(selector); }

  // Lookup returns an untyped method, so the cast must name the signature that belongs to the
  // selector. The size goes in as the room available in out. For Core Foundation types the caller
  // receives a reference and has to release it.
  template <typename T>
  OSStatus Get(AudioUnitPropertyID prop, T& out) {
    UInt32 size = sizeof(T);
    const auto get = reinterpret_cast<AudioUnitGetPropertyProc>(Lookup(kAudioUnitGetPropertySelect));
    return get(mBlock, prop, kAudioUnitScope_Global, 0, &out, &size);
  }
  // The property call gets the address of value, so for a dictionary it sees a pointer to the
  // reference and not the dictionary itself.
  template <typename T>
  OSStatus Set(AudioUnitPropertyID prop, const T& value) {
    const auto set = reinterpret_cast<AudioUnitSetPropertyProc>(Lookup(kAudioUnitSetPropertySelect));
    return set(mBlock, prop, kAudioUnitScope_Global, 0, &value, sizeof(T));
  }

 private:
  int mHostHandle = 0;
  void* mBlock = nullptr;
  AudioComponentPlugInInterface* mInterface = nullptr;
};

TEST(Entry, LookupAnswersExactlyTheAudioUnitSelectors) {
  HostedInstance inst;
  for (SInt16 sel : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17, 18})
    EXPECT_NE(inst.Lookup(sel), nullptr) << sel;
  // The refused numbers cover the gaps at 8, 12 and 13, both ends of the range, a negative value
  // and values above 255. A lookup that kept just the low byte would mistake 0x101 for selector 1.
  for (SInt16 sel : {0, 8, 12, 13, 19, 20, 21, 0x101, 0x102, -1, 300})
    EXPECT_EQ(inst.Lookup(sel), nullptr) << sel;
}

TEST(Entry, TheObjectSitsAfterTheEightHeaderFieldsAndOffersNoPresets) {
  HostedInstance inst;
  Ondulis& p = inst.Plugin();
  EXPECT_EQ(p.NPresets(), 0);
  EXPECT_STREQ(p.GetPluginName(), kPluginName);
  CFArrayRef presets = nullptr;
  // Two answers are accepted: the property may be refused, or it may give an array with no
  // entries, which then belongs to the caller.
  if (inst.Get(kAudioUnitProperty_FactoryPresets, presets) == noErr) {
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(presets->Count(), 0);
    CFRelease(presets);
  }
}

TEST(Entry, TheCocoaViewIsNamedAfterTheViewFactory) {
  HostedInstance inst;
  AudioUnitCocoaViewInfo info{};
  ASSERT_EQ(inst.Get(kAudioUnitProperty_CocoaUI, info), noErr);
  // This has to be an ASSERT, because the next check calls through the pointer. The class name and
  // the bundle location are two separate references, each released at the end.
  ASSERT_NE(info.mCocoaAUViewClass[0], nullptr);
  EXPECT_EQ(info.mCocoaAUViewClass[0]->Str(), kViewFactoryClassName);
  ASSERT_NE(info.mCocoaAUViewBundleLocation, nullptr);
  EXPECT_STRNE(info.mCocoaAUViewBundleLocation->Path(), "");
  CFRelease(info.mCocoaAUViewClass[0]);
  CFRelease(info.mCocoaAUViewBundleLocation);
}

// A block holds at most one object: closing one that was never opened
// destroys nothing (its memory is filled with garbage, as raw memory may
// be), and a second open leaves the first object as it was.
TEST(Entry, CloseWithoutOpenDestroysNothingAndASecondOpenIsRefused) {
  const AudioComponentDescription desc{};
  void* unopened = Ondulis_Factory(&desc);
  ASSERT_NE(unopened, nullptr);
  // The fill starts behind the header, so the function pointers that Close is reached through
  // survive. A destructor run on these bytes would follow garbage pointers.
  std::memset(static_cast<unsigned char*>(unopened) + iplug::IPlugAU::kBlockHeaderSize, 0xA5, sizeof(Ondulis));
  EXPECT_EQ(static_cast<AudioComponentPlugInInterface*>(unopened)->Close(unopened), noErr);

  HostedInstance inst;
  // Mix 42 and the pending curve set mark the first object: one constructed anew would show Mix
  // 100 and nothing pending.
  SetParam(inst.Plugin(), EParam::Mix, 42);
  HandOff(inst.Plugin(), *MakePolyline({{0, 70}, {50, 10}, {100, 70}}));
  int otherHandle = 0;
  // This goes from the object back to its block, the reverse of FromBlock, and relies on the
  // object lying exactly kBlockHeaderSize bytes behind the block's start.
  void* block = static_cast<unsigned char*>(static_cast<void*>(&inst.Plugin())) - iplug::IPlugAU::kBlockHeaderSize;
  EXPECT_NE(static_cast<AudioComponentPlugInInterface*>(block)->Open(
                block, reinterpret_cast<AudioComponentInstance>(&otherHandle)),
            noErr);
  EXPECT_EQ(inst.Plugin().GetParam(EParam::Mix)->Value(), 42);
  EXPECT_TRUE(OndulisInspector::PendingReady(inst.Plugin()));
  // The refused open must not have replaced the handle stored by the first one either.
  EXPECT_NE(inst.Plugin().GetComponentInstance(), reinterpret_cast<AudioComponentInstance>(&otherHandle));
}

TEST(Entry, MakePluginInstancePlacesTheObjectInGivenMemoryOrOnTheHeap) {
  // Construction in place needs storage with both the size and the alignment of the object.
  alignas(alignof(Ondulis)) static unsigned char memory[sizeof(Ondulis)];
  Ondulis* placed = MakePluginInstance(memory);
  EXPECT_EQ(static_cast<void*>(placed), static_cast<void*>(memory));
  // The object's memory is static and cannot be freed, so its destructor is run by
  // InstanceDestruct, while the heap object below is ended with delete.
  InstanceDestruct(memory);
  Ondulis* heap = MakePluginInstance(nullptr);
  ASSERT_NE(heap, nullptr);
  EXPECT_NE(static_cast<void*>(heap), static_cast<void*>(memory));
  delete heap;
}

TEST(Entry, TheOlderEntryOpensOnTheHeapOnceAndRefusesMidiEvents) {
  ComponentInstanceRecord record{nullptr};
  ComponentParameters open{};
  open.what = kComponentOpenSelect;
  open.paramSize = sizeof(intptr_t);
  // The open call carries the address of the instance record as its one parameter, and paramSize
  // gives the bytes of that parameter. The new object is then found in record.storage.
  open.params[0] = reinterpret_cast<intptr_t>(&record);
  ASSERT_EQ(Ondulis_Entry(&open, nullptr), noErr);
  ASSERT_NE(record.storage, nullptr);
  void* first = record.storage;
  EXPECT_EQ(Ondulis_Entry(&open, record.storage), kAudio_ParamError);  // a second object would replace the first
  EXPECT_EQ(record.storage, first);
  ComponentParameters midi{};
  midi.what = kMusicDeviceMIDIEventSelect;
  EXPECT_EQ(Ondulis_Entry(&midi, record.storage), badComponentSelector);
  ComponentParameters close{};
  close.what = kComponentCloseSelect;
  close.paramSize = sizeof(intptr_t);
  close.params[0] = reinterpret_cast<intptr_t>(&record);
  EXPECT_EQ(Ondulis_Entry(&close, record.storage), noErr);
}

// The caller owns the returned dictionary and must release it.
CFDictionaryRef ClassInfo(HostedInstance& inst) {
  CFPropertyListRef plist = nullptr;
  EXPECT_EQ(inst.Get(kAudioUnitProperty_ClassInfo, plist), noErr);
  return cf::As<cf::Dictionary>(plist);
}

// A copy of d with one key replaced (or removed when value is null).
cf::Dictionary* With(CFDictionaryRef d, const char* key, CFTypeRef value) {
  cf::Dictionary* copy = cf::Dictionary::Create();
  for (const char* k : {"version", "type", "subtype", "manufacturer", "name", "data"})
    if (d->Get(k)) copy->Set(k, d->Get(k));
  // The copy keeps its own reference, so the caller's is given up here. That lets a case pass the
  // result of Number::Create or Data::Create directly without leaking it.
  if (value) {
    copy->Set(key, value);
    CFRelease(value);
  } else {
    copy->Remove(key);
  }
  return copy;
}

TEST(Entry, ClassInfoRoundTripsAndForeignOrBrokenStatesAreRefused) {
  HostedInstance source;
  SetParam(source.Plugin(), EParam::Mix, 42);
  HandOff(source.Plugin(), *MakePolyline({{0, 70}, {50, 10}, {100, 70}}));
  std::vector<double> a(64), b(64);
  double* io[2] = {a.data(), b.data()};
  source.Plugin().ProcessBlock(io, io, 64);  // adopts the edited set, as a host's render would
  CFDictionaryRef saved = ClassInfo(source);
  ASSERT_NE(saved, nullptr);
  ASSERT_NE(saved->GetAs<cf::Data>("data"), nullptr);
  // The chunk is a 4-byte length, the curve block and seven doubles of 8 bytes. One curve takes
  // 1084 bytes and two take 2160, so the block is 8 bytes plus 1076 for each curve.
  EXPECT_EQ(saved->GetAs<cf::Data>("data")->Length(), 4 + 2160 + 56);
  EXPECT_EQ(saved->GetAs<cf::Number>("type")->GetSInt32(), kComponentType);
  EXPECT_EQ(saved->GetAs<cf::Number>("subtype")->GetSInt32(), kSubtype);
  EXPECT_EQ(saved->GetAs<cf::Number>("manufacturer")->GetSInt32(), kManufacturer);
  EXPECT_EQ(saved->GetAs<cf::Number>("version")->GetSInt32(), kPluginVersion);

  HostedInstance target;
  EXPECT_EQ(target.Set(kAudioUnitProperty_ClassInfo, static_cast<CFPropertyListRef>(saved)), noErr);
  EXPECT_EQ(target.Plugin().GetParam(EParam::Mix)->Value(), 42);
  CFDictionaryRef again = ClassInfo(target);
  const cf::Data* d1 = saved->GetAs<cf::Data>("data");
  const cf::Data* d2 = again->GetAs<cf::Data>("data");
  ASSERT_EQ(d1->Length(), d2->Length());
  EXPECT_EQ(std::memcmp(d1->Bytes(), d2->Bytes(), static_cast<size_t>(d1->Length())), 0);
  CFRelease(again);

  const cf::Data* data = saved->GetAs<cf::Data>("data");
  struct Case {
    const char* name;
    cf::Dictionary* dict;
  };
  // Each case changes one entry of a state that is otherwise accepted. The first cut keeps the
  // whole curve block but just three of the seven parameter values (24 bytes), while 900 bytes end
  // inside the block.
  const Case refused[] = {
      {"wrong type", With(saved, "type", cf::Number::Create(iplug::FourCC("aumf")))},
      {"wrong subtype", With(saved, "subtype", cf::Number::Create(kSubtype + 1))},
      {"wrong manufacturer", With(saved, "manufacturer", cf::Number::Create(kManufacturer - 1))},
      {"no data", With(saved, "data", nullptr)},
      {"no name", With(saved, "name", nullptr)},
      {"cut after the third value", With(saved, "data", cf::Data::Create(data->Bytes(), 4 + 2160 + 24))},
      {"cut inside the block", With(saved, "data", cf::Data::Create(data->Bytes(), 900))},
  };
  // A refused state leaves the instance as new: it saves the default chunk.
  WDL_HeapBuf defaults;
  ASSERT_TRUE(WriteStateChunk(*curve::MakeDefaultGraphState(), {100, 30, 2, 1, 0, 1, 0}, defaults));
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // A new instance for each case keeps one case's effects from reaching the next.
    HostedInstance fresh;
    EXPECT_EQ(fresh.Set(kAudioUnitProperty_ClassInfo, static_cast<CFPropertyListRef>(c.dict)),
              kAudioUnitErr_InvalidPropertyValue);
    // The changed copies stem from a state saved with Mix 42, so 100 shows that no parameter was
    // applied before the refusal.
    EXPECT_EQ(fresh.Plugin().GetParam(EParam::Mix)->Value(), 100);
    CFDictionaryRef after = ClassInfo(fresh);
    ASSERT_NE(after, nullptr);
    const cf::Data* kept = after->GetAs<cf::Data>("data");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(kept->Bytes(), kept->Bytes() + kept->Length()), Bytes(defaults));
    CFRelease(after);
    CFRelease(c.dict);
  }
  CFRelease(saved);
}

TEST(Notices, ModeAndShiftChangesOffTheMainThreadAreSentByTheNextIdleTick) {
  auto p = MakeOndulis();
  std::thread host([&] {
    SetParam(*p, EParam::Mode, 0);
    SetParam(*p, EParam::Shift, 12.5);
  });
  // Joining first makes the order certain: both changes are complete, and no idle tick has run
  // yet, so the shown values must still be the old ones.
  host.join();
  EXPECT_TRUE(OndulisInspector::ShownSynced(*p));
  EXPECT_EQ(OndulisInspector::ShownShift(*p), 0.0);
  p->OnIdle();
  EXPECT_FALSE(OndulisInspector::ShownSynced(*p));
  EXPECT_EQ(OndulisInspector::ShownShift(*p), 12.5);
  SetParam(*p, EParam::Mode, 1);  // on the main thread: at once
  EXPECT_TRUE(OndulisInspector::ShownSynced(*p));
}

}  // namespace
}  // namespace ondulis
