// A pass of the SDK overlay container over 1,000 and 10,000 overlays (no
// GL: the overlays' draws only count): taking the lock, re-sorting the keys
// by level, z-index and sub-order (marked dirty every pass), copying the
// owner's camera state and testing each key's level and bounds against the
// view; against std::stable_sort of the same (options, overlay) pairs with
// the same comparison plus a loop over them doing the same level and view
// tests and draws. Levels 1 to 9 and z-indexes 0 to 15 give many ties;
// half the bounds lie in the view. After the table, one line per size.
#include <benchmark/benchmark.h>
#include <stdint.h>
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
#include "bench/summary_reporter.h"

namespace {

constexpr int kPass = 2;
constexpr double kViewSide = 1.0e6;
constexpr int kLevels = 9;
constexpr int kZIndexes = 16;

// A fixed camera whose view is the square (0, 0)-(kViewSide, kViewSide).
class FixedOwner : public OverlayContainerOwner {
 public:
  void GetScreenSize(double* width, double* height) override {
    *width = 1080.0;
    *height = 1920.0;
  }
  void GetMapCenter(double* x, double* y) override { *x = *y = kViewSide / 2; }
  float GetMapZoomer() override { return 15.0f; }
  float GetCameraDegree() override { return 0.0f; }
  float GetMapAngle() override { return 0.0f; }
  const float* GetViewMatrix() override { return matrix_; }
  const float* GetProjectionMatrix() override { return matrix_; }
  const float* GetViewProjectionMatrix() override { return matrix_; }
  float GetFieldOfView() override { return 1.0f; }
  void ScreenToWorld(float, float, double* x, double* y) override { *x = *y = 0.0; }
  void WorldToScreen(double, double, double, double* x, double* y) override { *x = *y = 0.0; }
  float GetGLUnitWithWin(float pixels, float) override { return pixels; }
  bool GetTerrainAltitude(float*, int32_t, int32_t, int32_t) override { return false; }
  void GetVisibleQuad(double quad[8]) override {
    const double q[8] = {0.0, 0.0, kViewSide, 0.0, kViewSide, kViewSide, 0.0, kViewSide};
    std::copy(q, q + 8, quad);
  }

 private:
  float matrix_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class CountingOverlay : public GLOverlay {
 public:
  void Draw() override { ++draws; }
  int64_t draws = 0;
};

class Listener : public GLOverlayListener {
 public:
  GLOverlay* CreateOverlay(GLOverlayOptions*) override { return nullptr; }
};

struct Pair {
  GLOverlayOptions* options;
  GLOverlay* overlay;
};

// `count` overlays filed in a container, made once per size.
struct Scene {
  explicit Scene(int count) : container(&owner, nullptr) {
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
      overlays.push_back(std::make_unique<CountingOverlay>());
      container.Add(o.get(), overlays.back().get());
      options.push_back(std::move(o));
    }
    container.SortedKeys();
  }
  FixedOwner owner;
  Listener listener;
  GLOverlayContainer container;
  std::vector<std::unique_ptr<GLOverlayOptions>> options;
  std::vector<std::unique_ptr<CountingOverlay>> overlays;
};

Scene& SceneOf(int count) {
  static Scene* small = new Scene(1000);
  static Scene* large = new Scene(10000);
  return count == 1000 ? *small : *large;
}

void BM_ContainerPass(benchmark::State& state) {
  Scene& scene = SceneOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    scene.container.MarkDirty();
    benchmark::DoNotOptimize(scene.container.Draw(kPass));
  }
}

// The reference: the same pairs in the same order, stable-sorted with the
// same keys and tested with the same view, every pass.
void BM_StableSortAndLoop(benchmark::State& state) {
  Scene& scene = SceneOf(static_cast<int>(state.range(0)));
  std::vector<Pair> sorted;
  for (GLOverlayOptions* o : scene.container.SortedKeys()) sorted.push_back({o, scene.container.Find(o)});
  std::vector<Pair> pairs;
  pairs.reserve(sorted.size());
  const GLOverlayOptions::Rect view{0.0, 0.0, kViewSide, kViewSide};
  for (auto _ : state) {
    pairs.assign(sorted.begin(), sorted.end());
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
BENCHMARK(BM_ContainerPass)->Arg(1000)->Arg(10000)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_StableSortAndLoop)->Arg(1000)->Arg(10000)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

constexpr double kRatioGoal = 1.5;
constexpr double kMillisGoalAt1000 = 0.2;
constexpr double kNanosPerMilli = 1.0e6;

class ContainerPassReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    for (const char* size : {"1000", "10000"}) {
      const benchsummary::RunFigures* pass = Find("BM_ContainerPass", size);
      const benchsummary::RunFigures* reference = Find("BM_StableSortAndLoop", size);
      if (pass == nullptr || reference == nullptr || reference->cpu_time <= 0) continue;
      const double ratio = pass->cpu_time / reference->cpu_time;
      const double millis = pass->cpu_time / kNanosPerMilli;
      const bool small = std::string(size) == "1000";
      const bool met = ratio <= kRatioGoal && (!small || millis <= kMillisGoalAt1000);
      char line[240];
      snprintf(line, sizeof line,
               "container pass %s overlays: %.4f ms, at %.2fx the time of std::stable_sort plus a loop (goal <= "
               "%.1fx%s) %s\n",
               size, millis, ratio, kRatioGoal, small ? ", <= 0.2 ms" : "", met ? "met" : "MISSED");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  ContainerPassReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
