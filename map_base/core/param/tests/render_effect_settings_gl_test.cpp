// The render settings over a view's main pipeline: the radiance-map switch
// of its environment, and the texture pairs, default texture and mip count
// handed to its default image-based light, whose "PipelineIBL" block is
// uploaded every frame (Mesa).
#include <gtest/gtest.h>
#include <string.h>

#include "map_base/core/item/tests/gl_image_test_support.h"
#include "map_base/core/param/render_effect_settings.h"
#include "render/framework/render_view.h"
#include "render/pipeline/lighting/ibl_parameters.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/pipeline/pipeline_frame_context.h"

namespace {

class RenderEffectSettingsGlTest : public gl_image_test::GlFrameworkTest {
 protected:
  RenderEffectSettingsGlTest() : GlFrameworkTest(16) {}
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

  vitrel::RenderPipeline* pipeline = gl_image_test::NewBuiltPipeline(&framework_, rs_.Get());
  framework_.GetRenderView()->SetMainPipeline(pipeline);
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
    vitrel::Camera* camera = gl_image_test::NewSquareCamera(16);
    camera->SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
    camera->LookAt(vitrel::Vector3f(frame == 0 ? 0.0f : 5.0f, -10.0f, 10.0f), vitrel::Vector3f(0, 0, 0),
                   vitrel::Vector3f(0, 0, 1));
    pipeline->Layout(camera);
    pipeline->Prepare();
    pipeline->Render();
    camera->Release();
    ASSERT_NE(nullptr, ibl->GetIblBuffer());
    const uint8_t* block = ibl->IblBlock().GetData();
    int32_t mip_count = 0;
    memcpy(&mip_count, block + kIblMipCountOffset, sizeof mip_count);
    EXPECT_EQ(5, mip_count);
    memcpy(matrices[frame], block, sizeof matrices[frame]);
  }
  EXPECT_NE(0, memcmp(matrices[0], matrices[1], sizeof matrices[0])) << "the second frame uploaded its own camera";
  framework_.GetRenderView()->SetMainPipeline(nullptr);
  pipeline->Release();
}

}  // namespace
