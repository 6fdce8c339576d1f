#!/usr/bin/env bash
# Builds the benchmarks (release, no sanitizers) and runs them. Not part of CI.
#   scripts/bench.sh [benchmark-name-regex]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
. scripts/ccache_env.sh
build="${BUILD_DIR:-build-bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_BUILD_BENCH=ON \
  -DENGINE_BUILD_TESTS=OFF -DENGINE_BUILD_DEMO=OFF
cmake --build "$build" -j "$(nproc)"

filter="${1:-.}"
for exe in "$build"/bench/*_bench; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe" --benchmark_filter="$filter" --benchmark_counters_tabular=true
done
