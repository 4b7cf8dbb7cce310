// Parameter records: declaration, snapping and clamping, display texts,
// normalised values and the atomic value.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "iplug/IPlugParameter.h"

using iplug::IParam;

namespace {

// The kinds the plug-in declares, with the same ranges and steps.
enum class Kind { Mix, Smooth, Hz, Synced, Mode, Trigger };

// The arguments after the name are default, minimum, maximum and step, where given. Integer, enum
// and bool kinds pass no step and get 1.
void Declare(IParam& p, Kind kind) {
  switch (kind) {
    case Kind::Mix: p.InitInt("Mix", 100, 0, 100, "%"); break;
    case Kind::Smooth: p.InitDouble("Smooth", 30.0, 0.0, 100.0, 0.01, "%"); break;
    case Kind::Hz: p.InitDouble("HzFrequency", 1.0, 0.1, 30.0, 0.001, "Hz"); break;
    case Kind::Synced:
      // Values are indexes into the texts, so 14 texts give the range 0 to 13 and default 2 means
      // "1/4". The label shows only for a value without a text.
      p.InitEnum("SyncedFrequency", 2,
                 {"1/32", "1/16", "1/4", "1/2", "1 bar", "2 bars", "3 bars", "4 bars", "6 bars", "8 bars", "10 bars",
                  "12 bars", "14 bars", "16 bars"},
                 "bars");
      break;
    case Kind::Mode: p.InitEnum("Mode", 1, {"Hz", "Sync"}); break;
    case Kind::Trigger: p.InitBool("MIDI trigger", false); break;
  }
}

TEST(IParamDeclaration, KindsRangesDefaultsAndValues) {
  struct Case {
    Kind kind;
    IParam::EParamType type;
    double min, max, step, def;
    bool stepped;
    int nTexts;
  };
  // Expected results for Declare. A double has a step yet does not count as stepped: the step sets
  // its decimals, not its values.
  const Case cases[] = {
      {Kind::Mix, IParam::kTypeInt, 0, 100, 1, 100, true, 0},
      {Kind::Smooth, IParam::kTypeDouble, 0, 100, 0.01, 30, false, 0},
      {Kind::Hz, IParam::kTypeDouble, 0.1, 30, 0.001, 1, false, 0},
      {Kind::Synced, IParam::kTypeEnum, 0, 13, 1, 2, true, 14},
      {Kind::Mode, IParam::kTypeEnum, 0, 1, 1, 1, true, 2},
      {Kind::Trigger, IParam::kTypeBool, 0, 1, 1, 0, true, 2},
  };
  for (const Case& c : cases) {
    IParam p;
    Declare(p, c.kind);
    SCOPED_TRACE(p.GetName());
    EXPECT_EQ(p.Type(), c.type);
    EXPECT_EQ(p.GetMin(), c.min);
    EXPECT_EQ(p.GetMax(), c.max);
    EXPECT_EQ(p.GetStep(), c.step);
    EXPECT_EQ(p.GetDefault(), c.def);
    EXPECT_EQ(p.Value(), c.def);
    EXPECT_EQ(p.GetStepped(), c.stepped);
    EXPECT_EQ(p.NDisplayTexts(), c.nTexts);
  }
}

TEST(IParamDeclaration, EnumAndBoolTextsInValueOrder) {
  IParam synced, trigger;
  Declare(synced, Kind::Synced);
  Declare(trigger, Kind::Trigger);
  const char* expected[] = {"1/32", "1/16", "1/4", "1/2", "1 bar", "2 bars", "3 bars", "4 bars", "6 bars", "8 bars",
                            "10 bars", "12 bars", "14 bars", "16 bars"};
  for (int i = 0; i < 14; ++i) {
    EXPECT_STREQ(synced.GetDisplayText(i), expected[i]);
    EXPECT_EQ(synced.GetDisplayTextValue(i), i);
  }
  // One past the last text gives an empty string, not null.
  EXPECT_STREQ(synced.GetDisplayText(14), "");
  EXPECT_STREQ(trigger.GetDisplayText(0), "off");
  EXPECT_STREQ(trigger.GetDisplayText(1), "on");
  EXPECT_STREQ(trigger.GetName(), "MIDI trigger");
}

// The declared value is the default snapped and clamped; the default stays as declared.
TEST(IParamDeclaration, DefaultKeptValueConstrained) {
  IParam a, b, c;
  // Three texts allow values 0 to 2, so default 7 is reported unchanged while the value becomes 2.
  a.InitEnum("e", 7, {"x", "y", "z"});
  EXPECT_EQ(a.GetDefault(), 7);
  EXPECT_EQ(a.Value(), 2);
  b.InitDouble("d", -5.0, 0.1, 30.0, 0.001);
  EXPECT_EQ(b.GetDefault(), -5.0);
  EXPECT_EQ(b.Value(), 0.1);
  c.InitInt("i", 250, 0, 100);
  EXPECT_EQ(c.Value(), 100);
}

// The range is kept at least one step wide; with minimum equal to maximum, the linear mapping to
// 0..1 would divide by zero. For example, 5 to 5 with step 1 becomes 5 to 6.
TEST(IParamDeclaration, MaximumBelowMinPlusStepIsRaised) {
  IParam i, d, e, kept;
  i.InitInt("i", 5, 5, 5);
  EXPECT_EQ(i.GetMax(), 6);
  d.InitDouble("d", 0.0, 0.0, 0.005, 0.01);
  EXPECT_EQ(d.GetMax(), 0.01);
  e.InitEnum("e", 0, {"only"});
  EXPECT_EQ(e.GetMax(), 1);
  kept.InitDouble("k", 0.0, 0.0, 0.01, 0.01);  // exactly min + step stays
  EXPECT_EQ(kept.GetMax(), 0.01);
}

TEST(IParamSet, SnapsSteppedKindsAndClamps) {
  struct Case {
    Kind kind;
    double in;
    double out;
  };
  // Halves go up, so 2.5 becomes 3. Snapping comes before clamping: 13.6 rounds to 14, which is
  // over the maximum, and ends at 13.
  const Case cases[] = {
      {Kind::Mix, 2.5, 3},       {Kind::Mix, 2.49, 2},        {Kind::Mix, -1, 0},
      {Kind::Mix, 150, 100},     {Kind::Synced, 13.4, 13},    {Kind::Synced, 13.6, 13},
      {Kind::Synced, -0.4, 0},   {Kind::Trigger, 0.5, 1},     {Kind::Trigger, 0.49, 0},
      {Kind::Mode, 7, 1},        {Kind::Smooth, 12.3456, 12.3456},  // doubles are not snapped
      {Kind::Hz, 0.0, 0.1},      {Kind::Hz, 31, 30},
  };
  for (const Case& c : cases) {
    IParam p;
    Declare(p, c.kind);
    SCOPED_TRACE(std::string(p.GetName()) + " <- " + std::to_string(c.in));
    // Set must store the same result that Constrain answers.
    EXPECT_EQ(p.Constrain(c.in), c.out);
    p.Set(c.in);
    EXPECT_EQ(p.Value(), c.out);
  }
}

// NaN fails every comparison, so clamping alone may let it through. Set has to keep the old value;
// for SetNormalized the test asks only that the value stays finite.
TEST(IParamSet, NonFiniteValuesAreRefused) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (double v : bad) {
    IParam p;
    Declare(p, Kind::Smooth);
    p.Set(42.0);
    p.Set(v);
    EXPECT_EQ(p.Value(), 42.0);
    p.SetNormalized(v);
    EXPECT_TRUE(std::isfinite(p.Value()));
  }
}

