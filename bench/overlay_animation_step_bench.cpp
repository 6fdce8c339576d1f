// One logic frame of 1,000 overlay animations held in chains (alpha, scale
// and path-move kinds over the animation base, each with its easing curve),
// stepped once per frame without an engine logger, with one while the step
// lines lie below the set level (a release configuration: the figure shows
// what the level check costs), and with one that takes every step line,
// against the same interpolations written by a plain loop. The heap
// allocations of the stepped frames are counted: the step allocates nothing.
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
#include "render/base/engine_types.h"

namespace {

constexpr int kAnimations = 1000;
constexpr int kChainLength = 10;  // 100 chains
// The run time given to each animation. At 16 ms a frame it takes 62.5 million frames to pass, so
// progress stays near zero while measuring: the path look-up needs over 4 million frames to leave
// the first of its 15 segments.
constexpr int32_t kNeverEndsMs = 1000000000;
constexpr int kPathPoints = 16;
constexpr int64_t kFrameMs = 16;

// The clock is a plain function pointer without a context argument, so the time it returns has to
// be a global. It is not reset between runs: a later scene starts from the time the earlier one
// reached.
int64_t g_frameNow = 0;
int64_t FrameNow() { return g_frameNow; }

struct Item {
  double alpha = 0.0;
  double scale[3] = {1.0, 1.0, 1.0};
  double position[2] = {0.0, 0.0};
};

// A polyline with its cumulative lengths; positions are looked up by the
// travelled fraction of the whole length.
struct Path {
  double x[kPathPoints];
  double y[kPathPoints];
  double length[kPathPoints];
  Path() {
    for (int i = 0; i < kPathPoints; ++i) {
      x[i] = i * 100.0;
      y[i] = (i % 2) * 50.0;
      // Each segment is hypot(100, 50), about 111.80 long, so the last entry, the whole length, is
      // about 1677.05.
      length[i] = i == 0 ? 0.0 : length[i - 1] + hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
    }
  }
  void at(double fraction, double* out) const {
    const double d = fraction * length[kPathPoints - 1];
    int lo = 0;
    int hi = kPathPoints - 1;
    // Narrows to the segment holding d, keeping hi above lo. For fraction 0.5, d is about 838.5:
    // mid 7 raises lo to 7, then mids 11, 9 and 8 lower hi to 8. Halfway along that segment gives
    // (750, 25). A fraction outside 0..1 ends in the first or last segment and is extrapolated
    // along it.
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      if (length[mid] <= d) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    const double span = length[hi] - length[lo];
    // Two equal neighbouring points would make the span zero; the first of them is then taken
    // instead of dividing by zero.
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

class AlphaKind : public veld::AnimationBase {
 public:
  explicit AlphaKind(Item* item) : AnimationBase(kNeverEndsMs, Curve(::Animation::kInterpolatorLinear)), m_item(item) {}

 protected:
  void onDoAnimation(void*, double t) override {
    // The start value is read from the item once, on the first step. Reading it again later would
    // take the already moved alpha as the start, and the curve would no longer run from the
    // original value.
    if (!m_started) {
      m_value.set(getInterpolator(), m_item->alpha, 1.0);
      m_started = true;
    }
    m_item->alpha = m_value.value(isReversedNow(), t);
  }

 private:
  // Not owned: points into Scene::items, which must neither be resized nor go away while the
  // animation can still be stepped.
  Item* m_item;
  veld::AnimatedValue m_value;
  bool m_started = false;
};

class ScaleKind : public veld::AnimationBase {
 public:
  explicit ScaleKind(Item* item)
      : AnimationBase(kNeverEndsMs, Curve(::Animation::kInterpolatorAccelerateDecelerate)), m_item(item) {}

 protected:
  void onDoAnimation(void*, double t) override {
    if (!m_started) {
      // Each axis keeps its own start value and is evaluated separately, while the plain loop
      // reads the curve once and uses the result for all three.
      for (int i = 0; i < 3; ++i) m_values[i].set(getInterpolator(), m_item->scale[i], 2.0);
      m_started = true;
    }
    for (int i = 0; i < 3; ++i) m_item->scale[i] = m_values[i].value(isReversedNow(), t);
  }

 private:
  Item* m_item;
  veld::AnimatedValue m_values[3];
  bool m_started = false;
};

class PathKind : public veld::AnimationBase {
 public:
  PathKind(Item* item, const Path* path)
      : AnimationBase(kNeverEndsMs, Curve(::Animation::kInterpolatorLinear)), m_item(item), m_path(path) {}

 protected:
  void onDoAnimation(void*, double t) override {
    if (!m_started) {
      // What is animated here is the travelled fraction of the path, not a coordinate; the path
      // turns it into both coordinates.
      m_value.set(getInterpolator(), 0.0, 1.0);
      m_started = true;
    }
    m_path->at(m_value.value(isReversedNow(), t), m_item->position);
  }

 private:
  Item* m_item;
  const Path* m_path;
  veld::AnimatedValue m_value;
  bool m_started = false;
};

// Discards every line (the per-step lines never reach it at release level).
struct NullLogger : vitrel::EngineLogger {
  // The arguments are dropped unformatted, so the mode that takes every line measures making the
  // call, without any output.
  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char*, ...) override {}
};

// The animations hold raw pointers to the path and the items. These are declared before the heads
// so that they are destroyed after them, and the items get their full size at once so that no
// address changes.
struct Scene {
  Path path;
  std::vector<Item> items = std::vector<Item>(kAnimations);
  std::vector<vitrel::SmartPtr<veld::AnimationBase>> heads;

