// The 3D arrow mesh (the fine arrow of the 3D turn-arrow item): one build
// of a 50- and a 200-point turn arrow with the default style (two borders,
// walls, start cap, shadow). After the table one line per size gives the
// build time and the vertices of the top, walls and shadow.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "overlay/arrow/arrow_3d_builder.h"
#include "overlay/arrow/arrow_style_record.h"

namespace {

constexpr int kRepetitions = 5;

// A winding centre line of `n` points in world units: segments 12 units
// long, turning by up to 25 degrees, as a route stretch at a manoeuvre.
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

void BM_Arrow3DBuild(benchmark::State& state) {
  const std::vector<std::pair<float, float>> line = CentreLine(static_cast<int>(state.range(0)));
  veld::Arrow3DBuilderWrap wrap;
  veld::Arrow3DStyleEntry entry;
  wrap.applyStyleEntry(&entry, 1.0f);
  int64_t vertices = 0;
  for (auto _ : state) {
    wrap.reset();
    wrap.beginPath(line[0].first, line[0].second, 0.0f);
    for (size_t i = 1; i < line.size(); ++i) wrap.lineTo(line[i].first, line[i].second, 0.0f);
    if (!wrap.build()) {
      state.SkipWithError("3D arrow build failed");
      return;
    }
    int32_t top = 0;
    int32_t walls = 0;
    int32_t shadow = 0;
    benchmark::DoNotOptimize(wrap.getMainVertices(&top));
    benchmark::DoNotOptimize(wrap.getStripVertices(&walls));
    benchmark::DoNotOptimize(wrap.getShadowVertices(&shadow));
    vertices += (top + walls + shadow) / 60;
    benchmark::ClobberMemory();
  }
  state.counters["vertices_per_build"] =
      static_cast<double>(vertices) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}

BENCHMARK(BM_Arrow3DBuild)
    ->ArgName("points")
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class Arrow3DBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[160];
    for (const char* points : {"50", "200"}) {
      const benchsummary::RunFigures* run = Find("BM_Arrow3DBuild", std::string("points:") + points);
      if (run == nullptr) continue;
      const double* v = run->counter("vertices_per_build");
      snprintf(line, sizeof line, "3D arrow build %s points: %.3f ms per build, %.0f vertices\n", points,
               run->cpu_time / 1e3, v != nullptr ? *v : 0.0);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  Arrow3DBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
