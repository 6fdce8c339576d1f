#!/usr/bin/env bash
# Sets up the machine, configures, builds and runs the tests.
#
#   scripts/test.sh            plain build in build/
#   scripts/test.sh --asan     AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
#   scripts/test.sh --tsan     ThreadSanitizer, concurrency tests only (build-tsan/)
#   scripts/test.sh --unity    unity build (combinable with the above)
#   scripts/test.sh -R REGEX   run only the tests matching REGEX
set -euo pipefail
cd "$(dirname "$0")/.."

mode=plain
unity=OFF
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --asan) mode=asan ;;
    --tsan) mode=tsan ;;
    --unity) unity=ON ;;
    -R) shift; ctest_args+=(-R "$1") ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

scripts/setup.sh

cmake_args=(-G Ninja -DCMAKE_UNITY_BUILD="$unity")
case "$mode" in
  plain) build="${BUILD_DIR:-build}" ;;
  asan)  build="${BUILD_DIR:-build-asan}"; cmake_args+=(-DENGINE_SANITIZE=ON) ;;
  tsan)  build="${BUILD_DIR:-build-tsan}"; cmake_args+=(-DENGINE_TSAN=ON); ctest_args+=(-L tsan) ;;
esac

jobs=$(nproc)
cmake -S . -B "$build" "${cmake_args[@]}"
cmake --build "$build" -j "$jobs"

# Sanitizer settings: fail hard, keep reports readable. intercept_tls_get_addr=0:
# the sanitizer runtime misjudges the bounds of the GL driver's (libLLVM's)
# thread-local block on some heap layouts and the leak check at exit then
# crashes scanning a bogus range; the blocks stay reachable as heap chunks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

ctest --test-dir "$build" --output-on-failure -j "$jobs" "${ctest_args[@]}"
