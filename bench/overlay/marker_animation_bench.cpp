// One draw of the overlay layer's top level with 1,000 markers, each
// running a repeating animation whose easing is a Java Interpolator (one
// Java call per marker per frame), stepped on the drawing thread as the
// layer's render pass does it. For comparison the same markers with the
// engine's own easing. After the table: the time per frame with Java
// easing beside the goal.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <string>

#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_overlay_animation_kinds.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/engine/library_load.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/overlay/overlay_animation_builder.h"
#include "jni/values/java_ref_holders.h"

namespace {

constexpr double kFrameGoalMs = 1.0;
constexpr int kMarkers = 1000;
constexpr int32_t kTopRenderType = 2;  // the level markers draw in
constexpr int64_t kRunMs = 2000;

// Both benchmarks share this body, so their difference is the cost of the easing alone. The
// markers are built once before timing starts, and the timed loop then only redraws them.
void RunFrames(benchmark::State& state, bool javaEasing) {
  // The peer holds a pointer to the container, so the container is declared first and destroyed
  // last.
  GLOverlayContainer container(nullptr, nullptr);
  orvo_jni::NativeGlOverlayLayer peer(1, &container, nullptr);
  orvo_jni::GlobalRefHolder interpolator;
  if (javaEasing) {
    JNIEnv* env = orvo_jni::getJniEnv();
    jclass cls = env != nullptr ? env->FindClass("com/tessarin/base/hostkit/SquareInterpolator") : nullptr;
    if (cls == nullptr) {
      // A failed FindClass leaves a Java exception pending, and most JNI calls are not allowed
      // until it is cleared.
      if (env != nullptr) env->ExceptionClear();
      state.SkipWithError("no Java VM with the test interpolator");
      return;
    }
    jobject made = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
    interpolator = orvo_jni::GlobalRefHolder(made);
    // This native frame does not return to Java between the runs, so local references would pile
    // up unless deleted by hand.
    env->DeleteLocalRef(made);
    env->DeleteLocalRef(cls);
  }
  for (int i = 0; i < kMarkers; ++i) {
    const std::string id = std::to_string(i);
    peer.CreateOverlayOfType(id, "MarkerOptions", nullptr);
    auto* marker = dynamic_cast<GLMarkerOverlay*>(peer.FindOverlay(id));
    auto set = std::make_shared<GLAnimationSet>(false);
    auto fade = std::make_shared<GLAlphaAnimation>(0.0f, 1.0f);
    // The arguments differ per marker: marker 3 gets 3000.0 and 1500.0, marker 0 gets zeros.
    auto move = std::make_shared<GLTranslateAnimation>(1000.0 * i, 500.0 * i);
    // The casts give both list elements one type; without them the braced list has no common type
    // to deduce and the loop does not compile.
    for (const auto& child :
         {std::static_pointer_cast<GLOverlayAnimation>(fade), std::static_pointer_cast<GLOverlayAnimation>(move)}) {
      child->setDuration(kRunMs);
      child->setRepeatCount(-1);
      child->setRepeatMode(kAnimationRepeatReverse);
      // Each child gets its own wrapper around the one shared Java object, so 1,000 markers make
      // 2,000 wrappers.
      if (javaEasing) child->setInterpolator(std::make_shared<orvo_jni::JavaInterpolator>(interpolator));
    }
    set->addAnimation(fade);
    set->addAnimation(move);
    set->setRepeatCount(-1);
    marker->SetAnimation(set);
    marker->StartAnimation();
  }
  // One draw outside the timed loop keeps the cost of the first frame out of the figures.
  peer.Render(kTopRenderType, 0, 0, true, true);
  for (auto _ : state) benchmark::DoNotOptimize(peer.Render(kTopRenderType, 0, 0, true, true));
  // An iteration counts as 1,000 items, so the reported rate is markers per second, not frames.
  state.SetItemsProcessed(state.iterations() * kMarkers);
}

void BM_FrameJavaEasing(benchmark::State& state) { RunFrames(state, true); }
void BM_FrameEngineEasing(benchmark::State& state) { RunFrames(state, false); }

constexpr int kRepetitions = 5;
BENCHMARK(BM_FrameJavaEasing)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameEngineEasing)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

class FrameReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[200];
    const benchsummary::RunFigures* java = Find("BM_FrameJavaEasing", "");
    const benchsummary::RunFigures* engine = Find("BM_FrameEngineEasing", "");
    if (java != nullptr) {
      // The benchmarks report in microseconds, so 850 becomes 0.85 ms and meets the goal. Changing
      // their Unit means changing this divisor too, here and in the engine line.
      const double ms = java->cpu_time / 1000.0;
      // The goal in the text is a literal: a new kFrameGoalMs changes the verdict but not the
      // printed "1 ms".
      snprintf(line, sizeof(line),
               "marker animations, 1000 markers, Java easing: %.4f ms per frame (goal <= 1 ms) %s\n", ms,
               ms <= kFrameGoalMs ? "met" : "MISSED");
      out << line;
    }
    if (engine != nullptr) {
      snprintf(line, sizeof(line), "marker animations, 1000 markers, engine easing: %.4f ms per frame\n",
               engine->cpu_time / 1000.0);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  FrameReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter, [] {
    JavaVM* vm = devkit::StartTestJvm(false);
    // The null test comes first, so loadRuntime only gets a real VM. A failure is only printed,
    // and the engine easing run needs no VM.
    if (vm == nullptr || orvo_jni::loadRuntime(vm) != orvo_jni::kJniVersion)
      fprintf(stderr, "marker_animation_bench: no Java VM; the Java easing run is skipped\n");
  });
}
