// One label refresh of the label collector: 2,000 labels in 40 loaded grids
// of the standard and POI scenes (20 each, 50 labels a grid), every label in
// the collect rectangle, collected into the labels manager's map, against
// filling a plain std::unordered_map with the same key and label pairs in the
// same run. After the table, one line gives the refresh's time as a multiple
// of the plain fill's.
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/summary_reporter.h"
#include "glyph/label_base/base_label_hash_map.h"
#include "glyph/label_base/base_label_item.h"
#include "labels/collector/label_collector.h"
#include "labels/collector/label_collector_ids.h"
#include "labels/collector/label_collector_owner.h"
#include "render/base/ref_counted.h"

namespace {

constexpr int kRefreshBenchGrids = 40;
constexpr int kRefreshBenchLabelsPerGrid = 50;
constexpr int kRefreshBenchLoadedState = 7;
constexpr double kRefreshBenchExtent = 100000.0;
constexpr float kRefreshBenchZoom = 15.0f;
constexpr const char* kRefreshBenchOursName = "BM_LabelRefresh";
constexpr const char* kRefreshBenchPlainName = "BM_PlainUnorderedMapFill";

class BenchLabel : public veld::BaseLabelItem {
 public:
  explicit BenchLabel(uint64_t key) : key_(key) {
    kind = veld::kLabelKindPoint;
    // The display range of 1 to 20 contains the camera zoom of 15, so zoom gives no reason to
    // leave a label out.
    min_display_zoom = 1.0f;
    max_display_zoom = 20.0f;
  }
  uint64_t GetLabelKey() override { return key_; }
  bool HasStyles() const override { return true; }

