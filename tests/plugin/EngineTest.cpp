// The audio engine: cycle length, phase rule, note trigger, smoothing and mix,
// checked against exact values and against the literal per-sample rule.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "PluginFixture.h"

namespace ondulis {
namespace {

using iplug::ITimeInfo;

// Drives one plug-in and the reference side by side, block after block.
class EngineRun {
 public:
  // The parameters go in before OnReset, so the smoothers built there already use the wanted
  // Smooth value; the reference gets the same rate, two channels and the same Smooth.
  EngineRun(double sampleRate, const ReferenceEngine::Params& params, const curve::GraphState* curve = nullptr)
      : mPlugin(MakeOndulis()), mParams(params) {
    OndulisInspector::Prepare(*mPlugin, sampleRate);
    SetParam(*mPlugin, EParam::Mix, params.mix);
    SetParam(*mPlugin, EParam::Smooth, params.smooth);
    SetParam(*mPlugin, EParam::HzFrequency, params.hz);
    SetParam(*mPlugin, EParam::Shift, params.shift);
    SetParam(*mPlugin, EParam::SyncedFrequency, params.synced);
    SetParam(*mPlugin, EParam::Mode, params.tempoSynced ? 1 : 0);
    SetParam(*mPlugin, EParam::MidiTrigger, params.trigger ? 1 : 0);
    mPlugin->OnReset();
    mRef.Reset(sampleRate, 2, params.smooth);
    // Without a curve nothing is handed over, so the comparison then rests on the plug-in starting
    // with the same default graph that the reference's table is built from.
    if (curve) HandOff(*mPlugin, *curve);
    mTable = curve ? curve::BuildGainTable(*curve) : curve::BuildGainTable(*curve::MakeDefaultGraphState());
  }

  // The plug-in receives the note in either case, while the reference stores it only with the
  // trigger on, which is the queueing rule the plug-in must follow. The sort is needed because a
  // new note can have a smaller offset than one still waiting from an earlier block.
  void Note(int offset) {
    iplug::IMidiMsg msg;
    msg.MakeNoteOnMsg(60, 100, offset);
    mPlugin->OnMidiMsg(msg);
    if (mParams.trigger) {
      mRef.notes.push_back(offset);
      std::stable_sort(mRef.notes.begin(), mRef.notes.end());
    }
  }

  // Renders n frames of `input` (per channel) through both; returns the
  // plug-in's output and checks it against the reference bit for bit.
  std::vector<std::vector<double>> Block(const ITimeInfo& time, const std::vector<std::vector<double>>& input) {
    // The first channel sets the frame count, so both channels of the input must have the same
    // length.
    const int n = static_cast<int>(input[0].size());
    // The reference buffers start at -7, which no gain between 0 and 1 can produce from inputs
    // between -1 and 1, so a sample left unwritten by the reference can't pass for a rendered one.
    std::vector<std::vector<double>> ref(2, std::vector<double>(static_cast<size_t>(n), -7.0));
    OndulisInspector::SetTime(*mPlugin, time);
    const auto out = Process(*mPlugin, input, -7.0);
    mRef.Process(mParams, time, *mTable, {input[0].data(), input[1].data()}, {ref[0].data(), ref[1].data()}, n);
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < n; ++i)
        if (!SameBits(out[j][static_cast<size_t>(i)], ref[j][static_cast<size_t>(i)])) {
          // Only the first difference is reported. ADD_FAILURE doesn't end the test, so callers
          // with long loops ask HasFailure after each block to avoid a flood of follow-on errors.
          ADD_FAILURE() << "channel " << j << " sample " << i << ": " << out[j][static_cast<size_t>(i)]
                        << " != reference " << ref[j][static_cast<size_t>(i)];
          return out;
        }
    // The phases belong to the last sample of a block. A block of no frames has no such sample, so
    // there they are not compared.
    if (n > 0) {
      EXPECT_TRUE(SameBits(mPlugin->GetPhase(), mRef.phase));
      EXPECT_TRUE(SameBits(mPlugin->GetShiftedPhase(), mRef.shiftedPhase));
    }
    return out;
  }

