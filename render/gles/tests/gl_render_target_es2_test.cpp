// Render targets and textures on a true OpenGL ES 2.0 context, where
// depth is always a renderbuffer and a multisampled request falls back to
// plain rendering unless the device has multisampled render-to-texture.
#include <GLES2/gl2.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_check.h"
#include "render/gles/gl_render_target.h"
#include "render/gles/gl_texture.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles2_test_context.h"
#include "render/system/texture.h"

namespace vitrel {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kRtEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

using Rgba = std::vector<int>;

RenderTargetAttach Es2Attach(uint32_t index, uint16_t size, uint32_t format, uint32_t flags = 0, uint8_t samples = 0) {
  RenderTargetAttach a;
  a.index = index;
  a.width = size;
  a.height = size;
  a.format = format;
  a.flags = flags;
  a.samples = samples;
  return a;
}

class GlRenderTargetEs2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kRtEs2Override, 0);
    ResetGraphicsMemoryWarnings();
    ASSERT_NO_FATAL_FAILURE(gl_test::OpenGles2RenderSystem(&egl_, 16, &rs_));
    checked_errors_ = GlCheckErrorCount();
  }
  void TearDown() override {
    rs_->Destroy();
    rs_.Reset();
    // In a checked build the engine's GL checks read (and so clear) the
    // errors of the calls they wrap: they count what the glGetError
    // expectations below can no longer see.
    EXPECT_EQ(GlCheckErrorCount(), checked_errors_);
  }

  int64_t checked_errors_ = 0;

  int32_t TargetBytes() const { return rs_->GetParameter().m_groups[kStatRenderTarget].current.load(); }
  static GLuint Binding() {
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    return static_cast<GLuint>(binding);
  }
  Rgba RenderAndRead(OGLRenderTarget* target, const Vector4f& color) {
    EXPECT_TRUE(rs_->PushRenderTarget(target));
    rs_->Clear(kClearColor | kClearDepth | kClearStencil, color, 0, 1.0f);
    rs_->PopRenderTarget(target);
    ReadPixelResult result;
    if (!target->ReadPixels(result, 1, 1, 1, 1, 0, kPixelFormatRGBA8)) return {};
    return Rgba(result.pixels.begin(), result.pixels.end());
  }

  devkit::HeadlessEgl egl_;
  egl_test::LogCollector log_;
  SmartPtr<OGLRenderSystem> rs_;
};

TEST_F(GlRenderTargetEs2Test, PlainTargetWithRenderbuffers) {
  const GLuint outside = Binding();
  OGLRenderTarget* target = static_cast<OGLRenderTarget*>(rs_->CreateRenderTarget());
  // A readable depth request still gets a renderbuffer on ES 2.0.
  const RenderTargetAttach attach[3] = {Es2Attach(0, 8, kFormatCodeRGBA8),
                                        Es2Attach(kAttachDepth, 8, 0xA00814, kAttachTexture),
                                        Es2Attach(kAttachStencil, 8, 0)};
  ASSERT_EQ(target->Create(attach, 3, 0), 0);
  EXPECT_TRUE(target->IsValid());
  EXPECT_EQ(target->GetAttachmentTexture(kAttachDepth), nullptr);
  const bool packed = rs_->GetExtFunctions().IsSupportPackedDepthStencil();
  EXPECT_EQ(TargetBytes(), packed ? 8 * 8 * 4 : 8 * 8 * 3);
  EXPECT_EQ(RenderAndRead(target, Vector4f{1.0f, 0.5f, 0.0f, 1.0f}), (Rgba{255, 128, 0, 255}));
  EXPECT_EQ(Binding(), outside);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  target->Destroy();
  EXPECT_EQ(TargetBytes(), 0);
  target->Release();
}

