// The flat meshes of overlay items: 100 and 1,000 filled polygons laid out
// and drawn per frame on a headless OpenGL ES 3 context (frame time, and
// the GPU buffers the meshes create per frame once steady: the chunks are
// uploaded when they change, not every frame), and the tessellated fill of
// 1,000-vertex polygons with two holes through the mesh builder against
// the odd-winding tessellator alone on the same rings. After the table: the
// buffers per steady frame and the fill's time ratio, next to the goals.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>

#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "canvas/overlay_mesh_builders.h"
#include "devkit/egl/egl_headless.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/geometry/contour_tessellator.h"
#include "render/gles/gles_render_system.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_manager.h"
#include "techniques/renderer_technique_library.h"

namespace {

constexpr double kMeshPi = 3.14159265358979323846;
constexpr int kMeshRepetitions = 5;
constexpr int kMeshSide = 512;
// A ratio of the builder's time to the bare tessellator's time; the next goal is a count of
// buffers per steady frame.
constexpr double kMeshFillRatioGoal = 1.5;
constexpr double kMeshBuffersGoal = 0.0;

// A polygon of about n points with two square holes, in world units round
// (cx, cy).
std::vector<std::vector<canvas_2d::MeshPoint>> HoledPolygon(int n, double cx, double cy, double scale, unsigned seed) {
  // A fixed seed per polygon keeps the shapes the same between runs.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> radius(0.8, 1.0);
  std::vector<canvas_2d::MeshPoint> outer;
  // Eight points are kept back for the two four-point holes: n = 1000 gives 992 outer points, n =
  // 40 gives 32. So n has to be at least 11 for an outline with an area.
  const int m = n - 8;
  for (int i = 0; i < m; ++i) {
    const double a = 2.0 * kMeshPi * i / m, r = radius(rng) * scale;
    outer.push_back({cx + cos(a) * r, cy + sin(a) * r, 0.0});
  }
  // The holes lie in opposite quadrants, so they cannot meet. Their farthest corners are about
  // 0.42 of scale from the centre, well inside an outline whose vertices lie at 0.8 or more.
  const double h = 0.3 * scale, g = 0.1 * scale;
  return {outer,
          {{cx - h, cy - h, 0}, {cx - h, cy - g, 0}, {cx - g, cy - g, 0}, {cx - g, cy - h, 0}},
          {{cx + g, cy + g, 0}, {cx + g, cy + h, 0}, {cx + h, cy + h, 0}, {cx + h, cy + g, 0}}};
}

// Argument 0 times the tessellator alone and 1 times the mesh builder. Input for both is made
// before the loop, so filling the builder and flattening the rings are not timed.
void BM_MeshFill(benchmark::State& state) {
  const bool reference = state.range(0) == 0;
  const auto rings = HoledPolygon(1000, 1.0e6, 2.0e6, 1000.0, 7u);
  canvas_2d::OverlayMeshBuilder builder;
  builder.setMeshKind(canvas_2d::kMeshKindFill);
  for (const auto& ring : rings) builder.addPoints(ring);
  // The tessellator alone takes the same rings, relative to the same origin.
  std::vector<float> points, vertices;
  std::vector<int32_t> ends;
  std::vector<uint32_t> indexes;
  for (const auto& ring : rings) {
    for (const canvas_2d::MeshPoint& p : ring) {
      // The subtraction is done in double before the cast. Near 2.0e6 a float steps by 0.125,
      // while offsets within 1000 of the origin keep steps below 0.0001.
      points.push_back(static_cast<float>(p.x - 1.0e6));
      points.push_back(static_cast<float>(p.y - 2.0e6));
    }
    // Each end is a running point count, one past the ring's last point: 992, 996, 1000.
    ends.push_back(static_cast<int32_t>(points.size() / 2));
  }
  for (auto _ : state) {
    if (reference) {
      vitrel::ContourSet set;
      set.points = points.data();
      set.point_count = points.size() / 2;
      set.contour_ends = ends.data();
      set.contour_count = ends.size();
      vitrel::TessellateContoursOdd(set, 1u << 20, &vertices, &indexes);
      benchmark::DoNotOptimize(indexes.data());
    } else {
      builder.setOrigin(0, 0);
      benchmark::DoNotOptimize(builder.prepare(0, 0));
    }
    // Makes the compiler treat the memory as read and written here, so the stores of the pass are
    // not dropped.
    benchmark::ClobberMemory();
  }
}

// The argument name becomes part of the run's args, "ours:0" and "ours:1", which the summary uses
// as keys.
BENCHMARK(BM_MeshFill)
    ->ArgNames({"ours"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kMeshRepetitions))
    ->ReportAggregatesOnly(true);

// A headless ES 3 surface with a render system and a framework.
class MeshFrame {
 public:
  // Each step needs the one before it: the context comes first, then the render system on it, then
  // the techniques in its render manager, then the framework. The first failure returns false.
  bool Open(int32_t side) {
    side_ = side;
    devkit::HeadlessEglOptions options;
    options.width = side;
    options.height = side;
    if (!egl_.Init(options) || egl_.es_major_version() < 3) return false;
    rs_ = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
    rs_->SetContextVersion(vitrel::kRenderSystemGLES3, egl_.es_minor_version());
    if (!rs_->Initialize(nullptr, 0)) return false;
    if (!vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()))
      return false;
    if (!framework_.Init()) return false;
    framework_.SetRenderSystem(rs_.Get());
    return true;
  }
  // The framework lets go of the render system before that is destroyed. The test covers an Open
  // that failed before making one, and Reset keeps a second call from destroying it twice.
  void Close() {
    framework_.Uninit();
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }
  // One frame of what the builders queue, drawn and finished.
  void Frame(std::vector<std::unique_ptr<canvas_2d::OverlayMeshBuilder>>& builders,
             const canvas_2d::OverlayMeshCamera& camera) {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter parameter(&framework_);
    parameter.BeginFrame();
    parameter.SetQueues(&queue, &queue);
    for (auto& b : builders) b->layout(&parameter, camera);
    parameter.SetQueues(nullptr, nullptr);
    // Layout queues resource work on the framework; it is run here so that the pipeline below
    // draws with it done in the same frame.
    framework_.GetResourceQueue()->Flush();
    framework_.GetResourceQueue()->Process(1000);
    // The pipeline and camera are made anew for each frame and given back through Release, so
    // their setup counts in the frame time.
    auto* pipeline = new vitrel::RenderPipeline(&framework_, false);
    pipeline->SetRenderSystem(rs_.Get());
    pipeline->Build();
    auto* cam = new vitrel::Camera(0);
    vitrel::CameraViewport viewport;
    viewport.width = side_;
    viewport.height = side_;
    cam->SetViewport(viewport);
    cam->SetPerspective(0.785f, 1.0f, 1.0f, 100.0f);
    for (size_t i = 0; i < queue.Size(); ++i) pipeline->AddRenderer(queue.GetAt(i));
    pipeline->Layout(cam);
    pipeline->Prepare();
    pipeline->Render();
    // The pixels are not used. Reading them back makes the GL complete the draws first, which
    // brings the GPU's work into the measured time.
    egl_.ReadPixels();
    queue.Clear();
    pipeline->Release();
    cam->Release();
  }

