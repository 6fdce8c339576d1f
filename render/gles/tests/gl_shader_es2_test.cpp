// Shader stages, programs and sampler states on a true OpenGL ES 2.0 context:
// no compute stages, no uniform blocks, no sampler objects.
#include <GLES2/gl2.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_render_states.h"
#include "render/gles/gl_sampler_state.h"
#include "render/gles/gl_shader.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles2_test_context.h"
#include "render/system/technique.h"

namespace vitrel {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kShEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

// With no #version line the source counts as GLSL ES 1.00, the language of an ES 2.0 context. That
// is why the input is an `attribute` here and the pixel stage writes gl_FragColor.
const char kEs2Vertex[] =
    "\n#define RENDER_SYSTEM_es2\n"
    "attribute vec2 aPos;\n"
    "void main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";

const char kEs2Pixel[] =
    "\n#define RENDER_SYSTEM_es2\n"
    "precision mediump float;\n"
    "uniform vec4 uColor;\n"
    "void main() { gl_FragColor = uColor; }\n";

class GlShaderEs2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The namespace-level initializer ran setenv before main, so the override is in place before
    // SetUp makes its first EGL call. Zero means setenv succeeded.
    ASSERT_EQ(kShEs2Override, 0);
    // A fatal assertion inside a helper returns from that helper only. The wrapper makes SetUp
    // stop as well.
    ASSERT_NO_FATAL_FAILURE(gl_test::OpenGles2RenderSystem(&egl_, 8, &rs_));
  }
  void TearDown() override {
    // The error flag is read before Destroy, so an error left behind by the test body fails that
    // test.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    rs_->Destroy();
    rs_.Reset();
  }

  // Members are destroyed in reverse order, so rs_ is released before egl_.
  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
};

TEST_F(GlShaderEs2Test, ComputeStagesAreRefused) {
  const char kCompute[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
  OGLComputeShader cs(rs_.Get());
  EXPECT_EQ(cs.Create(kCompute, static_cast<int32_t>(strlen(kCompute)), SCT_HLSL, "CS"), kComputeShaderCreateFailed);
  EXPECT_FALSE(cs.IsValid());
  EXPECT_EQ(rs_->GetLastErrorCode(), kComputeShaderCreateFailed);
  // Slot 4 counts compute source bytes. A refused stage must add nothing to it.
  EXPECT_EQ(rs_->GetParameter().m_shaderBytes[4].load(), 0);
}

TEST_F(GlShaderEs2Test, ProgramUploadsUniformsWithoutUniformBlocks) {
  egl_test::LogCollector log;
  auto vs = SmartPtr<VertexShader>::Adopt(
      rs_->CreateVertexShader(kEs2Vertex, static_cast<uint32_t>(strlen(kEs2Vertex)), SCT_HLSL, "VS2"));
  auto ps = SmartPtr<PixelShader>::Adopt(
      rs_->CreatePixelShader(kEs2Pixel, static_cast<uint32_t>(strlen(kEs2Pixel)), SCT_HLSL, "PS2"));
  ASSERT_TRUE(vs && ps);
  const VertexInputElement element = {"aPos", 0, 0, VertexInputElement::MakeFormat(2, kVertexComponentFloat, false),
                                      0,      0};
  auto layout = SmartPtr<VertexLayout>::Adopt(rs_->CreateVertexLayout(&element, 1));
  vs->SetVertexLayout(layout.Get());
  ShaderParamBlock own("PS2_PARA", kShaderSetOwn);
  own.Resize(2);
  own.members[0].type = kShaderParamVec4;
  own.members[0].name = "uColor";
  own.members[0].array_count = 1;
  // The block member reuses the name of a real uniform. A plain uniform lookup would find uColor,
  // so the -1 expected below shows that block members are not resolved that way.
  own.members[1].type = kShaderParamTexture;  // a uniform block: none on ES 2.0
  own.members[1].name = "uColor";
  ASSERT_TRUE(ps->AddParameterBlock(own));
  auto program =
      SmartPtr<OGLShaderProgram>::Adopt(static_cast<OGLShaderProgram*>(rs_->CreateShaderProgram(vs.Get(), ps.Get())));
  ASSERT_TRUE(program);
  const OGLShaderProgram::StageBindings& b = program->GetBindings(kShaderSetOwn, 1);
  ASSERT_EQ(b.member_locations.size(), 2u);
  EXPECT_GE(b.member_locations[0], 0);
  EXPECT_EQ(b.member_locations[1], -1);

  const float magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
  // Index 0 is the vec4 member. Its value is stored in the stage's table and reaches GL in Apply,
  // which needs the program to be current because glUniform calls write to the current program.
  ps->GetParameter(kShaderSetOwn)->SetMember(0, magenta, sizeof magenta);
  glUseProgram(program->GetProgramName());
  program->Apply(false);
  // The unresolved block member must be passed over silently, without the missing-buffer log line.
  EXPECT_EQ(log.Count("UBO not"), 0);
  // The corners (-1,-1), (3,-1) and (-1,3) put the long edge through (1,1), so one triangle covers
  // the whole viewport.
  static const float kTriangle[6] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
  const GLuint location = static_cast<GLuint>(program->GetAttributeLocations()[0]);
  glEnableVertexAttribArray(location);
  glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, 0, kTriangle);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisableVertexAttribArray(location);
  EXPECT_EQ(egl_test::ReadPixel(4, 4), (std::vector<int>{255, 0, 255, 255}));
}

TEST_F(GlShaderEs2Test, SamplersWriteIntoTextures) {
  SamplerDesc d;
  d.filter = 9;
  d.wrap_s = 3;
  auto sampler = SmartPtr<OGLSamplerState>::Adopt(static_cast<OGLSamplerState*>(rs_->CreateSamplerState(d)));
  // Name 0 means that no GL sampler object exists, so the state has to be written into each
  // texture.
  EXPECT_EQ(sampler->GetSamplerName(), 0u);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  // glTexParameter calls act on the texture bound to the target, so the bind has to come first.
  sampler->ApplyToTexture(GL_TEXTURE_2D);
  GLint v = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
  EXPECT_EQ(v, GL_LINEAR);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
  // A new texture starts with GL_REPEAT, so reading clamp-to-edge proves that ApplyToTexture wrote
  // the wrap mode.
  EXPECT_EQ(v, GL_CLAMP_TO_EDGE);
  glDeleteTextures(1, &tex);
}

}  // namespace
}  // namespace vitrel
