// The canvas's record and replay of 1,000 calls a frame (500 filled
// rectangles, each with its colour; frames that only draw over go straight
// into the framebuffer, as through the offscreen target), against a
// plain OpenGL ES program drawing the same 1,000 triangles with one colour
// uniform a rectangle, in the same run; and the heap allocations a frame
// after warm-up (goal 0); the same calls through the whole path of a view's
// frame (recording context, frame driver and its command system, one render
// object) with the allocations of recording and sending (goal 0). And
// fillText of 200 glyphs a frame through the canvas device with the FreeType
// loader over DejaVu: cold (a new device, every glyph rasterised and made a
// texture) and warm (the same text frame after frame, glyphs and textures
// cached).
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/summary_reporter.h"
#include "canvas/canvas_context_inner.h"
#include "canvas/canvas_executor.h"
#include "canvas/canvas_page.h"
#include "canvas/canvas_technique_library.h"
#include "canvas/canvas_view.h"
#include "canvas/device/canvas_2d_context.h"
#include "canvas/device/canvas_device.h"
#include "canvas/device/canvas_framework.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "map_base/core/node/render_object_commiter.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"

namespace {

constexpr int32_t kCrSize = 256;
constexpr int32_t kCrRects = 500;  // two calls each: colour, rectangle
constexpr int32_t kCrTarget = 1;
constexpr char kCanvasName[] = "BM_CanvasRecordReplay";
constexpr char kPlainName[] = "BM_PlainGles";
constexpr char kFrameworkName[] = "BM_CanvasFrameworkFrame";

struct CrRect {
  float x, y, w, h;
  float colour[4];
};

std::vector<CrRect> MakeRects() {
  std::vector<CrRect> rects;
  for (int32_t i = 0; i < kCrRects; ++i) {
    const float x = static_cast<float>((i * 37) % (kCrSize - 16));
    const float y = static_cast<float>((i * 53) % (kCrSize - 16));
    rects.push_back({x, y, 12.0f, 9.0f, {(i % 7) / 7.0f, (i % 5) / 5.0f, (i % 3) / 3.0f, 1.0f}});
  }
  return rects;
}

struct CrGl {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  bool Open() {
    if (!vitrel::gl_test::OpenGles3RenderSystem(&egl, kCrSize, &rs)) return false;
    return vitrel::InstallTechniqueLibrary(rs->GetRenderManager(), canvas_2d::CreateCanvasTechniqueLibrary());
  }
  void Close() {
    if (rs) rs->Destroy();
    rs.Reset();
  }
};

void BM_CanvasRecordReplay(benchmark::State& state) {
  CrGl gl;
  if (!gl.Open()) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  {
    std::unique_ptr<canvas_2d::CanvasContextInner> inner = canvas_2d::CanvasContextInner::Create(gl.rs.Get(), "");
    if (!inner || !inner->CreateRenderTarget(kCrTarget, kCrSize, kCrSize, 1.0f)) {
      state.SkipWithError("no canvas target");
      gl.Close();
      return;
    }
    canvas_2d::Canvas2dExecutor executor(inner.get());
    canvas_2d::PageCommand page;
    const std::vector<CrRect> rects = MakeRects();
    const auto frame = [&] {
      page.Empty();
      for (const CrRect& r : rects) {
        page.Append(canvas_2d::kRecFillColor, r.colour, sizeof r.colour);
        const float box[4] = {r.x, r.y, r.w, r.h};
        page.Append(canvas_2d::kRecFillRect, box, sizeof box);
      }
      inner->BeginFrame(0, 0, 0, kCrSize, kCrSize, 1.0f);
      inner->Style().BindRenderTarget(kCrTarget);
      executor.ParserPage(page);
      inner->EndFrame();
      glFinish();
    };
    for (int i = 0; i < 3; ++i) frame();  // programs, states and arrays made
    const uint64_t before = benchalloc::AllocationCount();
    for (auto _ : state) frame();
    const double frames = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["all_allocs_per_frame"] = static_cast<double>(benchalloc::AllocationCount() - before) / frames;
    state.counters["calls_per_frame"] = 2.0 * kCrRects;

    // The canvas's own allocations: the same frames recorded, decoded and
    // turned into draw calls without the driver (a state machine without a
    // render system discards its calls at the frame's end).
    std::unique_ptr<canvas_2d::CanvasContextInner> cpu = canvas_2d::CanvasContextInner::Create(nullptr, "");
    canvas_2d::Canvas2dExecutor cpu_executor(cpu.get());
    const auto cpu_frame = [&] {
      page.Empty();
      for (const CrRect& r : rects) {
        page.Append(canvas_2d::kRecFillColor, r.colour, sizeof r.colour);
        const float box[4] = {r.x, r.y, r.w, r.h};
        page.Append(canvas_2d::kRecFillRect, box, sizeof box);
      }
      cpu->BeginFrame(0, 0, 0, kCrSize, kCrSize, 1.0f);
      cpu_executor.ParserPage(page);
      cpu->EndFrame();
    };
    for (int i = 0; i < 3; ++i) cpu_frame();
    constexpr int kCpuFrames = 20;
    const uint64_t cpu_before = benchalloc::AllocationCount();
    for (int i = 0; i < kCpuFrames; ++i) cpu_frame();
    state.counters["allocs_per_frame"] = static_cast<double>(benchalloc::AllocationCount() - cpu_before) / kCpuFrames;
  }
  gl.Close();
}

// Holds the render object of a frame until it is drawn.
class CrCommiter : public vitrel::RenderObjectCommiter {
 public:
  CrCommiter() : vitrel::RenderObjectCommiter(static_cast<vitrel::Framework*>(nullptr)) {}
  bool Commit(vitrel::Renderer* render_object) override {
    object = render_object;
    return true;
  }
  vitrel::Renderer* object = nullptr;
};

// The whole path of a view's frame: the same 1,000 calls recorded through
// the recording context on the calling thread, flushed, sent through the
// frame driver's command system in one render object and replayed from it
// (straight into the framebuffer: the frames only draw over, so the view's
// own offscreen target would give the same pixels).
void BM_CanvasFrameworkFrame(benchmark::State& state) {
  CrGl gl;
  if (!gl.Open()) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  {
    canvas_2d::Canvas2dFramework framework(kFrameworkName);
    framework.SetViewport(0, 0, kCrSize, kCrSize);
    canvas_2d::Canvas2dContextImpl* ctx = framework.Device()->GetContext(0);
    const std::vector<CrRect> rects = MakeRects();
    vitrel::RenderDrawParameter parameter;
    parameter.render_system = gl.rs.Get();
    bool failed = false;
    uint64_t handoff_allocs = 0;  // recording, flushing and sending: no driver
    const auto frame = [&] {
      const uint64_t start = benchalloc::AllocationCount();
      for (const CrRect& r : rects) {
        ctx->setFillColor(canvas_2d::Vector4f{r.colour[0], r.colour[1], r.colour[2], r.colour[3]});
        ctx->fillRect(r.x, r.y, r.w, r.h);
      }
      ctx->renderFlush();
      CrCommiter commiter;
      const bool sent = framework.DrawFrame(&commiter) && commiter.object != nullptr;
      handoff_allocs += benchalloc::AllocationCount() - start;
      if (!sent) {
        failed = true;
        return;
      }
      commiter.object->Render(&parameter);
      glFinish();
    };
    for (int i = 0; i < 3; ++i) frame();  // target, pages, programs and arrays made
    if (failed || (!framework.Device()->OwnTargetMade() && framework.Device()->DirectFrames() == 0)) {
      state.SkipWithError("frame not drawn");
    } else {
      const uint64_t before = benchalloc::AllocationCount();
      handoff_allocs = 0;
      for (auto _ : state) frame();
      const double frames = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
      state.counters["all_allocs_per_frame"] = static_cast<double>(benchalloc::AllocationCount() - before) / frames;
      state.counters["handoff_allocs_per_frame"] = static_cast<double>(handoff_allocs) / frames;
      state.counters["pages_made"] = static_cast<double>(framework.Device()->PagesMade());
    }
  }
  gl.Close();
}

BENCHMARK(BM_CanvasFrameworkFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

GLuint Compile(GLenum kind, const char* text) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

void BM_PlainGles(benchmark::State& state) {
  CrGl gl;
  if (!gl.Open()) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program,
                 Compile(GL_VERTEX_SHADER,
                         "#version 300 es\nlayout(location=0) in vec2 p; uniform vec2 size;\n"
                         "void main() { gl_Position = vec4(2.0*p.x/size.x-1.0, 1.0-2.0*p.y/size.y, 0, 1); }\n"));
  glAttachShader(program, Compile(GL_FRAGMENT_SHADER,
                                  "#version 300 es\nprecision mediump float; uniform vec4 colour; out vec4 c;\n"
                                  "void main() { c = colour; }\n"));
  glLinkProgram(program);
  GLuint fbo = 0, colour = 0, buffer = 0;
  glGenFramebuffers(1, &fbo);
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kCrSize, kCrSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glGenBuffers(1, &buffer);
  const std::vector<CrRect> rects = MakeRects();
  std::vector<float> vertices;
  const auto frame = [&] {
    vertices.clear();
    for (const CrRect& r : rects) {
      const float quad[8] = {r.x, r.y, r.x + r.w, r.y, r.x, r.y + r.h, r.x + r.w, r.y + r.h};
      vertices.insert(vertices.end(), quad, quad + 8);
    }
    glViewport(0, 0, kCrSize, kCrSize);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "size"), kCrSize, kCrSize);
    const GLint at = glGetUniformLocation(program, "colour");
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (int32_t i = 0; i < kCrRects; ++i) {
      glUniform4fv(at, 1, rects[static_cast<size_t>(i)].colour);
      glDrawArrays(GL_TRIANGLE_STRIP, i * 4, 4);
    }
    glFinish();
  };
  for (int i = 0; i < 3; ++i) frame();
  for (auto _ : state) frame();
  glDeleteBuffers(1, &buffer);
  glDeleteTextures(1, &colour);
  glDeleteFramebuffers(1, &fbo);
  glDeleteProgram(program);
  gl.Close();
}

