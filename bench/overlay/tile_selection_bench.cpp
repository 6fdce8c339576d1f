// The tile overlays' choice of tiles, once a frame: a flat 1080 x 1920 view
// at zoom 16 turned by 30 degrees (the level's tiles that meet the ground
// quadrilateral), and the same view tilted to 60 degrees (the bands of
// falling levels to the horizon, each rasterised into its tiles, of which
// those that meet the ground quadrilateral are kept). After the table one
// line per view gives the time per frame.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <ostream>
#include <vector>

#include "OrvoCommon/tile/gl_tile_coord.h"
#include "OrvoCommon/tile/gl_visible_tiles.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"

namespace {

constexpr int kRepetitions = 5;
constexpr double kCentre = 1.0e8;
constexpr int32_t kLevel = 16;
constexpr int32_t kTilePixels = 256;
// Level-20 units of one pixel at zoom 16.
constexpr double kUnitsPerPixel = 16.0;
constexpr double kScreen[2] = {1080.0, 1920.0};
constexpr double kTurnDegrees = 30.0;
constexpr double kPi = 3.14159265358979323846;
// The tilted view: how much wider the far edge is than the screen, and
// how much deeper the ground is than the screen is high.
constexpr double kFarWidening = 6.0;
constexpr double kDepthStretch = 5.0;
constexpr double kUnitsPerMetre = 8.7;
constexpr double kHorizonMetres = 40000.0;
constexpr float kPitch = 60.0f;

// The screen corners (top-left, top-right, bottom-right, bottom-left) on
// the ground about the centre, the far edge `far` times as wide and the
// top `depth` times as far, turned.
TileQuad GroundQuad(double far, double depth) {
  const double w = kScreen[0] / 2 * kUnitsPerPixel;
  const double h = kScreen[1] / 2 * kUnitsPerPixel;
  const double corners[4][2] = {{-w * far, -h * depth}, {w * far, -h * depth}, {w, h}, {-w, h}};
  const double a = kTurnDegrees * kPi / 180.0;
  TileQuad quad;
  for (int i = 0; i < 4; ++i) {
    quad.x[i] = kCentre + corners[i][0] * cos(a) - corners[i][1] * sin(a);
    quad.y[i] = kCentre + corners[i][0] * sin(a) + corners[i][1] * cos(a);
  }
  return quad;
}

TileRect BoundsOf(const TileQuad& quad) {
  double minX = quad.x[0], maxX = quad.x[0], minY = quad.y[0], maxY = quad.y[0];
  for (int i = 1; i < 4; ++i) {
    minX = fmin(minX, quad.x[i]);
    maxX = fmax(maxX, quad.x[i]);
    minY = fmin(minY, quad.y[i]);
    maxY = fmax(maxY, quad.y[i]);
  }
  return TileRect{minX, minY, maxX - minX, maxY - minY};
}

void BM_FlatSelection(benchmark::State& state) {
  const TileQuad quad = GroundQuad(1.0, 1.0);
  const TileRect bounds = BoundsOf(quad);
  std::vector<TileCoord> tiles;
  for (auto _ : state) {
    tiles.clear();
    CollectVisibleTiles(kLevel, kTilePixels, kTilePixels, bounds, quad, &tiles);
    benchmark::DoNotOptimize(tiles.data());
  }
  if (tiles.empty()) state.SkipWithError("the flat view met no tile");
  state.counters["tiles"] = static_cast<double>(tiles.size());
}

void BM_TiltedSelection(benchmark::State& state) {
  TileBandView view;
  view.centreX = view.centreY = kCentre;
  view.mapAngle = static_cast<float>(kTurnDegrees);
  view.stableZoom = static_cast<float>(kLevel);
  view.pitch = kPitch;
  view.quad = GroundQuad(kFarWidening, kDepthStretch);
  view.horizonMetres = kHorizonMetres;
  view.unitsPerMetre = kUnitsPerMetre;
  view.unit = [](float, float level) { return ldexp(1.0, 20 - static_cast<int>(level)); };
  size_t rasterised = 0;
  size_t kept = 0;
  size_t bands = 0;
  std::vector<TileCoord> tiles;
  for (auto _ : state) {
    const TileBandSelection selection = SelectTileBands(view);
    tiles.clear();
    rasterised = 0;
    // As the tile overlay keeps them: a band's tiles in the world that meet
    // the view's ground quad.
    for (const TileBand& band : selection.bands) {
      for (const TileBandEntry& entry : RasteriseTileBand(band)) {
        ++rasterised;
        const TileCoord& c = entry.coord;
        const double span = ldexp(1.0, 20 - c.z) * kTilePixels;
        const int64_t count = int64_t{1} << c.z;
        if (c.x < 0 || c.y < 0 || c.x >= count || c.y >= count) continue;
        if (!TileRectMeetsQuad(TileRect{c.x * span, c.y * span, span, span}, view.quad, true)) continue;
        tiles.push_back(c);
      }
    }
    bands = selection.bands.size();
    kept = tiles.size();
    benchmark::DoNotOptimize(tiles.data());
  }
  if (kept == 0) state.SkipWithError("the tilted view kept no tile");
  state.counters["bands"] = static_cast<double>(bands);
  state.counters["rasterised"] = static_cast<double>(rasterised);
  state.counters["tiles"] = static_cast<double>(kept);
}

BENCHMARK(BM_FlatSelection)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TiltedSelection)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class TileSelectionReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const char* const names[2][2] = {{"BM_FlatSelection", "flat, zoom 16"}, {"BM_TiltedSelection", "pitch 60"}};
    for (const auto& name : names) {
      const benchsummary::RunFigures* figures = Find(name[0]);
      if (figures == nullptr) continue;
      char line[160];
      snprintf(line, sizeof line, "tile selection, %s: %.2f us per frame\n", name[1], figures->cpu_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  TileSelectionReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
