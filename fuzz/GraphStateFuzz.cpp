// Fuzz target for the curve set readers: any byte block must read within its
// length; a sound block must read back to the same bytes and give a table
// that is finite or rejected; and whatever the plain reader makes must
// survive the table builder and the editing gestures.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "RandomEdits.h"
#include "TestBytes.h"
#include "curve/GraphControlController.h"
#include "curve/GraphStateBlock.h"

namespace {
using namespace ondulis::curve;


// A few gestures, chosen by the input itself, on whatever set was read.
void Edit(std::unique_ptr<GraphState> state, const uint8_t* data, int length) {
  uint64_t seed = 1469598103934665603ull;
  for (int i = 0; i < length && i < 64; ++i) seed = (seed ^ data[i]) * 1099511628211ull;
  auto controller = std::make_shared<GraphControlController>(std::move(state));
  controller->SetStateChangedFunc([](const GraphState& s) {
    // A set the controller sends is read back to the same bytes.
    const auto bytes = ondulis::test::Bytes(s);
    ReadReport report;
    const auto again = ReadGraphState(bytes.data(), static_cast<int>(bytes.size()), &report);
    FUZZ_CHECK(report.mPosition == static_cast<int>(bytes.size()));
    FUZZ_CHECK(ondulis::test::Bytes(*again) == bytes);
  });
  ondulis::curve::test::RandomEdits edits(seed);
  for (int i = 0; i < 12; ++i) edits.Step(*controller);
  if (!controller->GetUIState().mGraphState->mCurves.empty())
    FUZZ_CHECK(BuildGainTable(*controller->GetUIState().mGraphState) != nullptr);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const int length = static_cast<int>(size);

  ReadReport report;
  auto state = ReadGraphState(data, length, &report);
  FUZZ_CHECK(report.mPosition >= -1 && report.mPosition <= length);
  const size_t begun = length > 8 ? static_cast<size_t>(length - 8 + kCurveRecordSize - 1) / kCurveRecordSize : 0;
  FUZZ_CHECK(state->mCurves.size() <= begun);
  FUZZ_CHECK(state->mCurves.capacity() <= (begun > 2 ? begun : 2));
  FUZZ_CHECK(state->mSnapStep == 1.0);
  FUZZ_CHECK((ReadSoundGraphState(data, length) != nullptr) == report.mSound);

  if (report.mSound) {
    int32_t count;
    std::memcpy(&count, data + 4, 4);
    FUZZ_CHECK(count >= 1 && state->mCurves.size() == static_cast<size_t>(count));
    FUZZ_CHECK(report.mPosition == kGraphStateHeaderSize + kCurveRecordSize * count);
    // The sound part of the block reads back to the same bytes.
    FUZZ_CHECK(ondulis::test::Bytes(*state) == std::vector<uint8_t>(data, data + report.mPosition));
    const auto table = BuildGainTable(*state);
    FUZZ_CHECK(table != nullptr);
    // The plug-in takes a set only with a finite table; such a table holds
    // gains between the curve's lowest and highest point, or 0 where the
    // curve does not reach.
    if (IsFinite(*table)) {
      double lo = state->mCurves.front()->GetStartPoint()->mY, hi = lo;
      for (const auto& c : state->mCurves)
        for (const GraphPoint& p : c->mSamples) {
          lo = p.y < lo ? p.y : lo;
          hi = p.y > hi ? p.y : hi;
        }
      const double tol = (hi - lo) * 1e-9 + 1e-9;
      for (double g : *table) FUZZ_CHECK(g == 0.0 || (g >= lo - tol && g <= hi + tol));
    }
  } else {
    FUZZ_CHECK(BuildGainTable(*state) == nullptr || !state->mCurves.empty());
  }
  Edit(std::move(state), data, length);
  return 0;
}
