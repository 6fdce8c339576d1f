// One logic-frame update of a view's animation controller with 10 running
// template animations, and the cost of the easing curves they evaluate.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <vector>

#include "map_modules/base_api/animation/interpolator.h"
#include "map_modules/base_api/animation/map_animation_manager.h"
#include "map_modules/base_api/animation/template_animation_kinds.h"
#include "map_modules/components/animation_attribute.h"

namespace {

// About 11.6 days, and still within int32_t, whose limit is 2147483647.
constexpr int32_t kAnimBenchDuration = 1000000000;  // ms: nothing ends while measured

class AnimBenchObserver : public Animation::IMapAnimationEventObserver {
 public:
  // Adds the event's type value rather than one per event, so count is a sum of types, not a
  // number of events.
  void onEvent(const MapAnimationEvent& event) override { count += event.eventType; }
  int64_t count = 0;
};

// The scene of one view: the posture's four camera attributes driven by a
// zoom (with pivot) and a rotation, plus eight element animations that each
// move a scalar and a screen point of their own.
struct AnimBenchScene {
  veld::AnimationAttributeSet posture;
  // Two attributes per element animation, the scalar's and then the point's, so that no two of
  // these animations write to the same target.
  std::vector<vitrel::SmartPtr<veld::AnimationAttribute>> own;
  vitrel::SmartPtr<Animation::MapAnimationController> controller =
      vitrel::MakeSmart<Animation::MapAnimationController>();

  // From two upwards, the first two animations are the camera's and the rest are elements: 10
  // gives 2 and 8, 2 gives the camera pair alone. With 1 there is a single element animation, and
  // with 0 the controller stays empty.
  explicit AnimBenchScene(int running) {
    Animation::AttributeList camera;
    for (int32_t key : {veld::kAnimAttrKeyTransform, veld::kAnimAttrKeyZoom, veld::kAnimAttrKeyProjectionCenter,
                        veld::kAnimAttrKeyPivot}) {
      camera.push_back(posture.FindOrCreate(key));
    }
    // Shared by both groups, so ids stay distinct: 10 animations get 1 to 10.
    uint32_t id = 1;
    if (running >= 2) {
      TemplateAnimationParam param;
      param.attributes = camera;
      TemplateAnimationValues values;
      values.duration = kAnimBenchDuration;
      values.startZoom = 10.0;
      values.endZoom = 16.0;
      values.pivot[0] = 400.0;
      values.pivot[1] = 300.0;
      param.id = id++;
      param.kind = kTemplateKindCameraZoom;
      controller->add(CreateTemplateAnimation(param, values).Get());
      // A fresh set of values keeps the zoom range and pivot out of the rotation, while param is
      // reused so that both drive the same camera attributes.
      TemplateAnimationValues turn;
      turn.duration = kAnimBenchDuration;
      turn.startRoll = 10.0;
      turn.endRoll = 300.0;
      param.id = id++;
      param.kind = kTemplateKindCameraRotate;
      controller->add(CreateTemplateAnimation(param, turn).Get());
      running -= 2;
    }
    for (int i = 0; i < running; ++i) {
      auto animation = vitrel::MakeSmart<TemplateAnimation>();
      animation->setId(id++);
      animation->setElementType(kAnimationElementSecond);
      auto scalar = vitrel::MakeSmart<Animation::ScalarTrack>(Animation::kTrackScalarA);
      scalar->setValues(0.0f, 1.0f);
      scalar->setDuration(kAnimBenchDuration);
      vitrel::SmartPtr<Animation::Interpolator> curve =
          Animation::createInterpolator(Animation::kInterpolatorUnitBezier);
      scalar->setCurve(curve.Get());
      auto point = vitrel::MakeSmart<Animation::ScreenPointTrack>(Animation::kTrackProjectionCenter);
      point->setValues(0.0f, 0.0f, 500.0f, 800.0f);
      point->setDuration(kAnimBenchDuration);
      animation->addTrack(scalar.Get());
      animation->addTrack(point.Get());
      own.push_back(vitrel::MakeSmart<veld::AnimationAttribute>(veld::kAnimAttrKeyScalarA));
      own.push_back(vitrel::MakeSmart<veld::AnimationAttribute>(veld::kAnimAttrKeyProjectionCenter));
      // The two attributes just pushed: for the fourth animation own holds 8, so these are entries
      // 6 and 7.
      animation->setAttributes(Animation::AttributeList{own[own.size() - 2], own.back()});
      // Comes after the tracks have their values, durations and curve and the animation has its
      // attributes.
      animation->startTracks();
      controller->add(animation.Get());
    }
    controller->update();  // picks them all up
  }
};

void BM_AnimationControllerUpdate(benchmark::State& state) {
  AnimBenchScene scene(static_cast<int>(state.range(0)));
  AnimBenchObserver observer;
  scene.controller->addObserver(&observer);
  // A scene with fewer animations than asked for would report too low a time under this argument's
  // name.
  if (scene.controller->getManager()->size() != static_cast<size_t>(state.range(0))) {
    state.SkipWithError("animations did not start");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.controller->update());
  }
  // An animation that ended early would have made the later updates cheaper, so the result is
  // marked as an error.
  if (scene.controller->getManager()->size() != static_cast<size_t>(state.range(0))) {
    state.SkipWithError("an animation ended while measured");
  }
  scene.controller->removeObserver(&observer);
  state.counters["animations"] = static_cast<double>(state.range(0));
}
// The full load, the camera pair alone, and the cost of an update with nothing running.
BENCHMARK(BM_AnimationControllerUpdate)->Arg(10)->Arg(2)->Arg(0);

void BM_InterpolatorEvaluate(benchmark::State& state) {
  vitrel::SmartPtr<Animation::Interpolator> curve = Animation::createInterpolator(static_cast<int32_t>(state.range(0)));
  float x = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curve->getInterpolation(x));
    // The step is 1/1024, exact in binary, so x reaches 1.0 without rounding error and the curve
    // is evaluated at both ends: 1025 samples, then back to 0.
    x += 0.0009765625f;
    if (x > 1.0f) x = 0.0f;
  }
}
BENCHMARK(BM_InterpolatorEvaluate)->Arg(1)->Arg(8)->Arg(11)->Arg(13);

// The temporary curve is released within the iteration, so the time covers its destruction as well
// as its creation.
void BM_TableCurveConstruction(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(Animation::createInterpolator(Animation::kInterpolatorTableBezier));
  }
}
BENCHMARK(BM_TableCurveConstruction);

}  // namespace

BENCHMARK_MAIN();
