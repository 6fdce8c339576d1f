// Image-based lighting objects: the hand-off of their values, the pending
// per-channel upload, the registry dropping objects nobody holds, and the
// uploaded "PipelineSHParams" block on Mesa.
#include "render/pipeline/lighting/ibl_parameters.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <string.h>

#include "devkit/egl/egl_headless.h"
#include "render/gles/gl_buffer.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_parameter.h"
#include "render/shading/pipeline_uniform_blocks.h"
#include "render/system/render_manager.h"

namespace vitrel {
namespace {

TEST(IblParametersTest, NineCoefficientsLeaveThePerChannelValuesAlone) {
  SmartPtr<IblShParameters> ibl = MakeSmart<IblShParameters>();
  const float sh[kIblShCoefficients] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ibl->SetShCoefficients(sh);
  EXPECT_EQ(ibl->GetValues().sh[8], 9.0f);
  EXPECT_EQ(ibl->GetValues().three_channel_pending, 0);
  for (int i = 0; i < kIblShCoefficients; ++i) {
    EXPECT_EQ(ibl->GetValues().three_channel[i * kIblShChannels + 2], kDefaultIblSh[i]) << i;
  }
  ibl->ResetShCoefficients();
  EXPECT_EQ(ibl->GetValues().sh[0], kDefaultIblSh[0]);
}

TEST(IblParametersTest, TheRegistryPublishesHeldObjectsAndDropsTheRest) {
  IblShRegistry registry;
  SmartPtr<IblShParameters> kept = registry.CreateDefault();
  SmartPtr<IblShParameters> dropped = registry.CreateDefault();
  kept->SetAmbientContribution(0.25f);
  float per_channel[kIblShCoefficients * kIblShChannels] = {};
  per_channel[0] = 3.0f;
  kept->SetThreeChannelCoefficients(per_channel);
  dropped.Reset();
  registry.Publish();
  EXPECT_EQ(registry.Size(), 1u);
  // Nothing prepared yet: a second publication keeps the per-channel values
  // pending in the record the render side takes next.
  registry.Publish();
  RenderParameter parameter;  // no render system: acquires, uploads nothing
  registry.Prepare(&parameter);
  EXPECT_TRUE(kept->IsThreeChannelPending());
  EXPECT_EQ(kept->GetRenderValues().three_channel[0], 3.0f);
  EXPECT_EQ(kept->GetAmbientContribution(), 0.25f);
  EXPECT_EQ(kept->GetValues().three_channel_pending, 0);
}

TEST(IblParametersGlTest, DefaultCoefficientsReachTheShBlockOnMesa) {
  devkit::HeadlessEgl egl;
  SmartPtr<OGLRenderSystem> rs;
  ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl, 8, &rs));
  {
    SmartPtr<PipelineContext> context = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    context->SetRenderContext(rs.Get());
    // The lit technique libraries register these std140 layouts; none is
    // loaded here.
    for (PipelineUniformBlock block :
         {kUniformBlockPipelineIBL, kUniformBlockPipelineSHParams, kUniformBlockPipelineThreeChannelSHParams}) {
      CreatePipelineUniformBlock(rs.Get(), GetPipelineUniformBlockId(block));
    }
    float per_channel[kIblShCoefficients * kIblShChannels] = {};
    context->GetDefaultIbl()->SetThreeChannelCoefficients(per_channel);
    Camera camera;
    camera.LookAt(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
    camera.UpdateMatrices();
    context->Layout(&camera);
    context->Publish();
    context->EndLayout();
    RenderParameter parameter;
    parameter.render_system = rs.Get();
    context->Prepare(&parameter);
    IblShParameters* ibl = context->GetDefaultIbl();
    ASSERT_NE(ibl, nullptr);
    ASSERT_NE(ibl->GetShBuffer(), nullptr);
    ASSERT_NE(ibl->GetIblBuffer(), nullptr);
    EXPECT_NE(ibl->GetThreeChannelShBuffer(), nullptr);
    EXPECT_FALSE(ibl->IsThreeChannelPending());
    // The packed block as uploaded: c0-c8, then the rotation (the identity
    // under an identity view).
    const BlockHolder& block = ibl->ShBlock();
    float words[25];
    memcpy(words, block.GetData(), sizeof words);
    for (int i = 0; i < kIblShCoefficients; ++i) EXPECT_EQ(words[i], kDefaultIblSh[i]) << i;
    EXPECT_EQ(words[9], 1.0f);
    // And in the GL buffer: the first coefficient leads the block.
    glBindBuffer(GL_UNIFORM_BUFFER, static_cast<OGLUniformBuffer*>(ibl->GetShBuffer())->GetGLName());
    void* mapped = glMapBufferRange(GL_UNIFORM_BUFFER, 0, 4, GL_MAP_READ_BIT);
    ASSERT_NE(mapped, nullptr);
    float first = 0.0f;
    memcpy(&first, mapped, sizeof first);
    glUnmapBuffer(GL_UNIFORM_BUFFER);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    EXPECT_FLOAT_EQ(first, kDefaultIblSh[0]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  rs->Destroy();
}

}  // namespace
}  // namespace vitrel
