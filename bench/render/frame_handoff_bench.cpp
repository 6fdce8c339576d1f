// Frame hand-off between a view's logic thread and its GL thread: frames per
// second of an empty frame (one pipeline with a camera, nothing laid out).
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"

namespace {

constexpr int32_t kHandoffBudgetMs = 16;

// A view's framework with one pipeline. `threading_mode` tells the framework
// whether its halves run on one thread or two, as a map view's framework is
// told: the pipeline's hand-offs lock only when they are shared.
struct HandoffView {
  vitrel::Framework fw;
  vitrel::SmartPtr<vitrel::Camera> camera;

  explicit HandoffView(int32_t threading_mode) {
    vitrel::RenderPipeline::RegisterFactory();
    fw.GetFrameRecord().threading_mode = threading_mode;
    fw.Init();
    vitrel::RenderPipelineBase* pipeline = fw.GetRenderView()->CreatePipeline();
    camera = vitrel::MakeSmart<vitrel::Camera>();
    fw.GetRenderView()->SetCamera(camera.Get(), pipeline);
    fw.Start();
  }
  ~HandoffView() { fw.Stop(); }

  void LogicFrame() {
    vitrel::FrameRecord& record = fw.GetFrameRecord();
    record.logic_begin_ms = vitrel::EngineTimeMillis();
    fw.PreLogic();
    fw.UpdateLogic(kHandoffBudgetMs);
    fw.CommitFrame(kHandoffBudgetMs);
  }
  void RenderFrame() {
    fw.GetFrameRecord().render_begin_ms = vitrel::EngineTimeMillis();
    fw.DrawFrame(kHandoffBudgetMs);
  }
};

// Logic frames on the benchmark thread while a GL thread draws as fast as it
// can; items/s is the logic frame rate, render_fps the GL thread's.
void BM_FrameHandoffTwoThreads(benchmark::State& state) {
  HandoffView view(vitrel::kThreadingTwoThreads);
  std::atomic<bool> stop{false};
  std::atomic<int64_t> rendered{0};
  std::thread render_thread([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      view.RenderFrame();
      rendered.fetch_add(1, std::memory_order_relaxed);
    }
  });
  int64_t rendered_at_start = rendered.load();
  for (auto _ : state) view.LogicFrame();
  int64_t rendered_frames = rendered.load() - rendered_at_start;
  stop.store(true);
  render_thread.join();
  state.SetItemsProcessed(state.iterations());
  state.counters["render_fps"] = benchmark::Counter(static_cast<double>(rendered_frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameHandoffTwoThreads)->UseRealTime();

// Both halves of an empty frame on one thread, for comparison.
void BM_FrameHandoffOneThread(benchmark::State& state) {
  HandoffView view(vitrel::kThreadingOneThread);
  for (auto _ : state) {
    view.LogicFrame();
    view.RenderFrame();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameHandoffOneThread);

}  // namespace

BENCHMARK_MAIN();
