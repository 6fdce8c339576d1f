// The per-frame work of a map view's controllers, on the logic thread of a
// view over the fixture city (its tiles loaded): the render controller's
// frame begin, the state machine controller's update (the camera's view
// values published and the map core's state controller run), the scene
// enables of the pre-culling step and the completeness check of the
// post-render step (a render-complete request is raised every frame so
// that the check runs). The view's culling and logic update run between
// the timed spans and are not counted.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler.h"
#include "render/base/state_ids.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kCtlBenchWidth = 512;
constexpr int32_t kCtlBenchHeight = 256;
constexpr int32_t kCtlBenchTaskThreads = 1;
constexpr int32_t kCtlBenchLoadFrames = 200;
constexpr int32_t kCtlBenchFrames = 2000;

double g_ctlBenchMedianMs = -1.0;

void BM_ViewControlersFrame(benchmark::State& state) {
  std::vector<double> micros;
  micros.reserve(kCtlBenchFrames);
  for (auto _ : state) {
    cityview::CityView view;
    if (!view.Open(kCtlBenchWidth, kCtlBenchHeight, kCtlBenchTaskThreads)) {
      state.SkipWithError(view.error().c_str());
      return;
    }
    const cityview::Anchor& anchor = view.anchor();
    view.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
    for (int32_t frame = 0; frame < kCtlBenchLoadFrames; ++frame) {
      view.Frame(frame == 0);
      view.RenderFrame();
    }
    CZvRenderControler* render = view.view()->GetViewControlers()->GetRenderControler();
    veld::CStateMachineController* states = view.view()->GetViewControlers()->GetStateMachineController();
    vitrel::StateMachine* table = view.states();
    table->SetBool(vitrel::kBoolStateMapRunning, true);
    for (int32_t frame = 0; frame < kCtlBenchFrames; ++frame) {
      table->SetBool(vitrel::kBoolStateRenderCompleteRequested, true);
      const Clock::time_point begin = Clock::now();
      render->OnFrameBegin();
      states->Update();
      render->PreCulling();
      const Clock::time_point middle = Clock::now();
      view.render()->UpdateLogic(0);
      const Clock::time_point resumed = Clock::now();
      render->PostRenderMap();
      const Clock::time_point end = Clock::now();
      micros.push_back(std::chrono::duration<double, std::micro>((middle - begin) + (end - resumed)).count());
      view.RenderFrame();
    }
    view.Close();
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    g_ctlBenchMedianMs = micros[micros.size() / 2] / 1000.0;
    state.counters["median_ms"] = g_ctlBenchMedianMs;
    state.counters["p95_ms"] = micros[micros.size() * 95 / 100] / 1000.0;
  }
}
BENCHMARK(BM_ViewControlersFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printf("view controllers per frame: %.4f ms (median of %d frames)\n", g_ctlBenchMedianMs, kCtlBenchFrames);
  return 0;
}
