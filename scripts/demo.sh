#!/usr/bin/env bash
# The main job: set up, build, and render the built-in demo through the plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
mkdir -p out
if [ -x build/host/ondulis-host ]; then
  build/host/ondulis-host --out out/demo.wav "$@"
else
  build/host/ondulis-curve-demo "$@"
fi
