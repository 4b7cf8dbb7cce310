#!/usr/bin/env bash
# The main job: set up, build, and render the built-in demo through the plug-in.
# Extra arguments go to the host (see build/host/ondulis-host --help), e.g.
#   ./scripts/demo.sh --param Mode=Hz --param HzFrequency=4
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
mkdir -p out
if [ -x build/host/ondulis-host ]; then
  build/host/ondulis-host --out out/demo.wav --save-state out/demo.state "$@"
  echo "demo: the rendered audio is $(pwd)/out/demo.wav"
  echo "demo: the plug-in's saved state is $(pwd)/out/demo.state"
else
  build/host/ondulis-curve-demo "$@"
fi
