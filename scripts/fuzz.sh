#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer (build-fuzz/) and runs each on a copy of its
# seed corpus for a while.
#
#   scripts/fuzz.sh                    every target, 60 s each
#   scripts/fuzz.sh TARGET [SECONDS]   one target (json_tree, image_png, ...)
#   scripts/fuzz.sh all SECONDS        every target, SECONDS each
#   scripts/fuzz.sh --list             the targets
#
# The seed corpus (fuzz/corpus/<target>/) is read, never written: new inputs
# go to build-fuzz/corpus/<target>/. Findings (crash-*, leak-*, timeout-*,
# oom-*) are written to build-fuzz/findings/<target>/; add a reproducer to
# the seed corpus once the fault is mended, so that CI replays it
# (ctest -L fuzz). Extra libFuzzer flags: FUZZ_FLAGS="-max_len=4096 ...";
# FUZZ_SKIP_BUILD=1 runs what build-fuzz/ holds (several runs side by side
# must not build the same directory at once).
set -euo pipefail
cd "$(dirname "$0")/.."

targets=()
for f in fuzz/*/*_fuzz.cpp; do
  n=$(basename "$f" .cpp)
  targets+=("${n%_fuzz}")
done

case "${1:-all}" in
  -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
  --list) printf '%s\n' "${targets[@]}"; exit 0 ;;
esac
which_target="${1:-all}"
seconds="${2:-60}"
if [ "$which_target" != all ]; then
  found=0
  for t in "${targets[@]}"; do [ "$t" = "$which_target" ] && found=1; done
  if [ $found -eq 0 ]; then
    echo "fuzz.sh: unknown target $which_target (scripts/fuzz.sh --list)" >&2
    exit 2
  fi
  targets=("$which_target")
fi

build="${BUILD_DIR:-build-fuzz}"
if [ "${FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  scripts/setup.sh
  . scripts/ccache_env.sh
  jobs="${FUZZ_BUILD_JOBS:-3}"
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_UNITY_BUILD=ON -DENGINE_FUZZ=ON \
    -DENGINE_BUILD_TESTS=OFF -DENGINE_BUILD_DEMO=OFF -DENGINE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzz}"
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$work" "$findings"
  log="$build/findings/$t.log"
  if [ ! -x "$build/fuzz/${t}_fuzz" ]; then
    status=1
    echo "fuzz.sh: $t: $build/fuzz/${t}_fuzz is not built (run without FUZZ_SKIP_BUILD=1)" >&2
    continue
  fi
  echo "fuzz.sh: $t for ${seconds}s (log $log)"
  # -jobs=1 keeps one fuzzing process; the seed corpus is a read-only
  # second corpus directory.
  # shellcheck disable=SC2086
  if "$build/fuzz/${t}_fuzz" "$work" "fuzz/corpus/$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 \
      -artifact_prefix="$findings/" -print_final_stats=1 ${FUZZ_FLAGS:-} >"$log" 2>&1; then
    echo "fuzz.sh: $t: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs, nothing found"
  else
    status=1
    echo "fuzz.sh: $t: FOUND a fault; see $log and $findings/" >&2
    grep -E 'ERROR: |runtime error|SUMMARY' "$log" | head -5 >&2 || true
  fi
done
exit $status
