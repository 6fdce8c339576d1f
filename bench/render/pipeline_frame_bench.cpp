// One frame of a view's render pipeline on Mesa: 2,000 renderers of one
// colour technique (the one-colour clear, a full-surface quad each, as the
// colour techniques draw) go through the whole frame: the layout thread's
// queuing into renderer list 1 and Layout (enabling, frame targets, the main
// scene stage dispatching the list into its stage queue, hand-offs), then
// the render thread's Prepare (camera and frame blocks, frame index) and
// Render (the stage tree drawing every queued object), on an 8x8 headless
// surface so that fill costs little. Both halves run on the benchmark's
// thread (time per iteration = one whole frame). Counters: GL calls per
// frame through the GLES table (programs, vertex attributes, buffer binds,
// draws and render-state calls; uniform uploads go to GL directly and are
// not counted), draws per frame, frames per second.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <vector>

#include "render/framework/framework.h"
#include "render/gles/tests/draw_path_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"

namespace {

constexpr int kPipelineBenchRenderers = 2000;
constexpr int kPipelineBenchSize = 8;

class PipelineBenchScene {
 public:
  bool Init() {
    if (!vitrel::gl_test::OpenGles3RenderSystem(&egl_, kPipelineBenchSize, &rs_)) return false;
    framework_.SetRenderSystem(rs_.Get());
    pipeline_ = new vitrel::RenderPipeline(&framework_, false);
    pipeline_->SetRenderSystem(rs_.Get());
    pipeline_->Build();
    camera_ = new vitrel::Camera(0);
    vitrel::CameraViewport viewport;
    viewport.width = kPipelineBenchSize;
    viewport.height = kPipelineBenchSize;
    camera_->SetViewport(viewport);
    for (int i = 0; i < kPipelineBenchRenderers; ++i) {
      const float shade = static_cast<float>(i) / kPipelineBenchRenderers;
      auto r = vitrel::draw_test::MakeShadedClearRenderer(rs_.Get(), shade, 1.0f);
      renderers_.push_back(r);
    }
    return true;
  }

  void Frame() {
    // Logic half.
    for (auto& r : renderers_) pipeline_->AddRenderer(r.Get());
    pipeline_->Layout(camera_);
    // Render half.
    rs_->BeginFrame();
    pipeline_->Prepare();
    pipeline_->Render();
    rs_->EndFrame();
    glFlush();
  }

  void Destroy() {
    if (pipeline_ != nullptr) pipeline_->Release();
    pipeline_ = nullptr;
    if (camera_ != nullptr) camera_->Release();
    camera_ = nullptr;
    renderers_.clear();
    framework_.SetRenderSystem(nullptr);
    if (rs_) rs_->Destroy();
    rs_.Reset();
  }

  vitrel::OGLRenderSystem* rs() { return rs_.Get(); }

 private:
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  vitrel::RenderPipeline* pipeline_ = nullptr;
  vitrel::Camera* camera_ = nullptr;
  std::vector<vitrel::SmartPtr<vitrel::draw_test::ClearRenderer>> renderers_;
};

void PipelineFrameBench(benchmark::State& state) {
  PipelineBenchScene scene;
  if (!scene.Init()) {
    state.SkipWithError("no OpenGL ES 3 context");
    scene.Destroy();
    return;
  }
  scene.Frame();  // first frame: programs linked, states and targets created
  scene.Frame();

  const vitrel::draw_test::DrawCounts counts = vitrel::draw_test::CountCalls([&scene] { scene.Frame(); });
  if (glGetError() != GL_NO_ERROR) {
    state.SkipWithError("GL error in the pipeline frame");
    scene.Destroy();
    return;
  }

  for (auto _ : state) scene.Frame();

  state.counters["gl_calls_per_frame"] = counts.Total();
  state.counters["state_calls_per_frame"] = counts.state_calls;
  state.counters["draws_per_frame"] = counts.draw_arrays + counts.draw_elements;
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  scene.Destroy();
}

}  // namespace

BENCHMARK(PipelineFrameBench)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
