// On a true OpenGL ES 2.0 context the render system makes no compute stages
// and no compute programs.
#include <GLES2/gl2.h>
#include <stdlib.h>
#include <string.h>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_shader.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles2_test_context.h"
#include "render/system/shader.h"

namespace vitrel {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kCpEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

TEST(GlComputeProgramEs2Test, FactoriesGiveNull) {
  ASSERT_EQ(kCpEs2Override, 0);
  devkit::HeadlessEgl egl;
  SmartPtr<OGLRenderSystem> rs;
  ASSERT_NO_FATAL_FAILURE(gl_test::OpenGles2RenderSystem(&egl, 8, &rs));
  const char kCompute[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
  EXPECT_EQ(rs->CreateComputeShader(kCompute, static_cast<uint32_t>(strlen(kCompute)), SCT_HLSL, "CS"), nullptr);
  // A stage made elsewhere still gets no program here.
  OGLComputeShader stage(rs.Get());
  EXPECT_EQ(rs->CreateComputeProgram(&stage), nullptr);
  EXPECT_EQ(rs->GetParameter().m_shaderBytes[4].load(), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  rs->Destroy();
}

}  // namespace
}  // namespace vitrel
