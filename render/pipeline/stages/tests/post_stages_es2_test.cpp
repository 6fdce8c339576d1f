// The post chain on a true OpenGL ES 2.0 context: the built-in post
// techniques have no shading-language level 2 texts, so at render level 2
// every post stage stays off whatever the settings ask for, and the frame
// is the frame with every effect off.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "render/framework/framework.h"
#include "render/gles/gles_render_system.h"
#include "render/math/camera.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/render_pipeline.h"
#include "render/pipeline/render_targets.h"
#include "render/scene/renderer.h"

namespace vitrel {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kPostEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
constexpr int kPostEs2Size = 32;

// Paints the bound target: grey with a white block (through the render
// system's scissor and clear).
class PostEs2Painter : public Renderer {
 public:
  void Render(RenderDrawParameter* p) override {
    Fill(p, 0, 0, kPostEs2Size, kPostEs2Size, Vector4f{0.4f, 0.4f, 0.4f, 1.0f});
    Fill(p, 8, 8, 8, 16, Vector4f{1.0f, 1.0f, 1.0f, 1.0f});
    ScissorRenderObj none(nullptr);
    none.Render(p);
  }

 private:
  static void Fill(RenderDrawParameter* p, int x, int y, int w, int h, const Vector4f& color) {
    ScissorRect rect;
    rect.x = static_cast<int16_t>(x);
    rect.y = static_cast<int16_t>(y);
    rect.width = static_cast<int16_t>(w);
    rect.height = static_cast<int16_t>(h);
    ScissorRenderObj scissor(&rect);
    scissor.Render(p);
    ClearRenderObj clear(1, color, 0, 0, 1.0f);
    clear.Render(p);
  }
};

TEST(PostStagesEs2Test, EveryPostStageStaysOffAndTheFrameIsTheEffectsOffFrame) {
  ASSERT_EQ(kPostEs2Override, 0);
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = kPostEs2Size;
  options.height = kPostEs2Size;
  ASSERT_TRUE(egl.Init(options));
  ASSERT_EQ(egl.es_major_version(), 2);
  SmartPtr<OGLRenderSystem> rs = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(kRenderSystemGLES2));
  ASSERT_TRUE(rs->Initialize(nullptr, 0));
  {
    Framework framework;
    framework.SetRenderSystem(rs.Get());
    SmartPtr<RenderPipeline> pipeline = MakeSmart<RenderPipeline>(&framework, false);
    pipeline->SetRenderSystem(rs.Get());
    pipeline->Build();
    SmartPtr<Camera> camera = MakeSmart<Camera>(0);
    CameraViewport viewport;
    viewport.width = kPostEs2Size;
    viewport.height = kPostEs2Size;
    camera->SetViewport(viewport);
    SmartPtr<PostEs2Painter> painter = MakeSmart<PostEs2Painter>();
    auto frame = [&] {
      pipeline->AddRenderer(painter.Get());
      pipeline->Layout(camera.Get());
      pipeline->Prepare();
      pipeline->Render();
      return egl.ReadPixels();
    };
    PipelineSettings& s = pipeline->GetSettings();
    s.frame_flags = 0;
    const std::vector<uint8_t> off = frame();
    ASSERT_EQ(off.size(), static_cast<size_t>(kPostEs2Size * kPostEs2Size * 4));
    EXPECT_EQ(off[(20 * kPostEs2Size + 12) * 4], 255) << "the white block is drawn";

    s.frame_flags = 0xFFFFFFFFu;
    PostEffectSettings& post = s.post_effects;
    post.SetSceneBloom(1);
    post.SetColorAdjustment(1);
    post.SetFxaa(1);
    post.SetFsr1(1);
    post.SetLinearSpace(true);
    post.SetHighDynamicRange(true);
    if (DepthOfFieldSettings* dof = post.DepthOfField()) dof->enabled = 1;
    for (int i = 0; i < 2; ++i) {
      const std::vector<uint8_t> on = frame();
      EXPECT_FALSE(pipeline->IsPostProcessing());
      for (int32_t id : {kStageColorGrading, kStageDepthOfField, kStageBloom, kStageComposite, kStageRaindrop,
                         kStageFxaa, kStageUpscale, kStageSharpen}) {
        EXPECT_FALSE(pipeline->GetGraph()->FindStage(id)->IsEnabled()) << id;
      }
      EXPECT_EQ(on, off) << "frame " << i;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  rs->Destroy();
}

}  // namespace
}  // namespace vitrel
