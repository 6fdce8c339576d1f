// The built-in clear techniques on a true OpenGL ES 2.0 context: both build
// linked programs (the two-colour stage has an ES 2.0 form without output
// locations) and draw their colours.
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <stdlib.h>
#include <GLES2/gl2ext.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles2_test_context.h"
#include "render/system/clear_technique_library.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"

namespace vitrel {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kClearEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
// Width and height of the context's surface and of the textures; the pixel coordinates read in the
// tests must stay below it.
constexpr int kClearEs2Size = 8;

// Gives each test its own headless context with a render system on it. The tests fetch programs
// from the render manager, then set uniforms, draw and read back with plain GL calls.
class ClearTechniqueEs2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // setenv returns 0 on success. Without the override the context could be a newer version, and
    // the ES 2.0 shader texts would not be what is tested.
    ASSERT_EQ(kClearEs2Override, 0);
    ASSERT_NO_FATAL_FAILURE(gl_test::OpenGles2RenderSystem(&egl_, kClearEs2Size, &rs_));
    rm_ = rs_->GetRenderManager();
    ASSERT_NE(rm_, nullptr);
  }
  void TearDown() override {
    // Destroy runs while egl_ still holds the context, which the GL objects need for their
    // deletion.
    rs_->Destroy();
    rs_.Reset();
  }

  // Returns nullptr when the technique is missing or does not have exactly one pass. The cast is
  // unchecked and relies on the render system under test being the OpenGL one.
  OGLShaderProgram* ProgramOf(uint32_t id) {
    Technique* t = rm_->FindTechnique(id);
    if (t == nullptr || t->GetPassCount() != 1) return nullptr;
    return static_cast<OGLShaderProgram*>(t->GetPass(0)->GetProgram());
  }

  // Draws with the program that the caller has already made current; `program` serves only to look
  // up the attribute. A failed ASSERT here leaves this helper, not the calling test.
  void DrawQuad(GLuint program) {
    static const float kQuad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    const GLint position = glGetAttribLocation(program, "position");
    ASSERT_GE(position, 0);
    // With no array buffer bound, the attribute pointer is read as the client address of kQuad.
    // The stride of 12 is three 4-byte floats.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(static_cast<GLuint>(position));
    glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, 12, kQuad);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(static_cast<GLuint>(position));
  }

  // egl_ is declared before rs_ and is therefore destroyed after it. rm_ is a plain pointer
  // obtained from rs_.
  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderManager* rm_ = nullptr;
};

TEST_F(ClearTechniqueEs2Test, BothTechniquesLinkWithTheEs2Texts) {
  OGLShaderProgram* one = ProgramOf(TECH_CLEAR_EFFECT);
  OGLShaderProgram* two = ProgramOf(TECH_CLEAR_EFFECT2);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_TRUE(one->IsValid());
  EXPECT_TRUE(two->IsValid());
  // Both programs must use the same vertex shader object, not merely equal text.
  EXPECT_EQ(one->GetVertexShader(), two->GetVertexShader());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ClearTechniqueEs2Test, OneColourTechniqueFillsTheTarget) {
  OGLShaderProgram* program = ProgramOf(TECH_CLEAR_EFFECT);
  ASSERT_NE(program, nullptr);
  glViewport(0, 0, kClearEs2Size, kClearEs2Size);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const GLuint name = program->GetProgramName();
  glUseProgram(name);
  // glUniform4f acts on the current program, so glUseProgram has to come first. A misspelt name
  // would give location -1, which GL ignores silently; the pixel check below then fails.
  glUniform4f(glGetUniformLocation(name, "g_color"), 0.0f, 1.0f, 1.0f, 1.0f);
  DrawQuad(name);
  glUseProgram(0);
  EXPECT_EQ(egl_test::ReadPixel(2, 5), (std::vector<int>{0, 255, 255, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Target 0 always receives color1; with EXT_draw_buffers target 1 receives
// color2.
TEST_F(ClearTechniqueEs2Test, TwoColourTechniqueWritesItsTargets) {
  OGLShaderProgram* program = ProgramOf(TECH_CLEAR_EFFECT2);
  ASSERT_NE(program, nullptr);
  const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  auto draw_buffers = reinterpret_cast<PFNGLDRAWBUFFERSEXTPROC>(eglGetProcAddress("glDrawBuffersEXT"));
  // Both conditions are needed: eglGetProcAddress may return a pointer for a function that the
  // context does not support, so the extension string has to confirm it.
  const bool two_targets = extensions.find("GL_EXT_draw_buffers") != std::string::npos && draw_buffers != nullptr;

  GLuint fbo = 0;
  GLuint tex[2] = {0, 0};
  glGenFramebuffers(1, &fbo);
  glGenTextures(2, tex);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  // Writes the branch taken to the test report, since a pass with one target proves less than a
  // pass with two.
  RecordProperty("two_targets", two_targets ? 1 : 0);
  const int targets = two_targets ? 2 : 1;
  for (int i = 0; i < targets; ++i) {
    glBindTexture(GL_TEXTURE_2D, tex[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kClearEs2Size, kClearEs2Size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, tex[i], 0);
  }
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  // A framebuffer object starts with only colour attachment 0 enabled for drawing, so without this
  // call the second texture would receive nothing.
  if (two_targets) {
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1_EXT};
    draw_buffers(2, buffers);
  }
  glViewport(0, 0, kClearEs2Size, kClearEs2Size);
  const GLuint name = program->GetProgramName();
  glUseProgram(name);
  glUniform4f(glGetUniformLocation(name, "color1"), 1.0f, 1.0f, 0.0f, 1.0f);
  const GLint color2 = glGetUniformLocation(name, "color2");
  // color2 is an active uniform only if the compiled shader really uses it. Its presence therefore
  // has to agree with the support for a second target.
  EXPECT_EQ(color2 >= 0, two_targets);
  if (color2 >= 0) glUniform4f(color2, 0.0f, 1.0f, 0.0f, 1.0f);
  DrawQuad(name);
  glUseProgram(0);
  EXPECT_EQ(egl_test::ReadPixel(4, 4), (std::vector<int>{255, 255, 0, 255}));
  if (two_targets) {
    // Read target 1 through a framebuffer of its own.
    GLuint read_fbo = 0;
    // ES 2.0 has no glReadBuffer and reads from colour attachment 0, so the second texture is
    // attached there in a separate framebuffer.
    glGenFramebuffers(1, &read_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, read_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[1], 0);
    EXPECT_EQ(egl_test::ReadPixel(4, 4), (std::vector<int>{0, 255, 0, 255}));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &read_fbo);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteTextures(2, tex);
  glDeleteFramebuffers(1, &fbo);
}

}  // namespace
}  // namespace vitrel
