// The executable's whole flow, files in and out, through RunHostCommandLine.
#include <gtest/gtest.h>

#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "HostTestSupport.h"
#include "curve/GraphState.h"
#include "host/Run.h"
#include "host/Wav.h"
#include "plugin/Identity.h"

namespace ondulis::host::test {
namespace {

// Calls the host in this process with an argument list and judges it by its exit status, its two
// output streams and the files it leaves behind. RunArgs does the run and hands back an Outcome;
// ReadWav, WriteSignal and Pcm16Wav make or read the audio around it, and RampParams with
// RampCurveSet gives a known state to save, damage or render. Two tests go beneath the command
// line: the one on damaged chunks talks to an opened plug-in, and the one on failed saves calls
// WriteStateFile itself. The failed-save test also changes a file-size limit and a signal handler
// of the whole process, so it has to put them back before it goes on.
struct Outcome {
  int mStatus;
  std::string mOut;
  std::string mErr;
};

// Puts --plugin and the module path in front, so a test gives just the arguments it is about.
// Output goes to string streams, which lets a test check a message word for word and also check
// that nothing was printed.
Outcome RunArgs(std::vector<std::string> args) {
  args.insert(args.begin(), {"--plugin", kModulePath});
  std::ostringstream out, err;
  const int status = RunHostCommandLine(args, out, err);
  return {status, out.str(), err.str()};
}

// Collects the file in blocks of up to 4096 frames until a read yields 0. A file that cannot be
// opened fails the test and gives an empty signal, so a caller's size check fails as well instead
// of crashing. The rate is stored if the caller passes a place for it.
MemorySignal ReadWav(const std::string& path, double* rate = nullptr) {
  std::string error;
  auto reader = WavReader::Open(path, error);
  EXPECT_TRUE(reader) << error;
  MemorySignal all;
  if (!reader) return all;
  if (rate) *rate = reader->SampleRate();
  std::vector<float> l(4096), r(4096);
  // got starts at 1 just to enter the loop; the first read overwrites it.
  for (int got = 1; got > 0;) {
    EXPECT_TRUE(reader->Read(l.data(), r.data(), 4096, got, error)) << error;
    all.Write(l.data(), r.data(), got, error);
  }
  return all;
}

// Float32 stores the samples as they are, without the rounding of an integer format, so a later
// comparison can be made in ulps. The ASSERTs leave this helper alone: after a failure the calling
// test still goes on.
void WriteSignal(const std::string& path, const MemorySignal& s, double rate) {
  std::string error;
  auto writer = WavWriter::Create(path, rate, OutputFormat::Float32, s.TotalFrames(), error);
  ASSERT_TRUE(writer) << error;
  ASSERT_TRUE(writer->Write(s.Left().data(), s.Right().data(), static_cast<int>(s.Left().size()), error));
  ASSERT_TRUE(writer->Close(error)) << error;
}

// Values the render test can compute by hand: 1 Hz at 1000 frames a second makes a cycle of 1000
// frames, and the shift of 10 is passed to ExpectedSample as it stands. Mix is 60 so that a
// --param of 90 can be told from the restored value.
StateParams RampParams() {
  StateParams p;
  p.mMix = 60.0;
  p.mSmooth = 0.0;
  p.mHzFrequency = 1.0;
  p.mShift = 10.0;
  p.mMode = 0.0;
  return p;
}

// With no --in, the length comes from --seconds and --rate: 0.5 s at 48000 Hz is 24000 frames,
// expected both in the message and in the file.
TEST(EndToEnd, DemoRendersAndSavesTheState) {
  ScratchDir dir;
  const Outcome r = RunArgs({"--out", dir.Path("demo.wav"), "--save-state", dir.Path("demo.state"), "--seconds",
                             "0.5", "--rate", "48000", "--format", "pcm24"});
  ASSERT_EQ(r.mStatus, kExitOk) << r.mErr;
  EXPECT_NE(r.mOut.find("rendered 24000 frames"), std::string::npos) << r.mOut;
  EXPECT_NE(r.mOut.find("wrote " + dir.Path("demo.wav")), std::string::npos) << r.mOut;
  double rate = 0.0;
  const MemorySignal out = ReadWav(dir.Path("demo.wav"), &rate);
  EXPECT_EQ(rate, 48000.0);
  EXPECT_EQ(out.Left().size(), 24000u);

  StateFile saved;
  std::string error;
  ASSERT_TRUE(ReadStateFile(dir.Path("demo.state"), saved, error)) << error;
  EXPECT_EQ(saved.mVersion, kPluginVersion);
  EXPECT_EQ(saved.mType, kComponentType);
  EXPECT_EQ(saved.mSubtype, kSubtype);
  EXPECT_EQ(saved.mManufacturer, kManufacturer);
  // The name is optional in a StateFile, so this asks for a key that is present with an empty
  // value; a missing key would fail here.
  EXPECT_EQ(saved.mName, "");
  ASSERT_TRUE(saved.mData);
  // The chunk is a 4-byte length, the curve block and 7 parameters of 8 bytes: 1144 - 4 - 56
  // leaves 1084 bytes for the block. A new parameter or another default curve set changes this
  // figure.
  EXPECT_EQ(saved.mData->size(), 1144u) << "a new plug-in's state";
}

// A state file with the test's own curve set drives a file render; the
// command line's --param then wins over the restored Mix.
TEST(EndToEnd, StateFileAndParamsShapeAFileRender) {
  ScratchDir dir;
  auto curves = RampCurveSet();
  // The expected gains come straight from the curve set, not from the plug-in, so a fault in
  // restoring the state shows up as wrong samples.
  auto table = curve::BuildGainTable(*curves);
  ASSERT_TRUE(table);
  std::string error;
  ASSERT_TRUE(WriteStateFile(dir.Path("ramp.state"), MakeStateFile(MakeStateChunk(*curves, RampParams())), error));
  // 2345 frames span more than two cycles of 1000 and are no multiple of the block size: 36 blocks
  // of 64 make 2304, and a last one of 41 is left.
  const MemorySignal in = TestSignal(2345);
  WriteSignal(dir.Path("in.wav"), in, 1000.0);

  const Outcome r = RunArgs({"--in", dir.Path("in.wav"), "--out", dir.Path("out.wav"), "--load-state",
                             dir.Path("ramp.state"), "--param", "Mix=90", "--block", "64", "--start", "5000",
                             "--save-state", dir.Path("after.state"), "--quiet"});
  ASSERT_EQ(r.mStatus, kExitOk) << r.mErr;
  EXPECT_EQ(r.mOut, "") << "--quiet prints nothing";

  const MemorySignal out = ReadWav(dir.Path("out.wav"));
  ASSERT_EQ(out.Left().size(), in.Left().size());
  for (size_t i = 0; i < in.Left().size(); ++i) {
    // --start moves the transport, not the input: output frame i comes from input frame i, but its
    // place in the cycle is that of 5000 + i. Mix is 90 here, the command line's value, not the 60
    // in the file.
    ASSERT_TRUE(NearUlps(out.Left()[i], ExpectedSample(in.Left()[i], *table, 5000 + i, 1000, 10.0, 90.0))) << i;
    ASSERT_TRUE(NearUlps(out.Right()[i], ExpectedSample(in.Right()[i], *table, 5000 + i, 1000, 10.0, 90.0))) << i;
  }

  // The saved state must be the loaded one with Mix alone changed. Comparing whole StateFiles also
  // catches a render that alters the curves or another parameter.
  StateParams expected = RampParams();
  expected.mMix = 90.0;
  StateFile after;
  ASSERT_TRUE(ReadStateFile(dir.Path("after.state"), after, error)) << error;
  EXPECT_EQ(after, MakeStateFile(MakeStateChunk(*curves, expected)));
}

// Goes through two generations, ramp.state to 1.state to 2.state. The first file is built by the
// test's own helpers, so equal bytes show that the plug-in writes the same layout as they do, and
// that a second pass adds no drift.
TEST(EndToEnd, SaveLoadSaveGivesTheSameBytes) {
  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(WriteStateFile(dir.Path("ramp.state"), MakeStateFile(MakeStateChunk(*RampCurveSet(), RampParams())),
                             error));
  const Outcome first = RunArgs({"--out", dir.Path("1.wav"), "--seconds", "0.2", "--load-state",
                                 dir.Path("ramp.state"), "--save-state", dir.Path("1.state")});
  ASSERT_EQ(first.mStatus, kExitOk) << first.mErr;
  const Outcome second = RunArgs({"--out", dir.Path("2.wav"), "--seconds", "0.2", "--load-state",
                                  dir.Path("1.state"), "--save-state", dir.Path("2.state")});
  ASSERT_EQ(second.mStatus, kExitOk) << second.mErr;
  const std::string bytes = ReadFileBytes(dir.Path("1.state"));
  EXPECT_EQ(bytes, ReadFileBytes(dir.Path("ramp.state")));
  EXPECT_EQ(bytes, ReadFileBytes(dir.Path("2.state")));
}

// One way to spoil a valid state, with a part of the message that must then appear on stderr.
struct RefusedState {
  const char* mName;
  std::function<void(StateFile&)> mSpoil;  // applied to a sound state
  const char* mMessage;
};

// Each refusal names what the host can see is wrong, beside the plug-in's error.
TEST(EndToEnd, RefusedStatesStopTheRunWithoutOutput) {
  // The numbers follow from the chunk's layout. Cutting 32 of the 56 parameter bytes leaves 24,
  // three doubles; a chunk of 600 bytes has 596 after its 4-byte length. Byte 3 is the top byte of
  // that little-endian length, so 0x40 adds 2^30 = 1073741824 to it, and the message is matched by
  // its first digits because the rest depends on the real block size. Eight bytes of 0xFF make a
  // NaN in the last parameter; the sizes still agree there, so the message can only be the general
  // one.
  const RefusedState cases[] = {
      {"NoManufacturer", [](StateFile& s) { s.mManufacturer.reset(); }, "the state has no \"manufacturer\" key"},
      {"NoName", [](StateFile& s) { s.mName.reset(); }, "the state has no \"name\" key"},
      {"NoData", [](StateFile& s) { s.mData.reset(); }, "the state has no \"data\" key"},
      {"OtherSubtype", [](StateFile& s) { s.mSubtype = iplug::FourCC("vref"); },
       "the state's subtype is 'vref' (1987208550), this plug-in's is 'vrej' (1987208554)"},
      {"MusicEffectType", [](StateFile& s) { s.mType = iplug::FourCC("aumf"); }, "the state's type is 'aumf'"},
      {"OtherManufacturer", [](StateFile& s) { s.mManufacturer = 7; }, "the state's manufacturer is 7,"},
      {"ChunkCutAfterThirdValue", [](StateFile& s) { s.mData->resize(s.mData->size() - 32); },
       "holds 24 bytes of parameter values, but the plug-in's 7 parameters take 56"},
      {"ChunkCutInTheBlock", [](StateFile& s) { s.mData->resize(600); }, "but 596 follow"},
      {"LyingLength", [](StateFile& s) { (*s.mData)[3] = 0x40; }, "says its curve set takes 10737"},
      {"EmptyChunk", [](StateFile& s) { s.mData->clear(); }, "the state's data is 0 bytes, too few"},
      {"NaNParameter", [](StateFile& s) { std::fill(s.mData->end() - 8, s.mData->end(), 0xFF); },
       "the plug-in refused the state's contents"},
  };
  for (const RefusedState& c : cases) {
    SCOPED_TRACE(c.mName);
    // A new folder for each case, so an out.wav left by one cannot fail the next.
    ScratchDir dir;
    StateFile s = MakeStateFile(MakeStateChunk(*RampCurveSet(), RampParams()));
    c.mSpoil(s);
    std::string error;
    ASSERT_TRUE(WriteStateFile(dir.Path("bad.state"), s, error)) << error;
    const Outcome r = RunArgs({"--out", dir.Path("out.wav"), "--seconds", "0.1", "--load-state", dir.Path("bad.state")});
    EXPECT_EQ(r.mStatus, kExitFailure);
    // -10851 is kAudioUnitErr_InvalidPropertyValue, the plug-in's own answer; seeing it shows that
    // the state got past the file parser and was refused by the plug-in.
    EXPECT_NE(r.mErr.find("-10851"), std::string::npos) << r.mErr;
    EXPECT_NE(r.mErr.find(c.mMessage), std::string::npos) << r.mErr;
    EXPECT_NE(r.mErr.find(dir.Path("bad.state")), std::string::npos) << r.mErr;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.wav")));
  }
}

// The damage here is to the text of the file, whereas the refused states above are well-formed
// files with wrong contents.
TEST(EndToEnd, BrokenStateFilesAreRefusedBeforeThePluginSeesThem) {
  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(WriteStateFile(dir.Path("good.state"), MakeStateFile(MakeStateChunk(*RampCurveSet(), RampParams())),
                             error));
  const std::string good = ReadFileBytes(dir.Path("good.state"));
  // The second case drops the final newline and one digit, then puts the newline back, so the line
  // is complete but its data has half a byte too many. The junk is given its length, 3 + 7 = 10,
  // because it begins with a zero byte that would otherwise end the string at once.
  const std::pair<const char*, std::string> cases[] = {
      {"cut mid-line", good.substr(0, good.size() - 101)},
      {"cut to an odd digit", good.substr(0, good.size() - 2) + "\n"},
      {"a key twice", good + "version 2\n"},
      {"binary junk", std::string("\x00\xff\x13ondulis", 10)},
      {"empty", ""},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    WriteFileBytes(dir.Path("broken.state"), bytes);
    const Outcome r =
        RunArgs({"--out", dir.Path("out.wav"), "--seconds", "0.1", "--load-state", dir.Path("broken.state")});
    EXPECT_EQ(r.mStatus, kExitFailure);
    EXPECT_NE(r.mErr.find(dir.Path("broken.state")), std::string::npos) << r.mErr;
    // The plug-in's error code must be missing: with it, the text would have been accepted and the
    // refusal come a stage too late.
    EXPECT_EQ(r.mErr.find("-10851"), std::string::npos) << "refused by the parser: " << r.mErr;
  }
}

// Damaged chunks that still parse as text reach the plug-in: each is either
// taken or refused whole, and a refused one leaves the state as it was.
TEST(EndToEnd, DamagedChunksAreTakenOrRefusedWhole) {
  auto host = OpenConfigured(1000.0, 64, Transport{});
  ASSERT_TRUE(host);
  std::string error;
  const StateFile sound = MakeStateFile(MakeStateChunk(*RampCurveSet(), RampParams()));
  // A fixed seed makes a failing round come back on the next run; the round number in the message
  // then identifies it.
  std::mt19937 random(20240611);
  int refused = 0;
  for (int round = 0; round < 60; ++round) {
    // Taken anew in each round, because damage that the plug-in accepts becomes its current state,
    // and that is what a later refusal has to preserve.
    CFRef<cf::Dictionary> before = host->CopyClassInfo(error);
    ASSERT_TRUE(before) << error;
    std::vector<uint8_t> bytes = sound.mData.value();
    // Changes 1 to 4 bytes, by round number. Some rounds may change less, as a position can be
    // drawn twice or a byte be given the value it had.
    for (int k = 0; k < 1 + round % 4; ++k)
      bytes[std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random)] =
          static_cast<uint8_t>(random());
    // Every fifth round also cuts the chunk, to anything from nothing to its full length. This
    // comes after the byte changes, since an empty chunk would make their upper bound, size - 1,
    // wrap around.
    if (round % 5 == 0) bytes.resize(std::uniform_int_distribution<size_t>(0, bytes.size())(random));
    StateFile damaged = sound;
    damaged.mData = std::move(bytes);

    OSStatus status = noErr;
    host->SetClassInfo(*DictionaryFromState(damaged).Get(), status, error);
    // Accepted or refused as an invalid value are the two permitted results; another status would
    // mean that the damage caused a different kind of failure.
    ASSERT_TRUE(status == noErr || status == kAudioUnitErr_InvalidPropertyValue) << status;
    if (status != noErr) {
      ++refused;
      CFRef<cf::Dictionary> after = host->CopyClassInfo(error);
      ASSERT_TRUE(after) << error;
      EXPECT_EQ(StateFromDictionary(*after.Get()), StateFromDictionary(*before.Get())) << "round " << round;
    }
  }
  // Without one refusal the comparison in the loop would never have run and the test would pass
  // while checking nothing.
  EXPECT_GT(refused, 0);
}

TEST(EndToEnd, InputProblemsAreReportedWithTheirExitStatus) {
  ScratchDir dir;
  WriteSignal(dir.Path("in.wav"), TestSignal(100), 44100.0);
  WriteFileBytes(dir.Path("junk.wav"), "RIFF\x10\x00\x00\x00WAVEjunk");
  struct Case {
    std::vector<std::string> mArgs;
    int mStatus;
    const char* mMessage;
  };
  // The status separates two kinds of problem. kExitUsage is for arguments that are wrong in
  // themselves or contradict each other or the input, such as --rate 48000 with a 44100 Hz file;
  // kExitFailure is for files that cannot be read or written.
  const Case cases[] = {
      {{"--in", dir.Path("in.wav"), "--rate", "48000", "--out", dir.Path("o.wav")}, kExitUsage,
       "does not match"},
      {{"--in", dir.Path("junk.wav"), "--out", dir.Path("o.wav")}, kExitFailure, "cannot read the audio file"},
      {{"--in", dir.Path("none.wav"), "--out", dir.Path("o.wav")}, kExitFailure, "cannot read the audio file"},
      {{"--in", dir.Path("in.wav"), "--out", dir.Path("in.wav")}, kExitUsage, "names the input file"},
      {{"--out", dir.Path("o.wav"), "--param", "Depth=3"}, kExitUsage, "unknown parameter \"Depth\""},
      {{"--out", dir.Path("o.wav"), "--param", "Mode=Free"}, kExitUsage, "Hz, Sync"},
      {{"--out", dir.Path("no/such/folder/o.wav"), "--seconds", "0.1"}, kExitFailure, "cannot write"},
      {{"--out", dir.Path("o.wav"), "--load-state", dir.Path("none.state")}, kExitFailure, "cannot open"},
      {{"--out", dir.Path("o.wav"), "--bogus"}, kExitUsage, "unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.mArgs));
    const Outcome r = RunArgs(c.mArgs);
    EXPECT_EQ(r.mStatus, c.mStatus) << r.mErr;
    EXPECT_NE(r.mErr.find(c.mMessage), std::string::npos) << r.mErr;
  }
  // One check after the loop is enough: the cases share the name o.wav and nothing deletes it
  // between them, so a file left by any of them would still be there.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("o.wav")));
}

// Progress depends on the length in seconds: 31 s reports each tenth and 29 s reports none. The
// low rate keeps the longer render at 31000 frames.
TEST(EndToEnd, LongRendersReportProgressInTenths) {
  ScratchDir dir;
  const Outcome r = RunArgs({"--out", dir.Path("long.wav"), "--seconds", "31", "--rate", "1000"});
  ASSERT_EQ(r.mStatus, kExitOk) << r.mErr;
  for (int pct = 10; pct <= 100; pct += 10)
    EXPECT_NE(r.mOut.find("rendering: " + std::to_string(pct) + "%"), std::string::npos) << r.mOut;
  const Outcome shortRun = RunArgs({"--out", dir.Path("short.wav"), "--seconds", "29", "--rate", "1000"});
  ASSERT_EQ(shortRun.mStatus, kExitOk) << shortRun.mErr;
  EXPECT_EQ(shortRun.mOut.find("rendering:"), std::string::npos) << shortRun.mOut;
}

// Every way of naming one file twice among the four file options is refused
// before anything is read or written; the files are compared, not their
// spellings.
TEST(EndToEnd, FilesNamedTwiceAreRefusedAndLeftAlone) {
  ScratchDir dir;
  WriteSignal(dir.Path("in.wav"), TestSignal(100), 44100.0);
  std::string error;
  ASSERT_TRUE(WriteStateFile(dir.Path("a.state"), MakeStateFile(MakeStateChunk(*RampCurveSet(), RampParams())),
                             error));
  // A hard link has a path of its own and nothing in it to resolve, so comparing cleaned-up paths
  // would miss it; the identity of the files has to be compared.
  ASSERT_EQ(link(dir.Path("a.state").c_str(), dir.Path("hard.state").c_str()), 0);
  std::filesystem::create_symlink(dir.Path("in.wav"), dir.Path("link.wav"));
  // The folder must exist for sub/../in.wav to resolve to the input.
  std::filesystem::create_directory(dir.Path("sub"));
  const std::string in = ReadFileBytes(dir.Path("in.wav")), state = ReadFileBytes(dir.Path("a.state"));
  const std::string o = dir.Path("o.wav"), demo = "--seconds";
  struct Case {
    const char* mName;
    std::vector<std::string> mArgs;
    const char* mMessage;
  };
  // Between them the cases use a detour through a folder, a leading ./, a hard link and a symbolic
  // link. SaveStateOntoOut differs from the others in that o.wav does not exist yet, so there the
  // two names have to be matched without a file to look at.
  const Case cases[] = {
      {"SaveStateOntoIn", {"--in", dir.Path("in.wav"), "--out", o, "--save-state", dir.Path("sub/../in.wav")},
       "--save-state names the input file"},
      {"SaveStateOntoOut", {"--out", o, demo, "0.1", "--save-state", dir.Path("./o.wav")},
       "--save-state names the output file"},
      {"OutOntoLoadState", {"--out", dir.Path("hard.state"), demo, "0.1", "--load-state", dir.Path("a.state")},
       "--out names the state file to load"},
      {"OutOntoInThroughALink", {"--in", dir.Path("in.wav"), "--out", dir.Path("link.wav")},
       "--out names the input file"},
      {"SaveOntoLoadState", {"--out", o, demo, "0.1", "--load-state", dir.Path("a.state"), "--save-state",
                             dir.Path("hard.state")},
       "--save-state names the state file to load"},
      {"InAsLoadState", {"--in", dir.Path("in.wav"), "--out", o, "--load-state", dir.Path("link.wav")},
       "--load-state names the input file"},
      {"EditorPictureOntoIn", {"--in", dir.Path("in.wav"), "--out", o, "--editor-png", dir.Path("in.wav")},
       "--editor-png names the input file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    const Outcome r = RunArgs(c.mArgs);
    EXPECT_EQ(r.mStatus, kExitUsage) << r.mErr;
    EXPECT_NE(r.mErr.find(c.mMessage), std::string::npos) << r.mErr;
    // Compared after every case, so the trace names the one that touched a file. The bytes were
    // read before the first run.
    EXPECT_EQ(ReadFileBytes(dir.Path("in.wav")), in);
    EXPECT_EQ(ReadFileBytes(dir.Path("a.state")), state);
    EXPECT_FALSE(std::filesystem::exists(o));
  }
}

// A save that cannot be written completely leaves the old state file whole
// and no temporary file beside it.
TEST(EndToEnd, AFailedStateSaveKeepsTheOldFile) {
  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(WriteStateFile(dir.Path("keep.state"), MakeStateFile(MakeStateChunk(*RampCurveSet(), RampParams())),
                             error));
  const std::string before = ReadFileBytes(dir.Path("keep.state"));
  // Makes sure the limit of 1000 bytes below really cuts the save short. The other state has the
  // same curves and as many parameters, so its file is of similar size.
  ASSERT_GT(before.size(), 2000u);

  // Writes past 1000 bytes fail with EFBIG instead of raising SIGXFSZ.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // The hard limit stays as it was: an unprivileged process may raise its soft limit again up to
  // the hard one, but could not undo a lowered hard limit.
  const rlimit small{1000, old.rlim_max};
  auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // Default parameters instead of RampParams, so that the old and the new contents can be told
  // apart.
  StateFile other = MakeStateFile(MakeStateChunk(*RampCurveSet(), StateParams{}));
  // The result is kept and checked later. An assertion that failed here would write its report
  // under the limit, and an ASSERT would return with the limit and the ignored signal still in
  // force for the tests that follow.
  const bool written = WriteStateFile(dir.Path("keep.state"), other, error);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(written);
  EXPECT_NE(error.find("(the file there is unchanged)"), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(dir.Path("keep.state")), before);
  int files = 0;
  // A leftover temporary file would show up here as a second entry under another name.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path(""))) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "keep.state");
  }
  EXPECT_EQ(files, 1);

  // Without the limit the same save replaces it, keeping its permissions.
  ASSERT_EQ(chmod(dir.Path("keep.state").c_str(), 0640), 0);
  ASSERT_TRUE(WriteStateFile(dir.Path("keep.state"), other, error)) << error;
  EXPECT_EQ(ReadFileBytes(dir.Path("keep.state")), FormatStateFile(other));
  // 0640 was set just before the save. A file put in the old one's place has a mode of its own, so
  // this holds only if the save carries the old permissions over.
  EXPECT_EQ(std::filesystem::status(dir.Path("keep.state")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
}

// Lowest byte first, whatever the machine's own byte order: 44100 is 0xAC44 and becomes 44 AC 00
// 00. The cast keeps the low 8 bits of each shifted value.
std::string Le32Bytes(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// A 16-bit stereo WAV whose header gives `rate` and `claimed` frames, holding `held`.
std::string Pcm16Wav(uint32_t rate, uint32_t claimed, uint32_t held) {
  // A frame is two 16-bit samples, 4 bytes, and the RIFF size counts 36 header bytes besides the
  // data: 300 claimed frames give 1200 and 1236. Both sizes follow the claim, not what is held,
  // which is how a cut file is made.
  std::string h = "RIFF" + Le32Bytes(36 + claimed * 4) + "WAVEfmt " + Le32Bytes(16);
  // The literals carry their length because they contain zero bytes. For a rate of 2147483647 the
  // byte rate wraps to 4294967292, which is well defined for unsigned values; the rate field
  // itself stays exact.
  h += std::string("\x01\x00\x02\x00", 4) + Le32Bytes(rate) + Le32Bytes(rate * 4) + std::string("\x04\x00\x10\x00", 4);
  h += "data" + Le32Bytes(claimed * 4);
  for (uint32_t i = 0; i < held * 2; ++i) h += std::string("\x10\x20", 2);
  return h;
}

// The header promises a second of audio, 44100 frames, and 119 are there. This counts as a success
// with a warning, and the output has the length of what was held.
TEST(EndToEnd, ACutInputIsRenderedWithAWarningGivingBothCounts) {
  ScratchDir dir;
  WriteFileBytes(dir.Path("cut.wav"), Pcm16Wav(44100, 44100, 119));
  const Outcome r = RunArgs({"--in", dir.Path("cut.wav"), "--out", dir.Path("o.wav")});
  ASSERT_EQ(r.mStatus, kExitOk) << r.mErr;
  EXPECT_NE(r.mErr.find("warning: " + dir.Path("cut.wav") +
                        " is cut short: its header gives 44100 frames, but it holds 119"),
            std::string::npos)
      << r.mErr;
  EXPECT_EQ(ReadWav(dir.Path("o.wav")).Left().size(), 119u);

  // The control: when claim and contents agree, stderr stays empty, so the warning is not printed
  // for just any file.
  WriteFileBytes(dir.Path("whole.wav"), Pcm16Wav(44100, 300, 300));
  const Outcome whole = RunArgs({"--in", dir.Path("whole.wav"), "--out", dir.Path("w.wav")});
  ASSERT_EQ(whole.mStatus, kExitOk) << whole.mErr;
  EXPECT_EQ(whole.mErr, "");
}

TEST(EndToEnd, InputsAtRatesTheHostCannotRenderAreRefused) {
  ScratchDir dir;
  // 999 and 768001 lie one step outside the limits; 1 and 2147483647, the largest signed 32-bit
  // value, are the far ends. The status is kExitFailure, not kExitUsage, as the rate comes from
  // the file and not from an option.
  for (const uint32_t rate : {1u, 999u, 768001u, 2147483647u}) {
    SCOPED_TRACE(rate);
    WriteFileBytes(dir.Path("odd.wav"), Pcm16Wav(rate, 50, 50));
    const Outcome r = RunArgs({"--in", dir.Path("odd.wav"), "--out", dir.Path("o.wav")});
    EXPECT_EQ(r.mStatus, kExitFailure);
    EXPECT_NE(r.mErr.find("is at " + std::to_string(rate) + " Hz; the host renders at 1000 to 768000 Hz"),
              std::string::npos)
        << r.mErr;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("o.wav")));
  }
  // The limits themselves are accepted, which pins both comparisons as inclusive.
  for (const uint32_t rate : {1000u, 768000u}) {
    WriteFileBytes(dir.Path("edge.wav"), Pcm16Wav(rate, 50, 50));
    const Outcome r = RunArgs({"--in", dir.Path("edge.wav"), "--out", dir.Path("e.wav")});
    EXPECT_EQ(r.mStatus, kExitOk) << rate << ": " << r.mErr;
  }
}

// An output whose data would pass a WAV's 4 GiB is written as RF64. A FLAC
// input that claims 2^30 frames (8 GiB of float output) stands in for a long
// render; it holds 100, so the run is quick and warns that it is cut short.
TEST(EndToEnd, AnOutputBeyondWhatAWavHoldsIsWrittenAsRf64) {
  ScratchDir dir;
  {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(dir.Path("long.flac").c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    // 200 samples are 100 stereo frames.
    const std::vector<float> frames(200, 0.25f);
    sf_writef_float(f, frames.data(), 100);
    sf_close(f);
  }
  // STREAMINFO's 36-bit sample count ends at byte 25 of the file.
  std::string bytes = ReadFileBytes(dir.Path("long.flac"));
  ASSERT_EQ(bytes.substr(0, 4), "fLaC");
  // The 36-bit count begins in the low half of byte 21, so the mask clears its top 4 bits and
  // keeps the upper half, which belongs to the sample size. The other 32 bits become 0x40000000,
  // 2^30 frames; at two 4-byte floats a frame that is 8 GiB.
  bytes[21] = static_cast<char>(bytes[21] & 0xF0);
  bytes[22] = 0x40;
  bytes[23] = bytes[24] = bytes[25] = 0;
  WriteFileBytes(dir.Path("long.flac"), bytes);

  const Outcome r = RunArgs({"--in", dir.Path("long.flac"), "--out", dir.Path("long.wav")});
  ASSERT_EQ(r.mStatus, kExitOk) << r.mErr;
  EXPECT_NE(r.mErr.find("its header gives 1073741824 frames, but it holds 100"), std::string::npos) << r.mErr;
  SF_INFO info{};
  SNDFILE* out = sf_open(dir.Path("long.wav").c_str(), SFM_READ, &info);
  ASSERT_TRUE(out) << sf_strerror(nullptr);
  sf_close(out);
  // The format follows the length the header claims, since the output is opened before the missing
  // frames are noticed. It stays RF64 although 100 frames were written, and the frame count must
  // give that real number.
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
  EXPECT_EQ(info.frames, 100);
  // Looks at the file's own first bytes, apart from what the library reports.
  EXPECT_EQ(ReadFileBytes(dir.Path("long.wav")).substr(0, 4), "RF64");
}

// Nothing from the command line or a file reaches the terminal raw: bytes
// that are not printable are escaped and long values cut.
TEST(EndToEnd, EchoedBytesAreEscapedAndCut) {
  ScratchDir dir;
  const std::string esc = "\x1b]0;owned\x07\x1b[2J";
  const std::string huge(100000, 'x');
  WriteFileBytes(dir.Path("k.state"), "ondulis-state 1\nco" + esc + "lour 3\n");
  struct Case {
    const char* mName;
    std::vector<std::string> mArgs;
    const char* mShown;  // how the value appears
  };
  const std::string o = dir.Path("o.wav");
  // The doubled backslashes stand for the visible text \x1b, not for the byte. In the last case
  // 0xC3 is not followed by a continuation byte, so it is escaped alone and the bracket after it
  // is shown; C2 9B is valid UTF-8, but for a control character, so both its bytes are escaped.
  // That input is split in two literals because the 5 would otherwise be read as part of the hex
  // escape.
  const Case cases[] = {
      {"UnknownOption", {"--out", o, "--a" + esc}, "\\x1b]0;owned\\x07\\x1b[2J"},
      {"OptionValue", {"--out", o, "--rate", "4" + esc}, "\"4\\x1b]0;owned"},
      {"ParameterName", {"--out", o, "--param", "M" + esc + "=1"}, "unknown parameter \"M\\x1b]0;owned"},
      {"ParameterValue", {"--out", o, "--param", "Mix=" + esc}, "bad value \"\\x1b]0;owned"},
      {"Path", {"--out", o, "--in", dir.Path(esc)}, "\\x1b]0;owned\\x07"},
      {"StateFileKey", {"--out", o, "--load-state", dir.Path("k.state")}, "unknown key \"co\\x1b]0;owned"},
      {"HugeValue", {"--out", o, "--tempo", huge}, "(100000 bytes in all)"},
      {"HugeParameter", {"--out", o, "--param", "Mix=" + huge}, "(100000 bytes in all)"},
      {"BrokenUtf8AndC1", {"--out", o, "--block", "\xc3\x28\xc2\x9b" "5m"}, "\"\\xc3(\\xc2\\x9b5m\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    const Outcome r = RunArgs(c.mArgs);
    EXPECT_NE(r.mStatus, kExitOk);
    EXPECT_NE(r.mErr.find(c.mShown), std::string::npos) << r.mErr;
    // Holds for the 100000-byte values too, so the value is cut wherever it is repeated in the
    // message.
    EXPECT_LT(r.mErr.size(), 2000u);
    for (char ch : r.mErr) {
      // Where char is signed, bytes from 0x80 up would be negative and fail the comparison with
      // 0x20, although UTF-8 text is allowed.
      const auto b = static_cast<unsigned char>(ch);
      ASSERT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7F && b != 0x9B)) << "raw byte " << int{b} << " in " << r.mErr;
    }
  }
  // Printable text, UTF-8 included, is shown as it is.
  const Outcome utf8 = RunArgs({"--out", o, "--in", dir.Path("caf\xc3\xa9.wav")});
  EXPECT_NE(utf8.mErr.find("caf\xc3\xa9.wav"), std::string::npos) << utf8.mErr;
}

}  // namespace
}  // namespace ondulis::host::test
