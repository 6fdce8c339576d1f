// Label text on Mesa: 2,000 labels of 8 glyphs (16,000 quads, 64,000
// vertices) over a 1080x1920 surface, one indexed draw a frame, timed as the
// GPU sees it (clear, draw, glFinish), with
//   BM_PlainTexturedQuads   a plain textured-quad shader: the reference
//   BM_SdfCharQuads         the card and label library's TECH_SDF_CHAR
//                           (signed-distance glyphs with a halo)
//   BM_NewLabelBatchQuads   its TECH_NEWLABELBATCH (alpha-mask glyphs)
// over the same quads, atlas and premultiplied blending. After the runs the
// program prints each technique's frame time as a multiple of the plain
// shader's next to the goal. Before them it times the first use of the
// eight card and label techniques at level 3 (stage compiles and links on a
// fresh render manager).
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/plain_gl_program.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "render/base/ref_counted.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/shading/generated_technique.h"
#include "render/system/render_manager.h"
#include "techniques/card_label_technique_library.h"

namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr int kLabels = 2000;
constexpr int kGlyphs = 8;
// 2,000 labels times 8 glyphs give 16,000 quads, so each array holds 64,000 vertices and the draw
// in DrawFrames reads 96,000 indices.
constexpr int kQuads = kLabels * kGlyphs;
constexpr int kGlyphSize = 24;     // pixels on screen
// Smaller than the glyph size, so neighbouring glyphs of a label overlap by 4 pixels and the blend
// works on real overdraw.
constexpr int kGlyphAdvance = 20;  // pixels between glyph origins
constexpr int kAtlasSize = 512;
constexpr int kAtlasCell = 32;  // 16 x 16 glyph cells
constexpr double kGoalRatio = 1.5;

// These strings repeat the names that BENCHMARK makes from the function identifiers, and the
// reporter looks runs up by them. Rename a function and its string together.
constexpr char kPlainName[] = "BM_PlainTexturedQuads";
constexpr char kSdfName[] = "BM_SdfCharQuads";
constexpr char kLabelName[] = "BM_NewLabelBatchQuads";

// One glyph corner in the layout each technique reads.
struct SdfVertex {
  float position[3];
  // Stored as bytes and read as 0 to 1, because the vertex array marks this attribute as
  // normalised. The whole vertex takes 40 bytes, against 36 for LabelVertex and 20 for
  // PlainVertex, so the techniques also differ in how much vertex data they fetch.
  uint8_t color[4];
  float texcoord[2];
  uint8_t bcolor[4];
  float sdfparam[3];
};
struct LabelVertex {
  float position[3];
  float color[4];
  float texcoord[2];
};
struct PlainVertex {
  float position[3];
  float texcoord[2];
};

// Locations 0 and 1 match the order of the formats given for the plain vertex array. The uniform
// names are the ones BuildScene sets on all three programs, so one loop there can serve them all.
const char kPlainVert[] =
    "#version 300 es\n"
    "layout(location = 0) in highp vec3 position;\n"
    "layout(location = 1) in highp vec2 texcoord;\n"
    "uniform highp mat4 g_mvpMatrix;\n"
    "out highp vec2 v_texcoord;\n"
    "void main() {\n"
    "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"
    "  v_texcoord = texcoord;\n"
    "}\n";
// The texel goes out unchanged, with no vertex colour and no arithmetic. The atlas already holds
// premultiplied values, which is what the blend function in DrawFrames expects.
const char kPlainFrag[] =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform sampler2D g_texSampler;\n"
    "in highp vec2 v_texcoord;\n"
    "layout(location = 0) out vec4 FragColor;\n"
    "void main() { FragColor = texture(g_texSampler, v_texcoord); }\n";

GLuint LinkPlainProgram() { return benchgl::PlainProgram(kPlainVert, kPlainFrag); }

