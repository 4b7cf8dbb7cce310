// Prints a summary of the default curve set's gain table: what a new
// instance of the plug-in starts with. A stand-in until the host renders.
#include <algorithm>
#include <cstdio>

#include "curve/GraphState.h"
#include "curve/GraphStateBlock.h"

int main() {
  using namespace ondulis::curve;
  const auto state = MakeDefaultGraphState();
  const auto table = BuildGainTable(*state);
  if (!table || !IsFinite(*table)) {
    std::fprintf(stderr, "curve demo: the default set gave no finite gain table\n");
    return 1;
  }
  WDL_HeapBuf block;
  WriteGraphState(*state, block);

  const auto [lo, hi] = std::minmax_element(table->begin(), table->end());
  std::printf("default curve set: %zu segment(s), colour %d, block %d bytes\n", state->mCurves.size(),
              state->mColorIndex, block.GetSize());
  std::printf("gain table: %zu entries, min %.17g, max %.17g\n", table->size(), *lo, *hi);
  for (int k : {0, 1, 100, 200, 300, 399})
    std::printf("  entry %3d (x = %6.2f): %.17g\n", k, k * kGainTableStep, (*table)[k]);
  return 0;
}
