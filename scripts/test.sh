#!/usr/bin/env bash
# Builds everything and runs every test: the plain build, then the threaded
# tests again under ThreadSanitizer and the whole suite under AddressSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc)
configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

configure build
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

configure build-asan -DONDULIS_SANITIZE=address -DONDULIS_BENCH=OFF
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE bench

configure build-tsan -DONDULIS_SANITIZE=thread -DONDULIS_BENCH=OFF -DONDULIS_FUZZ=OFF
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads

# The fuzz targets under libFuzzer for about a minute each, side by side, when
# clang is there, from a fixed random seed (FUZZ_SEED) so that a run can be
# repeated. The plug-in's targets start from their seeds (real saved
# states that their standalone drivers write); a finding stops CI and leaves
# its input in build-fuzz/ to become a test.
if command -v clang++ >/dev/null 2>&1; then
  configure build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DONDULIS_SANITIZE=address \
    -DONDULIS_TESTS=OFF -DONDULIS_BENCH=OFF
  fuzzers=(curve_fuzz graphics_fuzz class_info_fuzz message_fuzz)
  cmake --build build-fuzz -j "$jobs" --target "${fuzzers[@]}" class_info_fuzz_smoke message_fuzz_smoke
  pids=()
  for f in "${fuzzers[@]}"; do
    corpus=build-fuzz/corpus/$f
    mkdir -p "$corpus"
    if [ -x "build-fuzz/fuzz/${f}_smoke" ]; then "build-fuzz/fuzz/${f}_smoke" --write-seeds "$corpus" >/dev/null; fi
    "build-fuzz/fuzz/$f" -seed="${FUZZ_SEED:-1}" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=65536 -timeout=20 \
      -artifact_prefix="build-fuzz/$f-" -print_final_stats=1 "$corpus" >"build-fuzz/$f.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "fuzz: ${fuzzers[$i]} found something; see build-fuzz/${fuzzers[$i]}.log" >&2
      tail -n 40 "build-fuzz/${fuzzers[$i]}.log" >&2
      failed=1
    fi
    grep -h "stat::number_of_executed_units" "build-fuzz/${fuzzers[$i]}.log" | sed "s/^/fuzz: ${fuzzers[$i]} /"
  done
  [ "$failed" -eq 0 ]
fi
