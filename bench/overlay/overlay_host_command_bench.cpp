// The overlay paths of a view that holds its overlays facet: the layout of
// 10,000 one-layer point markers of one overlay that shares the facet's
// mutex (the overlay's Layout, which recalculates and lays out every item,
// on the logic thread, the sole writer of the items, with no lock; queued
// into a layout pass and not rendered), and a host call that changes an
// item (its visibility) made straight on the item from the host's thread.
// One core, no rendering.
// After the table, one line per figure with its goal.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <ostream>
#include <thread>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "engine/overlay_facade.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/gles/tests/gles3_test_context.h"

namespace {

using veld::MapPointOverlayItemProxy;

// The smoke run (bench_smoke.h) lays out a tenth of them.
const int kMarkers = benchsmoke::Pick(10000, 1000);
constexpr int kScreen = 1024;
constexpr int32_t kIcon = 1;
constexpr int32_t kIconSide = 24;
constexpr int kUploadBudget = 1000;
constexpr double kLayoutGoalMs = 3.0;
constexpr double kPostGoalUs = 1.0;

// A view with its facets and 10,000 markers in one facet overlay (which
// shares the facet's mutex, as every overlay of a running view does).
// With a render system the icon is a texture uploaded to it (the layout
// queues only icons on the GPU); without one a stand-in.
struct MarkerCity {
  explicit MarkerCity(vitrel::Framework* framework) {
    view = vitrel::MakeSmart<veld::point_test::PointTestView>();
    view->posture.width = view->posture.height = kScreen;
    view->createFacets();
    facet = veld::GetMapOverlaysOperator(view.Get());
    if (framework != nullptr) {
      uploaded = UploadIcon(framework);
    } else {
      veld::point_test::AddTexture(view->textures, kIcon, kIconSide, kIconSide,
                                   veld::kMapOverlayIconAnchorBottomCenter);
    }
    overlay = facet->createOverlay(veld::kMapOverlayTypePoint, true);
    facet->addOverlay(overlay);
    veld::PointIconParam icon;
    icon.layers[0].textureId = kIcon;
    uint32_t seed = 0x2545F491u;
    std::vector<veld::MapOverlayItemWrap> wraps;
    for (int i = 0; i < kMarkers; ++i) {
      auto item = vitrel::MakeSmart<MapPointOverlayItemProxy>(i, true);
      seed = seed * 1664525u + 1013904223u;
      const double x = view->posture.cx - kScreen / 2 + (seed >> 8) % kScreen;
      seed = seed * 1664525u + 1013904223u;
      const double y = view->posture.cy - kScreen / 2 + (seed >> 8) % kScreen;
      item->setPosition({x, y, 0.0}, veld::kOverlayCoordWorld20, false);
      item->setIconParam(icon);
      wraps.push_back(veld::MapOverlayItemWrap(item));
      items.push_back(item);
    }
    overlay->addItem(wraps);
  }
  ~MarkerCity() {
    facet->releaseOverlays();
    view->textures->textures.clear();
  }

  bool UploadIcon(vitrel::Framework* framework) {
    auto texture = vitrel::MakeSmart<veld::CMapOverlayTexture>(framework->GetRenderSystem());
    std::vector<uint8_t> rgba(static_cast<size_t>(kIconSide) * kIconSide * 4, 200);
    veld::OverlayTextureParam param;
    param.resID = kIcon;
    param.iconType = veld::kOverlayIconRGBA;
    param.dataBuffer = rgba.data();
    param.dataSize = static_cast<int32_t>(rgba.size());
    param.width = param.height = kIconSide;
    param.anchorType = veld::kMapOverlayIconAnchorBottomCenter;
    texture->setResID(kIcon, false);
    vitrel::ResourceQueue queue(framework, false);
    if (!texture->setTextureParam(param, true) || !texture->uploadTexture(&queue)) return false;
    queue.Flush();
    queue.Process(kUploadBudget);
    view->textures->textures[kIcon] = texture;
    return true;
  }

  bool uploaded = false;

