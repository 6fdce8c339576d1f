// The lane and road library on a true OpenGL ES 2.0 context: the unlit
// techniques link from their GLSL ES 1.00 texts and compute what the level
// 3 texts do; the lit variants (level-3 texts only) and the two debug
// techniques are registered without a program.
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
#include "techniques/lane_road/lane_road_technique_library.h"
#include "techniques/technique_builder.h"

namespace vitrel {
namespace {

using namespace lane_road_tech;  // NOLINT: the library's ids

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kLrEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

// Pixel 4 of 8 has its centre at 4.5 / 8 * 2 - 1 = 0.125 in clip space.
constexpr int kLrEs2Size = 8;
const float kLrEs2Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Clamps before rounding, as an 8-bit target does: 1.5 becomes 255 and -0.1 becomes 0.
int LrEs2Byte(double v) { return static_cast<int>(lround(std::min(1.0, std::max(0.0, v)) * 255.0)); }

// Opens a level-2 context, installs the library and draws with its programs directly through GL. A
// case calls Use, sets uniforms and constant attributes on that program, then ExpectCentre draws
// and compares one pixel. The setters act on the program in use, so Use has to come first.
class LaneRoadEs2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The override is set during static initialisation, before any test runs; this confirms that
    // setenv succeeded.
    ASSERT_EQ(kLrEs2Override, 0);
    ASSERT_NO_FATAL_FAILURE(gl_test::OpenGles2RenderSystem(&egl_, kLrEs2Size, &rs_));
    rm_ = rs_->GetRenderManager();
    ASSERT_TRUE(InstallTechniqueLibrary(rm_, CreateLaneRoadTechniqueLibrary()));
    glGenBuffers(1, &buffer_);
  }
  // GL names are deleted while the render system still exists; only then is it destroyed and its
  // reference dropped.
  void TearDown() override {
    glDeleteBuffers(1, &buffer_);
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    rs_->Destroy();
    rs_.Reset();
  }
  // Returns 0 both for an id without a technique and for a technique registered without a program.
  GLuint ProgramOf(uint64_t id) {
    Technique* technique = rm_->FindTechnique(id);
    if (technique == nullptr || technique->GetPass(0)->GetProgram() == nullptr) return 0;
    return static_cast<OGLShaderProgram*>(technique->GetPass(0)->GetProgram())->GetProgramName();
  }
  void Use(uint64_t id) {
    program_ = ProgramOf(id);
    ASSERT_NE(program_, 0u);
    glUseProgram(program_);
  }
  GLint Location(const char* name) {
    const GLint location = glGetUniformLocation(program_, name);
    // A missing name fails the test but does not stop it; GL ignores an upload to location -1.
    EXPECT_GE(location, 0) << name;
    return location;
  }
  void Float(const char* name, float v) { glUniform1f(Location(name), v); }
  void Vec4(const char* name, float x, float y, float z, float w) { glUniform4f(Location(name), x, y, z, w); }
  void Attrib(const char* name, float x, float y, float z, float w) {
    const GLint location = glGetAttribLocation(program_, name);
    ASSERT_GE(location, 0) << name;
    // One constant value for all vertices, which holds as long as no array is enabled at this
    // location.
    glVertexAttrib4f(static_cast<GLuint>(location), x, y, z, w);
  }
  void White(const char* sampler) {
    GLuint t = 0;
    glGenTextures(1, &t);
    textures_.push_back(t);
    const uint8_t px[4] = {255, 255, 255, 255};
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t);
    // With a single level and no mipmaps, the default minifying filter would leave the texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // ES 2.0 takes the unsized GL_RGBA here, and the internal format must equal the format.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glUniform1i(Location(sampler), 0);
  }
  // The full-target quad; the centre pixel (clip 0.125, 0.125) read back.
  void DrawCentre(uint8_t* px) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kLrEs2Size, kLrEs2Size);
    // Blending would mix the shader's output with the clear colour; off, the pixel holds the
    // output itself.
    glDisable(GL_BLEND);
    // A grey that no case expects, so a quad that draws nothing cannot pass.
    glClearColor(0.25f, 0.25f, 0.25f, 0.25f);
    glClear(GL_COLOR_BUFFER_BIT);
    const float data[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
    const GLint position = glGetAttribLocation(program_, "position");
    ASSERT_GE(position, 0);
    glEnableVertexAttribArray(static_cast<GLuint>(position));
    glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Another program may have a constant attribute at this location; a left-over enabled array
    // would override it.
    glDisableVertexAttribArray(static_cast<GLuint>(position));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // GL keeps an error until it is read, so this also catches a bad uniform call made before the
    // draw.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glReadPixels(kLrEs2Size / 2, kLrEs2Size / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  }
  void ExpectCentre(double r, double g, double b, double a) {
    // Zeroed so the comparison has defined values even if DrawCentre returns early on a failed
    // assertion.
    uint8_t px[4] = {};
    DrawCentre(px);
    const int want[4] = {LrEs2Byte(r), LrEs2Byte(g), LrEs2Byte(b), LrEs2Byte(a)};
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(px[c], want[c], 1) << "channel " << c;
  }

  // Declared before the render system reference, so it is destroyed after it.
  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  // Obtained from the render system, and not released separately.
  RenderManager* rm_ = nullptr;
  GLuint program_ = 0;
  GLuint buffer_ = 0;
  std::vector<GLuint> textures_;
};

