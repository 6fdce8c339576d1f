// One logic frame of 1,000 overlay animations held in chains (the alpha,
// zoom-scale and path-move kinds on point items of one overlay of a view,
// each with its easing curve), stepped once per frame without an engine
// logger, with one while the step lines lie below the set level (a release
// configuration: the figure shows what the level check costs), and with one
// that takes every step line, against the same interpolations written by a
// plain loop. The heap allocations of the stepped frames are counted: the
// step allocates nothing.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/summary_reporter.h"
#include "map_modules/base_api/animation/animation_base.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/animation/overlay_animation_kinds.h"
#include "overlay/animation/overlay_path_animation.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/base/engine_types.h"

namespace {

constexpr int kAnimations = 1000;
constexpr int kChainLength = 10;  // 100 chains
constexpr int32_t kNeverEndsMs = 1000000000;
constexpr int kPathPoints = 16;
constexpr int64_t kFrameMs = 16;
constexpr int32_t kLayerPriority = 80;  // frames are asked for

int64_t g_frameNow = 0;
int64_t FrameNow() { return g_frameNow; }

// A view that only counts its render requests.
class BenchView : public veld::point_test::PointTestView {
 public:
  void RequireMapRender(int32_t) override { ++requests; }
  int64_t requests = 0;
};

// A polyline with its cumulative lengths; positions are looked up by the
// travelled fraction of the whole length.
struct Path {
  double x[kPathPoints];
  double y[kPathPoints];
  double length[kPathPoints];
  explicit Path(double ox = 0.0, double oy = 0.0) {
    for (int i = 0; i < kPathPoints; ++i) {
      x[i] = ox + i * 100.0;
      y[i] = oy + (i % 2) * 50.0;
      length[i] = i == 0 ? 0.0 : length[i - 1] + hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
    }
  }
  void at(double fraction, double* out) const {
    const double d = fraction * length[kPathPoints - 1];
    int lo = 0;
    int hi = kPathPoints - 1;
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      if (length[mid] <= d) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    const double span = length[hi] - length[lo];
    const double f = span > 0.0 ? (d - length[lo]) / span : 0.0;
    out[0] = x[lo] + (x[hi] - x[lo]) * f;
    out[1] = y[lo] + (y[hi] - y[lo]) * f;
  }
};

veld::InterpolatorDesc Curve(int32_t type) {
  veld::InterpolatorDesc desc;
  desc.type = type;
  return desc;
}

// Discards every line (the per-step lines never reach it at release level).
struct NullLogger : vitrel::EngineLogger {
  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char*, ...) override {}
};

// 1,000 point items of one overlay of a view, each with its animation;
// every 10 animations form a chain (the head steps them side by side).
struct Scene {
  BenchView view;
  veld::MapOverlayWrap overlay;
  std::vector<vitrel::SmartPtr<veld::MapOverlayItemProxyOf<veld::MapPointOverlayItem>>> items;
  std::vector<vitrel::SmartPtr<veld::AnimationBase>> heads;

  Scene() {
    view.createFacets();
    overlay = veld::GetMapOverlaysOperator(&view)->createOverlay(veld::kMapOverlayTypeDefault, true);
    overlay->setMapView(&view);
    overlay->setOverlayPriority(kLayerPriority, 0);
    veld::AnimationFactory factory;
    const Path path(view.posture.cx, view.posture.cy);
    std::vector<veld::Coord3D<double>> points(kPathPoints);
    for (int i = 0; i < kPathPoints; ++i) points[i] = {path.x[i], path.y[i], 0.0};
    for (int i = 0; i < kAnimations; ++i) {
      auto item = vitrel::MakeSmart<veld::MapOverlayItemProxyOf<veld::MapPointOverlayItem>>(i, true);
      item->impl()->setOwner(overlay->getImpl());
      item->impl()->setPosition({view.posture.cx + i, view.posture.cy + i, 0.0}, veld::kOverlayCoordWorld20, false);
      items.push_back(item);
      vitrel::SmartPtr<veld::AnimationBase> animation;
      switch (i % 3) {
        case 0:
          animation = factory.createAlpha(kNeverEndsMs, ::Animation::kInterpolatorLinear, 0.0, 1.0).animation;
          break;
        case 1:
          animation =
              factory.createZoomScale(kNeverEndsMs, ::Animation::kInterpolatorAccelerateDecelerate, 0, 1.0, 2.0, 1.0f)
                  .animation;
          break;
        default: {
          veld::AnimationPath move;
          move.build(points.data(), kPathPoints, true);
          move.duration = kNeverEndsMs;
          animation = vitrel::MakeSmart<veld::AnimationOverlayPathMove>(Curve(::Animation::kInterpolatorLinear),
                                                                        std::move(move));
          break;
        }
      }
      // Each animation drives its own item (the chain's user data is the
      // head's item; the members are bound to theirs).
      static_cast<veld::OverlayAnimation*>(animation.Get())->setTarget(item.Get());
      if (i % kChainLength == 0) {
        heads.push_back(animation);
      } else {
        heads.back()->append(veld::MapAnimationWrap{animation, 0});
      }
    }
  }
  ~Scene() {
    for (auto& item : items) item->impl()->setOwner(nullptr);
    overlay->setMapView(nullptr);
  }
  void frame() {
    g_frameNow += kFrameMs;
    for (const vitrel::SmartPtr<veld::AnimationBase>& head : heads) head->doAnimation(0, nullptr);
  }
};

