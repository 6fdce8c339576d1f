// The built-in clear techniques on a real OpenGL ES 3 context: the render
// manager builds them through the GL render system, the programs link, and
// drawing a quad with them writes the uniform colours into one and into two
// colour targets.
#include <GLES3/gl3.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/system/clear_technique_library.h"
#include "render/system/render_manager.h"
#include "render/system/shader.h"
#include "render/system/technique.h"

namespace vitrel {
namespace {

// Side length of the surface and of the renderbuffers, so valid pixel coordinates run from 0 to 7.
constexpr int kClearTestSize = 8;

// Sets up a context and an initialised render system for each test. The tests take linked programs
// from the render manager and drive them with direct GL calls, which keeps the draw path of the
// render system out of the result.
class ClearTechniqueGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devkit::HeadlessEglOptions options;
    options.width = kClearTestSize;
    options.height = kClearTestSize;
    ASSERT_TRUE(egl_.Init(options));
    // The render system below is created for ES 3, so a context of another major version stops the
    // test here.
    ASSERT_EQ(egl_.es_major_version(), 3);
    rs_ = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(kRenderSystemGLES3));
    ASSERT_TRUE(rs_->Initialize(nullptr, 0));
    rm_ = rs_->GetRenderManager();
    ASSERT_NE(rm_, nullptr);
  }
  void TearDown() override {
    // The GL objects are released first, while the context in egl_ is still alive.
    rs_->Destroy();
    rs_.Reset();
  }

  // The linked GL program of a clear technique.
  OGLShaderProgram* ProgramOf(uint32_t id) {
    Technique* t = rm_->FindTechnique(id);
    // A missing technique and one whose pass count is not exactly one both give nullptr, which the
    // tests check before using the program.
    if (t == nullptr || t->GetPassCount() != 1) return nullptr;
    return static_cast<OGLShaderProgram*>(t->GetPass(0)->GetProgram());
  }

  // Draws a full-screen quad (clip space, 3 floats a vertex) with `program`.
  void DrawQuad(GLuint program) {
    static const float kQuad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    // Uniform values live in the program object, so those set by the test before this call survive
    // the binding here and the unbinding at the end.
    glUseProgram(program);
    const GLint position = glGetAttribLocation(program, "position");
    ASSERT_GE(position, 0);
    // Vertices come from client memory, which requires that no array buffer is bound; ES 3 also
    // requires the default vertex array object for this.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(static_cast<GLuint>(position));
    glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, 12, kQuad);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(static_cast<GLuint>(position));
    glUseProgram(0);
  }

  // Members are destroyed in reverse order, so the context outlives the render system pointer.
  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderManager* rm_ = nullptr;
};

TEST_F(ClearTechniqueGlTest, BothTechniquesLinkAndShareTheVertexStage) {
  OGLShaderProgram* one = ProgramOf(TECH_CLEAR_EFFECT);
  OGLShaderProgram* two = ProgramOf(TECH_CLEAR_EFFECT2);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_TRUE(one->IsValid());
  EXPECT_TRUE(two->IsValid());
  EXPECT_NE(one, two);
  EXPECT_EQ(one->GetVertexShader(), two->GetVertexShader());
  EXPECT_EQ(one->GetVertexShader(), rm_->FindVertexShader("VITREL_CLEAR_VERT"));
  // The counts are exact: one shared vertex shader, two pixel shaders and two programs are all the
  // manager may hold after initialisation. Another built-in technique would change these numbers.
  EXPECT_EQ(rm_->GetVertexShaderCount(), 1u);
  EXPECT_EQ(rm_->GetPixelShaderCount(), 2u);
  EXPECT_EQ(rm_->GetProgramCount(), 2u);
  EXPECT_NE(rm_->FindVertexLayoutByName("CLEAR_VERT_LAYOUT"), nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ClearTechniqueGlTest, OneColourTechniqueFillsTheTarget) {
  OGLShaderProgram* program = ProgramOf(TECH_CLEAR_EFFECT);
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(program->IsValid());
  glViewport(0, 0, kClearTestSize, kClearTestSize);
  // Opaque black differs from the magenta drawn below, so a draw that does nothing cannot pass.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const GLuint name = program->GetProgramName();
  glUseProgram(name);
  glUniform4f(glGetUniformLocation(name, "g_color"), 1.0f, 0.0f, 1.0f, 1.0f);
  DrawQuad(name);
  EXPECT_EQ(egl_test::ReadPixel(0, 0), (std::vector<int>{255, 0, 255, 255}));
  // Opposite corners lie in different triangles of the strip: (0, 0) in the first and (7, 7) in
  // the second. Both must be drawn for the two checks to pass.
  EXPECT_EQ(egl_test::ReadPixel(kClearTestSize - 1, kClearTestSize - 1), (std::vector<int>{255, 0, 255, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ClearTechniqueGlTest, TwoColourTechniqueWritesBothTargets) {
  OGLShaderProgram* program = ProgramOf(TECH_CLEAR_EFFECT2);
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(program->IsValid());

  GLuint fbo = 0;
  GLuint rb[2] = {0, 0};
  glGenFramebuffers(1, &fbo);
  glGenRenderbuffers(2, rb);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  for (int i = 0; i < 2; ++i) {
    glBindRenderbuffer(GL_RENDERBUFFER, rb[i]);
    // Eight bits a channel make the uniform values 0.0 and 1.0 read back as exactly 0 and 255.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kClearTestSize, kClearTestSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, rb[i]);
  }
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
  // Drawing to the second attachment has to be enabled explicitly, because a new framebuffer
  // object draws to attachment 0 alone. The setting belongs to the framebuffer object and goes
  // away with it.
  glDrawBuffers(2, buffers);
  glViewport(0, 0, kClearTestSize, kClearTestSize);

  const GLuint name = program->GetProgramName();
  glUseProgram(name);
  glUniform4f(glGetUniformLocation(name, "color1"), 1.0f, 0.0f, 0.0f, 1.0f);
  glUniform4f(glGetUniformLocation(name, "color2"), 0.0f, 0.0f, 1.0f, 1.0f);
  DrawQuad(name);

  // ReadPixel takes only coordinates, so the attachment is chosen through the read buffer before
  // each call. Different colours in the two targets would reveal swapped outputs.
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  EXPECT_EQ(egl_test::ReadPixel(3, 3), (std::vector<int>{255, 0, 0, 255}));
  glReadBuffer(GL_COLOR_ATTACHMENT1);
  EXPECT_EQ(egl_test::ReadPixel(3, 3), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(2, rb);
  glDeleteFramebuffers(1, &fbo);
}

// Destroying the render system empties its manager while the context is
// still there; the next initialisation builds the techniques again.
TEST_F(ClearTechniqueGlTest, TechniquesComeBackAfterDestroyAndInitialize) {
  // Shows that the technique exists beforehand, so that the null result after Destroy means that
  // it was removed.
  ASSERT_NE(ProgramOf(TECH_CLEAR_EFFECT), nullptr);
  rs_->Destroy();
  // rm_ is used again without being fetched anew: the test relies on Destroy emptying the manager
  // and leaving the object itself in place.
  EXPECT_EQ(rm_->GetProgramCount(), 0u);
  EXPECT_EQ(rm_->FindTechnique(TECH_CLEAR_EFFECT), nullptr);
  ASSERT_TRUE(rs_->Initialize(nullptr, 0));
  OGLShaderProgram* program = ProgramOf(TECH_CLEAR_EFFECT);
  ASSERT_NE(program, nullptr);
  EXPECT_TRUE(program->IsValid());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vitrel
