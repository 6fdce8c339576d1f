// The arc band builder: one build of a band of 100 full-circle entries with
// a 2-degree step (textured, radial fading), against a plain loop writing
// the same positions, coordinates and alphas into preallocated arrays.
// After the table one line gives the build time and its ratio to the loop.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_modules/base_api/animation/interpolator_factory.h"
#include "overlay/point/arc/map_arc_builder.h"

namespace {

// Each timed function leaves a CPU time and a vertex count, and the reporter finds both runs by
// name and turns them into one line. The builder and the hand-written loop take their sizes from
// the same constants, so a changed sweep, step or width reaches both. Adding the entries, sizing
// the arrays and creating the easing curve happen before the timed loops and stay out of the
// figures.
constexpr int kRepetitions = 5;
constexpr int kEntries = 100;
constexpr float kSweep = 360.0f;
constexpr float kStep = 2.0f;
constexpr float kRadius = 400.0f;
constexpr float kWidth = 30.0f;
constexpr float kEdgeRatio = 0.1f;
constexpr int16_t kTextureSize = 64;

void BM_ArcBandBuild(benchmark::State& state) {
  veld::CArcBuilder band;
  int texture = 0;
  band.setTexture(veld::arc::kTextureRadial, &texture, kTextureSize, kTextureSize, kEdgeRatio);
  // The centres i * 10 and i * 5 match cx and cy in the plain loop, so change them in both places.
  // A refused entry ends the run, because a shorter band would spoil the ratio.
  for (int i = 0; i < kEntries; ++i) {
    if (!band.addArc(veld::MakeArcDesc(i * 10.0, i * 5.0, 0.0, kRadius, 0.0f, kSweep, kStep, kWidth, 1, 0))) {
      state.SkipWithError("entry refused");
      return;
    }
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(band.build());
    benchmark::ClobberMemory();
  }
  state.counters["vertices"] = band.vertexCount();
}

// The same vertices: an outer and an inner point per step, radial
// coordinates and the fading ramp through the same easing curve (once per
// step), written into arrays sized once.
void BM_PlainBandLoop(benchmark::State& state) {
  // 360 / 2 + 1 gives 181 pairs; the last, at 360 degrees, falls on the first and closes the ring.
  // The total of 100 * 181 * 2 = 36200 vertices fits 16-bit indexes, while more than 65536 would
  // wrap in the casts below.
  const int pairs = static_cast<int>(kSweep / kStep) + 1;
  const size_t vertices = static_cast<size_t>(kEntries) * pairs * 2;
  std::vector<float> positions(vertices * 3);
  std::vector<float> coords(vertices * 2);
  std::vector<float> alphas(vertices);
  // 181 pairs enclose 180 quads of six indexes, so k ends at 100 * 180 * 6 = 108000, exactly this
  // size.
  std::vector<uint16_t> indexes(static_cast<size_t>(kEntries) * (pairs - 1) * 6);
  const double rad = veld::arc::kDegToRad;
  veld::InterpolatorDesc desc;
  desc.type = veld::arc::kFadeInterpolatorType;
  Animation::Interpolator* ease = veld::CreateInterpolator(desc);
  if (ease == nullptr) {
    state.SkipWithError("no easing curve");
    return;
  }
  for (auto _ : state) {
    size_t v = 0;
    size_t k = 0;
    for (int e = 0; e < kEntries; ++e) {
      const float cx = e * 10.0f;
      const float cy = e * 5.0f;
      for (int s = 0; s < pairs; ++s) {
        const float m = s * kStep;
        const double c = cos(m * rad);
        const double sn = sin(m * rad);
        // The ramp peaks half-way round: before easing, m = 0 gives 0, 90 gives 0.5, 180 gives 1
        // and 360 gives 0 again.
        const float a = ease->getInterpolation(std::min(m, kSweep - m) / (kSweep * 0.5f));
        for (int ring = 0; ring < 2; ++ring) {
          const double r = ring == 0 ? kRadius : kRadius - kWidth;
          // The outer ring gets -0.5 and the inner -0.4, so at m = 0 the first coordinate is 0
          // outside and 0.1 inside.
          const float e0 = ring == 0 ? -0.5f : kEdgeRatio - 0.5f;
          positions[v * 3] = static_cast<float>(cx + c * r);
          positions[v * 3 + 1] = static_cast<float>(cy + sn * r);
          positions[v * 3 + 2] = 0.0f;
          coords[v * 2] = 0.5f + e0 * static_cast<float>(cos(m * rad));
          coords[v * 2 + 1] = 0.5f - e0 * static_cast<float>(sin(m * rad));
          alphas[v] = a;
          ++v;
        }
        // The first pair of an entry has no predecessor, and skipping it keeps neighbouring
        // entries unconnected. v is already past the current pair: at s = 1 of the first entry q
        // is 4, giving triangles 0, 1, 2 and 1, 2, 3.
        if (s > 0) {
          const uint16_t q = static_cast<uint16_t>(v);
          const uint16_t t[6] = {static_cast<uint16_t>(q - 4), static_cast<uint16_t>(q - 3),
                                 static_cast<uint16_t>(q - 2), static_cast<uint16_t>(q - 3),
                                 static_cast<uint16_t>(q - 2), static_cast<uint16_t>(q - 1)};
          for (uint16_t x : t) indexes[k++] = x;
        }
      }
    }
    benchmark::DoNotOptimize(positions.data());
    benchmark::DoNotOptimize(coords.data());
    benchmark::DoNotOptimize(alphas.data());
    benchmark::DoNotOptimize(indexes.data());
    benchmark::ClobberMemory();
  }
  veld::DestroyInterpolator(ease);
  state.counters["vertices"] = static_cast<double>(vertices);
}

BENCHMARK(BM_ArcBandBuild)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainBandLoop)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class ArcBandBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* band = Find("BM_ArcBandBuild", "");
    const benchsummary::RunFigures* loop = Find("BM_PlainBandLoop", "");
    // The ratio needs both runs, so nothing is printed when either is absent.
    if (band == nullptr || loop == nullptr || loop->cpu_time <= 0) return;
    const double* v = band->counter("vertices");
    char line[200];
    // Both benchmarks are registered in microseconds, hence the division by 1e3.
    snprintf(line, sizeof line,
             "arc band 100 x 360/2: %.3f ms per build, %.0f vertices, %.2fx the time of the plain loop (%.3f ms)\n",
             band->cpu_time / 1e3, v != nullptr ? *v : 0.0, band->cpu_time / loop->cpu_time, loop->cpu_time / 1e3);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  ArcBandBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