 private:
  int32_t side_ = 0;
  // Members are destroyed in reverse order, so the framework and the render system go before the
  // EGL context they depend on.
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
};

// Sums running totals, so a caller takes the difference of two readings. A builder that has no
// renderer yet adds nothing.
uint32_t BuffersOf(const std::vector<std::unique_ptr<canvas_2d::OverlayMeshBuilder>>& builders) {
  uint32_t n = 0;
  for (const auto& b : builders) {
    if (b->strategies().renderer) n += b->strategies().renderer->buffersCreated();
  }
  return n;
}

void BM_PolygonFrames(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  MeshFrame frame;
  const int side = benchsmoke::On() ? benchsmoke::kSmokeSide : kMeshSide;
  if (!frame.Open(side)) {
    state.SkipWithError("no ES 3 context");
    return;
  }
  // Polygons of 40 points with holes spread over the surface; world units
  // relative to the camera are surface pixels.
  std::vector<std::unique_ptr<canvas_2d::OverlayMeshBuilder>> builders;
  // The smallest square grid that holds all polygons: 100 gives 10 columns, 1000 gives 32. On a
  // side of 512 the cells are then 51.2 and 16 pixels wide.
  const int across = static_cast<int>(ceil(sqrt(static_cast<double>(count))));
  const double cell = static_cast<double>(side) / across;
  for (int i = 0; i < count; ++i) {
    auto b = std::make_unique<canvas_2d::OverlayMeshBuilder>();
    b->setMeshKind(canvas_2d::kMeshKindFill);
    b->setColor(0xC02060D0u);
    // Remainder and integer quotient give column and row. With 32 columns, i = 33 falls in column
    // 1, row 1, centred at 24, 24 pixels.
    const double cx = 5.0e6 + (i % across + 0.5) * cell, cy = 6.0e6 + (i / across + 0.5) * cell;
    // A radius of at most 0.45 of a cell keeps neighbours apart, and the seed differs for each
    // polygon.
    for (const auto& ring : HoledPolygon(40, cx, cy, 0.45 * cell, 11u + static_cast<unsigned>(i))) b->addPoints(ring);
    builders.push_back(std::move(b));
  }
  canvas_2d::OverlayMeshCamera camera;
  camera.valid = true;
  // The same point as the grid's corner, so positions relative to the camera run from 0 to side.
  camera.position[0] = 5.0e6;
  camera.position[1] = 6.0e6;
  // Column-major, with the translation in elements 12 and 13. At side 512, x = 0 maps to -1 and x
  // = 512 to 1; y is flipped, so row 0 is at the top.
  float* m = camera.viewProjection;
  m[0] = 2.0f / static_cast<float>(side);
  m[5] = -2.0f / static_cast<float>(side);
  m[10] = 1.0f;
  m[12] = -1.0f;
  m[13] = 1.0f;
  m[15] = 1.0f;
  frame.Frame(builders, camera);  // the first frame builds and uploads
  // Taken after the first frame, so its uploads do not count as steady ones.
  const uint32_t before = BuffersOf(builders);
  int64_t frames = 0;
  for (auto _ : state) {
    frame.Frame(builders, camera);
    ++frames;
  }
  state.counters["buffers_per_frame"] =
      frames > 0 ? static_cast<double>(BuffersOf(builders) - before) / static_cast<double>(frames) : 0.0;
  // The builders and their renderers go while the render system is still alive, before Close
  // destroys it.
  builders.clear();
  frame.Close();
}

