// One tile's contour lines as the contour layer's worker builds them: the
// fixture's hill DEM (256 x 256) sampled every 4 pixels, the grid with its
// inverse-distance nodes, marching squares over the 200 height levels and
// a line overlay per level from 200 m up. After the table one line gives
// the time per tile.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <memory>
#include <ostream>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_shape_kinds.h"
#include "OrvoCommon/tile/gl_contour_line_layer.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/fixture/fixture_dem.h"

namespace {

constexpr int kRepetitions = 5;
constexpr int32_t kDemPixels = 256;

void BM_ContourTileBuild(benchmark::State& state) {
  DemGrid grid;
  grid.width = grid.height = kDemPixels;
  grid.image = orvo_common::MakeSharedImage(kDemPixels, kDemPixels, bmd::MakeFixtureDemPixels(kDemPixels));
  grid.scale = kTerrainHeightExaggeration / kTerrainMetresPerUnit;
  grid.tileKey = grid.dataKey = TerrainKey{3301, 1706, 12};
  const TileCoord coord(3301, 1706, 12);
  size_t lines = 0;
  for (auto _ : state) {
    std::shared_ptr<GLContourLineOptions> options;
    std::shared_ptr<GLContourLineOverlay> overlay;
    ContourLineLayerRenderer::BuildTile(grid, coord, nullptr, &options, &overlay);
    lines = overlay->LinesAt(800.0);
    benchmark::DoNotOptimize(overlay.get());
  }
  state.counters["lines_at_800m"] = static_cast<double>(lines);
}

BENCHMARK(BM_ContourTileBuild)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class ContourBuildReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* figures = Find("BM_ContourTileBuild");
    if (figures == nullptr) return;
    char line[160];
    snprintf(line, sizeof line, "contour tile build: %.2f ms\n", figures->real_time);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  ContourBuildReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
