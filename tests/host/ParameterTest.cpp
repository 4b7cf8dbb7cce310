// --param resolves against what the plug-in itself reports through
// ParameterInfo and ParameterValueStrings.
#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "host/Parameters.h"

namespace ondulis::host::test {
namespace {

// Opens the built module for each test, so every test body works with a host of its own.
class Parameters : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    mHost = AudioUnitHost::Open(kModulePath, error);
    // GoogleTest skips the test body after a fatal failure in SetUp, which is why the tests use
    // mHost without checking it for null.
    ASSERT_TRUE(mHost) << error;
  }
  std::unique_ptr<AudioUnitHost> mHost;
};

// The order matters as well as the names: the fixed indices below, and the IDs 0 to 6 in the next
// table, follow it.
TEST_F(Parameters, TheHostLearnsTheSevenByName) {
  std::vector<std::string> names;
  for (const ParameterDesc& p : mHost->Parameters()) names.push_back(p.mName);
  EXPECT_EQ(names, (std::vector<std::string>{"Mix", "Smooth", "SyncedFrequency", "HzFrequency", "Shift", "Mode",
                                             "MIDI trigger"}));
  const ParameterDesc& synced = mHost->Parameters()[2];
  // Fatal, because index 13 is read below.
  ASSERT_EQ(synced.mValueStrings.size(), 14u);
  // A text's index is the parameter value it stands for, so SyncedFrequency=1/16 resolves to 1.
  EXPECT_EQ(synced.mValueStrings[1], "1/16");
  EXPECT_EQ(synced.mValueStrings[13], "16 bars");
  EXPECT_EQ(mHost->Parameters()[5].mValueStrings, (std::vector<std::string>{"Hz", "Sync"}));
}

struct GoodCase {
  const char* mAssignment;
  AudioUnitParameterID mID;
  float mValue;
};

// Each assignment is resolved, set on the plug-in and read back. A value can be a listed text or a
// plain number: "16 bars" becomes index 13, while "4" is taken as 4. 1e-320 is in range as a
// double but far below the smallest float, so it arrives as 0.
TEST_F(Parameters, NamesWithNumbersOrValueTextsReachThePlugin) {
  const GoodCase cases[] = {
      {"Mix=50", 0, 50.0f},
      {"Smooth=12.5", 1, 12.5f},
      {"SyncedFrequency=1/16", 2, 1.0f},
      {"SyncedFrequency=16 bars", 2, 13.0f},
      {"SyncedFrequency=4", 2, 4.0f},
      {"HzFrequency=0.25", 3, 0.25f},
      // The documented ends, and tiny values a double holds only as subnormals.
      {"HzFrequency=0.1", 3, 0.1f},
      {"HzFrequency=30", 3, 30.0f},
      {"Smooth=1e-320", 1, 0.0f},
      {"Shift=4.9e-324", 4, 0.0f},
      {"Shift=100", 4, 100.0f},
      {"Mode=Hz", 5, 0.0f},
      {"Mode=Sync", 5, 1.0f},
      {"MIDI trigger=on", 6, 1.0f},
      {"MIDI trigger=0", 6, 0.0f},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.mAssignment);
    ParameterSetting s;
    std::string error;
    ASSERT_TRUE(ResolveParameter(mHost->Parameters(), c.mAssignment, s, error)) << error;
    EXPECT_EQ(s.mID, c.mID);
    EXPECT_EQ(s.mValue, c.mValue);
    ASSERT_TRUE(mHost->SetParameter(s.mID, s.mValue, error)) << error;
    // No case expects -1, so a read that wrote nothing would fail the comparison.
    float now = -1.0f;
    ASSERT_TRUE(mHost->GetParameter(s.mID, now, error)) << error;
    EXPECT_EQ(now, c.mValue);
  }
}

struct BadCase {
  const char* mAssignment;
  const char* mListed;  // what the message offers instead
};

// Names and value texts are case-sensitive, so mix and hz are refused. A near miss is not rounded
// into range: 0.0999 stays below 0.1. Mix refuses 1e-320, which Smooth accepts, because Mix takes
// whole numbers only.
TEST_F(Parameters, BadNamesAndValuesListWhatIsValid) {
  const BadCase cases[] = {
      {"Foo=1", "Mix, Smooth, SyncedFrequency, HzFrequency, Shift, Mode, MIDI trigger"},
      {"mix=50", "Mix, Smooth"},
      {"Mix", "Name=value"},
      {"=5", "Name=value"},
      {"Mix=", "0 to 100"},
      {"Mix=abc", "0 to 100"},
      {"Mix=101", "0 to 100"},
      {"Mix=1.5", "whole number"},
      {"Smooth=-1", "0 to 100"},
      {"HzFrequency=0.05", "0.1 to 30"},
      {"HzFrequency=0.0999", "0.1 to 30"},
      {"Mix=1e-320", "whole number 0 to 100"},
      {"Smooth=1e400", "0 to 100"},
      {"HzFrequency=nan", "0.1 to 30"},
      {"Mode=hz", "Hz, Sync"},
      {"SyncedFrequency=1/3", "1/32, 1/16, 1/4"},
      {"MIDI trigger=yes", "off, on"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.mAssignment);
    ParameterSetting s;
    std::string error;
    EXPECT_FALSE(ResolveParameter(mHost->Parameters(), c.mAssignment, s, error));
    EXPECT_NE(error.find(c.mListed), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace ondulis::host::test
