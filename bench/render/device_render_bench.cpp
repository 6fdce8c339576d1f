// The device base's render step with 2 and 4 hosted views, the views' own
// draws left out (they draw nothing): the frame pacer, the renderable test,
// the render list (rebuilt when the views change, with its cover test) and
// the per-view gate, budget and finish calls. Each view layout is measured
// steady (the list kept) and with the list rebuilt every frame (a view's
// depth order changed).
#include <benchmark/benchmark.h>

#include <atomic>
#include <iomanip>
#include <ostream>
#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/pipeline/base_device.h"

namespace {

// Advances by a whole second per read, so every pass is due.
std::atomic<int64_t> g_bench_clock{0};
int64_t BenchClock() { return g_bench_clock.fetch_add(1000, std::memory_order_relaxed); }

// A render system with nothing behind it: the device only asks it for its
// context, which it has none of.
using NullRenderSystem = egl_test::FakeRenderSystem;

// A view whose draw is empty: what is left is the device's share.
class EmptyView : public vitrel::BaseView {
 public:
  EmptyView(int32_t id, vitrel::ViewRect rect, float alpha, float depth) {
    GetDescription().id = id;
    GetDescription().view_rect = rect;
    GetDescription().clear_color[3] = alpha;
    SetDepthOrder(depth);
    GetFrameGate()->SetRenderFrameRate(120);
  }
  void OnRender(int32_t) override {
    ++draws;
    GetFrameGate()->RequestRender();
  }
  int64_t draws = 0;
};

// Layouts: covered (every view inside the next, all opaque: only the last
// draws) and translucent (nested the same way, alpha 0.5: all draw).
void BM_DeviceRender(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  const bool translucent = state.range(1) != 0;
  const bool rebuild = state.range(2) != 0;
  vitrel::SmartPtr<vitrel::BaseDevice> device = vitrel::MakeSmart<vitrel::BaseDevice>();
  device->SetClock(&BenchClock);
  vitrel::SmartPtr<NullRenderSystem> render_system = vitrel::MakeSmart<NullRenderSystem>(vitrel::kRenderSystemGLES3);
  device->AttachRenderSystem(render_system.Get());
  std::vector<vitrel::SmartPtr<EmptyView>> views;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t inset = (count - i) * 10;
    vitrel::ViewRect rect{inset, inset, 1000 - inset, 1000 - inset};
    views.push_back(vitrel::SmartPtr<EmptyView>::Adopt(
        new EmptyView(i + 1, rect, translucent ? 0.5f : 1.0f, static_cast<float>(i))));
    device->AddView(views.back().Get());
  }
  device->RunRender();
  for (auto _ : state) {
    if (rebuild) {
      // A re-add marks the array changed, as a depth change does.
      device->RemoveView(views[0].Get());
      device->AddView(views[0].Get());
    }
    benchmark::DoNotOptimize(device->RunRender());
  }
  int64_t draws = 0;
  for (const vitrel::SmartPtr<EmptyView>& view : views) draws += view->draws;
  // Views drawn per frame: 1 when covered, all when translucent.
  state.counters["drawn"] = static_cast<double>(draws) / static_cast<double>(state.iterations() + 1);
}
BENCHMARK(BM_DeviceRender)
    ->ArgNames({"views", "translucent", "rebuild"})
    ->ArgsProduct({{2, 4}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

class DeviceRenderSummary : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    // The render step alone (list kept), and with the list rebuilt (that
    // figure also holds the remove and add on the benchmark thread).
    double steady = 0;
    double rebuilt = 0;
    for (const benchsummary::RunFigures* run : RunsOf("BM_DeviceRender")) {
      const double ms = run->cpu_time / 1000.0;  // microseconds to milliseconds
      double& worst = run->args.find("rebuild:1") != std::string::npos ? rebuilt : steady;
      if (ms > worst) worst = ms;
    }
    out << std::fixed << std::setprecision(5);
    out << "device render step, slowest layout: " << steady << " ms CPU per frame\n";
    out << "device render step with a list rebuild, slowest layout: " << rebuilt << " ms CPU per frame\n";
  }
};

}  // namespace

int main(int argc, char** argv) {
  DeviceRenderSummary reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
