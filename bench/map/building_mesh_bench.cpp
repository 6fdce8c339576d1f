// Building tiles of the fixture city expanded into building meshes (the
// building chapter read, then every building built into walls, roofs and
// trims), and the roofs' ear clipping against GLU's tessellator on the same
// rings. After the table: buildings and vertices per second, and the
// roof triangulation's speed as a multiple of GLU's.
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/fixture/bmd_encoder.h"
#include "devkit/fixture/fixture_city.h"
#include "map_base/buildings/chapter/building_chapter_reader.h"
#include "map_base/buildings/chapter/building_mesh_builder.h"
#include "map_base/buildings/chapter/building_mesh_parser.h"

namespace {

constexpr uint64_t kBuildingBenchSeed = 7;
constexpr int kBuildingBenchRepetitions = 5;

struct BuildingBenchTile {
  std::string bytes;
  double world_per_unit = 1.0;
  size_t buildings = 0;
};

// Every fixture-city tile that holds buildings, encoded before the timing.
const std::vector<BuildingBenchTile>& BenchTiles() {
  // The list is built on the first call and kept for the rest of the run, so every benchmark here
  // works on the same tiles.
  static const std::vector<BuildingBenchTile> tiles = [] {
    std::vector<BuildingBenchTile> out;
    const bmd::FixtureCity city(kBuildingBenchSeed);
    for (const bmd::FixtureTileId& id : city.Tiles()) {
      bmd::TileData tile;
      if (!city.MakeTile(id, &tile) || tile.buildings.empty()) continue;
      BuildingBenchTile t;
      // Buildings are counted over the groups because a tile can have groups and still no
      // features; such a tile is dropped below.
      for (const auto& group : tile.buildings) t.buildings += group.features.size();
      if (t.buildings == 0 || !bmd::EncodeTile(tile, &t.bytes)) continue;
      t.world_per_unit = maco::BuildingWorldPerTileUnit(id.level);
      out.push_back(std::move(t));
    }
    return out;
  }();
  return tiles;
}

// Arg 0: the plain builder; 1: edge lines, outline and sharp roof on;
// 2: the builder with tangents.
void BM_BuildingTileExpand(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  maco::BuildingMeshParser parser;
  int64_t buildings = 0;
  int64_t vertices = 0;
  for (auto _ : state) {
    for (const BuildingBenchTile& tile : BenchTiles()) {
      maco::BuildingChapterOptions options;
      options.world_per_tile_unit = tile.world_per_unit;
      maco::BuildingVectorData data;
      if (maco::ReadBuildingChapter(reinterpret_cast<const uint8_t*>(tile.bytes.data()), tile.bytes.size(), options,
                                    &data) != 0) {
        // Stops the run instead of skipping the tile, since a missing tile would change the work
        // that the rates stand for.
        state.SkipWithError("building chapter not read");
        return;
      }
      // The job holds plain pointers to records and data, so both must outlive Parse. They are new
      // for each tile, and freeing them is part of the measured time.
      std::vector<vitrel::SmartPtr<maco::BuildingTileRecord>> records;
      maco::BuildingParseJob job;
      job.output = &records;
      job.data = &data;
      // Mode 0 leaves the flags and all three switches at zero, mode 1 turns on just the switches
      // and mode 2 just the tangent flag, so each mode's extra cost can be read against mode 0.
      job.flags = mode == 2 ? maco::kBuildingJobTangentWalls : 0;
      job.edge_lines = job.outline = job.sharp_roof = mode == 1 ? 1 : 0;
      parser.Parse(nullptr, &job);
      buildings += static_cast<int64_t>(data.buildings.size());
      for (const auto& r : records) vertices += r->vertex_counts[0] + r->vertex_counts[1] + r->vertex_counts[2];
      benchmark::DoNotOptimize(records.data());
    }
  }
  // kIsRate divides by the elapsed time, so the totals are summed over all iterations and not
  // reset for each one.
  state.counters["buildings/s"] = benchmark::Counter(static_cast<double>(buildings), benchmark::Counter::kIsRate);
  state.counters["vertices/s"] = benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kIsRate);
  state.counters["tiles"] = static_cast<double>(BenchTiles().size());
}

