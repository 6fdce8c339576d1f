// The smart-map collision mediator's work on the logic thread when nothing
// changed: one sync (reading the scenes' components and diffing their keys)
// and one refresh, over 1,000 placemarks (800 single points, 100 groups of
// two). After the table, one line gives the time of one sync and refresh
// beside the goal.
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <string>

#include "bench/summary_reporter.h"
#include "collision/core/collision_item.h"
#include "collision/smartmap/placemark_group_component.h"
#include "map_modules/collision/controller/smart_map_collision_mediator.h"

namespace {

// Builds a fixed set of stub placemarks once, offers it to a mediator through a stub view, and
// times repeated syncs and refreshes of that unchanging set. The view holds the source and the
// source holds the components, so every sync gets the same objects under the same keys. A first
// sync and refresh before the timed loop registers them. Checks before and after the loop mark the
// run as failed if the set was not registered or changes are still pending.
constexpr int kSmartBenchSingles = 800;
constexpr int kSmartBenchGroups = 100;
constexpr int kSmartBenchGroupSize = 2;
constexpr int kSmartBenchGroupKeys = 4;
constexpr double kSmartBenchGoalMs = 0.2;
// Must match the name of the registered function, or the reporter finds no run and prints "not
// measured".
constexpr const char* kSmartBenchName = "BM_SmartMediatorUnchanged";

class BenchPlacemark : public veld::MapComponent {
 public:
  explicit BenchPlacemark(const std::string& key)
      : MapComponent(0,
                     std::make_shared<veld::ComponentResourceHolder>(std::make_shared<veld::PlacemarkData>(key, ""))) {}
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  // Gives the same position on every call, so a refresh finds no placemark moved.
  bool fillCollisionItems(veld::collision::MapCollisionItem* item, vitrel::Framework*, bool) override {
    item->setWorldPosition(1.0, 2.0, 0.0);
    return true;
  }
};

class BenchSource : public veld::SmartMapComponentSource {
 public:
  BenchSource() {
    int n = 0;
    for (int i = 0; i < kSmartBenchSingles; ++i, ++n) {
      groups[std::to_string(n % kSmartBenchGroupKeys)].push_back(
          std::make_shared<BenchPlacemark>("poi_" + std::to_string(i) + ",city"));
    }
    // The counter n runs on from the singles, so the 900 components spread evenly: each of the 4
    // keys gets 200 singles and 25 groups.
    for (int g = 0; g < kSmartBenchGroups; ++g, ++n) {
      auto data = std::make_shared<veld::PlacemarkData>("group_" + std::to_string(g), "");
      auto group = std::make_shared<veld::PlacemarkGroupComponent>(data);
      for (int c = 0; c < kSmartBenchGroupSize; ++c) {
        group->addChild(std::make_shared<BenchPlacemark>("member_" + std::to_string(g) + "_" + std::to_string(c)));
      }
      groups[std::to_string(n % kSmartBenchGroupKeys)].push_back(group);
    }
  }
  void prepareComponents() override {}
  // Copies the whole map on each call, so the timed sync includes that copy.
  void fillComponents(const std::string&, veld::MapComponentGroups& out) override { out = groups; }
  veld::MapComponentGroups groups;
};

class BenchView : public veld::CollisionViewHost {
 public:
  veld::MapModeState getMapModeTimeState() override { return veld::MapModeState(); }
  void requireMapRender(int32_t) override {}
  bool getCollisionLevelRange(veld::CollisionLevelRange*) override { return false; }
  float getCameraLevel() override { return 15.0f; }
  std::unique_ptr<veld::ViewCollisionSystemProxy> createSystemProxy() override { return nullptr; }
  veld::SmartMapComponentSource* smartMapComponentSource() override { return &source; }
  BenchSource source;
};

void BM_SmartMediatorUnchanged(benchmark::State& state) {
  // Declared before the mediator, which is given its address, so that it is destroyed after it.
  BenchView view;
  veld::SmartMapCollisionMediator mediator(&view);
  mediator.syncSmartComponents();
  mediator.refreshSmartItems(nullptr);
  // The count is of group members, not groups: 800 + 100 * 2 = 1000.
  if (mediator.registeredCount() !=
      static_cast<size_t>(kSmartBenchSingles + kSmartBenchGroups * kSmartBenchGroupSize)) {
    state.SkipWithError("the placemarks were not registered");
    return;
  }
  for (auto _ : state) {
    mediator.syncSmartComponents();
    benchmark::DoNotOptimize(mediator.refreshSmartItems(nullptr));
  }
  if (mediator.pendingAddCount() != 0 || mediator.pendingRemovalCount() != 0) state.SkipWithError("changes found");
}

BENCHMARK(BM_SmartMediatorUnchanged)->Unit(benchmark::kMicrosecond);

class SmartBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* run = Find(kSmartBenchName, "");
    if (run == nullptr) {
      out << "smart-map mediator refresh, 1000 unchanged placemarks: not measured\n";
      return;
    }
    // The run is registered in microseconds, so 150 becomes 0.15 ms and meets the goal of 0.2. A
    // change of unit there needs a change here.
    const double ms = run->cpu_time / 1000.0;
    out << "smart-map mediator refresh, 1000 unchanged placemarks: " << ms << " ms (goal <= " << kSmartBenchGoalMs
        << " ms, " << (ms <= kSmartBenchGoalMs ? "met" : "NOT MET") << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  SmartBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
