// The OpenGL ES render system on a true OpenGL ES 2.0 context.
#include <GLES2/gl2.h>
#include <stdlib.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles2_test_context.h"
#include "render/system/texture.h"

namespace vitrel {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

// Gives each test a fresh context with a render system on it. egl_ is declared before rs_, so it
// is destroyed after it and the context outlives the render system.
class GlesEs2RenderSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // setenv returns 0 on success. The constant is set during static initialisation, so the
    // override is in place before SetUp makes its first EGL call.
    ASSERT_EQ(kEs2Override, 0);
    ASSERT_NO_FATAL_FAILURE(gl_test::OpenGles2RenderSystem(&egl_, 16, &rs_));
    Viewport vp;
    vp.width = 16;
    vp.height = 16;
    rs_->SetViewport(vp);
  }
  void TearDown() override {
    rs_->Destroy();
    rs_.Reset();
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
};

TEST_F(GlesEs2RenderSystemTest, ClearBuffersClearsDrawBufferZeroOnly) {
  const Vector4f colors[2] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}};
  const int32_t buffers[2] = {1, 0};
  // colors[i] goes with buffers[i]: red is meant for draw buffer 1, green for draw buffer 0. The
  // context has just the one draw buffer, so the pixel must come out green.
  rs_->ClearBuffers(kClearColor | kClearDepth, colors, buffers, 2, 0, 1.0f);
  ReadPixelResult r;
  ASSERT_TRUE(rs_->ReadPixel(r, 4, 4, 1, 1, 0, kPixelFormatRGBA8));
  EXPECT_EQ(r.pixels, (std::vector<uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Without an entry for draw buffer 0 the colour stays.
  const int32_t other[1] = {2};
  rs_->ClearBuffers(kClearColor, colors, other, 1, 0, 1.0f);
  ASSERT_TRUE(rs_->ReadPixel(r, 4, 4, 1, 1, 0, kPixelFormatRGBA8));
  EXPECT_EQ(r.pixels, (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST_F(GlesEs2RenderSystemTest, ES3OnlyPathsStayUnused) {
  EXPECT_FALSE(rs_->IsSupport(0));
  EXPECT_FALSE(rs_->IsSupport(5));
  EXPECT_EQ(rs_->BeginCompute(7), nullptr);
  GLuint name = 0;
  glGenBuffers(1, &name);
  rs_->Buffers().Bind(GL_UNIFORM_BUFFER, name);  // no uniform buffers on ES 2.0
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  rs_->DeleteBuffer(GL_ARRAY_BUFFER, name);
  // The device's own read format works for another pixel format.
  rs_->Clear(kClearColor, Vector4f{0.0f, 0.0f, 1.0f, 1.0f}, 0, 1.0f);
  ReadPixelResult r;
  // The read may be refused for this format, so the result is checked only on success: two rows of
  // r.stride bytes, whatever the bytes per pixel turn out to be.
  if (rs_->ReadPixel(r, 0, 0, 2, 2, 0, kPixelFormatRGB8)) {
    EXPECT_GT(r.bytes_per_pixel, 0);
    EXPECT_EQ(r.pixels.size(), static_cast<size_t>(r.stride * 2));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlesEs2RenderSystemTest, NoImageTexturesOrAsynchronousReads) {
  SmartPtr<ImageTexture> image = SmartPtr<ImageTexture>::Adopt(rs_->CreateImageTexture());
  ASSERT_NE(image, nullptr);
  // The refusal is the return code 3, and the count of live image textures must stay at 0 after
  // it.
  EXPECT_EQ(image->Create(TextureDesc(8, 8, kFormatCodeRGBA8), nullptr), 3);
  EXPECT_FALSE(image->IsValid());
  EXPECT_EQ(rs_->GetParameter().m_groups[kStatImageTexture].current.load(), 0);
  int calls = 0;
  EXPECT_FALSE(rs_->ReadPixelsAsync(
      {0, 0, 4, 4}, kPixelFormatRGBA8, [&calls](OGLReadBackProcessUnit&, void*) { ++calls; }, nullptr));
  // Starting a frame must not deliver the refused read later on, so the callback count is checked
  // after it.
  rs_->BeginFrame();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vitrel
