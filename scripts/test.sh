#!/usr/bin/env bash
# Sets up the machine, configures, checks the module layers, builds and runs
# the tests. With no options it makes and runs what CI runs first.
#
#   scripts/test.sh            AddressSanitizer + UndefinedBehaviorSanitizer, unity build (build-asan/),
#                              with the benchmark programs, each run once in its smoke form (label bench)
#   scripts/test.sh --tsan     ThreadSanitizer, concurrency tests only (build-tsan/)
#   scripts/test.sh --plain    no sanitizers, the default compiler (build/)
#   scripts/test.sh --no-unity one translation unit per source file
#   scripts/test.sh --no-bench the ASan build without the benchmark programs
#   scripts/test.sh -R REGEX   run only the tests matching REGEX
#   scripts/test.sh --repeat N [-R REGEX]
#                              the repeat gate: builds, then runs the chosen tests (those matching REGEX,
#                              else the build's lines of .ci/repeat_tests.txt, whose header says more) N
#                              times each one at a time, then N times all at once (ctest --repeat
#                              until-fail:N); the rest of the suite does not run
#
# The compiler cache lives in ~/.cache/mapengine-ccache (CCACHE_DIR), shared
# by every clone on the machine.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=asan
unity=ON
bench=ON
ctest_args=()
selected=0
regex=""
repeat=0
while [ $# -gt 0 ]; do
  case "$1" in
    --asan) mode=asan ;;
    --tsan) mode=tsan ;;
    --plain) mode=plain ;;
    --unity) unity=ON ;;
    --no-unity) unity=OFF ;;
    --no-bench) bench=OFF ;;
    -R) shift; regex="$1"; selected=1 ;;
    --repeat)
      shift
      repeat="${1:-}"
      if ! [[ "$repeat" =~ ^[1-9][0-9]*$ ]]; then
        echo "--repeat takes a count of runs (1 or more), not '${repeat}'" >&2
        exit 2
      fi
      ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

. scripts/phase_times.sh
phase "setup" scripts/setup.sh
. scripts/ccache_env.sh

cmake_args=(-G Ninja -DCMAKE_UNITY_BUILD="$unity")
# The ASan build makes the benchmark programs too, and runs each once in its
# smoke form (bench/README.md), so that one that stops building, crashes or
# trips a sanitizer fails here and not in the next timed run of
# scripts/bench.sh (its own release build). The 156 programs take about 200
# processor seconds to compile (each one translation unit over the test
# programs' precompiled headers) and about 6 to link: the programs of a
# bench folder are linked into one executable against libmapengine.so (six
# links in all, bench/CMakeLists.txt; one link per program took 67 on two
# pinned cores), and about 90 to run.
# The sanitizer builds compile with clang: on the same flags it compiles a
# test unit in about half GCC's time (a library unit in about the same), a
# fifth less for the whole ASan build and a quarter less for the TSan one.
sanitizer_compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
case "$mode" in
  plain) build="${BUILD_DIR:-build}" ;;
  asan)  build="${BUILD_DIR:-build-asan}"; cmake_args+=("${sanitizer_compiler[@]}" -DENGINE_SANITIZE=ON -DENGINE_BUILD_BENCH="$bench") ;;
  tsan)  build="${BUILD_DIR:-build-tsan}"; cmake_args+=("${sanitizer_compiler[@]}" -DENGINE_TSAN=ON); ctest_args+=(-L tsan) ;;
esac

# A build directory made with another compiler (GCC's sanitizer builds of
# before) is configured afresh: CMake would otherwise restart its configure
# on the compiler change and drop the other options.
if [ "$mode" != plain ] && [ -f "$build/CMakeCache.txt" ] &&
  ! grep -Eq '^CMAKE_CXX_COMPILER:[A-Z]+=(.*/)?clang\+\+$' "$build/CMakeCache.txt"; then
  cmake_args+=(--fresh)
fi

