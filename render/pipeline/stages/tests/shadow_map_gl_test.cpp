// The cascaded shadow stage on a headless OpenGL ES 3 context, end to end:
// a lit, casting quad is drawn by the stage's own queue into the depth
// atlas through its shadow variant, and the atlas read back holds the
// quad's depth exactly where, and at the depth that, the cascade matrix the
// screen-space resolve uses predicts; the rest of the atlas stays cleared.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <vector>

#include "render/gles/gl_texture.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_settings.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/stage_registry.h"
#include "render/pipeline/stages/shadow_stage.h"
#include "render/pipeline/stages/tests/shadow_map_read_support.h"
#include "render/pipeline/tests/stage_run_test_support.h"
#include "render/shading/generated_technique.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/shader.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

// Atlas edge (one cascade covers it all).
constexpr int kShadowMapGlAtlas = 64;
// The quad is tilted in light space: its depth changes by about 0.003 from
// one atlas texel to the next (the ground on the same light ray lies about
// 0.035 deeper; halving depth into 0.5 .. 1 would move it by over 0.1).
constexpr float kShadowMapGlDepthTolerance = 0.005f;
// Half the edge of the caster quad (world units) and its height.
constexpr float kShadowMapGlHalfEdge = 10.0f;
constexpr float kShadowMapGlHeight = 20.0f;
// Sun direction (world; falls by one unit per unit of height).
constexpr float kShadowMapGlSun[3] = {0.3f, 0.2f, -1.0f};

const float kShadowMapGlQuad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};

// A flat quad of the lit colour family that casts shadows, scaled by
// kShadowMapGlHalfEdge and raised to kShadowMapGlHeight.
class ShadowMapGlCaster : public Renderer {
 public:
  bool Initialize(RenderSystem* rs) override {
    if (IsInitialized()) return true;
    SetRenderCommand(rs->CreateRenderObject());
    RenderGeometry* g = GetRenderCommand()->GetOrCreateRenderGeometry();
    VertexBuffer* vb =
        CreateVertexBufferResource(rs, kShadowMapGlQuad, sizeof(kShadowMapGlQuad), kBufferResidencyClientCopy, 10);
    VertexBuffer* buffers[1] = {vb};
    const uint32_t strides[1] = {12};
    g->SetVertexStreamsSimple(buffers, strides, nullptr, 1);
    if (vb != nullptr) vb->Release();
    g->SetArrayRange(kPrimitiveTriangleStrip, 0, 2, 0);
    GetStateDescr().SetTechniqueId(renderer_tech::TECH_COLOR_LIGHT);
    SetFlagWord(kRendererLit | kRendererCastsShadow);
    float* m = GetOrCreateRenderState()->world_matrix;
    m[0] = m[5] = kShadowMapGlHalfEdge;
    m[14] = kShadowMapGlHeight;
    AABBox3d box;
    box.minimum = Vector3d(-kShadowMapGlHalfEdge, -kShadowMapGlHalfEdge, kShadowMapGlHeight);
    box.maximum = Vector3d(kShadowMapGlHalfEdge, kShadowMapGlHalfEdge, kShadowMapGlHeight);
    SetBoundingBox(box);
    SetInitialized(true);
    return true;
  }

  bool BindParameters(RenderDrawParameter* p) override {
    TechniquePass* pass = p->technique != nullptr ? p->technique->GetPass(0) : nullptr;
    if (pass == nullptr) return false;
    ++binds;
    const float zero[4] = {0, 0, 0, 0};
    const float ramp[4] = {0, 100000, 1, 0};
    for (const char* name : {"m_far_fade_anchor", "m_far_fade_vec"}) SetVec4(pass, name, zero);
    for (const char* name : {"m_far_fade_param", "m_far_fade_color_param"}) SetVec4(pass, name, ramp);
    return true;
  }

  int binds = 0;

 private:
  static void SetVec4(TechniquePass* pass, const char* name, const float* value) {
    ShaderParameter* table = pass->GetStageParameter(0);
    const int32_t index = table != nullptr ? table->FindMember(name) : -1;
    if (index >= 0) SetPassVec4(pass, 0, static_cast<uint32_t>(index), value);
  }
};

