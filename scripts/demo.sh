#!/usr/bin/env bash
# Sets up the machine, builds the demo host and runs it. Arguments are passed
# to mapdemo (see `mapdemo --help`); frames are written as PNG files.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
. scripts/ccache_env.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DENGINE_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target mapdemo mapengine

out=out
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  if [ "${args[$i]}" = "--out" ] && [ $((i + 1)) -lt ${#args[@]} ]; then out="${args[$((i + 1))]}"; fi
done
"$build/demo/mapdemo" "$@"
echo "demo output: $(cd "$out" && pwd)"
