// The draw path of the OpenGL ES render system on Mesa: 1,000 renderers that
// share one technique (the one-colour clear) and one set of render states,
// each with a vertex buffer and a colour of its own, drawn into an 8x8
// target. Measured with the state cache on (every state a cache hit after
// the first draw) and off (every render state applied completely on every
// draw). Argument 0 draws through Mesa, argument 1 drops the calls of the
// GLES table (the engine's own cost). Counters: GLES-table calls per draw
// and, of those, render-state calls per draw (counted in one untimed frame),
// draws per second.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <vector>

#include "render/gles/tests/draw_path_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/render_target.h"

namespace {

constexpr int kDrawBenchRenderers = 1000;
constexpr int kDrawBenchSize = 8;

class DrawBenchScene {
 public:
  bool Init() {
    if (!vitrel::gl_test::OpenGles3RenderSystem(&egl_, kDrawBenchSize, &rs_)) return false;
    parameter_.render_system = rs_.Get();
    target_ = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kDrawBenchSize);
    if (!target_) return false;
    for (int i = 0; i < kDrawBenchRenderers; ++i) {
      const float shade = static_cast<float>(i) / kDrawBenchRenderers;
      auto r = vitrel::draw_test::MakeShadedClearRenderer(rs_.Get(), shade, 0.5f);
      // Alpha blending, depth test, no culling: states that differ from the
      // defaults, shared by every renderer.
      r->GetStateDescr().SetBlendPreset(2);
      r->GetStateDescr().SetDepthStencilPreset(1);
      r->GetStateDescr().SetRasterizerPreset(0);
      renderers_.push_back(r);
    }
    return true;
  }

  void Frame() {
    rs_->BeginFrame();
    rs_->PushRenderTarget(target_.Get());
    vitrel::Viewport vp;
    vp.width = kDrawBenchSize;
    vp.height = kDrawBenchSize;
    rs_->SetViewport(vp);
    for (auto& r : renderers_) r->Render(&parameter_);
    rs_->PopRenderTarget(target_.Get());
    rs_->EndFrame();
    glFlush();
  }

  void Destroy() {
    renderers_.clear();
    target_.Reset();
    if (rs_) rs_->Destroy();
    rs_.Reset();
  }

  vitrel::OGLRenderSystem* rs() { return rs_.Get(); }

 private:
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::SmartPtr<vitrel::RenderTarget> target_;
  vitrel::RenderDrawParameter parameter_;
  std::vector<vitrel::SmartPtr<vitrel::draw_test::ClearRenderer>> renderers_;
};

// The GLES table with every call the draw path makes through it counted and
// dropped: what remains is the engine's own cost per draw (uniform uploads,
// which go to GL directly, stay).
const vitrel::GLESFunctions& DrawBenchNullTable() {
  static const vitrel::GLESFunctions table = [] {
    vitrel::GLESFunctions t = vitrel::DefaultGLESFunctions();
    t.UseProgram = [](GLuint) {};
    t.EnableVertexAttribArray = [](GLuint) {};
    t.DisableVertexAttribArray = [](GLuint) {};
    t.VertexAttribPointer = [](GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) {};
    t.VertexAttrib4f = [](GLuint, GLfloat, GLfloat, GLfloat, GLfloat) {};
    t.BindBuffer = [](GLenum, GLuint) {};
    t.DrawArrays = [](GLenum, GLint, GLsizei) {};
    t.DrawElements = [](GLenum, GLsizei, GLenum, const void*) {};
    t.DrawElementsBaseVertex = [](GLenum, GLsizei, GLenum, const void*, GLint) {};
    t.Enable = [](GLenum) {};
    t.Disable = [](GLenum) {};
    t.ColorMask = [](GLboolean, GLboolean, GLboolean, GLboolean) {};
    t.DepthMask = [](GLboolean) {};
    t.DepthFunc = [](GLenum) {};
    t.CullFace = [](GLenum) {};
    t.FrontFace = [](GLenum) {};
    t.BlendEquationSeparate = [](GLenum, GLenum) {};
    t.BlendFuncSeparate = [](GLenum, GLenum, GLenum, GLenum) {};
    t.StencilFuncSeparate = [](GLenum, GLenum, GLint, GLuint) {};
    t.StencilOpSeparate = [](GLenum, GLenum, GLenum, GLenum) {};
    t.StencilMaskSeparate = [](GLenum, GLuint) {};
    t.PolygonOffset = [](GLfloat, GLfloat) {};
    t.Scissor = [](GLint, GLint, GLsizei, GLsizei) {};
    return t;
  }();
  return table;
}

void DrawPathBench(benchmark::State& state, bool cache_enabled) {
  DrawBenchScene scene;
  if (!scene.Init()) {
    state.SkipWithError("no OpenGL ES 3 context");
    scene.Destroy();
    return;
  }
  scene.rs()->GetStateCache().SetCacheEnabled(cache_enabled);
  scene.Frame();  // first frame: programs linked, states created

  const vitrel::draw_test::DrawCounts counts = vitrel::draw_test::CountCalls([&scene] { scene.Frame(); });
  if (glGetError() != GL_NO_ERROR) {
    state.SkipWithError("GL error in the draw path");
    scene.Destroy();
    return;
  }

  // Argument 1: the driver's calls dropped (engine cost only).
  const bool driver = state.range(0) == 0;
  if (!driver) vitrel::SetGLESFunctions(&DrawBenchNullTable());
  for (auto _ : state) scene.Frame();
  vitrel::SetGLESFunctions(nullptr);
  glFinish();

  state.SetItemsProcessed(state.iterations() * kDrawBenchRenderers);
  state.counters["gl_calls_per_draw"] = static_cast<double>(counts.Total()) / kDrawBenchRenderers;
  state.counters["state_calls_per_draw"] = static_cast<double>(counts.state_calls) / kDrawBenchRenderers;
  scene.Destroy();
}

void BM_DrawPathStateCache(benchmark::State& state) { DrawPathBench(state, true); }
void BM_DrawPathNoStateCache(benchmark::State& state) { DrawPathBench(state, false); }

BENCHMARK(BM_DrawPathStateCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPathNoStateCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