TEST_F(GlRenderTargetEs2Test, MultisampleRequestWithoutRenderToTextureRendersPlainly) {
  ASSERT_FALSE(rs_->IsSupport(8)) << "this test covers devices without multisampled render-to-texture";
  OGLRenderTarget* target = static_cast<OGLRenderTarget*>(rs_->CreateRenderTarget());
  const RenderTargetAttach attach[2] = {Es2Attach(0, 8, kFormatCodeRGBA8, kAttachMultisample, 4),
                                        Es2Attach(kAttachDepth, 8, 0xA00814, kAttachMultisample, 4)};
  ASSERT_EQ(target->Create(attach, 2, 0), 0);
  EXPECT_TRUE(target->HasMultisample());
  EXPECT_FALSE(target->IsMultisampleActive());
  EXPECT_EQ(target->GetMultisampleFramebuffer(), 0u);
  EXPECT_EQ(TargetBytes(), 8 * 8 * 2);  // the plain depth renderbuffer only
  EXPECT_EQ(RenderAndRead(target, Vector4f{0.0f, 1.0f, 0.0f, 1.0f}), (Rgba{0, 255, 0, 255}));
  // Attaching another multisampled colour texture keeps rendering plain.
  OGLTexture* other = static_cast<OGLTexture*>(rs_->CreateTexture());
  ASSERT_EQ(other->Create(TextureDesc(8, 8, kFormatCodeRGBA8), nullptr), 0);
  RenderTargetAttach swap = Es2Attach(0, 8, kFormatCodeRGBA8, kAttachMultisample, 4);
  swap.texture = other;
  ASSERT_EQ(target->Attach(&swap, 1), 0);
  EXPECT_EQ(RenderAndRead(target, Vector4f{0.0f, 0.0f, 1.0f, 1.0f}), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  target->Release();
  other->Release();
}

TEST_F(GlRenderTargetEs2Test, DepthAskedForTheMultisampleStorageAloneIsMadePlainWithoutIt) {
  // Without multisampled rendering the target draws single-sampled: a depth
  // and stencil meant to live only in the multisample storage are made as
  // plain renderbuffers, and the depth test has them.
  ASSERT_FALSE(rs_->IsSupport(8)) << "this test covers devices without multisampled render-to-texture";
  OGLRenderTarget* target = static_cast<OGLRenderTarget*>(rs_->CreateRenderTarget());
  const uint32_t ms = kAttachMultisample | kAttachMultisampleOnly;
  const RenderTargetAttach attach[3] = {Es2Attach(0, 8, kFormatCodeRGBA8, kAttachMultisample, 4),
                                        Es2Attach(kAttachDepth, 8, 0xA00814, kAttachTexture | ms, 4),
                                        Es2Attach(kAttachStencil, 8, 0, ms, 4)};
  ASSERT_EQ(target->Create(attach, 3, 0), 0);
  EXPECT_FALSE(target->IsMultisampleActive());
  const bool packed = rs_->GetExtFunctions().IsSupportPackedDepthStencil();
  EXPECT_EQ(TargetBytes(), packed ? 8 * 8 * 4 : 8 * 8 * 3);
  const GLuint outside = Binding();
  glBindFramebuffer(GL_FRAMEBUFFER, target->GetFramebuffer());
  GLint depthType = GL_NONE;
  GLint stencilType = GL_NONE;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                        &depthType);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                        &stencilType);
  glBindFramebuffer(GL_FRAMEBUFFER, outside);
  EXPECT_EQ(depthType, GL_RENDERBUFFER);
  EXPECT_EQ(stencilType, GL_RENDERBUFFER);
  EXPECT_EQ(RenderAndRead(target, Vector4f{0.0f, 1.0f, 0.0f, 1.0f}), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  target->Destroy();
  EXPECT_EQ(TargetBytes(), 0);
  target->Release();
}

TEST_F(GlRenderTargetEs2Test, TexturesUploadCopyAndUpdateWithoutES3Calls) {
  // Explicit levels: ES 2.0 has no base/max level parameters.
  std::vector<uint8_t> data(4 * 4 * 4 + 2 * 2 * 4 + 4, 200);
  OGLTexture* texture = static_cast<OGLTexture*>(rs_->CreateTexture());
  TextureDesc desc(4, 4, kFormatCodeRGBA8);
  desc.usage = TextureDesc::kUsageMipmaps;
  desc.level_count = 2;
  ASSERT_EQ(texture->Create(desc, data.data()), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // One-channel formats upload as luminance.
  OGLTexture* luminance = static_cast<OGLTexture*>(rs_->CreateTexture());
  std::vector<uint8_t> grey(16, 77);
  ASSERT_EQ(luminance->Create(TextureDesc(4, 4, 0x400811), grey.data()), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // A copy of the bound framebuffer, then a sub-image update, read back
  // through a render target that holds the texture.
  rs_->Clear(kClearColor, Vector4f{0.0f, 0.0f, 1.0f, 1.0f}, 0, 1.0f);
  OGLTexture* copy = static_cast<OGLTexture*>(rs_->CreateTexture());
  ASSERT_EQ(copy->CopyTexImage2D(TextureDesc(8, 8, kFormatCodeRGBA8), false, 0), 0);
  TextureUpdate update;
  TextureRegion region{0, 0, 2, 2};
  ASSERT_TRUE(copy->Update(update, 0, kTextureUpdateUpload, &region, 0));
  memset(update.data, 255, 16);
  ASSERT_TRUE(copy->CommitUpdate());
  OGLRenderTarget* target = static_cast<OGLRenderTarget*>(rs_->CreateRenderTarget());
  RenderTargetAttach attach = Es2Attach(0, 8, kFormatCodeRGBA8);
  attach.texture = copy;
  ASSERT_EQ(target->Create(&attach, 1, 0), 0);
  ReadPixelResult result;
  ASSERT_TRUE(target->ReadPixels(result, 1, 1, 1, 1, 0, kPixelFormatRGBA8));
  EXPECT_EQ(Rgba(result.pixels.begin(), result.pixels.end()), (Rgba{255, 255, 255, 255}));
  ASSERT_TRUE(target->ReadPixels(result, 5, 5, 1, 1, 0, kPixelFormatRGBA8));
  EXPECT_EQ(Rgba(result.pixels.begin(), result.pixels.end()), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  target->Release();
  texture->Release();
  luminance->Release();
  copy->Release();
  rs_->ReclaimResources(100);
  rs_->ReclaimResources(100);
  EXPECT_EQ(rs_->GetParameter().m_groups[kStatTexture].current.load(), 0);
}

}  // namespace
}  // namespace vitrel
