// The SDK overlay engine's polygon and line geometry on rings of 1,000,
// 5,000 and 30,000 points (a wavy circle), each against a plain baseline on
// the same points in the same run:
//  - PolygonTriangulator (corners of no turn cut off, the rest through the
//    map core's ear clipper, triangles turned to one winding) against the
//    map core's ear clipper run directly on the ring's floats: the
//    wrapper's cost;
//  - PolygonClipper against a convex window, against Boost.Geometry's
//    intersection of the same polygons;
//  - GLLineSimplifier's level 13 at a 10-pixel tolerance, against
//    Boost.Geometry's simplify at the same distance.
// After the table one line per size gives the three ratios (ours / the
// baseline's time).
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <ostream>
#include <vector>

#include "OrvoCommon/line/gl_line_simplifier.h"
#include "OrvoCommon/shape/gl_polygon_geometry.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_base/core/util/earcut.h"

namespace {

namespace bg = boost::geometry;
using BoostPoint = bg::model::d2::point_xy<double>;
using BoostPolygon = bg::model::polygon<BoostPoint, false>;
using BoostLine = bg::model::linestring<BoostPoint>;

constexpr int kRepetitions = 5;
// Used both to register the benchmarks and to look up their results in the summary, so a new size
// reaches both from here.
constexpr int kSizes[] = {1000, 5000, 30000};
constexpr double kRadius = 1000.0;
// The line is the ring scaled to world units that level 13 reduces.
constexpr double kLineScale = 100.0;
constexpr float kTolerancePixels = 10.0f;
constexpr int32_t kLevel = 13;
// The ring's radius stays between 950 and 1050, so only the left and bottom sides of this window
// cut it; the sides at 1200 lie outside the ring.
const PolygonPoint<double> kWindow[4] = {{-200, -300}, {1200, -300}, {1200, 1200}, {-200, 1200}};

// Returns n points counterclockwise without repeating the first at the end. The angle only
// increases and the radius stays positive, so the outline cannot cross itself despite its waves.
std::vector<PolygonPoint<double>> Ring(int n) {
  std::vector<PolygonPoint<double>> ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    const double r = kRadius + 30 * sin(i * 0.37) + 20 * sin(i * 1.91);
    ring.push_back({r * cos(a), r * sin(a)});
  }
  return ring;
}

// Needs at least one point, because the first is read again to close the ring: BoostPolygon is a
// closed type whose last point must equal its first. bg::correct then reverses the ring if its
// winding is not the counterclockwise one the type declares.
BoostPolygon ToBoost(const PolygonPoint<double>* points, size_t count) {
  BoostPolygon polygon;
  for (size_t i = 0; i < count; ++i) bg::append(polygon.outer(), BoostPoint(points[i].x, points[i].y));
  bg::append(polygon.outer(), BoostPoint(points[0].x, points[0].y));
  bg::correct(polygon);
  return polygon;
}

void BM_PolygonTriangulator(benchmark::State& state) {
  const std::vector<PolygonPoint<double>> ring = Ring(static_cast<int>(state.range(0)));
  // One triangulator serves all iterations. The extra call after the loop only supplies the
  // triangle count, at three indices per triangle, and is not timed.
  PolygonTriangulator triangulator;
  for (auto _ : state) benchmark::DoNotOptimize(triangulator.Triangulate(ring.data(), ring.size()).data());
  state.counters["triangles"] = static_cast<double>(triangulator.Triangulate(ring.data(), ring.size()).size() / 3);
}

void BM_MapCoreEarClipper(benchmark::State& state) {
  const std::vector<PolygonPoint<double>> ring = Ring(static_cast<int>(state.range(0)));
  std::vector<maco::EarcutPoint3f> floats;
  for (const auto& p : ring) {
    // Coordinates are taken relative to the first point before narrowing to float. This happens
    // ahead of the loop, so the baseline's time is that of Run alone.
    floats.push_back({static_cast<float>(p.x - ring[0].x), static_cast<float>(p.y - ring[0].y), 0.0f});
  }
  maco::Earcut<maco::EarcutPoint3f, uint32_t> earcut(0.0);
  const maco::EarcutPoint3f* rings[1] = {floats.data()};
  const uint32_t sizes[1] = {static_cast<uint32_t>(floats.size())};
  for (auto _ : state) {
    earcut.Run(rings, sizes, 1);
    benchmark::DoNotOptimize(earcut.indices().data());
  }
  state.counters["triangles"] = static_cast<double>(earcut.indices().size() / 3);
}

