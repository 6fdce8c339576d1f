// The fog stage: what it queues (nothing without scene depth), the main
// light's vector it hands on, and on Mesa the fog of a known depth against
// the fog formula (fog colour x amount, 1 - amount; amount the depth fog's
// smoothstep of the view distance, curved and scaled by the density).
#include "render/pipeline/stages/fog_stage.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "render/gles/gl_texture.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stage_registry.h"
#include "render/pipeline/tests/stage_run_test_support.h"

namespace vitrel {
namespace {

// The first test runs the stage alone against a bare pipeline context and looks only at the
// objects it queues, so it needs no graphics context. The second skips the stage: it fills the fog
// parameters, uploads a hand-packed depth texture, draws one fog object straight to the surface
// and recomputes each pixel on the CPU. The parameters must be laid out, published and prepared
// before that draw, because the object is handed the same parameter set. The render system is
// destroyed last, after the inner scope has let go of what was built on it.
TEST(FogStageTest, QueuesNothingWithoutDepthAndHandsOnTheMainLight) {
  SmartPtr<PipelineContext> context = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
  Camera camera;
  camera.LookAt(Vector3f(0, 0, 10), Vector3f(0, 0, 0), Vector3f(0, 1, 0));
  camera.UpdateMatrices();
  SmartPtr<FogStage> stage = MakeSmart<FogStage>();
  stage->SetContext(context.Get());
  stage->SetRegistry(context->GetStageRegistry());
  TextureSlot depth;
  // The stage is given the slot's address, not a texture. Filling the slot further down is
  // therefore enough for the next run to see depth, with no second call to the setter.
  stage->SetSceneDepth(&depth);
  EXPECT_TRUE(RunStageOnce(stage.Get(), context.Get(), &camera).empty());

  depth = MakeSmart<RenderTexture>(false, kGraphicsFormatRGBA8, 8, 8, SamplerDesc(), false, 4);
  std::vector<RenderObj*> queue = RunStageOnce(stage.Get(), context.Get(), &camera);
  // The size is asserted because the objects are then picked by position: index 2 is the clear and
  // index 3 the fog draw.
  ASSERT_EQ(queue.size(), 5u);
  auto* clear = dynamic_cast<ClearRenderObj*>(queue[2]);
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->GetColor(0).w, 1.0f);  // no fog: fully transmitting
  auto* fog = dynamic_cast<FogRenderObj*>(queue[3]);
  ASSERT_NE(fog, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fog->GetLightVector()[i], 0.0f) << "no main light";

