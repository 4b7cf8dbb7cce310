// Writes the demo's state file: a pumping curve set (a quick rise from 10 %,
// a plateau, a fall back) at "1/4" with light smoothing, which the demo
// script restores before rendering, so that the demo is heard shaped. Prints
// the curve set's gain table summary.
//   ondulis-demo-state OUT.state
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "curve/GraphState.h"
#include "host/StateFile.h"
#include "plugin/Identity.h"
#include "plugin/StateChunk.h"

namespace {

std::unique_ptr<ondulis::curve::GraphState> PumpingCurve() {
  using namespace ondulis::curve;
  auto state = std::make_unique<GraphState>();
  const GraphPoint points[] = {{0, 10}, {30, 100}, {85, 100}, {100, 10}};
  for (int i = 0; i < 3; ++i) InsertCurve(*state, i, points[i], points[i + 1]);
  // Bend the rise: a handle low and late, with weight, as a drag would leave it.
  RationalBezierCurve& rise = *state->mCurves[0];
  rise.mHandleX = 75;
  rise.mHandleY = 10;
  rise.mHandleWeights = {2.0, 2.0};
  const auto start = rise.GetStartPoint();
  rise.SetPoint(1, {start->mX, start->mY});
  state->mColorIndex = static_cast<int32_t>(EGraphColor::Orange);
  return state;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ondulis;
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "usage: ondulis-demo-state OUT.state\n");
    return 2;
  }
  const auto curves = PumpingCurve();
  const auto table = curve::BuildGainTable(*curves);
  if (!table || !curve::IsFinite(*table)) {
    std::fprintf(stderr, "ondulis-demo-state: the demo curve gave no finite gain table\n");
    return 1;
  }

  // The defaults, but synced at "1/4" with light smoothing.
  ParamValues values{};
  values[EParam::Mix] = 100.0;
  values[EParam::Smooth] = 3.0;
  values[EParam::SyncedFrequency] = 2.0;
  values[EParam::HzFrequency] = 1.0;
  values[EParam::Shift] = 0.0;
  values[EParam::Mode] = 1.0;
  values[EParam::MidiTrigger] = 0.0;
  WDL_HeapBuf chunk;
  if (!WriteStateChunk(*curves, values, chunk)) {
    std::fprintf(stderr, "ondulis-demo-state: out of memory writing the state\n");
    return 1;
  }

  const auto* bytes = static_cast<const uint8_t*>(chunk.Get());
  const host::StateFile state = host::PluginStateFile(std::vector<uint8_t>(bytes, bytes + chunk.GetSize()));
  std::string error;
  if (!host::WriteStateFile(argv[1], state, error)) {
    std::fprintf(stderr, "ondulis-demo-state: %s\n", error.c_str());
    return 1;
  }

  const auto [lo, hi] = std::minmax_element(table->begin(), table->end());
  std::printf("demo curve set: %zu segments, state %d bytes; gain table min %.3f %%, max %.3f %%\n",
              curves->mCurves.size(), chunk.GetSize(), *lo, *hi);
  for (int k : {0, 40, 80, 120, 200, 360, 399})
    std::printf("  entry %3d (x = %6.2f): %.3f %%\n", k, k * curve::kGainTableStep, (*table)[k]);
  std::printf("wrote %s\n", argv[1]);
  return 0;
}
