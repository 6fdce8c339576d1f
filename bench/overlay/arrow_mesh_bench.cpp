// The solid 3D arrow mesh generator: one build of a 50- and a 500-point
// turn arrow (every part: body, walls, edges, halo, glow, ribbons), with
// progress coordinates off and on, against the base line builder's plain
// BuildJoined of the same centre line in the same run. After the table one
// line per size and progress setting gives the build time and its ratio to
// the plain line.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include <ostream>
#include <utility>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_base/mesh/mesh_builder_base.h"
#include "overlay/arrow/arrow_mesh_builder.h"
#include "overlay/arrow/arrow_mesh_parts.h"

namespace {

constexpr int kRepetitions = 5;
constexpr float kLineWidth = 20.0f;

// A winding centre line of `n` points in world units: segments 12 units
// long, turning by up to 25 degrees, so nothing splits.
std::vector<std::pair<float, float>> CentreLine(int n) {
  std::vector<std::pair<float, float>> out;
  double x = 0, y = 0, heading = 0;
  for (int i = 0; i < n; ++i) {
    out.emplace_back(static_cast<float>(x), static_cast<float>(y));
    heading += 0.43 * sin(i * 0.11);
    x += cos(heading) * 12.0;
    y += sin(heading) * 12.0;
  }
  return out;
}

void BM_ArrowMeshBuild(benchmark::State& state) {
  const std::vector<std::pair<float, float>> line = CentreLine(static_cast<int>(state.range(0)));
  auto builder = veld::IArrow3DMeshBuilder::create();
  veld::Arrow3DMeshParams p;
  p.line_width = kLineWidth;
  p.height = 6;
  p.border_width = 4;
  p.band_height = 1.5f;
  p.edge_offset = 1.0;
  p.ribbon_width = 1.0f;
  p.head_rounding = 0.1f;
  p.progress_on = state.range(1) != 0;
  builder->setArrowParams(p);
  int64_t vertices = 0;
  for (auto _ : state) {
    builder->reset();
    builder->beginLine(false, line[0].first, line[0].second, 0);
    for (size_t i = 1; i < line.size(); ++i) builder->addPoint(line[i].first, line[i].second, 0);
    if (!builder->build()) {
      state.SkipWithError("arrow build failed");
      return;
    }
    for (int32_t id = veld::kArrowPartFirst; id <= veld::kArrowPartLast; ++id) {
      if (id != veld::kArrowPartFlatAlias) vertices += builder->partVertexCount(id);
    }
    benchmark::ClobberMemory();
  }
  state.counters["vertices_per_build"] =
      static_cast<double>(vertices) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}

void BM_BaseBuildJoined(benchmark::State& state) {
  const std::vector<std::pair<float, float>> line = CentreLine(static_cast<int>(state.range(0)));
  maco::MeshBuilderBase builder;
  builder.half_width = builder.half_width_left = builder.half_width_right = kLineWidth * 0.5f;
  for (auto _ : state) {
    builder.Reset();
    builder.BeginLine(0, line[0].first, line[0].second, 0);
    for (size_t i = 1; i < line.size(); ++i) builder.AddPointLoose(line[i].first, line[i].second, 0);
    benchmark::DoNotOptimize(builder.BuildJoined());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_ArrowMeshBuild)
    ->ArgNames({"points", "progress"})
    ->Args({50, 0})
    ->Args({50, 1})
    ->Args({500, 0})
    ->Args({500, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BaseBuildJoined)
    ->ArgName("points")
    ->Arg(50)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class ArrowMeshBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[200];
    for (const char* points : {"50", "500"}) {
      const benchsummary::RunFigures* base = Find("BM_BaseBuildJoined", std::string("points:") + points);
      for (const char* progress : {"0", "1"}) {
        const benchsummary::RunFigures* arrow =
            Find("BM_ArrowMeshBuild", std::string("points:") + points + "/progress:" + progress);
        if (arrow == nullptr || base == nullptr || base->cpu_time <= 0) continue;
        const double* v = arrow->counter("vertices_per_build");
        snprintf(line, sizeof line,
                 "arrow mesh %s points, progress %s: %.3f ms per build, %.0f vertices, %.1fx the time of "
                 "BuildJoined (%.3f ms)\n",
                 points, progress[0] == '1' ? "on" : "off", arrow->cpu_time / 1e3, v != nullptr ? *v : 0.0,
                 arrow->cpu_time / base->cpu_time, base->cpu_time / 1e3);
        out << line;
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  ArrowMeshBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
