// Runs a plug-in fuzz target without libFuzzer: over the files named on the
// command line, or else over its seeds (real saved states) and a seeded set
// of their mutations (bit flips, overwritten bytes, cuts, lying lengths and
// counts, special doubles, appended noise) and noise. --write-seeds DIR
// writes the seeds as files, the corpus a libFuzzer run starts from.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>

#include "fuzz/PluginFuzz.h"
#include "fuzz/StandaloneDriver.h"

namespace {

using ondulis::fuzz::Bytes;

template <typename T>
void Put(Bytes& b, size_t offset, T v) {
  if (offset + sizeof v <= b.size()) std::memcpy(b.data() + offset, &v, sizeof v);
}

Bytes Mutate(Bytes b, std::mt19937_64& rng) {
  auto pick = [&](uint64_t n) { return n ? rng() % n : 0; };
  constexpr double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), 1e300, -1e300, 1e6, -300.0, -1.0,
                                 101.0, 100.0, 0.0, 4.9e-324};
  constexpr int32_t kCounts[] = {0, -1, 1, 2, 3, 1 << 28, 0x7fffffff, static_cast<int32_t>(0x80000000)};
  for (int n = 1 + static_cast<int>(pick(3)); n > 0; --n) {
    switch (pick(7)) {
      case 0:
      case 1:
      case 2:
        ondulis::fuzz::MutatePlainly(b, rng);
        break;
      case 3:  // a length or count field
        Put<int32_t>(b, 4 * pick(3), kCounts[pick(std::size(kCounts))]);
        break;
      case 4:
        if (b.size() >= 8) Put<double>(b, pick(b.size() - 7), kSpecial[pick(std::size(kSpecial))]);
        break;
      case 5:
        for (int i = static_cast<int>(pick(64)); i > 0; --i) b.push_back(static_cast<uint8_t>(rng()));
        break;
      default:  // a stretch copied from elsewhere in the input
        if (b.size() > 16) {
          const size_t from = pick(b.size() - 8), to = pick(b.size() - 8), len = 1 + pick(8);
          std::memmove(b.data() + to, b.data() + from, len);
        }
        break;
    }
  }
  return b;
}

int Run(const Bytes& b) { return LLVMFuzzerTestOneInput(b.data(), b.size()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
    const auto seeds = FuzzSeeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
      std::ofstream out(std::string(argv[2]) + "/seed" + std::to_string(i), std::ios::binary);
      out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
      if (!out) {
        std::fprintf(stderr, "cannot write the seeds into %s\n", argv[2]);
        return 1;
      }
    }
    std::printf("wrote %zu seeds\n", seeds.size());
    return 0;
  }
  if (argc > 1) return ondulis::fuzz::RunFiles(argc, argv, Run);
  std::mt19937_64 rng(20240612);
  const auto seeds = FuzzSeeds();
  const int runs = ondulis::fuzz::RunGenerated(seeds, 150, 200, 4000, rng, Mutate, [](Bytes&, int) {}, Run);
  std::printf("ran %d generated inputs from %zu seeds\n", runs, seeds.size());
  return 0;
}