// Real time is used because waiting for the GPU is not CPU time; the summary reads real_time to
// match.
BENCHMARK(BM_PolygonFrames)
    ->ArgNames({"polygons"})
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchsmoke::Repeats(30))
    ->Repetitions(benchsmoke::Repeats(3))
    ->ReportAggregatesOnly(true);

class OverlayMeshReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    std::map<std::string, double> times;
    for (const benchsummary::RunFigures* run : RunsOf("BM_MeshFill")) times[run->args] = run->cpu_time;
    char line[240];
    const auto ref = times.find("ours:0");
    const auto ours = times.find("ours:1");
    // Both runs are needed and the divisor must be positive. With 600 against 400 microseconds the
    // line reads 1.50x.
    if (ref != times.end() && ours != times.end() && ref->second > 0.0) {
      snprintf(line, sizeof(line),
               "polygon fill, 1,000 vertices with two holes: %.2fx the time of the tessellator alone (goal <= %.1fx)\n",
               ours->second / ref->second, kMeshFillRatioGoal);
      out << line;
    }
    for (const benchsummary::RunFigures* run : RunsOf("BM_PolygonFrames")) {
      // Null when the run has no such counter, as after a skip; -1.00 is printed then.
      const double* buffers = run->counter("buffers_per_frame");
      snprintf(line, sizeof(line), "%s: %.2f ms a frame, %.2f buffers created per steady frame (goal %.0f)\n",
               run->args.c_str(), run->real_time, buffers != nullptr ? *buffers : -1.0, kMeshBuffersGoal);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  OverlayMeshReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
