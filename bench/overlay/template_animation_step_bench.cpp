// 200 element template animations (scale and alpha with an overshooting
// scale, the same with a Bezier scale, and movement along a path) built
// through the template animation factory and stepped once per logic frame
// by a view's animation controller, against the same interpolations written
// as one plain loop.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>

#include <cstdio>
#include <ostream>
#include <vector>

#include "bench/summary_reporter.h"
#include "map_modules/base_api/animation/interpolator.h"
#include "map_modules/base_api/animation/map_animation_manager.h"
#include "map_modules/base_api/animation/template_animation_factory.h"
#include "map_modules/components/animation_attribute.h"

namespace {

constexpr int kAnimations = 200;
constexpr int kPathPoints = 16;
// At 16 ms a frame this lasts 62.5 million frames, so that no animation should finish and drop out
// while being timed.
constexpr int32_t kNeverEndsMs = 1000000000;
constexpr int64_t kFrameMs = 16;

// Simulated time, advanced by the benchmark loop. The values computed therefore depend on the
// frame number and not on the speed of the machine.
int64_t g_nowMs = 0;
int64_t BenchClock() { return g_nowMs; }

// A zigzag with 15 equal segments of about 111.8. The template and the plain benchmark both take
// their path from here, so they walk the same shape.
std::vector<TemplatePathPoint> PathPoints() {
  std::vector<TemplatePathPoint> points;
  for (int i = 0; i < kPathPoints; ++i) {
    points.push_back({i * 100.0, (i % 2) * 50.0, 0.0});
  }
  return points;
}

struct Scene {
  // Three attributes for each animation, 600 in all. Being declared before the controller, they
  // are destroyed after it.
  std::vector<vitrel::SmartPtr<veld::AnimationAttribute>> outputs;
  vitrel::SmartPtr<Animation::MapAnimationController> controller =
      vitrel::MakeSmart<Animation::MapAnimationController>();

