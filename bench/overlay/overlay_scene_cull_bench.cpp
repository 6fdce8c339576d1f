// The overlay scene's culling pass: 200 overlays holding 10,000 items
// queued at their insertion points every frame (the facet's mutex taken,
// the array read in place, each overlay attached to the queue its render
// layer names) and the queues released at the frame's reset, with the heap
// allocations a frame makes. The reference does the same queueing with
// plain standard containers: a std::mutex and one std::vector of counted
// handles per insertion point. Also the SDK overlay engine's mass points:
// one frame of 100,000 items in view, the item index's query and the fill of
// six vertices per item (no GL: the render context has no device), against
// a plain loop writing the same positions. No GL. After the table, one line
// per figure.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_multi_point_overlay.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "bench/allocation_counter.h"
#include "bench/summary_reporter.h"
#include "map_modules/framework/overlay_scene/tests/overlay_scene_test_support.h"
#include "overlay/navi/facet/map_overlay_kinds.h"

namespace {

constexpr int kOverlays = 200;
constexpr int kItemsPerOverlay = 50;
constexpr double kGoalMs = 0.3;
// The render layers the overlays are spread over.
constexpr int32_t kLayers[] = {20, 1000, 120, 65535, 0, 60, 90, 100};
constexpr size_t kLayerCount = sizeof(kLayers) / sizeof(kLayers[0]);

// 200 generic overlays of 50 point items each, in the fixture's arrays.
void FillOverlays(veld::scene_test::SceneFixture& fixture) {
  for (int i = 0; i < kOverlays; ++i) {
    veld::MapOverlayWrap overlay = veld::CreateOverlayByType(veld::kMapOverlayTypeDefault, true);
    overlay->setOverlayPriority(kLayers[static_cast<size_t>(i) % kLayerCount], i);
    for (int j = 0; j < kItemsPerOverlay; ++j)
      overlay->addItem(veld::CreateOverlayItemByType(veld::kMapOverlayItemTypePoint, j, true));
    fixture.overlays.push_back(overlay);
    fixture.store.push_back(overlay);
  }
}

void BM_SceneCull200(benchmark::State& state) {
  uint64_t allocations = 0;
  size_t queued = 0;
  {
    veld::scene_test::SceneFixture fixture;
    FillOverlays(fixture);
    // One frame first: the queues reach their size and keep their storage.
    fixture.cull();
    fixture.framework.GetLayoutTree()->EndFrame();
    for (auto _ : state) {
      const uint64_t before = benchalloc::AllocationCount();
      fixture.scene->OnCulling(&fixture.param);
      state.PauseTiming();
      queued = 0;
      for (int32_t q = 0; q < veld::CMapOverlayScene::kQueueFilled; ++q) queued += fixture.queued(q);
      state.ResumeTiming();
      fixture.framework.GetLayoutTree()->EndFrame();
      allocations += benchalloc::AllocationCount() - before;
    }
    fixture.scene->initOverlayScene(nullptr, nullptr, nullptr);
  }
  if (queued != static_cast<size_t>(kOverlays)) state.SkipWithError("not every overlay was queued");
  state.counters["allocs_per_frame"] =
      state.iterations() > 0 ? static_cast<double>(allocations) / static_cast<double>(state.iterations()) : 0.0;
}

// The reference: the same handles, the same layer-to-queue choice, plain
// containers.
void BM_PlainQueue200(benchmark::State& state) {
  veld::scene_test::SceneFixture fixture;
  FillOverlays(fixture);
  std::mutex mutex;
  std::vector<veld::MapOverlayWrap> queues[kLayerCount];
  for (auto& queue : queues) queue.reserve(64);
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (const veld::MapOverlayWrap& overlay : fixture.overlays) {
        int32_t layer = 0, sub = 0;
        overlay->getOverlayPriority(layer, sub);
        for (size_t q = 0; q < kLayerCount; ++q) {
          if (kLayers[q] != layer) continue;
          queues[q].push_back(overlay);
          break;
        }
      }
    }
    for (auto& queue : queues) queue.clear();
  }
  fixture.scene->initOverlayScene(nullptr, nullptr, nullptr);
}

BENCHMARK(BM_SceneCull200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainQueue200)->Unit(benchmark::kMillisecond);

constexpr int kMassItems = 100000;
constexpr double kMassGoalMs = 2.0;
constexpr double kMassGoalRatio = 1.5;
constexpr int kMassIconPx = 20;
constexpr double kMassViewSide = 4000000.0;  // world units, one per pixel
constexpr double kMassCentre = 100000000.0;

// A top-down view of kMassViewSide square, one world unit per pixel.
orvo_owner_test::FlatView MassView() {
  return orvo_owner_test::FlatView(kMassCentre, kMassCentre, kMassViewSide)
      .AllMatrices(orvo_owner_test::kIdentityMatrix);
}