  Scene() {
    for (int i = 0; i < kAnimations; ++i) {
      vitrel::SmartPtr<veld::AnimationBase> animation;
      // The plain loop picks its work by the same remainder, so both do 334 alpha, 333 scale and
      // 333 path steps a frame.
      switch (i % 3) {
        case 0:
          animation = vitrel::MakeSmart<AlphaKind>(&items[i]);
          break;
        case 1:
          animation = vitrel::MakeSmart<ScaleKind>(&items[i]);
          break;
        default:
          animation = vitrel::MakeSmart<PathKind>(&items[i], &path);
          break;
      }
      // Items 0, 10, 20 and so on each start a chain; the nine after each are appended to that
      // head, so stepping the 100 heads drives all 1,000.
      if (i % kChainLength == 0) {
        heads.push_back(animation);
      } else {
        heads.back()->append(veld::MapAnimationWrap{animation, 0});
      }
    }
  }
  void frame() {
    // Time moves before any head is stepped, so all chains of a frame see the same time.
    g_frameNow += kFrameMs;
    for (const vitrel::SmartPtr<veld::AnimationBase>& head : heads) head->doAnimation(0, nullptr);
  }
};

void BM_ChainedAnimationsFrame(benchmark::State& state) {
  // 0: no logger; 1: a logger, step lines below the level; 2: a logger
  // that takes every step line.
  const int64_t mode = state.range(0);
  NullLogger sink;
  // The sink lives on this function's stack, so the logger has to be unset again before returning.
  vitrel::SetLogger(mode != 0 ? &sink : nullptr);
  veld::SetAnimationLogLevel(mode == 2 ? veld::kMapLogInfo : veld::kMapLogWarn);
  veld::SetAnimationClock(&FrameNow);
  Scene scene;
  // Start values are latched in this frame, outside both the timing and the allocation count.
  scene.frame();  // every animation starts
  const uint64_t before = benchalloc::AllocationCount();
  for (auto _ : state) {
    scene.frame();
    benchmark::DoNotOptimize(scene.items.data());
  }
  // Taken right after the loop, so that the checks and counters below are not counted.
  const uint64_t allocations = benchalloc::AllocationCount() - before;
  for (const vitrel::SmartPtr<veld::AnimationBase>& head : scene.heads) {
    // An ended animation would no longer stand for a full step, so the run is reported as an error
    // instead of a figure.
    if (head->isAllEnd()) state.SkipWithError("an animation ended while measured");
  }
  veld::SetAnimationClock(nullptr);
  veld::SetAnimationLogLevel(veld::kMapLogInfo);
  vitrel::SetLogger(nullptr);
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ChainedAnimationsFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same curves, values and path look-ups in one loop.
void BM_PlainInterpolationFrame(benchmark::State& state) {
  Path path;
  std::vector<Item> items(kAnimations);
  // The interpolators go back through DestroyInterpolator, hence the function as deleter.
  std::unique_ptr<::Animation::Interpolator, void (*)(::Animation::Interpolator*)> linear(
      veld::CreateInterpolator(Curve(::Animation::kInterpolatorLinear)), veld::DestroyInterpolator);
  std::unique_ptr<::Animation::Interpolator, void (*)(::Animation::Interpolator*)> smooth(
      veld::CreateInterpolator(Curve(::Animation::kInterpolatorAccelerateDecelerate)), veld::DestroyInterpolator);
  int64_t now = kFrameMs;
  for (auto _ : state) {
    now += kFrameMs;
    // Divided as double, since an integer division would give 0 until the whole duration had
    // passed; 32 ms gives 3.2e-8.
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
    // If a filter leaves out one of the four runs, no summary is printed at all.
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
    // The ratio uses the run without a logger: 300 against 150 microseconds prints 2.00x, and a
    // plain time of zero prints 0.00x.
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
