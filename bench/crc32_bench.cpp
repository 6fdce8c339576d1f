// CRC-32 throughput: qtk::Crc32 against zlib's crc32 over the same buffers.
// After the table, one line per buffer size gives qtk's speed as a fraction
// of zlib's next to the goal.
#include <stdint.h>
#include <stdio.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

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

BENCHMARK(BM_QtkCrc32)->Arg(64)->Arg(4 << 10)->Arg(1 << 20)->Repetitions(kCrc32Repetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ZlibCrc32)->Arg(64)->Arg(4 << 10)->Arg(1 << 20)->Repetitions(kCrc32Repetitions)->ReportAggregatesOnly(true);

// qtk::Crc32 is to run at least this fraction of zlib's speed.
constexpr double kCrc32SpeedGoal = 0.8;

// The console table, then qtk's speed relative to zlib for each size.
class Crc32RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    benchmark::ConsoleReporter::ReportRuns(runs);
    // The median of the repetitions when there are several (a shared
    // machine is noisy), else the single run.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!single && !median) continue;
      const std::string& name = run.run_name.function_name;
      if (name == "BM_QtkCrc32") qtk_time_[run.run_name.args] = run.GetAdjustedCPUTime();
      if (name == "BM_ZlibCrc32") zlib_time_[run.run_name.args] = run.GetAdjustedCPUTime();
    }
  }

  void Finalize() override {
    benchmark::ConsoleReporter::Finalize();
    for (const auto& entry : qtk_time_) {
      auto zlib = zlib_time_.find(entry.first);
      if (zlib == zlib_time_.end() || entry.second <= 0) continue;
      const double ratio = zlib->second / entry.second;
      char line[160];
      snprintf(line, sizeof(line), "crc32 %s bytes: qtk at %.2fx zlib's speed (goal >= %.1fx) %s\n",
               entry.first.c_str(), ratio, kCrc32SpeedGoal, ratio >= kCrc32SpeedGoal ? "met" : "MISSED");
      GetOutputStream() << line;
    }
  }

 private:
  std::map<std::string, double> qtk_time_;
  std::map<std::string, double> zlib_time_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Crc32RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
