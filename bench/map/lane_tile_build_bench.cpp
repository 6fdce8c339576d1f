// The lane tile geometry builder over lane tiles of the main grid in the
// full mode: 50 and 200 lane groups, each 60 m long with four boundaries
// (an edge line, two dividers, a double line) and its low-level road, so
// that the surfaces, lane lines and raised bands are built. Prints the
// time of one build with the elements, vertices and bytes it made.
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

using veld::lnds::LaneVec3d;

constexpr int32_t kRepetitions = 5;
// One row of kBoundaryCodes belongs to each boundary, and the flat arrays of a tile hold this many
// entries per lane group, so the two must change together.
constexpr size_t kBoundaries = 4;
// Seven points make six steps, so a line spans 6 x 0.0001 = 0.0006 degrees of longitude.
constexpr size_t kPointsPerLine = 7;
constexpr double kPointStepDegrees = 0.0001;      // about 8.5 m east
constexpr double kBoundaryStepDegrees = 0.00003;  // about 3.3 m north
// The four boundaries of a group take up 3 x 0.00003 = 0.00009 degrees of latitude, so a step of
// 0.00015 leaves 0.00006 degrees free before the next group begins.
constexpr double kGroupStepDegrees = 0.00015;
constexpr double kMicrosPerMilli = 1000.0;
constexpr uint8_t kBoundaryCodes[kBoundaries][2] = {{3, 255}, {5, 255}, {5, 255}, {8, 255}};

class BenchSource : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene* scene) override {
    SetScene(scene);
    return true;
  }
};

// One tile's lane groups with their own storage; the build converts points
// in place, so every build starts from a copy.
struct GroupTile {
  // The tile at the end points into the vectors before it: lane groups to boundaryGroups, those to
  // boundaries, those to segments, points and codes. A member-wise copy of this struct would
  // therefore still point into the storage of its source.
  std::vector<std::vector<LaneVec3d>> points;
  std::vector<std::vector<LaneVec3d>> roadPoints;
  std::vector<std::vector<uint8_t>> codes;
  std::vector<veld::lnds::LaneBoundarySegment> segments;
  std::vector<veld::lnds::LaneBoundary> boundaries;
  std::vector<veld::lnds::LaneBoundaryGroup> boundaryGroups;
  veld::lnds::LndsTile tile;
};

// Rebuilds the whole tile in place. Each array gets its final size before the loop starts, because
// the loop stores addresses of elements and a later growth would leave those pointers dangling.
void Fill(GroupTile& t, size_t groups, double lon, double lat) {
  t.points.assign(groups * kBoundaries, {});
  t.roadPoints.assign(groups, {});
  t.codes.assign(groups * kBoundaries, {});
  t.segments.assign(groups * kBoundaries, veld::lnds::LaneBoundarySegment{});
  t.boundaries.assign(groups * kBoundaries, veld::lnds::LaneBoundary{});
  t.boundaryGroups.assign(groups * kBoundaries, veld::lnds::LaneBoundaryGroup{});
  t.tile.laneGroups.clear();
  t.tile.lowLevelRoads.assign(groups, veld::lnds::LaneLowLevelRoad{});
  for (size_t g = 0; g < groups; ++g) {
    const double base = lat + static_cast<double>(g) * kGroupStepDegrees;
    for (size_t b = 0; b < kBoundaries; ++b) {
      // Flat index of a boundary: group 2, boundary 3 is entry 2 x 4 + 3 = 11 in points, codes,
      // segments, boundaries and boundaryGroups alike.
      const size_t i = g * kBoundaries + b;
      for (size_t p = 0; p < kPointsPerLine; ++p) {
        t.points[i].push_back(LaneVec3d{lon + static_cast<double>(p) * kPointStepDegrees,
                                        base + static_cast<double>(b) * kBoundaryStepDegrees, 0.0});
      }
      t.codes[i].assign(kBoundaryCodes[b], kBoundaryCodes[b] + 2);
      veld::lnds::LaneBoundarySegment& s = t.segments[i];
      s.valueC = lane::kLaneKeyMainBase;
      s.markingCodeCount = 2;
      s.markingCodes = t.codes[i].data();
      s.coded = veld::lnds::LaneCodedValue{3, 0x00000000u, 0x3F800000u};
      s.valueE = 6000;
      t.boundaries[i].segmentCount = 1;
      t.boundaries[i].segments = &s;
      // The address is taken after the last push_back of the line, since growth of the inner
      // vector may move its points.
      t.boundaries[i].geometry = {static_cast<uint16_t>(kPointsPerLine), t.points[i].data()};
      t.boundaryGroups[i] = veld::lnds::LaneBoundaryGroup{1, 1, &t.boundaries[i]};
    }
    for (size_t p = 0; p < kPointsPerLine; ++p) {
      // The road runs 1.5 boundary steps above the base, midway between boundaries 1 and 2, and so
      // along the middle of the group.
      t.roadPoints[g].push_back(
          LaneVec3d{lon + static_cast<double>(p) * kPointStepDegrees, base + 1.5 * kBoundaryStepDegrees, 0.0});
    }
    veld::lnds::LaneLowLevelRoad& road = t.tile.lowLevelRoads[g];
    road.roadId = 5000 + g;
    road.level = 1;
    road.width = 3.5f;
    road.geometry = {static_cast<uint16_t>(kPointsPerLine), t.roadPoints[g].data()};
    veld::lnds::LaneGroup group{};
    group.id = 9000 + g;
    // The same number as the roadId of road g above, which ties the group to its low-level road:
    // group 3 and road 3 both carry 5003.
    group.linkId = 5000 + g;
    group.mainkey = lane::kLaneKeyMainBase;
    group.subkey = 1;
    group.connectorCount = 2;
    group.boundaryGroupCount = static_cast<uint8_t>(kBoundaries);
    // The group sees a run of four entries in the shared array: group 2 starts at entry 8 and ends
    // with entry 11.
    group.boundaryGroups = &t.boundaryGroups[g * kBoundaries];
    t.tile.laneGroups.push_back(group);
  }
}