TEST(IParamNormalized, LinearBothWaysAndSnappedOnSet) {
  IParam hz, mix;
  Declare(hz, Kind::Hz);
  Declare(mix, Kind::Mix);
  EXPECT_DOUBLE_EQ(hz.ToNormalized(0.1), 0.0);
  EXPECT_DOUBLE_EQ(hz.ToNormalized(30.0), 1.0);
  // The middle of 0.1 to 30 is 0.1 + 0.5 * 29.9 = 15.05.
  EXPECT_DOUBLE_EQ(hz.ToNormalized(15.05), 0.5);
  EXPECT_DOUBLE_EQ(hz.FromNormalized(0.5), 15.05);
  EXPECT_EQ(hz.ToNormalized(100.0), 1.0);  // clamped
  EXPECT_EQ(hz.FromNormalized(-1.0), 0.1);
  // 0.333 maps to 33.3 and snaps to 33, so reading the normalised value gives 0.33, not what was
  // set.
  mix.SetNormalized(0.333);
  EXPECT_EQ(mix.Value(), 33);
  EXPECT_DOUBLE_EQ(mix.GetNormalized(), 0.33);
}

TEST(IParamDisplay, TextsWholeNumbersAndStepDecimals) {
  struct Case {
    Kind kind;
    double value;
    const char* text;
    const char* withLabel;
  };
  // Whole-number kinds round halves up before formatting: 2.5 shows as 3, where printf's usual
  // rounding to even would give 2. The double 0.125 is an exact tie left to formatting, hence
  // "0.12".
  const Case cases[] = {
      {Kind::Mix, 100, "100", "100 %"},
      {Kind::Mix, 42.6, "43", "43 %"},
      {Kind::Smooth, 30, "30.00", "30.00 %"},
      {Kind::Smooth, 0.125, "0.12", "0.12 %"},
      {Kind::Smooth, -0.001, "0.00", "0.00 %"},  // no "-0.00"
      {Kind::Hz, 1, "1.000", "1.000 Hz"},
      {Kind::Hz, 0.1, "0.100", "0.100 Hz"},
      {Kind::Synced, 4, "1 bar", "1 bar"},  // a declared text takes no label
      {Kind::Synced, 2, "1/4", "1/4"},
      {Kind::Synced, 2.5, "3", "3 bars"},  // no text for exactly 2.5: step 1 rounds
      {Kind::Mode, 0, "Hz", "Hz"},
      {Kind::Mode, 1, "Sync", "Sync"},
      {Kind::Trigger, 1, "on", "on"},
      {Kind::Trigger, 0, "off", "off"},
  };
  for (const Case& c : cases) {
    IParam p;
    Declare(p, c.kind);
    SCOPED_TRACE(std::string(p.GetName()) + " " + std::to_string(c.value));
    WDL_String s;
    // The text is for the value passed in, not the parameter's own. The second call reuses the
    // string, so GetDisplay must replace its contents rather than append.
    p.GetDisplay(c.value, s);
    EXPECT_STREQ(s.Get(), c.text);
    p.GetDisplay(c.value, s, true);
    EXPECT_STREQ(s.Get(), c.withLabel);
  }
}

