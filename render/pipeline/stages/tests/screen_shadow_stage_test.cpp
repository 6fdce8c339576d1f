// The screen-space shadow stage: the technique table, which light it
// resolves, the texture it sizes and the values it queues; on Mesa the
// resolved shadow of a half-shadowed map (through the stage's own queue)
// and a shadow type without a technique, which leaves the texture white.
#include "render/pipeline/stages/screen_shadow_stage.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "render/gles/gl_texture.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_settings.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stage_registry.h"
#include "render/pipeline/stages/tests/stage_texture_support.h"
#include "render/pipeline/tests/stage_run_test_support.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"

namespace vitrel {
namespace {

TEST(ScreenShadowTest, TechniqueByShadowTypeAndCascadeCount) {
  struct Case {
    int32_t type;
    int32_t cascades;
    uint64_t technique;
  };
  const Case cases[] = {
      {0, 1, builtin::TECH_PRE_SHADOW_PCF_PSSM1},
      {0, 2, builtin::TECH_PRE_SHADOW_PCF_PSSM2},
      {0, 4, builtin::TECH_PRE_SHADOW_PCF},
      {1, 1, builtin::TECH_PRE_SHADOW_PCSS_PSSM1},
      {1, 2, builtin::TECH_PRE_SHADOW_PCSS_PSSM2},
      {1, 4, builtin::TECH_PRE_SHADOW_PCSS},
      {2, 1, builtin::TECH_PRE_SHADOW_DPCF_PSSM1},
      {2, 2, builtin::TECH_PRE_SHADOW_DPCF_PSSM2},
      {2, 3, builtin::TECH_PRE_SHADOW_DPCF},
      {3, 1, 0},
      {-1, 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScreenShadowTechnique(c.type, c.cascades), c.technique) << c.type << " " << c.cascades;
  }
}

struct ScreenShadowRig {
  explicit ScreenShadowRig(int16_t width = 24, int16_t height = 12) {
    context = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    camera.SetPerspective(60.0f, 1.0f, 1.0f, 5000.0f);
    camera.LookAt(Vector3f(0, 0, 10), Vector3f(0, 0, 0), Vector3f(0, 1, 0));
    depth = MakeSmart<RenderTexture>(false, kGraphicsFormatRGBA8, width, height, SamplerDesc(), false, 4);
    viewport.width = width;
    viewport.height = height;
    stage = MakeSmart<ScreenShadowStage>();
    stage->SetContext(context.Get());
    stage->SetRegistry(context->GetStageRegistry());
    stage->SetSceneDepth(&depth);
    stage->SetViewport(&viewport);
    stage->SetSettings(&settings);
    stage->SetEnabled(true);
  }
  SmartPtr<DirectionalLightObj> AddLight(int32_t id, bool with_map) {
    SmartPtr<DirectionalLightObj> light = MakeSmart<DirectionalLightObj>(id == 1);
    light->SetId(id);
    light->SetDirection(0.0f, 0.0f, -1.0f);
    if (with_map) light->GetOrCreateShadowData(16);
    context->GetDirectionalLights()->Add(light.Get());
    return light;
  }

