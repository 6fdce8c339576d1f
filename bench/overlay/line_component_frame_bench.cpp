// Frames of 200 line components under a panning and zooming view: how many
// rebuilds the pan and zoom cause, and what a frame without a rebuild costs
// on the logic thread (the rebuild test and the submit pass over the kept
// meshes) and allocates. The components have no render system, so their
// meshes are built but not uploaded: the figures are the logic side's.
#include <benchmark/benchmark.h>
#include <math.h>

#include <memory>
#include <ostream>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/summary_reporter.h"
#include "qtk/geo_converter.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "scene/line_component/map_line_component.h"

namespace {

constexpr int kComponents = 200;
constexpr int kPointsPerLine = 50;
constexpr int kFrames = 1000;
constexpr double kScreen = 2048.0;  // world units across the screen
constexpr double kGoalMs = 0.3;
constexpr char kStillFrameName[] = "BM_LineComponentsFrameWithoutRebuild";

uint64_t g_frameAllocations = 0;
int64_t g_rebuilds = 0;

struct LineScene {
  vitrel::Framework framework;
  vitrel::LayoutParameter layout{&framework};
  std::vector<std::unique_ptr<veld::MapLineComponent>> lines;
  double cx = 0, cy = 0;

  LineScene() {
    veld::LonLatToPixel(20, 116.35, 39.9, cx, cy);
    veld::LineStyle style;
    style.geometryKind = 2;
    style.width = 8.0f;
    style.colour = 0xFF3080F0u;
    for (int i = 0; i < kComponents; ++i) {
      vitrel::SmartPtr<veld::LineData> data = vitrel::MakeSmart<veld::LineData>();
      veld::MapDataPoints part;
      for (int k = 0; k < kPointsPerLine; ++k) {
        double lon = 0, lat = 0;
        veld::PixelToLonLat(20, cx - kScreen + k * 80.0, cy - kScreen + i * 20.0 + (k % 2) * 30.0, lon, lat);
        part.push_back({lon, lat, 0});
      }
      data->parts.push_back(std::move(part));
      auto c = std::make_unique<veld::MapLineComponent>(&framework, data);
      c->applyStyle(style, veld::LineStyleFlags());
      lines.push_back(std::move(c));
    }
  }
  // One frame with the view centred at (x, y) at `zoom`.
  void Frame(double x, double y, float zoom) {
    veld::LineViewState view;
    view.center[0] = x;
    view.center[1] = y;
    view.zoom = zoom;
    view.screen[0] = x - kScreen / 2;
    view.screen[1] = y - kScreen / 2;
    view.screen[2] = x + kScreen / 2;
    view.screen[3] = y + kScreen / 2;
    view.cameraScale = 1.0f;
    for (auto& c : lines) {
      c->setViewState(view);
      c->update(&layout);
    }
  }
  int64_t Rebuilds() const {
    int64_t n = 0;
    for (const auto& c : lines) n += c->rebuildCount();
    return n;
  }
};

// A pan along x and back and a zoom swinging by 0.5 over 1,000 frames: the
// rebuilds it causes (every component rebuilds together).
void BM_LineComponentsPanAndZoom(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    LineScene scene;
    state.ResumeTiming();
    for (int f = 0; f < kFrames; ++f) {
      const double t = static_cast<double>(f) / kFrames;
      scene.Frame(scene.cx + sin(t * 6.283185) * 3.0 * kScreen, scene.cy,
                  16.0f + 0.5f * static_cast<float>(sin(t * 12.56637)));
    }
    g_rebuilds = scene.Rebuilds();
  }
  state.counters["rebuilds"] = static_cast<double>(g_rebuilds);
}

// Frames that pan within a screen and zoom within 0.3: no rebuild.
void BM_LineComponentsFrameWithoutRebuild(benchmark::State& state) {
  LineScene scene;
  scene.Frame(scene.cx, scene.cy, 16.0f);
  const int64_t built = scene.Rebuilds();
  const uint64_t before = benchalloc::AllocationCount();
  uint64_t frames = 0;
  for (auto _ : state) {
    const double dx = static_cast<double>(frames % 64) * 8.0;
    scene.Frame(scene.cx + dx, scene.cy, 16.0f + static_cast<float>(frames % 3) * 0.1f);
    ++frames;
  }
  g_frameAllocations = frames > 0 ? (benchalloc::AllocationCount() - before) / frames : 0;
  state.counters["allocations"] = static_cast<double>(g_frameAllocations);
  state.counters["rebuilds"] = static_cast<double>(scene.Rebuilds() - built);
}

BENCHMARK(BM_LineComponentsPanAndZoom)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LineComponentsFrameWithoutRebuild)->Unit(benchmark::kMicrosecond);

class LineFrameBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    out << "line components, 1000 frames of pan and zoom over 200 lines: " << g_rebuilds << " rebuilds\n";
    const benchsummary::RunFigures* frame = Find(kStillFrameName, "");
    if (frame == nullptr) {
      out << "line components frame without a rebuild, 200 lines: not measured\n";
      return;
    }
    const double ms = frame->real_time / 1000.0;
    out << "line components frame without a rebuild, 200 lines: " << ms << " ms, " << g_frameAllocations
        << " allocations a frame (goal <= " << kGoalMs << " ms and 0 allocations, "
        << (ms <= kGoalMs && g_frameAllocations == 0 ? "met" : "NOT MET") << ")\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  LineFrameBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