// The roof rings the builder triangulates: every fixture-city building's
// prepared roof ring with all its corners rounded (so that rings have 12 to
// 18 points, as rounded footprints do).
const std::vector<std::vector<maco::EarcutPoint3f>>& RoofRings() {
  static const std::vector<std::vector<maco::EarcutPoint3f>> rings = [] {
    std::vector<std::vector<maco::EarcutPoint3f>> out;
    maco::BuildingMeshBuilder builder(false, false, false);
    for (const BuildingBenchTile& tile : BenchTiles()) {
      maco::BuildingChapterOptions options;
      options.world_per_tile_unit = tile.world_per_unit;
      maco::BuildingVectorData data;
      maco::ReadBuildingChapter(reinterpret_cast<const uint8_t*>(tile.bytes.data()), tile.bytes.size(), options, &data);
      for (const maco::BuildingInfo& b : data.buildings) {
        // Works on a copy because the rounding bits are overwritten next, and several buildings
        // may refer to the same shape.
        maco::BuildingShape shape = data.shapes[static_cast<size_t>(b.shape_index)];
        // One bit per corner, rounded up to whole bytes: 4 corners need one byte, 9 need two.
        // Spare bits in the last byte are set as well.
        shape.round_bits.assign((shape.point_count() + 7) / 8, 0xFF);
        if (!builder.PrepareOutline(b, shape, maco::kBuildingRoundingDefaults)) continue;
        const std::vector<float>& rr = builder.outline().roof_ring;
        std::vector<maco::EarcutPoint3f> ring;
        // The outline is a flat list of x, y pairs. The bound i + 1 keeps the loop from reading
        // past the end if the count is odd.
        for (size_t i = 0; i + 1 < rr.size(); i += 2) ring.push_back({rr[i], rr[i + 1], 0.0f});
        // Fewer than three points enclose no area, and one such ring would make BM_RoofEarcut stop
        // with an error.
        if (ring.size() >= 3) out.push_back(std::move(ring));
      }
    }
    return out;
  }();
  return rings;
}

// Input vertices in one pass over all rings. Both roof benchmarks use it as their item count,
// which makes their rates comparable.
int64_t RoofRingVertices() {
  int64_t n = 0;
  for (const auto& r : RoofRings()) n += static_cast<int64_t>(r.size());
  return n;
}

