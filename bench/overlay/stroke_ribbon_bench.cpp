// The scene stroke builders' ribbons (round-fan joints) and smooth ribbons
// (filleted corners) against the map core's round-join line builder on the
// same route points, for routes of 50 to 20,000 points; and the vector path
// builder's fill against the odd-winding tessellator alone on polygons with
// holes of 100 to 10,000 vertices. After the table one line per case gives
// the time ratio to the reference (below 1 is faster).
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "canvas/vector_path_builder.h"
#include "map_base/geometry/line/line_mesh_builder.h"
#include "render/geometry/contour_tessellator.h"
#include "scene/line/line_stroke_builder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kHalfWidth = 6.0f;
constexpr int kRepetitions = 5;

// A route of n points in world units: segments 20 to 200 long, turns up to
// 60 degrees either way (the look of a road route).
const std::vector<float>& Route(int n) {
  // Routes are cached by n and the generator is seeded from n, so the three kinds get the same
  // points for a size, in this run and the next. A std::map does not move its elements on
  // insertion, so references handed out earlier stay valid when another size is added.
  static std::map<int, std::vector<float>> routes;
  std::vector<float>& xy = routes[n];
  if (!xy.empty()) return xy;
  std::mt19937 rng(20270101u + static_cast<unsigned>(n));
  std::uniform_real_distribution<double> length(20.0, 200.0), turn(-60.0, 60.0);
  // The position is summed in double and rounded on storing. Near 1.0e6 a float steps by 0.0625,
  // so rounding shifts a point slightly but does not add up along the route.
  double x = 1.0e6, y = 1.0e6, h = 0.0;
  for (int i = 0; i < n; ++i) {
    xy.push_back(static_cast<float>(x));
    xy.push_back(static_cast<float>(y));
    h += turn(rng);
    const double l = length(rng);
    x += cos(h * kPi / 180.0) * l;
    y += sin(h * kPi / 180.0) * l;
  }
  return xy;
}

// The values are the benchmark's first argument, cast straight from state.range(0). Their order
// has to match the loop in RouteSizes, kKindNames and the "kind:0" key that PrintSummary takes as
// the reference.
enum class Kind { kReference, kRibbon, kSmoothRibbon };

// Gives both builders equal widths, cap style and vertex layout, so that the time ratio does not
// come from different settings.
void Configure(maco::MeshBuilderBase& b) {
  b.half_width = b.half_width_left = b.half_width_right = kHalfWidth;
  b.join_width = kHalfWidth;
  b.cap_style = 1;
  b.vertex_layout_id = maco::kVertexLayout3dExtrusionUv;
}

void BM_RouteRibbon(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const std::vector<float>& xy = Route(static_cast<int>(state.range(1)));
  maco::LineMeshBuilder reference;
  veld::LineStrokeBuilder stroke;
  Configure(reference);
  Configure(stroke);
  reference.round_joins = 1;
  // The stroke builder takes the full width: 2 x 6 = 12, matching the 6 on either side set in
  // Configure.
  stroke.line_width = 2.0f * kHalfWidth;
  stroke.smooth = kind == Kind::kSmoothRibbon ? 1 : 0;
  // The two builders are different classes, so the conditional needs one side cast to the shared
  // base. The result is a reference, so the calls below go to the builder itself and not to a
  // sliced copy.
  maco::MeshBuilderBase& b = kind == Kind::kReference ? static_cast<maco::MeshBuilderBase&>(reference) : stroke;
  int64_t vertices = 0;
  for (auto _ : state) {
    // One builder serves all iterations, so the previous line has to be dropped before the next
    // begins.
    b.Reset();
    b.BeginLine2D(0, xy[0], xy[1]);
    // BeginLine2D has taken the first point, so the loop starts at index 2. A 50-point route has
    // 100 floats and adds 49 more points here.
    for (size_t i = 2; i + 1 < xy.size(); i += 2) b.AddPointLoose(xy[i], xy[i + 1], 0.0f);
    b.BuildJoined();
    vertices += b.mesh.vertex_count;
    benchmark::ClobberMemory();
  }
  state.counters["vertices_per_second"] =
      benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kIsRate);
}

// Three kinds by three sizes give nine cases, or three in a smoke run, which keeps the smallest
// size. The argument names become part of the run names that PrintSummary searches for, so both
// have to change together.
void RouteSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "points"});
  const std::vector<int64_t> sizes =
      benchsmoke::On() ? std::vector<int64_t>{50} : std::vector<int64_t>{50, 1000, 20000};
  for (int64_t kind = 0; kind < 3; ++kind) {
    for (int64_t n : sizes) b->Args({kind, n});
  }
}

BENCHMARK(BM_RouteRibbon)
    ->Apply(RouteSizes)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

// A star-shaped outer ring of n - 8 points around a square hole of 4, and a
// second square hole: about n vertices.
struct Polygon {
  // Flat x, y pairs, outer ring first. The first point is not repeated at the end; BM_PathFill
  // closes the rings in the way either side needs.
  std::vector<std::vector<float>> rings;
};