// Returns the GL name of the program in the technique's first pass, or 0 if the technique, pass or
// program is missing. GL never gives 0 to a program, so callers can test for it as failure. The
// downcast relies on the render manager belonging to an OGLRenderSystem.
GLuint TechniqueProgram(vitrel::RenderManager* rm, uint64_t id) {
  vitrel::Technique* technique = rm->FindTechnique(id);
  if (technique == nullptr || technique->GetPass(0) == nullptr) return 0;
  vitrel::ShaderProgram* program = technique->GetPass(0)->GetProgram();
  return program != nullptr ? static_cast<vitrel::OGLShaderProgram*>(program)->GetProgramName() : 0;
}

// A vertex array over `vertices` with the attributes at `offsets`
// (components, GL type, normalised), one per location; the shared indices.
struct AttributeFormat {
  int components;
  GLenum type;
  bool normalized;
  size_t offset;
};
// Copies the vertices into a new buffer and records their layout in a new vertex array. An entry's
// position in `formats` is its attribute location, so the list must follow the locations in the
// shader: the third entry feeds location 2, whatever its offset.
GLuint MakeVertexArray(const void* vertices, size_t bytes, size_t stride, const std::vector<AttributeFormat>& formats,
                       GLuint index_buffer) {
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), vertices, GL_STATIC_DRAW);
  for (size_t i = 0; i < formats.size(); ++i) {
    glEnableVertexAttribArray(static_cast<GLuint>(i));
    // The call also records the buffer bound to GL_ARRAY_BUFFER at this moment, so the bind above
    // must come first. With a buffer bound, the pointer argument is read as a byte offset into it.
    glVertexAttribPointer(static_cast<GLuint>(i), formats[i].components, formats[i].type,
                          formats[i].normalized ? GL_TRUE : GL_FALSE, static_cast<GLsizei>(stride),
                          reinterpret_cast<const void*>(formats[i].offset));
  }
  // The index buffer binding is part of the vertex array's state, so it has to be made while the
  // array is still bound. Unbinding the array afterwards keeps later binds from changing it.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
  glBindVertexArray(0);
  return vao;
}

// The one surface, render system, atlas, programs and vertex arrays every
// benchmark draws with.
struct LabelScene {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  double first_use_ms = 0;
  GLuint atlas = 0;
  // The index is shared with `arrays` and with the `which` argument of DrawFrames; a program must
  // sit at the same index as the vertex array in its layout.
  GLuint programs[3] = {};  // plain, TECH_SDF_CHAR, TECH_NEWLABELBATCH
  GLuint arrays[3] = {};
  // Set only at the end of BuildScene. An early return leaves it false, and users of the scene
  // test it before they draw or print.
  bool ok = false;
};

