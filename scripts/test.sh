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
