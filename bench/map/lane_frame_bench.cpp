// The lane scene of a map view over the fixture city with a lane view whose
// service holds a block of 5 x 4 level-15 lane tiles (the main road's lane
// tiles repeated), seen from above at zoom 17 so that the block's 20 keys
// are among the 30 visible ones:
//  - BM_LaneFrameCheckAndCull: once every visible key has settled and the
//    base map's tiles around the block have arrived and been built (a still,
//    loaded view), the scene's per-frame work before the draw: the
//    controller's show check (in the scene's prepare step) and the cull of
//    the lane keys (the source's update in the scene's cull step), at the
//    default log level. Time and heap allocations per frame (the count is
//    the whole process's).
//  - BM_LaneTilesToExpanded: a fresh view on 2 task workers, frames paced
//    at 60 per second, from the first frame that asks for the keys until
//    every one of the 20 is expanded (state 7 or later): ms and frames.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_smoke.h"
#include "devkit/fixture/fixture_lane_service.h"
#include "devkit/fixture/fixture_lanes.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_lane/render/draw/lane_plugin.h"
#include "map_lane/render/grid/lane_tile_tasks.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "map_modules/camera/zv_camera_geo.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "qtk/tile_math.h"
#include "render/base/state_ids.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kSeed = 1;
constexpr uint32_t kOwner = 4201;
constexpr int32_t kTaskThreads = 2;
constexpr float kZoom = 17.0f;
// The block of lane tiles; a smoke run serves 2 x 2.
constexpr int32_t kBlockColumns = 5;
constexpr int32_t kBlockRows = 4;
constexpr int32_t kSmokeBlockSide = 2;
// The view frames the block with a tenth of a tile to spare on each side
// (world units at zoom 20 are pixels; zoom 17 is 8 of them a pixel).
constexpr double kSpareTiles = 0.1;
constexpr double kWorldUnitsPerPixel = 8.0;
// The view is made this much taller than the block's Mercator height: the
// lane keys culled only reach the block's first and last rows then. The
// view shows 30 keys, the block's 20 among them.
constexpr double kHeightScale = 1.3;
constexpr auto kFramePeriod = std::chrono::microseconds(16667);
constexpr auto kSettleBound = std::chrono::seconds(240);
// The frame after which a slow settle says how far it got.
constexpr int32_t kReportFrame = 300;
constexpr int kLoadRepetitions = 3;
constexpr double kMicrosPerMilli = 1000.0;

struct Figures {
  size_t visibleKeys = 0;
  size_t tiles = 0;
  double frameMicros = 0.0;
  double allocationsPerFrame = 0.0;
  bool framed = false;
  double loadMs = 0.0;
  double loadFrames = 0.0;
  size_t expanded = 0;
  int loads = 0;
};

Figures& Results() {
  static Figures figures;
  return figures;
}

int32_t Columns() { return benchsmoke::Pick(kBlockColumns, kSmokeBlockSide); }
int32_t Rows() { return benchsmoke::Pick(kBlockRows, kSmokeBlockSide); }

// The block's bounds and the view size (pixels at zoom 17) that frames it.
struct Framing {
  double lon = 0.0;
  double lat = 0.0;
  int32_t width = 0;
  int32_t height = 0;
};

Framing FrameBlock(const std::vector<veld::lnds::fixture::FixtureLaneTile>& tiles) {
  double south = 90.0, west = 180.0, north = -90.0, east = -180.0;
  for (const auto& tile : tiles) {
    int32_t column = 0, row = 0, level = 0;
    if (!qtk::geo::MortonDecode(tile.tileId, column, row, level)) continue;
    const qtk::geo::GeoBounds b = qtk::geo::TileBounds(column, row, level);
    south = std::min(south, b.south);
    west = std::min(west, b.west);
    north = std::max(north, b.north);
    east = std::max(east, b.east);
  }
  Framing f;
  f.lon = (west + east) / 2.0;
  f.lat = (south + north) / 2.0;
  const double spareLon = (east - west) / Columns() * kSpareTiles;
  const double spareLat = (north - south) / Rows() * kSpareTiles;
  const vitrel::Vector3d a = CamLonLatToWorld(vitrel::Vector3d(west + spareLon, south + spareLat, 0.0));
  const vitrel::Vector3d b = CamLonLatToWorld(vitrel::Vector3d(east - spareLon, north - spareLat, 0.0));
  f.width = static_cast<int32_t>(std::abs(b.x - a.x) / kWorldUnitsPerPixel);
  f.height = static_cast<int32_t>(std::abs(b.y - a.y) / kWorldUnitsPerPixel * kHeightScale);
  return f;
}

