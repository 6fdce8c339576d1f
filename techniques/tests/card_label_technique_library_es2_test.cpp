// The card and label techniques on a true OpenGL ES 2.0 context: every
// technique links from its GLSL ES 1.00 texts, with the renderer library
// installed before it, and the level 2 texts compute what the level 3 ones
// do (the same CPU ports, on 8-bit textures).
#include <GLES2/gl2.h>
#include <math.h>
#include <stdlib.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles2_test_context.h"
#include "render/shading/generated_technique.h"
#include "render/system/render_manager.h"
#include "techniques/card_label_technique_library.h"
#include "techniques/renderer_technique_library.h"
#include "techniques/tests/card_label_formulas.h"
#include "techniques/tests/card_label_interfaces.h"

namespace vitrel {
namespace {

using card_label_test::Rgba;

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kClEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

// The glyph atlas uses this size too, so with nearest sampling each target pixel reads exactly one
// texel.
constexpr int kClEs2Size = 16;
const float kClEs2Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Clamps before scaling, so out-of-range values become 0 or 255. lround rounds halves away from
// zero: 0.5 gives 127.5 and so 128, and the 0.25 clear value gives 64.
int ClEs2Byte(double v) { return static_cast<int>(lround(card_label_test::Clamp01(v) * 255.0)); }
// Pixel centre as a 0 to 1 coordinate across the target: index 7 gives 7.5 / 16 = 0.46875.
double ClEs2Centre(int i) { return (i + 0.5) / kClEs2Size; }

class CardLabelEs2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // setenv returns 0 on success. It runs during static initialisation, before a test body can
    // open EGL.
    ASSERT_EQ(kClEs2Override, 0);
    ASSERT_NO_FATAL_FAILURE(gl_test::OpenGles2RenderSystem(&egl_, kClEs2Size, &rs_));
    rm_ = rs_->GetRenderManager();
    ASSERT_TRUE(InstallTechniqueLibrary(rm_, CreateRendererTechniqueLibrary()));
    ASSERT_TRUE(InstallTechniqueLibrary(rm_, CreateCardLabelTechniqueLibrary()));
    glGenBuffers(1, &buffer_);
  }
  void TearDown() override {
    // GL names are deleted while the context still exists, so this must come before Destroy.
    glDeleteBuffers(1, &buffer_);
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    rs_->Destroy();
    rs_.Reset();
  }

