// What the fuzz targets' standalone drivers share: running the inputs named
// on the command line, or the target's seeds, seeded mutations of each and
// noise, through the target without libFuzzer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace ondulis::fuzz {

using Input = std::vector<uint8_t>;

// A plain mutation, blind to the layout: a bit flipped, a byte overwritten,
// or the input cut short.
inline void MutatePlainly(Input& b, std::mt19937_64& rng) {
  auto pick = [&](uint64_t n) { return n ? rng() % n : 0; };
  switch (pick(3)) {
    case 0:
      if (!b.empty()) b[pick(b.size())] ^= static_cast<uint8_t>(1u << pick(8));
      break;
    case 1:
      if (!b.empty()) b[pick(b.size())] = static_cast<uint8_t>(rng());
      break;
    default:
      b.resize(pick(b.size() + 1));
      break;
  }
}

// Runs every file named after the program's name; prints how many.
template <typename Run>
int RunFiles(int argc, char** argv, Run&& run) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    run(Input(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  std::printf("ran %d inputs\n", argc - 1);
  return 0;
}

// Runs each seed and perSeed mutations of it, then noiseCount inputs of up
// to noiseMax random bytes, each passed through shapeNoise(input, i) first.
// Returns how many ran.
template <typename Run, typename Mutate, typename ShapeNoise>
int RunGenerated(const std::vector<Input>& seeds, int perSeed, int noiseCount, size_t noiseMax, std::mt19937_64& rng,
                 Mutate&& mutate, ShapeNoise&& shapeNoise, Run&& run) {
  int runs = 0;
  for (const Input& seed : seeds) {
    run(seed);
    ++runs;
    for (int i = 0; i < perSeed; ++i, ++runs) run(mutate(seed, rng));
  }
  for (int i = 0; i < noiseCount; ++i, ++runs) {
    Input noise(rng() % noiseMax);
    for (auto& byte : noise) byte = static_cast<uint8_t>(rng());
    shapeNoise(noise, i);
    run(noise);
  }
  return runs;
}

}  // namespace ondulis::fuzz
