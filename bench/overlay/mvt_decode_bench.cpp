// Our vector tile reader on a tile of about 500 KB (roads, building
// footprints with a hole now and then, and points of interest, each with
// properties of every value kind): the tile decoded and projected into
// world units, against libprotobuf parsing the same bytes into the classes
// of the published layout (vector_tile.proto, bench only); then the decoded
// tile styled with the built-in looks and built into its overlays, as the
// vector tile overlay builds a tile that arrives. After the table one line
// gives the decode time, the ratio and the heap allocations per decoded
// feature, and one the style and build time per tile.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "OrvoCommon/tile/mvt_tile_reader.h"
#include "bench/allocation_counter.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "vector_tile.pb.h"

namespace {

constexpr int kRepetitions = 5;
constexpr size_t kTileBytes = 500 * 1024;
constexpr uint32_t kExtent = 4096;
// The tile's place (a level-14 tile).
constexpr int32_t kTileX = 13500;
constexpr int32_t kTileY = 6200;
constexpr int32_t kTileZ = 14;
// Geometry commands.
constexpr uint32_t kMoveTo = 1;
constexpr uint32_t kLineTo = 2;
constexpr uint32_t kClosePath = 7;
constexpr int32_t kRoadPoints = 24;
constexpr int32_t kBuildingCorners = 6;
constexpr int32_t kHoleEvery = 7;
constexpr int32_t kPoisPerRound = 4;

uint32_t Command(uint32_t id, uint32_t count) { return (count << 3) | id; }
uint32_t ZigZag(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }

// A cursor writing geometry commands with deltas from its last point.
struct Pen {
  int32_t x = 0;
  int32_t y = 0;
  vector_tile::Tile::Feature* feature = nullptr;

  void To(int32_t nx, int32_t ny) {
    feature->add_geometry(ZigZag(nx - x));
    feature->add_geometry(ZigZag(ny - y));
    x = nx;
    y = ny;
  }
  // A ring of `corners` points around (cx, cy), closed, clockwise when
  // `outer` (y down).
  void Ring(int32_t cx, int32_t cy, int32_t radius, int32_t corners, bool outer) {
    for (int32_t i = 0; i < corners; ++i) {
      const int32_t k = outer ? i : corners - i;
      const int32_t px = cx + (k % 3 == 0 ? radius : radius / 2) * ((k * 7) % 5 - 2) / 2;
      const int32_t py = cy + (k % 2 == 0 ? radius : -radius) * ((k * 3) % 4 - 1) / 2;
      if (i == 0) feature->add_geometry(Command(kMoveTo, 1));
      if (i == 1) feature->add_geometry(Command(kLineTo, static_cast<uint32_t>(corners - 1)));
      To(px, py);
    }
    feature->add_geometry(Command(kClosePath, 1));
  }
};

void AddValues(vector_tile::Tile::Layer* layer, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    vector_tile::Tile::Value* value = layer->add_values();
    switch (i % 5) {
      case 0:
        value->set_string_value("name " + std::to_string(i));
        break;
      case 1:
        value->set_int_value(i * 37);
        break;
      case 2:
        value->set_double_value(i * 0.25);
        break;
      case 3:
        value->set_bool_value(i % 2 == 0);
        break;
      default:
        value->set_float_value(static_cast<float>(i) * 1.5f);
        break;
    }
  }
}

vector_tile::Tile::Layer* NewLayer(vector_tile::Tile* tile, const char* name, int32_t values) {
  vector_tile::Tile::Layer* layer = tile->add_layers();
  layer->set_version(2);
  layer->set_name(name);
  layer->set_extent(kExtent);
  for (const char* key : {"name", "class", "height", "oneway", "rank"}) layer->add_keys(key);
  AddValues(layer, values);
  return layer;
}

void Tag(vector_tile::Tile::Feature* feature, int32_t seed, int32_t values) {
  for (uint32_t key = 0; key < 3; ++key) {
    feature->add_tags(key);
    feature->add_tags(static_cast<uint32_t>((seed * 13 + static_cast<int32_t>(key) * 5) % values));
  }
}