  // Yields 0 both for an id with no technique and for a first pass without a program, so callers
  // need only one check.
  GLuint ProgramOf(uint64_t id) {
    Technique* technique = rm_->FindTechnique(id);
    if (technique == nullptr || technique->GetPass(0)->GetProgram() == nullptr) return 0;
    return static_cast<OGLShaderProgram*>(technique->GetPass(0)->GetProgram())->GetProgramName();
  }
  // Must come before Location, Attrib, Texture and DrawQuad: they look names up in program_, and
  // glUniform calls write to the program made current here.
  GLuint Use(uint64_t id) {
    program_ = ProgramOf(id);
    if (program_ != 0) glUseProgram(program_);
    return program_;
  }
  GLint Location(const char* name) {
    const GLint location = glGetUniformLocation(program_, name);
    // GL silently ignores a uniform write to location -1, so a misspelt or inactive name has to be
    // reported here.
    EXPECT_GE(location, 0) << name;
    return location;
  }
  void Attrib(const char* name, float x, float y, float z, float w) {
    const GLint location = glGetAttribLocation(program_, name);
    ASSERT_GE(location, 0) << name;
    // The constant value is read only while the attribute's array is disabled.
    glDisableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttrib4f(static_cast<GLuint>(location), x, y, z, w);
  }
  // A `w` x `h` RGBA8 texture on unit 0, nearest, clamped.
  void Texture(const char* sampler, int w, int h, const std::vector<uint8_t>& rgba) {
    GLuint t = 0;
    glGenTextures(1, &t);
    // Kept so that TearDown can delete it; a test may create several textures.
    textures_.push_back(t);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t);
    // The default minification filter needs mipmaps. With only level 0 uploaded, the texture would
    // be incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glUniform1i(Location(sampler), 0);
  }
  // Clears to 0.25 and draws the full-target quad with `texcoord` (0, 0) to
  // (u1, v1); reads the target back.
  void DrawQuad(float u1 = 1, float v1 = 1) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kClEs2Size, kClEs2Size);
    // Without blending, the read-back holds the shader's own output, and a discarded pixel keeps
    // the clear colour that ExpectPixel looks for.
    glDisable(GL_BLEND);
    glClearColor(0.25f, 0.25f, 0.25f, 0.25f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Twelve position floats for a four-corner strip, then eight texcoord floats. The second block
    // therefore starts 12 * 4 = 48 bytes into the buffer.
    const float data[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0, 0, 0, u1, 0, 0, v1, u1, v1};
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
    const GLint position = glGetAttribLocation(program_, "position");
    const GLint texcoord = glGetAttribLocation(program_, "texcoord");
    ASSERT_GE(position, 0);
    ASSERT_GE(texcoord, 0);
    glEnableVertexAttribArray(static_cast<GLuint>(position));
    glEnableVertexAttribArray(static_cast<GLuint>(texcoord));
    glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glVertexAttribPointer(static_cast<GLuint>(texcoord), 2, GL_FLOAT, GL_FALSE, 0,
                          reinterpret_cast<const void*>(12 * sizeof(float)));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Array enables are context state, not program state. Left on, they could override a constant
    // attribute that a later program has at the same location.
    glDisableVertexAttribArray(static_cast<GLuint>(position));
    glDisableVertexAttribArray(static_cast<GLuint>(texcoord));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    pixels_.assign(static_cast<size_t>(kClEs2Size) * kClEs2Size * 4, 0);
    glReadPixels(0, 0, kClEs2Size, kClEs2Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  }
  // Rows count from the bottom, as glReadPixels returns them: pixel (3, 3) starts at byte (3 * 16
  // + 3) * 4 = 204. When `drawn` is false, `want` is ignored and the clear colour is expected. One
  // step of tolerance absorbs rounding differences.
  void ExpectPixel(int x, int y, bool drawn, const Rgba& want) const {
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * kClEs2Size + x) * 4];
    const Rgba& w = drawn ? want : Rgba{0.25, 0.25, 0.25, 0.25};
    const int expected[4] = {ClEs2Byte(w.r), ClEs2Byte(w.g), ClEs2Byte(w.b), ClEs2Byte(w.a)};
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], expected[c], 1) << "pixel " << x << "," << y << " channel " << c;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderManager* rm_ = nullptr;
  GLuint program_ = 0;
  GLuint buffer_ = 0;
  std::vector<GLuint> textures_;
  // Replaced by every DrawQuad, so ExpectPixel sees only the latest draw.
  std::vector<uint8_t> pixels_;
};

TEST_F(CardLabelEs2Test, EveryTechniqueLinksAtLevel2) {
  for (const card_label_test::ClTechnique& want : card_label_test::ClTechniques()) {
    SCOPED_TRACE(want.name);
    const GLuint program = ProgramOf(*want.id);
    ASSERT_NE(program, 0u);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    EXPECT_EQ(status, GL_TRUE);
    for (const card_label_test::ClAttribute& a : want.vertex.attributes) {
      // A location is -1 unless the name is active in the linked program, so this also catches
      // inputs the shader no longer uses.
      EXPECT_GE(glGetAttribLocation(program, a.name), 0) << a.name;
    }
    for (const card_label_test::ClStage* stage : {&want.vertex, &want.pixel}) {
      for (const card_label_test::ClMember& m : stage->members) EXPECT_GE(glGetUniformLocation(program, m.name), 0);
      for (const char* s : stage->samplers) EXPECT_GE(glGetUniformLocation(program, s), 0) << s;
    }
  }
}

