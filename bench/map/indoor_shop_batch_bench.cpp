// Indoor shop batches: 10 floors of 300 extruded shops each merged by
// IndoorFloor::BatchShops into batches of 32, and a colour override set
// (a new version naming every sixth shop) applied to all of their batches,
// which rewrites only the slot floats of the changed shops.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_base/indoor/indoor_floor.h"
#include "map_base/indoor/indoor_geometry.h"
#include "map_base/indoor/indoor_mesh_items.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/indoor_sub_resource.h"

namespace {

// Measures two steps in the life of indoor shop batches: merging a floor's shops, and recolouring
// shops that are already merged. ShopFloor supplies the same unmerged floors to both benchmarks.
// BM_BatchShops rebuilds them for every iteration and times only the merge, while
// BM_OverrideRewrite merges once and then applies two override sets in turn. The shop ids given
// out in ShopFloor are the keys of those sets, so the two numberings must stay in step.
constexpr int kFloors = 10;
constexpr int kShopsPerFloor = 300;
constexpr int kOverrideEvery = 6;
constexpr int kRepetitions = 5;

// One list and one record serve every shop of a benchmark, so the shops do not differ in style
// before overrides are applied.
struct Style {
  Style() : list(vitrel::MakeSmart<maco::StyleRecordTable>()), record(vitrel::MakeSmart<maco::IndoorPartStyle>()) {}
  vitrel::SmartPtr<maco::StyleRecordTable> list;
  vitrel::SmartPtr<maco::IndoorPartStyle> record;
};

// A floor of extruded shops (an 8-point outline each, with top faces).
std::unique_ptr<maco::IndoorFloor> ShopFloor(const Style& style, int floor_index) {
  auto floor = std::make_unique<maco::IndoorFloor>();
  for (int s = 0; s < kShopsPerFloor; ++s) {
    vitrel::SmartPtr<maco::IndoorSubResource> shop = maco::CreateIndoorSubResource(maco::kIndoorKindShop, 0, 0);
    shop->Holder()->Init(5, static_cast<uint16_t>(s), s);
    shop->Holder()->list = style.list;
    shop->Holder()->record = style.record;
    // Shops stand in rows of 20, 30 units apart: s = 45 is column 5 of row 2, at x = 150, y = 60.
    // An outline reaches from x - 2 to x + 20 and from y to y + 22, which leaves 8 units between
    // neighbours both ways.
    const float x = static_cast<float>(s % 20) * 30.0f;
    const float y = static_cast<float>(s / 20) * 30.0f;
    const maco::IndoorPolygon outline = {{x, y, 0},           {x + 10, y, 0},      {x + 20, y, 0}, {x + 20, y + 10, 0},
                                         {x + 20, y + 20, 0}, {x + 10, y + 22, 0}, {x, y + 20, 0}, {x - 2, y + 10, 0}};
    std::vector<vitrel::Vector3f> normals;
    maco::IndoorVertexNormals(outline, &normals);
    maco::IndoorExtrusion extrusion;
    // The extrusion only points at the outline and normals, so both must stay alive until
    // AddIndoorExtrudedItem has returned.
    extrusion.polygon = &outline;
    extrusion.normals = &normals;
    extrusion.height = 40.0f;
    extrusion.top = true;
    extrusion.has_shop = true;
    // Ids start at 1 and do not repeat across floors: floor 2, shop 5 gives 2 * 300 + 5 + 1 = 606,
    // and the last is 3000.
    extrusion.shop = {static_cast<uint64_t>(floor_index * kShopsPerFloor + s + 1), 0};
    maco::AddIndoorExtrudedItem(shop.Get(), extrusion);
    floor->Shops().push_back(shop);
  }
  return floor;
}

// Merging changes the floor, so each iteration needs floors that were never batched; building and
// freeing them happens with the clock stopped.
void BM_BatchShops(benchmark::State& state) {
  const Style style;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<maco::IndoorFloor>> floors;
    for (int f = 0; f < kFloors; ++f) floors.push_back(ShopFloor(style, f));
    state.ResumeTiming();
    for (auto& floor : floors) floor->BatchShops(false);
    benchmark::DoNotOptimize(floors.back()->ShopBatches().size());
    state.PauseTiming();
    floors.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFloors * kShopsPerFloor);
}

void BM_OverrideRewrite(benchmark::State& state) {
  const Style style;
  std::vector<std::unique_ptr<maco::IndoorFloor>> floors;
  for (int f = 0; f < kFloors; ++f) {
    floors.push_back(ShopFloor(style, f));
    floors.back()->BatchShops(false);
  }
  maco::IndoorStyleSet sets[2];
  for (int which = 0; which < 2; ++which) {
    // The sets never share a shop: the first names 1, 7, 13 up to 2995, the second 2, 8, 14 up to
    // 2996, 500 each. As the step of 6 is a multiple of 3, shop % 3 is constant within a set,
    // giving style key 0xA01 in the first and 0xA02 in the second.
    for (int shop = 1 + which; shop <= kFloors * kShopsPerFloor; shop += kOverrideEvery) {
      maco::IndoorShopStyle colour;
      colour.style_key = 0xA00 + static_cast<uint64_t>(shop % 3);
      sets[which].shop_styles[shop] = colour;
    }
  }
  uint32_t version = 0;
  for (auto _ : state) {
    // The set is picked before the version goes up: pass one uses sets[0] as version 1, pass two
    // sets[1] as version 2, pass three sets[0] as version 3. Each pass thus brings both a new
    // version and other shops than the pass before, so there is something to rewrite.
    maco::IndoorStyleSet& set = sets[version % 2];
    set.version = ++version;
    bool changed = false;
    for (auto& floor : floors) {
      for (const auto& batch : floor->ShopBatches()) {
        auto* batched = static_cast<maco::IndoorShopBatchSubResource*>(batch.Get());
        // The |= evaluates the call for every batch; a short-circuiting || would stop applying
        // overrides after the first change.
        changed |= batched->Batch()->ApplyOverrides(maco::kIndoorOverrideByShopId, &set);
      }
    }
    benchmark::DoNotOptimize(changed);
  }
}

BENCHMARK(BM_BatchShops)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OverrideRewrite)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class IndoorShopBatchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[160];
    if (const benchsummary::RunFigures* batch = Find("BM_BatchShops")) {
      // The benchmark's unit is already milliseconds, so the time is printed unscaled.
      snprintf(line, sizeof line, "indoor shop batching: %.2f ms for %d floors x %d shops\n", batch->cpu_time, kFloors,
               kShopsPerFloor);
      out << line;
    }
    if (const benchsummary::RunFigures* rewrite = Find("BM_OverrideRewrite")) {
      snprintf(line, sizeof line, "indoor override rewrite: %.3f ms for %d floors x %d shops\n", rewrite->cpu_time,
               kFloors, kShopsPerFloor);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  IndoorShopBatchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
