// Processing: every sample rate and block size, random block sizes, the
// transport running, stopped, jumping and at random positions, tempo and
// numerator at and beyond their extremes, no host time at all; every block
// checked, and what the render thread did counted.
#include <cmath>
#include <limits>
#include <string>

#include "host/validator/Validator.h"
#include "iplug/RunLoop.h"

namespace ondulis::validator {
namespace {

constexpr double kRates[] = {8000, 11025, 22050, 44100, 48000, 88200, 96000, 192000, 384000, 768000};
constexpr UInt32 kBlockSizes[] = {1, 2, 3, 64, 511, 512, 4096, 8192};
constexpr UInt32 kRandomMax = 4096;  // random sizes up to this maximum, inclusive

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTempos[] = {120, 1, 60, 300, 999, 1e-9, 1e-300, 4.9e-324, 0, -120, 1e300, 1.7e308, kInf, -kInf,
                              kNaN};
constexpr float kNumerators[] = {4, 1, 3, 7, 16, 0, -1, -4, 0.5f, 1.5f, 2147483647.0f, -2147483648.0f, 1e30f,
                                 -1e30f, 1e-30f, std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
constexpr double kPositions[] = {0, 1, 2147483648.0, 4294967301.0, 9007199254740992.0, 9007199254740993.0,
                                 9.3e18, 1.9e19, 1e300, -5, -1e300, kInf, -kInf, kNaN};

template <typename T, size_t N>
T PickFrom(const T (&list)[N], std::mt19937_64& rng) {
  return list[rng() % N];
}

// Sets every parameter to a value of its range, now and then an edge.
void RandomParameters(Unit& unit, std::mt19937_64& rng, Figures& figures) {
  auto& h = unit.Host();
  auto unitReal = [&] { return static_cast<double>(rng() % 1000001) / 1e6; };
  const int mixKind = static_cast<int>(rng() % 4);
  const float mix = mixKind == 0 ? 0.0f : mixKind == 1 ? 100.0f : static_cast<float>(rng() % 101);
  const float smoothChoices[] = {0.0f, 0.01f, 1.0f, 30.0f, 100.0f, static_cast<float>(unitReal() * 100.0)};
  const float values[7] = {mix,
                           smoothChoices[rng() % 6],
                           static_cast<float>(rng() % 14),
                           rng() % 4 == 0 ? (rng() % 2 ? 0.1f : 30.0f) : static_cast<float>(0.1 + unitReal() * 29.9),
                           static_cast<float>(rng() % 5 == 0 ? 100.0 : unitReal() * 100.0),
                           static_cast<float>(rng() % 2),
                           rng() % 8 == 0 ? 1.0f : 0.0f};
  for (UInt32 id = 0; id < 7; ++id) h.CallSetParameter(id, values[id]);
  figures.mParameterValues += 7;
}

// A transport for the next stretch of blocks.
host::Transport RandomTransport(std::mt19937_64& rng, const host::Transport& now, double framesDone) {
  host::Transport t = now;
  t.mTempo = rng() % 3 ? 120.0 * (0.25 + static_cast<double>(rng() % 1000) / 250.0) : PickFrom(kTempos, rng);
  t.mNumerator = rng() % 3 ? static_cast<float>(1 + rng() % 12) : PickFrom(kNumerators, rng);
  const double here = now.mRunning ? now.mStartSample + framesDone : now.mStartSample;
  switch (rng() % 5) {
    case 0:  // running on from here
      t.mRunning = true;
      t.mStartSample = std::isfinite(here) ? here : 0.0;
      break;
    case 1:  // stopped where it is
      t.mRunning = false;
      t.mStartSample = here;
      break;
    case 2:  // a jump backwards
      t.mRunning = true;
      t.mStartSample = std::isfinite(here) ? std::max(0.0, here - static_cast<double>(rng() % 200000)) : 0.0;
      break;
    case 3:  // a random place
      t.mRunning = rng() % 4 != 0;
      t.mStartSample = static_cast<double>(rng() % 1000000000000ull);
      break;
    default:  // an odd place
      t.mRunning = rng() % 4 != 0;
      t.mStartSample = PickFrom(kPositions, rng);
      break;
  }
  return t;
}

struct Run {
  UnitSetup mSetup;
  UInt32 mBlockSize = 0;  // 0: random sizes up to the maximum
  std::string Name() const {
    std::string n = "processing " + std::to_string(static_cast<int>(mSetup.mRate)) + " Hz, ";
    n += mBlockSize ? "blocks of " + std::to_string(mBlockSize) : "random blocks up to " + std::to_string(mSetup.mMaxFrames);
    if (!mSetup.mHostTime) n += ", no host time";
    return n;
  }
};

void ProcessOne(const Options& options, Report& report, const Run& run, const std::vector<Bytes>& states,
                uint64_t seed) {
  Check check(report, run.Name());
  std::string error;
  auto unit = Unit::Open(options.mModule, run.mSetup, error);
  if (!unit) return check.Fail(error);
  std::mt19937_64 rng(seed);
  SignalMaker signal(seed * 7 + 1);
  const UInt32 maxFrames = run.mSetup.mMaxFrames;
  StereoBuffers io(maxFrames + 1);
  iplug::MainRunLoop& loop = iplug::MainRunLoop::Get();

  // About a fifth of a second of audio, in at least a few dozen blocks.
  const double frames = run.mSetup.mRate * 0.2 * options.mScale;
  const UInt32 typical = run.mBlockSize ? run.mBlockSize : maxFrames / 2;
  const long blocks = std::clamp(static_cast<long>(frames / typical), 32L, 600L * options.mScale);

  host::Transport transport;
  double framesSince = 0.0;  // frames rendered since the transport was set
  bool handedOff = true;     // a hand-off waits for the next block: it may take the lock once
  double msDue = 0.0;
  for (long b = 0; b < blocks; ++b) {
    if (b % 8 == 0) {
      // A new stretch: transport, parameters, now and then another curve set
      // or a reset; each waits for the next block.
      transport = RandomTransport(rng, transport, framesSince);
      unit->Host().SetTransport(transport);
      framesSince = 0.0;
      RandomParameters(*unit, rng, check.Totals());
      if (b % 24 == 0) {
        const Bytes& state = states[rng() % states.size()];
        if (!check.Expect(unit->Restore(state) == noErr, "a real state was refused")) return;
        unit->LearnCeiling(state);
        // The restored values, then ours again.
        RandomParameters(*unit, rng, check.Totals());
        handedOff = true;
      }
      if (rng() % 5 == 0) {
        unit->Reset();
        handedOff = true;
      }
    }
    UInt32 n = run.mBlockSize ? run.mBlockSize : 1 + static_cast<UInt32>(rng() % maxFrames);
    if (!run.mBlockSize && rng() % 16 == 0) n = maxFrames;
    signal.Fill(io.mInL.data(), io.mInR.data(), n);
    Expectation e;
    e.mMix = unit->Mix();
    e.mCeiling = unit->Ceiling();
    rt::Counts counts;
    const OSStatus st = unit->Render(io.In(), io.Out(), n, counts);
    ++check.Totals().mBlocks;
    check.Totals().mRenderThread += counts;
    const std::string at = "block " + std::to_string(b) + " (" + std::to_string(n) + " frames)";
    if (!check.Expect(st == noErr, at + ": render refused with " + std::to_string(st))) return;
    std::string why;
    if (!BlockIsSound(io.In(), io.Out(), n, e, why)) check.Fail(at + ": " + why);
    check.Expect(counts.mAllocs == 0 && counts.mFrees == 0,
                 at + ": the render allocated " + std::to_string(counts.mAllocs) + " and freed " +
                     std::to_string(counts.mFrees));
    check.Expect(counts.mWaits == 0, at + ": the render waited " + std::to_string(counts.mWaits) + " times");
    const long locks = counts.mLocks + counts.mTryLocks;
    check.Expect(locks <= (handedOff ? 1 : 0),
                 at + ": the render took " + std::to_string(locks) + " locks" +
                     (handedOff ? " for one hand-off" : " with nothing handed over"));
    handedOff = false;
    framesSince += n;
    // The plug-in's timers run by the audio's clock.
    msDue += n * 1000.0 / run.mSetup.mRate;
    if (msDue >= 1.0) {
      loop.Advance(static_cast<uint64_t>(msDue));
      msDue -= std::floor(msDue);
    }
  }

  // A block above the maximum is refused and leaves the output alone.
  std::fill(io.mOutL.begin(), io.mOutL.end(), 7.0f);
  std::fill(io.mOutR.begin(), io.mOutR.end(), 7.0f);
  signal.Fill(io.mInL.data(), io.mInR.data(), maxFrames + 1);
  rt::Counts counts;
  const OSStatus st = unit->Render(io.In(), io.Out(), maxFrames + 1, counts);
  check.Expect(st != noErr, "a render of " + std::to_string(maxFrames + 1) + " frames above the maximum of " +
                                std::to_string(maxFrames) + " was processed");
  bool untouched = true;
  for (UInt32 i = 0; i <= maxFrames; ++i) untouched = untouched && io.mOutL[i] == 7.0f && io.mOutR[i] == 7.0f;
  check.Expect(untouched, "the refused render wrote to the output");
}

// A refused oversized render changes nothing: a twin that never saw it
// renders the same samples afterwards.
void CheckRefusedChangesNothing(const Options& options, Report& report, UInt32 maxFrames) {
  Check check(report, "a render above the maximum of " + std::to_string(maxFrames) + " frames changes nothing");
  std::string error;
  UnitSetup setup;
  setup.mMaxFrames = maxFrames;
  auto a = Unit::Open(options.mModule, setup, error);
  auto b = a ? Unit::Open(options.mModule, setup, error) : nullptr;
  if (!a || !b) return check.Fail(error);
  SignalMaker signal(maxFrames);
  StereoBuffers io(maxFrames + 1), other(maxFrames + 1);
  rt::Counts counts;
  for (int block = 0; block < 12; ++block) {
    const UInt32 n = block == 5 ? maxFrames + 1 : maxFrames > static_cast<UInt32>(block) ? maxFrames - static_cast<UInt32>(block) : 1;
    signal.Fill(io.mInL.data(), io.mInR.data(), n);
    const OSStatus sa = a->Render(io.In(), io.Out(), n, counts);
    if (n > maxFrames) {
      check.Expect(sa != noErr, "the oversized render was processed");
      continue;  // the twin never sees it
    }
    std::copy(io.mInL.begin(), io.mInL.end(), other.mInL.begin());
    std::copy(io.mInR.begin(), io.mInR.end(), other.mInR.begin());
    const OSStatus sb = b->Render(other.In(), other.Out(), n, counts);
    check.Totals().mBlocks += 2;
    check.Expect(sa == noErr && sb == noErr, "a render was refused");
    bool same = true;
    for (UInt32 i = 0; i < n; ++i) same = same && io.mOutL[i] == other.mOutL[i] && io.mOutR[i] == other.mOutR[i];
    check.Expect(same, "block " + std::to_string(block) + " differs from the twin's");
  }
}

}  // namespace

void CheckProcessing(const Options& options, Report& report) {
  std::vector<Bytes> states;
  {
    std::string error;
    auto unit = Unit::Open(options.mModule, UnitSetup{}, error);
    Check check(report, "processing: real states to render with");
    if (!check.Expect(unit != nullptr, error)) return;
    states = MakeRealStates(*unit, 12, options.mSeed);
    check.Expect(states.size() == 12, "only " + std::to_string(states.size()) + " of 12 shaped states were taken");
  }
  uint64_t seed = options.mSeed * 1000;
  for (double rate : kRates) {
    for (UInt32 size : kBlockSizes) {
      Run run;
      run.mSetup.mRate = rate;
      run.mSetup.mMaxFrames = size;
      run.mBlockSize = size;
      ProcessOne(options, report, run, states, ++seed);
    }
    for (bool hostTime : {true, false}) {
      Run run;
      run.mSetup.mRate = rate;
      run.mSetup.mMaxFrames = kRandomMax;
      run.mSetup.mHostTime = hostTime;
      ProcessOne(options, report, run, states, ++seed);
    }
  }
  for (UInt32 size : {1u, 512u, 8192u}) CheckRefusedChangesNothing(options, report, size);
}

}  // namespace ondulis::validator
