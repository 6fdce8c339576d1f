// The main map's frame-buffer control on the fixture city (512 x 512 on
// Mesa): a still frame drawn from the captured frame (no base map laid out
// or drawn; one full-screen quad plus the top content) against a moving
// frame (the camera moves by a sub-pixel step each frame, so the whole base
// map is laid out and drawn). Each frame is the logic frame, the hand-over
// and the render thread's frame, finished on the GPU (glFinish), so the
// wall time holds the CPU and the GPU work; the thread's CPU time is
// counted apart. The summary line compares the two.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "bench/bench_smoke.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "map_modules/framework/view_framework/controllers/zv_main_map_fbo_control.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

const int32_t kFboBenchSide = benchsmoke::Pick(512, benchsmoke::kSmokeSide);
const int32_t kFboBenchFrames = benchsmoke::Pick(200, 2);
constexpr auto kFboBenchBound = std::chrono::seconds(240);
constexpr double kFboBenchStep = 1e-3;

double FboBenchThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct FboBenchFigures {
  double wallMs = 0.0;
  double cpuMs = 0.0;
};
FboBenchFigures g_still;
FboBenchFigures g_moving;

// Opens the city, settles it and switches the capture on; false on failure.
bool FboBenchOpen(cityview::CityView* view, std::string* error) {
  if (!view->Open(kFboBenchSide, kFboBenchSide, 2, true)) {
    *error = view->error();
    return false;
  }
  const cityview::Anchor& anchor = view->anchor();
  view->Look(anchor.lon, anchor.lat, cityview::kViewZoom);
  view->Frame(true);
  const auto end = Clock::now() + kFboBenchBound;
  bool settled = false;
  while (!settled && Clock::now() < end) {
    view->Frame(false);
    view->DrawFrame();
    size_t complete = 0;
    const size_t count = view->CountAtViewLevel(&complete);
    settled = count > 0 && complete == count && view->RoadTilesLaidOut();
  }
  if (!settled) {
    *error = "the city did not settle";
    return false;
  }
  vitrel::StateMachine* states = view->states();
  states->SetInt(vitrel::kIntStateOptionMask, 1);
  states->SetBool(vitrel::kBoolStateFboControl, true);
  return true;
}

void FboBenchRun(benchmark::State& state, bool still, FboBenchFigures* out) {
  cityview::CityView view;
  std::string error;
  if (!FboBenchOpen(&view, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  CZvMainMapFBOControl* control = view.view()->GetUserServices()->mapFBOControl.get();
  // Into the captured state (or not, when moving).
  for (int i = 0; i < 10; ++i) {
    view.Frame(false);
    view.DrawFrame();
  }
  if (still && control->GetLastState() != kFboStateDrawMain) {
    state.SkipWithError("the still view does not draw from its capture");
    return;
  }
  double wall = 0.0;
  double cpu = 0.0;
  int64_t frames = 0;
  int64_t drawMain = 0;
  for (auto _ : state) {
    for (int i = 0; i < kFboBenchFrames; ++i) {
      if (!still) view.PanBy((i & 1) != 0 ? kFboBenchStep : -kFboBenchStep);
      const Clock::time_point begin = Clock::now();
      const double cpuBegin = FboBenchThreadCpuMs();
      view.Frame(!still);
      view.DrawFrame();
      glFinish();
      cpu += FboBenchThreadCpuMs() - cpuBegin;
      wall += std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
      ++frames;
      if (control->GetLastState() == kFboStateDrawMain) ++drawMain;
    }
  }
  out->wallMs = frames > 0 ? wall / static_cast<double>(frames) : 0.0;
  out->cpuMs = frames > 0 ? cpu / static_cast<double>(frames) : 0.0;
  state.counters["frame_ms"] = out->wallMs;
  state.counters["cpu_ms"] = out->cpuMs;
  state.counters["drawn_from_capture"] = frames > 0 ? static_cast<double>(drawMain) / static_cast<double>(frames) : 0.0;
  view.Close();
}

void BM_StillFrameFromCapture(benchmark::State& state) { FboBenchRun(state, true, &g_still); }
BENCHMARK(BM_StillFrameFromCapture)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MovingFrame(benchmark::State& state) { FboBenchRun(state, false, &g_moving); }
BENCHMARK(BM_MovingFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_moving.wallMs > 0.0) {
    printf("fbo still frame: %.3f ms (cpu %.3f ms) vs moving %.3f ms (cpu %.3f ms), ratio %.3f\n", g_still.wallMs,
           g_still.cpuMs, g_moving.wallMs, g_moving.cpuMs, g_still.wallMs / g_moving.wallMs);
  }
  return 0;
}