  SmartPtr<PipelineContext> context;
  Camera camera;
  TextureSlot depth;
  Viewport viewport;
  ScreenShadowSettings settings;
  SmartPtr<ScreenShadowStage> stage;
};

TEST(ScreenShadowTest, FirstShadowedLightGetsATextureOfTheViewportSize) {
  ScreenShadowRig rig;
  EXPECT_TRUE(RunStageOnce(rig.stage.Get(), rig.context.Get(), &rig.camera).empty()) << "no light";
  SmartPtr<DirectionalLightObj> unmapped = rig.AddLight(3, false);
  SmartPtr<DirectionalLightObj> first = rig.AddLight(1, true);
  SmartPtr<DirectionalLightObj> second = rig.AddLight(2, true);
  first->SetShadowColor(0.2f, 0.3f, 0.4f);

  std::vector<RenderObj*> queue = RunStageOnce(rig.stage.Get(), rig.context.Get(), &rig.camera);
  ASSERT_EQ(queue.size(), 5u);
  RenderTexture* texture = first->GetShadowData()->GetShadowTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(second->GetShadowData()->GetShadowTexture(), nullptr);
  EXPECT_EQ(texture->GetFormat(), kGraphicsFormatR8);
  EXPECT_EQ(texture->GetWidth(), 24);
  EXPECT_EQ(texture->GetHeight(), 12);
  const float* colour = first->GetShadowData()->GetShadowColor();
  EXPECT_FLOAT_EQ(colour[0], 0.2f);
  EXPECT_FLOAT_EQ(colour[2], 0.4f);
  EXPECT_EQ(colour[3], 1.0f);

  auto* begin = dynamic_cast<BeginTargetRenderObj*>(queue[0]);
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->GetSet().Get(0), texture);
  EXPECT_EQ(begin->GetFrameBuffer(), rig.stage->GetFrameBuffer());
  auto* clear = dynamic_cast<ClearRenderObj*>(queue[2]);
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->GetColor(0).x, 1.0f) << "cleared to fully lit";
  auto* draw = dynamic_cast<ScreenShadowRenderObj*>(queue[3]);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->GetLight(), first.Get());
  // Default distance scale: both ends at the far distance.
  EXPECT_EQ(draw->GetDistanceParameter()[0], 5000.0f);
  EXPECT_EQ(draw->GetDistanceParameter()[1], 5000.0f);

  // (fade start, fade end) = (d1 f, d0 f); the same size keeps the texture.
  rig.settings.distance_scale[0] = 0.8f;
  rig.settings.distance_scale[1] = 0.5f;
  queue = RunStageOnce(rig.stage.Get(), rig.context.Get(), &rig.camera);
  draw = dynamic_cast<ScreenShadowRenderObj*>(queue[3]);
  ASSERT_NE(draw, nullptr);
  EXPECT_FLOAT_EQ(draw->GetDistanceParameter()[0], 2500.0f);
  EXPECT_FLOAT_EQ(draw->GetDistanceParameter()[1], 4000.0f);
  EXPECT_EQ(first->GetShadowData()->GetShadowTexture(), texture);

  // A resize replaces it; a light that is no longer active passes the turn.
  rig.viewport.width = 30;
  RunStageOnce(rig.stage.Get(), rig.context.Get(), &rig.camera);
  EXPECT_EQ(first->GetShadowData()->GetShadowTexture()->GetWidth(), 30);
  rig.context->GetDirectionalLights()->Remove(first.Get());
  queue = RunStageOnce(rig.stage.Get(), rig.context.Get(), &rig.camera);
  ASSERT_EQ(queue.size(), 5u);
  EXPECT_EQ(dynamic_cast<ScreenShadowRenderObj*>(queue[3])->GetLight(), second.Get());

  TextureSlot none;
  rig.stage->SetSceneDepth(&none);
  EXPECT_TRUE(RunStageOnce(rig.stage.Get(), rig.context.Get(), &rig.camera).empty()) << "no scene depth";
}

// --- Mesa ---------------------------------------------------------------------------

std::vector<uint8_t> ScreenShadowRead(Texture* texture, int w, int h) {
  auto* gl = dynamic_cast<OGLTexture*>(texture);
  return gl != nullptr ? stage_test::ReadRedBytes(gl, w, h) : std::vector<uint8_t>();
}