// A byte atlas of a disc, drawn as a glyph with halo: the level 2 text
// discards and blends as the port does at every pixel.
TEST_F(CardLabelEs2Test, GlyphAtlasMatchesThePort) {
  ASSERT_NE(Use(card_label_tech::TECH_SDF_CHAR), 0u);
  std::vector<uint8_t> atlas;
  std::vector<double> distance;
  for (int y = 0; y < kClEs2Size; ++y) {
    for (int x = 0; x < kClEs2Size; ++x) {
      const double r = hypot(x + 0.5 - 8.0, y + 0.5 - 8.0);
      // The value is 0.5 on the circle of radius 4.5 and changes by 1/8 per texel. Texel (7, 7)
      // has r = 0.707, giving 0.974 and byte 248; beyond r = 8.5 it clamps to 0.
      const int d = ClEs2Byte(0.5 + (4.5 - r) / 8.0);
      // The port gets the distance after rounding to a byte, the same value the shader samples, so
      // quantisation cannot cause a mismatch near a threshold.
      distance.push_back(d / 255.0);
      atlas.insert(atlas.end(), {static_cast<uint8_t>(d), 0, 0, 255});
    }
  }
  Texture("g_texSampler", kClEs2Size, kClEs2Size, atlas);
  glUniformMatrix4fv(Location("g_mvpMatrix"), 1, GL_FALSE, kClEs2Identity);
  const Rgba color = {0.8, 0.4, 0.2, 0.5};
  const Rgba bcolor = {0.1, 0.6, 0.9, 0.75};
  Attrib("color", 0.8f, 0.4f, 0.2f, 0.5f);
  Attrib("bcolor", 0.1f, 0.6f, 0.9f, 0.75f);
  // Weight, size and halo must match the 0.5, 24 and 1.5 passed to SdfCharPixel below.
  Attrib("sdfparam", 0.5f, 24, 1.5f, 0);
  DrawQuad();
  for (int y = 0; y < kClEs2Size; ++y) {
    for (int x = 0; x < kClEs2Size; ++x) {
      Rgba want = {};
      const bool drawn = card_label_test::SdfCharPixel(distance[static_cast<size_t>(y) * kClEs2Size + x], color, bcolor,
                                                       0.5, 24, 1.5, &want);
      ExpectPixel(x, y, drawn, want);
    }
  }
}

TEST_F(CardLabelEs2Test, LabelBatchAndCardShapeThresholds) {
  ASSERT_NE(Use(card_label_tech::TECH_NEWLABELBATCH), 0u);
  glUniformMatrix4fv(Location("g_mvpMatrix"), 1, GL_FALSE, kClEs2Identity);
  Attrib("color", 0.6f, 0.4f, 0.2f, 0.5f);
  // 2 and 3 sit on either side of the discard threshold; 200 is well inside the drawn range.
  for (uint8_t alpha : {2, 3, 200}) {
    SCOPED_TRACE(alpha);
    Texture("g_texSampler", 1, 1, {255, 255, 255, alpha});
    DrawQuad();
    Rgba want = {};
    const bool drawn = card_label_test::LabelBatchPixel(alpha / 255.0, {0.6, 0.4, 0.2, 0.5}, &want);
    EXPECT_EQ(drawn, alpha > 2);
    // The single texel covers the whole quad, so one pixel stands for all of them.
    ExpectPixel(3, 3, drawn, want);
  }

  ASSERT_NE(Use(card_label_tech::TECH_CARD_SHAPE), 0u);
  glUniformMatrix4fv(Location("g_mvpMatrix"), 1, GL_FALSE, kClEs2Identity);
  // Origin and size of the full clip-space square, matching the quad DrawQuad draws.
  glUniform4f(Location("u_rect"), -1, -1, 2, 2);
  glUniform4f(Location("u_colorFrom"), 0.9f, 0.2f, 0.1f, 1.0f);
  glUniform4f(Location("u_colorTo"), 0.1f, 0.3f, 0.8f, 0.6f);
  glUniform2f(Location("param"), 1, 0);
  glUniform2f(Location("aa"), 1, 2);
  const Rgba from = {0.9, 0.2, 0.1, 1.0}, to = {0.1, 0.3, 0.8, 0.6};
  // The two modes lie just below and exactly at the switch from a flat colour to a gradient.
  for (float mode : {0.98f, 0.99f}) {
    SCOPED_TRACE(mode);
    glUniform1f(Location("u_colorMode"), mode);
    DrawQuad(50, 50);  // texture coordinates above 5 from the third pixel on
    // Row 1 has v = 50 * 1.5 / 16 = 4.69, still under 5, while row 2 has 7.81. Column 7 has u =
    // 23.4, so only the rows limit the check.
    for (int y = 2; y < kClEs2Size; ++y) {
      // Comparing with the float literal keeps 0.99f exactly equal to itself, so it takes the
      // gradient branch. There the factor follows the row centre, from 0.156 at row 2 to 0.969 at
      // row 15.
      const double f = mode < 0.99f ? 1.0 : ClEs2Centre(y);
      ExpectPixel(7, y, true, card_label_test::Mix(to, from, f));
    }
  }
}

}  // namespace
}  // namespace vitrel