void BM_PolygonClipper(benchmark::State& state) {
  const std::vector<PolygonPoint<double>> ring = Ring(static_cast<int>(state.range(0)));
  PolygonClipper clipper;
  // The window is set once, so the loop measures clipping only. The output vector is reused as
  // well.
  clipper.SetWindow(kWindow);
  std::vector<PolygonClipper::Ring> out;
  for (auto _ : state) {
    clipper.Clip(ring, &out, 0.0);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_BoostIntersection(benchmark::State& state) {
  const std::vector<PolygonPoint<double>> ring = Ring(static_cast<int>(state.range(0)));
  // Both conversions to Boost types are done before timing, leaving just the intersection in the
  // loop.
  const BoostPolygon subject = ToBoost(ring.data(), ring.size());
  const BoostPolygon window = ToBoost(kWindow, 4);
  std::vector<BoostPolygon> out;
  for (auto _ : state) {
    // bg::intersection adds its results to the collection, so without this the output would grow
    // with every iteration.
    out.clear();
    bg::intersection(subject, window, out);
    benchmark::DoNotOptimize(out.data());
  }
}

// Flattens the ring to alternating x and y, so n points give 2n doubles. Scaling by 100 turns the
// radius of about 1,000 into about 100,000 world units.
std::vector<double> LinePoints(int n) {
  std::vector<double> xy;
  for (const auto& p : Ring(n)) {
    xy.push_back(p.x * kLineScale);
    xy.push_back(p.y * kLineScale);
  }
  return xy;
}

void BM_LineSimplifier(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> xy = LinePoints(n);
  size_t kept = 0;
  for (auto _ : state) {
    // A new simplifier for each iteration ensures that no level computed earlier can be reused;
    // setting the points and tolerance is therefore timed too.
    GLLineSimplifier simplifier;
    simplifier.SetPoints(xy.data(), n);
    simplifier.SetTolerance(kTolerancePixels);
    kept = simplifier.Level(kLevel)->size();
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = static_cast<double>(kept);
}

void BM_BoostSimplify(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> xy = LinePoints(n);
  BoostLine line, simplified;
  for (int i = 0; i < n; ++i) bg::append(line, BoostPoint(xy[2 * i], xy[2 * i + 1]));
  for (auto _ : state) {
    simplified.clear();
    // Converts the pixel tolerance to world units, with one pixel at level 20 equal to one unit:
    // at level 13 this is 10 * 2^7 = 1280.
    bg::simplify(line, simplified, ldexp(static_cast<double>(kTolerancePixels), 20 - kLevel));
    benchmark::DoNotOptimize(simplified.data());
  }
  state.counters["kept"] = static_cast<double>(simplified.size());
}

// Gives every benchmark here the same sizes, unit and repetitions, which is what lets the summary
// divide one time by another directly.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
  b->Unit(benchmark::kMicrosecond)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);
}

BENCHMARK(BM_PolygonTriangulator)->Apply(Sizes);
BENCHMARK(BM_MapCoreEarClipper)->Apply(Sizes);
BENCHMARK(BM_PolygonClipper)->Apply(Sizes);
BENCHMARK(BM_BoostIntersection)->Apply(Sizes);
BENCHMARK(BM_LineSimplifier)->Apply(Sizes);
BENCHMARK(BM_BoostSimplify)->Apply(Sizes);

// Prints one line per size in every case; a ratio whose runs are missing shows as -1.00.
class SdkShapesBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    for (int n : kSizes) {
      const std::string size = std::to_string(n);
      // Divides the CPU times, so 300 against 200 microseconds gives 1.5. A missing run or a zero
      // baseline yields -1.0 in place of a division.
      auto ratio = [&](const char* ours, const char* baseline) {
        const benchsummary::RunFigures* a = Find(ours, size);
        const benchsummary::RunFigures* b = Find(baseline, size);
        return a != nullptr && b != nullptr && b->cpu_time > 0 ? a->cpu_time / b->cpu_time : -1.0;
      };
      char line[300];
      snprintf(line, sizeof line,
               "sdk shapes %d points: triangulation %.2fx the map core's ear clipper, clipping %.2fx Boost "
               "intersection, simplification %.2fx Boost simplify\n",
               n, ratio("BM_PolygonTriangulator", "BM_MapCoreEarClipper"),
               ratio("BM_PolygonClipper", "BM_BoostIntersection"), ratio("BM_LineSimplifier", "BM_BoostSimplify"));
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  SdkShapesBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