// Returns a scene even on failure, with `ok` still false, so callers test the flag and not the
// pointer. The order matters: context, render system, technique library, the timed first use, then
// the GL objects that the draws need.
LabelScene* BuildScene() {
  auto* scene = new LabelScene();
  devkit::HeadlessEglOptions options;
  options.width = kWidth;
  options.height = kHeight;
  if (!scene->egl.Init(options) || scene->egl.es_major_version() < 3) return scene;
  scene->rs = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
  scene->rs->SetContextVersion(vitrel::kRenderSystemGLES3, scene->egl.es_minor_version());
  if (!scene->rs->Initialize(nullptr, 0)) return scene;
  vitrel::RenderManager* rm = scene->rs->GetRenderManager();
  if (!vitrel::InstallTechniqueLibrary(rm, vitrel::CreateCardLabelTechniqueLibrary())) return scene;

  // First use of every technique of the library: compile, link, register.
  const auto start = std::chrono::steady_clock::now();
  uint32_t count = 0;
  const vitrel::GeneratedTechniqueEntry* table = vitrel::GetCardLabelTechniqueTable(&count);
  for (uint32_t i = 0; i < count; ++i) {
    // One technique without a program abandons the whole scene, so a first-use time is never
    // reported for a partial set.
    if (TechniqueProgram(rm, *table[i].id) == 0) return scene;
  }
  scene->first_use_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  // Fetched after the clock has stopped. The plain program's compile would otherwise count towards
  // first_use_ms, and looking up the two measured techniques before the loop would take their
  // first use out of it.
  scene->programs[0] = LinkPlainProgram();
  scene->programs[1] = TechniqueProgram(rm, vitrel::card_label_tech::TECH_SDF_CHAR);
  scene->programs[2] = TechniqueProgram(rm, vitrel::card_label_tech::TECH_NEWLABELBATCH);
  for (GLuint p : scene->programs) {
    if (p == 0) return scene;
  }

  // The atlas: a disc of distance values in every cell, in red (the
  // distance) and alpha (the mask).
  std::vector<uint8_t> texels(static_cast<size_t>(kAtlasSize) * kAtlasSize * 4);
  for (int y = 0; y < kAtlasSize; ++y) {
    for (int x = 0; x < kAtlasSize; ++x) {
      // Offset of the texel's centre from the centre of its cell. In a 32-texel cell it runs from
      // -15.5 to 15.5, so the disc is symmetric.
      const double dx = (x % kAtlasCell) + 0.5 - kAtlasCell / 2.0, dy = (y % kAtlasCell) + 0.5 - kAtlasCell / 2.0;
      // The value is 0.5 at a radius of 10 texels and changes by 1/16 a texel, reaching 1 at
      // radius 2 and 0 at radius 18. A texel in the middle of a cell's side, about 15.5 from the
      // centre, gets 0.16 and is stored as 40, so the cell borders are not wholly empty.
      const double d = std::min(1.0, std::max(0.0, 0.5 + (10.0 - sqrt(dx * dx + dy * dy)) / 16.0));
      const uint8_t v = static_cast<uint8_t>(lround(d * 255));
      uint8_t* t = &texels[(static_cast<size_t>(y) * kAtlasSize + x) * 4];
      // Equal values in all four channels make the texel premultiplied white with coverage v, so
      // one atlas suits the plain shader and both glyph techniques.
      t[0] = v;
      t[1] = v;
      t[2] = v;
      t[3] = v;
    }
  }
  glGenTextures(1, &scene->atlas);
  glBindTexture(GL_TEXTURE_2D, scene->atlas);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasSize, kAtlasSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  // The default minifying filter reads mipmaps. Only level 0 is uploaded, so without this line the
  // texture would be incomplete and could not be sampled properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  // The quads: labels at fixed pseudo-random places, glyphs in a row.
  std::vector<SdfVertex> sdf;
  std::vector<LabelVertex> label;
  std::vector<PlainVertex> plain;
  std::vector<uint32_t> indices32;
  // A fixed seed puts the labels in the same places on every run, so overlap and overdraw stay
  // comparable between runs.
  uint32_t seed = 0x2545F491u;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    // Gives 0 to range - 1; the range must not be 0. The unsigned state wraps by design, and the
    // shift drops its lowest bits, which repeat with short periods in this kind of generator.
    return (seed >> 8) % range;
  };
  const float corner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int l = 0; l < kLabels; ++l) {
    // The range is 1080 - 160 - 24 = 896, so x0 is at most 895 and the last glyph ends at 895 +
    // 140 + 24 = 1059, inside the surface. The y range keeps the glyphs inside in the same way, so
    // no quad is clipped.
    const float x0 = static_cast<float>(next(kWidth - kGlyphs * kGlyphAdvance - kGlyphSize));
    const float y0 = static_cast<float>(next(kHeight - kGlyphSize));
    for (int g = 0; g < kGlyphs; ++g) {
      // Glyphs walk through the 256 cells in order. Label 1 takes cells 8 to 15, and label 32
      // starts again at cell 0.
      const int cell = (l * kGlyphs + g) % ((kAtlasSize / kAtlasCell) * (kAtlasSize / kAtlasCell));
      // Integer steps pick the column and row before the float division: cell 17 is column 1, row
      // 1, so u0 and v0 are both 32 / 512 = 0.0625.
      const float u0 = static_cast<float>(cell % (kAtlasSize / kAtlasCell) * kAtlasCell) / kAtlasSize;
      const float v0 = static_cast<float>(cell / (kAtlasSize / kAtlasCell) * kAtlasCell) / kAtlasSize;
      const float du = static_cast<float>(kAtlasCell) / kAtlasSize;
      // Taken before the four corners are added. The three vertex lists grow in step, so this
      // index is right for all of them and one index buffer can serve the three arrays.
      const uint32_t base = static_cast<uint32_t>(plain.size());
      for (const auto& c : corner) {
        const float px = x0 + g * kGlyphAdvance + c[0] * kGlyphSize, py = y0 + c[1] * kGlyphSize;
        const float u = u0 + c[0] * du, v = v0 + c[1] * du;
        sdf.push_back(SdfVertex{{px, py, 0}, {40, 40, 40, 255}, {u, v}, {255, 255, 255, 230}, {0.5f, kGlyphSize, 1}});
        label.push_back(LabelVertex{{px, py, 0}, {0.15f, 0.15f, 0.15f, 1}, {u, v}});
        plain.push_back(PlainVertex{{px, py, 0}, {u, v}});
      }
      // Two triangles share the diagonal between corners 1 and 2 and wind the same way. The second
      // quad has base 4 and yields 4, 5, 6, 6, 5, 7.
      for (uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u}) indices32.push_back(base + i);
    }
  }
  GLuint index_buffer = 0;
  glGenBuffers(1, &index_buffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices32.size() * sizeof(uint32_t)), indices32.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  scene->arrays[0] = MakeVertexArray(
      plain.data(), plain.size() * sizeof(PlainVertex), sizeof(PlainVertex),
      {{3, GL_FLOAT, false, offsetof(PlainVertex, position)}, {2, GL_FLOAT, false, offsetof(PlainVertex, texcoord)}},
      index_buffer);
  // Five attributes at locations 0 to 4. The two byte colours are normalised, so 40 arrives in the
  // shader as about 0.157.
  scene->arrays[1] = MakeVertexArray(sdf.data(), sdf.size() * sizeof(SdfVertex), sizeof(SdfVertex),
                                     {{3, GL_FLOAT, false, offsetof(SdfVertex, position)},
                                      {4, GL_UNSIGNED_BYTE, true, offsetof(SdfVertex, color)},
                                      {2, GL_FLOAT, false, offsetof(SdfVertex, texcoord)},
                                      {4, GL_UNSIGNED_BYTE, true, offsetof(SdfVertex, bcolor)},
                                      {3, GL_FLOAT, false, offsetof(SdfVertex, sdfparam)}},
                                     index_buffer);
  scene->arrays[2] = MakeVertexArray(label.data(), label.size() * sizeof(LabelVertex), sizeof(LabelVertex),
                                     {{3, GL_FLOAT, false, offsetof(LabelVertex, position)},
                                      {4, GL_FLOAT, false, offsetof(LabelVertex, color)},
                                      {2, GL_FLOAT, false, offsetof(LabelVertex, texcoord)}},
                                     index_buffer);

  // Pixels to clip space.
  const float mvp[16] = {2.0f / kWidth, 0, 0, 0, 0, 2.0f / kHeight, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
  for (GLuint p : scene->programs) {
    glUseProgram(p);
    // Uniform values stay with their program, so setting them once here serves all later frames. A
    // name that a program lacks gives location -1, which GL ignores without raising an error.
    glUniformMatrix4fv(glGetUniformLocation(p, "g_mvpMatrix"), 1, GL_FALSE, mvp);
    glUniform1i(glGetUniformLocation(p, "g_texSampler"), 0);
  }
  glUseProgram(0);
  // GL keeps an error until it is read, so this one check also catches errors raised by the
  // uploads and vertex arrays above.
  scene->ok = glGetError() == GL_NO_ERROR;
  return scene;
}