# ENGINE_JOBS caps the build and test parallelism (several builds sharing one
# machine); the default is every processor.
jobs=${ENGINE_JOBS:-$(nproc)}
phase "$mode configure" cmake -S . -B "$build" "${cmake_args[@]}"
phase "$mode layer check" python3 scripts/check_layers.py "$build/engine_layers.txt"
# The format check reads the sources only: once per run of CI (not again in
# the ThreadSanitizer run or a repeat).
if [ "$mode" != tsan ] && [ "$repeat" -eq 0 ]; then
  phase "format check" scripts/format.sh --check
fi
# The build takes no compiler warning: its output is kept and searched (the
# compiler cache replays a cached unit's warnings, so a warm build shows
# them too, and the flags stay those the cache holds).
#
# The compiler and linker run with glibc's heap on transparent huge pages
# (the kernel's "madvise" mode: malloc advises its own heap) and keep what
# they free instead of handing it back and faulting it in again: a large
# unit's compile touches some 1.5 GB in half a million page faults, and
# clang spends a share of its time in page walks. The objects are byte for
# byte the same; the tests run without these settings, which the
# caller's own GLIBC_TUNABLES follow and so override.
# Cold builds with the compiler cache off, each pair side by side on three
# (two) pinned cores of a loaded machine, processor seconds (user + system):
# the ASan build 1,749 without and 1,697 with them (user 1,582 to 1,486,
# system 167 to 212: huge pages cost more to clear), the ThreadSanitizer
# build 667 and 640 (661 with the heap kept but no huge pages: the pages,
# not the kept heap, make the difference). A large test unit compiled
# alone: 24.0 and 23.0 s, half a million page faults instead of 150,000.
build_tunables="glibc.malloc.hugetlb=1:glibc.malloc.trim_threshold=1073741824:glibc.malloc.top_pad=67108864"
build_warnings() {
  local log="$build/build-output.txt"
  GLIBC_TUNABLES="${build_tunables}${GLIBC_TUNABLES:+:$GLIBC_TUNABLES}" \
    cmake --build "$build" -j "$jobs" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  [ "$status" -eq 0 ] || return "$status"
  if grep -q "warning:" "$log"; then
    echo "the build printed compiler warnings (above; all in $log): the tree builds without any" >&2
    grep "warning:" "$log" | sort -u >&2
    return 1
  fi
}
phase "$mode build" build_warnings

# Sanitizer settings: fail hard, keep reports readable. intercept_tls_get_addr=0:
# the sanitizer runtime misjudges the bounds of the GL driver's (libLLVM's)
# thread-local block on some heap layouts and the leak check at exit then
# crashes scanning a bogus range; the blocks stay reachable as heap chunks.
# malloc_context_size=10: every allocation and free records its caller's
# stack for a later report, and unwinding and storing those stacks is a
# large share of the sanitized tests' time. A report keeps the whole stack
# of the bad access; the allocation and free stacks it shows (and a leak's)
# are cut at ten frames instead of 30, which still reach from the allocator
# through the standard library's wrappers into the engine's function that
# allocated or freed, with file and line. Every check stays. The whole ASan
# test run (ctest -j8, 15 cores, loaded machine) took 647 processor seconds
# instead of 681 and 684 (two runs at 30); five frames saved nothing more
# (651). The Java VM tests set their own options (cmake/EngineModule.cmake).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0:malloc_context_size=10}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
# The software GL driver rasterises in the thread that flushes instead of
# handing each frame's tiles to threads of its own (one per processor it
# may run on), as it does on a single-processor machine: the pixels are the
# same (a run's screen shots are byte for byte those of the threaded
# driver), and with one test more than cores running there is no processor
# for those threads to gain, only their hand-offs to pay. The whole ASan test
# run on 2 pinned cores of a loaded machine (the same build, one run after
# the other, every test passed): 784 s and 1,411 processor seconds instead
# of 800 s and 1,464.
if [ "$mode" = asan ]; then
  export LP_NUM_THREADS="${LP_NUM_THREADS:-0}"
