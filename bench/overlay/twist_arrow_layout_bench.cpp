// One frame's layout of a twisted turn arrow of 200 points: the item's
// layout pass (input snapshot, level choice, clip test of the line against
// the screen, the gradient-arrow painter uploading and queueing its three
// parts into a layout parameter, not rendered), once with a still camera
// (the built model is kept) and once with the zoom stepping by more than
// 0.3 levels every frame (the model is rebuilt each time). After the
// table: the CPU time of each and the bytes the painter uploads a frame.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "overlay/arrow/map_twist_arrow_overlay_item.h"
#include "overlay/arrow/tests/twist_arrow_test_support.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"

namespace {

constexpr int32_t kPoints = 200;
constexpr int32_t kFlowMarker = 3;
constexpr float kZoom = 10.0f;
// A zoom step beyond the rebuild threshold (0.3 levels).
constexpr float kRebuildStep = 0.31f;
constexpr size_t kParts = 3;

// Bytes of the distinct vertex and index buffers of the queued renderers.
uint64_t UploadedBytes(const vitrel::RefQueue<vitrel::Renderer>& queue) {
  std::set<const void*> seen;
  uint64_t bytes = 0;
  for (size_t i = 0; i < queue.Size(); ++i) {
    vitrel::RenderGeometry* geometry = queue.GetAt(i)->GetRenderCommand()->GetRenderGeometry();
    if (geometry == nullptr) continue;
    for (uint8_t s = 0; s < geometry->Streams().Count(); ++s) {
      const vitrel::VertexBuffer* buffer = geometry->Streams().Get(s).buffer;
      if (buffer != nullptr && seen.insert(buffer).second) bytes += buffer->GetSize();
    }
    const vitrel::IndexBuffer* indexes = geometry->Indices().GetBuffer();
    if (indexes != nullptr && seen.insert(indexes).second) bytes += indexes->GetSize();
  }
  return bytes;
}

uint64_t g_frameBytes = 0;

// The arrow, the view and the queue of one run.
void RunLayout(benchmark::State& state, bool rebuild) {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  if (!vitrel::gl_test::OpenGles3RenderSystem(&egl, 16, &rs)) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  {
    veld::twist_test::TwistTestView view;
    view.framework.SetRenderSystem(rs.Get());
    view.framework.GetStateMachine()->SetupEntries();
    view.framework.GetStateMachine()->SetFloat(vitrel::kFloatStateExposureGain, 1.0f);
    view.textures->textures[kFlowMarker] = vitrel::MakeSmart<veld::twist_test::FlowLightTexture>();
    view.twistPosture.zoom = kZoom;
    veld::MapOverlayWrap overlay = veld::CreateOverlayByType(veld::kMapOverlayTypeArrow, false);
    overlay->setMapView(&view);
    veld::MapOverlayItemWrap made = veld::CreateOverlayItemByType(veld::kMapOverlayItemTypeTwistArrow, 0, false);
    auto* item = static_cast<veld::MapTwistArrowOverlayItem*>(made->getImpl());
    overlay->addItem(made);
    // A quarter circle of 200 points, about two units apart, on screen.
    std::vector<veld::Coord3D<double>> points;
    const double cx = view.twistPosture.cx - 100.0;
    const double cy = view.twistPosture.cy + 100.0;
    for (int32_t i = 0; i < kPoints; ++i) {
      const double a = 1.5707963 * i / (kPoints - 1);
      points.push_back({cx + 250.0 * sin(a), cy - 250.0 * cos(a) + 100.0, 0.0});
    }
    veld::twist_test::SetStyle(item, veld::twist_test::kTwistZoomStyle);
    item->setPoints3D(points.data(), kPoints, veld::kOverlayCoordWorld20);
    item->setAnchorPoint(points[kPoints / 2], veld::kOverlayCoordWorld20);
    item->setFlowLightMarker(kFlowMarker);

    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&view.framework);
    layout.SetQueues(&queue, &queue);
    // The first frame builds.
    layout.BeginFrame();
    item->Layout(&layout);
    queue.Clear();
    size_t queued = 0;
    int64_t frame = 0;
    for (auto _ : state) {
      if (rebuild) view.twistPosture.zoom = kZoom + ((++frame % 2) != 0 ? kRebuildStep : 0.0f);
      layout.BeginFrame();
      item->Layout(&layout);
      state.PauseTiming();
      queued = queue.Size();
      g_frameBytes = UploadedBytes(queue);
      queue.Clear();
      state.ResumeTiming();
    }
    if (queued != kParts) state.SkipWithError("not every part was queued");
    if (item->getBuildState() != veld::kTwistBuildDone) state.SkipWithError("the arrow was not built");
    state.counters["bytes_per_frame"] = static_cast<double>(g_frameBytes);
    overlay->clearAll();
    overlay->setMapView(nullptr);
    view.framework.SetRenderSystem(nullptr);
  }
  rs->Destroy();
}

void BM_TwistLayoutStill(benchmark::State& state) { RunLayout(state, false); }
void BM_TwistLayoutRebuild(benchmark::State& state) { RunLayout(state, true); }

constexpr int kRepetitions = 5;
BENCHMARK(BM_TwistLayoutStill)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwistLayoutRebuild)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

constexpr double kStillGoalMs = 0.1;
constexpr double kRebuildGoalMs = 2.0;

class TwistLayoutReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[240];
    const struct {
      const char* run;
      const char* name;
      double goal;
    } rows[] = {{"BM_TwistLayoutStill", "still camera", kStillGoalMs},
                {"BM_TwistLayoutRebuild", "rebuilt each frame", kRebuildGoalMs}};
    for (const auto& row : rows) {
      const auto runs = RunsOf(row.run);
      if (runs.empty()) continue;
      const double ms = runs.front()->cpu_time / 1000.0;
      const double* bytes = runs.front()->counter("bytes_per_frame");
      snprintf(line, sizeof line,
               "twisted arrow layout %d points, %s: %.4f ms a frame, %.0f bytes uploaded (goal <= %.2f ms) %s\n",
               kPoints, row.name, ms, bytes != nullptr ? *bytes : -1.0, row.goal, ms <= row.goal ? "met" : "MISSED");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  TwistLayoutReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