lane::CZvLaneRenderScene* LaneScene(cityview::CityView& view) {
  return dynamic_cast<lane::CZvLaneRenderScene*>(
      view.render()->GetSceneManager()->FindScene(lane::kLaneSceneIdMain).Get());
}

std::vector<vitrel::SmartPtr<maco::GridBase>> VisibleGrids(lane::CZvLaneRenderScene* scene) {
  std::vector<vitrel::SmartPtr<maco::GridBase>> grids;
  if (scene != nullptr && scene->GetSource() != nullptr) {
    scene->GetSource()->GetVisibleGrids()->WithLock([&grids](maco::TileGroup::Grids& all) { grids = all; });
  }
  return grids;
}

// How many of the visible keys are expanded (states 7 to 9).
size_t ExpandedKeys(lane::CZvLaneRenderScene* scene, size_t* visible) {
  const std::vector<vitrel::SmartPtr<maco::GridBase>> grids = VisibleGrids(scene);
  *visible = grids.size();
  size_t expanded = 0;
  for (const auto& grid : grids) {
    CZvCommonGridResource* resource = static_cast<CZvCommonGrid*>(grid.Get())->GetCurrentResource();
    const int32_t state = resource != nullptr ? resource->GetState() : -1;
    if (state >= lane::kLaneResourceExpanded && state <= vitrel::kTileComplete) ++expanded;
  }
  return expanded;
}

// A view of the block with the lane show option, cloud style resources and
// a usable network, not yet looking at the block.
bool OpenView(cityview::CityView& view, const Framing& framing, benchmark::State& state) {
  if (!view.Open(framing.width, framing.height, kTaskThreads)) {
    state.SkipWithError(view.error().c_str());
    return false;
  }
  if (!cityview::SetDeviceCameraTable(view)) {
    state.SkipWithError("no camera table");
    return false;
  }
  view.states()->SetBool(maco::kBoolStateShowOption121, true);
  view.states()->SetBool(vitrel::kBoolStateCloudStyleReady, true);
  lane::CZvLaneRenderScene* scene = LaneScene(view);
  if (scene == nullptr) {
    state.SkipWithError("the configuration declares no lane scene");
    return false;
  }
  bool usable = true;
  scene->UpdateState(lane::kLaneOpNetworkState, &usable);
  return true;
}

// Whether every visible tile of the base map's standard scene has arrived
// and been built (complete, or known to have no data) and the road tiles
// are laid out. The base map's tile requests go out paced (a few per data
// type and step), so the base map settles well after the lane keys, which
// come from a local service; until it has, the answers still being fetched,
// parsed and built on the view's threads allocate.
bool BaseMapSettled(cityview::CityView& view) {
  const std::vector<vitrel::SmartPtr<maco::GridBase>> grids = view.VisibleGrids();
  if (grids.empty()) return false;
  for (const auto& grid : grids) {
    CZvCommonGridResource* resource = static_cast<CZvCommonGrid*>(grid.Get())->GetCurrentResource();
    const int32_t state = resource != nullptr ? resource->GetState() : -1;
    if (state != vitrel::kTileComplete && state != vitrel::kTileNoData) return false;
  }
  return view.RoadTilesLaidOut();
}

// Logic and render frames, paced at 60 a second, until every key of the
// block is expanded (and, with `baseMap`, the base map has settled too); the
// frames it took, -1 when the bound passed.
int32_t FramesUntilExpanded(cityview::CityView& view, size_t keys, bool baseMap = false) {
  lane::CZvLaneRenderScene* scene = LaneScene(view);
  const Clock::time_point end = Clock::now() + kSettleBound;
  Clock::time_point next = Clock::now();
  int32_t frames = 0;
  bool moved = true;
  while (Clock::now() < end) {
    view.Frame(moved);
    view.RenderFrame();
    moved = false;
    ++frames;
    size_t visible = 0;
    const size_t expanded = ExpandedKeys(scene, &visible);
    if (expanded >= keys && visible >= keys && (!baseMap || BaseMapSettled(view))) return frames;
    if (frames == kReportFrame) {
      fprintf(stderr, "lane keys after %d frames: %zu visible, %zu expanded of %zu\n", frames, visible, expanded, keys);
    }
    next += kFramePeriod;
    std::this_thread::sleep_until(next);
  }
  return -1;
}