  // Changes a parameter of both between blocks.
  void Set(int param, double value) {
    // The plug-in gets the raw value and the reference the converted one: the two switches turn on
    // from 0.5 and the rate index is cut to a whole number. Smooth has no case, because the
    // reference takes it through Reset in the constructor; passing it here fails the test.
    SetParam(*mPlugin, param, value);
    switch (param) {
      case EParam::Mix: mParams.mix = value; break;
      case EParam::HzFrequency: mParams.hz = value; break;
      case EParam::Shift: mParams.shift = value; break;
      case EParam::SyncedFrequency: mParams.synced = static_cast<int>(value); break;
      case EParam::Mode: mParams.tempoSynced = value >= 0.5; break;
      case EParam::MidiTrigger: mParams.trigger = value >= 0.5; break;
      default: ADD_FAILURE() << "parameter " << param << " is not followed by the reference";
    }
  }

  // Hands a new curve set to the plug-in; the reference reads its table.
  void HandOffCurve(const curve::GraphState& curve) {
    // Both sides must change curve between the same two blocks, so the reference's table is
    // rebuilt at once from the same graph.
    HandOff(*mPlugin, curve);
    mTable = curve::BuildGainTable(curve);
  }

  Ondulis& Plugin() { return *mPlugin; }

 private:
  std::unique_ptr<Ondulis> mPlugin;
  // Passed to the reference with each block, so Set must keep it in step with the plug-in's own
  // parameters.
  ReferenceEngine::Params mParams;
  ReferenceEngine mRef;
  std::unique_ptr<curve::GainTable> mTable;
};

// One seeded generator fills the first channel and then the second, so the channels differ from
// each other and a failing block can be repeated with the same seed.
std::vector<std::vector<double>> Noise(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<std::vector<double>> x(2, std::vector<double>(static_cast<size_t>(n)));
  for (auto& ch : x)
    for (auto& s : ch) s = dist(rng);
  return x;
}

// With an input of 1 and Mix at 100 the output is the gain itself, so tests can compare it
// directly with a table entry divided by 100.
std::vector<std::vector<double>> Ones(int n) { return {std::vector<double>(static_cast<size_t>(n), 1.0), std::vector<double>(static_cast<size_t>(n), 1.0)}; }

// The sample position keeps its default, since a stopped transport leaves the engine to count on
// by itself.
ITimeInfo Stopped(double tempo = 120, int numerator = 4) {
  ITimeInfo t;
  t.mTempo = tempo;
  t.mNumerator = numerator;
  t.mTransportIsRunning = false;
  return t;
}

// The numerator keeps its default; a test that needs another one sets it on the returned value.
ITimeInfo Running(double samplePos, double tempo = 120) {
  ITimeInfo t;
  t.mTempo = tempo;
  t.mSamplePos = samplePos;
  t.mTransportIsRunning = true;
  return t;
}

// The gain table of this ramp holds i / 4 percent at entry i, and a phase p reads entry trunc(p *
// 399). Phase 0.15 gives 59.85, so entry 59 and 14.75 percent. The expected gains below are worked
// out this way.
std::unique_ptr<curve::GraphState> Ramp() { return MakePolyline({{0, 0}, {100, 100}}); }
// The curve starts and ends at 20, so the gain doesn't jump where one cycle meets the next.
std::unique_ptr<curve::GraphState> Wave() {
  return MakePolyline({{0, 20}, {20, 90}, {45, 5}, {70, 60}, {100, 20}});
}

TEST(Engine, CycleLengthFollowsModeRateTempoAndNumerator) {
  struct Case {
    double sampleRate;
    bool synced;
    int syncIndex;
    double hz, tempo;
    int numerator;
    uint64_t expected;
  };
  // Synced lengths start from the beat: 48000 * 60 / 120 is 24000 samples. 16 bars of three beats
  // are 48 beats, or 1152000 samples; a beat at 44100 Hz and 90 bpm is 29400 samples, and an
  // eighth of it is 3675. The last row shows that the numerator counts for note values as well as
  // for bars.
  const Case cases[] = {
      {44100, false, 0, 1.0, 120, 4, 44100},    // 1 Hz at 44.1 kHz
      {48000, true, 2, 1.0, 120, 4, 24000},     // "1/4" at 120 bpm in 4/4
      {48000, true, 4, 1.0, 120, 4, 96000},     // "1 bar"
      {48000, true, 13, 1.0, 120, 3, 1152000},  // "16 bars" in 3/4
      {44100, true, 0, 1.0, 90, 4, 3675},       // "1/32" at 90 bpm
      {44100, false, 0, 30.0, 120, 4, 1470},
      {44100, false, 0, 0.1, 120, 4, 441000},
      {48000, true, 2, 1.0, 120, 0, 0},         // a numerator of 0: no cycle
  };
  for (const auto& c : cases) {
    auto p = MakeOndulis();
    OndulisInspector::Prepare(*p, c.sampleRate);
    p->OnReset();
    // These are set after the reset and no block is rendered, so the length has to follow the
    // parameters and the time info without either.
    SetParam(*p, EParam::Mode, c.synced ? 1 : 0);
    SetParam(*p, EParam::SyncedFrequency, c.syncIndex);
    SetParam(*p, EParam::HzFrequency, c.hz);
    OndulisInspector::SetTime(*p, Stopped(c.tempo, c.numerator));
    EXPECT_EQ(OndulisInspector::CycleLength(*p), c.expected) << c.sampleRate << " " << c.syncIndex << " " << c.hz;
  }
}

TEST(Engine, FreeRatePhaseRunsWithTheSampleCounter) {
  EngineRun run(44100, {.mix = 100, .smooth = 0, .hz = 1, .tempoSynced = false});
  for (int block = 0; block < 90; ++block) run.Block(Stopped(), Noise(512, block));
  // 90 * 512 = 46080 samples: the last one is sample 46079, 1979 into the second cycle.
  EXPECT_EQ(run.Plugin().GetPhase(), 1979.0 / 44100.0);
  // The counter stands at the next sample to render, one past the sample whose phase is reported.
  EXPECT_EQ(OndulisInspector::SampleCounter(run.Plugin()), 46080u);
}

TEST(Engine, ShiftMovesTheLookupWithinTheCycle) {
  // l = 1000 samples; Shift 25 gives t = 250: sample v = 900 has phase 0.9 and shifted phase 0.15.
  auto ramp = Ramp();
  EngineRun run(1000, {.mix = 100, .smooth = 0, .hz = 1, .shift = 25, .tempoSynced = false}, ramp.get());
  // A single frame at position 900 makes the reported phases those of exactly that sample.
  const auto out = run.Block(Running(900), Ones(1));
  EXPECT_EQ(run.Plugin().GetPhase(), 0.9);
  // Exact equality needs the wrap on whole samples: 900 + 250 - 1000 is 150, and 150 / 1000 rounds
  // to the same double as 0.15. Computing 0.9 + 0.25 - 1 in doubles would miss it in the last
  // places.
  EXPECT_EQ(run.Plugin().GetShiftedPhase(), 0.15);
  // index trunc(0.15 * 399) = 59, entry 59 of the ramp is 14.75.
  EXPECT_EQ(out[0][0], 14.75 / 100.0);
}

TEST(Engine, EntryJustBelowTheEndOfTheCycleIs398) {
  auto ramp = Ramp();
  EngineRun run(1000, {.mix = 100, .smooth = 0, .hz = 1, .tempoSynced = false}, ramp.get());
  // 0.999 * 399 is 398.6, cut to 398. Entry 399 would need a phase of 1, which the last sample of
  // a cycle doesn't reach.
  const auto out = run.Block(Running(999), Ones(1));
  EXPECT_EQ(out[0][0], 99.5 / 100.0);  // entry 398, never 399
}

TEST(Engine, MixZeroPassesTheInputExactlyAndMixFullAppliesTheSmoothedGain) {
  auto wave = Wave();
  const auto input = Noise(4096, 7);
  EngineRun dry(48000, {.mix = 0, .smooth = 12.5}, wave.get());
  const auto out = dry.Block(Running(12345), input);
  // Equality is exact although Smooth is not 0: at Mix 0 the dry part has weight 1 and the shaped
  // part weight 0, so no rounding enters.
  for (int j = 0; j < 2; ++j) EXPECT_EQ(out[static_cast<size_t>(j)], input[static_cast<size_t>(j)]);
  EngineRun wet(48000, {.mix = 100, .smooth = 12.5}, wave.get());
  wet.Block(Running(12345), input);  // compared with the reference inside
}

TEST(Engine, SmoothZeroFollowsTheTableAtEverySample) {
  // Default curve: entries 50 up to one unit in the last place.
  EngineRun run(44100, {.mix = 37, .smooth = 0});
  const auto input = Noise(2048, 3);
  const auto out = run.Block(Stopped(), input);
  for (size_t i = 0; i < input[0].size(); ++i) {
    const double x = input[0][i];
    // The gain is 0.5 at each sample from the first one on, so the output is 0.815 times the
    // input. The tolerance covers the last-place error of the entries and the rounding of the mix.
    EXPECT_NEAR(out[0][i], x * (1 - 0.37) + 0.5 * x * 0.37, 1e-15);
  }
}

// A Smooth of -0, which a host or a saved state can set (it lies within the
// range), smooths nothing, like 0, instead of making the feedback infinite
// and every later sample not a number.
TEST(Engine, NegativeZeroSmoothSmoothsNothing) {
  // The feedback is exp(-2 pi / (rate * seconds)). Dividing by +0 gives minus infinity and a
  // feedback of 0, but dividing by -0 gives plus infinity, which exp keeps.
  EXPECT_EQ(GainSmoother::FeedbackFor(44100, -0.0), 0.0);
  // The value reaches the smoothers on two paths: a reset builds them from the parameter, and a
  // later change updates those that exist. Each path must handle it.
  for (bool setBeforeReset : {true, false}) {
    auto p = MakeOndulis();
    OndulisInspector::Prepare(*p, 44100);
    if (setBeforeReset) SetParam(*p, EParam::Smooth, -0.0);
    p->OnReset();
    if (!setBeforeReset) SetParam(*p, EParam::Smooth, -0.0);
    std::vector<double> left(256, 1.0), right(256, 1.0);
    double* io[2] = {left.data(), right.data()};
    // Input and output share the same buffers, so this also renders in place.
    p->ProcessBlock(io, io, 256);
    // A sample that is not a number fails here too, because its comparison with the tolerance is
    // false.
    for (double y : left) ASSERT_NEAR(y, 0.5, 1e-15) << (setBeforeReset ? "set before the reset" : "set after");
  }
}

TEST(Engine, SmoothedGainRisesFromZeroAfterAReset) {
  EngineRun run(44100, {.mix = 100, .smooth = 30});
  const auto out = run.Block(Stopped(), Ones(8192));
  EXPECT_GT(out[0][1], 0.0);
  EXPECT_LT(out[0][1], out[0][100]);
  // The time constant is shorter than Smooth by a factor of 2 pi: 30 ms are 1323 samples, and over
  // 8192 samples the distance to 0.5 shrinks by exp(-38.9), far below the tolerance.
  EXPECT_NEAR(out[0][8191], 0.5, 1e-6);  // 8192 samples is many time constants of 30 ms
}

TEST(Engine, NoteOnRestartsTheCycleAtItsOffset) {
  auto ramp = Ramp();
  EngineRun run(1000, {.mix = 100, .smooth = 0, .hz = 1, .tempoSynced = false, .trigger = true}, ramp.get());
  // This note begins a cycle of 1000 samples at count 0, which is still under way when the second
  // block starts at count 512.
  run.Note(0);
  run.Block(Stopped(), Ones(512));
  run.Note(100);
  const auto out = run.Block(Stopped(), Ones(512));
  // Sample 99 is 611 samples into the cycle begun at the first note; sample 100 restarts it.
  EXPECT_EQ(out[0][99], 60.75 / 100.0);  // trunc(0.611 * 399) = 243
  EXPECT_EQ(out[0][100], 0.0);
  EXPECT_EQ(out[0][101], 0.0);           // trunc(0.001 * 399) = 0
  EXPECT_EQ(out[0][111], 1.0 / 100.0);   // trunc(0.011 * 399) = 4
  // The start is kept as an absolute sample count, not as an offset in the block, so later blocks
  // can measure their distance from it.
  EXPECT_EQ(OndulisInspector::TriggerStart(run.Plugin()), 512u + 100u);
}

TEST(Engine, OnlyTheLastNoteOfABlockRestartsTheCycle) {
  auto ramp = Ramp();
  EngineRun run(1000, {.mix = 100, .smooth = 0, .hz = 1, .tempoSynced = false, .trigger = true}, ramp.get());
  run.Note(10);
  run.Note(300);
  const auto out = run.Block(Stopped(), Ones(512));
  // Had the note at 10 acted, this sample would lie 289 samples into a cycle and read entry 115, a
  // gain of 0.2875.
  EXPECT_EQ(out[0][299], 0.0);  // still holding: the note at 10 had no effect
  EXPECT_EQ(OndulisInspector::TriggerStart(run.Plugin()), 300u);
  // The last sample of the block is 511, which is 211 after the note.
  EXPECT_EQ(run.Plugin().GetPhase(), 211.0 / 1000.0);
}

TEST(Engine, NoteAtOrBeyondTheBlockIsCarriedToTheNextBlock) {
  auto ramp = Ramp();
  EngineRun run(1000, {.mix = 100, .smooth = 0, .hz = 1, .tempoSynced = false, .trigger = true}, ramp.get());
  // Offset 512 is the first sample after a block of 512 frames. Carried over, the two notes have
  // offsets 0 and 88, and both fall into the next block of 100 frames.
  run.Note(512);
  run.Note(600);
  run.Block(Stopped(), Ones(512));
  EXPECT_EQ(OndulisInspector::Queue(run.Plugin()).Size(), 2);
  // The largest count stands for no start, as long as no note has been taken from the queue.
  EXPECT_EQ(OndulisInspector::TriggerStart(run.Plugin()), UINT64_MAX);
  run.Block(Stopped(), Ones(100));
  EXPECT_EQ(OndulisInspector::TriggerStart(run.Plugin()), 512u + 88u);  // the one at 600 came last
  EXPECT_TRUE(OndulisInspector::Queue(run.Plugin()).Empty());
}

// With the trigger on, the sample at s + l is already past the cycle: a block
// that ends just after it reports the hold's phases, 0 and t / l (1 Hz at a
// 1000 Hz rate, a note at offset 0, one block of 1002 frames).
TEST(Engine, TheSampleOneCycleAfterTheNoteHoldsAgain) {
  auto ramp = Ramp();
  // A Shift of 0.3 percent is 3 samples of the 1000, so the hold is checked at the start of the
  // table and just off it. Sample 1001 is the last of the block; a cycle that repeated would
  // report phase 0.001 there.
  for (double shift : {0.0, 0.3}) {
    SCOPED_TRACE(shift);
    EngineRun run(1000, {.mix = 100, .smooth = 0, .hz = 1, .shift = shift, .tempoSynced = false, .trigger = true},
                  ramp.get());
    run.Note(0);
    run.Block(Stopped(), Ones(1002));  // compared with the rule inside, phases too
    EXPECT_EQ(run.Plugin().GetPhase(), 0.0);
    EXPECT_EQ(run.Plugin().GetShiftedPhase(), shift / 100.0);
  }
}

TEST(Engine, TriggerWithoutANoteHoldsTheGainAtTheShiftPosition) {
  auto ramp = Ramp();
  EngineRun run(1000, {.mix = 100, .smooth = 0, .hz = 1, .shift = 40, .tempoSynced = false, .trigger = true},
                ramp.get());
  for (int block = 0; block < 4; ++block) {
    // The transport runs on for 2800 samples, nearly three cycle lengths, yet the song position
    // must not move the held gain.
    const auto out = run.Block(Running(block * 700.0 + 3), Ones(700));
    for (double y : out[0]) ASSERT_EQ(y, 39.75 / 100.0);  // entry trunc(0.4 * 399) = 159
  }
  EXPECT_EQ(run.Plugin().GetPhase(), 0.0);
  EXPECT_EQ(run.Plugin().GetShiftedPhase(), 0.4);
}

TEST(Engine, NotesAreQueuedOnlyWhileTheTriggerIsOn) {
  auto p = MakeOndulis();
  // No block is rendered between the calls, so the queue isn't drained and each returned size
  // includes the notes sent before.
  auto send = [&](uint8_t status) {
    p->OnMidiMsg(iplug::IMidiMsg(0, status, 60, 0));
    return OndulisInspector::Queue(*p).Size();
  };
  EXPECT_EQ(send(0x90), 0);
  SetParam(*p, EParam::MidiTrigger, 1);
  EXPECT_EQ(send(0x90), 1);  // velocity 0 counts
  // In MIDI the low four bits of a status byte are the channel, so this is a note-on on the last
  // channel. The three messages that follow are a note-off, a control change and a pitch bend, and
  // none may be queued.
  EXPECT_EQ(send(0x9F), 2);
  EXPECT_EQ(send(0x80), 2);
  EXPECT_EQ(send(0xB0), 2);
  EXPECT_EQ(send(0xE0), 2);
}

TEST(Engine, MatchesTheLiteralRuleAcrossModesTransportAndNotes) {
  struct Case {
    const char* name;
    double sampleRate;
    ReferenceEngine::Params params;
    const char* transport;  // per block in turn: 'R' running, 'S' stopped
    double tempo;
  };
  const Case cases[] = {
      {"synced stopped", 44100, {.mix = 80, .smooth = 5, .shift = 33.3, .synced = 0}, "S", 120},
      {"synced running", 48000, {.mix = 65, .smooth = 20, .shift = 71.25, .synced = 3}, "R", 97.5},
      {"free running", 96000, {.mix = 100, .smooth = 0.5, .hz = 7.77, .shift = 12, .tempoSynced = false}, "R", 120},
      {"trigger", 44100, {.mix = 50, .smooth = 1, .hz = 3.3, .shift = 99.99, .tempoSynced = false, .trigger = true},
       "S", 120},
      {"trigger synced", 48000, {.mix = 90, .smooth = 3, .shift = 50, .synced = 1, .trigger = true}, "R", 140},
      {"shift 100", 44100, {.mix = 100, .smooth = 2, .shift = 100, .synced = 0}, "S", 120},
      // Stopped blocks run on from the count the last running block set.
      {"running, then stopped", 44100, {.mix = 100, .smooth = 0.5, .hz = 2.5, .shift = 10, .tempoSynced = false},
       "RSSSS", 120},
      {"stopped, running, stopped", 48000, {.mix = 75, .smooth = 0.5, .shift = 20, .synced = 2}, "SSRRS", 120},
      {"trigger, transport starting and stopping", 44100,
       {.mix = 100, .smooth = 0.5, .hz = 4, .shift = 5, .tempoSynced = false, .trigger = true}, "RSSRS", 120},
  };
  auto wave = Wave();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun run(c.sampleRate, c.params, wave.get());
    std::mt19937 rng(11);
    double pos = 4410;
    for (int block = 0; block < 40; ++block) {
      const int n = 1 + static_cast<int>(rng() % 700);
      // Offsets reach 899 while blocks have at most 700 frames, so some notes are carried over.
      // The cases without a trigger get notes too and must ignore them.
      if (rng() % 3 == 0) run.Note(static_cast<int>(rng() % 900));
      const bool running = c.transport[static_cast<size_t>(block) % std::strlen(c.transport)] == 'R';
      ITimeInfo t = running ? Running(pos, c.tempo) : Stopped(c.tempo);
      run.Block(t, Noise(n, static_cast<unsigned>(block)));
      // The position advances through stopped blocks as well. It starts at 4410 while the engine
      // counts from 0, so a first running block after stopped ones makes the count jump.
      pos += n;
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// What the engine keeps from one block to the next (where the counts stood,
// the entries it has learnt) must follow every change made between blocks.
TEST(Engine, MatchesTheLiteralRuleWhileSettingsCurvesAndPositionsChangeBetweenBlocks) {
  const std::unique_ptr<curve::GraphState> curves[] = {Wave(), Ramp(),
                                                       MakePolyline({{0, 70}, {10, 10}, {90, 95}, {100, 70}})};
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    EngineRun run(44100, {.mix = 75, .smooth = 1, .hz = 30, .shift = 10, .synced = 0, .tempoSynced = false},
                  curves[0].get());
    std::mt19937 rng(seed);
    double pos = 1000;
    bool running = true;
    for (int block = 0; block < 300; ++block) {
      switch (rng() % 12) {
        case 0: run.Set(EParam::Shift, static_cast<double>(rng() % 101)); break;
        case 1: run.Set(EParam::HzFrequency, 0.1 + static_cast<double>(rng() % 300) / 10); break;
        case 2: run.Set(EParam::Mode, static_cast<double>(rng() % 2)); break;
        case 3: run.Set(EParam::SyncedFrequency, static_cast<double>(rng() % 4)); break;
        case 4: run.Set(EParam::MidiTrigger, static_cast<double>(rng() % 2)); break;
        case 5: run.HandOffCurve(*curves[rng() % 3]); break;
        case 6: pos = static_cast<double>(rng() % 200000); break;  // the host jumps
        case 7: running = !running; break;
        case 8: run.Note(static_cast<int>(rng() % 300)); break;
        case 9: run.Set(EParam::Mix, static_cast<double>(rng() % 101)); break;
        default: break;  // most blocks follow on unchanged
      }
      // A quarter of the blocks have 0, 1 or 2 frames, to test what is kept between blocks when
      // hardly anything is rendered.
      const int n = rng() % 4 == 0 ? static_cast<int>(rng() % 3) : 1 + static_cast<int>(rng() % 600);
      run.Block(running ? Running(pos) : Stopped(), Noise(n, static_cast<unsigned>(block)));
      // Here the song position waits while the transport is stopped, although the engine counts
      // on, so starting again moves the count back.
      if (running) pos += n;
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(Engine, FrameCountZeroComputesNothing) {
  auto ramp = Ramp();
  EngineRun run(1000, {.mix = 100, .smooth = 0, .hz = 1, .tempoSynced = false, .trigger = true}, ramp.get());
  run.Block(Stopped(), Ones(123));
  run.Note(5);
  // Block doesn't compare phases when there are no frames, so the value is taken here to show that
  // the empty block leaves it alone.
  const double phase = run.Plugin().GetPhase();
  run.Block(Stopped(), Ones(0));
  EXPECT_EQ(OndulisInspector::Queue(run.Plugin()).Size(), 1);
  EXPECT_EQ(OndulisInspector::SampleCounter(run.Plugin()), 123u);
  EXPECT_EQ(run.Plugin().GetPhase(), phase);
}

TEST(Engine, TransportStartingAtZeroTakesCounterZero) {
  EngineRun run(44100, {.mix = 100, .smooth = 0, .hz = 1, .tempoSynced = false});
  run.Block(Stopped(), Ones(1000));
  ITimeInfo t;  // position "none or not above 0" arrives as -1
  t.mTransportIsRunning = true;
  run.Block(t, Ones(10));
  // The ten frames take counts 0 to 9. Had the count run on from the stopped block, the last one
  // would be 1009.
  EXPECT_EQ(run.Plugin().GetPhase(), 9.0 / 44100.0);
}

TEST(Engine, BeforeTheFirstResetTheDrySignalPassesAndNoCycleRuns) {
  auto p = MakeOndulis();
  OndulisInspector::Prepare(*p, 48000);
  OndulisInspector::SetTime(*p, Stopped());
  const auto input = Noise(256, 5);
  // The default curve would halve this noise. With no smoothers built yet, the input has to come
  // out unchanged instead.
  EXPECT_EQ(Process(*p, input, 9.0), input);
  EXPECT_TRUE(OndulisInspector::Smoothers(*p).empty());
  EXPECT_EQ(p->GetPhase(), 0.0);
}

TEST(Engine, DegenerateCycleLengthsStayInsideTheTable) {
  auto wave = Wave();
  struct Case {
    const char* name;
    double tempo;
    int numerator;
  };
  // A numerator of 0 gives no cycle; a tiny tempo one beyond 2^31 samples;
  // a huge numerator wraps its int32 product.
  const Case cases[] = {{"zero", 120, 0},           {"negative", 120, -3},          {"long", 1e-4, 4},
                        {"endless", 1e-300, 4},     {"wrapping", 120, 0x7fffffff}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = MakeOndulis();
    OndulisInspector::Prepare(*p, 48000);
    // Without smoothing each output is a bare table entry, so a read outside the table isn't
    // averaged away before the range check.
    SetParam(*p, EParam::Smooth, 0);
    SetParam(*p, EParam::SyncedFrequency, 13);
    p->OnReset();
    HandOff(*p, *wave);
    // The length here is far above what 64 bits can count, so it must be capped before it becomes
    // an integer. At 1e-4 bpm, 16 bars are about 1.8e12 samples, which still fit.
    if (std::string(c.name) == "endless") {
      OndulisInspector::SetTime(*p, Running(0, c.tempo));
      EXPECT_EQ(OndulisInspector::CycleLength(*p), engine::kMaxCycle);
    }
    // 3e9 lies above 2^31, and 1.7e19 lies between 2^63 and 2^64, so a position that passes
    // through a signed or 32-bit count would go wrong.
    for (double pos : {0.0, 3e9, 1.7e19}) {
      ITimeInfo t = Running(pos, c.tempo);
      t.mNumerator = c.numerator;
      OndulisInspector::SetTime(*p, t);
      const auto out = Process(*p, Ones(512));
      // Written as two positive comparisons, so a value that is not a number fails as well.
      for (double y : out[0]) ASSERT_TRUE(y >= 0.0 && y <= 1.0) << y;
      EXPECT_GE(p->GetPhase(), 0.0);
      EXPECT_LT(p->GetPhase(), 1.0);
      EXPECT_GE(p->GetShiftedPhase(), 0.0);
      EXPECT_LT(p->GetShiftedPhase(), 1.0);
    }
  }
}

TEST(Engine, SmoothChangeRecomputesCoefficientsAndKeepsState) {
  auto p = MakeOndulis();
  OndulisInspector::Prepare(*p, 44100);
  p->OnReset();
  OndulisInspector::SetTime(*p, Stopped());
  Process(*p, Ones(64));
  const auto& smoothers = OndulisInspector::Smoothers(*p);
  ASSERT_EQ(smoothers.size(), 2u);
  const double state = smoothers[0]->mState;
  EXPECT_GT(state, 0.0);
  SetParam(*p, EParam::Smooth, 0);
  for (const auto& s : smoothers) {
    EXPECT_EQ(s->Read().b1, 0.0);
    EXPECT_EQ(s->Read().a0, 1.0);
  }
  // The state is the gain reached so far. Clearing it on a change of Smooth would drop the gain to
  // 0 and be heard as a click.
  EXPECT_EQ(smoothers[0]->mState, state);
  SetParam(*p, EParam::Smooth, 10);
  // The check is for exact equality, so the grouping of this expression matters: milliseconds
  // become seconds first, then multiply the rate. For 10 ms that is 441 samples and a feedback of
  // about 0.986.
  const double b1 = std::exp(-6.283185307179586 / (44100 * (10 * 0.001)));
  EXPECT_EQ(smoothers[1]->Read().b1, b1);
  EXPECT_EQ(smoothers[1]->Read().a0, 1.0 - b1);
}

TEST(Engine, ResetHandsANewSmootherListToTheNextBlock) {
  auto p = MakeOndulis();
  OndulisInspector::Prepare(*p, 44100);
  p->OnReset();
  OndulisInspector::SetTime(*p, Stopped());
  Process(*p, Ones(16));
  // The address stays meaningful because one of the two lists owns this smoother at each
  // comparison, so no new object can take its place in memory.
  const GainSmoother* before = OndulisInspector::Smoothers(*p)[0].get();
  OndulisInspector::Prepare(*p, 96000);
  p->OnReset();
  // Until the next block the render side keeps its list.
  EXPECT_EQ(OndulisInspector::Smoothers(*p)[0].get(), before);
  Process(*p, Ones(16));
  ASSERT_EQ(OndulisInspector::Smoothers(*p).size(), 2u);
  EXPECT_EQ(OndulisInspector::Smoothers(*p)[0]->mSampleRate, 96000.0);
  EXPECT_EQ(OndulisInspector::PendingSmoothers(*p)[0].get(), before);  // retired, freed by the next reset
}

}  // namespace
}  // namespace ondulis

namespace ondulis {
namespace {

TEST(Engine, OneConnectedChannelIsShapedLikeTheFirstOfTwo) {
  auto wave = MakePolyline({{0, 20}, {20, 90}, {45, 5}, {70, 60}, {100, 20}});
  auto render = [&](int connected) {
    auto p = MakeOndulis();
    OndulisInspector::Prepare(*p, 48000);
    p->OnReset();  // smoothers for the whole channel list
    p->GetParam(EParam::Smooth)->Set(4);
    p->OnParamChange(EParam::Smooth, iplug::kHost, -1);
    // The channel count changes after the reset and with no new one, so the single-channel run
    // renders while the list still holds smoothers for both channels.
    OndulisInspector::Prepare(*p, 48000, connected);
    HandOff(*p, *wave);
    std::vector<double> left(3000), right(3000, 0.5), outL(3000), outR(3000, -3.0);
    for (size_t i = 0; i < left.size(); ++i) left[i] = std::sin(0.01 * static_cast<double>(i));
    double* ins[2] = {left.data(), right.data()};
    double* outs[2] = {outL.data(), outR.data()};
    iplug::ITimeInfo t;
    t.mTransportIsRunning = true;
    // Six blocks of 500 frames at successive positions cover the 3000 samples, so the smoother
    // state carried between blocks is compared too.
    for (int block = 0; block < 6; ++block) {
      t.mSamplePos = 500.0 * block;
      OndulisInspector::SetTime(*p, t);
      double* in[2] = {ins[0] + 500 * block, ins[1] + 500 * block};
      double* out[2] = {outs[0] + 500 * block, outs[1] + 500 * block};
      p->ProcessBlock(in, out, 500);
    }
    return std::make_pair(outL, outR);
  };
  const auto stereo = render(2);
  const auto mono = render(1);
  EXPECT_EQ(mono.first, stereo.first);
  EXPECT_EQ(mono.second, std::vector<double>(3000, -3.0));  // an unconnected output is not touched
}

}  // namespace
}  // namespace ondulis
