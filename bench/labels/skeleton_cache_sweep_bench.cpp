// One sweep of a view's skeleton component cache holding 200 entries, each
// component also held by a card (so the steady state drops nothing and
// every entry is tested), against the goal of 0.1 ms. The cache's clock
// moves one sweep interval per sweep, so every timed call sweeps.
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <vector>

#include "bench/summary_reporter.h"
#include "map_modules/components/map_skeleton_component.h"
#include "map_modules/components/map_skeleton_component_cache.h"

namespace {

constexpr char kSweepName[] = "BM_SkeletonCacheSweep";
constexpr int kEntries = 200;
// Goal (bench/goals.tsv): at most 0.1 ms a sweep.
constexpr double kSweepGoalUs = 100.0;

void BM_SkeletonCacheSweep(benchmark::State& state) {
  int64_t now = 0;
  veld::MapSkeletonComponentCache cache(true, [&now] { return now; });
  cache.bindToFramework(nullptr);
  std::vector<std::shared_ptr<veld::CMapSkeletonComponent>> held;
  for (int i = 0; i < kEntries; ++i) {
    held.push_back(std::make_shared<veld::CMapSkeletonComponent>());
    cache.insert(static_cast<uint64_t>(i) * 7919u, held.back());
  }
  for (auto _ : state) {
    now += veld::kSkeletonCacheIntervalMs;
    cache.sweep();
  }
  state.counters["entries"] = static_cast<double>(cache.size());
}

BENCHMARK(BM_SkeletonCacheSweep)->Unit(benchmark::kMicrosecond);

class SweepBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* sweep = Find(kSweepName, "");
    if (sweep == nullptr) {
      out << "skeleton cache sweep, 200 entries: not measured\n";
      return;
    }
    out << "skeleton cache sweep, 200 entries: " << sweep->real_time << " us (goal <= " << kSweepGoalUs << " us, "
        << (sweep->real_time <= kSweepGoalUs ? "met" : "NOT MET") << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  SweepBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