// Sets up the scene, the styles and the tile position once, then times one full build per
// iteration on a new grid and newly filled input.
void BM_LaneTileBuild(benchmark::State& state) {
  const size_t groups = static_cast<size_t>(state.range(0));
  vitrel::SmartPtr<lane::CZvLaneRenderScene> scene = vitrel::MakeSmart<lane::CZvLaneRenderScene>();
  std::vector<lane::LaneStyleEntry> entries;
  for (uint32_t main : {71012u, 71017u}) {
    // Sub keys 0 to 255 under two main keys give 512 entries, each present at level 20. The groups
    // made by Fill use sub key 1, which lies in this range.
    for (uint32_t sub = 0; sub < 256; ++sub) {
      lane::LaneStyleEntry e;
      e.mainKey = main;
      e.subKey = sub;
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
  // The left and bottom edges of the tile's rectangle are turned back into degrees, so that the
  // groups can be laid out from that corner, moved by 0.0005 degrees each way.
  maco::PixelToLonLat(rect.left, rect.bottom, 20, &lat, &lon);
  GroupTile tile;
  size_t elements = 0;
  size_t vertices = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    // Making the grid and refilling the tile stay off the clock. The refill is needed in each
    // pass, because the previous build has already converted the points it was given.
    state.PauseTiming();
    vitrel::SmartPtr<lane::CZvLaneRenderGrid> grid =
        vitrel::MakeSmart<lane::CZvLaneRenderGrid>(source.Get(), lane::kLaneRenderModeFull);
    grid->SetGuid(key);
    grid->SetDataType(lane::kLaneGridTypeMain);
    grid->Touch();
    auto* resource = dynamic_cast<lane::CZvLRBaseResource*>(grid->GetCurrentResource());
    Fill(tile, groups, lon + 0.0005, lat + 0.0005);
    state.ResumeTiming();
    // The builder is made with the clock running, so its construction counts as part of a build.
    lane::LRHDCreator builder(nullptr, false);
    builder.Create(&tile.tile, resource, bounds, lane::kLaneRenderModeFull);
    const lane::LaneBuiltTile& built = resource->GetBuilt();
    elements = built.records.size();
    // Set back to zero for every build, so the counters reported after the loop describe the last
    // build and not a sum over the iterations.
    vertices = 0;
    for (const lane::LaneElementRecord& r : built.records) vertices += r.vertexCount;
    bytes = built.vertexBytes.used() + built.indexBytes.used() + built.vertexValues.used();
    benchmark::DoNotOptimize(elements);
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LaneTileBuild)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions));

class LaneTileBuildReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    // The strings have to match the Arg values of the registration, as Find picks the run by them.
    // A size that was not run is passed over and the other one is still printed.
    for (const char* groups : {"50", "200"}) {
      const benchsummary::RunFigures* run = Find("BM_LaneTileBuild", groups);
      if (run == nullptr) continue;
      const double* elements = run->counter("elements");
      const double* vertices = run->counter("vertices");
      const double* bytes = run->counter("bytes");
      // The run is registered in microseconds, so a real_time of 2500 prints as 2.5 ms. A counter
      // that is not found prints as 0.
      out << "lane main tile build, " << groups << " lane groups: " << run->real_time / kMicrosPerMilli << " ms, "
          << (elements != nullptr ? *elements : 0.0) << " elements, " << (vertices != nullptr ? *vertices : 0.0)
          << " vertices, " << (bytes != nullptr ? *bytes : 0.0) << " bytes\n";
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  LaneTileBuildReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