// The tile's bytes: rounds of roads, buildings and POIs until it holds
// kTileBytes.
const std::string& TileBytes() {
  static const std::string bytes = [] {
    constexpr int32_t kValues = 200;
    vector_tile::Tile tile;
    vector_tile::Tile::Layer* roads = NewLayer(&tile, "roads", kValues);
    vector_tile::Tile::Layer* buildings = NewLayer(&tile, "buildings", kValues);
    vector_tile::Tile::Layer* pois = NewLayer(&tile, "pois", kValues);
    uint64_t id = 1;
    // The size is taken every so many rounds (it walks the whole tile).
    constexpr int32_t kRoundsPerSizeCheck = 64;
    for (int32_t round = 0; round % kRoundsPerSizeCheck != 0 || tile.ByteSizeLong() < kTileBytes; ++round) {
      const int32_t ox = (round * 611) % kExtent;
      const int32_t oy = (round * 977) % kExtent;
      vector_tile::Tile::Feature* road = roads->add_features();
      road->set_id(id++);
      road->set_type(vector_tile::Tile::LINESTRING);
      Tag(road, round, kValues);
      Pen pen{0, 0, road};
      road->add_geometry(Command(kMoveTo, 1));
      pen.To(ox, oy);
      road->add_geometry(Command(kLineTo, kRoadPoints - 1));
      for (int32_t i = 1; i < kRoadPoints; ++i) pen.To(ox + i * 37 % 900, oy + (i * i * 11) % 700);

      vector_tile::Tile::Feature* building = buildings->add_features();
      building->set_id(id++);
      building->set_type(vector_tile::Tile::POLYGON);
      Tag(building, round + 1, kValues);
      Pen walls{0, 0, building};
      walls.Ring(ox, oy, 60, kBuildingCorners, true);
      if (round % kHoleEvery == 0) walls.Ring(ox, oy, 20, 4, false);

      for (int32_t p = 0; p < kPoisPerRound; ++p) {
        vector_tile::Tile::Feature* poi = pois->add_features();
        poi->set_id(id++);
        poi->set_type(vector_tile::Tile::POINT);
        Tag(poi, round + p, kValues);
        Pen at{0, 0, poi};
        poi->add_geometry(Command(kMoveTo, 1));
        at.To((ox + p * 91) % kExtent, (oy + p * 53) % kExtent);
      }
    }
    return tile.SerializeAsString();
  }();
  return bytes;
}

size_t FeatureCount(const VectorTileLayers& layers) {
  size_t n = 0;
  for (const auto& layer : layers) n += layer->features.size();
  return n;
}

// Set by the decode benchmark's first run: heap allocations per decoded
// feature.
double g_allocationsPerFeature = -1.0;

void BM_MvtDecodeAndProject(benchmark::State& state) {
  const std::string& bytes = TileBytes();
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  {
    const uint64_t before = benchalloc::AllocationCount();
    VectorTileLayers layers = DecodeVectorTile(data, bytes.size());
    ProjectVectorTileInPlace(&layers, kTileX, kTileY, kTileZ);
    const uint64_t allocations = benchalloc::AllocationCount() - before;
    const size_t features = FeatureCount(layers);
    if (features == 0) {
      state.SkipWithError("the tile decoded to no feature");
      return;
    }
    g_allocationsPerFeature = static_cast<double>(allocations) / static_cast<double>(features);
    state.counters["features"] = static_cast<double>(features);
  }
  for (auto _ : state) {
    VectorTileLayers layers = DecodeVectorTile(data, bytes.size());
    ProjectVectorTileInPlace(&layers, kTileX, kTileY, kTileZ);
    benchmark::DoNotOptimize(layers.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_ProtobufParse(benchmark::State& state) {
  const std::string& bytes = TileBytes();
  for (auto _ : state) {
    vector_tile::Tile tile;
    if (!tile.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
      state.SkipWithError("libprotobuf refused the tile");
      return;
    }
    benchmark::DoNotOptimize(tile.layers_size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_MvtStyleAndBuild(benchmark::State& state) {
  const std::string& bytes = TileBytes();
  VectorTileLayers layers = DecodeVectorTile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ProjectVectorTileInPlace(&layers, kTileX, kTileY, kTileZ);
  // No owner: every layer takes the built-in looks.
  GLOverlayMapContext context(nullptr, nullptr, nullptr);
  GLMVTTileOptions options;
  GLMVTTileOverlay tiles;
  tiles.SetMapContext(&context);
  tiles.SetOptions(&options);
  size_t overlays = 0;
  for (auto _ : state) {
    GLMVTTileOverlay::TileOverlays built = tiles.BuildTileOverlays(layers, kTileX, kTileY, kTileZ);
    overlays = built.size();
    benchmark::DoNotOptimize(built);
  }
  state.counters["overlays"] = static_cast<double>(overlays);
}

BENCHMARK(BM_MvtDecodeAndProject)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ProtobufParse)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MvtStyleAndBuild)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class MvtDecodeReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* ours = Find("BM_MvtDecodeAndProject");
    const benchsummary::RunFigures* protobuf = Find("BM_ProtobufParse");
    if (ours == nullptr || protobuf == nullptr || protobuf->cpu_time <= 0.0) return;
    char line[240];
    snprintf(line, sizeof line,
             "mvt decode and projection, %zu KB tile: %.1f us, at %.2fx libprotobuf's parse (%.1f us); "
             "%.2f allocations per feature\n",
             TileBytes().size() / 1024, ours->cpu_time, ours->cpu_time / protobuf->cpu_time, protobuf->cpu_time,
             g_allocationsPerFeature);
    out << line;
    const benchsummary::RunFigures* build = Find("BM_MvtStyleAndBuild");
    if (build != nullptr) {
      snprintf(line, sizeof line, "mvt style and build, %zu KB tile: %.2f ms per tile\n", TileBytes().size() / 1024,
               build->cpu_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  MvtDecodeReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
