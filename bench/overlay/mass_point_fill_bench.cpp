// One frame of a mass-point set of 100,000 items, all in view: the item
// index's query of the visible items and the fill of six vertices per item
// (culling and filling, no GL: the render context has no device), against a
// plain loop writing the same positions for the same items. After the
// table: the time per frame beside the goal and the ratio to the loop.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_multi_point_overlay.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "bench/summary_reporter.h"

namespace {

constexpr int kItems = 100000;
constexpr double kGoalMs = 2.0;
constexpr double kGoalRatio = 1.5;
constexpr int kIconPx = 20;
constexpr double kViewSide = 4000000.0;  // world units, one per pixel
constexpr double kCentre = 100000000.0;

// A top-down view of kViewSide square, one world unit per pixel.
class WideOwner : public OverlayContainerOwner {
 public:
  void GetScreenSize(double* width, double* height) override { *width = *height = kViewSide; }
  void GetMapCenter(double* x, double* y) override { *x = *y = kCentre; }
  float GetMapZoomer() override { return 20.0f; }
  float GetCameraDegree() override { return 0.0f; }
  float GetMapAngle() override { return 0.0f; }
  const float* GetViewMatrix() override { return identity_; }
  const float* GetProjectionMatrix() override { return identity_; }
  const float* GetViewProjectionMatrix() override { return identity_; }
  float GetFieldOfView() override { return 1.0f; }
  void ScreenToWorld(float x, float y, double* wx, double* wy) override {
    *wx = kCentre + x - kViewSide / 2;
    *wy = kCentre + y - kViewSide / 2;
  }
  void WorldToScreen(double x, double y, double, double* sx, double* sy) override {
    *sx = x - kCentre + kViewSide / 2;
    *sy = y - kCentre + kViewSide / 2;
  }
  float GetGLUnitWithWin(float pixels, float) override { return pixels; }
  bool GetTerrainAltitude(float* altitude, int32_t, int32_t, int32_t) override {
    *altitude = 0.0f;
    return true;
  }
  void GetVisibleQuad(double quad[8]) override {
    const double s[8] = {0, 0, kViewSide, 0, kViewSide, kViewSide, 0, kViewSide};
    for (int i = 0; i < 8; i += 2) {
      ScreenToWorld(static_cast<float>(s[i]), static_cast<float>(s[i + 1]), &quad[i], &quad[i + 1]);
    }
  }

 private:
  const float identity_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Textures and programs without a device: the overlay culls and fills, then
// has nothing to hand its command to.
class NoDeviceContext : public GLRenderContext {
 public:
  GLRenderDevice* GetRenderDevice() const override { return nullptr; }
};

class NoOverlays : public GLOverlayListener {
 public:
  GLOverlay* CreateOverlay(GLOverlayOptions*) override { return nullptr; }
};

std::vector<GLMultiPointItem> SpreadItems() {
  std::vector<GLMultiPointItem> items(kItems);
  uint32_t x32 = 0x9E3779B9u;
  for (GLMultiPointItem& item : items) {
    x32 ^= x32 << 13;
    x32 ^= x32 >> 17;
    x32 ^= x32 << 5;
    item.x = kCentre - kViewSide / 2 + static_cast<double>(x32 % 3999000u);
    x32 ^= x32 << 13;
    x32 ^= x32 >> 17;
    x32 ^= x32 << 5;
    item.y = kCentre - kViewSide / 2 + static_cast<double>(x32 % 3999000u);
  }
  return items;
}

orvo_common::ImageRef Icon() {
  auto image = std::make_shared<orvo_common::SharedImage>();
  image->id = 1;
  image->width = image->height = kIconPx;
  image->length = kIconPx * kIconPx * 4;
  image->pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(image->length));
  return image;
}

void BM_MassPointCullAndFill(benchmark::State& state) {
  WideOwner owner;
  NoOverlays listener;
  NoDeviceContext render;
  GLOverlayContainer container(&owner, nullptr);
  container.SetListener(&listener);
  container.GetMapContext()->SetRenderContext(&render);
  container.UpdateMapState();
  GLMultiPointOptions options;
  options.SetItems(SpreadItems());
  GLMultiPointOverlay overlay;
  overlay.SetImage(Icon());
  container.Add(&options, &overlay);
  for (auto _ : state) {
    overlay.Draw();
    benchmark::DoNotOptimize(overlay.Vertices());
  }
  if (overlay.VisibleCount() != static_cast<size_t>(kItems)) state.SkipWithError("not every item was in view");
  state.counters["visible"] = static_cast<double>(overlay.VisibleCount());
  container.Remove(&options);
}

// The reference: the same items' positions relative to the centre written
// into the same six-vertex layout, from a plain loop over the list.
void BM_PlainVertexLoop(benchmark::State& state) {
  const std::vector<GLMultiPointItem> items = SpreadItems();
  std::vector<float> vertices(static_cast<size_t>(kItems) * kMultiPointVerticesPerItem * kMultiPointFloatsPerVertex);
  for (auto _ : state) {
    float* v = vertices.data();
    for (const GLMultiPointItem& item : items) {
      const float px = static_cast<float>(item.x - kCentre);
      const float py = static_cast<float>(item.y - kCentre);
      for (int k = 0; k < kMultiPointVerticesPerItem; ++k, v += kMultiPointFloatsPerVertex) {
        v[0] = px;
        v[1] = py;
        v[2] = 0.0f;
      }
    }
    benchmark::DoNotOptimize(vertices.data());
  }
}

BENCHMARK(BM_MassPointCullAndFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainVertexLoop)->Unit(benchmark::kMillisecond);

class MassPointReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[240];
    const auto fill = RunsOf("BM_MassPointCullAndFill");
    const auto plain = RunsOf("BM_PlainVertexLoop");
    if (fill.empty()) return;
    const double ms = fill.front()->cpu_time;
    snprintf(line, sizeof line, "mass points, %d in view: cull and fill %.3f ms a frame (goal <= %.1f ms) %s\n", kItems,
             ms, kGoalMs, ms <= kGoalMs ? "met" : "MISSED");
    out << line;
    if (!plain.empty() && plain.front()->cpu_time > 0) {
      const double ratio = ms / plain.front()->cpu_time;
      snprintf(line, sizeof line, "mass points: at %.2fx the time of a plain vertex loop (goal <= %.1fx) %s\n", ratio,
               kGoalRatio, ratio <= kGoalRatio ? "met" : "MISSED");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  MassPointReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