BENCHMARK(BM_CanvasRecordReplay)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainGles)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int32_t kCtSize = 256;
constexpr int kCtGlyphs = 200;  // 10 lines of 20
constexpr char kColdName[] = "BM_FillTextCold";
constexpr char kWarmName[] = "BM_FillTextWarm";

struct CtSetup {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  platform::FreeTypeFontLoader loader{platform::FontFiles::FromEnvironment()};
  bool Open() { return loader.ready() && vitrel::gl_test::OpenGles3RenderSystem(&egl, kCtSize, &rs); }
  void Close() {
    if (rs) rs->Destroy();
    rs.Reset();
  }
};

const std::string& Line(int i) {
  static const std::string lines[2] = {"The quick brown fox ", "jumps over 13 lazy d"};
  return lines[i % 2];
}

// One frame of 200 glyphs through `device`, drawn and finished.
void TextFrame(canvas_2d::CanvasDevice* device, vitrel::RenderSystem* rs) {
  canvas_2d::Canvas2dContextImpl* ctx = device->GetContext(0);
  ctx->setFontStyle("16px sans-serif");
  ctx->setFillColor(canvas_2d::Vector4f{0.1f, 0.1f, 0.1f, 1.0f});
  for (int i = 0; i < kCtGlyphs / 20; ++i) ctx->fillText(Line(i).c_str(), 4, 20.0f + 22.0f * i, 0);
  ctx->renderFlush();
  canvas_2d::CanvasFrame frame;
  frame.viewport.width = kCtSize;
  frame.viewport.height = kCtSize;
  device->TakeSubmitted(&frame.commands);
  device->Replay(rs, frame);
  glFinish();
}