// Built once per n and kept, like Route. n must be at least 11, since 8 vertices go to the holes
// and the outer ring needs three to enclose an area.
const Polygon& PolygonOf(int n) {
  static std::map<int, Polygon> polygons;
  Polygon& p = polygons[n];
  if (!p.rings.empty()) return p;
  std::mt19937 rng(7u + static_cast<unsigned>(n));
  std::uniform_real_distribution<double> radius(800.0, 1000.0);
  std::vector<float> outer;
  const int m = n - 8;
  for (int i = 0; i < m; ++i) {
    const double a = 2.0 * kPi * i / m, r = radius(rng);
    outer.push_back(static_cast<float>(cos(a) * r));
    outer.push_back(static_cast<float>(sin(a) * r));
  }
  p.rings.push_back(outer);
  // The farthest hole corner is about 424 from the centre and the outer radius is at least 800, so
  // the holes stay inside the ring. Points in a hole lie within two rings, an even count, and stay
  // unfilled under the odd rule.
  p.rings.push_back({-300, -300, -300, -100, -100, -100, -100, -300});
  p.rings.push_back({100, 100, 100, 300, 300, 300, 300, 100});
  return p;
}

// Argument 0 times the tessellator on contours laid out beforehand. Argument 1 also times
// recording the path through moveTo, lineTo and closePath, so the ratio includes that cost.
void BM_PathFill(benchmark::State& state) {
  const bool reference = state.range(0) == 0;
  const Polygon& polygon = PolygonOf(static_cast<int>(state.range(1)));
  auto builder = canvas_2d::VectorPathBuilder::create();
  std::vector<float> points, sv, fv, tess_vertices;
  std::vector<int32_t> ends, si, fi;
  std::vector<uint32_t> tess_indexes;
  for (const std::vector<float>& ring : polygon.rings) {
    points.insert(points.end(), ring.begin(), ring.end());
    points.push_back(ring[0]);
    points.push_back(ring[1]);
    // An end is the running point count after the ring, closing point included. For n = 100 the
    // rings hold 93, 5 and 5 points, so the ends are 93, 98 and 103.
    ends.push_back(static_cast<int32_t>(points.size() / 2));
  }
  for (auto _ : state) {
    if (reference) {
      vitrel::ContourSet set;
      set.points = points.data();
      set.point_count = points.size() / 2;
      set.contour_ends = ends.data();
      set.contour_count = ends.size();
      vitrel::TessellateContoursOdd(set, 1u << 20, &tess_vertices, &tess_indexes);
      benchmark::DoNotOptimize(tess_indexes.data());
    } else {
      builder->reset();
      for (const std::vector<float>& ring : polygon.rings) {
        builder->moveTo(ring[0], ring[1]);
        for (size_t i = 2; i + 1 < ring.size(); i += 2) builder->lineTo(ring[i], ring[i + 1]);
        builder->closePath();
      }
      // Clearing keeps the vectors' capacity, so later iterations can fill them without allocating
      // again.
      sv.clear();
      si.clear();
      fv.clear();
      fi.clear();
      builder->buildTriangleMesh(&sv, &si, &fv, &fi, canvas_2d::PathTextureBox(), vitrel::kPathBuildFill, false);
      benchmark::DoNotOptimize(fi.data());
    }
    benchmark::ClobberMemory();
  }
}

void PolygonSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"ours", "vertices"});
  const std::vector<int64_t> sizes =
      benchsmoke::On() ? std::vector<int64_t>{100} : std::vector<int64_t>{100, 1000, 10000};
  for (int64_t ours = 0; ours < 2; ++ours) {
    for (int64_t n : sizes) b->Args({ours, n});
  }
}

BENCHMARK(BM_PathFill)
    ->Apply(PolygonSizes)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

// Indexed by the kind argument; entry 0 names the reference in the printed lines.
const char* const kKindNames[] = {"map-core round joins", "ribbon", "smooth ribbon"};

class StrokeRibbonReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    // Keys are a prefix and the run's arguments, such as "r/kind:1/points:1000". The prefix keeps
    // the two benchmarks apart in one map.
    std::map<std::string, double> times;
    for (const benchsummary::RunFigures* run : RunsOf("BM_RouteRibbon")) times["r/" + run->args] = run->cpu_time;
    for (const benchsummary::RunFigures* run : RunsOf("BM_PathFill")) times["f/" + run->args] = run->cpu_time;
    char line[240];
    for (int n : {50, 1000, 20000}) {
      const auto ref = times.find("r/kind:0/points:" + std::to_string(n));
      // A size that was not run, as in a smoke run or under a filter, has no entry and is passed
      // over. The test for zero guards the division below.
      if (ref == times.end() || ref->second <= 0.0) continue;
      for (int kind = 1; kind < 3; ++kind) {
        const auto ours = times.find("r/kind:" + std::to_string(kind) + "/points:" + std::to_string(n));
        if (ours == times.end()) continue;
        // Both times are in the same unit, so it cancels: 15 against a reference of 10 prints
        // 1.50x.
        snprintf(line, sizeof(line), "stroke %s, %d points: %.2fx the time of %s\n", kKindNames[kind], n,
                 ours->second / ref->second, kKindNames[0]);
        out << line;
      }
    }
    for (int n : {100, 1000, 10000}) {
      const auto ref = times.find("f/ours:0/vertices:" + std::to_string(n));
      const auto ours = times.find("f/ours:1/vertices:" + std::to_string(n));
      if (ref == times.end() || ours == times.end() || ref->second <= 0.0) continue;
      snprintf(line, sizeof(line), "path fill, %d vertices with holes: %.2fx the time of the tessellator alone\n", n,
               ours->second / ref->second);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  StrokeRibbonReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
