// The memory that 100 expanded lane tiles hold: the fixture city's two lane
// tiles with real geometry (the centre crossing's east arm), each expanded
// 50 times through the lane render parser with the engine's creators under
// the built-in lane style, and every batch uploaded on a headless ES 3
// context. Prints the CPU bytes the resources (their element records) and
// batches (the copies they keep) hold and the GPU bytes of the batches'
// buffers.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/fixture/fixture_lane_geometry.h"
#include "map_data/tile/tile_data.h"
#include "map_lane/data/lane_memory_pool.h"
#include "map_lane/data/lane_tile_builder.h"
#include "map_lane/render/grid/lane_framework_service.h"
#include "map_lane/render/grid/lane_mesh_batch.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/grid/lane_render_parser.h"
#include "map_lane/render/grid/lane_tile_tasks.h"
#include "map_lane/render/lane_style_painter.h"
#include "map_lane/render/scene/lane_builtin_styles.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "qtk/grid_key.h"
#include "qtk/tile_math.h"
#include "render/gles/gles_render_system.h"

namespace {

constexpr int kTiles = 100;
constexpr double kKiB = 1024.0;

// The parser reads tiles only for a framework that holds a lane service;
// this one's data service has no store (the tiles come from memory).
class NoLaneStore : public lane::ILaneDataService {
 public:
  veld::lnds::ILndsDBManager* getLndsDBManager(const std::set<uint32_t>&, bool) override { return nullptr; }
};

// The grids take a source as their first constructor argument; this one keeps the scene it is
// handed and loads nothing, since the benchmark hands the parser its tile data directly.
class BenchSource : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene* scene) override {
    SetScene(scene);
    return true;
  }
};

// Builds one lane tile from the fixture's blobs, one array slot per blob. If a copy cannot be
// allocated it gives back a default-constructed tile.
lane::LaneTileData BuildTile(const veld::lnds::fixture::FixtureLaneTile& tile) {
  veld::TileDataSet array(static_cast<uint32_t>(tile.blobs.size()));
  array.setTileId(static_cast<int32_t>(tile.tileId));
  for (uint32_t i = 0; i < tile.blobs.size(); ++i) {
    // The item takes a writable pointer, so it gets a copy of its own and the const fixture blob
    // stays untouched.
    void* copy = malloc(tile.blobs[i].size());
    if (copy == nullptr) return lane::LaneTileData();
    memcpy(copy, tile.blobs[i].data(), tile.blobs[i].size());
    array.getTileData(i)->setData(copy, static_cast<int32_t>(tile.blobs[i].size()));
    // Data types count from one while slots count from zero: slot 0 gets type 1, slot 1 type 2.
    array.getTileData(i)->setDataType(static_cast<int32_t>(i + 1));
  }
  veld::lnds::LndsTileBlobData record;
  record.tileId = tile.tileId;
  // The record only points at the local array, so the build has to run before this function
  // returns.
  record.tileData = &array;
  return lane::BuildLaneTile(record);
}

// Sums over the tiles of one iteration, with the three sizes in bytes. The flag is set only after
// every tile has expanded, so a skipped run leaves it false.
struct MemoryFigures {
  int64_t resourceCpu = 0;
  int64_t batchCpu = 0;
  int64_t batchGpu = 0;
  size_t elements = 0;
  size_t batches = 0;
  bool measured = false;
};

// Carries the result from the benchmark body to main, which prints it after the benchmarks have
// run.
MemoryFigures& Figures() {
  static MemoryFigures figures;
  return figures;
}