TEST_F(LaneRoadEs2Test, UnlitTechniquesLinkAtLevelTwoAndLitOnesHaveNoProgram) {
  GLint max_vectors = 0;
  // Counted in vec4 units of 16 bytes, which is why the size check below multiplies by 16.
  glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &max_vectors);
  uint32_t count = 0;
  const LaneRoadTechniqueEntry* table = GetLaneRoadTechniqueTable(&count);
  // The final count expects 42 - 18 - 2 = 22, so the test also needs a device whose uniform limit
  // admits every unlit stage.
  uint32_t linked = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // A group row has no description to inspect and no technique of its own.
    if (table[i].group) continue;
    SCOPED_TRACE(table[i].name);
    const RendererTechniqueDesc& desc = *table[i].desc;
    Technique* technique = rm_->FindTechnique(*table[i].id);
    ASSERT_NE(technique, nullptr);  // registered all the same
    const bool has_texts = desc.vertex_stage->text_level2 != nullptr && desc.pixel_stage->text_level2 != nullptr;
    // Unlit stages within the device's vertex uniforms link; larger ones
    // are registered without a program rather than cut short.
    const bool fits = desc.vertex_stage->params.size <= static_cast<uint32_t>(max_vectors) * 16u;
    // Compared as an equality, so an unexpected program fails the test just as a missing one does.
    EXPECT_EQ(technique->GetPass(0)->GetProgram() != nullptr, has_texts && fits);
    if (technique->GetPass(0)->GetProgram() != nullptr) ++linked;
  }
  // 42 techniques: 18 lit variants with level-3 texts only, 2 debug ones
  // without any text.
  EXPECT_EQ(linked, kLaneRoadTechniqueCount - 18 - 2);
}

TEST_F(LaneRoadEs2Test, LevelTwoTextsComputeTheSame) {
  {
    SCOPED_TRACE("road palette 2.03 with 10 sub-keys");
    Use(TECH_LR_ROAD_SIMPLE);
    glUniformMatrix4fv(Location("g_mvpMatrix"), 1, GL_FALSE, kLrEs2Identity);
    std::vector<float> palette(69 * 4, 0.0f);
    // Key 2.03 with an offset of 10 must land on entry 23, 2 * 10 + 3. The other entries are zero,
    // so a wrong index reads black.
    palette[23 * 4 + 0] = 0.8f, palette[23 * 4 + 1] = 0.4f, palette[23 * 4 + 3] = 1.0f;
    glUniform4fv(Location("g_roadSubKeycolors"), 69, palette.data());
    std::vector<float> flags(69, 1.0f);
    glUniform1fv(Location("g_vectorModelFlags"), 69, flags.data());
    Float("g_offset", 10);
    Vec4("shiftParam", 0, 0, 0, 0);
    Float("g_gradientAlpha", 1);
    Float("g_dotLineSpaceRatio", 0);
    White("g_texSampler");
    Attrib("texcoord", 0.5f, 0.5f, 2.03f, 0);
    ExpectCentre(0.8, 0.4, 0, 1);
  }
  {
    SCOPED_TRACE("lane traffic 2.5");
    Use(TECH_LR_ROAD_LANETMC);
    glUniformMatrix4fv(Location("g_mvpMatrix"), 1, GL_FALSE, kLrEs2Identity);
    Float("g_alphaRatio", 1);
    Vec4("shiftParam", 0, 0, 0, 0);
    Float("g_gradientAlpha", 1);
    // An index halfway between two lane colours, so the result must be their even blend.
    Attrib("tmcindex", 2.5f, 0, 0, 0);
    Attrib("texcoord", 0.6f, 0, 1, 0);
    Attrib("alpha", 1, 0, 0, 0);
    Attrib("oldAlpha", 1, 0, 0, 0);
    // The mean of (0.094, 0.8196, 0.396078) and (1.0, 0.831372, 0), about (0.547, 0.825, 0.198).
    ExpectCentre((0.094 + 1.0) / 2, (0.8196 + 0.831372) / 2, 0.396078 / 2, 1);
  }
  {
    SCOPED_TRACE("debug line alpha rate");
    Use(TECH_LR_DEBUG_LINE);
    glUniformMatrix4fv(Location("g_mvpMatrix"), 1, GL_FALSE, kLrEs2Identity);
    Vec4("g_color", 0.2f, 0.4f, 0.6f, 0.5f);
    // Alpha 0.5 times 3 is 1.5, which the target stores as 1; the colour must stay unscaled.
    Float("g_alphaRate", 3);
    ExpectCentre(0.2, 0.4, 0.6, 1);
  }
}

}  // namespace
}  // namespace vitrel
