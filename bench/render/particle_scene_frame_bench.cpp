// A whole frame of the fixture's sprite effect on a headless OpenGL ES
// context (512 x 512, Mesa's llvmpipe here), as the demo's particle scene
// shows it: the effect held at effect frame 30, each frame laid out through
// a map particle renderer (the entity's update and draw into a render
// queue), the frame's resource uploads and queued renderers run on the
// render system, then glFinish. The summary line gives the time of a frame
// and the particle draw calls it makes.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "devkit/egl/egl_headless.h"
#include "particle/render/map_particle_renderer.h"
#include "particle/render/particle_file_source.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_target.h"
#include "tools/particle_fixture/sprite_effect_package.h"

namespace {

constexpr int kSide = 512;
constexpr int32_t kSprites = 6;
constexpr int32_t kHeldFrame = 30;
// Frames the summary line times (a smoke run only passes through).
constexpr int32_t kSummaryFrames = 200;
constexpr uint32_t kUploadBudget = 1000;

class MemoryFiles : public particle::ParticleFileSource {
 public:
  bool Read(const char16_t* path, std::vector<uint8_t>* bytes) override {
    if (std::u16string(path) != u"spark.png") return false;
    *bytes = particle::test::SparkPng();
    return true;
  }
};

struct Context {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  vitrel::Framework framework;
  bool open = false;
  Context() {
    devkit::HeadlessEglOptions options;
    options.width = kSide;
    options.height = kSide;
    if (!egl.Init(options)) return;
    const int major = egl.es_major_version();
    const vitrel::RenderSystemVersion version = major >= 3 ? vitrel::kRenderSystemGLES3 : vitrel::kRenderSystemGLES2;
    rs = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(version));
    rs->SetContextVersion(version, major >= 3 ? egl.es_minor_version() : 0);
    if (!rs->Initialize(nullptr, 0) || !framework.Init()) return;
    framework.SetRenderSystem(rs.Get());
    open = true;
  }
  ~Context() {
    framework.Uninit();
    if (rs != nullptr) rs->Destroy();
  }
};

Context& SharedContext() {
  static Context context;
  return context;
}

// The effect through a renderer whose clock steps once to the held frame
// and then stands, drawn into a 512 x 512 target.
class HeldEffect {
 public:
  explicit HeldEffect(Context* context) : context_(context) {}

  bool Open() {
    effect_ = particle::test::SpriteEffect(kSprites);
    renderer_ = particle::createParticleRenderer([this] { return now_; });
    particle::ParticleRendererSettings s;
    vitrel::LayoutParameter setup;
    vitrel::RefQueue<vitrel::Renderer> setupQueue;
    setup.SetQueues(&setupQueue, &setupQueue);
    s.framework = &context_->framework;
    s.context = &setup;
    s.maxInstances = 200;
    s.effectData = reinterpret_cast<const uint8_t*>(effect_.data());
    s.effectSize = static_cast<int32_t>(effect_.size());
    s.textureFiles = vitrel::MakeSmart<MemoryFiles>();
    renderer_->init(s);
    if (renderer_->getEntity() == nullptr || renderer_->getEntity()->GetEffect() == nullptr) return false;
    // Effect space to the screen: a tenth of the target's half width per
    // unit, the camera ten units back.
    const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -10, 1};
    const float projection[16] = {0.2f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, -0.01f, 0, 0, 0, 0, 1};
    renderer_->setCameraMatrix(camera);
    renderer_->setProjectionMatrix(projection);
    target_ = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(context_->rs->CreateRenderTarget());
    vitrel::RenderTargetAttach attach;
    attach.width = kSide;
    attach.height = kSide;
    if (target_ == nullptr || target_->Create(&attach, 1, 10) != 0) return false;
    if (!context_->rs->PushRenderTarget(target_.Get())) return false;
    pushed_ = true;
    Run(setupQueue);
    Frame();  // frame 0
    now_ = static_cast<int64_t>(kHeldFrame / particle::kEffectFramesPerMillisecond + 0.5f);
    Frame();  // the held frame
    return true;
  }
  ~HeldEffect() {
    if (pushed_) context_->rs->PopRenderTarget(target_.Get());
  }

  // One whole frame: layout, uploads, draws, finish. The draw calls count
  // from the frame's start.
  void Frame() {
    renderer_->getEntity()->GetRenderer()->ResetDrawCallCount();
    vitrel::LayoutParameter param;
    vitrel::RefQueue<vitrel::Renderer> queue;
    param.SetQueues(&queue, &queue);
    renderer_->frame(&param);
    vitrel::Viewport vp;
    vp.width = kSide;
    vp.height = kSide;
    context_->rs->SetViewport(vp);
    context_->rs->Clear(vitrel::kClearColor | vitrel::kClearDepth, vitrel::Vector4f{0.05f, 0.1f, 0.25f, 1.0f}, 0, 1.0f);
    Run(queue);
    glFinish();
  }
  int32_t DrawCalls() const { return renderer_->getEntity()->GetRenderer()->GetDrawCallCount(); }

 private:
  void Run(vitrel::RefQueue<vitrel::Renderer>& queue) {
    vitrel::RenderDrawParameter draw{context_->rs.Get(), 0, nullptr};
    context_->framework.GetResourceQueue()->Process(kUploadBudget);
    for (size_t i = 0; i < queue.Size(); ++i) queue.GetAt(i)->Render(&draw);
  }

  Context* context_;
  std::string effect_;
  std::unique_ptr<particle::CMapParticleRenderer> renderer_;
  vitrel::SmartPtr<vitrel::RenderTarget> target_;
  bool pushed_ = false;
  int64_t now_ = 0;
};

void BM_ParticleSceneFrame(benchmark::State& state) {
  Context& context = SharedContext();
  HeldEffect effect(&context);
  if (!context.open || !effect.Open()) {
    state.SkipWithError("no GL context or no effect");
    return;
  }
  for (auto _ : state) effect.Frame();
  state.counters["draw_calls"] = static_cast<double>(effect.DrawCalls());
}
BENCHMARK(BM_ParticleSceneFrame)->Unit(benchmark::kMillisecond);

void PrintSummary() {
  Context& context = SharedContext();
  HeldEffect effect(&context);
  if (!context.open || !effect.Open()) {
    printf("particle scene frame: no GL context or no effect\n");
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  const int32_t frames = benchsmoke::On() ? 2 : kSummaryFrames;
  for (int32_t i = 0; i < frames; ++i) effect.Frame();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
  printf("particle scene frame: %.3f ms, %d draw calls (%dx%d, effect frame %d)\n", ms, effect.DrawCalls(), kSide,
         kSide, kHeldFrame);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