void BM_LaneFrameCheckAndCull(benchmark::State& state) {
  const std::vector<veld::lnds::fixture::FixtureLaneTile> tiles =
      veld::lnds::fixture::MakeFixtureLaneTiles(kSeed, Columns(), Rows());
  const Framing framing = FrameBlock(tiles);
  veld::lnds::fixture::FixtureLaneDataService service(tiles);
  cityview::CityView view;
  if (!OpenView(view, framing, state)) return;
  lane::AttachLaneView(view.render(), &service, kOwner);
  view.Look(framing.lon, framing.lat, kZoom);
  // A still view: its lane keys expanded and the base map around them
  // loaded, so that no tile is still on its way while the frames are counted.
  if (FramesUntilExpanded(view, tiles.size(), true) < 0) {
    state.SkipWithError("the block's keys were not expanded, or the base map not loaded, in time");
    lane::AttachLaneView(view.render(), nullptr, 0);
    return;
  }
  lane::CZvLaneRenderScene* scene = LaneScene(view);
  // The still view's last frame published the context the scenes cull with.
  maco::FrameVisitorParameter* param = maco::GetFrameParameter(view.render());
  if (param == nullptr || !param->HasFrameContext()) {
    state.SkipWithError("no frame parameter");
    lane::AttachLaneView(view.render(), nullptr, 0);
    return;
  }
  // One frame's work ahead of the timing (first-use allocations).
  scene->OnPrepareCulling(param);
  scene->OnCulling(param);
  // The requests the server saw (read outside the count: the copy
  // allocates): a still view sends none while its frames are counted.
  const size_t requestsBefore = view.server().requests().size();
  const uint64_t before = benchalloc::AllocationCount();
  int64_t frames = 0;
  for (auto _ : state) {
    scene->OnPrepareCulling(param);
    scene->OnCulling(param);
    ++frames;
  }
  const uint64_t allocations = benchalloc::AllocationCount() - before;
  const size_t requestsDuring = view.server().requests().size() - requestsBefore;
  Figures& f = Results();
  f.visibleKeys = VisibleGrids(scene).size();
  f.tiles = tiles.size();
  f.allocationsPerFrame = frames > 0 ? static_cast<double>(allocations) / frames : 0.0;
  f.framed = frames > 0;
  state.counters["visible_keys"] = static_cast<double>(f.visibleKeys);
  state.counters["allocs_per_frame"] = f.allocationsPerFrame;
  state.counters["requests_sent"] = static_cast<double>(requestsDuring);
  lane::AttachLaneView(view.render(), nullptr, 0);
}
BENCHMARK(BM_LaneFrameCheckAndCull)->Unit(benchmark::kMicrosecond);

void BM_LaneTilesToExpanded(benchmark::State& state) {
  const std::vector<veld::lnds::fixture::FixtureLaneTile> tiles =
      veld::lnds::fixture::MakeFixtureLaneTiles(kSeed, Columns(), Rows());
  const Framing framing = FrameBlock(tiles);
  double totalMs = 0.0;
  double totalFrames = 0.0;
  int loads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    veld::lnds::fixture::FixtureLaneDataService service(tiles);
    cityview::CityView view;
    if (!OpenView(view, framing, state)) return;
    lane::AttachLaneView(view.render(), &service, kOwner);
    view.Look(framing.lon, framing.lat, kZoom);
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    const int32_t frames = FramesUntilExpanded(view, tiles.size());
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.PauseTiming();
    lane::AttachLaneView(view.render(), nullptr, 0);
    if (frames < 0) {
      state.SkipWithError("the block's keys were not expanded in time");
      return;
    }
    totalMs += ms;
    totalFrames += frames;
    ++loads;
    view.Close();
    state.ResumeTiming();
  }
  Figures& f = Results();
  f.loads = loads;
  f.expanded = tiles.size();
  f.loadMs = loads > 0 ? totalMs / loads : 0.0;
  f.loadFrames = loads > 0 ? totalFrames / loads : 0.0;
  state.counters["frames"] = f.loadFrames;
}
BENCHMARK(BM_LaneTilesToExpanded)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsmoke::Pick(kLoadRepetitions, 1))
    ->UseRealTime();

// The per-frame time comes from the benchmark's own figure.
class LaneFrameReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the figures' lines follow the table and are read by their
  // start.
  LaneFrameReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.benchmark_name() == "BM_LaneFrameCheckAndCull" && !run.error_occurred && run.iterations > 0) {
        Results().frameMicros = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  LaneFrameReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const Figures& f = Results();
  if (f.framed) {
    printf(
        "lane frame check and cull, %zu visible keys (%zu with tiles): %.4f ms per frame, %.1f allocations per frame\n",
        f.visibleKeys, f.tiles, f.frameMicros / kMicrosPerMilli, f.allocationsPerFrame);
  }
  if (f.loads > 0) {
    printf("lane tiles to expanded, %zu tiles on %d workers: %.1f ms, %.1f frames\n", f.expanded, kTaskThreads,
           f.loadMs, f.loadFrames);
  }
  return 0;
}
