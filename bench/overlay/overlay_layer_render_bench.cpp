// One render pass of the overlay layer's peer (render type 1: levels 4, 7
// and 8) over 1,000 and 10,000 overlays of mixed kinds in a real overlay
// container: before any z change (the draw levels are walked each pass, the
// container keeps its order) and after a Java update reported a z-index
// change (each pass also has the container re-sort). The peer's overlays
// draw nothing, so the figures are the peer's and the container's own cost.
// After the table: the time per pass at 1,000 overlays beside the goal.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <string>

#include "OrvoCommon/gl_overlay_container.h"
#include "bench/summary_reporter.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/engine/library_load.h"
#include "jni/overlay/native_gl_overlay_layer.h"

namespace {

constexpr double kRenderGoalMs = 0.2;
constexpr int32_t kRenderType = 1;
constexpr int32_t kUpperZ = 100;
constexpr int32_t kLowerZ = 10;
constexpr int32_t kZSpread = 200;
const char* const kKinds[] = {"PolylineOptions", "MarkerOptions", "PolygonOptions", "CircleOptions",
                              "GroundOverlayOptions"};

// A Java options object whose update flags report a z-index change; null
// without a VM.
jobject ZChangeOptions(JNIEnv* env) {
  if (env == nullptr) return nullptr;
  jclass fixture = env->FindClass("com/tessarin/base/hostkit/FixtureOptions");
  if (fixture == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  jobject options = env->NewObject(fixture, env->GetMethodID(fixture, "<init>", "(Ljava/lang/String;)V"),
                                   env->NewStringUTF("PolylineOptions"));
  jobject flags = env->CallObjectMethod(
      options, env->GetMethodID(fixture, "getUpdateFlags", "()Lcom/orvo/api/maps/model/BaseOptions$BaseUpdateFlags;"));
  if (env->ExceptionCheck() || flags == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  env->SetBooleanField(flags, env->GetFieldID(env->GetObjectClass(flags), "zIndexUpdate", "Z"), JNI_TRUE);
  return options;
}

void RunRender(benchmark::State& state, bool afterZChange) {
  const int count = static_cast<int>(state.range(0));
  GLOverlayContainer container(nullptr, nullptr);
  orvo_jni::NativeGlOverlayLayer peer(1, &container, nullptr);
  for (int i = 0; i < count; ++i) {
    const std::string id = std::to_string(i);
    peer.CreateOverlayOfType(id, kKinds[i % 5], nullptr);
    peer.FindOptions(id)->SetZIndex((i * 37) % kZSpread - kZSpread / 4);
  }
  if (afterZChange) {
    JNIEnv* env = orvo_jni::getJniEnv();
    jobject options = ZChangeOptions(env);
    if (options == nullptr) {
      state.SkipWithError("no Java VM with the fixture options");
      return;
    }
    // One overlay moves to the top; the update reports the change.
    peer.FindOptions("0")->SetZIndex(kZSpread);
    peer.UpdateOverlay("0", &options);
    env->DeleteLocalRef(options);
  }
  peer.Render(kRenderType, kUpperZ, kLowerZ, false, false);
  for (auto _ : state) benchmark::DoNotOptimize(peer.Render(kRenderType, kUpperZ, kLowerZ, false, false));
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_Render(benchmark::State& state) { RunRender(state, false); }
void BM_RenderAfterZChange(benchmark::State& state) { RunRender(state, true); }

constexpr int kRepetitions = 5;
BENCHMARK(BM_Render)
    ->Arg(1000)
    ->Arg(10000)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderAfterZChange)
    ->Arg(1000)
    ->Arg(10000)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

class RenderReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[200];
    const struct {
      const char* function;
      const char* label;
    } rows[] = {{"BM_Render", "before a z change"}, {"BM_RenderAfterZChange", "after a z change"}};
    for (const auto& row : rows) {
      for (const char* args : {"1000", "10000"}) {
        const benchsummary::RunFigures* run = Find(row.function, args);
        if (run == nullptr) continue;
        const double ms = run->cpu_time / 1000.0;  // microseconds per pass
        const bool goal = std::string(args) == "1000";
        snprintf(line, sizeof(line), "overlay layer render, %s overlays, %s: %.4f ms%s%s\n", args, row.label, ms,
                 goal ? " (goal <= 0.2 ms) " : "", goal ? (ms <= kRenderGoalMs ? "met" : "MISSED") : "");
        out << line;
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  RenderReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter, [] {
    JavaVM* vm = devkit::StartTestJvm(false);
    if (vm == nullptr || orvo_jni::loadRuntime(vm) != orvo_jni::kJniVersion)
      fprintf(stderr, "overlay_layer_render_bench: no Java VM; the z change runs are skipped\n");
  });
}
