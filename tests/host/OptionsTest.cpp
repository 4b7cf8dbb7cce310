/*
 * Runs ParseOptions over two tables of argument lists, one that must parse and one that must be
 * refused. A good row carries a function that inspects the filled HostOptions, and a bad row
 * carries a fragment that the error text must contain. The loops make a fresh HostOptions and
 * error string for each row, so no value carries over to the next. The lists hold the arguments
 * alone, with no program name in front.
 */
#include <gtest/gtest.h>

#include <functional>

#include "host/Options.h"

namespace ondulis::host {
namespace {

struct GoodCase {
  std::vector<std::string> mArgs;
  // The lambdas in the table each have a type of their own; std::function gives them a common one
  // so that they fit in one array.
  std::function<void(const HostOptions&)> mCheck;
};

// The first row gives nothing but --out, so its checks pin the defaults. --help is accepted on its
// own although --out is otherwise required.
TEST(Options, GoodCommandLines) {
  const GoodCase cases[] = {
      {{"--out", "a.wav"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.mOutPath, "a.wav");
         EXPECT_TRUE(o.mInPath.empty());
         // Without --rate the field tests false, which no accepted rate does, since 999 is already
         // refused.
         EXPECT_FALSE(o.mRate);
         EXPECT_EQ(o.mBlock, 512);
         EXPECT_FALSE(o.mTempo) << "the MIDI file's tempo, or the default";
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
         // --param=Mode=Hz is split at its first equals sign only, which leaves Mode=Hz as the
         // value. Unlike --out, --param may be repeated, and the settings keep their command-line
         // order.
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
      // The ends of each range are inside it, exactly.
      {{"--out", "o.wav", "--start", "9007199254740992", "--rate", "768000", "--seconds", "0.00000066"},
       [](const HostOptions& o) {
         // Up to this value, 2^53, a double holds each whole number exactly, so comparing with ==
         // is sound.
         EXPECT_EQ(o.mStartSample, 9007199254740992.0);
         EXPECT_EQ(o.mRate, 768000.0);
         // 0.00000066 s at 768000 Hz is 0.507 of a frame, which rounds to one; below half a frame
         // the option is refused.
         EXPECT_EQ(o.mSeconds, 0.00000066) << "half a frame and a little more rounds to one";
       }},
      {{"--out", "o.wav", "--rate", "1000", "--tempo", "20", "--notes", "0,1.5,3"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.mRate, 1000.0);
         EXPECT_EQ(o.mTempo, 20.0);
         EXPECT_EQ(o.mNotes, (std::vector<double>{0.0, 1.5, 3.0}));
       }},
      {{"--out", "o.wav", "--midi=song.mid"},
       [](const HostOptions& o) {
         EXPECT_EQ(o.mMidiPath, "song.mid");
         // --midi only records the path here: the parser puts neither notes nor a tempo into the
         // options.
         EXPECT_TRUE(o.mNotes.empty());
         EXPECT_FALSE(o.mTempo);
       }},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.mArgs));
    HostOptions o;
    std::string error;
    // A fatal check, because mCheck would otherwise read options that were not filled. It ends the
    // whole test, so later rows do not run.
    ASSERT_TRUE(ParseOptions(c.mArgs, o, error)) << error;
    c.mCheck(o);
  }
}

// mMessage is a fragment that may occur anywhere in the error, so the wording around it can change
// without breaking the row.
struct BadCase {
  std::vector<std::string> mArgs;
  const char* mMessage;
};

// Many rows sit just past a limit that the good rows meet, such as block sizes 0 and 8193 against
// 1 and 8192. Others check that digits are not lost in conversion: 44100.0000000000001 would
// become exactly 44100 as a double, and 18446744073709551617 would wrap to 1 in 64 bits. The row
// with --seconds 0.0004 before --rate 1000 gives 0.4 of a frame, so the length has to be judged
// after the whole line is read.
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
      // Past 2^53 a double would round the position; the message gives the limit.
      {{"--out", "o.wav", "--start", "9007199254740993"}, "from 0 to 9007199254740992, got \"9007199254740993\""},
      {{"--out", "o.wav", "--start", "18446744073709551617"}, "from 0 to 9007199254740992"},
      {{"--out", "o.wav", "--start", "1e3"}, "in digits"},
      {{"--out", "o.wav", "--rate", "44100.0000000000001"}, "--rate wants"},
      {{"--out", "o.wav", "--seconds", "1e-9"}, "--seconds 1e-09 gives no frame at 44100 Hz, where one frame lasts 2.26757e-05 s"},
      {{"--out", "o.wav", "--seconds", "0.0004", "--rate", "1000"}, "gives no frame at 1000 Hz"},
      {{"--out", "o.wav", "--notes", "1,0.5"}, "--notes wants times in seconds, 0 or more, ascending"},
      {{"--out", "o.wav", "--notes", "0,,3"}, "--notes wants"},
      {{"--out", "o.wav", "--notes", "-1"}, "--notes wants"},
      {{"--out", "o.wav", "--notes", "nan"}, "--notes wants"},
      {{"--out", "o.wav", "--midi", ""}, "--midi wants a path"},
      {{"--out", "o.wav", "--midi", "a.mid", "--notes", "1"}, "--midi and --notes both give the notes"},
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
    // No accepted --block value is negative and the default is 512, so both a stored option and a
    // reset to the defaults would show.
    o.mBlock = -7;  // untouched on failure
    std::string error;
    EXPECT_FALSE(ParseOptions(c.mArgs, o, error));
    EXPECT_NE(error.find(c.mMessage), std::string::npos) << error;
    EXPECT_EQ(o.mBlock, -7);
  }
}

}  // namespace
}  // namespace ondulis::host
