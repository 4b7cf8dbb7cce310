// The class-information dictionary: what a save writes and which restores
// are refused.
#include <gtest/gtest.h>

#include <functional>

#include "TestPlug.h"
#include "wdl/byteio.h"

using namespace testplug;

namespace {

// Saves an instance's state through the class-info property, changes it and sets it back, to pin
// down what a save holds and which restores are accepted. In the restore tests GetClassInfo yields
// a dictionary, a key or parameter is changed, SetClassInfo applies the dictionary, and the test
// plug-in's counters tell whether its load ran. GetClassInfo hands its caller a reference, so the
// tests end by releasing the dictionary. The last test checks the reference counting that this
// rests on.
CFDictionaryRef GetClassInfo(Instance& inst) {
  CFPropertyListRef plist = nullptr;
  EXPECT_EQ(inst.Get(kAudioUnitProperty_ClassInfo, plist), noErr);
  return cf::As<cf::Dictionary>(plist);
}

// Returns the status unchecked, since callers expect refusals as well as success; GetClassInfo
// fails the test itself on an error.
OSStatus SetClassInfo(Instance& inst, CFPropertyListRef plist) {
  return inst.Set(kAudioUnitProperty_ClassInfo, plist);
}

// An absent or wrongly typed entry records a failure that names the key and yields 0, so the test
// goes on without following a null pointer.
int32_t NumberAt(CFDictionaryRef d, const char* key) {
  const cf::Number* n = d->GetAs<cf::Number>(key);
  EXPECT_NE(n, nullptr) << key;
  return n ? n->GetSInt32() : 0;
}

TEST(ClassInfo, SaveWritesIdentityNameAndTheStateChunk) {
  Instance inst;
  inst.Plug().GetParam(kCount)->Set(55);
  CFDictionaryRef d = GetClassInfo(inst);
  ASSERT_NE(d, nullptr);
  // The exact count catches extra entries that the lookups below would not notice.
  EXPECT_EQ(d->Count(), 6);
  EXPECT_EQ(NumberAt(d, "version"), 2);
  EXPECT_EQ(NumberAt(d, "type"), FourCC("aufx"));
  EXPECT_EQ(NumberAt(d, "subtype"), FourCC("tstp"));
  EXPECT_EQ(NumberAt(d, "manufacturer"), FourCC("Mkr1"));
  ASSERT_NE(d->GetAs<cf::String>("name"), nullptr);
  EXPECT_EQ(d->GetAs<cf::String>("name")->Str(), "");
  const cf::Data* data = d->GetAs<cf::Data>("data");
  ASSERT_NE(data, nullptr);
  // Four parameters stored as 8-byte doubles, 32 bytes in all.
  ASSERT_EQ(data->Length(), 4 * 8);
  int pos = 0;
  // pos moves on with each read, through 0, 8, 16 and 24. Only the first value was changed, to 55.
  // v starts at -1, which matches none of the expected values, so a read that stores nothing is
  // caught.
  for (double expected : {55.0, 1.0, 2.0, 0.0}) {
    double v = -1;
    ASSERT_TRUE(WDL_GetLE(data->Bytes(), data->Length(), pos, v));
    EXPECT_EQ(v, expected);
  }
  EXPECT_EQ(d->RetainCount(), 1);  // the host's reference
  CFRelease(d);
}

// An instance with MIDI input must accept the type it wrote itself. The refusal table shows the
// other side: the same "aumf" is turned down by an instance without MIDI input.
TEST(ClassInfo, TypeFollowsMidiInput) {
  Instance inst(MakeConfig(/*midiIn=*/true));
  CFDictionaryRef d = GetClassInfo(inst);
  EXPECT_EQ(NumberAt(d, "type"), FourCC("aumf"));
  EXPECT_EQ(SetClassInfo(inst, d), noErr);
  CFRelease(d);
}

// A failing save is no error for the host: GetClassInfo still expects noErr, and the dictionary
// has the usual six entries less "data".
TEST(ClassInfo, NoDataWhenSaveFails) {
  Instance inst;
  inst.Plug().mSaveSucceeds = false;
  CFDictionaryRef d = GetClassInfo(inst);
  EXPECT_EQ(d->Get("data"), nullptr);
  EXPECT_EQ(d->Count(), 5);
  CFRelease(d);
}

TEST(ClassInfo, RoundTripRestoresValuesAndPushesThemToTheEditor) {
  Instance inst;
  TestPlug& plug = inst.Plug();
  plug.GetParam(kCount)->Set(12);
  plug.GetParam(kRate)->Set(7.25);
  plug.GetParam(kSwitch)->Set(1);
  CFDictionaryRef saved = GetClassInfo(inst);
  // Wipes the three changed values, so finding them again later can only be the work of the
  // restore.
  for (int i = 0; i < kNumParams; ++i) plug.GetParam(i)->SetToDefault();
  plug.mParamChanges.clear();

  ASSERT_EQ(SetClassInfo(inst, saved), noErr);
  EXPECT_EQ(plug.mLoads, 1);
  EXPECT_EQ(plug.GetParam(kCount)->Value(), 12);
  EXPECT_EQ(plug.GetParam(kRate)->Value(), 7.25);
  EXPECT_EQ(plug.GetParam(kSwitch)->Value(), 1);
  // Four changes for three edited parameters: the restore reports each parameter, whether or not
  // its value differs.
  EXPECT_EQ(plug.mParamChanges.size(), 4u);
  ASSERT_EQ(plug.mDelegateValues.size(), 4u);
  for (int i = 0; i < kNumParams; ++i) {
    EXPECT_EQ(plug.mDelegateValues[static_cast<size_t>(i)].mIdx, i);
    // The editor is sent values in the parameter's own units, such as 12 or 7.25, not scaled to
    // the range 0 to 1.
    EXPECT_EQ(plug.mDelegateValues[static_cast<size_t>(i)].mValue, plug.GetParam(i)->Value());
  }
  // Saving again gives the same bytes.
  CFDictionaryRef again = GetClassInfo(inst);
  const cf::Data* a = saved->GetAs<cf::Data>("data");
  const cf::Data* b = again->GetAs<cf::Data>("data");
  ASSERT_EQ(a->Length(), b->Length());
  EXPECT_EQ(std::memcmp(a->Bytes(), b->Bytes(), static_cast<size_t>(a->Length())), 0);
  CFRelease(saved);
  CFRelease(again);
}

// "version" must be there, but any value will do.
TEST(ClassInfo, VersionIsTakenWithAnyValue) {
  const cf::Object* values[] = {cf::Number::Create(7), cf::String::Create("2"), cf::Data::Create("v", 1),
                                cf::Array::Create()};
  for (const cf::Object* value : values) {
    Instance inst;
    TestPlug& plug = inst.Plug();
    plug.GetParam(kCount)->Set(33);
    cf::Dictionary* d = const_cast<cf::Dictionary*>(GetClassInfo(inst));
    d->Set("version", value);
    // The dictionary keeps its own reference after Set, so the one from Create is given up here.
    // Each value serves one pass of the loop only.
    CFRelease(value);
    // Differs from the saved 33, so a restore that reports success but changes nothing would be
    // seen.
    plug.GetParam(kCount)->Set(90);
    EXPECT_EQ(SetClassInfo(inst, d), noErr);
    EXPECT_EQ(plug.mLoads, 1);
    EXPECT_EQ(plug.GetParam(kCount)->Value(), 33);
    CFRelease(d);
  }
}

// A short chunk still reaches LoadState, which returns -1: a success.
TEST(ClassInfo, ShortChunkIsReportedAsSuccess) {
  Instance inst;
  cf::Dictionary* d = const_cast<cf::Dictionary*>(GetClassInfo(inst));
  // Four bytes are half of one double, where a full chunk has 32, so not even the first parameter
  // can be read from it.
  const cf::Data* shortData = cf::Data::Create("\0\0\0\0", 4);
  d->Set("data", shortData);
  CFRelease(shortData);
  EXPECT_EQ(SetClassInfo(inst, d), noErr);
  EXPECT_EQ(inst.Plug().mLoads, 1);
  EXPECT_EQ(inst.Plug().mLastLoadSize, 4);
  CFRelease(d);
}

// Each row starts from a freshly saved, valid dictionary and alters one thing, so a refusal can be
// put down to that change. The parameter is 10 when saved and 90 when the restore is tried; still
// reading 90 means nothing was applied. The last row leaves the dictionary alone and makes the
// load itself report failure.
TEST(ClassInfo, RefusedDictionariesAnswerInvalidPropertyValue) {
  using Edit = std::function<void(cf::Dictionary&)>;
  auto setNumber = [](const char* key, int32_t v) {
    // Captured by value, because the outer lambda's arguments are gone by the time the row's edit
    // runs.
    return [key, v](cf::Dictionary& d) {
      const cf::Number* n = cf::Number::Create(v);
      d.Set(key, n);
      CFRelease(n);
    };
  };
  auto setString = [](const char* key) {
    return [key](cf::Dictionary& d) {
      const cf::String* s = cf::String::Create("2");
      d.Set(key, s);
      CFRelease(s);
    };
  };
  auto remove = [](const char* key) { return [key](cf::Dictionary& d) { d.Remove(key); }; };
  struct Case {
    const char* what;
    Edit edit;
    bool loadRuns;
  };
  // The override is set as a pointer, so the zero has to live at least as long as the call that
  // reads it.
  static const int kZero = 0;
  const std::vector<Case> cases = {
      {"no version", remove("version"), false},
      {"no type", remove("type"), false},
      {"no subtype", remove("subtype"), false},
      {"no manufacturer", remove("manufacturer"), false},
      {"no name", remove("name"), false},
      {"no data", remove("data"), false},
      {"type as a string", setString("type"), false},
      {"name as a number", setNumber("name", 0), false},
      {"data as a number", setNumber("data", 0), false},
      {"music effect type", setNumber("type", FourCC("aumf")), false},
      {"other subtype", setNumber("subtype", FourCC("tstq")), false},
      {"other manufacturer", setNumber("manufacturer", FourCC("Mkr2")), false},
      {"load returns 0", [](cf::Dictionary&) {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Instance inst;
    TestPlug& plug = inst.Plug();
    plug.GetParam(kCount)->Set(10);
    cf::Dictionary* d = const_cast<cf::Dictionary*>(GetClassInfo(inst));
    c.edit(*d);
    plug.GetParam(kCount)->Set(90);
    plug.mParamChanges.clear();
    if (c.loadRuns) plug.mLoadResultOverride = &kZero;
    EXPECT_EQ(SetClassInfo(inst, d), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(plug.mLoads, c.loadRuns ? 1 : 0);
    // Holds for the failing load too: the editor hears of values only after a successful restore.
    EXPECT_TRUE(plug.mDelegateValues.empty());
    // Left out for the failing load, since the plug-in's own load has run by then and may have
    // changed parameters.
    if (!c.loadRuns) {
      EXPECT_EQ(plug.GetParam(kCount)->Value(), 90);
      EXPECT_TRUE(plug.mParamChanges.empty());
    }
    CFRelease(d);
  }
}

TEST(ClassInfo, NotADictionaryIsRefused) {
  Instance inst;
  const cf::Number* n = cf::Number::Create(1);
  EXPECT_EQ(SetClassInfo(inst, n), kAudioUnitErr_InvalidPropertyValue);
  EXPECT_EQ(SetClassInfo(inst, nullptr), kAudioUnitErr_InvalidPropertyValue);
  EXPECT_EQ(inst.Plug().mLoads, 0);
  CFRelease(n);
}

TEST(CFObjects, ContainersHoldTheirOwnReferences) {
  const cf::String* s = cf::String::Create("x");
  cf::Array* a = cf::Array::Create();
  cf::Dictionary* d = cf::Dictionary::Create();
  a->Append(s);
  d->Set("k", s);
  d->Set("k", s);  // replacing keeps one reference for the key
  // One reference from Create, one held by the array, one by the dictionary. The count then falls
  // to 2 with the array and to 1 with the removed key.
  EXPECT_EQ(s->RetainCount(), 3);
  CFRelease(a);
  EXPECT_EQ(s->RetainCount(), 2);
  d->Remove("k");
  EXPECT_EQ(s->RetainCount(), 1);
  EXPECT_EQ(d->Get("k"), nullptr);
  // Asking for the wrong type gives null and not a pointer to misread.
  EXPECT_EQ(cf::As<cf::Number>(s), nullptr);
  CFRelease(d);
  CFRelease(s);
}

}  // namespace
