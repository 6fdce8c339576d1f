// One render pass of the overlay layer's peer (render type 1: levels 4, 7
// and 8) over 1,000 and 10,000 overlays of mixed kinds in a real overlay
// container: before any z change (the draw levels are walked each pass, the
// container keeps its order) and after a Java update reported a z-index
// change (each pass also has the container re-sort). The peer's overlays
// draw nothing, so the figures are the peer's and the container's own cost.
//
// Beneath it, a pass of the container alone over 1,000 and 10,000 overlays
// whose bounds half meet the view of a camera owner: taking the lock,
// re-sorting by level, z-index and sub-order (one overlay takes a new
// z-index and the order is marked dirty before every pass),
// copying the owner's camera state and testing each key's level and bounds;
// against std::stable_sort of the same (options, overlay) pairs with the
// same comparison plus a loop over them doing the same tests and draws, in
// the same run. Levels 1 to 9 and z-indexes 0 to 15 give many ties.
// After the table: the time per pass at 1,000 overlays beside the goal, and
// the container pass beside its reference.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "bench/bench_smoke.h"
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

constexpr int kPass = 2;
constexpr double kViewSide = 1.0e6;
constexpr double kViewFramePx = 1000.0;
constexpr int kLevels = 9;
constexpr int kZIndexes = 16;

// A fixed camera whose view is the square (0, 0)-(kViewSide, kViewSide).
orvo_owner_test::FlatView PassView() {
  orvo_owner_test::FlatView view(kViewSide / 2, kViewSide / 2, kViewFramePx, kViewSide / kViewFramePx);
  view.zoom = 15.0f;
  return view.AllMatrices(orvo_owner_test::kIdentityMatrix);
}

class PassCountingOverlay : public GLOverlay {
 public:
  void Draw() override { ++draws; }
  int64_t draws = 0;
};

struct Pair {
  GLOverlayOptions* options;
  GLOverlay* overlay;
};

// `count` overlays filed in a container, made once per size.
struct PassScene {
  explicit PassScene(int count) : container(&owner, nullptr) {
    container.SetListener(&listener);
    uint32_t seed = 0x9E3779B9u;
    for (int i = 0; i < count; ++i) {
      seed = seed * 1664525u + 1013904223u;
      auto o = std::make_unique<GLOverlayOptions>(orvo_common::kTypeMarker);
      o->SetLevel(1 + static_cast<int32_t>((seed >> 8) % kLevels));
      o->SetZIndex(static_cast<int32_t>((seed >> 16) % kZIndexes));
      const double x = (i % 2 == 0 ? 0.25 : 3.0) * kViewSide;  // half outside the view
      const double xy[] = {x, x, x + 100.0, x + 100.0};
      o->SetPoints(xy, 2, true);
      overlays.push_back(std::make_unique<PassCountingOverlay>());
      container.Add(o.get(), overlays.back().get());
      options.push_back(std::move(o));
    }
    container.SortedKeys();
  }
  orvo_owner_test::FlatViewOwner owner{PassView()};
  orvo_owner_test::NoOverlaysListener listener;
  GLOverlayContainer container;
  std::vector<std::unique_ptr<GLOverlayOptions>> options;
  std::vector<std::unique_ptr<PassCountingOverlay>> overlays;
};

PassScene& PassSceneOf(int count) {
  static PassScene* small = new PassScene(1000);
  static PassScene* large = new PassScene(10000);
  return count == 1000 ? *small : *large;
}

// Before every pass one overlay takes a new z-index, as a Java update does.
void MoveOne(PassScene& scene, size_t* next) {
  GLOverlayOptions* options = scene.options[*next % scene.options.size()].get();
  options->SetZIndex((options->GetZIndex() + 7) % kZIndexes);
  *next += 1;
}

void BM_ContainerPass(benchmark::State& state) {
  PassScene& scene = PassSceneOf(static_cast<int>(state.range(0)));
  size_t next = 0;
  for (auto _ : state) {
    MoveOne(scene, &next);
    scene.container.MarkDirty();
    benchmark::DoNotOptimize(scene.container.Draw(kPass));
  }
}

// The reference: the same pairs, kept in their last order like the
// container's, given the same z-index changes, stable-sorted with the same
// keys and tested with the same view, every pass.
void BM_StableSortAndLoop(benchmark::State& state) {
  PassScene& scene = PassSceneOf(static_cast<int>(state.range(0)));
  std::vector<Pair> pairs;
  for (GLOverlayOptions* o : scene.container.SortedKeys()) pairs.push_back({o, scene.container.Find(o)});
  const GLOverlayOptions::Rect view{0.0, 0.0, kViewSide, kViewSide};
  size_t next = 0;
  for (auto _ : state) {
    MoveOne(scene, &next);
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) {
      const GLOverlayOptions* a = x.options;
      const GLOverlayOptions* b = y.options;
      if (a->GetLevel() != b->GetLevel()) return a->GetLevel() < b->GetLevel();
      if (a->GetZIndex() != b->GetZIndex()) return a->GetZIndex() < b->GetZIndex();
      return a->GetSubOrder() < b->GetSubOrder();
    });
    int32_t drawn = 0;
    for (const Pair& p : pairs) {
      if (p.options->GetLevel() != kPass || !p.options->IntersectsView(view)) continue;
      p.overlay->Draw();
      ++drawn;
    }
    benchmark::DoNotOptimize(drawn);
  }
}

constexpr int kRepetitions = 5;
// 1,000 and 10,000 overlays; the smoke run takes 1,000 only.
void OverlayCounts(benchmark::internal::Benchmark* b) { benchsmoke::Sizes(b, {1000, 10000}); }
BENCHMARK(BM_Render)
    ->Apply(OverlayCounts)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderAfterZChange)
    ->Apply(OverlayCounts)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContainerPass)
    ->Apply(OverlayCounts)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StableSortAndLoop)
    ->Apply(OverlayCounts)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

constexpr double kPassRatioGoal = 1.5;
constexpr double kNanosPerMilli = 1.0e6;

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
    for (const char* size : {"1000", "10000"}) {
      const benchsummary::RunFigures* pass = Find("BM_ContainerPass", size);
      const benchsummary::RunFigures* reference = Find("BM_StableSortAndLoop", size);
      if (pass == nullptr || reference == nullptr || reference->cpu_time <= 0) continue;
      const double ratio = pass->cpu_time / reference->cpu_time;
      const double millis = pass->cpu_time / kNanosPerMilli;
      const bool small = std::string(size) == "1000";
      const bool met = ratio <= kPassRatioGoal && (!small || millis <= kRenderGoalMs);
      snprintf(line, sizeof(line),
               "container pass %s overlays: %.4f ms, at %.2fx the time of std::stable_sort plus a loop (goal <= "
               "%.1fx%s) %s\n",
               size, millis, ratio, kPassRatioGoal, small ? ", <= 0.2 ms" : "", met ? "met" : "MISSED");
      out << line;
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
