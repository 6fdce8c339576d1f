// The canvas techniques on a headless OpenGL ES 3 context: all fourteen link
// with their ES 3.00 texts, their ES 1.00 texts compile and link too, the
// common vertex stage is shared, and the pixel stages compute what the
// paint conversion relies on (stroke mask, ramp coordinates, the radial
// cases).
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "canvas/canvas_quad_renderer.h"
#include "canvas/canvas_technique_library.h"
#include "devkit/egl/egl_headless.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gl_compile_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"

namespace canvas_2d {
namespace {

// The fixture opens a render system on a small headless surface, installs the technique library
// and finds the linked programs by technique id. One test checks which programs share shaders, one
// compiles the shader texts, and one draws. For drawing, textures are bound to units 0 and 1
// first; Draw then sets the uniforms with plain GL calls, fills the surface and returns one pixel
// to compare. Draw binds no texture itself, so it samples what the last bind calls left on the
// units.
constexpr int32_t kTechSurface = 32;

// Holds the seven vectors that the fill gradient cases fill in; the other cases use the front ones
// and leave the rest zero. Draw uploads only as many as its count says.
struct Frag {
  float v[7][4];
};

class CanvasTechniqueLibraryGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kTechSurface, &rs_));
    rm_ = rs_->GetRenderManager();
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rm_, CreateCanvasTechniqueLibrary()));
  }
  void TearDown() override {
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    rs_->Destroy();
    rs_.Reset();
  }

  // Null when the technique is missing or has other than one pass, so callers test for null before
  // use. The cast relies on SetUp opening an OpenGL ES render system.
  vitrel::OGLShaderProgram* ProgramOf(uint64_t id) {
    vitrel::Technique* t = rm_->FindTechnique(id);
    if (t == nullptr || t->GetPassCount() != 1) return nullptr;
    return static_cast<vitrel::OGLShaderProgram*>(t->GetPass(0)->GetProgram());
  }

  // A 1 x 1 RGBA texture bound to `unit`.
  void BindTexel(GLenum unit, const uint8_t rgba[4]) {
    GLuint t = 0;
    glGenTextures(1, &t);
    textures_.push_back(t);
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  // A 2 x 1 ramp, black then white, clamped, bound to `unit`.
  void BindBlackWhiteRamp(GLenum unit) {
    // Nearest filtering leaves no grey between the texels: a coordinate below 0.5 reads black and
    // one above it white, so the expected colours are exact.
    static const uint8_t kRamp[8] = {0, 0, 0, 255, 255, 255, 255, 255};
    GLuint t = 0;
    glGenTextures(1, &t);
    textures_.push_back(t);
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kRamp);
    // The default minifying filter needs mipmaps, and a 2 x 1 texture with level 0 alone would
    // then be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // With the default repeat a coordinate of 1.2 would wrap to 0.2 and read black; clamped, it
    // stays at the white end.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  // Clears to white, then draws the whole surface (canvas pixels 0..kTechSurface)
  // with `frag`, every vertex at texture coordinate `uv`; returns the pixel
  // at canvas (x, y).
  std::vector<int> Draw(uint64_t id, const Frag& frag, int count, float u, float v, int x, int y) {
    vitrel::OGLShaderProgram* program = ProgramOf(id);
    // An empty result stands for a program that could not be used; the caller checks for four
    // channels before it indexes.
    if (program == nullptr || !program->IsValid()) return {};
    const GLuint name = program->GetProgramName();
    glViewport(0, 0, kTechSurface, kTechSurface);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Without blending the pixel holds what the stage wrote, alpha included, instead of a mix with
    // the white of the clear.
    glDisable(GL_BLEND);
    glUseProgram(name);
    glUniform2f(glGetUniformLocation(name, "viewSize"), kTechSurface, kTechSurface);
    glUniform4fv(glGetUniformLocation(name, "frag"), count, &frag.v[0][0]);
    const GLint tex = glGetUniformLocation(name, "tex");
    if (tex >= 0) glUniform1i(tex, 0);
    const GLint tex1 = glGetUniformLocation(name, "tex1");
    if (tex1 >= 0) glUniform1i(tex1, 1);
    const float s = static_cast<float>(kTechSurface);
    // Four strip corners of x, y, z, u, v. Equal u and v at the corners interpolate to a constant,
    // so a case tests one point of the stroke mask over the whole surface.
    const float quad[4 * kCanvasVertexFloats] = {0, 0, 0, u, v, s, 0, 0, u, v, 0, s, 0, u, v, s, s, 0, u, v};
    // With no buffer bound, the pointers below are read as client memory; a bound buffer would
    // turn them into offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kCanvasVertexFloats * 4, quad);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kCanvasVertexFloats * 4, quad + 3);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // quad is a local array, so its attributes are switched off before the function returns and
    // leaves them pointing at dead memory.
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glUseProgram(0);
    // For y = 5 the row read is 32 - 1 - 5 = 26.
    uint8_t px[4] = {};
    // Canvas rows run down, GL rows up.
    glReadPixels(x, kTechSurface - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return {px[0], px[1], px[2], px[3]};
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::RenderManager* rm_ = nullptr;
  std::vector<GLuint> textures_;
};

TEST_F(CanvasTechniqueLibraryGlTest, AllTechniquesLinkAndShareTheCommonVertexStage) {
  vitrel::OGLShaderProgram* glyph = ProgramOf(CANVAS_TECH_CHAR);
  vitrel::OGLShaderProgram* image = ProgramOf(CANVAS_TECH_IMG);
  ASSERT_NE(glyph, nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(glyph->GetVertexShader(), image->GetVertexShader());
  EXPECT_NE(glyph->GetPixelShader(), image->GetPixelShader());

  uint32_t count = 0;
  const vitrel::GeneratedTechniqueEntry* table = GetCanvasTechniqueTable(&count);
  ASSERT_EQ(count, kCanvasTechniqueCount);
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(table[i].desc->name);
    vitrel::OGLShaderProgram* program = ProgramOf(*table[i].id);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsValid());
    const bool simple = *table[i].id == CANVAS_TECH_SIMPLE;
    // Both sides are truth values: sharing is expected for every technique but the simple one,
    // which has to differ.
    EXPECT_EQ(program->GetVertexShader() == glyph->GetVertexShader(), !simple);
    // Texture slots take one sampler each.
    const uint32_t slots = table[i].desc->pixel_stage->textures.count;
    EXPECT_EQ(rm_->FindTechnique(*table[i].id)->GetPass(0)->GetSamplerCount(), slots);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CanvasTechniqueLibraryGlTest, TextsOfBothLevelsCompileAndLink) {
  uint32_t count = 0;
  const vitrel::GeneratedTechniqueEntry* table = GetCanvasTechniqueTable(&count);
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(table[i].desc->name);
    const vitrel::GeneratedStageDesc* stages[2] = {table[i].desc->vertex_stage, table[i].desc->pixel_stage};
    for (const vitrel::GeneratedStageDesc* stage : stages) {
      EXPECT_EQ(
          std::string(vitrel::SelectStageText(*stage, vitrel::kRenderSystemGLES3).text).rfind("#version 300 es", 0),
          0u);
      // This text has no #version line at its start; the language then defaults to 1.00, which an
      // ES 3 context also accepts.
      EXPECT_EQ(std::string(vitrel::SelectStageText(*stage, vitrel::kRenderSystemGLES2).text)
                    .rfind("\n#define RENDER_SYSTEM_es2\n", 0),
                0u);
      EXPECT_EQ(vitrel::SelectStageText(*stage, 1).length, 0u);
    }
    // The ES 1.00 texts, compiled and linked by hand on this context.
    const GLuint vs = vitrel::gl_test::CompileShaderOrFail(GL_VERTEX_SHADER, stages[0]->text_level2);
    const GLuint fs = vitrel::gl_test::CompileShaderOrFail(GL_FRAGMENT_SHADER, stages[1]->text_level2);
    const GLuint program = vitrel::gl_test::LinkProgramOrFail(vs, fs);
    EXPECT_NE(program, 0u);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
  }
}

// count is the number of vec4 taken from frag, and want is RGBA from 0 to 255.
struct StageCase {
  const char* what;
  const uint64_t* id;
  int count;
  Frag frag;
  float u, v;  // texture coordinate of every vertex
  int x, y;
  std::vector<int> want;
};

// In the case at the stroke's edge u = 0.25 lies halfway between the edge and the centre line at
// 0.5, so colour and alpha are both halved: 255 / 2 gives 128. In the linear case pixel 28 has its
// centre at 28.5, and 28.5 / 32 = 0.89 falls on the white texel. A discarded fragment leaves the
// white of the clear, whereas radial case 7 writes zero to all four channels.
TEST_F(CanvasTechniqueLibraryGlTest, PixelStagesComputeTheirPaints) {
  static const uint8_t kWhite[4] = {255, 255, 255, 255};
  BindTexel(GL_TEXTURE0, kWhite);
  BindBlackWhiteRamp(GL_TEXTURE1);
  // Identity matrices in their slots; fills far inside a big box.
  const StageCase cases[] = {
      {"stroke mask 1 at the centre line keeps the inner colour",
       &CANVAS_TECH_FILLGRAD,
       kFragVectorsFillGradient,
       {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 1}, {1, 0, 0, 1}, {1000, 1000, 0, 1}, {3, 0, 0, 0}}},
       0.5f,
       1.0f,
       5,
       5,
       {0, 255, 0, 255}},
      {"a stroke threshold above 1 discards every fragment",
       &CANVAS_TECH_FILLGRAD,
       kFragVectorsFillGradient,
       {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 1}, {1, 0, 0, 1}, {1000, 1000, 0, 1}, {3, 1.5f, 0, 0}}},
       0.5f,
       1.0f,
       5,
       5,
       {255, 255, 255, 255}},
      {"the stroke mask falls off at the stroke's edge",
       &CANVAS_TECH_FILLGRAD,
       kFragVectorsFillGradient,
       {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 1}, {1, 0, 0, 1}, {1000, 1000, 0, 1}, {1, 0, 0, 0}}},
       0.25f,
       1.0f,
       5,
       5,
       {0, 128, 0, 128}},
      {"glyph: colour times the mask",
       &CANVAS_TECH_CHAR,
       kFragVectorsChar,
       {{{0, 0, 1, 1}}},
       0.5f,
       0.5f,
       5,
       5,
       {0, 0, 255, 255}},
      {"radial, neither same, case 7 draws nothing",
       &CANVAS_TECH_RADIAL_GRADIENT_NONESAME,
       kFragVectorsRadial,
       {{{0, 0, 0, 1}, {1, 0, 0, 7}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 100, 0}}},
       0.5f,
       1.0f,
       5,
       5,
       {0, 0, 0, 0}},
      {"text radial, neither same, case 1 is inside everywhere",
       &CANVAS_TECH_TEXT_RADIAL_GRADIENT_NONESAME,
       kFragVectorsRadial,
       {{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}},
       0.5f,
       0.5f,
       20,
       20,
       {255, 255, 255, 255}},
      {"box, feather 0: inside the box the ramp's start",
       &CANVAS_TECH_BOX_GRADIENT,
       kFragVectorsBox,
       {{{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 10}, {100, 0, 0, 0}}},
       0.5f,
       1.0f,
       5,
       5,
       {0, 0, 0, 255}},
      {"box, feather 0: outside, the raw distance clamps to the ramp's end",
       &CANVAS_TECH_BOX_GRADIENT,
       kFragVectorsBox,
       {{{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 10}, {100, 0, 0, 0}}},
       0.5f,
       1.0f,
       25,
       25,
       {255, 255, 255, 255}},
      {"linear: t runs from start to end",
       &CANVAS_TECH_LINEAR_GRADIENT,
       kFragVectorsLinear,
       {{{0, 0, 0, 1}, {0, 0, static_cast<float>(kTechSurface), 0}, {100, 0, 0, 0}}},
       0.5f,
       1.0f,
       28,
       5,
       {255, 255, 255, 255}},
  };
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The box and linear cases read the ramp from unit 0.
    const bool ramp_on_unit0 = *c.id == CANVAS_TECH_BOX_GRADIENT || *c.id == CANVAS_TECH_LINEAR_GRADIENT ||
                               *c.id == CANVAS_TECH_RADIAL_GRADIENT_NONESAME;
    // Unit 0 is bound anew for each case because the case before may have left the other texture
    // there. The text radial case keeps the white texel on unit 0 and has the ramp on unit 1, from
    // the binding before the loop.
    if (ramp_on_unit0) {
      BindBlackWhiteRamp(GL_TEXTURE0);
    } else {
      BindTexel(GL_TEXTURE0, kWhite);
    }
    const std::vector<int> got = Draw(*c.id, c.frag, c.count, c.u, c.v, c.x, c.y);
    ASSERT_EQ(got.size(), 4u);
    // The tolerance of 2 takes up rounding, such as 127.5 read as 127 or 128.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.want[k], 2) << "channel " << k;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace canvas_2d