void BM_RoofEarcut(benchmark::State& state) {
  // The triangulator and the output vectors live outside the loop, so memory they have already
  // grown can be used again in later iterations.
  maco::Earcut<maco::EarcutPoint3f, uint32_t> earcut;
  // This call also makes sure the rings exist before timing starts, so preparing outlines isn't
  // counted as triangulation.
  std::vector<std::vector<uint32_t>> kept(RoofRings().size());
  for (auto _ : state) {
    for (size_t i = 0; i < kept.size(); ++i) {
      const maco::EarcutPoint3f* rings[1] = {RoofRings()[i].data()};
      const uint32_t sizes[1] = {static_cast<uint32_t>(RoofRings()[i].size())};
      // A return of zero means the ring gave no triangles. The run ends there, because a rate that
      // includes failed rings would flatter the ear clipping.
      if (maco::TriangulatePolygon(&earcut, rings, sizes, 1, &kept[i]) == 0) {
        state.SkipWithError("roof not triangulated");
        return;
      }
      benchmark::DoNotOptimize(kept[i].data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * RoofRingVertices());
  state.counters["rings"] = static_cast<double>(RoofRings().size());
}

// ---- GLU on the same rings: one tessellator, triangles only, each ring's
// output kept.

struct RoofGluOutput {
  // Holds the vertex pointers as GLU emits them, three to a triangle. They point into the
  // benchmark's coords buffer, which the next ring overwrites.
  std::vector<void*> stream;
};

void GLAPIENTRY RoofGluBegin(GLenum, void*) {}
// Does nothing, but has to be registered: once an edge flag callback is set, GLU emits separate
// triangles and no fans or strips, so the stream needs no record of primitive types.
void GLAPIENTRY RoofGluEdge(GLboolean, void*) {}
// The second argument is the pointer given to gluTessBeginPolygon, which the _DATA callbacks
// receive; that is how the output is reached without a global.
void GLAPIENTRY RoofGluVertex(void* vertex, void* out) { static_cast<RoofGluOutput*>(out)->stream.push_back(vertex); }
// GLU calls this when it has to create a vertex, for instance where edges cross. It answers with
// the first contributing vertex, so nothing is allocated, but the computed position is not kept.
void GLAPIENTRY RoofGluCombine(GLdouble*, void* data[4], GLfloat*, void** out, void*) { *out = data[0]; }

using RoofGluCallback = void(GLAPIENTRY*)();

void BM_RoofGlu(benchmark::State& state) {
  GLUtesselator* tess = gluNewTess();
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  // gluTessCallback takes one generic function pointer type, so the compiler can't check these
  // casts. Each function's signature must match what its enum value calls for.
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<RoofGluCallback>(&RoofGluBegin));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<RoofGluCallback>(&RoofGluEdge));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<RoofGluCallback>(&RoofGluVertex));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<RoofGluCallback>(&RoofGluCombine));
  std::vector<GLdouble> coords;
  RoofGluOutput out;
  std::vector<std::vector<void*>> kept(RoofRings().size());
  for (auto _ : state) {
    for (size_t i = 0; i < kept.size(); ++i) {
      const auto& ring = RoofRings()[i];
      // Sized for the whole ring before any vertex is handed over. GLU keeps the pointers until
      // gluTessEndPolygon, so growing the vector in between could leave them dangling.
      coords.resize(ring.size() * 3);
      out.stream.clear();
      gluTessBeginPolygon(tess, &out);
      gluTessBeginContour(tess);
      for (size_t k = 0; k < ring.size(); ++k) {
        GLdouble* c = &coords[3 * k];
        c[0] = ring[k].x;
        c[1] = ring[k].y;
        c[2] = 0.0;
        // The same address serves as the coordinates to read and as the vertex data that comes
        // back in RoofGluVertex.
        gluTessVertex(tess, c, c);
      }
      gluTessEndContour(tess);
      gluTessEndPolygon(tess);
      // Copies the result out because the stream is cleared for the next ring. This gives GLU an
      // output per ring, as the ear clipping has.
      kept[i].assign(out.stream.begin(), out.stream.end());
      benchmark::DoNotOptimize(kept[i].data());
    }
  }
  gluDeleteTess(tess);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * RoofRingVertices());
}

// The reporter looks these runs up by the strings "0", "1" and "2", so a new argument here needs
// an entry in that list too.
BENCHMARK(BM_BuildingTileExpand)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kBuildingBenchRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RoofEarcut)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kBuildingBenchRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RoofGlu)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kBuildingBenchRepetitions))
    ->ReportAggregatesOnly(true);

class BuildingBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[200];
    for (const char* arg : {"0", "1", "2"}) {
      const benchsummary::RunFigures* run = Find("BM_BuildingTileExpand", arg);
      if (run == nullptr) continue;
      const double* b = run->counter("buildings/s");
      const double* v = run->counter("vertices/s");
      // A run that was skipped with an error may lack its counters, so both are checked before
      // they are read.
      if (b == nullptr || v == nullptr) continue;
      snprintf(line, sizeof line, "building tiles (mode %s): %.0f buildings/s, %.2f M vertices/s\n", arg, *b, *v / 1e6);
      out << line;
    }
    const benchsummary::RunFigures* ours = Find("BM_RoofEarcut");
    const benchsummary::RunFigures* glu = Find("BM_RoofGlu");
    // Both roof runs are needed for a comparison, and the time must be above zero because it is
    // the divisor of the ratio.
    if (ours != nullptr && glu != nullptr && ours->cpu_time > 0) {
      const double* rate = ours->counter("items_per_second");
      const double* glu_rate = glu->counter("items_per_second");
      // The ratio is GLU's CPU time over ours for the same rings, so above 1 means the ear
      // clipping is faster: 30 ms against 10 ms prints 3.00x.
      snprintf(line, sizeof line, "roofs: ear clipping %.2f M vertices/s, GLU %.2f M vertices/s, ratio %.2fx\n",
               rate ? *rate / 1e6 : 0.0, glu_rate ? *glu_rate / 1e6 : 0.0, glu->cpu_time / ours->cpu_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  BuildingBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
