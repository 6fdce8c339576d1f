// One sweep of a view's skeleton component cache holding 200 entries, each
// component also held by a card (so the steady state drops nothing and
// every entry is tested), against the goal of 0.1 ms. The cache's clock
// moves one sweep interval per sweep, so every timed call sweeps.
// Beside it, the view's other card cache: one label pass of the POI card
// queue, 640 card labels of 64 card ids (ten labels an id) queue their
// cards and the pass builds them, a full build for the first label of each
// id and the cached result for the others, against the goal of 2 ms. Every
// pass starts from an empty card cache (the view's template cache stays
// warm, as between passes).
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "map_modules/components/card_poi/poi_card_build_queue.h"
#include "map_modules/components/map_skeleton_component.h"
#include "map_modules/components/map_skeleton_component_cache.h"
#include "style/card/card_style_table.h"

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

constexpr char kPassName[] = "BM_PoiCardQueuePass";
constexpr int kRequests = 640;
constexpr int kIds = 64;
// Goal (bench/goals.tsv): at most 2 ms a pass.
constexpr double kPassGoalMs = 2.0;

void BM_PoiCardQueuePass(benchmark::State& state) {
  CZvCardStyleTable table;
  table.addEntry("main",
                 "<div id=\"root\" style=\"flex-direction:row\"><label id=\"name\">${name}</label>"
                 "<div id=\"icon\" style=\"width:12px;height:12px\"/></div>");
  auto style = std::make_shared<veld::PoiCardStyle>();
  style->name = "main";
  auto item = std::make_shared<veld::PoiCardStyleItem>();
  item->name = "name";
  item->attributes["text"] = "Cafe";
  style->items.push_back(item);
  veld::PoiCardSource source;
  source.styleSource = 1.0;
  source.style = style;
  source.placeholderKeys = {"${name}"};
  source.placeholderValues = {{"Cafe"}};
  source.sideCode = veld::kPoiSideCodeBottom;
  for (auto _ : state) {
    veld::CardCache cache;
    veld::PoiCardBuildQueue queue(cache, [&table](double) { return &table; });
    for (int i = 0; i < kRequests; ++i) {
      source.cardId = static_cast<uint64_t>(i % kIds);
      queue.enqueue(source, false, false);
    }
    benchmark::DoNotOptimize(queue.processAll(nullptr, nullptr));
  }
}

BENCHMARK(BM_PoiCardQueuePass)->Unit(benchmark::kMillisecond);

class SweepBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* sweep = Find(kSweepName, "");
    if (sweep == nullptr) {
      out << "skeleton cache sweep, 200 entries: not measured\n";
    } else {
      out << "skeleton cache sweep, 200 entries: " << sweep->real_time << " us (goal <= " << kSweepGoalUs << " us, "
          << (sweep->real_time <= kSweepGoalUs ? "met" : "NOT MET") << ")\n";
    }
    const benchsummary::RunFigures* pass = Find(kPassName, "");
    if (pass == nullptr) {
      out << "POI card queue pass, 640 requests: not measured\n";
    } else {
      out << "POI card queue pass, 640 requests: " << pass->real_time << " ms (goal <= " << kPassGoalMs << " ms, "
          << (pass->real_time <= kPassGoalMs ? "met" : "NOT MET") << ")\n";
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  SweepBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
