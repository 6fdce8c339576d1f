// A 5,000-point traffic route from its points to queued GPU buffers: the
// status line builder fed as the route items feed it (camera-relative
// points with status and distance, runs of 2,000 points), finished, and its
// vertex and index bytes copied into buffer resources (trace id 2004, a
// static GPU usage, over empty buffers of an OpenGL ES render system on
// Mesa) committed to a resource queue, as the route items hand their mesh
// to the render thread. The reference is the engine's line mesh builder
// stroking the same points (3D layout), alone and with the same queued
// upload of its own mesh. After the table two lines give the time and the
// ratios.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_base/geometry/line/line_mesh_builder.h"
#include "overlay/line/status_line_builder.h"
#include "qtk/codec/data_block.h"
#include "render/framework/frame_resource_queue.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/resources/index_buffer_resource.h"
#include "render/resources/vertex_buffer_resource.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"

namespace {

constexpr int32_t kRoutePoints = 5000;
constexpr int32_t kRunPoints = 2000;
constexpr float kRouteWidth = 24.0f;
constexpr int32_t kTraceId = 2004;
constexpr int kRepetitions = 5;
constexpr int32_t kContextSize = 8;

struct RoutePoint {
  double x, y;
  int32_t status;
  float distance;
};

// A winding route about 3 world units between points, its traffic status
// changing every 40 to 120 points.
const std::vector<RoutePoint>& Route() {
  static const std::vector<RoutePoint> route = [] {
    std::vector<RoutePoint> out;
    double distance = 0.0;
    int32_t status = 1;
    int32_t next_change = 60;
    for (int32_t i = 0; i < kRoutePoints; ++i) {
      const double t = static_cast<double>(i) / kRoutePoints;
      RoutePoint p{-7500.0 + 15000.0 * t, 2500.0 * sin(t * 24.0) + 40.0 * sin(t * 900.0), status, 0.0f};
      if (!out.empty()) distance += hypot(p.x - out.back().x, p.y - out.back().y);
      p.distance = static_cast<float>(distance);
      out.push_back(p);
      if (i == next_change) {
        status = 1 + (status * 7 + i) % 4;
        next_change += 40 + (i * 13) % 81;
      }
    }
    return out;
  }();
  return route;
}

class GlesContext {
 public:
  GlesContext() { ok_ = vitrel::gl_test::OpenGles3RenderSystem(&egl_, kContextSize, &rs_); }
  ~GlesContext() {
    if (rs_) rs_->Destroy();
  }
  bool ok() const { return ok_; }
  vitrel::RenderSystem* rs() { return rs_.Get(); }
  // The single-thread queue the resources are committed to; the runs
  // replace it, releasing what it holds, outside the timed part.
  vitrel::ResourceQueue& queue() { return *queue_; }
  void dropQueued() { queue_ = std::make_unique<vitrel::ResourceQueue>(nullptr, false); }

