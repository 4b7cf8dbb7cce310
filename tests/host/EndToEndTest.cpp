// The executable's whole flow, files in and out, through RunHostCommandLine.
#include <gtest/gtest.h>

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

struct Outcome {
  int mStatus;
  std::string mOut;
  std::string mErr;
};

Outcome RunArgs(std::vector<std::string> args) {
  args.insert(args.begin(), {"--plugin", kModulePath});
  std::ostringstream out, err;
  const int status = RunHostCommandLine(args, out, err);
  return {status, out.str(), err.str()};
}

MemorySignal ReadWav(const std::string& path, double* rate = nullptr) {
  std::string error;
  auto reader = WavReader::Open(path, error);
  EXPECT_TRUE(reader) << error;
  MemorySignal all;
  if (!reader) return all;
  if (rate) *rate = reader->SampleRate();
  std::vector<float> l(4096), r(4096);
  for (int got = 1; got > 0;) {
    EXPECT_TRUE(reader->Read(l.data(), r.data(), 4096, got, error)) << error;
    all.Write(l.data(), r.data(), got, error);
  }
  return all;
}

void WriteSignal(const std::string& path, const MemorySignal& s, double rate) {
  std::string error;
  auto writer = WavWriter::Create(path, rate, OutputFormat::Float32, error);
  ASSERT_TRUE(writer) << error;
  ASSERT_TRUE(writer->Write(s.Left().data(), s.Right().data(), static_cast<int>(s.Left().size()), error));
  ASSERT_TRUE(writer->Close(error)) << error;
}

StateParams RampParams() {
  StateParams p;
  p.mMix = 60.0;
  p.mSmooth = 0.0;
  p.mHzFrequency = 1.0;
  p.mShift = 10.0;
  p.mMode = 0.0;
  return p;
}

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
  EXPECT_EQ(saved.mName, "");
  ASSERT_TRUE(saved.mData);
  EXPECT_EQ(saved.mData->size(), 1144u) << "a new plug-in's state";
}

// A state file with the test's own curve set drives a file render; the
// command line's --param then wins over the restored Mix.
TEST(EndToEnd, StateFileAndParamsShapeAFileRender) {
  ScratchDir dir;
  auto curves = RampCurveSet();
  auto table = curve::BuildGainTable(*curves);
  ASSERT_TRUE(table);
  std::string error;
  ASSERT_TRUE(WriteStateFile(dir.Path("ramp.state"), MakeStateFile(MakeStateChunk(*curves, RampParams())), error));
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
    ASSERT_TRUE(NearUlps(out.Left()[i], ExpectedSample(in.Left()[i], *table, 5000 + i, 1000, 10.0, 90.0))) << i;
    ASSERT_TRUE(NearUlps(out.Right()[i], ExpectedSample(in.Right()[i], *table, 5000 + i, 1000, 10.0, 90.0))) << i;
  }

  StateParams expected = RampParams();
  expected.mMix = 90.0;
  StateFile after;
  ASSERT_TRUE(ReadStateFile(dir.Path("after.state"), after, error)) << error;
  EXPECT_EQ(after, MakeStateFile(MakeStateChunk(*curves, expected)));
}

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

struct RefusedState {
  const char* mName;
  std::function<void(StateFile&)> mSpoil;  // applied to a sound state
  const char* mMessage;
};

TEST(EndToEnd, RefusedStatesStopTheRunWithoutOutput) {
  const RefusedState cases[] = {
      {"NoManufacturer", [](StateFile& s) { s.mManufacturer.reset(); }, "-10851"},
      {"NoName", [](StateFile& s) { s.mName.reset(); }, "-10851"},
      {"NoData", [](StateFile& s) { s.mData.reset(); }, "-10851"},
      {"OtherSubtype", [](StateFile& s) { s.mSubtype = iplug::FourCC("vref"); }, "-10851"},
      {"MusicEffectType", [](StateFile& s) { s.mType = iplug::FourCC("aumf"); }, "-10851"},
      {"ChunkCutAfterThirdValue", [](StateFile& s) { s.mData->resize(s.mData->size() - 32); }, "-10851"},
      {"ChunkCutInTheBlock", [](StateFile& s) { s.mData->resize(600); }, "-10851"},
      {"EmptyChunk", [](StateFile& s) { s.mData->clear(); }, "-10851"},
      {"NaNParameter", [](StateFile& s) { std::fill(s.mData->end() - 8, s.mData->end(), 0xFF); }, "-10851"},
  };
  for (const RefusedState& c : cases) {
    SCOPED_TRACE(c.mName);
    ScratchDir dir;
    StateFile s = MakeStateFile(MakeStateChunk(*RampCurveSet(), RampParams()));
    c.mSpoil(s);
    std::string error;
    ASSERT_TRUE(WriteStateFile(dir.Path("bad.state"), s, error)) << error;
    const Outcome r = RunArgs({"--out", dir.Path("out.wav"), "--seconds", "0.1", "--load-state", dir.Path("bad.state")});
    EXPECT_EQ(r.mStatus, kExitFailure);
    EXPECT_NE(r.mErr.find(c.mMessage), std::string::npos) << r.mErr;
    EXPECT_NE(r.mErr.find(dir.Path("bad.state")), std::string::npos) << r.mErr;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.wav")));
  }
}

TEST(EndToEnd, BrokenStateFilesAreRefusedBeforeThePluginSeesThem) {
  ScratchDir dir;
  std::string error;
  ASSERT_TRUE(WriteStateFile(dir.Path("good.state"), MakeStateFile(MakeStateChunk(*RampCurveSet(), RampParams())),
                             error));
  const std::string good = ReadFileBytes(dir.Path("good.state"));
  const std::pair<const char*, std::string> cases[] = {
      {"cut mid-line", good.substr(0, good.size() - 101)},
      {"cut to an odd digit", good.substr(0, good.size() - 2) + "\n"},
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
  std::mt19937 random(20240611);
  int refused = 0;
  for (int round = 0; round < 60; ++round) {
    CFRef<cf::Dictionary> before = host->CopyClassInfo(error);
    ASSERT_TRUE(before) << error;
    std::vector<uint8_t> bytes = sound.mData.value();
    for (int k = 0; k < 1 + round % 4; ++k)
      bytes[std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random)] =
          static_cast<uint8_t>(random());
    if (round % 5 == 0) bytes.resize(std::uniform_int_distribution<size_t>(0, bytes.size())(random));
    StateFile damaged = sound;
    damaged.mData = std::move(bytes);

    OSStatus status = noErr;
    host->SetClassInfo(*DictionaryFromState(damaged).Get(), status, error);
    ASSERT_TRUE(status == noErr || status == kAudioUnitErr_InvalidPropertyValue) << status;
    if (status != noErr) {
      ++refused;
      CFRef<cf::Dictionary> after = host->CopyClassInfo(error);
      ASSERT_TRUE(after) << error;
      EXPECT_EQ(StateFromDictionary(*after.Get()), StateFromDictionary(*before.Get())) << "round " << round;
    }
  }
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
  EXPECT_FALSE(std::filesystem::exists(dir.Path("o.wav")));
}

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

}  // namespace
}  // namespace ondulis::host::test