// Textures and programs without a device: the overlay culls and fills, then
// has nothing to hand its command to.
class MassNoDeviceContext : public GLRenderContext {
 public:
  GLRenderDevice* GetRenderDevice() const override { return nullptr; }
};

std::vector<GLMultiPointItem> MassSpreadItems() {
  std::vector<GLMultiPointItem> items(kMassItems);
  uint32_t x32 = 0x9E3779B9u;
  for (GLMultiPointItem& item : items) {
    x32 ^= x32 << 13;
    x32 ^= x32 >> 17;
    x32 ^= x32 << 5;
    item.x = kMassCentre - kMassViewSide / 2 + static_cast<double>(x32 % 3999000u);
    x32 ^= x32 << 13;
    x32 ^= x32 >> 17;
    x32 ^= x32 << 5;
    item.y = kMassCentre - kMassViewSide / 2 + static_cast<double>(x32 % 3999000u);
  }
  return items;
}

orvo_common::ImageRef MassIcon() {
  auto image = std::make_shared<orvo_common::SharedImage>();
  image->id = 1;
  image->width = image->height = kMassIconPx;
  image->length = kMassIconPx * kMassIconPx * 4;
  image->pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(image->length));
  return image;
}

void BM_MassPointCullAndFill(benchmark::State& state) {
  orvo_owner_test::FlatViewOwner owner(MassView());
  orvo_owner_test::NoOverlaysListener listener;
  MassNoDeviceContext render;
  GLOverlayContainer container(&owner, nullptr);
  container.SetListener(&listener);
  container.GetMapContext()->SetRenderContext(&render);
  container.UpdateMapState();
  GLMultiPointOptions options;
  options.SetItems(MassSpreadItems());
  GLMultiPointOverlay overlay;
  overlay.SetImage(MassIcon());
  container.Add(&options, &overlay);
  for (auto _ : state) {
    overlay.Draw();
    benchmark::DoNotOptimize(overlay.Vertices());
  }
  if (overlay.VisibleCount() != static_cast<size_t>(kMassItems)) state.SkipWithError("not every item was in view");
  state.counters["visible"] = static_cast<double>(overlay.VisibleCount());
  container.Remove(&options);
}

// The reference: the same items' positions relative to the centre written
// into the same six-vertex layout, from a plain loop over the list.
void BM_PlainVertexLoop(benchmark::State& state) {
  const std::vector<GLMultiPointItem> items = MassSpreadItems();
  std::vector<float> vertices(static_cast<size_t>(kMassItems) * kMultiPointVerticesPerItem *
                              kMultiPointFloatsPerVertex);
  for (auto _ : state) {
    float* v = vertices.data();
    for (const GLMultiPointItem& item : items) {
      const float px = static_cast<float>(item.x - kMassCentre);
      const float py = static_cast<float>(item.y - kMassCentre);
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

class OverlaySceneReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[240];
    const auto scene = RunsOf("BM_SceneCull200");
    const auto plain = RunsOf("BM_PlainQueue200");
    if (scene.empty()) return;
    const double ms = scene.front()->cpu_time;
    const double* allocs = scene.front()->counter("allocs_per_frame");
    snprintf(line, sizeof line,
             "overlay scene culling 200 overlays, 10000 items: %.4f ms a frame, %.0f allocations (goal <= %.1f ms) "
             "%s\n",
             ms, allocs != nullptr ? *allocs : -1.0, kGoalMs, ms <= kGoalMs ? "met" : "MISSED");
    out << line;
    if (!plain.empty() && plain.front()->cpu_time > 0) {
      snprintf(line, sizeof line, "overlay scene culling: at %.2fx the time of plain vectors under a std::mutex\n",
               ms / plain.front()->cpu_time);
      out << line;
    }
    const auto fill = RunsOf("BM_MassPointCullAndFill");
    const auto loop = RunsOf("BM_PlainVertexLoop");
    if (fill.empty()) return;
    const double fillMs = fill.front()->cpu_time;
    snprintf(line, sizeof line, "mass points, %d in view: cull and fill %.3f ms a frame (goal <= %.1f ms) %s\n",
             kMassItems, fillMs, kMassGoalMs, fillMs <= kMassGoalMs ? "met" : "MISSED");
    out << line;
    if (!loop.empty() && loop.front()->cpu_time > 0) {
      const double ratio = fillMs / loop.front()->cpu_time;
      snprintf(line, sizeof line, "mass points: at %.2fx the time of a plain vertex loop (goal <= %.1fx) %s\n", ratio,
               kMassGoalRatio, ratio <= kMassGoalRatio ? "met" : "MISSED");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  OverlaySceneReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
