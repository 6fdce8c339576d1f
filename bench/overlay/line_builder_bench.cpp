// The line mesh builders over 10,000 roads of 10 to 50 points: built
// vertices per second for each build kind. After the table one line per kind
// gives millions of vertices per second.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <ostream>
#include <random>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_base/geometry/line/distance_line_mesh_builder.h"
#include "map_base/geometry/line/line_mesh_builder.h"

namespace {

// Measures how fast line meshes are built from one fixed set of random roads. The benchmark
// argument picks a build kind, which decides the builder, its vertex layout and the build call.
// For each road the chosen builder is reset, fed the points and built, and its vertex count is
// added up before the next road overwrites it. The totals become counters, from which the reporter
// prints one named line per kind.
constexpr int kRoads = 10000;
constexpr int kMinPoints = 10;
constexpr int kMaxPoints = 50;
constexpr float kHalfWidth = 3.0f;
constexpr int kLineRepetitions = 3;

// Coordinates lie flat as x, y pairs, point i at 2i and 2i + 1, so a road holds 20 to 100 floats.
struct Road {
  std::vector<float> xy;
};

// Random roads in tile units: 10 to 50 points, segments 8 to 60 units long,
// turns up to 100 degrees either way.
const std::vector<Road>& Roads() {
  // Built once, on the first call, and shared by all runs. The fixed seed gives every kind the
  // same roads, which keeps their rates comparable.
  static const std::vector<Road> roads = [] {
    std::mt19937 rng(251218);
    std::uniform_int_distribution<int> count(kMinPoints, kMaxPoints);
    std::uniform_real_distribution<double> length(8.0, 60.0), turn(-100.0, 100.0), start(0.0, 4096.0),
        heading(0.0, 360.0);
    std::vector<Road> out(kRoads);
    for (Road& r : out) {
      double x = start(rng), y = start(rng), h = heading(rng);
      const int n = count(rng);
      for (int i = 0; i < n; ++i) {
        r.xy.push_back(static_cast<float>(x));
        r.xy.push_back(static_cast<float>(y));
        // The heading adds up from turn to turn, and the step is taken after the point is stored,
        // so the first point is the start itself. From heading 90, a turn of 30 and a length of 10
        // move the next point by about (-5, 8.66).
        h += turn(rng);
        const double l = length(rng);
        x += cos(h * 3.14159265358979323846 / 180.0) * l;
        y += sin(h * 3.14159265358979323846 / 180.0) * l;
      }
    }
    return out;
  }();
  return roads;
}

// The values 0 to 5 are the benchmark's arguments and also index kKindNames, so the order here,
// the range in DenseRange and the names must stay in step.
enum class Kind { kFlatMitre, kMitre3d, kRoundJoins, kSegmentQuads, kRibbon, kDistance };

// Needs a road with at least one point, as the first pair opens the line. A 10-point road makes
// one BeginLine2D and nine AddPoint2D calls. The widths and layout are set only once per run, so
// the benchmark relies on Reset keeping them.
void Feed(maco::MeshBuilderBase& b, const Road& road) {
  b.Reset();
  b.BeginLine2D(0, road.xy[0], road.xy[1]);
  for (size_t i = 2; i + 1 < road.xy.size(); i += 2) b.AddPoint2D(road.xy[i], road.xy[i + 1]);
}

void BM_LineBuilder(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const std::vector<Road>& roads = Roads();
  maco::LineMeshBuilder line;
  maco::DistanceLineMeshBuilder distance;
  for (maco::MeshBuilderBase* b :
       {static_cast<maco::MeshBuilderBase*>(&line), static_cast<maco::MeshBuilderBase*>(&distance)}) {
    b->half_width = b->half_width_left = b->half_width_right = kHalfWidth;
    b->join_width = kHalfWidth;
    b->cap_style = 1;
  }
  line.vertex_layout_id = kind == Kind::kFlatMitre || kind == Kind::kSegmentQuads
                              ? maco::kVertexLayoutPositionExtrusionUv
                              : maco::kVertexLayout3dExtrusionUv;
  // This flag is all that separates round joins from the 3D mitre kind; flat mitre differs from
  // the latter only in its vertex layout. All three go through the default case below.
  line.round_joins = kind == Kind::kRoundJoins ? 1 : 0;
  distance.vertex_layout_id = maco::kVertexLayout3dExtrusionUv;
  int64_t vertices = 0;
  for (auto _ : state) {
    for (const Road& road : roads) {
      switch (kind) {
        case Kind::kDistance:
          Feed(distance, road);
          // An extra step between feeding and building that only this kind has, so its rate
          // includes the cost.
          distance.ComputePointDistances();
          distance.BuildJoined();
          vertices += distance.mesh.vertex_count;
          break;
        case Kind::kSegmentQuads:
          Feed(line, road);
          line.BuildStepped();
          vertices += line.mesh.vertex_count;
          break;
        case Kind::kRibbon:
          Feed(line, road);
          line.BuildConnectedRibbons(0, maco::LineEndDirection(), maco::LineEndDirection(), 1.0f);
          vertices += line.mesh.vertex_count;
          break;
        default:
          Feed(line, road);
          line.BuildJoined();
          vertices += line.mesh.vertex_count;
          break;
      }
    }
    benchmark::ClobberMemory();
  }
  // kIsRate divides the total over all passes by the measured time, while the next counter divides
  // it by the number of passes. Two passes of 3 million vertices in 0.5 s give 12 million per
  // second and 3 million per pass.
  state.counters["vertices_per_second"] =
      benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kIsRate);
  state.counters["vertices_per_pass"] =
      static_cast<double>(vertices) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}

BENCHMARK(BM_LineBuilder)
    ->ArgName("kind")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kLineRepetitions))
    ->ReportAggregatesOnly(true);

const char* const kKindNames[] = {"flat mitre", "3D mitre", "round joins", "segment quads", "ribbon", "distance"};

class LineBuilderReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    for (const benchsummary::RunFigures* run : RunsOf("BM_LineBuilder")) {
      const double* rate = run->counter("vertices_per_second");
      const double* per_pass = run->counter("vertices_per_pass");
      if (rate == nullptr || per_pass == nullptr) continue;
      // For "kind:3" the text after the colon is "3", which names "segment quads". Without a
      // colon, npos + 1 wraps to 0 and the whole text is parsed. A number outside the table prints
      // "?".
      const int kind = atoi(run->args.substr(run->args.find(':') + 1).c_str());
      char line[200];
      snprintf(line, sizeof(line), "line builders, %d roads of %d-%d points, %s: %.1f M vertices/s (%.0f per pass)\n",
               kRoads, kMinPoints, kMaxPoints, kind >= 0 && kind < 6 ? kKindNames[kind] : "?", *rate / 1e6, *per_pass);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  LineBuilderReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