TEST(IParamDisplay, DecimalsFollowTheStep) {
  // The decimals are those needed to write the step: 0.25 takes two, 0.5 one, 2.0 none. The number
  // itself is not snapped, so 0.2 with step 0.25 shows as "0.20".
  const std::pair<double, const char*> cases[] = {{0.5, "0.2"}, {0.25, "0.20"}, {2.0, "0"}, {0.1, "0.2"}};
  for (auto [step, text] : cases) {
    IParam p;
    p.InitDouble("d", 0.0, 0.0, 10.0, step);
    WDL_String s;
    p.GetDisplay(0.2, s);
    EXPECT_STREQ(s.Get(), text) << "step " << step;
  }
}

// A reader on another thread only ever sees values that were stored.
TEST(IParamThreads, ValueIsNeverTorn) {
  IParam p;
  // The wide range and the double kind ensure that neither test value is clamped or snapped, so
  // reads can be compared exactly.
  p.InitDouble("d", 0.0, -1e300, 1e300, 0.001);
  const double a = 1.0 / 3.0, b = -12345.678901234;
  // Stored before the thread starts; otherwise the first read could return the default 0 and be
  // taken for a torn value.
  p.Set(a);
  std::atomic<bool> reading{false}, done{false};
  std::thread writer([&] {
    while (!reading) std::this_thread::yield();  // overlap the reads, however the threads are scheduled
    for (int i = 0; i < 200000; ++i) p.Set(i % 2 ? a : b);
    done = true;
  });
  long reads = 0;
  bool torn = false;
  double seen = 0.0;
  reading = true;
  // Testing at the end guarantees at least one read even if the writer finishes first. A torn
  // value stops the loop at once, so seen still holds it for the failure message.
  do {
    seen = p.Value();
    torn = !(seen == a || seen == b);
    ++reads;
  } while (!torn && !done);
  // Join comes before the checks, since destroying a thread that is still joinable ends the
  // program.
  writer.join();
  EXPECT_FALSE(torn) << seen;
  EXPECT_GT(reads, 0);
}

}  // namespace
