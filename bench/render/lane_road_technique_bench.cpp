// The lane and road library on Mesa's llvmpipe at shading-language level 3:
//   BM_ColdBuildLaneRoad   every technique of the library built once from a
//                          fresh render system (stages shared between its
//                          techniques compile once), Mesa's shader disk cache
//                          off;
//   BM_FullScreen/<tech>   one full-screen quad at 1080 x 1920 drawn with the
//                          lit road surface and with TECH_COLOR_LIGHT_PASSLIGHTPS
//                          of the renderer library, timed from the draw to
//                          glFinish (llvmpipe shades on the CPU, so this is the
//                          GPU-side time).
// After the run the program prints the cold-build total and the ratio of
// the two full-screen times.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "render/base/ref_counted.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/shading/generated_technique.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "techniques/lane_road/lane_road_technique_library.h"
#include "techniques/renderer_technique_library.h"

namespace {

// The off-screen target's size. The summary text in main spells out 1080x1920 as a literal, so a
// change here has to be made there too.
constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// These globals carry the results from the benchmark bodies to main. A benchmark that is filtered
// out or skipped leaves its zeros, and a body that runs again overwrites its earlier figures.
double g_cold_ms = 0;
uint32_t g_cold_count = 0;
double g_full_screen_ms[2] = {0, 0};

devkit::HeadlessEgl* Context() {
  static devkit::HeadlessEgl* egl = [] {
    // Set before the context exists, because Mesa reads its environment while the driver starts.
    // With the disk cache on, a second run of the program would load stored shaders and the build
    // would not be cold.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    auto* e = new devkit::HeadlessEgl();
    devkit::HeadlessEglOptions options;
    // The surface can stay tiny because the full-screen draws go to a framebuffer object with its
    // own texture.
    options.width = 64;
    options.height = 64;
    // A failure is remembered as well: the static holds null, so later callers skip at once
    // instead of trying again.
    if (!e->Init(options) || e->es_major_version() < 3) return static_cast<devkit::HeadlessEgl*>(nullptr);
    return e;
  }();
  return egl;
}

vitrel::SmartPtr<vitrel::OGLRenderSystem> NewRenderSystem(int minor) {
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs =
      vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
  rs->SetContextVersion(vitrel::kRenderSystemGLES3, minor);
  if (!rs->Initialize(nullptr, 0)) rs.Reset();
  if (rs) {
    // Both libraries go into the one manager, since the full-screen comparison takes one technique
    // from each. The cold build still walks the lane road table alone.
    vitrel::InstallTechniqueLibrary(rs->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary());
    vitrel::InstallTechniqueLibrary(rs->GetRenderManager(), vitrel::CreateLaneRoadTechniqueLibrary());
  }
  return rs;
}

void BM_ColdBuildLaneRoad(benchmark::State& state) {
  devkit::HeadlessEgl* egl = Context();
  if (egl == nullptr) {
    state.SkipWithError("no ES 3 context");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // A new render system per iteration means no technique or shared stage is left from an earlier
    // build. Its creation stays outside the timed span.
    vitrel::SmartPtr<vitrel::OGLRenderSystem> rs = NewRenderSystem(egl->es_minor_version());
    uint32_t count = 0;
    const vitrel::LaneRoadTechniqueEntry* table = vitrel::GetLaneRoadTechniqueTable(&count);
    // Drains the GL work of the set-up, so that it is not charged to the build.
    glFinish();
    state.ResumeTiming();
    // A second clock beside the library's own, because main prints the figure itself after the
    // run.
    const auto start = std::chrono::steady_clock::now();
    g_cold_count = 0;
    for (uint32_t i = 0; i < count; ++i) {
      // Group entries of the table are neither looked up nor counted.
      if (table[i].group) continue;
      // The lookup is the work being measured, as it builds the technique on first request. One
      // that comes back null adds its time but not to the count.
      if (rs->GetRenderManager()->FindTechnique(*table[i].id) != nullptr) ++g_cold_count;
    }
    glFinish();
    g_cold_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    rs->Destroy();
    // The timer must be running again when the loop ends, because the library stops it itself
    // there.
    state.ResumeTiming();
  }
  state.counters["techniques"] = g_cold_count;
}
BENCHMARK(BM_ColdBuildLaneRoad)->Iterations(1)->Unit(benchmark::kMillisecond);

// Gives every active uniform block of `program` a buffer: the camera block
// identity matrices, the others zeros.
void BindBlocks(GLuint program, std::vector<GLuint>* buffers) {
  GLint blocks = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
  for (GLint b = 0; b < blocks; ++b) {
    char name[64] = {};
    glGetActiveUniformBlockName(program, static_cast<GLuint>(b), sizeof name, nullptr, name);
    GLint size = 0;
    glGetActiveUniformBlockiv(program, static_cast<GLuint>(b), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    // The block size is in bytes, so 128 bytes give 32 floats. In the camera block, index modulo
    // 16 turns those into two identity matrices in a row.
    std::vector<float> data(static_cast<size_t>(size) / 4, 0.0f);
    if (std::string(name) == "PipelineVPMatrix") {
      for (size_t i = 0; i < data.size(); ++i) data[i] = kIdentity[i % 16];
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    // The caller owns the buffers and deletes them after the last draw.
    buffers->push_back(buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    glBufferData(GL_UNIFORM_BUFFER, size, data.data(), GL_STATIC_DRAW);
    // Block b uses binding point b + 1, so three blocks take points 1, 2 and 3. The program's
    // binding and the buffer's binding must name the same point.
    glUniformBlockBinding(program, static_cast<GLuint>(b), static_cast<GLuint>(b) + 1);
    glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(b) + 1, buffer);
  }
}

void SetFloats(GLuint program, const char* name, int n, float value) {
  // Sets n vec4 elements to one value; n = 69 sends 276 floats. A uniform the program lacks is
  // skipped, which lets both techniques share one set-up. The program must already be current, as
  // glUniform calls act on the current one.
  const GLint location = glGetUniformLocation(program, name);
  if (location < 0) return;
  std::vector<float> v(static_cast<size_t>(n) * 4, value);
  glUniform4fv(location, n, v.data());
}

void BM_FullScreen(benchmark::State& state, uint64_t id, int slot) {
  devkit::HeadlessEgl* egl = Context();
  if (egl == nullptr) {
    state.SkipWithError("no ES 3 context");
    return;
  }
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs = NewRenderSystem(egl->es_minor_version());
  vitrel::Technique* technique = rs->GetRenderManager()->FindTechnique(id);
  if (technique == nullptr || technique->GetPass(0)->GetProgram() == nullptr) {
    state.SkipWithError("no program");
    return;
  }
  const GLuint program = static_cast<vitrel::OGLShaderProgram*>(technique->GetPass(0)->GetProgram())->GetProgramName();
  GLuint color = 0, fbo = 0, texture = 0, quad = 0;
  glGenTextures(1, &color);
  glBindTexture(GL_TEXTURE_2D, color);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kWidth, kHeight);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  glViewport(0, 0, kWidth, kHeight);
  // With these tests and blending off, no fragment is rejected or mixed with the target, and the
  // quad's winding does not matter.
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glUseProgram(program);
  std::vector<GLuint> buffers;
  BindBlocks(program, &buffers);
  const GLint world = glGetUniformLocation(program, "world_transform");
  if (world >= 0) glUniformMatrix4fv(world, 1, GL_FALSE, kIdentity);
  // Lit road: a visible palette key (flag 1, full alpha), no shift.
  SetFloats(program, "m_g_roadSubKeycolors", 69, 0.5f);
  const GLint flags = glGetUniformLocation(program, "m_g_vectorModelFlags");
  if (flags >= 0) {
    std::vector<float> ones(69, 1.0f);
    glUniform1fv(flags, 69, ones.data());
  }
  const GLint alpha = glGetUniformLocation(program, "m_g_gradientAlpha");
  if (alpha >= 0) glUniform1f(alpha, 1.0f);
  // Every attribute constant except the position.
  const float corners[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
  // In strip order the four corners make two triangles that cover clip space from -1 to 1 when the
  // transforms are identity.
  glGenBuffers(1, &quad);
  glBindBuffer(GL_ARRAY_BUFFER, quad);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  GLint attributes = 0;
  glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &attributes);
  for (GLint a = 0; a < attributes; ++a) {
    char name[64] = {};
    GLint size = 0;
    GLenum type = 0;
    glGetActiveAttrib(program, static_cast<GLuint>(a), sizeof name, nullptr, &size, &type, name);
    const GLint location = glGetAttribLocation(program, name);
    // Built-in inputs such as gl_VertexID can be listed as active but have no location.
    if (location < 0) continue;
    // With its array disabled, an attribute reads the same constant at all four vertexes. The loop
    // covers the position too, so the position's array has to be enabled after it.
    glDisableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttrib4f(static_cast<GLuint>(location), 0.5f, 0.5f, 1.0f, 1.0f);  // normal (0.5, 0.5, 1)
  }
  const GLint position = glGetAttribLocation(program, "vertex_attrib");
  glEnableVertexAttribArray(static_cast<GLuint>(position));
  // The pointer refers to the buffer bound at this moment, so the quad must still be bound. Stride
  // 0 means tightly packed, 12 bytes a vertex.
  glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  // Drivers often finish compiling at the first draw with a given state; this draw keeps that cost
  // out of the samples.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);  // warm-up
  glFinish();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The draw call may return before the pixels are shaded, so the clock is read after this wait.
    glFinish();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    total += s;
  }
  // Mean milliseconds per draw: 0.5 s over 10 iterations gives 50. The library may call the body
  // several times with growing iteration counts, and the last call's mean stays.
  g_full_screen_ms[slot] = total * 1000.0 / static_cast<double>(state.iterations());
  // GL keeps an error until it is read, so this also catches one raised during the set-up.
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error");
  glDisableVertexAttribArray(static_cast<GLuint>(position));
  glDeleteBuffers(1, &quad);
  glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
  glDeleteTextures(1, &texture);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &color);
  rs->Destroy();
}
// The last argument is the result slot. Main divides slot 0 by slot 1, so the lit road must stay 0
// and the reference 1.
BENCHMARK_CAPTURE(BM_FullScreen, TECH_LR_ROAD_SIMPLE_LIGHT_PASSLIGHTPS,
                  vitrel::lane_road_tech::TECH_LR_ROAD_SIMPLE_LIGHT_PASSLIGHTPS, 0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullScreen, TECH_COLOR_LIGHT_PASSLIGHTPS, vitrel::renderer_tech::TECH_COLOR_LIGHT_PASSLIGHTPS, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("lane road cold build: %u techniques in %.1f ms\n", g_cold_count, g_cold_ms);
  // Slot 1 is the divisor and is zero if its benchmark did not run. Times of 60 and 40 ms print a
  // ratio of 1.50.
  if (g_full_screen_ms[1] > 0) {
    std::printf("lane road full screen 1080x1920: lit road %.2f ms, TECH_COLOR_LIGHT_PASSLIGHTPS %.2f ms, ratio %.2f\n",
                g_full_screen_ms[0], g_full_screen_ms[1], g_full_screen_ms[0] / g_full_screen_ms[1]);
  }
  return 0;
}
