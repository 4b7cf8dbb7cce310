#!/usr/bin/env bash
# Builds the benchmarks in a release build, runs every one of them and prints
# one table of every figure beside the floor measured in the same run, with
# their ratio and whether the goal is met. Each benchmark's full output goes
# to build-bench/bench-logs/.
#   bench/run.sh                 # every benchmark, 5 repetitions each
#   bench/run.sh engine_bench    # only the named ones
# REPETITIONS and MIN_TIME (seconds per repetition) override the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
repetitions=${REPETITIONS:-5}
min_time=${MIN_TIME:-0.2}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDULIS_TESTS=OFF -DONDULIS_FUZZ=OFF >/dev/null
cmake --build "$build" -j 8 >/dev/null

if [ $# -gt 0 ]; then
  benches=("$@")
else
  benches=()
  for exe in "$build"/bench/*_bench; do [ -x "$exe" ] && benches+=("$(basename "$exe")"); done
fi

logs=$build/bench-logs
mkdir -p "$logs"
figures=$logs/figures.tsv
: >"$figures"
for bench in "${benches[@]}"; do
  echo "running $bench ..." >&2
  if ! "$build/bench/$bench" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
      --benchmark_min_time="$min_time" --benchmark_color=false >"$logs/$bench.log" 2>&1; then
    echo "$bench failed; see $logs/$bench.log" >&2
    tail -5 "$logs/$bench.log" >&2
    exit 1
  fi
  # Benchmarks that print no figure lines still have their own log.
  grep -o $'figure\t.*' "$logs/$bench.log" | cut -f2- >>"$figures" || true
done

# Columns: name, value, unit, floor name, floor value, goal.
awk -F'\t' '
  BEGIN { met = 0; missed = 0 }
  {
    ratio = ($5 > 0) ? $2 / $5 : 0
    verdict = "-"
    if ($6 ~ /^ratio<=/) { limit = substr($6, 8) + 0; verdict = (ratio <= limit) ? "met" : "MISSED" }
    else if ($6 ~ /^value</) { limit = substr($6, 7) + 0; verdict = ($2 < limit) ? "met" : "MISSED" }
    if (verdict == "met") met++; else if (verdict == "MISSED") missed++
    rows[NR] = sprintf("%-58s %10.4g %-8s %-22s %10.4g %7.3f  %-12s %s", $1, $2, $3, $4, $5, ratio, $6, verdict)
  }
  END {
    printf "%-58s %10s %-8s %-22s %10s %7s  %-12s %s\n", "figure", "value", "unit", "floor", "floor", "ratio", "goal", ""
    for (i = 1; i <= NR; i++) print rows[i]
    printf "\ngoals met: %d, missed: %d\n", met, missed
  }' "$figures"