 private:
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  bool ok_ = false;
  std::unique_ptr<vitrel::ResourceQueue> queue_ = std::make_unique<vitrel::ResourceQueue>(nullptr, false);
};

GlesContext& Context() {
  static GlesContext context;
  return context;
}

// Copies the bytes into a vertex and a 16-bit index buffer resource over
// new empty buffers and commits both to the queue; the number committed.
int32_t Upload(GlesContext& gl, const void* vertices, int32_t vertex_bytes, const void* indexes, int32_t index_bytes) {
  int32_t committed = 0;
  vitrel::DataBlock vertex_block(vitrel::kDataBlockBorrow);
  void* v = const_cast<void*>(vertices);
  uint32_t vn = static_cast<uint32_t>(vertex_bytes);
  if (v != nullptr && vn > 0 && vertex_block.Assign(v, vn)) {
    auto buffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(gl.rs()->CreateVertexBuffer());
    auto resource = vitrel::MakeSmart<vitrel::VertexBufferResource>();
    resource->SetData(buffer.Get(), vertex_block, static_cast<int32_t>(vitrel::kBufferUsageGpuStatic), kTraceId);
    committed += gl.queue().Commit(resource.Get(), false) ? 1 : 0;
  }
  vitrel::DataBlock index_block(vitrel::kDataBlockBorrow);
  void* i = const_cast<void*>(indexes);
  uint32_t in = static_cast<uint32_t>(index_bytes);
  if (i != nullptr && in > 0 && index_block.Assign(i, in)) {
    auto buffer = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(gl.rs()->CreateIndexBuffer());
    auto resource = vitrel::MakeSmart<vitrel::IndexBufferResource>();
    resource->SetData(buffer.Get(), index_block, vitrel::kBufferUsageGpuStatic, 2, kTraceId);
    committed += gl.queue().Commit(resource.Get(), false) ? 1 : 0;
  }
  return committed;
}

void BM_RouteStatusToBuffers(benchmark::State& state) {
  GlesContext& gl = Context();
  if (!gl.ok()) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  const std::vector<RoutePoint>& route = Route();
  veld::StatusLineBuilder builder;
  int64_t vertices = 0;
  int64_t buffers = 0;
  for (auto _ : state) {
    builder.reset();
    builder.setVertexMode(veld::kRouteVertexModeRequestSolid);
    builder.setWidth(kRouteWidth);
    builder.setModeSwitch(false);
    int32_t run = 0;
    for (int32_t i = 0; i < kRoutePoints; ++i) {
      const RoutePoint& p = route[static_cast<size_t>(i)];
      if (i == 0) {
        builder.moveTo(false, p.status, p.distance, p.x, p.y, 0.0);
        run = 1;
        continue;
      }
      builder.lineTo(p.status, p.distance, p.x, p.y, 0.0);
      if (++run % kRunPoints == 0) {
        builder.moveTo(false, p.status, p.distance, p.x, p.y, 0.0);
        run = 1;
      }
    }
    builder.finish();
    int32_t vertex_bytes = 0;
    int32_t index_bytes = 0;
    const uint8_t* data = builder.getStream(veld::kRouteStreamPosition, vertex_bytes);
    const uint16_t* indexes = builder.getIndexes(index_bytes);
    buffers += Upload(gl, data, vertex_bytes, indexes, index_bytes);
    vertices += builder.getVertexCount();
    builder.reset();
    benchmark::ClobberMemory();
    state.PauseTiming();
    gl.dropQueued();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["vertices"] = static_cast<double>(vertices) / n;
  state.counters["buffers"] = static_cast<double>(buffers) / n;
}

void StrokeReference(benchmark::State& state, bool upload) {
  GlesContext& gl = Context();
  if (upload && !gl.ok()) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  const std::vector<RoutePoint>& route = Route();
  maco::LineMeshBuilder line;
  line.half_width = line.half_width_left = line.half_width_right = kRouteWidth / 2.0f;
  line.join_width = kRouteWidth / 2.0f;
  line.vertex_layout_id = maco::kVertexLayout3dExtrusionUv;
  int64_t vertices = 0;
  for (auto _ : state) {
    line.Reset();
    line.BeginLine(0, static_cast<float>(route[0].x), static_cast<float>(route[0].y), 0.0f);
    for (int32_t i = 1; i < kRoutePoints; ++i)
      line.AddPoint(static_cast<float>(route[i].x), static_cast<float>(route[i].y), 0.0f);
    line.BuildJoined();
    if (upload) {
      Upload(gl, line.mesh.vertices, line.mesh.vertex_count * maco::kVertexBytes32, line.mesh.indexes,
             line.mesh.index_count * 2);
    }
    vertices += line.mesh.vertex_count;
    benchmark::ClobberMemory();
    if (upload) {
      state.PauseTiming();
      gl.dropQueued();
      state.ResumeTiming();
    }
  }
  state.counters["vertices"] =
      static_cast<double>(vertices) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

void BM_LineMeshStroke(benchmark::State& state) { StrokeReference(state, false); }
void BM_LineMeshStrokeAndUpload(benchmark::State& state) { StrokeReference(state, true); }

BENCHMARK(BM_RouteStatusToBuffers)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LineMeshStroke)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LineMeshStrokeAndUpload)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class RouteBuilderReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const std::vector<const benchsummary::RunFigures*> ours = RunsOf("BM_RouteStatusToBuffers");
    const std::vector<const benchsummary::RunFigures*> stroke = RunsOf("BM_LineMeshStroke");
    const std::vector<const benchsummary::RunFigures*> upload = RunsOf("BM_LineMeshStrokeAndUpload");
    if (ours.empty() || stroke.empty() || upload.empty() || stroke[0]->cpu_time <= 0.0 || upload[0]->cpu_time <= 0.0)
      return;
    const double ms = ours[0]->cpu_time / 1000.0;
    char line[240];
    snprintf(line, sizeof line,
             "route status line %d points to buffers: %.2f ms, at %.2fx the line mesh builder (%.1f us)\n",
             kRoutePoints, ms, ours[0]->cpu_time / stroke[0]->cpu_time, stroke[0]->cpu_time);
    out << line;
    snprintf(
        line, sizeof line,
        "route status line %d points to buffers: at %.2fx the line mesh builder with the same queued upload (%.1f us)\n",
        kRoutePoints, ours[0]->cpu_time / upload[0]->cpu_time, upload[0]->cpu_time);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  RouteBuilderReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