TEST(ShadowMapGlTest, CastersWriteTheDepthTheCascadeMatrixPredicts) {
  devkit::HeadlessEgl egl;
  SmartPtr<OGLRenderSystem> rs;
  ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl, kShadowMapGlAtlas, &rs));
  ASSERT_TRUE(InstallTechniqueLibrary(rs->GetRenderManager(), CreateRendererTechniqueLibrary()));
  {
    SmartPtr<PipelineContext> context = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    context->SetRenderContext(rs.Get());
    RenderParameter* frame = context->GetRenderParameter();
    frame->render_system = rs.Get();

    // A camera 100 units above the ground, looking straight down.
    Camera camera;
    camera.SetPerspective(0.785398f, 1.0f, 1.0f, 200.0f);
    camera.LookAt(Vector3f(0, 0, 100), Vector3f(0, 0, 0), Vector3f(0, 1, 0));
    CameraViewport camera_viewport;
    camera_viewport.width = kShadowMapGlAtlas;
    camera_viewport.height = kShadowMapGlAtlas;
    camera.SetViewport(camera_viewport);
    camera.UpdateMatrices();

    SmartPtr<DirectionalLightObj> sun = MakeSmart<DirectionalLightObj>(true);
    sun->SetId(1);
    sun->SetDirection(kShadowMapGlSun[0], kShadowMapGlSun[1], kShadowMapGlSun[2]);
    sun->SetShadowFactor(1.0f);
    sun->SetVisible(1);
    context->GetDirectionalLights()->Add(sun.Get());

    PipelineStageSettings stages;
    PipelineSettings settings;
    settings.Link(&stages);
    settings.SetShadowMapSize(kShadowMapGlAtlas);
    settings.SetShadowDistances(10.0f, 300.0f);
    // No bias: the stored depth is the quad's own.
    settings.SetShadowDepthBias(0.0f);
    settings.SetShadowNormalBias(0.0f);
    SmartPtr<CascadedShadowStage> stage = MakeSmart<CascadedShadowStage>();
    stage->SetContext(context.Get());
    stage->SetRegistry(context->GetStageRegistry());
    stage->SetSettings(&stages.shadow);

    SmartPtr<ShadowMapGlCaster> caster = MakeSmart<ShadowMapGlCaster>();
    ASSERT_TRUE(caster->Initialize(rs.Get()));
    context->GetRendererList(1)->Push(caster.Get());

    const std::vector<RenderObj*> queue = RunStageOnce(stage.Get(), context.Get(), &camera);
    ASSERT_FALSE(queue.empty());
    ASSERT_EQ(stage->GetCascadeCount(), 1);
    EXPECT_EQ(stage->GetCascade(0).casters, 1);
    for (RenderObj* object : queue) object->Render(frame);
    EXPECT_EQ(caster->binds, 1) << "the shadow variant drew the quad";
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    ShadowData* data = sun->GetShadowData();
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->GetDepthTexture(), nullptr);
    auto* gl = dynamic_cast<OGLTexture*>(data->GetDepthTexture()->GetTexture());
    ASSERT_NE(gl, nullptr);
    std::vector<float> depth;
    ASSERT_TRUE(ReadDepthTexture(gl->GetInner()->GetName(), kShadowMapGlAtlas, kShadowMapGlAtlas, &depth));

    // Where the cascade matrix (view space to the atlas) puts points of the
    // quad, the atlas holds their depth; beside the quad it is cleared.
    const Matrix4x4f& view = camera.GetViewMatrix();
    const Matrix4x4f& cascade = data->GetMatrix(0);
    auto atlas_of = [&](float x, float y, float z) {
      Vector4f v;
      Matrix4x4f::MultiplyVector4f(v, view, Vector4f{x, y, z, 1.0f});
      Vector4f c;
      Matrix4x4f::MultiplyVector4f(c, cascade, v);
      return Vector3f{c.x / c.w, c.y / c.w, c.z / c.w};
    };
    auto texel = [&](const Vector3f& c) {
      const int x = static_cast<int>(floorf(c.x * kShadowMapGlAtlas));
      const int y = static_cast<int>(floorf(c.y * kShadowMapGlAtlas));
      EXPECT_TRUE(x >= 0 && x < kShadowMapGlAtlas && y >= 0 && y < kShadowMapGlAtlas) << c.x << "," << c.y;
      return depth[static_cast<size_t>(std::clamp(y, 0, kShadowMapGlAtlas - 1)) * kShadowMapGlAtlas +
                   static_cast<size_t>(std::clamp(x, 0, kShadowMapGlAtlas - 1))];
    };
    const float inner = 0.6f * kShadowMapGlHalfEdge;
    const float on_quad[][2] = {{0, 0}, {inner, inner}, {-inner, inner}, {inner, -inner}, {-inner, -inner}};
    for (const float* p : on_quad) {
      const Vector3f c = atlas_of(p[0], p[1], kShadowMapGlHeight);
      ASSERT_GT(c.z, 0.0f);
      ASSERT_LT(c.z, 1.0f);
      EXPECT_NEAR(texel(c), c.z, kShadowMapGlDepthTolerance) << p[0] << "," << p[1];
      // The ground point on the same light ray is farther from the light:
      // the resolve reads it shadowed.
      const Vector3f ground = atlas_of(p[0] + kShadowMapGlSun[0] * kShadowMapGlHeight,
                                       p[1] + kShadowMapGlSun[1] * kShadowMapGlHeight, 0.0f);
      EXPECT_GT(ground.z, texel(ground) + kShadowMapGlDepthTolerance) << p[0] << "," << p[1];
    }
    const float outer = 2.0f * kShadowMapGlHalfEdge;
    const float beside[][2] = {{outer, 0}, {-outer, 0}, {0, outer}, {0, -outer}};
    for (const float* p : beside) {
      const Vector3f c = atlas_of(p[0], p[1], kShadowMapGlHeight);
      EXPECT_EQ(texel(c), 1.0f) << p[0] << "," << p[1];
    }

    stage->SetEnabled(false);
    sun->ReleaseShadowData();
    caster.Reset();
  }
  rs->Destroy();
}

}  // namespace
}  // namespace vitrel
