// The pipeline's first real frame on a headless OpenGL ES 3 context: a
// renderer of list 1 is drawn by the main scene stage into the bound target.
#include <gtest/gtest.h>

#include <vector>

#include "render/framework/framework.h"
#include "render/gles/tests/draw_path_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_pipeline.h"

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

}  // namespace
}  // namespace vitrel
