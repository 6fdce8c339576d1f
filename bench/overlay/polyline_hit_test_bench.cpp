// Tap and rectangle tests of a polyline of 100,000 points, the worst case
// of each: the tap and the rectangle lie inside the line's bound but near no
// segment, so every run of 20 points is looked at. The tap test is the
// polyline item's: its bound, then the first segment within half the hit
// width; the rectangle test is the segments-near-rectangle routine. After the table one line per test gives
// milliseconds per test.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include <ostream>
#include <random>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_base/geometry/contour/polyline_routines.h"
#include "render/math/math.h"

namespace {

constexpr int kPoints = 100000;
constexpr double kHalfHitWidth = 10.0;
constexpr int kRepetitions = 5;

// A random walk of 100,000 points, steps of 20 to 60 world units, drifting
// east, with a gap along y = 0 that no segment comes near.
const std::vector<vitrel::Vector3d>& Line() {
  static const std::vector<vitrel::Vector3d> line = [] {
    std::mt19937 rng(20261229);
    std::uniform_real_distribution<double> step(20.0, 60.0), turn(-1.2, 1.2);
    std::vector<vitrel::Vector3d> out;
    out.reserve(kPoints);
    double x = 0.0, y = 5000.0, heading = 0.0;
    for (int i = 0; i < kPoints; ++i) {
      out.emplace_back(x, y, 0.0);
      heading = std::max(-1.2, std::min(1.2, heading + turn(rng) * 0.3));
      const double s = step(rng);
      x += fabs(cos(heading)) * s;
      y += sin(heading) * s;
      // Stay on one side of the gap.
      if (y < 1000.0) y = 2000.0 - y;
    }
    // Close the loop below the gap so the gap lies inside the bound.
    out.back().y = -5000.0;
    return out;
  }();
  return line;
}

// The item's tap test over the points: its stored bound, grown by the
// tolerance, then the first segment near the tap.
bool TapHits(const std::vector<vitrel::Vector3d>& pts, const maco::BoundsD& bound, double x, double y,
             double halfWidth) {
  if (x < bound.minX - halfWidth || x > bound.maxX + halfWidth || y < bound.minY - halfWidth ||
      y > bound.maxY + halfWidth)
    return false;
  return maco::FirstSegmentNearPoint(pts.data(), static_cast<int32_t>(pts.size()), {x, y}, halfWidth) >= 0;
}

maco::BoundsD BoundOf(const std::vector<vitrel::Vector3d>& pts) {
  maco::BoundsD r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const auto& p : pts) {
    r.minX = std::min(r.minX, p.x);
    r.maxX = std::max(r.maxX, p.x);
    r.minY = std::min(r.minY, p.y);
    r.maxY = std::max(r.maxY, p.y);
  }
  return r;
}

void BM_PolylineTap(benchmark::State& state) {
  const std::vector<vitrel::Vector3d>& line = Line();
  const maco::BoundsD bound = BoundOf(line);
  const double x = line[kPoints / 2].x;
  for (auto _ : state) benchmark::DoNotOptimize(TapHits(line, bound, x, 0.0, kHalfHitWidth));
  if (TapHits(line, bound, x, 0.0, kHalfHitWidth)) state.SkipWithError("the tap should miss");
}
BENCHMARK(BM_PolylineTap)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

void BM_PolylineRect(benchmark::State& state) {
  const std::vector<vitrel::Vector3d>& line = Line();
  const double x = line[kPoints / 2].x;
  const maco::BoundsD rect{x - 50.0, -50.0, x + 50.0, 50.0};
  for (auto _ : state)
    benchmark::DoNotOptimize(maco::SegmentsNearRect(line.data(), kPoints, 0, kPoints - 2, rect, kHalfHitWidth));
  if (maco::SegmentsNearRect(line.data(), kPoints, 0, kPoints - 2, rect, kHalfHitWidth))
    state.SkipWithError("the rectangle should miss");
}
BENCHMARK(BM_PolylineRect)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class HitTestReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const struct {
      const char* function;
      const char* name;
    } tests[] = {{"BM_PolylineTap", "tap"}, {"BM_PolylineRect", "rectangle"}};
    for (const auto& t : tests) {
      const benchsummary::RunFigures* run = Find(t.function);
      if (run == nullptr) continue;
      char line[160];
      snprintf(line, sizeof(line), "polyline %s test, %d points: %.3f ms\n", t.name, kPoints, run->real_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  HitTestReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
