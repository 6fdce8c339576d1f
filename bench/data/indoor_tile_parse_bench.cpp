// Detailed indoor tiles: a tile of 10 floors x 300 shops (the fixture
// mall's layout, every floor built) decoded alone, and decoded, parsed
// into floors with their areas, walls, shops and labels, and batched; the
// summary gives the whole step as a ratio to the decode alone.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/fixture/fixture_indoor.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/senior/indoor_tile_records.h"
#include "map_base/indoor/senior/senior_indoor_parser.h"
#include "map_base/indoor/senior/senior_indoor_source.h"

namespace {

// Two benchmarks read the same in-memory tile, one only decoding it and the other taking it
// through the whole parser with a style table installed. The tile and the style manager are
// function-local statics, built on first call and reused, and both benchmarks fetch them before
// their timed loops so that building them is not measured. The reporter then divides the CPU time
// of the whole step by that of the decode, which makes sense only while both use identical bytes.
constexpr int32_t kFloors = 10;
constexpr int32_t kShopsPerFloor = 300;
constexpr int kRepetitions = 5;

const std::string& Tile() {
  static const std::string tile = [] {
    bmd::FixtureMallOptions options;
    options.lowest_floor = 1;
    options.highest_floor = kFloors;
    options.default_floor = kFloors;
    // This is the total for the tile, not a count per floor: 10 x 300 = 3000.
    options.shops = kFloors * kShopsPerFloor;
    return bmd::MakeFixtureMallTile(options);
  }();
  return tile;
}

// Wraps one style item in a record table of its own and appends it to lists, whose smart pointer
// keeps the table alive after the return.
void AddList(std::vector<vitrel::SmartPtr<maco::StyleRecordTable>>* lists, uint16_t main_key, uint16_t sub_key,
             int32_t type, vitrel::SmartPtr<maco::StyleItem> item) {
  auto list = vitrel::MakeSmart<maco::StyleRecordTable>();
  // The main key fills the upper 32 bits and the sub key the low ones, so main 2 and sub 5 give
  // 0x200000005. The cast must come before the shift, because a uint16_t promotes to int, which is
  // too narrow to shift by 32.
  list->SetId((static_cast<uint64_t>(main_key) << 32) | sub_key);
  list->SetType(type);
  // Sets the same level range on every item, including the part styles, which are constructed
  // without one.
  item->SetLevels(0, 22);
  list->MergeRecordForMode(item.Get(), 0, 0);
  lists->push_back(list);
}

// Returns a borrowed pointer; the static smart pointer keeps its reference until the program
// exits.
maco::StyleManager* MallStyles() {
  static vitrel::SmartPtr<maco::StyleManager> manager = [] {
    auto made = vitrel::MakeSmart<maco::StyleManager>(nullptr);
    std::vector<vitrel::SmartPtr<maco::StyleRecordTable>> lists;
    AddList(&lists, bmd::kFixtureMallAreaMain, bmd::kFixtureMallAreaSub, maco::kIndoorStyleTypeArea,
            vitrel::MakeSmart<maco::StyleItem>(0, 22));
    AddList(&lists, bmd::kFixtureMallSideMain, bmd::kFixtureMallSideSub, maco::kIndoorStyleTypeBuilding,
            vitrel::MakeSmart<maco::IndoorPartStyle>());
    AddList(&lists, bmd::kFixtureMallShopMain, bmd::kFixtureMallShopSub, maco::kIndoorStyleTypeBuilding,
            vitrel::MakeSmart<maco::IndoorPartStyle>());
    // Same main key and type as the list before it; the sub key is what tells flat shops apart.
    AddList(&lists, bmd::kFixtureMallShopMain, bmd::kFixtureMallFlatShopSub, maco::kIndoorStyleTypeBuilding,
            vitrel::MakeSmart<maco::IndoorPartStyle>());
    std::vector<maco::StyleRecord*> records;
    // The raw pointers are borrowed from lists, which must outlive the install calls below.
    for (const auto& list : lists) records.push_back(list.Get());
    // Slots 0 and 1 receive the same records.
    for (int32_t slot = 0; slot < 2; ++slot) {
      made->InstallRecords(slot, records.data(), static_cast<int32_t>(records.size()));
    }
    return made;
  }();
  return manager.Get();
}

void BM_DecodeOnly(benchmark::State& state) {
  const std::string& tile = Tile();
  for (auto _ : state) {
    // A new tile for each iteration, destroyed at the end of the loop body while the timer is
    // still running.
    maco::IndoorTile decoded;
    const bool ok = maco::DecodeIndoorTile(reinterpret_cast<const uint8_t*>(tile.data()), tile.size(), &decoded);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(decoded.buildings.size());
  }
}

void BM_DecodeParseBatch(benchmark::State& state) {
  const std::string& tile = Tile();
  maco::IndoorParseContext context;
  context.style_manager = MallStyles();
  size_t floors = 0;
  for (auto _ : state) {
    auto resource = vitrel::MakeSmart<maco::SeniorIndoorGridResource>();
    resource->variant_at_build = true;
    maco::SeniorIndoorParser parser(false);
    parser.SetContext(context);
    const bool ok = parser.ParseBytes(reinterpret_cast<const uint8_t*>(tile.data()), tile.size(),
                                      maco::kIndoorDetailDataType, resource.Get());
    benchmark::DoNotOptimize(ok);
    // Counts the floors of the first building only, or 0 when the parse produced none; the counter
    // reports the value of the last iteration.
    floors = resource->Buildings().empty() ? 0 : resource->Buildings().begin()->second->floor_grids.size();
    state.PauseTiming();
    // Dropped while the timer is stopped, so that tearing down the parsed floors does not count as
    // parse time.
    resource = nullptr;
    state.ResumeTiming();
  }
  state.counters["floors"] = static_cast<double>(floors);
}

BENCHMARK(BM_DecodeOnly)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DecodeParseBatch)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class IndoorTileParseReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* decode = Find("BM_DecodeOnly");
    const benchsummary::RunFigures* whole = Find("BM_DecodeParseBatch");
    // Prints nothing when a filter left out either benchmark, and keeps a zero decode time out of
    // the division. With 2 ms decoded alone and 10 ms for the whole step, the ratio reads 5.0.
    if (decode == nullptr || whole == nullptr || decode->cpu_time <= 0.0) return;
    char line[200];
    snprintf(line, sizeof line,
             "indoor tile parse: %.2f ms decoded, parsed and batched, %.2f ms decoded alone, ratio %.1f "
             "(%d floors x %d shops, %zu bytes)\n",
             whole->cpu_time, decode->cpu_time, whole->cpu_time / decode->cpu_time, kFloors, kShopsPerFloor,
             Tile().size());
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  IndoorTileParseReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
