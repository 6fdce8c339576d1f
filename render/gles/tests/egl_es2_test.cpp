// The OpenGL ES 2.0 path on a driver that grants nothing newer: Mesa limited
// to ES 2.0 before the first EGL call of this program.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <GLES2/gl2ext.h>

#include <string>
#include <vector>

#include "render/gles/egl_helper.h"
#include "render/gles/gl_caps.h"
#include "render/gles/gl_enum.h"
#include "render/gles/tests/egl_test_support.h"

namespace {

// Runs during static initialisation, before main and any EGL call.
const int kEglEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

// Requests an ES 3 context, checks that the helper falls back to ES 2.0, and runs the rest of the
// test in that context. Extension queries, the framebuffer discard, the luminance uploads and the
// final clear all act on the context that CreateEGLContext left current. The order therefore
// matters: creation comes first and doDestroyEGLContext last.
class EglEs2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // setenv returns 0 on success; if the override was not set, the test stops here instead of
    // running on a newer context.
    ASSERT_EQ(0, kEglEs2Override);
    egl_test::DisplayKeeper::Hold();
  }
};

TEST_F(EglEs2Test, LadderEndsAtEs2AndTheEs2PathsHold) {
  egl_test::LogCollector log;
  vitrel::EglHelper helper;
  vitrel::RenderSystemVersion obtained = vitrel::kRenderSystemVersion0;
  // Both outputs start at values the test does not expect, so the checks below prove that the call
  // wrote them.
  int32_t minor = -1;
  ASSERT_TRUE(helper.CreateEGLContext(nullptr, vitrel::kRenderSystemGLES3, obtained, minor));
  EXPECT_EQ(vitrel::kRenderSystemGLES2, obtained);
  EXPECT_EQ(0, minor);
  EXPECT_EQ(1, log.CountExact("最终渲染方式:OpenGLES2"));
  // One failure each for 3.2, 3.1 and 3.0; the fourth attempt, ES 2, succeeds.
  EXPECT_EQ(3, log.Count("eglCreateContext Failed"));
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(nullptr, version);
  EXPECT_EQ(0u, std::string(version).find("OpenGL ES 2.0")) << version;
  EXPECT_EQ(helper.GetPbufferSurface(), eglGetCurrentSurface(EGL_DRAW));

  // Capabilities come from the ES 2.0 extension list.
  egl_test::FakeRenderSystem rs(obtained, minor);
  rs.SetExtensionsFromCurrentContext();
  vitrel::OGLExtFunctions ext(&rs);
  // ASTC depends on the driver, so the answer is compared with the extension list, where either
  // profile is enough.
  EXPECT_EQ(
      rs.HasExtension("GL_KHR_texture_compression_astc_ldr") || rs.HasExtension("GL_KHR_texture_compression_astc_hdr"),
      ext.IsSupportASTC());
  EXPECT_TRUE(ext.IsSupportDiscardFramebuffer());
  EXPECT_TRUE(ext.IsSupportPackedDepthStencil());
  EXPECT_TRUE(ext.IsSupportDrawInstanced());
  EXPECT_FALSE(ext.IsSupportMultisampledRenderToTexture());

  // glDiscardFramebufferEXT stands in for the invalidation of ES 3.
  GLuint renderbuffer = 0, framebuffer = 0;
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  // RGB565 is colour-renderable in core ES 2.0, whereas RGBA8 needs an extension.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, 4, 4);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
  const GLenum attachments[] = {GL_COLOR_ATTACHMENT0};
  // Discarded contents are undefined, so only the error state is checked, not pixels.
  ext.InvalidateFramebuffer(GL_FRAMEBUFFER, 1, attachments);
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteRenderbuffers(1, &renderbuffer);

  // One- and two-channel images become luminance textures, which ES 2.0
  // takes.
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Enough for 4 x 4 texels of up to 4 bytes each: 16 * 4 = 64.
  const std::vector<unsigned char> zeros(64, 0);
  for (vitrel::GraphicsFormat code : {0x400811u, 0x300812u, 0xA00841u}) {
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << code);
    GLenum internalFormat = 0, format = 0, type = 0;
    vitrel::OGLMapping::MapTextureFormat(code, obtained, internalFormat, format, type);
    EXPECT_TRUE(internalFormat == GL_LUMINANCE || internalFormat == GL_LUMINANCE_ALPHA);
    // ES 2.0 requires the internal format to equal the format; a mismatched mapping would show up
    // as a GL error.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), 4, 4, 0, format, type, zeros.data());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
  }
  glDeleteTextures(1, &texture);

  // A plain pbuffer renders.
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The pbuffer is 4 x 4, so (3, 3) is its far corner.
  EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), egl_test::ReadPixel(3, 3));
  helper.doDestroyEGLContext();
}

}  // namespace