TEST(ScreenShadowGlTest, ResolvesTheShadowMapAndUnknownTypesStayLit) {
  constexpr int kW = 16;
  constexpr int kH = 8;
  constexpr int kMap = 16;
  devkit::HeadlessEgl egl;
  SmartPtr<OGLRenderSystem> rs;
  ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl, kW, kH, &rs));
  {
    ScreenShadowRig rig(kW, kH);
    rig.context->SetRenderContext(rs.Get());
    rig.camera.SetFar(1000.0f);
    RenderParameter parameter;
    parameter.render_system = rs.Get();  // no camera: identity inverse projection

    // Scene depth 0.5 everywhere: view position (2u - 1, 2v - 1, 0.5). The
    // cascade matrix is the bias alone, so the map is read at (u, v) with
    // reference depth 0.5. The map's left half holds an occluder at 0.4.
    std::vector<uint8_t> scene(kW * kH * 4, 0);
    for (int i = 0; i < kW * kH; ++i) {
      scene[i * 4 + 2] = 127;
      scene[i * 4 + 1] = 128;
    }
    // The first column is left cleared by the pre-pass (far depth, no
    // surface): lit although the map's occluder covers it.
    for (int y = 0; y < kH; ++y) {
      scene[y * kW * 4 + 1] = 0;
      scene[y * kW * 4 + 2] = 255;
    }
    std::vector<float> map(kMap * kMap, 1.0f);
    for (int y = 0; y < kMap; ++y) {
      for (int x = 0; x < kMap / 2; ++x) map[y * kMap + x] = 0.4f;
    }
    SmartPtr<OGLTexture> scene_gl;
    SmartPtr<OGLTexture> map_gl;
    rig.depth = stage_test::WrapGlTexture(rs.Get(), GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kGraphicsFormatRGBA8, kW, kH,
                                          scene.data(), &scene_gl, SamplerDesc());
    SmartPtr<DirectionalLightObj> sun = rig.AddLight(1, true);
    ShadowData* data = sun->GetShadowData();
    data->SetDepthTexture(stage_test::WrapGlTexture(rs.Get(), GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT,
                                                    kLightShadowDepthFormat, kMap, kMap, map.data(), &map_gl,
                                                    SamplerDesc())
                              .Get());
    // The atlas carries a sampler of its own, as the shadow data makes it
    // (a plain one, no comparison).
    map_gl->SetSamplerState(rs->GetRenderManager()->GetSamplerState(SamplerDesc()));
    data->SetMapSize(kMap, kMap);
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    data->SetCascade(0, Matrix4x4f::Identity(), Matrix4x4f::Identity(), Matrix4x4f::Identity(), whole, 100.0f);
    // The light itself gives the block its valid area (the whole map).

    auto resolve = [&](int32_t type) {
      sun->SetShadowType(type);
      sun->PublishRecord();
      sun->AcquireRecord(&parameter);
      for (RenderObj* object : RunStageOnce(rig.stage.Get(), rig.context.Get(), &rig.camera)) {
        object->Render(&parameter);
      }
      RenderTexture* texture = data->GetShadowTexture();
      return texture != nullptr ? ScreenShadowRead(texture->GetTexture(), kW, kH) : std::vector<uint8_t>();
    };
    std::vector<uint8_t> shadow = resolve(kShadowTypePcf);
    ASSERT_EQ(shadow.size(), static_cast<size_t>(kW * kH));
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Away from the edge between the halves (the filter reaches two texels).
    for (int y = 0; y < kH; ++y) {
      EXPECT_EQ(shadow[y * kW], 255) << "no scene depth, row " << y;
      for (int x = 1; x < 4; ++x) EXPECT_LE(shadow[y * kW + x], 5) << "shadowed " << x << "," << y;
      for (int x = kW - 4; x < kW; ++x) EXPECT_GE(shadow[y * kW + x], 250) << "lit " << x << "," << y;
    }

    shadow = resolve(3);
    ASSERT_EQ(shadow.size(), static_cast<size_t>(kW * kH));
    for (uint8_t v : shadow) ASSERT_EQ(v, 255) << "type 3 draws nothing";

    rig.stage->SetEnabled(false);
    sun->ReleaseShadowData();
    rig.depth = nullptr;
    scene_gl.Reset();
    map_gl.Reset();
  }
  rs->Destroy();
}

}  // namespace
}  // namespace vitrel
