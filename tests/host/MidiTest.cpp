// Notes from a MIDI file or --notes, played into the plug-in through the
// MIDI-event selector: refused files, the real module (which takes no MIDI)
// and, through a module that adds a MIDI-event handler, the trigger rule
// checked sample for sample.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "HostTestSupport.h"
#include "curve/GraphState.h"
#include "host/Run.h"
#include "host/Wav.h"

namespace ondulis::host::test {
namespace {

const std::string kProbeModulePath = ONDULIS_MIDI_PROBE_PATH;

struct Outcome {
  int mStatus;
  std::string mOut;
  std::string mErr;
};

Outcome RunWith(const std::string& module, std::vector<std::string> args) {
  args.insert(args.begin(), {"--plugin", module});
  std::ostringstream out, err;
  const int status = RunHostCommandLine(args, out, err);
  return {status, out.str(), err.str()};
}

// ---- Standard MIDI File bytes, written by hand -------------------------------

std::string Be(uint32_t v, int bytes) {
  std::string s;
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A delta time as a variable-length quantity.
std::string Delta(uint32_t ticks) {
  std::string s(1, static_cast<char>(ticks & 0x7F));
  while (ticks >>= 7) s.insert(s.begin(), static_cast<char>(0x80 | (ticks & 0x7F)));
  return s;
}

std::string Tempo(uint32_t microsecondsPerQuarter) { return "\xFF\x51\x03" + Be(microsecondsPerQuarter, 3); }
std::string Note(uint8_t status, uint8_t key, uint8_t velocity) {
  return std::string{static_cast<char>(status), static_cast<char>(key), static_cast<char>(velocity)};
}
const std::string kEndOfTrack = std::string("\x00\xFF\x2F\x00", 4);

std::string Track(const std::string& events) { return "MTrk" + Be(static_cast<uint32_t>(events.size()), 4) + events; }

std::string Smf(const std::vector<std::string>& tracks, uint16_t ppqn, int declaredTracks = -1) {
  std::string s = "MThd" + Be(6, 4) + Be(1, 2) +
                  Be(static_cast<uint32_t>(declaredTracks < 0 ? tracks.size() : declaredTracks), 2) + Be(ppqn, 2);
  for (const std::string& t : tracks) s += t;
  return s;
}

// Format 1 at 96 ticks a quarter: a tempo map of 125 BPM (a tick is 5 ms)
// and from tick 192 on 100 BPM (6.25 ms); a note track with Note Ons at
// ticks 30, 150 and 300 and a Note Off between them, which triggers nothing.
// At 8000 Hz the Note Ons fall on frames 1200, 6000 and 7680 + 108 x 50.
std::string ThreeNoteSong() {
  const std::string tempoMap =
      Track(Delta(0) + Tempo(480000) + Delta(192) + Tempo(600000) + kEndOfTrack);
  const std::string notes = Track(Delta(30) + Note(0x90, 60, 100) + Delta(60) + Note(0x80, 60, 0) + Delta(60) +
                                  Note(0x91, 64, 90) + Delta(150) + Note(0x9F, 67, 80) + kEndOfTrack);
  return Smf({tempoMap, notes}, 96);
}

// ---- the trigger rule, computed here ----------------------------------------

// With the trigger on, a Note On at frame s restarts one cycle of l samples
// there (v counts 0, 1, 2, ...); outside a running cycle, and before the
// first Note On, v stays l, so the phase holds at 0 and the lookup at the
// Shift position. The notes here fall in different blocks, so each of them
// applies.
uint64_t TriggeredCount(uint64_t u, const std::vector<uint64_t>& starts, uint64_t l) {
  uint64_t v = l;
  for (uint64_t s : starts)
    if (s <= u) v = u - s < l ? u - s : l;
  return v;
}

struct NoteCase {
  const char* mName;
  std::vector<std::string> mNoteArgs;  // besides the state, input and output
  double mTempo;                       // what the host reports
  std::vector<uint64_t> mNoteOnFrames;
  int mMessages;                       // note messages played
  const char* mWarning = "";           // what the host warns of, if anything
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.mName; }

class TriggeredRender : public ::testing::TestWithParam<NoteCase> {};

// A ramp curve set at "1/4" in tempo-synced mode, Smooth 0, Shift 25, Mix
// 75, the trigger on; 64-frame blocks, so every note lands inside a block.
TEST_P(TriggeredRender, EachNoteOnRestartsTheCycleOnItsFrame) {
  const NoteCase c = GetParam();
  constexpr double kRate = 8000.0;
  ScratchDir dir;
  WriteFileBytes(dir.Path("song.mid"), ThreeNoteSong());
  auto curves = RampCurveSet();
  auto table = curve::BuildGainTable(*curves);
  ASSERT_TRUE(table);
  StateParams params;
  params.mMix = 75.0;
  params.mSmooth = 0.0;
  params.mSyncedFrequency = 2.0;  // 1/4
  params.mShift = 25.0;
  params.mMode = 1.0;
  params.mMidiTrigger = 1.0;
  std::string error;
  ASSERT_TRUE(WriteStateFile(dir.Path("t.state"), MakeStateFile(MakeStateChunk(*curves, params)), error)) << error;
  const MemorySignal in = TestSignal(20000);
  {
    auto writer = WavWriter::Create(dir.Path("in.wav"), kRate, OutputFormat::Float32, 20000, error);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(writer->Write(in.Left().data(), in.Right().data(), 20000, error)) << error;
    ASSERT_TRUE(writer->Close(error)) << error;
  }

  std::vector<std::string> args = {"--in", dir.Path("in.wav"), "--out", dir.Path("out.wav"), "--load-state",
                                   dir.Path("t.state"), "--block", "64"};
  for (const std::string& a : c.mNoteArgs) args.push_back(a == "SONG" ? dir.Path("song.mid") : a);
  const Outcome r = RunWith(kProbeModulePath, args);
  ASSERT_EQ(r.mStatus, kExitOk) << r.mErr;
  EXPECT_NE(r.mOut.find("played " + std::to_string(c.mMessages) + " note messages"), std::string::npos) << r.mOut;
  if (*c.mWarning)
    EXPECT_NE(r.mErr.find(c.mWarning), std::string::npos) << r.mErr;
  else
    EXPECT_EQ(r.mErr, "");

  auto reader = WavReader::Open(dir.Path("out.wav"), error);
  ASSERT_TRUE(reader) << error;
  MemorySignal out;
  std::vector<float> l(20000), rr(20000);
  int got = 0;
  ASSERT_TRUE(reader->Read(l.data(), rr.data(), 20000, got, error)) << error;
  ASSERT_EQ(got, 20000);

  // One quarter at the reported tempo in 4/4, as the engine forms it.
  const auto cycle = static_cast<uint64_t>(kRate * (static_cast<double>(4 * 60) / c.mTempo * 0.25));
  int restarts = 0;
  for (size_t i = 0; i < 20000; ++i) {
    const uint64_t v = TriggeredCount(i, c.mNoteOnFrames, cycle);
    restarts += v == 0;
    for (int ch = 0; ch < 2; ++ch) {
      const float x = (ch == 0 ? in.Left() : in.Right())[i];
      const float y = (ch == 0 ? l : rr)[i];
      ASSERT_TRUE(NearUlps(y, ExpectedSample(x, *table, v, cycle, params.mShift, params.mMix)))
          << "frame " << i << " channel " << ch << ": " << y;
    }
  }
  EXPECT_EQ(restarts, static_cast<int>(c.mNoteOnFrames.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Notes, TriggeredRender,
    ::testing::Values(
        // The file's first tempo, 125 BPM, becomes the host's: a 3840-frame quarter.
        NoteCase{"MidiFileTimedByItsTempoMap", {"--midi", "SONG"}, 125.0, {1200, 6000, 13080}, 4},
        NoteCase{"MidiFileWithTempoGiven", {"--midi", "SONG", "--tempo", "150"}, 150.0, {1200, 6000, 13080}, 4},
        NoteCase{"NotesOption", {"--notes", "0,0.75,1.5", "--tempo", "90"}, 90.0, {0, 6000, 12000}, 3},
        NoteCase{"NotesAfterTheEndAreNotPlayed", {"--notes", "0.5,3,9"}, 120.0, {4000}, 1,
                 "2 of 3 note messages fall after the end of the audio and were not played"}),
    [](const auto& info) { return std::string(info.param.mName); });

// The plug-in declares no MIDI input and its lookup gives no MIDI-event
// handler, so notes cannot reach it: the host says so instead of rendering.
TEST(MidiNotes, ThePluginsOwnModuleTakesNoMidi) {
  ScratchDir dir;
  WriteFileBytes(dir.Path("song.mid"), ThreeNoteSong());
  for (const std::vector<std::string>& notes :
       {std::vector<std::string>{"--midi", dir.Path("song.mid")}, std::vector<std::string>{"--notes", "0,1.5,3"}}) {
    SCOPED_TRACE(notes[0]);
    std::vector<std::string> args = {"--out", dir.Path("o.wav"), "--seconds", "0.5"};
    args.insert(args.end(), notes.begin(), notes.end());
    const Outcome r = RunWith(kModulePath, args);
    EXPECT_EQ(r.mStatus, kExitFailure);
    EXPECT_NE(r.mErr.find("the plug-in takes no MIDI"), std::string::npos) << r.mErr;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("o.wav")));
  }
}

struct BadSong {
  const char* mName;
  std::string mBytes;
  const char* mMessage;
};

TEST(MidiNotes, BadFilesAreRefusedBeforeAnythingRenders) {
  const std::string good = ThreeNoteSong();
  const std::string tempoOnly = Track(Delta(0) + Tempo(500000) + kEndOfTrack);
  const BadSong cases[] = {
      {"Empty", "", "is not a Standard MIDI File"},
      {"AWaveFile", "RIFF\x24\x00\x00\x00WAVEfmt ", "is not a Standard MIDI File"},
      {"CutInTheHeader", good.substr(0, 10), "is cut short in its MThd header"},
      {"CutInATrack", good.substr(0, good.size() - 5), "is cut short: a chunk at byte 41 says it holds"},
      {"CutAfterATrack", good + "MTr", "is cut short: 3 stray bytes"},
      {"ATrackMissing", Smf({tempoOnly}, 96, 2), "its header declares 2 tracks, but it holds 1"},
      {"NoNotes", Smf({tempoOnly}, 96), "holds no notes"},
      {"OnlyNoteOffsAndSilentNoteOns",
       Smf({Track(Delta(0) + Note(0x80, 60, 0) + Delta(10) + Note(0x90, 60, 0) + kEndOfTrack)}, 96), "holds no notes"},
      {"DataWithoutStatus", Smf({Track(Delta(0) + std::string("\x3C\x40", 2) + kEndOfTrack)}, 96), "is damaged"},
  };
  for (const BadSong& c : cases) {
    SCOPED_TRACE(c.mName);
    ScratchDir dir;
    WriteFileBytes(dir.Path("bad.mid"), c.mBytes);
    const Outcome r = RunWith(kProbeModulePath, {"--out", dir.Path("o.wav"), "--midi", dir.Path("bad.mid")});
    EXPECT_EQ(r.mStatus, kExitFailure);
    EXPECT_NE(r.mErr.find("the MIDI file " + dir.Path("bad.mid") + " "), std::string::npos) << r.mErr;
    EXPECT_NE(r.mErr.find(c.mMessage), std::string::npos) << r.mErr;
    EXPECT_EQ(r.mOut, "") << "nothing rendered";
    EXPECT_FALSE(std::filesystem::exists(dir.Path("o.wav")));
  }
  ScratchDir dir;
  const Outcome missing = RunWith(kProbeModulePath, {"--out", dir.Path("o.wav"), "--midi", dir.Path("none.mid")});
  EXPECT_EQ(missing.mStatus, kExitFailure);
  EXPECT_NE(missing.mErr.find("cannot open the MIDI file"), std::string::npos) << missing.mErr;
}

}  // namespace
}  // namespace ondulis::host::test