LabelScene* Scene() {
  // Built on the first call and kept for the life of the process. A failed build is kept too, so
  // later benchmarks skip at once and do not try again.
  static LabelScene* scene = BuildScene();
  return scene;
}

// One frame: clear, the 16,000 quads with premultiplied blending, finish.
void DrawFrames(benchmark::State& state, int which) {
  // Fetched before the timed loop, so even a first call that builds the scene adds nothing to the
  // frame time.
  LabelScene* scene = Scene();
  if (!scene->ok) {
    state.SkipWithError("no OpenGL ES 3 context or technique");
    return;
  }
  glViewport(0, 0, kWidth, kHeight);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  // The source factor is GL_ONE because the colours are already multiplied by alpha; GL_SRC_ALPHA
  // would apply alpha twice and darken the soft glyph edges.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, scene->atlas);
  glUseProgram(scene->programs[which]);
  glBindVertexArray(scene->arrays[which]);
  glClearColor(0.96f, 0.93f, 0.91f, 1.0f);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    // The null pointer means offset 0 in the index buffer held by the vertex array. The index type
    // must match the uint32_t list built with the scene.
    glDrawElements(GL_TRIANGLES, kQuads * 6, GL_UNSIGNED_INT, nullptr);
    // Waits until the frame is fully rendered. Without it the loop would mostly time the queuing
    // of commands.
    glFinish();
  }
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  // Read once after the loop, so the check costs no frame time but still reports an error from any
  // frame.
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error");
  state.counters["quads"] = kQuads;
}

