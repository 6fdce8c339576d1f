// The log interface's cost: a log call on the caller's thread (four threads
// logging at once: the 99th percentile of one call) and the worker's record
// lines per second (filter, format, obfuscate, append and flush) against
// fputs and fflush of the same plain lines. After the table, one line per
// figure gives it beside its goal.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/thread_service.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "telemetry/rlq_log_core.h"
#include "telemetry/rlq_manager.h"
#include "telemetry/rlq_services.h"
#include "telemetry/rlq_util.h"

namespace {

constexpr int kCallerThreads = 4;
// The smoke run (bench_smoke.h) makes a few of each.
const int kCallsPerThread = benchsmoke::Pick(100000, 1000);
// Goals: a caller's 99th percentile, and the worker's time per line as a
// multiple of plain fputs and fflush.
constexpr double kCallerP99GoalUs = 20.0;
constexpr double kWorkerGoal = 3.0;
const int kWorkerLines = benchsmoke::Pick(20000, 500);

// Every error line of group "map" is recorded and uploaded on timing 2.
constexpr char kBenchRecords[] =
    "{\"records\":{\"map\":{\"size\":100000,\"timing\":2,\"network\":1,\"level\":\"e\"}},"
    "\"storge\":{\"e\":{\"groups\":\"all\",\"filter-groups\":\"\"}}}";

std::string ScratchDir() {
  char path[] = "/tmp/rlq_bench_XXXXXX";
  return mkdtemp(path) != nullptr ? path : "/tmp";
}

void RemoveDir(const std::string& dir) {
  const std::string command = "rm -rf '" + dir + "'";
  if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
}

bool WaitForWorker(rlq::LogCore* core) {
  std::promise<void> done;
  std::future<void> ended = done.get_future();
  if (!core->post([&] { done.set_value(); }, 0)) return false;
  ended.wait();
  return true;
}

double gCallerP99Us = 0;
double gCallerP50Us = 0;
double gCallerP90Us = 0;

// Four threads call log() 100,000 times each, timing every call.
void MeasureCallers() {
  orvo_app::ThreadService threads(nullptr);
  const std::string dir = ScratchDir();
  rlq::RLQManager manager;
  manager.setThreadFactory(&threads);
  const std::string rlqDir = dir + "/rlq";
  manager.init("1.1.1.1", rlqDir.c_str(), rlqDir.c_str(), 1 << 20, 10, 0xffffffffull, 0xffff);
  manager.setRecordCloudConfig(kBenchRecords);
  std::vector<std::vector<double>> samples(kCallerThreads);
  std::vector<std::thread> callers;
  for (int t = 0; t < kCallerThreads; ++t) {
    callers.emplace_back([&, t] {
      std::vector<double>& mine = samples[t];
      mine.reserve(kCallsPerThread);
      for (int i = 0; i < kCallsPerThread; ++i) {
        const auto start = std::chrono::steady_clock::now();
        manager.log(rlq::kLogBitError, 0, 1, "map", "bench", "void Bench::run(int)", __LINE__,
                    "thread %d call %d of the benchmark, a line of ordinary length", t, i);
        const auto end = std::chrono::steady_clock::now();
        mine.push_back(std::chrono::duration<double, std::micro>(end - start).count());
      }
    });
  }
  for (std::thread& c : callers) c.join();
  WaitForWorker(manager.core());
  manager.uninit();
  rlq::resetServicesForTest();
  RemoveDir(dir);
  std::vector<double> all;
  for (const auto& s : samples) all.insert(all.end(), s.begin(), s.end());
  std::sort(all.begin(), all.end());
  gCallerP50Us = all[all.size() / 2];
  gCallerP90Us = all[all.size() * 9 / 10];
  gCallerP99Us = all[all.size() * 99 / 100];
}

void BM_WorkerRecordLines(benchmark::State& state) {
  orvo_app::ThreadService threads(nullptr);
  rlq::setThreadFactory(&threads);
  const std::string dir = ScratchDir();
  rlq::LogCore core;
  rlq::LogCore::Config config;
  config.maxFileCount = 100;
  config.singleFileMaxSize = 1 << 20;
  config.filePrefix = "1.1.1.1";
  config.recordDirectory = dir + "/rlq";
  core.start(config, 0xffffffffull, 0xffffffffull);
  core.applyRecordsConfig(kBenchRecords);
  WaitForWorker(&core);
  for (auto _ : state) {
    // The entries are built before the clock runs; the worker's share is
    // the time until it has written them all.
    state.PauseTiming();
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    core.post([open] { open.wait(); }, 0);
    for (int i = 0; i < kWorkerLines; ++i) {
      core.log(rlq::kLevelError, 1, "map", "bench", 42, "void Bench::run(int)",
               "call " + std::to_string(i) + " of the benchmark, a line of ordinary length");
    }
    state.ResumeTiming();
    gate.set_value();
    WaitForWorker(&core);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWorkerLines);
  core.shutdown();
  rlq::resetServicesForTest();
  RemoveDir(dir);
}

void BM_FputsFflushReference(benchmark::State& state) {
  const std::string dir = ScratchDir();
  const std::string path = dir + "/plain";
  FILE* file = fopen(path.c_str(), "ab+");
  if (file == nullptr) {
    state.SkipWithError("cannot open the reference file");
    return;
  }
  std::vector<std::string> lines;
  for (int i = 0; i < kWorkerLines; ++i) {
    lines.push_back("[2027-01-01 08:00:00.000042][e][map][bench][1234][Bench::run@42]call " + std::to_string(i) +
                    " of the benchmark, a line of ordinary length\n");
  }
  for (auto _ : state) {
    for (const std::string& line : lines) {
      fputs(line.c_str(), file);
      fflush(file);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWorkerLines);
  fclose(file);
  RemoveDir(dir);
}

BENCHMARK(BM_WorkerRecordLines)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(3))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FputsFflushReference)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(3))
    ->ReportAggregatesOnly(true);

class LogCallsReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[200];
    snprintf(line, sizeof(line),
             "log calls: %d threads x %d calls, caller p99 %.2f us (goal <= %.0f us) %s; p50 %.2f us, p90 %.2f us\n",
             kCallerThreads, kCallsPerThread, gCallerP99Us, kCallerP99GoalUs,
             gCallerP99Us <= kCallerP99GoalUs ? "met" : "MISSED", gCallerP50Us, gCallerP90Us);
    out << line;
    const benchsummary::RunFigures* ours = Find("BM_WorkerRecordLines");
    const benchsummary::RunFigures* plain = Find("BM_FputsFflushReference");
    if (ours == nullptr || plain == nullptr || plain->real_time <= 0) return;
    const double ratio = ours->real_time / plain->real_time;
    snprintf(line, sizeof(line), "worker: a record line takes %.2fx the time of fputs and fflush (goal <= %.1fx) %s\n",
             ratio, kWorkerGoal, ratio <= kWorkerGoal ? "met" : "MISSED");
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  LogCallsReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter, MeasureCallers);
}
