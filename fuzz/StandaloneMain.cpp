// Runs the fuzz target without libFuzzer: over the files named on the command
// line, or else over a seeded set of generated blocks: sets made by editing,
// sets with coordinates outside the graph, their mutations (bit flips,
// overwritten fields, truncations, odd counts, spliced records) and noise.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "RandomEdits.h"
#include "StandaloneDriver.h"
#include "TestBytes.h"
#include "curve/GraphControlController.h"
#include "curve/GraphStateBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
using namespace ondulis::curve;
using Block = std::vector<uint8_t>;


// Builds 26 seeds: the default state, 24 edited ones and one with coordinates outside the graph.
// The seed number also sets the number of edits, from 6 at seed 1 to 144 at seed 24.
std::vector<Block> Seeds() {
  std::vector<Block> seeds{ondulis::test::Bytes(*MakeDefaultGraphState())};
  for (uint64_t seed = 1; seed <= 24; ++seed) {
    auto controller = std::make_shared<GraphControlController>(MakeDefaultGraphState());
    test::RandomEdits edits(seed);
    for (int i = 0; i < static_cast<int>(seed) * 6; ++i) edits.Step(*controller);
    seeds.push_back(ondulis::test::Bytes(*controller->GetUIState().mGraphState));
  }
  GraphState outside;
  InsertCurve(outside, 0, {103, -5}, {-7, 140});
  InsertCurve(outside, 1, {-7, 140}, {1e300, -1e300});
  seeds.push_back(ondulis::test::Bytes(outside));
  return seeds;
}

template <typename T>
void Put(Block& b, size_t offset, T v) {
  // A write that would pass the end is dropped, so Mutate can pick offsets without checking them:
  // a double at offset 20 needs a block of at least 28 bytes.
  if (offset + sizeof v <= b.size()) std::memcpy(b.data() + offset, &v, sizeof v);
}

// Takes the block by value, so the seed stays as it was, and applies one to four mutations on top
// of each other. Three of the eight cases are the plain, layout-blind kind.
Block Mutate(Block b, std::mt19937_64& rng) {
  auto pick = [&](uint64_t n) { return n ? rng() % n : 0; };
  const double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 0.0, -0.0, 1e308, -1e308, 1e-310,
                             100.0, 100.0 + 1e-6, -1e-6, 0.25, 50.0};
  const int32_t kCounts[] = {0, -1, INT_MIN, INT_MAX, 1 << 28, 2, 3, 1000};
  for (int n = 1 + static_cast<int>(pick(4)); n > 0; --n) {
    switch (pick(8)) {
      case 0:
      case 1:
      case 2:
        ondulis::fuzz::MutatePlainly(b, rng);
        break;
      case 3:
        // Only the count at byte 4 changes, so it can promise more or fewer records than follow.
        Put<int32_t>(b, 4, kCounts[pick(std::size(kCounts))]);
        break;
      case 4: {  // a special double at a field offset of some record
        // The + 1 keeps the range above zero and lets the pick reach one past the last whole
        // record, where Put drops what does not fit.
        const size_t record = 8 + kCurveRecordSize * pick(b.size() / kCurveRecordSize + 1);
        const size_t field = 12 + 8 * pick((kCurveRecordSize - 12) / 8);
        Put<double>(b, record + field, kSpecial[pick(std::size(kSpecial))]);
        break;
      }
      case 5: {  // an id or an index
        const size_t record = 8 + kCurveRecordSize * pick(b.size() / kCurveRecordSize + 1);
        // Small values, -2 to 4 at byte 8, 28 or 48 of the record or -1 to 4 in its first eight
        // bytes, so that duplicates and near misses can turn up.
        if (pick(2))
          Put<int32_t>(b, record + 8 + 20 * pick(3), static_cast<int32_t>(pick(7)) - 2);
        else
          Put<int64_t>(b, record, static_cast<int64_t>(pick(6)) - 1);
        break;
      }
      case 6: {  // splice: repeat the first record and raise the count
        if (b.size() >= 8u + kCurveRecordSize) {
          b.insert(b.end(), b.begin() + 8, b.begin() + 8 + kCurveRecordSize);
          int32_t count;
          std::memcpy(&count, b.data() + 4, 4);
          // Added as unsigned because an earlier mutation may have left INT_MAX here, which would
          // overflow as a signed sum; this way it wraps to INT_MIN.
          Put<int32_t>(b, 4, static_cast<int32_t>(static_cast<uint32_t>(count) + 1u));
        }
        break;
      }
      default:
        for (int i = static_cast<int>(pick(40)); i > 0; --i) b.push_back(static_cast<uint8_t>(rng()));
        break;
    }
  }
  return b;
}

int gSound = 0;
// Reads the block once for the tally main prints, then gives the same bytes to the target.
int Run(const Block& b) {
  ReadReport report;
  ReadGraphState(b.data(), static_cast<int>(b.size()), &report);
  gSound += report.mSound;
  return LLVMFuzzerTestOneInput(b.data(), b.size());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return ondulis::fuzz::RunFiles(argc, argv, Run);
  std::mt19937_64 rng(20240611);
  const auto seeds = Seeds();
  // 26 seeds with 300 mutations each and 500 noise inputs make 26 * 301 + 500 = 8326 runs; noise
  // is at most 2399 bytes long.
  const int runs = ondulis::fuzz::RunGenerated(seeds, 300, 500, 2400, rng, Mutate,
                                               [](Block& noise, int i) {
                                                 // Half the noise claims one curve.
                                                 if (noise.size() >= 8 && i % 2)
                                                   std::memcpy(noise.data() + 4, "\x01\x00\x00\x00", 4);
                                               },
                                               Run);
  std::printf("ran %d generated inputs from %zu seeds, %d of them sound\n", runs, seeds.size(), gSound);
  return 0;
}