void BM_PlainTexturedQuads(benchmark::State& state) { DrawFrames(state, 0); }
void BM_SdfCharQuads(benchmark::State& state) { DrawFrames(state, 1); }
void BM_NewLabelBatchQuads(benchmark::State& state) { DrawFrames(state, 2); }

// Repeated and compared by median: the machine is shared.
constexpr int kRepetitions = 5;

// Wall time is used because the thread may wait in glFinish while the rendering happens elsewhere,
// and its own CPU time would leave that out.
BENCHMARK(BM_PlainTexturedQuads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchsmoke::Repeats(kRepetitions));
BENCHMARK(BM_SdfCharQuads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchsmoke::Repeats(kRepetitions));
BENCHMARK(BM_NewLabelBatchQuads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchsmoke::Repeats(kRepetitions));

class LabelQuadsReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* plain = Find(kPlainName);
    const struct {
      const char* run;
      const char* technique;
    } runs[] = {{kSdfName, "TECH_SDF_CHAR"}, {kLabelName, "TECH_NEWLABELBATCH"}};
    for (const auto& r : runs) {
      const benchsummary::RunFigures* figures = Find(r.run);
      // A run that was filtered out or failed may have no figures, and then its line is left out.
      // The test on the plain time also prevents a division by zero.
      if (plain == nullptr || figures == nullptr || plain->real_time <= 0) continue;
      // For example, 28 ms against a plain 20 ms is 1.40 and meets the goal. The unrounded ratio
      // is compared, so 1.504 prints as 1.50x and still counts as not met.
      const double ratio = figures->real_time / plain->real_time;
      char line[256];
      snprintf(line, sizeof line,
               "label quads: %s frame at %.2fx the plain textured quads (%.2f ms vs %.2f ms, %d quads, %dx%d; "
               "goal <= %.1fx): %s\n",
               r.technique, ratio, figures->real_time, plain->real_time, kQuads, kWidth, kHeight, kGoalRatio,
               ratio <= kGoalRatio ? "met" : "NOT met");
      out << line;
    }
  }
};

// Calling Scene here builds it if no benchmark has yet. Nothing is printed for a failed scene,
// since the benchmarks report that themselves. The count and level in the text are fixed words,
// not taken from the technique table.
void PrintFirstUse() {
  LabelScene* scene = Scene();
  if (!scene->ok) return;
  printf("first use of the 8 card and label techniques at level 3: %.1f ms\n", scene->first_use_ms);
}

}  // namespace

int main(int argc, char** argv) {
  LabelQuadsReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter, PrintFirstUse);
}
