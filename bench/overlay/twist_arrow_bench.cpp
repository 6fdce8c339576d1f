// The twisted turn-arrow builder: one build of a 50- and a 200-point
// arrow, plain and with twist and lift on. After the table one line per
// size and setting gives the build time and the vertices of the four
// meshes.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "overlay/arrow/arrow_style_record.h"
#include "overlay/arrow/twist_arrow_builder.h"

namespace {

constexpr int kRepetitions = 5;
constexpr float kSegment = 12.0f;

// A winding centre line of `n` points in world units: segments 12 units
// long, turning by up to 25 degrees.
std::vector<std::pair<float, float>> CentreLine(int n) {
  // Position and heading accumulate in double and are narrowed only on output. Each point is
  // stored before the step, so the line starts (0, 0), (12, 0). The turn changes sign about every
  // 28 points, which makes the line wind both ways.
  std::vector<std::pair<float, float>> out;
  double x = 0, y = 0, heading = 0;
  for (int i = 0; i < n; ++i) {
    out.emplace_back(static_cast<float>(x), static_cast<float>(y));
    heading += 0.43 * sin(i * 0.11);
    x += cos(heading) * kSegment;
    y += sin(heading) * kSegment;
  }
  return out;
}

void BM_TwistArrowBuild(benchmark::State& state) {
  // The first argument is the number of points, the second switches twist and lift on together.
  const int n = static_cast<int>(state.range(0));
  const bool shaped = state.range(1) != 0;
  const std::vector<std::pair<float, float>> line = CentreLine(n);
  veld::TwistArrowStyleEntry entry;
  entry.width = 8.0f;
  veld::TextureMappingRange table;
  for (int i = 0; i < veld::kTwistTextureTableSize; ++i) table.values[i] = 0.01f * static_cast<float>(i);
  const veld::TwistArrowLiftParams lift{20.0f, 0.0f, 0.0f, 15.0f};
  std::unique_ptr<veld::TwistArrowBuilderWrap> wrap = veld::CreateTwistArrowBuilderWrap();
  int64_t vertices = 0;
  for (auto _ : state) {
    // One builder serves all iterations, so style, path and settings are given anew before each
    // build, and their cost is part of the measured time.
    wrap->applyStyleEntry(&entry, 1.0f);
    wrap->beginPath(line[0].first, line[0].second, 0.0f);
    // beginPath has already taken point 0, so the lines start at point 1.
    for (size_t i = 1; i < line.size(); ++i) wrap->lineTo(line[i].first, line[i].second, 0.0f);
    wrap->setTextureMappingRange(&table);
    // The plain case makes the same calls with the angle at 0 and the switches off, so the two
    // settings differ in values, not in the calls made. The index n / 2 is 25 or 100.
    wrap->setTwistAngle(shaped ? 90.0f : 0.0f);
    wrap->setTwist(shaped, n / 2);
    wrap->setLift(shaped, n / 2, &lift);
    if (!wrap->build()) {
      // After an error the benchmark loop has to be left at once, hence the return; the vertex
      // counter is then not set.
      state.SkipWithError("twisted arrow build failed");
      return;
    }
    const veld::CTwistArrowBuilder* b = wrap->builder();
    // Assigned rather than added up, so the counter holds the four meshes of the last build.
    vertices = b->bodyList().vertexCount() + b->segmentsList().vertexCount() + b->edgeLineList().vertexCount() +
               b->edgeStripList().vertexCount();
    benchmark::ClobberMemory();
  }
  state.counters["vertices_per_build"] = static_cast<double>(vertices);
}

BENCHMARK(BM_TwistArrowBuild)
    ->ArgNames({"points", "shaped"})
    ->Args({50, 0})
    ->Args({50, 1})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class TwistArrowBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[200];
    for (const char* points : {"50", "200"}) {
      for (const char* shaped : {"0", "1"}) {
        // The argument text has to match the names and values registered above, such as
        // points:50/shaped:1. A mismatch finds no run and silently drops the line.
        const benchsummary::RunFigures* run =
            Find("BM_TwistArrowBuild", std::string("points:") + points + "/shaped:" + shaped);
        if (run == nullptr) continue;
        const double* v = run->counter("vertices_per_build");
        // The run is registered in microseconds, so 250 is printed as 0.250 ms.
        snprintf(line, sizeof line, "twisted arrow %s points, %s: %.3f ms per build, %.0f vertices\n", points,
                 shaped[0] == '1' ? "twist and lift" : "plain", run->cpu_time / 1e3, v != nullptr ? *v : 0.0);
        out << line;
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  TwistArrowBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
