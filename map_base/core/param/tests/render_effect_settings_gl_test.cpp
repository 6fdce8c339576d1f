// The render settings over a view's main pipeline: the radiance-map switch
// of its environment, and the texture pairs, default texture and mip count
// handed to its default image-based light, whose "PipelineIBL" block is
// uploaded every frame (Mesa).
#include <gtest/gtest.h>
#include <string.h>

#include "devkit/egl/egl_headless.h"
#include "map_base/core/param/render_effect_settings.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/ibl_parameters.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"
#include "techniques/renderer_technique_library.h"

namespace {

class RenderEffectSettingsGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSurface, &rs_)) GTEST_SKIP() << "no OpenGL ES 3 context";
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    // The lit techniques register the image-based light's block layouts.
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
  }
  void TearDown() override {
    framework_.SetRenderSystem(nullptr);
    framework_.Uninit();
    if (rs_) rs_->Destroy();
  }
  static constexpr int32_t kSurface = 16;
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
};

constexpr size_t kIblMipCountOffset = 68;

TEST_F(RenderEffectSettingsGlTest, TheSwitchAndTheLightsTexturesReachTheMainPipeline) {
  maco::PipelineRenderEffectSettings settings(&framework_);
  // Set before the view has a pipeline: kept, and handed over once it has.
  auto first = vitrel::MakeSmart<vitrel::RefCounted>();
  auto second = vitrel::MakeSmart<vitrel::RefCounted>();
  settings.SetIblTexturePair(first.Get(), second.Get(), false);
  settings.SetIblMipCount(5);
  EXPECT_EQ(0.0f, settings.GetRadianceMapSwitch()) << "no pipeline";
  EXPECT_EQ(5, settings.GetIblMipCount());

  auto pipeline = vitrel::MakeSmart<vitrel::RenderPipeline>(&framework_, false);
  pipeline->SetRenderSystem(rs_.Get());
  pipeline->Build();
  framework_.GetRenderView()->SetMainPipeline(pipeline.Get());
  vitrel::PipelineContext* context = pipeline->GetContext();
  vitrel::EnvParamBlockData environment = context->GetEnvironmentRegistry()->GetOwn()->GetValues();
  environment.use_radiance_map = 1.0f;  // the light style's switch on
  context->GetEnvironmentRegistry()->GetOwn()->SetValues(environment);
  EXPECT_EQ(1.0f, settings.GetRadianceMapSwitch());
  vitrel::IblShParameters* ibl = context->GetDefaultIbl();
  EXPECT_EQ(first.Get(), ibl->GetResource(vitrel::kIblSlotPrimaryFirst));
  EXPECT_EQ(second.Get(), ibl->GetResource(vitrel::kIblSlotPrimarySecond));
  EXPECT_EQ(nullptr, ibl->GetResource(vitrel::kIblSlotSecondaryFirst));
  EXPECT_EQ(5, ibl->GetValues().mip_count);

  auto fallback = vitrel::MakeSmart<vitrel::RefCounted>();
  EXPECT_FALSE(settings.HasDefaultIblTexture());
  settings.SetDefaultIblTexture(fallback.Get());
  EXPECT_TRUE(settings.HasDefaultIblTexture());
  EXPECT_EQ(fallback.Get(), ibl->GetResource(vitrel::kIblSlotDefault));
  settings.SetIblTexturePair(second.Get(), first.Get(), true);
  EXPECT_EQ(second.Get(), ibl->GetResource(vitrel::kIblSlotSecondaryFirst));

  // Two frames under two cameras: "PipelineIBL" is uploaded in each, with
  // the inverse view of the frame's camera and the mip count.
  float matrices[2][16];
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    auto camera = vitrel::MakeSmart<vitrel::Camera>(0);
    vitrel::CameraViewport viewport;
    viewport.width = kSurface;
    viewport.height = kSurface;
    camera->SetViewport(viewport);
    camera->SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
    camera->LookAt(vitrel::Vector3f(frame == 0 ? 0.0f : 5.0f, -10.0f, 10.0f), vitrel::Vector3f(0, 0, 0),
                   vitrel::Vector3f(0, 0, 1));
    pipeline->Layout(camera.Get());
    pipeline->Prepare();
    pipeline->Render();
    ASSERT_NE(nullptr, ibl->GetIblBuffer());
    const uint8_t* block = ibl->IblBlock().GetData();
    int32_t mip_count = 0;
    memcpy(&mip_count, block + kIblMipCountOffset, sizeof mip_count);
    EXPECT_EQ(5, mip_count);
    memcpy(matrices[frame], block, sizeof matrices[frame]);
  }
  EXPECT_NE(0, memcmp(matrices[0], matrices[1], sizeof matrices[0])) << "the second frame uploaded its own camera";
  framework_.GetRenderView()->SetMainPipeline(nullptr);
}

}  // namespace