void BM_LaneTileMemory(benchmark::State& state) {
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = 64;
  options.height = 64;
  if (!egl.Init(options) || egl.es_major_version() < 3) {
    state.SkipWithError("no ES 3 context");
    return;
  }
  // The render system is created once the context exists, because it issues its GL calls on that
  // context.
  auto rs = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
  rs->SetContextVersion(vitrel::kRenderSystemGLES3, egl.es_minor_version());
  if (!rs->Initialize(nullptr, 0)) {
    state.SkipWithError("no render system");
    return;
  }
  // The pool is created before the first tile is built. The block below ends before the pool is
  // destroyed, so the tiles, grids and scene declared in it are gone by then.
  lane::LanePoolManager::create();
  {
    NoLaneStore lanes;
    vitrel::Framework framework;
    // The framework is given the service's address; the service is declared before it and so is
    // destroyed after it.
    lane::SetFrameworkLaneService(&framework, &lanes);
    auto scene = vitrel::MakeSmart<lane::CZvLaneRenderScene>();
    scene->ShareStyleEntries(lane::BuiltInLaneStyleEntries());
    auto source = vitrel::MakeSmart<BenchSource>();
    source->Initialize(scene.Get());
    const std::vector<veld::lnds::fixture::FixtureLaneTile> tiles = veld::lnds::fixture::MakeFixtureLaneGeometryTiles();
    std::vector<lane::LaneTileData> data;
    // Entry t belongs to tiles[t]. The tiles are built once, outside the timed loop, and their own
    // bytes are not part of the figures.
    for (const auto& tile : tiles) data.push_back(BuildTile(tile));
    for (auto _ : state) {
      MemoryFigures f;
      std::vector<vitrel::SmartPtr<lane::CZvLaneRenderGrid>> grids;
      for (int i = 0; i < kTiles; ++i) {
        // With two fixture tiles, even i takes tile 0 and odd i tile 1, so 100 grids make 50
        // expansions of each.
        const size_t t = static_cast<size_t>(i) % tiles.size();
        int32_t column = 0, row = 0, level = 0;
        // The tile id carries column, row and level together; they are unpacked here because the
        // grid key takes them separately, level first.
        qtk::geo::MortonDecode(tiles[t].tileId, column, row, level);
        auto grid = vitrel::MakeSmart<lane::CZvLaneRenderGrid>(source.Get(), lane::kLaneRenderModeFull);
        grid->SetGuid(qtk::MakeGridKeyEx(level, column, row, lane::kLaneDataTypeMain, 0));
        grid->SetDataType(lane::kLaneGridTypeMain);
        grid->Touch();
        auto* resource = dynamic_cast<lane::CZvLRBaseResource*>(grid->GetCurrentResource());
        auto record = vitrel::MakeSmart<lane::CZvLaneRenderGridData>(12, tiles[t].tileId, data[t], false);
        auto parser = vitrel::MakeSmart<lane::CZvLrParser>(&framework);
        vitrel::ParserParameter param;
        param.resource = resource;
        param.data = record.Get();
        // Success is the parser handing back the very resource it was given; a different result
        // ends the run with an error.
        if (parser->Parse(&param) != resource) {
          state.SkipWithError("a fixture tile did not expand");
          return;
        }
        const auto& records = resource->GetBuilt().records;
        f.elements += records.size();
        // Capacity counts, not size, as reserved room is held memory too: 10 records in room for
        // 16 count as 16. Heap memory that a record might point to is not included.
        f.resourceCpu += static_cast<int64_t>(records.capacity() * sizeof(lane::LaneElementRecord));
        for (vitrel::SmartPtr<lane::CZvLaneMeshBatch>& batch : resource->GetBatches()) {
          if (!batch) continue;
          // The byte counts are read after the upload, so they show what the batch holds once its
          // buffers exist.
          batch->Upload(rs.Get());
          f.batchCpu += batch->cpuBytes;
          f.batchGpu += batch->gpuBytes;
          ++f.batches;
        }
        // Keeping the grid holds its resource and batches until the release loop below, so all the
        // tiles are held at once.
        grids.push_back(grid);
      }
      f.measured = true;
      Figures() = f;
      // The GL buffers are released here by hand, while the context and the render system are
      // still alive.
      for (auto& grid : grids) {
        auto* resource = dynamic_cast<lane::CZvLRBaseResource*>(grid->GetCurrentResource());
        if (resource == nullptr) continue;
        for (auto& batch : resource->GetBatches()) {
          if (batch) batch->ReleaseBuffers();
        }
      }
    }
  }
  lane::LanePoolManager::destroy();
  rs->Destroy();
}
// One iteration is enough: the result is a memory sum over all the tiles, and the time shown is
// secondary.
BENCHMARK(BM_LaneTileMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const MemoryFigures& f = Figures();
  // Nothing is printed when the benchmark was filtered out or skipped.
  if (f.measured) {
    printf(
        "lane memory, %d expanded fixture tiles: %zu elements in %zu batches; cpu %.1f KiB (resources %.1f, "
        "batches %.1f), gpu %.1f KiB\n",
        kTiles, f.elements, f.batches, (f.resourceCpu + f.batchCpu) / kKiB, f.resourceCpu / kKiB, f.batchCpu / kKiB,
        f.batchGpu / kKiB);
  }
  return 0;
}
