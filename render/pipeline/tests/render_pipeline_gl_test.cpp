// The pipeline's first real frame on a headless OpenGL ES 3 context: a
// renderer of list 1 is drawn by the main scene stage into the bound target.
#include <gtest/gtest.h>

#include <vector>

#include "render/base/memory_table.h"
#include "render/framework/framework.h"
#include "render/gles/tests/draw_path_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_pipeline.h"
#include "render/pipeline/render_targets.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"

namespace vitrel {
namespace {

constexpr int kPipelineGlSize = 32;

class RenderPipelineGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, kPipelineGlSize, &rs_));
    framework_.SetRenderSystem(rs_.Get());
    pipeline_ = new RenderPipeline(&framework_, false);
    pipeline_->SetRenderSystem(rs_.Get());
    pipeline_->Build();
    camera_ = new Camera(0);
    CameraViewport viewport;
    viewport.width = kPipelineGlSize;
    viewport.height = kPipelineGlSize;
    camera_->SetViewport(viewport);
  }
  void TearDown() override {
    if (pipeline_ != nullptr) pipeline_->Release();
    if (camera_ != nullptr) camera_->Release();
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  // One frame through the pipeline; the framebuffer's pixels.
  std::vector<uint8_t> Frame() {
    pipeline_->Layout(camera_);
    pipeline_->Prepare();
    pipeline_->Render();
    return egl_.ReadPixels();
  }

  static bool AllNear(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& rgba) {
    if (pixels.size() != kPipelineGlSize * kPipelineGlSize * 4) return false;
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (std::abs(static_cast<int>(pixels[i]) - static_cast<int>(rgba[i % 4])) > 1) return false;
    }
    return true;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  Framework framework_;
  RenderPipeline* pipeline_ = nullptr;
  Camera* camera_ = nullptr;
};

TEST_F(RenderPipelineGlTest, AListOneRendererDrawnByTheMainSceneStageAppearsInTheReadBack) {
  // Without renderers the main scene stage clears to the clear colour.
  EXPECT_TRUE(AllNear(Frame(), {242, 242, 242, 255}));

  SmartPtr<draw_test::ClearRenderer> renderer = MakeSmart<draw_test::ClearRenderer>(
      TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"}, std::vector<Vector4f>{{1.0f, 0.0f, 0.0f, 1.0f}});
  ASSERT_TRUE(renderer->Initialize(rs_.Get()));
  pipeline_->AddRenderer(renderer.Get());
  EXPECT_EQ(pipeline_->GetContext()->GetRendererList(1)->Size(), 1u);
  std::vector<uint8_t> pixels = Frame();
  EXPECT_TRUE(AllNear(pixels, {255, 0, 0, 255}))
      << static_cast<int>(pixels[0]) << "," << static_cast<int>(pixels[1]) << "," << static_cast<int>(pixels[2]);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The next frame has no renderer queued: the clear colour again.
  EXPECT_TRUE(AllNear(Frame(), {242, 242, 242, 255}));
}

// The bytes of the render system's "gpu textures" row.
uint64_t GlTextureBytes(RenderSystem* rs) {
  MemoryTable table;
  rs->AddMemoryRows(&table);
  for (const MemoryRow& row : table.Rows()) {
    if (row.name == "gpu textures") return row.bytes;
  }
  return 0;
}

// The RGBA pixels of `texture`'s GL texture, read through a frame buffer of
// its own.
std::vector<uint8_t> GlReadTexture(const RenderTexture& texture) {
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.GetTexture()->GetHandle(), 0);
  std::vector<uint8_t> pixels(static_cast<size_t>(texture.GetWidth()) * texture.GetHeight() * 4, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glReadPixels(0, 0, texture.GetWidth(), texture.GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  return pixels;
}

TEST_F(RenderPipelineGlTest, TexturesOnOneStorageShareItsPixelsAndBytesAndKeepTheirOwnSamplers) {
  constexpr uint16_t kSide = 8;
  const uint64_t before = GlTextureBytes(rs_.Get());
  SmartPtr<RenderTextureStorage> storage =
      MakeSmart<RenderTextureStorage>(kGraphicsFormatRGBA8, kSide, kSide, kRenderTextureUsageColor);
  const RenderStateDefaults& defaults = GetDefaultRenderStateDesc();
  SmartPtr<RenderTexture> first = MakeSmart<RenderTexture>(storage.Get(), defaults.sampler[5]);
  SmartPtr<RenderTexture> second = MakeSmart<RenderTexture>(storage.Get(), defaults.sampler[7]);
  ASSERT_TRUE(first->EnsureCreated(rs_.Get()));
  ASSERT_TRUE(second->EnsureCreated(rs_.Get()));
  ASSERT_NE(first->GetTexture(), second->GetTexture());
  EXPECT_NE(first->GetTexture()->GetHandle(), 0u);
  EXPECT_EQ(first->GetTexture()->GetHandle(), second->GetTexture()->GetHandle());
  // One texture's bytes for the two.
  EXPECT_EQ(GlTextureBytes(rs_.Get()) - before, static_cast<uint64_t>(kSide) * kSide * 4);
  ASSERT_NE(first->GetTexture()->GetSamplerState(), nullptr);
  ASSERT_NE(second->GetTexture()->GetSamplerState(), nullptr);
  EXPECT_NE(first->GetTexture()->GetSamplerState(), second->GetTexture()->GetSamplerState());

  // What one draws the other reads, and back.
  SmartPtr<RenderFrameBuffer> frame_buffer = MakeSmart<RenderFrameBuffer>(false, kDepthStencilNone, kKeepColor, 0);
  RenderParameter* parameter = pipeline_->GetRenderParameter();
  const struct {
    RenderTexture* drawn;
    RenderTexture* read;
    Vector4f color;
    std::vector<uint8_t> rgba;
  } steps[] = {{first.Get(), second.Get(), {0.0f, 1.0f, 0.0f, 1.0f}, {0, 255, 0, 255}},
               {second.Get(), first.Get(), {0.0f, 0.0f, 1.0f, 1.0f}, {0, 0, 255, 255}}};
  for (const auto& step : steps) {
    AttachmentSet set;
    set.Set(0, step.drawn, -1);
    frame_buffer->Bind(parameter, set, false);
    ClearRenderObj(1, step.color, 0, 0, 1.0f).Render(parameter);
    frame_buffer->EndRender();
    const std::vector<uint8_t> pixels = GlReadTexture(*step.read);
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], step.rgba[i % 4]) << i;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vitrel
