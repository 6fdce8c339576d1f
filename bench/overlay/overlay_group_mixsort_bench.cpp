// The mixed-sort layout of a group overlay: 20 member overlays of 100 items
// each (2,000 items, priorities 0 to 99 with many ties), collected, put in
// priority order and laid out by their overlays each frame, with the heap
// allocations a frame makes; against collecting the same (item, index)
// pairs (each item's priority read once) and ordering them with
// std::stable_sort by priority. The items
// do no work of their own when laid out, so the figure is the group's cost.
// After the table, one line per figure.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "overlay/core/map_group_overlay.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/overlay_kinds_test_support.h"
#include "render/framework/layout/layout_parameter.h"

namespace {

constexpr int kMembers = 20;
constexpr int kItemsPerMember = 100;
constexpr int kItems = kMembers * kItemsPerMember;

// An item that only counts its layouts.
class CountedItem : public veld::MapBaseOverlayItem {
 public:
  CountedItem(int32_t priority, bool lock) : veld::MapBaseOverlayItem(priority, lock) {}
  void Layout(vitrel::LayoutParameter*) override { ++layouts; }
  static int64_t layouts;
};
int64_t CountedItem::layouts = 0;

// The view, the group and its members, made once.
struct Scene {
  Scene() {
    group = veld::CreateOverlayByType(veld::kMapOverlayTypeGroup, true);
    group->setMapView(&view);
    auto* impl = static_cast<veld::MapGroupOverlay*>(group->getImpl());
    impl->setMixedSort(true);
    uint32_t seed = 0x2545F491u;
    for (int m = 0; m < kMembers; ++m) {
      veld::MapOverlayWrap member = veld::CreateOverlayByType(veld::kMapOverlayTypeBase, true);
      member->setOverlayPriority(100 + m, 0);
      for (int i = 0; i < kItemsPerMember; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int32_t priority = static_cast<int32_t>((seed >> 8) % 100);
        member->addItem(vitrel::MakeSmart<veld::MapOverlayItemProxyOf<CountedItem>>(priority, true));
      }
      impl->addOverlay(member);
      members.push_back(member);
    }
  }
  ~Scene() {
    static_cast<veld::MapGroupOverlay*>(group->getImpl())->removeAllOverlays();
    for (auto& member : members) {
      member->clearAll();
      member->setMapView(nullptr);
    }
    group->setMapView(nullptr);
  }
  veld::kinds_test::KindsTestView view;
  veld::MapOverlayWrap group;
  std::vector<veld::MapOverlayWrap> members;
};

Scene& TheScene() {
  static Scene* scene = new Scene();
  return *scene;
}

void BM_GroupMixedLayout2000(benchmark::State& state) {
  Scene& scene = TheScene();
  vitrel::LayoutParameter layout;
  veld::MapBaseOverlay* group = scene.group->getImpl();
  group->Layout(&layout);  // the group's buffers reach their size
  uint64_t allocations = 0;
  const int64_t before = CountedItem::layouts;
  for (auto _ : state) {
    const uint64_t at = benchalloc::AllocationCount();
    group->Layout(&layout);
    allocations += benchalloc::AllocationCount() - at;
  }
  const int64_t laidOut = CountedItem::layouts - before;
  if (state.iterations() > 0 && laidOut != static_cast<int64_t>(kItems) * state.iterations())
    state.SkipWithError("not every item was laid out");
  state.counters["allocs_per_frame"] =
      state.iterations() > 0 ? static_cast<double>(allocations) / static_cast<double>(state.iterations()) : 0.0;
}

// The reference: the same (item, index) pairs collected from the members,
// each item's priority read once, then std::stable_sort by priority.
struct Pair {
  veld::MapOverlayItemWrap item;
  int32_t index;
  int32_t priority;
};

void BM_StableSortPairs2000(benchmark::State& state) {
  Scene& scene = TheScene();
  std::vector<Pair> pairs;
  pairs.reserve(kItems);
  for (auto _ : state) {
    pairs.clear();
    for (auto& member : scene.members) {
      for (int32_t i = 0, n = member->getItemCount(); i < n; ++i) {
        veld::MapOverlayItemWrap item = member->getItem(i);
        const int32_t priority = item->getItemCode();
        pairs.push_back({std::move(item), i, priority});
      }
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.priority < b.priority; });
    benchmark::DoNotOptimize(pairs.data());
  }
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_GroupMixedLayout2000)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_StableSortPairs2000)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);

constexpr double kMixedSortGoal = 1.2;

class GroupMixSortReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const auto mixed = RunsOf("BM_GroupMixedLayout2000");
    const auto sorted = RunsOf("BM_StableSortPairs2000");
    if (mixed.empty() || sorted.empty() || sorted.front()->cpu_time <= 0) return;
    const double ratio = mixed.front()->cpu_time / sorted.front()->cpu_time;
    const double* allocs = mixed.front()->counter("allocs_per_frame");
    char line[240];
    snprintf(line, sizeof line,
             "group mixed-sort layout 2000 items: at %.2fx the time of std::stable_sort of the same pairs, %.0f "
             "allocations a frame (goal <= %.1fx) %s\n",
             ratio, allocs != nullptr ? *allocs : -1.0, kMixedSortGoal, ratio <= kMixedSortGoal ? "met" : "MISSED");
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  GroupMixSortReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
