// Renders through the host's own path (the real module, its factory and the
// selectors) and checks every output sample against the per-sample rule,
// computed here independently of the plug-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "HostTestSupport.h"
#include "curve/GraphState.h"
#include "iplug/RunLoop.h"

namespace ondulis::host::test {
namespace {

constexpr AudioUnitParameterID kMix = 0, kSmooth = 1, kMode = 5;

struct MixCase {
  float mMix;
  UInt32 mBlock;
};

void PrintTo(const MixCase& c, std::ostream* os) { *os << "Mix " << c.mMix << ", block " << c.mBlock; }

class DefaultCurveRender : public ::testing::TestWithParam<MixCase> {};

// The default curve is flat at 50 %, so with Smooth 0 every sample is
// x (1 - m) + 0.5 x m, whatever the phase.
TEST_P(DefaultCurveRender, EverySampleIsTheHalfGainMix) {
  const MixCase c = GetParam();
  auto host = OpenConfigured(44100.0, c.mBlock, Transport{});
  ASSERT_TRUE(host);
  std::string error;
  ASSERT_TRUE(host->SetParameter(kMix, c.mMix, error)) << error;
  ASSERT_TRUE(host->SetParameter(kSmooth, 0.0f, error)) << error;
  ASSERT_TRUE(host->Reset(error)) << error;

  constexpr size_t kFrames = 3001;
  MemorySignal in = TestSignal(kFrames), out;
  RenderStats stats;
  ASSERT_TRUE(host->Render(in, out, nullptr, stats, error)) << error;

  ASSERT_EQ(out.Left().size(), kFrames);
  EXPECT_EQ(stats.mFrames, static_cast<int64_t>(kFrames));
  EXPECT_EQ(stats.mBlocks, static_cast<int64_t>((kFrames + c.mBlock - 1) / c.mBlock));
  const double m = c.mMix / 100.0;
  float peakIn = 0.0f, peakOut = 0.0f;
  for (size_t i = 0; i < kFrames; ++i) {
    for (int ch = 0; ch < 2; ++ch) {
      const float x = (ch == 0 ? in.Left() : in.Right())[i];
      const float y = (ch == 0 ? out.Left() : out.Right())[i];
      const auto expected = static_cast<float>(static_cast<double>(x) * (1.0 - m) + (0.5 * x) * m);
      if (c.mMix == 0.0f)
        ASSERT_EQ(y, x) << "Mix 0 passes the input through, sample " << i << " channel " << ch;
      else
        ASSERT_TRUE(NearUlps(y, expected)) << "sample " << i << " channel " << ch << ": " << y << " vs " << expected;
      peakIn = std::max(peakIn, std::fabs(x));
      peakOut = std::max(peakOut, std::fabs(y));
    }
  }
  EXPECT_EQ(stats.mPeakIn, peakIn);
  EXPECT_EQ(stats.mPeakOut, peakOut);
}

INSTANTIATE_TEST_SUITE_P(MixAndBlock, DefaultCurveRender,
                         ::testing::Values(MixCase{0.0f, 512}, MixCase{25.0f, 64}, MixCase{50.0f, 1},
                                           MixCase{100.0f, 333}, MixCase{73.0f, 8192}),
                         [](const auto& info) {
                           return "Mix" + std::to_string(static_cast<int>(info.param.mMix)) + "Block" +
                                  std::to_string(info.param.mBlock);
                         });

struct TimelineCase {
  const char* mName;
  bool mRunning;
  double mStart;
  UInt32 mBlock;
  double mShift;
  int mSynced = -1;  // the SyncedFrequency index in tempo-synced mode; -1 for the free 1 Hz
  double mTempo = 120.0;
  int mNumerator = 4;
};

void PrintTo(const TimelineCase& c, std::ostream* os) { *os << c.mName; }

// Bars per cycle for each SyncedFrequency index.
constexpr double kSyncBars[] = {0.03125, 0.0625, 0.25, 0.5, 1, 2, 3, 4, 6, 8, 10, 12, 14, 16};

class RestoredCurveRender : public ::testing::TestWithParam<TimelineCase> {};

// A restored state installs a curve set of ramps. At 1000 Hz the free 1 Hz
// cycle is 1000 samples; a synced cycle is the note value at the tempo and
// numerator the host reports. While the transport runs the phase follows
// the reported timeline position; while it is stopped it counts from the
// plug-in's own counter, which starts at 0 whatever the position.
TEST_P(RestoredCurveRender, GainFollowsTheCurveAtTheTimelinePhase) {
  const TimelineCase c = GetParam();
  constexpr double kRate = 1000.0;
  Transport transport;
  transport.mRunning = c.mRunning;
  transport.mStartSample = c.mStart;
  transport.mTempo = c.mTempo;
  transport.mNumerator = c.mNumerator;
  auto host = OpenConfigured(kRate, c.mBlock, transport);
  ASSERT_TRUE(host);

  auto curves = RampCurveSet();
  auto table = curve::BuildGainTable(*curves);
  ASSERT_TRUE(table);
  const auto [lo, hi] = std::minmax_element(table->begin(), table->end());
  ASSERT_GT(*hi - *lo, 50.0) << "the test's curve set must not be flat";

  StateParams params;
  params.mMix = 75.0;
  params.mSmooth = 0.0;
  params.mHzFrequency = 1.0;
  params.mShift = c.mShift;
  params.mMode = c.mSynced >= 0 ? 1.0 : 0.0;
  params.mSyncedFrequency = c.mSynced >= 0 ? c.mSynced : 2.0;
  const uint64_t cycle =
      c.mSynced >= 0
          ? static_cast<uint64_t>(kRate * (static_cast<double>(c.mNumerator * 60) / c.mTempo * kSyncBars[c.mSynced]))
          : 1000;

  CFRef<cf::Dictionary> dict = DictionaryFromState(MakeStateFile(MakeStateChunk(*curves, params)));
  OSStatus status = -1;
  std::string error;
  ASSERT_TRUE(host->SetClassInfo(*dict.Get(), status, error)) << error;
  ASSERT_EQ(status, noErr);
  float mode = -1.0f;
  ASSERT_TRUE(host->GetParameter(kMode, mode, error)) << error;
  EXPECT_EQ(mode, static_cast<float>(params.mMode));
  ASSERT_TRUE(host->Reset(error)) << error;

  constexpr size_t kFrames = 2600;
  MemorySignal in = TestSignal(kFrames), out;
  RenderStats stats;
  ASSERT_TRUE(host->Render(in, out, nullptr, stats, error)) << error;
  ASSERT_EQ(out.Left().size(), kFrames);

  for (size_t i = 0; i < kFrames; ++i) {
    const uint64_t p = c.mRunning ? static_cast<uint64_t>(c.mStart) + i : i;
    for (int ch = 0; ch < 2; ++ch) {
      const float x = (ch == 0 ? in.Left() : in.Right())[i];
      const float y = (ch == 0 ? out.Left() : out.Right())[i];
      const float expected = ExpectedSample(x, *table, p, cycle, c.mShift, params.mMix);
      ASSERT_TRUE(NearUlps(y, expected)) << "sample " << i << " channel " << ch << ": " << y << " vs " << expected;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Transport, RestoredCurveRender,
    ::testing::Values(TimelineCase{"RunningFromZero", true, 0.0, 512, 0.0},
                      TimelineCase{"RunningFromOffset", true, 300.0, 100, 25.0},
                      TimelineCase{"RunningFarIn", true, 123456789.0, 7, 60.0},
                      TimelineCase{"StoppedIgnoresPosition", false, 300.0, 256, 25.0},
                      TimelineCase{"SyncedQuarterAt120In4", true, 0.0, 128, 0.0, 2, 120.0, 4},  // 500 samples
                      TimelineCase{"SyncedBarAt150In3", true, 50.0, 333, 10.0, 4, 150.0, 3},     // 1200
                      TimelineCase{"SyncedHalfAt90In7", false, 0.0, 64, 0.0, 3, 90.0, 7}),       // 2333
    [](const auto& info) { return std::string(info.param.mName); });

// The plug-in's timers run on the main run loop; the host moves its clock by
// the duration of the audio rendered, so a 20 ms timer ticks as in real time.
TEST(HostRender, PumpsTheRunLoopByTheRenderedDuration) {
  auto host = OpenConfigured(44100.0, 128, Transport{});
  ASSERT_TRUE(host);
  std::string error;
  ASSERT_TRUE(host->Reset(error)) << error;
  int ticks = 0;
  auto timer = iplug::Timer::Create([&ticks](iplug::Timer&) { ++ticks; }, 20);
  const uint64_t before = iplug::MainRunLoop::Get().NowMs();

  MemorySignal in = TestSignal(4410 * 3 + 100), out;  // 302 ms
  RenderStats stats;
  ASSERT_TRUE(host->Render(in, out, nullptr, stats, error)) << error;
  EXPECT_EQ(iplug::MainRunLoop::Get().NowMs() - before, 302u);
  EXPECT_EQ(ticks, 15);
}

struct BadModuleCase {
  const char* mName;
  std::string mPath;
  const char* mMessage;
};

void PrintTo(const BadModuleCase& c, std::ostream* os) { *os << c.mPath; }

class BadModule : public ::testing::TestWithParam<BadModuleCase> {};

TEST_P(BadModule, IsRefusedWithAMessage) {
  std::string error;
  EXPECT_FALSE(AudioUnitHost::Open(GetParam().mPath, error));
  EXPECT_NE(error.find(GetParam().mMessage), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Load, BadModule,
    ::testing::Values(BadModuleCase{"Missing", "/nonexistent/Ondulis.so", "cannot load"},
                      BadModuleCase{"NotAModule", "/etc/hostname", "cannot load"},
                      BadModuleCase{"NoFactory", ONDULIS_RUNTIME_PATH, "exports no Ondulis_Factory"}),
    [](const auto& info) { return std::string(info.param.mName); });

}  // namespace
}  // namespace ondulis::host::test