  Scene() {
    ScaleAlphaRecord scale;
    scale.header.duration = kNeverEndsMs;
    scale.scaleFrom = 0.5f;
    scale.scaleTo = 1.0f;
    scale.alphaFrom = 0.0f;
    scale.alphaTo = 1.0f;
    PathRecord path;
    path.header.duration = kNeverEndsMs;
    path.arcLength = true;
    path.points = PathPoints();
    // The order matters: BM_PlainInterpolationFrame picks its curve by the same i % 3. Of 200
    // animations, 67 fall to each scale kind and 66 to the path.
    static const int32_t kKinds[3] = {kTemplateKindElementScale, kTemplateKindElementScaleEase, kTemplateKindPath};
    for (int i = 0; i < kAnimations; ++i) {
      TemplateAnimationDesc desc;
      desc.id = static_cast<uint32_t>(i + 1);
      desc.kind = kKinds[i % 3];
      desc.elementType = kAnimationElementSecond;
      for (int32_t key : {veld::kAnimAttrKeyState, veld::kAnimAttrKeyTransform, veld::kAnimAttrKeyScalarA}) {
        outputs.push_back(vitrel::MakeSmart<veld::AnimationAttribute>(key));
        desc.outputs.push_back(outputs.back());
      }
      // Both scale kinds share one record. The casts to the common base are needed because the two
      // record types give the conditional no type of its own.
      const TemplateAnimationRecord* record = desc.kind == kTemplateKindPath
                                                  ? static_cast<const TemplateAnimationRecord*>(&path)
                                                  : static_cast<const TemplateAnimationRecord*>(&scale);
      controller->add(BuildTemplateAnimation(desc, record).Get());
    }
    controller->update();  // picks them all up
  }
};

void BM_TemplateAnimationsFrame(benchmark::State& state) {
  // The clock is installed and zeroed before the scene is built, because the scene's constructor
  // already runs an update. The library may call this function several times with growing
  // iteration counts, and g_nowMs keeps its value between calls.
  Animation::SetAnimationClock(&BenchClock);
  g_nowMs = 0;
  Scene scene;
  // With fewer than 200 animations running, the time per frame would look too good, so the run is
  // marked as failed. The same count is checked again after the loop.
  if (scene.controller->getManager()->size() != static_cast<size_t>(kAnimations)) {
    state.SkipWithError("animations did not start");
    Animation::SetAnimationClock(nullptr);
    return;
  }
  for (auto _ : state) {
    g_nowMs += kFrameMs;
    benchmark::DoNotOptimize(scene.controller->update());
  }
  if (scene.controller->getManager()->size() != static_cast<size_t>(kAnimations)) {
    state.SkipWithError("an animation ended while measured");
  }
  Animation::SetAnimationClock(nullptr);
}
BENCHMARK(BM_TemplateAnimationsFrame)->Unit(benchmark::kMicrosecond);

struct Item {
  double scale[3] = {1.0, 1.0, 1.0};
  float alpha = 0.0f;
  double position[3] = {0.0, 0.0, 0.0};
  // Path cursor that moves forward and is kept between frames, so a look-up does not search from
  // the start.
  size_t segment = 0;
};

// The same curves, values and path look-ups in one loop.
void BM_PlainInterpolationFrame(benchmark::State& state) {
  const std::vector<TemplatePathPoint> points = PathPoints();
  std::vector<double> lengths(points.size(), 0.0);
  for (size_t i = 1; i < points.size(); ++i) {
    const double dx = points[i].x - points[i - 1].x, dy = points[i].y - points[i - 1].y;
    lengths[i] = lengths[i - 1] + sqrt(dx * dx + dy * dy);
  }
  // The total sits in the last element, which is divided last, so the earlier ones still see it
  // whole. The results run from 0 to 1 in steps of about 1/15.
  for (double& l : lengths) l /= lengths.back();
  std::vector<Item> items(kAnimations);
  Animation::OvershootInterpolator overshoot(2.0f);
  Animation::CubicBezierInterpolator bezier(0.33f, 0.1f, 0.4f, 1.0f);
  int64_t now = 0;
  for (auto _ : state) {
    now += kFrameMs;
    // Computed from the integer time and not summed up, so float error does not grow with the
    // frame count. The first frame gives 1.6e-8.
    const float t = static_cast<float>(static_cast<double>(now) / kNeverEndsMs);
    for (int i = 0; i < kAnimations; ++i) {
      Item& item = items[static_cast<size_t>(i)];
      if (i % 3 != 2) {
        const double e = (i % 3 == 0 ? overshoot.getInterpolation(t) : bezier.getInterpolation(t));
        for (double& s : item.scale) s = 0.5 + (1.0 - 0.5) * e;
        item.alpha = t;
      } else {
        while (item.segment + 2 < points.size() && lengths[item.segment + 1] < t) ++item.segment;
        // The cursor stops at 14 for 16 points, so k + 1 stays within the arrays. The first
        // segment ends near t = 1/15, about 4.17 million frames in; shorter runs stay in segment
        // 0.
        const size_t k = item.segment;
        const double u = (t - lengths[k]) / (lengths[k + 1] - lengths[k]);
        item.position[0] = points[k].x + (points[k + 1].x - points[k].x) * u;
        item.position[1] = points[k].y + (points[k + 1].y - points[k].y) * u;
        item.position[2] = points[k].z + (points[k + 1].z - points[k].z) * u;
      }
    }
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_PlainInterpolationFrame)->Unit(benchmark::kMicrosecond);

class TemplateStepReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* frame = Find("BM_TemplateAnimationsFrame");
    const benchsummary::RunFigures* plain = Find("BM_PlainInterpolationFrame");
    // The comparison needs both runs; if a filter leaves one out, nothing is printed.
    if (frame == nullptr || plain == nullptr) return;
    char line[256];
    // CPU times per iteration are in microseconds (the benchmarks' unit).
    snprintf(line, sizeof line, "template animations, 200 element kinds: %.4f ms per frame\n",
             frame->cpu_time / 1000.0);
    out << line;
    // A plain time of zero prints a ratio of 0.00 in place of a division by zero. The count of 200
    // in the line above is fixed text and has to follow kAnimations.
    snprintf(line, sizeof line, "template animations, plain loop: %.4f ms per frame; stepped at %.2fx its time\n",
             plain->cpu_time / 1000.0, plain->cpu_time > 0 ? frame->cpu_time / plain->cpu_time : 0.0);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  TemplateStepReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