fi

# A run of all tests groups a program's suites into a few processes (a
# sanitized program's start costs about as much as a hundred small cases);
# a run of chosen tests (-R) keeps one test per suite, named as the suite.
# ENGINE_CTEST_GROUPED set by the caller is kept (cmake/gtest_suite_tests.cmake).
# A repeat names its tests as a suite run names them.
if [ "$repeat" -gt 0 ]; then
  export ENGINE_CTEST_GROUPED=0
elif [ "$selected" -eq 0 ]; then
  export ENGINE_CTEST_GROUPED="${ENGINE_CTEST_GROUPED:-1}"
fi

# One test more than cores: a share of the tests wait on frame pacing,
# servers or timers, and the spare slot keeps the cores busy meanwhile. The
# concurrency tests (most of their time waiting for their threads to meet)
# run four per core, at most 16 (three per core had
# taken the ThreadSanitizer run on 2 cores from 110 s to 79 s): on 2 pinned
# cores of a loaded machine it took 108, 114 and 122 s with four per core
# against 149, 124 and 132 s with three (three pairs, all passed),
# for about the same processor time (185 to 200 s). A ThreadSanitizer demo
# process peaks at about 390 MB, eight of them at about 3 GB.
test_jobs=$((jobs + 1))
if [ "$mode" = tsan ]; then
  test_jobs=$((jobs * 4 < 16 ? jobs * 4 : 16))
fi

# The repeat gate's tests when no -R names them: the lines of the list for
# this build, each name matched whole (as a suite, or as the cases of a
# concurrency suite, "Suite.Case"); a name that matches no test is an error.
repeat_list=".ci/repeat_tests.txt"
repeat_regex() {
  local listed
  listed="$(ctest --test-dir "$build" -N "${ctest_args[@]}" | sed -n 's/^ *Test *#[0-9]*: //p')"
  local names=() line kind name rest
  while IFS= read -r line || [ -n "$line" ]; do
    line="${line%%#*}"
    read -r kind name rest <<<"$line" || true
    [ -n "$kind" ] || continue
    if [ -z "$name" ] || [ -n "$rest" ] || { [ "$kind" != asan ] && [ "$kind" != tsan ]; }; then
      echo "$repeat_list: not \"asan|tsan NAME\": $line" >&2
      return 1
    fi
    [ "$kind" = "$mode" ] || continue
    # The name's regular-expression characters stand for themselves.
    name="$(printf '%s' "$name" | sed 's#[][\\.^$*+?(){}|]#\\&#g')"
    if ! grep -Eq "^(${name})(\\..*)?\$" <<<"$listed"; then
      echo "$repeat_list: no $mode test is named $line" >&2
      return 1
    fi
    names+=("$name")
  done <"$repeat_list"
  if [ "${#names[@]}" -eq 0 ]; then
    echo "$repeat_list: no $mode test listed" >&2
    return 1
  fi
  local IFS='|'
  echo "^(${names[*]})(\\..*)?\$"
}

if [ "$repeat" -gt 0 ]; then
  if [ -z "$regex" ]; then
    regex="$(repeat_regex)"
  fi
  phase "$mode repeat ${repeat}x alone" ctest --test-dir "$build" --output-on-failure -j 1 \
    --repeat until-fail:"$repeat" -R "$regex" "${ctest_args[@]}"
  phase "$mode repeat ${repeat}x together" ctest --test-dir "$build" --output-on-failure -j "$test_jobs" \
    --repeat until-fail:"$repeat" -R "$regex" "${ctest_args[@]}"
  exit 0
fi
[ -z "$regex" ] || ctest_args+=(-R "$regex")
phase "$mode tests" ctest --test-dir "$build" --output-on-failure -j "$test_jobs" "${ctest_args[@]}"
