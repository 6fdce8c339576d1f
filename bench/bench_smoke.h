// Benchmarks run two ways: timed, by scripts/bench.sh, and once each as a
// test of the sanitizer build (ctest label "bench", ENGINE_BENCH_SMOKE=1),
// where they only have to build and run their code paths. There the heavy
// ones draw smaller surfaces, fewer frames and the smallest of their sizes,
// so the test run stays short; the code they run is the same.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

namespace benchsmoke {

// The environment variable that asks for the smoke run.
inline constexpr const char* kSmokeEnv = "ENGINE_BENCH_SMOKE";
// The side of a drawn surface in a smoke run.
inline constexpr int kSmokeSide = 128;

inline bool On() {
  static const bool on = [] {
    const char* v = getenv(kSmokeEnv);
    return v != nullptr && v[0] != '\0' && strcmp(v, "0") != 0;
  }();
  return on;
}

// `timed` in a timed run, `smoke` in a smoke run.
template <typename T>
T Pick(T timed, T smoke) {
  return On() ? smoke : timed;
}

// The repetitions of a benchmark: `timed` in a timed run, one in a smoke run
// (a repetition runs the same code again, for the statistics).
inline int Repeats(int timed) { return On() ? 1 : timed; }

// Registers one argument per size, only the first in a smoke run.
inline void Sizes(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> sizes) {
  for (int64_t size : sizes) {
    b->Arg(size);
    if (On()) break;
  }
}

}  // namespace benchsmoke
