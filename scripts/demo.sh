#!/usr/bin/env bash
# The demo: set up, build, and render the built-in demo through the plug-in.
# Extra arguments go to the host (see build/host/ondulis-host --help), e.g.
#   ./scripts/demo.sh --param Mode=Hz --param HzFrequency=4
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
mkdir -p out
# A shaped curve set, restored into the plug-in as a host restores a project.
build/host/ondulis-demo-state out/demo-curve.state
build/host/ondulis-host --load-state out/demo-curve.state --out out/demo.wav --save-state out/demo.state \
  --editor-png out/editor.png "$@"
echo "demo: the rendered audio is $(pwd)/out/demo.wav"
echo "demo: the plug-in's editor after the render is $(pwd)/out/editor.png"
echo "demo: the plug-in's saved state is $(pwd)/out/demo.state"