 private:
  uint64_t key_;
};

struct BenchGrid {
  veld::LabelGridInfo info;
  std::vector<veld::BaseLabelItemRef> labels;
};

class BenchGrids : public veld::LabelSceneGrids {
 public:
  size_t GridCount() const override { return grids.size(); }
  bool GetGrid(size_t index, veld::LabelGridInfo* out) const override {
    // The index is checked here, and `out` is left untouched when it is past the end. The two
    // label calls below do not check it, so they need an index under GridCount.
    if (index >= grids.size()) return false;
    *out = grids[index].info;
    return true;
  }
  // Ignores the rectangle and appends the grid's whole list without clearing `out`. That is
  // correct here because the view places all its labels inside the collect rectangle.
  void QueryLabels(size_t index, const vitrel::Rectd&, std::vector<veld::BaseLabelItemRef>* out) override {
    out->insert(out->end(), grids[index].labels.begin(), grids[index].labels.end());
  }
  void GetLabelList(size_t index, std::vector<veld::BaseLabelItemRef>* out) override {
    out->insert(out->end(), grids[index].labels.begin(), grids[index].labels.end());
  }
  std::vector<BenchGrid> grids;
};

class BenchOwner : public veld::LabelCollectorOwner {
 public:
  // Only these two switches are on; any other id reads as false.
  bool GetBool(int32_t id) const override {
    return id == veld::labelcollect::kBoolLabelsEnabled || id == veld::labelcollect::kBoolStandardPoiLabels;
  }
  vitrel::Rectd GetCollectRect() const override {
    return vitrel::Rectd{0.0, 0.0, kRefreshBenchExtent, kRefreshBenchExtent};
  }
  float GetCameraZoom() const override { return kRefreshBenchZoom; }
  bool GetCameraOriginX(double* x) const override {
    *x = kRefreshBenchExtent / 2.0;
    return true;
  }
  // Repeated calls hand out the same two objects, so no grids are built during a timed refresh.
  // Other scene types get null.
  std::shared_ptr<veld::LabelSceneGrids> FindSceneGrids(int32_t sceneType) override {
    if (sceneType == veld::labelcollect::kSceneStandard) return standard;
    if (sceneType == veld::labelcollect::kScenePoi) return poi;
    return nullptr;
  }
  std::shared_ptr<BenchGrids> standard = std::make_shared<BenchGrids>();
  std::shared_ptr<BenchGrids> poi = std::make_shared<BenchGrids>();
};

// The view of the refresh: 40 loaded grids of distinct labels.
struct RefreshBenchView {
  RefreshBenchView() {
    uint64_t key = 1;
    for (int g = 0; g < kRefreshBenchGrids; ++g) {
      // Even grids go to the standard scene and odd ones to the POI scene, 20 each. The grid key
      // is the running number, so it is unique across both.
      BenchGrids& scene = g % 2 == 0 ? *owner.standard : *owner.poi;
      BenchGrid grid;
      grid.info.hasData = true;
      grid.info.state = kRefreshBenchLoadedState;
      grid.info.key = static_cast<uint64_t>(g);
      for (int i = 0; i < kRefreshBenchLabelsPerGrid; ++i, ++key) {
        // Multiplying by an odd constant modulo 2^64 never maps two numbers to the same key, so
        // the 2,000 keys stay distinct while being spread over the 64-bit range.
        auto label = vitrel::MakeSmart<BenchLabel>(key * 0x9E3779B97F4A7C15ull);
        label->world_x = static_cast<double>((key * 37) % static_cast<uint64_t>(kRefreshBenchExtent));
        // The remainder keeps the position from 0 to 99,999, inside the collect rectangle: key
        // 1,100 gives 100,100 and lands at 100.
        label->world_y = static_cast<double>((key * 91) % static_cast<uint64_t>(kRefreshBenchExtent));
        // The pair and the grid refer to the same label object, so both benchmarks store
        // references to the same kind of data under the same keys.
        pairs.emplace_back(label->GetLabelKey(), veld::BaseLabelItemRef(label));
        grid.labels.push_back(veld::BaseLabelItemRef(label));
      }
      scene.grids.push_back(std::move(grid));
    }
  }
  BenchOwner owner;
  std::vector<std::pair<uint64_t, veld::BaseLabelItemRef>> pairs;
};

void BM_LabelRefresh(benchmark::State& state) {
  RefreshBenchView view;
  // The collector is given a pointer to the view's owner, so the view is declared first and
  // outlives it.
  veld::CZvLabelCollector collector(&view.owner);
  veld::BaseLabelHashMap out;
  for (auto _ : state) {
    // Clearing is inside the timed loop here and in the plain fill, so both figures include
    // dropping the previous 2,000 entries.
    out.clear();
    collector.CollectLabels(out);
    benchmark::DoNotOptimize(out.size());
  }
  // With distinct keys, a full refresh leaves exactly 2,000 entries. A smaller map means labels
  // were dropped, and the time would not be comparable.
  if (out.size() != view.pairs.size()) state.SkipWithError("the refresh did not collect every label");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(view.pairs.size()));
}

// The reference: the same pairs into a plain map.
void BM_PlainUnorderedMapFill(benchmark::State& state) {
  // A second view built by the same rules, so the keys and their order match those of the refresh
  // benchmark.
  RefreshBenchView view;
  std::unordered_map<uint64_t, veld::BaseLabelItemRef> out;
  for (auto _ : state) {
    out.clear();
    for (const auto& pair : view.pairs) out.emplace(pair.first, pair.second);
    benchmark::DoNotOptimize(out.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(view.pairs.size()));
}

// The summary prints "us" after the raw figures, so the unit here and in the next line must change
// together with that text.
BENCHMARK(BM_LabelRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainUnorderedMapFill)->Unit(benchmark::kMicrosecond);

class RefreshBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* ours = Find(kRefreshBenchOursName, "");
    const benchsummary::RunFigures* plain = Find(kRefreshBenchPlainName, "");
    // Both runs are needed for a ratio, and a plain time of 0 would divide by zero, so either case
    // prints "not measured".
    if (ours == nullptr || plain == nullptr || plain->cpu_time <= 0) {
      out << "label refresh, " << kRefreshBenchGrids * kRefreshBenchLabelsPerGrid << " labels: not measured\n";
      return;
    }
    out << "label refresh, " << kRefreshBenchGrids * kRefreshBenchLabelsPerGrid << " labels from " << kRefreshBenchGrids
        << " grids: " << ours->cpu_time / plain->cpu_time << "x the time of a plain std::unordered_map fill ("
        << ours->cpu_time << " vs " << plain->cpu_time << " us)\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  RefreshBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
