#include <gtest/gtest.h>

#include <functional>

#include "host/Options.h"

namespace ondulis::host {
namespace {

struct GoodCase {
  std::vector<std::string> mArgs;
  std::function<void(const HostOptions&)> mCheck;
};

TEST(Options, GoodCommandLines) {
  const GoodCase cases[] = {
      {{"--out", "a.wav"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.mOutPath, "a.wav");
         EXPECT_TRUE(o.mInPath.empty());
         EXPECT_FALSE(o.mRate);
         EXPECT_EQ(o.mBlock, 512);
         EXPECT_EQ(o.mTempo, 120.0);
         EXPECT_EQ(o.mNumerator, 4);
         EXPECT_TRUE(o.mTransportRunning);
         EXPECT_EQ(o.mStartSample, 0.0);
         EXPECT_EQ(o.mFormat, OutputFormat::Float32);
         EXPECT_FALSE(o.mQuiet);
       }},
      {{"--in", "x.flac", "--out=y.wav", "--rate", "48000", "--block=1", "--tempo", "97.5", "--numerator", "7",
        "--transport", "stopped", "--start", "44100", "--format", "pcm24", "--quiet"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.mInPath, "x.flac");
         EXPECT_EQ(o.mOutPath, "y.wav");
         EXPECT_EQ(o.mRate, 48000.0);
         EXPECT_EQ(o.mBlock, 1);
         EXPECT_EQ(o.mTempo, 97.5);
         EXPECT_EQ(o.mNumerator, 7);
         EXPECT_FALSE(o.mTransportRunning);
         EXPECT_EQ(o.mStartSample, 44100.0);
         EXPECT_EQ(o.mFormat, OutputFormat::Pcm24);
         EXPECT_TRUE(o.mQuiet);
       }},
      {{"--out", "o.wav", "--param", "Mix=50", "--param=Mode=Hz", "--param", "MIDI trigger=on"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.mParams, (std::vector<std::string>{"Mix=50", "Mode=Hz", "MIDI trigger=on"}));
       }},
      {{"--out", "o.wav", "--block", "8192", "--seconds", "2.5", "--load-state", "s1", "--save-state", "s2",
        "--plugin", "/p/Ondulis.so"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.mBlock, 8192);
         EXPECT_EQ(o.mSeconds, 2.5);
         EXPECT_EQ(o.mLoadState, "s1");
         EXPECT_EQ(o.mSaveState, "s2");
         EXPECT_EQ(o.mPluginPath, "/p/Ondulis.so");
       }},
      {{"--help"}, [](const HostOptions& o) { EXPECT_TRUE(o.mHelp); }},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.mArgs));
    HostOptions o;
    std::string error;
    ASSERT_TRUE(ParseOptions(c.mArgs, o, error)) << error;
    c.mCheck(o);
  }
}

struct BadCase {
  std::vector<std::string> mArgs;
  const char* mMessage;
};

TEST(Options, BadCommandLinesSayWhatIsWrong) {
  const BadCase cases[] = {
      {{}, "--out FILE is required"},
      {{"--in", "x.wav"}, "--out FILE is required"},
      {{"--out"}, "--out needs a value"},
      {{"--out", "o.wav", "--bogus"}, "unknown option \"--bogus\""},
      {{"--out", "o.wav", "extra"}, "unknown option \"extra\""},
      {{"--out", "a.wav", "--out", "b.wav"}, "--out is given twice"},
      {{"--out", "o.wav", "--rate", "44.1k"}, "--rate wants"},
      {{"--out", "o.wav", "--rate", "999"}, "--rate wants"},
      {{"--out", "o.wav", "--rate", "44100.5"}, "--rate wants"},
      {{"--out", "o.wav", "--block", "0"}, "--block wants"},
      {{"--out", "o.wav", "--block", "8193"}, "--block wants"},
      {{"--out", "o.wav", "--block", " 64"}, "--block wants"},
      {{"--out", "o.wav", "--tempo", "0"}, "--tempo wants"},
      {{"--out", "o.wav", "--tempo", "inf"}, "--tempo wants"},
      {{"--out", "o.wav", "--numerator", "0"}, "--numerator wants"},
      {{"--out", "o.wav", "--numerator", "3.5"}, "--numerator wants"},
      {{"--out", "o.wav", "--transport", "paused"}, "running or stopped"},
      {{"--out", "o.wav", "--start", "-1"}, "--start wants"},
      {{"--out", "o.wav", "--seconds", "0"}, "--seconds wants"},
      {{"--out", "o.wav", "--seconds", "3601"}, "--seconds wants"},
      {{"--out", "o.wav", "--format", "mp3"}, "float32 or pcm24"},
      {{"--out", "o.wav", "--quiet=yes"}, "--quiet takes no value"},
      {{"--out", "o.wav", "--in", "i.wav", "--seconds", "3"}, "cannot be used with --in"},
      {{"--out", ""}, "--out wants a path"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.mArgs));
    HostOptions o;
    o.mBlock = -7;  // untouched on failure
    std::string error;
    EXPECT_FALSE(ParseOptions(c.mArgs, o, error));
    EXPECT_NE(error.find(c.mMessage), std::string::npos) << error;
    EXPECT_EQ(o.mBlock, -7);
  }
}

}  // namespace
}  // namespace ondulis::host
