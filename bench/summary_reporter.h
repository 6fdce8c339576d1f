// Shared by the benchmark programs that print summary lines (ratios against a
// reference, goals) under the console table: a console reporter that keeps the
// figures of the runs that count, and the body of such a program's main.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace benchsummary {

// The figures of one run that counts. Times are per iteration, in the run's
// time unit (nanoseconds unless the benchmark sets another).
struct RunFigures {
  std::string function;
  std::string args;  // as in the run's name ("4096", "0/1"); empty when none
  int threads = 1;
  double real_time = 0;
  double cpu_time = 0;
  std::map<std::string, double> counters;  // "items_per_second" and the like

  // The counter's value; nullptr when the run did not set it.
  const double* counter(const std::string& name) const {
    const auto it = counters.find(name);
    return it == counters.end() ? nullptr : &it->second;
  }
};

// Prints the console table as usual and keeps, for every run that counts, its
// real time, CPU time and counters by "function/args" and thread count; after
// the table, PrintSummary adds the program's own lines. A run counts when it
// did not fail and is either a single run or the median of the repetitions (a
// shared machine is noisy). A later run of the same name replaces an earlier.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!single && !median) continue;
      RunFigures figures;
      figures.function = run.run_name.function_name;
      figures.args = run.run_name.args;
      figures.threads = static_cast<int>(run.threads);
      figures.real_time = run.GetAdjustedRealTime();
      figures.cpu_time = run.GetAdjustedCPUTime();
      for (const auto& counter : run.counters) figures.counters[counter.first] = counter.second.value;
      figures_[{figures.function + "/" + figures.args, figures.threads}] = std::move(figures);
    }
  }

  void Finalize() override {
    benchmark::ConsoleReporter::Finalize();
    PrintSummary(GetOutputStream());
  }

 protected:
  // Writes the summary lines; called once, after the table.
  virtual void PrintSummary(std::ostream& out) const = 0;

  // The figures of `function` with `args` at `threads` threads; nullptr when
  // that run did not count (filtered out, failed, or no such run).
  const RunFigures* Find(const std::string& function, const std::string& args = "", int threads = 1) const {
    const auto it = figures_.find({function + "/" + args, threads});
    return it == figures_.end() ? nullptr : &it->second;
  }

  // The figures of every counting run of `function`, ordered by args (as
  // text) and then by thread count.
  std::vector<const RunFigures*> RunsOf(const std::string& function) const {
    std::vector<const RunFigures*> found;
    const std::string prefix = function + "/";
    for (auto it = figures_.lower_bound({prefix, 0}); it != figures_.end(); ++it) {
      if (it->first.first.compare(0, prefix.size(), prefix) != 0) break;
      if (it->second.function == function) found.push_back(&it->second);
    }
    return found;
  }

 private:
  std::map<std::pair<std::string, int>, RunFigures> figures_;
};

// The body of a benchmark program's main: takes the benchmark options from the
// command line (1 when it holds one this library does not know), calls
// `beforeRuns` when given (a shared fixture, a one-off measurement), then runs
// the selected benchmarks with `reporter` as the display. 0 once they ran.
inline int RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter,
                         const std::function<void()>& beforeRuns = nullptr) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (beforeRuns) beforeRuns();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchsummary
