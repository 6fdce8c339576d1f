// The SDK overlay engine's line mesh build (the points of a level taken
// and tessellated into the level's mesh, as a polyline's renderer rebuilds
// a level) at 10,000 and 100,000 points, against the map core's line mesh builder stroking the
// same points in the same run, and a frame's cull of the 10,000-point level.
// After the table one line per size gives the build time and the ratio, and
// one line the cull's time per frame.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/line/gl_line_mesh.h"
#include "OrvoCommon/line/gl_line_renderer.h"
#include "OrvoCommon/line/gl_line_simplifier.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_base/geometry/line/line_mesh_builder.h"

namespace {

constexpr int kRepetitions = 5;
constexpr float kLineWidth = 12.0f;
constexpr double kCentre = 100000000.0;
constexpr int64_t kSizes[] = {10000, 100000};

// A winding line a few world units between points, (x, y) pairs.
const std::vector<double>& LinePoints(int32_t count) {
  static std::vector<double> cache[2];
  std::vector<double>& out = cache[count == kSizes[0] ? 0 : 1];
  if (out.empty()) {
    for (int32_t i = 0; i < count; ++i) {
      const double t = static_cast<double>(i) / count;
      out.push_back(kCentre - 0.5 * count + count * t);
      out.push_back(kCentre + 600.0 * sin(t * 180.0));
    }
  }
  return out;
}

void BM_SdkLineMesh(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  const std::vector<double>& xy = LinePoints(count);
  int64_t vertices = 0;
  // The level's mesh is rebuilt in place, as the renderer rebuilds a level.
  std::unique_ptr<GLLineMesh> mesh;
  for (auto _ : state) {
    GLLinePointSet points;
    points.FromAll(xy.data(), count);
    mesh = TessellateLinePoints(points, orvo_common::kLineJoinBevel, orvo_common::kLineCapButt, false, 2.0, kLineWidth,
                                std::move(mesh));
    vertices += mesh->VertexCount();
    benchmark::DoNotOptimize(mesh->Vertices());
    benchmark::ClobberMemory();
  }
  state.counters["vertices"] =
      static_cast<double>(vertices) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

void BM_MapCoreLineMesh(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  const std::vector<double>& xy = LinePoints(count);
  maco::LineMeshBuilder line;
  line.half_width = line.half_width_left = line.half_width_right = kLineWidth / 2.0f;
  line.join_width = kLineWidth / 2.0f;
  line.cap_style = 1;
  line.vertex_layout_id = maco::kVertexLayout3dExtrusionUv;
  int64_t vertices = 0;
  for (auto _ : state) {
    line.Reset();
    line.BeginLine2D(0, static_cast<float>(xy[0] - kCentre), static_cast<float>(xy[1] - kCentre));
    for (int32_t i = 1; i < count; ++i) {
      line.AddPoint2D(static_cast<float>(xy[2 * i] - kCentre), static_cast<float>(xy[2 * i + 1] - kCentre));
    }
    line.BuildJoined();
    vertices += line.mesh.vertex_count;
    benchmark::ClobberMemory();
  }
  state.counters["vertices"] =
      static_cast<double>(vertices) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

// A frame's cull of a built level: the runs of the mesh that meet the view
// found and their vertices written relative to the view's centre, as the
// renderer does each frame. The view takes in the whole line (every
// vertex is rebased: the most a frame does).
void BM_SdkLineCull(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  const std::vector<double>& xy = LinePoints(count);
  GLLinePointSet points;
  points.FromAll(xy.data(), count);
  std::unique_ptr<GLLineMesh> mesh =
      TessellateLinePoints(points, orvo_common::kLineJoinBevel, orvo_common::kLineCapButt, false, 2.0, kLineWidth, {});
  const double visible[4] = {kCentre - count, kCentre - 2000.0, 2.0 * count, 4000.0};
  const double origin[2] = {kCentre, kCentre};
  std::vector<LineRun> runs;
  int64_t vertices = 0;
  for (auto _ : state) {
    CullLineMesh(*mesh, visible, 0.0, &runs);
    RebaseLineRuns(mesh.get(), runs, origin);
    for (const LineRun& run : runs) vertices += run.vertexCount;
    benchmark::DoNotOptimize(mesh->Vertices());
    benchmark::ClobberMemory();
  }
  state.counters["vertices"] =
      static_cast<double>(vertices) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

BENCHMARK(BM_SdkLineMesh)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SdkLineCull)
    ->Arg(kSizes[0])
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MapCoreLineMesh)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class SdkLineMeshReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    for (int64_t size : kSizes) {
      const std::string arg = std::to_string(size);
      const benchsummary::RunFigures* sdk = Find("BM_SdkLineMesh", arg);
      const benchsummary::RunFigures* core = Find("BM_MapCoreLineMesh", arg);
      if (sdk == nullptr || core == nullptr || core->cpu_time <= 0.0) continue;
      char line[200];
      snprintf(line, sizeof line,
               "sdk line mesh, %lld points: %.1f us, at %.2fx the map core's line builder (%.1f us)\n",
               static_cast<long long>(size), sdk->cpu_time, sdk->cpu_time / core->cpu_time, core->cpu_time);
      out << line;
    }
    const benchsummary::RunFigures* cull = Find("BM_SdkLineCull", std::to_string(kSizes[0]));
    if (cull != nullptr) {
      char line[200];
      snprintf(line, sizeof line, "sdk line cull, %lld points: %.1f us per frame\n", static_cast<long long>(kSizes[0]),
               cull->cpu_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  SdkLineMeshReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