void BM_ChainedAnimationsFrame(benchmark::State& state) {
  // 0: no logger; 1: a logger, step lines below the level; 2: a logger
  // that takes every step line.
  const int64_t mode = state.range(0);
  NullLogger sink;
  vitrel::SetLogger(mode != 0 ? &sink : nullptr);
  veld::SetAnimationLogLevel(mode == 2 ? veld::kMapLogInfo : veld::kMapLogWarn);
  veld::SetAnimationClock(&FrameNow);
  Scene scene;
  scene.frame();  // every animation starts
  if (scene.view.requests == 0) state.SkipWithError("no frame was asked for");
  const uint64_t before = benchalloc::AllocationCount();
  for (auto _ : state) {
    scene.frame();
    benchmark::DoNotOptimize(scene.items.data());
  }
  const uint64_t allocations = benchalloc::AllocationCount() - before;
  for (const vitrel::SmartPtr<veld::AnimationBase>& head : scene.heads) {
    if (head->isAllEnd()) state.SkipWithError("an animation ended while measured");
  }
  veld::SetAnimationClock(nullptr);
  veld::SetAnimationLogLevel(veld::kMapLogInfo);
  vitrel::SetLogger(nullptr);
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ChainedAnimationsFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// What the plain loop writes per animation.
struct Item {
  double alpha = 0.0;
  double scale[3] = {1.0, 1.0, 1.0};
  double position[2] = {0.0, 0.0};
};

// The same curves, values and path look-ups in one loop.
void BM_PlainInterpolationFrame(benchmark::State& state) {
  Path path;
  std::vector<Item> items(kAnimations);
  std::unique_ptr<::Animation::Interpolator, void (*)(::Animation::Interpolator*)> linear(
      veld::CreateInterpolator(Curve(::Animation::kInterpolatorLinear)), veld::DestroyInterpolator);
  std::unique_ptr<::Animation::Interpolator, void (*)(::Animation::Interpolator*)> smooth(
      veld::CreateInterpolator(Curve(::Animation::kInterpolatorAccelerateDecelerate)), veld::DestroyInterpolator);
  int64_t now = kFrameMs;
  for (auto _ : state) {
    now += kFrameMs;
    const float t = static_cast<float>(static_cast<double>(now) / kNeverEndsMs);
    for (int i = 0; i < kAnimations; ++i) {
      Item& item = items[i];
      switch (i % 3) {
        case 0:
          item.alpha = 0.0 + (1.0 - 0.0) * linear->getInterpolation(t);
          break;
        case 1: {
          const double e = smooth->getInterpolation(t);
          for (int k = 0; k < 3; ++k) item.scale[k] = 1.0 + (2.0 - 1.0) * e;
          break;
        }
        default:
          path.at(linear->getInterpolation(t), item.position);
          break;
      }
    }
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_PlainInterpolationFrame)->Unit(benchmark::kMicrosecond);

class AnimationStepReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* off = Find("BM_ChainedAnimationsFrame", "0");
    const benchsummary::RunFigures* on = Find("BM_ChainedAnimationsFrame", "1");
    const benchsummary::RunFigures* lines = Find("BM_ChainedAnimationsFrame", "2");
    const benchsummary::RunFigures* plain = Find("BM_PlainInterpolationFrame");
    if (off == nullptr || on == nullptr || lines == nullptr || plain == nullptr) return;
    const double* offAllocs = off->counter("allocs_per_frame");
    const double* onAllocs = on->counter("allocs_per_frame");
    char line[256];
    // CPU times per iteration are in microseconds (the benchmarks' unit).
    snprintf(line, sizeof line,
             "overlay animations, 1000 chained, logger off: %.4f ms per frame, %.0f allocations per frame\n",
             off->cpu_time / 1000.0, offAllocs != nullptr ? *offAllocs : -1.0);
    out << line;
    snprintf(line, sizeof line,
             "overlay animations, 1000 chained, logger on: %.4f ms per frame, %.0f allocations per frame\n",
             on->cpu_time / 1000.0, onAllocs != nullptr ? *onAllocs : -1.0);
    out << line;
    snprintf(line, sizeof line, "overlay animations, 1000 chained, every step line logged: %.4f ms per frame\n",
             lines->cpu_time / 1000.0);
    out << line;
    snprintf(line, sizeof line, "overlay animations, plain loop: %.4f ms per frame; base at %.2fx its time\n",
             plain->cpu_time / 1000.0, plain->cpu_time > 0 ? off->cpu_time / plain->cpu_time : 0.0);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  AnimationStepReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
