#!/usr/bin/env bash
# Builds the benchmarks (release, no sanitizers), runs every program even when
# one fails, and prints a table of every figure of bench/goals.tsv beside its
# goal. Not part of CI.
#   scripts/bench.sh [benchmark-name-regex]
# Exits 1 when a program crashed, failed or timed out (the others still run),
# 0 otherwise; a missed goal shows in the table but does not change the exit
# status. Each program's output is kept in <build>/bench-logs/<program>.log.
# Environment:
#   BUILD_DIR       build directory (build-bench)
#   BENCH_JOBS      parallel build jobs (the number of processors)
#   BENCH_CPUS      CPU list every program is pinned to with taskset (e.g. 2-9)
#   BENCH_TIMEOUT   seconds a program may run before it is stopped (none)
#   BENCH_PROGRAMS  regex on the program names to run (all)
#   BENCH_COMMANDS  commands to run instead of the built programs, one per
#                   line (shell words), each named by the file name of its
#                   first word; nothing is built
#   BENCH_GOALS     goals table (bench/goals.tsv)
set -uo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build-bench}"
goals="${BENCH_GOALS:-bench/goals.tsv}"
filter="${1:-.}"
logs="$build/bench-logs"

commands=()
if [ -n "${BENCH_COMMANDS:-}" ]; then
  while IFS= read -r line; do
    [ -n "$line" ] && commands+=("$line")
  done <<<"$BENCH_COMMANDS"
else
  scripts/setup.sh || exit 1
  . scripts/ccache_env.sh
  # The modules compile in unity batches, as in the test and demo builds.
  cmake -S . -B "$build" -G Ninja -DCMAKE_UNITY_BUILD=ON -DCMAKE_BUILD_TYPE=Release -DENGINE_BUILD_BENCH=ON \
    -DENGINE_BUILD_TESTS=OFF -DENGINE_BUILD_DEMO=OFF || exit 1
  cmake --build "$build" -j "${BENCH_JOBS:-$(nproc)}" || exit 1
  for exe in "$build"/bench/*_bench; do
    [ -x "$exe" ] || continue
    [[ "$(basename "$exe")" =~ ${BENCH_PROGRAMS:-.} ]] || continue
    commands+=("$exe --benchmark_filter=$filter --benchmark_counters_tabular=true --benchmark_color=false")
  done
fi

pin=()
if [ -n "${BENCH_TIMEOUT:-}" ]; then pin+=(timeout -k 10 "$BENCH_TIMEOUT"); fi
if [ -n "${BENCH_CPUS:-}" ]; then pin+=(taskset -c "$BENCH_CPUS"); fi

rm -rf "$logs"
mkdir -p "$logs"
status_file="$logs/status.tsv"
: >"$status_file"
failed=0
for cmd in "${commands[@]}"; do
  read -r first _ <<<"$cmd"
  name="$(basename "$first")"
  echo "== $name"
  "${pin[@]}" bash -c "exec $cmd" 2>&1 | tee "$logs/$name.log"
  rc=${PIPESTATUS[0]}
  if [ -n "${BENCH_TIMEOUT:-}" ] && { [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; }; then
    state="timed out after ${BENCH_TIMEOUT}s"
  elif [ "$rc" -ge 128 ]; then
    state="crashed (signal $((rc - 128)))"
  elif [ "$rc" -ne 0 ]; then
    state="failed (exit $rc)"
  else
    state="ok"
  fi
  [ "$rc" -ne 0 ] && failed=1 && echo "== $name: $state"
  printf '%s\t%s\n' "$name" "$state" >>"$status_file"
done

python3 - "$goals" "$logs" <<'EOF'
import os, re, sys

goals_path, logs = sys.argv[1], sys.argv[2]
ANSI = re.compile(r"\x1b\[[0-9;]*m")  # the colours of the console table
status = {}
with open(os.path.join(logs, "status.tsv")) as f:
    for line in f:
        name, state = line.rstrip("\n").split("\t", 1)
        status[name] = state

rows = []
with open(goals_path) as f:
    for number, line in enumerate(f, 1):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        cols = line.split("\t")
        if len(cols) != 5:
            sys.exit(f"{goals_path}:{number}: expected 5 tab-separated columns, found {len(cols)}")
        rows.append(cols)

def measured(program, pattern):
    path = os.path.join(logs, program + ".log")
    found = None
    with open(path, errors="replace") as f:
        for line in f:
            m = re.search(pattern, ANSI.sub("", line))
            if m:
                found = m.group(1)  # the last match counts
    return found

table = []
for program, figure, pattern, goal, unit in rows:
    if program not in status:
        continue  # not run (filtered out or not built)
    state = status[program]
    value = measured(program, pattern)
    if value is None:
        shown = "not found" if state == "ok" else state
        verdict = "not met" if goal != "-" else "-"
    else:
        shown = value + unit
        if goal == "-":
            verdict = "-"
        else:
            op, target = goal.split()
            v, t = float(value), float(target)
            verdict = "met" if (v >= t if op == ">=" else v <= t) else "not met"
    table.append((program, figure, goal if goal == "-" else goal + unit, shown, verdict))
listed = {r[0] for r in rows}
for program, state in status.items():
    if program not in listed:
        table.append((program, "(no figure in the goals table)", "-", state if state != "ok" else "-", "-"))

heads = ("program", "figure", "goal", "measured", "met")
widths = [max(len(h), *(len(r[i]) for r in table)) if table else len(h) for i, h in enumerate(heads)]
print()
print("  ".join(h.ljust(w) for h, w in zip(heads, widths)))
print("  ".join("-" * w for w in widths))
for r in table:
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)))
bad = [f"{n}: {s}" for n, s in status.items() if s != "ok"]
if bad:
    print("\nprograms that did not finish: " + "; ".join(bad))
EOF
[ $? -eq 0 ] || failed=1
exit "$failed"
