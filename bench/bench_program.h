// The benchmark programs of one folder are linked into one executable; the
// build makes a link named after each program (bench/CMakeLists.txt) and the
// executable runs the program its name gives. This header comes first in
// every benchmark source of such an executable (the build includes it): each
// source's benchmarks are registered only when the executable runs as that
// source's program, so a program runs and names exactly the benchmarks it
// ran as a program of its own. The source's own main is renamed (below) and
// called by the executable's main.
#pragma once

#include <benchmark/benchmark.h>

namespace benchprogram {

// Registers `benchmark` when the executable runs as `program`; otherwise
// keeps it unregistered until exit. Either way returns it, so that the
// settings chained to a registration apply as before.
::benchmark::internal::Benchmark* Register(const char* program, ::benchmark::internal::Benchmark* benchmark);

// The program the executable runs as: the file name of its first argument.
const char* Selected();

}  // namespace benchprogram

#ifdef ENGINE_BENCH_PROGRAM
#undef BENCHMARK
#define BENCHMARK(...)                                               \
  BENCHMARK_PRIVATE_DECLARE(_benchmark_) = ::benchprogram::Register( \
      ENGINE_BENCH_PROGRAM, new ::benchmark::internal::FunctionBenchmark(#__VA_ARGS__, __VA_ARGS__))
#undef BENCHMARK_CAPTURE
#define BENCHMARK_CAPTURE(func, test_case_name, ...)                      \
  BENCHMARK_PRIVATE_DECLARE(func) = ::benchprogram::Register(             \
      ENGINE_BENCH_PROGRAM, new ::benchmark::internal::FunctionBenchmark( \
                                #func "/" #test_case_name, [](::benchmark::State& st) { func(st, __VA_ARGS__); }))
#endif

#ifdef ENGINE_BENCH_PROGRAM_MAIN
// The source's main, under the name the executable's main calls it by (a
// member or variable named main keeps its name).
#define main(...) ENGINE_BENCH_PROGRAM_MAIN(__VA_ARGS__)
#endif