  SmartPtr<DirectionalLightObj> sun = MakeSmart<DirectionalLightObj>(true);
  sun->SetId(1);
  sun->SetDirection(0.0f, 0.0f, -1.0f);
  context->GetDirectionalLights()->Add(sun.Get());
  // The light is added and the flag word set before the run, since the vector is fixed in the fog
  // object the stage queues. The objects must then be fetched again from the new queue.
  context->Settings().frame_flags = 0x10;
  queue = RunStageOnce(stage.Get(), context.Get(), &camera);
  fog = dynamic_cast<FogRenderObj*>(queue[3]);
  ASSERT_NE(fog, nullptr);
  const float* l = fog->GetLightVector();
  // Checks the squared length only, so the test holds whatever space or sign the stage gives the
  // vector; without a light it would be 0.
  EXPECT_GT(l[0] * l[0] + l[1] * l[1] + l[2] * l[2], 0.5f);
}

// CPU copy of the shader curve. For a = 0.2, b = 1.6 and x = 0.9, t is 0.5 and the result 0.25 * 2
// = 0.5. Outside a..b it stays at 0 or 1; a and b must differ, as their difference divides.
float Smoothstep(float a, float b, float x) {
  const float t = std::min(std::max((x - a) / (b - a), 0.0f), 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

TEST(FogStageGlTest, DepthFogFollowsItsFormulaOnMesa) {
  constexpr int kSize = 16;
  devkit::HeadlessEgl egl;
  SmartPtr<OGLRenderSystem> rs;
  ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl, kSize, &rs));
  {
    SmartPtr<PipelineContext> context = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    context->SetRenderContext(rs.Get());  // the built-in techniques
    // A reference to the live values: the expected colours below read the same fields that are
    // published here, so changing a number keeps both sides in step.
    FogBlockData& f = context->GetFogParameters()->Values();
    const float colour[3] = {0.8f, 0.6f, 0.4f};
    for (int c = 0; c < 3; ++c) f.fog_color_enabled[c] = colour[c];
    f.fog_color_enabled[3] = 1.0f;
    f.fog_depth_enabled = 1.0f;
    f.fog_depth_begin = 0.2f;
    f.fog_depth_end = 1.6f;
    f.fog_density = 0.9f;
    f.fog_depth_curve = 1.5f;
    Camera camera;
    camera.LookAt(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
    context->Layout(&camera);
    context->Publish();
    context->EndLayout();
    // Its camera is left unset, which the expected view positions below depend on.
    RenderParameter parameter;
    parameter.render_system = rs.Get();
    context->Prepare(&parameter);
    ASSERT_NE(context->GetFogParameters()->GetBuffer(), nullptr);

    // A uniform packed depth d = r / 65025 + g / 255 + b (channels in
    // 0..1): b = 128 and g = 64 bytes; the first kClearedColumns columns
    // are as the pre-pass clears them (far depth: no surface, no fog).
    constexpr int kClearedColumns = 3;
    std::vector<uint8_t> texels(kSize * kSize * 4, 0);
    for (int i = 0; i < kSize * kSize; ++i) {
      if (i % kSize < kClearedColumns) {
        for (int c = 0; c < 4; ++c) texels[i * 4 + c] = 255;
        continue;
      }
      texels[i * 4 + 1] = 64;
      texels[i * 4 + 2] = 128;
    }
    // About 0.50294: 0.50196 from the blue byte and 0.00098 from the green one. Red is 0 and adds
    // nothing.
    const float d = 128.0f / 255.0f + 64.0f / 255.0f / 255.0f;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Nearest filtering keeps the packed bytes together, as a blend of two packed values is not a
    // depth. It also spares the texture the mipmaps that the default minifying filter needs.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    TextureDesc desc;
    desc.format = kGraphicsFormatRGBA8;
    desc.width = kSize;
    desc.height = kSize;
    SmartPtr<OGLTexture> wrapped = MakeSmart<OGLTexture>(rs.Get());
    ASSERT_EQ(wrapped->Create(name, kOGLTextureWrapped, desc), 0);
    SmartPtr<RenderTexture> depth =
        MakeSmart<RenderTexture>(false, kGraphicsFormatRGBA8, kSize, kSize, SamplerDesc(), false, 4, wrapped.Get());

    // Without a camera the inverse projection is the identity: a pixel's
    // view position is (2t - 1, d).
    const float no_light[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SmartPtr<FogRenderObj> fog = MakeSmart<FogRenderObj>(depth.Get(), context->GetFogParameters(), no_light);
    Viewport viewport;
    viewport.width = kSize;
    viewport.height = kSize;
    rs->SetViewport(viewport);
    // A colour the fog cannot leave behind: the expected alpha is at least 1 - 0.9 = 0.1, so a
    // pixel the draw missed keeps alpha 0 and fails the comparison.
    glClearColor(1, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    fog->Render(&parameter);
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    float worst = 0.0f;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // Pixel centres, not corners: x = 0 gives -0.9375 and x = 15 gives 0.9375.
        const float px = (x + 0.5f) / kSize * 2.0f - 1.0f;
        const float py = (y + 0.5f) / kSize * 2.0f - 1.0f;
        const float distance = sqrtf(px * px + py * py + d * d);
        const float amount =
            x < kClearedColumns
                ? 0.0f
                : powf(Smoothstep(f.fog_depth_begin, f.fog_depth_end, distance), f.fog_depth_curve) * f.fog_density;
        // Pixel (8, 8) is at distance 0.511, which gives an amount of about 0.04 and red near 8 of
        // 255. Pixel (15, 0) is at 1.418, with an amount of about 0.84 and red near 171.
        const float expected[4] = {colour[0] * amount, colour[1] * amount, colour[2] * amount, 1.0f - amount};
        for (int c = 0; c < 4; ++c) {
          worst = std::max(worst, fabsf(pixels[(y * kSize + x) * 4 + c] / 255.0f - expected[c]));
        }
      }
    }
    EXPECT_LE(worst, 2.0f / 255.0f);
    // The corners are fogged more than the centre.
    EXPECT_GT(pixels[(kSize - 1) * 4], pixels[((kSize / 2) * kSize + kSize / 2) * 4]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Released from user to used: the fog object was made from the depth target, and that from the
    // wrapped texture.
    fog.Reset();
    depth.Reset();
    wrapped.Reset();
  }
  rs->Destroy();
}

}  // namespace
}  // namespace vitrel