void BM_FillTextCold(benchmark::State& state) {
  CtSetup s;
  if (!s.Open()) {
    state.SkipWithError("no OpenGL ES 3 context or no fonts");
    return;
  }
  for (auto _ : state) {
    auto device = vitrel::MakeSmart<canvas_2d::CanvasDevice>("text-cold");
    device->SetGlyphSource(&s.loader);
    TextFrame(device.Get(), s.rs.Get());
    state.PauseTiming();
    device.Reset();  // textures and glyphs let go outside the figure
    state.ResumeTiming();
  }
  s.Close();
}

void BM_FillTextWarm(benchmark::State& state) {
  CtSetup s;
  if (!s.Open()) {
    state.SkipWithError("no OpenGL ES 3 context or no fonts");
    return;
  }
  {
    auto device = vitrel::MakeSmart<canvas_2d::CanvasDevice>("text-warm");
    device->SetGlyphSource(&s.loader);
    for (int i = 0; i < 3; ++i) TextFrame(device.Get(), s.rs.Get());
    for (auto _ : state) TextFrame(device.Get(), s.rs.Get());
    state.counters["glyph_textures"] = static_cast<double>(device->GlyphTextures().TextureCount());
  }
  s.Close();
}

BENCHMARK(BM_FillTextCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillTextWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

class CanvasReplayReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* canvas = Find(kCanvasName);
    const benchsummary::RunFigures* plain = Find(kPlainName);
    if (canvas == nullptr || plain == nullptr || plain->real_time <= 0) return;
    const double* allocs = canvas->counter("allocs_per_frame");
    char line[320];
    snprintf(line, sizeof line,
             "canvas replay of %d calls per frame: canvas %.3f ms, plain GLES %.3f ms; canvas / plain: %.2fx; "
             "allocations per frame %.1f\n",
             2 * kCrRects, canvas->real_time, plain->real_time, canvas->real_time / plain->real_time,
             allocs != nullptr ? *allocs : -1.0);
    out << line;
    const benchsummary::RunFigures* framework = Find(kFrameworkName);
    if (framework != nullptr) {
      const double* handoff = framework->counter("handoff_allocs_per_frame");
      const double* all = framework->counter("all_allocs_per_frame");
      snprintf(line, sizeof line,
               "canvas frame through the frame driver: %.3f ms; recording and sending allocations per frame %.1f; "
               "with the replay and the driver %.1f\n",
               framework->real_time, handoff != nullptr ? *handoff : -1.0, all != nullptr ? *all : -1.0);
      out << line;
    }
    const benchsummary::RunFigures* cold = Find(kColdName);
    const benchsummary::RunFigures* warm = Find(kWarmName);
    if (cold == nullptr || warm == nullptr) return;
    snprintf(line, sizeof line, "canvas fillText of %d glyphs per frame: cold %.3f ms, warm %.3f ms\n", kCtGlyphs,
             cold->real_time, warm->real_time);
    out << line;
  }
};

}  // namespace

// llvmpipe frees and grows its frame memory again every frame: with the
// heap top trimmed back after each frame, the figures would measure the
// kernel's page faults (and whether some other allocation happens to pin
// the top) more than the drawing.
constexpr int kBenchTrimThreshold = 256 << 20;
constexpr int kBenchMmapThreshold = 32 << 20;

int main(int argc, char** argv) {
  mallopt(M_TRIM_THRESHOLD, kBenchTrimThreshold);
  mallopt(M_MMAP_THRESHOLD, kBenchMmapThreshold);
  CanvasReplayReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