  vitrel::SmartPtr<veld::point_test::PointTestView> view;
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> facet;
  veld::MapOverlayWrap overlay;
  std::vector<vitrel::SmartPtr<MapPointOverlayItemProxy>> items;
};

void BM_MarkerLayout10000(benchmark::State& state) {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  if (!vitrel::gl_test::OpenGles3RenderSystem(&egl, 64, &rs)) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  vitrel::Framework framework;
  framework.SetRenderSystem(rs.Get());
  {
    MarkerCity city(&framework);
    if (!city.uploaded) {
      state.SkipWithError("the icon texture was not made");
      return;
    }
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework);
    layout.SetQueues(&queue, &queue);
    veld::MapBaseOverlay* overlay = city.overlay->getImpl();
    // The pass of the view's layout node: the logic thread lays the overlay
    // out as the sole writer of its items.
    veld::MapBaseOverlayItem::SoleWriterScope soleWriter(overlay);
    // One frame before the timed ones fills the renderer table.
    overlay->Layout(&layout);
    queue.Clear();
    size_t queued = 0;
    for (auto _ : state) {
      layout.BeginFrame();
      overlay->Layout(&layout);
      state.PauseTiming();
      queued = queue.Size();
      queue.Clear();
      state.ResumeTiming();
    }
    if (queued != static_cast<size_t>(kMarkers)) state.SkipWithError("not every marker was queued");
  }
  framework.SetRenderSystem(nullptr);
  rs->Destroy();
}

// The host changes an item of the running view straight on the item.
void BM_HostItemChangeDirect(benchmark::State& state) {
  MarkerCity city(nullptr);
  MapPointOverlayItemProxy* item = city.items.front().Get();
  bool visible = false;
  for (auto _ : state) {
    item->setItemVisible(visible);
    visible = !visible;
  }
  benchmark::DoNotOptimize(item->isItemVisible());
}

// The host posts the change as a command of the view (the host's item
// change, PostItemChange); the view's logic thread (another thread, which
// applied the last frame's commands) applies them while the timing is
// paused.
constexpr int64_t kPostsPerFrame = 1024;

void ApplyOnLogicThread(veld::OverlayCommandQueue& queue) {
  std::thread logic([&queue] { queue.applyPending(); });
  logic.join();
}

void BM_HostItemChangePosted(benchmark::State& state) {
  MarkerCity city(nullptr);
  veld::OverlayCommandQueue& queue = city.facet->hostCommands();
  ApplyOnLogicThread(queue);
  const veld::MapOverlayItemWrap item(city.items.front());
  bool visible = false;
  int64_t posts = 0;
  bool allQueued = true;
  for (auto _ : state) {
    allQueued = orvo_app::PostItemChange(city.overlay, item,
                                         [visible](veld::MapBaseOverlayItem* i) { i->setItemVisible(visible); }) &&
                allQueued;
    visible = !visible;
    if (++posts % kPostsPerFrame == 0) {
      state.PauseTiming();
      ApplyOnLogicThread(queue);
      state.ResumeTiming();
    }
  }
  ApplyOnLogicThread(queue);
  if (!allQueued) state.SkipWithError("a change applied on the host's thread");
}

// Two repetitions in the smoke run still give the summary its medians.
const int kRepetitions = benchsmoke::Pick(5, 2);
BENCHMARK(BM_MarkerLayout10000)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostItemChangeDirect)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_HostItemChangePosted)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kNanosecond);

class HostCommandReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[240];
    const auto layout = RunsOf("BM_MarkerLayout10000");
    if (!layout.empty()) {
      const double ms = layout.front()->cpu_time;
      snprintf(line, sizeof line, "marker layout %d markers: %.3f ms a frame (goal <= %.1f ms) %s\n", kMarkers, ms,
               kLayoutGoalMs, ms <= kLayoutGoalMs ? "met" : "MISSED");
      out << line;
    }
    const auto direct = RunsOf("BM_HostItemChangeDirect");
    if (!direct.empty()) {
      const double us = direct.front()->cpu_time / 1000.0;
      snprintf(line, sizeof line, "host item change, applied on the host thread: %.4f us a call\n", us);
      out << line;
    }
    const auto posted = RunsOf("BM_HostItemChangePosted");
    if (!posted.empty()) {
      const double us = posted.front()->cpu_time / 1000.0;
      snprintf(line, sizeof line, "host item change, posted to the view: %.4f us a call (goal <= %.1f us) %s\n", us,
               kPostGoalUs, us <= kPostGoalUs ? "met" : "MISSED");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  HostCommandReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
