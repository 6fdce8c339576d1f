// The lane tile geometry builder over a detailed lane tile (grid type 13)
// of 200 curb lines: kerbs, edge ribbons and guard rails with posts, each
// line 12 points over 60 m. Prints the time of one build.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/util/web_mercator.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "qtk/grid_key.h"
#include "qtk/tile_math.h"

namespace {

// Times LRHDCreator::Create on one synthetic tile of curb lines. The setup, done once, gives a
// scene its style entries, derives a level-15 tile key and its bounds, and lays out the source
// lines from the tile's centre. Each iteration then makes a new grid and refills the tile with the
// clock stopped, and times the builder's construction and its Create call. The record count of the
// last build becomes a counter, and the reporter prints the time in milliseconds.
constexpr int32_t kRepetitions = 5;
constexpr size_t kCurbLines = 200;
constexpr size_t kPointsPerLine = 12;
constexpr double kPointStepDegrees = 0.00005;
constexpr double kLineStepDegrees = 0.00002;
constexpr double kMicrosPerMilli = 1000.0;

// Does no more than remember its scene, which is enough here because the benchmark fills the tile
// itself instead of loading it.
class BenchSource : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene* scene) override {
    SetScene(scene);
    return true;
  }
};

// One tile's curb lines with their own point, value and code storage; the
// build converts points in place, so every build starts from a copy.
struct CurbTile {
  // The curb lines in tile hold raw pointers into points, values and codes, so these vectors must
  // not be resized or freed while the tile is in use.
  std::vector<std::vector<veld::lnds::LaneVec3d>> points;
  std::vector<uint32_t> values;
  std::vector<uint8_t> codes;
  veld::lnds::LndsTile tile;
};

void Fill(CurbTile& t, const std::vector<std::vector<veld::lnds::LaneVec3d>>& source) {
  // This assignment puts back the unconverted coordinates and may move the storage, so the curb
  // lines are rebuilt from scratch after it.
  t.points = source;
  t.tile.curbLines.clear();
  static const uint32_t kValues[3] = {71012, 71014, 71013};
  static const uint8_t kCodes[3] = {22, 20, 46};
  // Filled before the loop because the loop takes addresses of the elements.
  t.values.assign(kValues, kValues + 3);
  t.codes.assign(kCodes, kCodes + 3);
  for (size_t i = 0; i < t.points.size(); ++i) {
    veld::lnds::LaneCurbLine curb{};
    curb.id = 1000 + i;
    curb.kind = 1;
    curb.valueCount = 1;
    curb.values = &t.values[i % 3];
    curb.codeCount = 1;
    curb.codes = &t.codes[i % 3];
    curb.geometry.pointsCnt = static_cast<uint16_t>(t.points[i].size());
    curb.geometry.points = t.points[i].data();
    t.tile.curbLines.push_back(curb);
  }
}

void BM_LaneCurbTileBuild(benchmark::State& state) {
  vitrel::SmartPtr<lane::CZvLaneRenderScene> scene = vitrel::MakeSmart<lane::CZvLaneRenderScene>();
  std::vector<lane::LaneStyleEntry> entries;
  // Three main keys times four sub keys give 12 entries, which include every value and code pair
  // that Fill hands out. A new pair in Fill needs its entry here too.
  for (uint32_t main : {71012u, 71013u, 71014u}) {
    for (uint32_t sub : {4u, 20u, 22u, 46u}) {
      lane::LaneStyleEntry e;
      e.mainKey = main;
      e.subKey = sub;
      // Only level 20 is marked present, the same level that the pixel conversion below uses.
      e.level(20).present = true;
      e.level(20).grade = 2;
      entries.push_back(e);
    }
  }
  scene->SetStyleEntries(entries);
  vitrel::SmartPtr<BenchSource> source = vitrel::MakeSmart<BenchSource>();
  source->Initialize(scene.Get());
  int32_t column = 0;
  int32_t row = 0;
  qtk::geo::TileOfLonLat(15, 39.9, 116.4, column, row);
  const uint64_t key = qtk::MakeGridKeyEx(15, column, row, lane::kLaneDataTypeMain, 0);
  maco::GridRect rect{0, 0, 0, 0};
  maco::GetGridKeyBounds(rect, key, false);
  const lane::LaneRecti bounds{rect.left, rect.top, rect.right, rect.bottom};
  double lat = 0.0;
  double lon = 0.0;
  // The centre of the tile's bounds becomes the first point of the first line.
  maco::PixelToLonLat((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, 20, &lat, &lon);
  std::vector<std::vector<veld::lnds::LaneVec3d>> lines(kCurbLines);
  for (size_t i = 0; i < kCurbLines; ++i) {
    for (size_t p = 0; p < kPointsPerLine; ++p) {
      // Points advance in longitude and lines in latitude: a line spans 11 * 0.00005 = 0.00055
      // degrees, and the last line lies 199 * 0.00002 = 0.00398 degrees from the first. More lines
      // or a wider step push the last ones towards the tile's edge.
      lines[i].push_back(veld::lnds::LaneVec3d{lon + p * kPointStepDegrees, lat + i * kLineStepDegrees, 0.0});
    }
  }
  CurbTile tile;
  size_t elements = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // With a new grid each time, the builder writes into a resource that no earlier iteration has
    // filled, so the record count stands for one build.
    vitrel::SmartPtr<lane::CZvLaneRenderGrid> grid =
        vitrel::MakeSmart<lane::CZvLaneRenderGrid>(source.Get(), lane::kLaneRenderModeFull);
    grid->SetGuid(key);
    grid->SetDataType(lane::kLaneGridTypeDetail);
    grid->Touch();
    auto* resource = dynamic_cast<lane::CZvLRBaseResource*>(grid->GetCurrentResource());
    Fill(tile, lines);
    state.ResumeTiming();
    lane::LRHDCreator builder(nullptr, false);
    builder.Create(&tile.tile, resource, bounds, lane::kLaneRenderModeFull);
    elements = resource->GetBuilt().records.size();
    benchmark::DoNotOptimize(elements);
  }
  state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_LaneCurbTileBuild)->Unit(benchmark::kMicrosecond)->Repetitions(benchsmoke::Repeats(kRepetitions));

class LaneCurbBuildReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* run = Find("BM_LaneCurbTileBuild");
    if (run == nullptr) return;
    // This is wall time, unlike a CPU figure, and 850 microseconds prints as 0.85 ms. The 200 in
    // the text is fixed and has to follow kCurbLines by hand.
    out << "lane detailed tile build, 200 curb lines: " << run->real_time / kMicrosPerMilli << " ms\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  LaneCurbBuildReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
