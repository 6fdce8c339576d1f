// CRC-32 throughput: qtk::Crc32 against zlib's crc32 over the same buffers.
// After the table, one line per buffer size gives qtk's speed as a fraction
// of zlib's next to the goal.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <zlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "qtk/checksum.h"

namespace {

std::vector<uint8_t> Crc32BenchData(size_t size) {
  std::vector<uint8_t> data(size);
  uint32_t x = 0x9E3779B9u;
  for (uint8_t& b : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return data;
}

void BM_QtkCrc32(benchmark::State& state) {
  const std::vector<uint8_t> data = Crc32BenchData(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(qtk::Crc32(data.data(), static_cast<uint32_t>(data.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state) {
  const std::vector<uint8_t> data = Crc32BenchData(static_cast<size_t>(state.range(0)));
  if (qtk::Crc32(data.data(), static_cast<uint32_t>(data.size())) !=
      crc32(0L, data.data(), static_cast<uInt>(data.size()))) {
    state.SkipWithError("CRC mismatch between qtk and zlib");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32(0L, data.data(), static_cast<uInt>(data.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Repeated, and compared by median, to ride out a loaded machine.
constexpr int kCrc32Repetitions = 5;

// 64 KiB is the size the goal is set at: about a stored tile's blob.
BENCHMARK(BM_QtkCrc32)
    ->Arg(64)
    ->Arg(4 << 10)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Repetitions(benchsmoke::Repeats(kCrc32Repetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ZlibCrc32)
    ->Arg(64)
    ->Arg(4 << 10)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Repetitions(benchsmoke::Repeats(kCrc32Repetitions))
    ->ReportAggregatesOnly(true);

// qtk::Crc32 is to run at least this multiple of zlib's speed at 64 KiB
// (scripts/bench.sh reads its goals from bench/goals.tsv).
constexpr double kCrc32SpeedGoal = 2.0;
constexpr int kCrc32GoalBytes = 64 << 10;

// The console table, then qtk's speed relative to zlib for each size (median
// CPU times of the repetitions), with the goal beside the goal's size.
class Crc32RatioReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    for (const benchsummary::RunFigures* qtk : RunsOf("BM_QtkCrc32")) {
      const benchsummary::RunFigures* zlib = Find("BM_ZlibCrc32", qtk->args);
      if (zlib == nullptr || qtk->cpu_time <= 0) continue;
      const double ratio = zlib->cpu_time / qtk->cpu_time;
      char line[160];
      if (qtk->args == std::to_string(kCrc32GoalBytes)) {
        snprintf(line, sizeof(line), "crc32 %s bytes: qtk at %.2fx zlib's speed (goal >= %.1fx) %s\n",
                 qtk->args.c_str(), ratio, kCrc32SpeedGoal, ratio >= kCrc32SpeedGoal ? "met" : "MISSED");
      } else {
        snprintf(line, sizeof(line), "crc32 %s bytes: qtk at %.2fx zlib's speed\n", qtk->args.c_str(), ratio);
      }
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  Crc32RatioReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
