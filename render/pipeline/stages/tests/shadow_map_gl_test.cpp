// The cascaded shadow stage on a headless OpenGL ES 3 context, end to end:
// a lit, casting quad is drawn by the stage's own queue into the depth
// atlas through its shadow variant, and the atlas read back holds the
// quad's depth exactly where, and at the depth that, the cascade matrix the
// screen-space resolve uses predicts; the rest of the atlas stays cleared.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "render/gles/gl_texture.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/gles/tests/shared_context_support.h"
#include "render/math/camera.h"
#include "render/pipeline/frame_target_pool.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_frame_targets.h"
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
#include "render/system/render_share_group.h"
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
  // `offset_x`: the quad moved along x by that much (world units).
  explicit ShadowMapGlCaster(float offset_x = 0.0f) : offset_x_(offset_x) {}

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
    m[12] = offset_x_;
    m[14] = kShadowMapGlHeight;
    AABBox3d box;
    box.minimum = Vector3d(offset_x_ - kShadowMapGlHalfEdge, -kShadowMapGlHalfEdge, kShadowMapGlHeight);
    box.maximum = Vector3d(offset_x_ + kShadowMapGlHalfEdge, kShadowMapGlHalfEdge, kShadowMapGlHeight);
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
  float offset_x_;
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

// One map's shadow on a render system of its own: its frame context, a
// camera looking down, the sun, the cascaded shadow stage with the frame
// targets of the map's pipeline, and a caster quad.
struct ShadowMapGlView {
  SmartPtr<PipelineContext> context;
  Camera camera;
  SmartPtr<DirectionalLightObj> sun;
  PipelineStageSettings stages;
  PipelineSettings settings;
  SmartPtr<CascadedShadowStage> stage;
  SmartPtr<ShadowMapGlCaster> caster;
  std::unique_ptr<PipelineFrameTargets> targets;

  bool Open(RenderSystem* rs, float offset_x) {
    context = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    context->SetRenderContext(rs);
    context->GetRenderParameter()->render_system = rs;
    camera.SetPerspective(0.785398f, 1.0f, 1.0f, 200.0f);
    camera.LookAt(Vector3f(0, 0, 100), Vector3f(0, 0, 0), Vector3f(0, 1, 0));
    CameraViewport viewport;
    viewport.width = kShadowMapGlAtlas;
    viewport.height = kShadowMapGlAtlas;
    camera.SetViewport(viewport);
    camera.UpdateMatrices();
    sun = MakeSmart<DirectionalLightObj>(true);
    sun->SetId(1);
    sun->SetDirection(kShadowMapGlSun[0], kShadowMapGlSun[1], kShadowMapGlSun[2]);
    sun->SetShadowFactor(1.0f);
    sun->SetVisible(1);
    context->GetDirectionalLights()->Add(sun.Get());
    settings.Link(&stages);
    settings.SetShadowMapSize(kShadowMapGlAtlas);
    settings.SetShadowDistances(10.0f, 300.0f);
    stage = MakeSmart<CascadedShadowStage>();
    stage->SetContext(context.Get());
    stage->SetRegistry(context->GetStageRegistry());
    stage->SetSettings(&stages.shadow);
    caster = MakeSmart<ShadowMapGlCaster>(offset_x);
    return caster->Initialize(rs);
  }

  // New frame targets on the pool of `rs` (the pipeline's, made again as a
  // device joining a group makes its views).
  void UseTargetsOf(RenderSystem* rs) {
    targets = std::make_unique<PipelineFrameTargets>();
    targets->UsePoolOf(rs);
    stage->SetFrameTargets(targets.get());
  }

  // One frame: the targets, the caster queued, the stage's layout, its
  // draws; the atlas read back (empty when there is none).
  std::vector<float> Frame() {
    if (targets) targets->Update(FrameTargetInputs(), nullptr);
    context->GetRendererList(1)->Push(caster.Get());
    const std::vector<RenderObj*> queue = RunStageOnce(stage.Get(), context.Get(), &camera);
    for (RenderObj* object : queue) object->Render(context->GetRenderParameter());
    std::vector<float> depth;
    const GLuint name = AtlasName();
    if (name == 0 || !ReadDepthTexture(name, kShadowMapGlAtlas, kShadowMapGlAtlas, &depth)) depth.clear();
    // The read changed GL state behind the render system's caches (depth
    // test, program, bindings).
    context->GetRenderParameter()->render_system->ResetState();
    return depth;
  }

  RenderTexture* Atlas() const {
    ShadowData* data = sun->GetShadowData();
    return data != nullptr ? data->GetDepthTexture() : nullptr;
  }
  GLuint AtlasName() const {
    RenderTexture* atlas = Atlas();
    return atlas != nullptr && atlas->GetTexture() != nullptr ? atlas->GetTexture()->GetHandle() : 0;
  }

  void Close() {
    stage->SetEnabled(false);
    sun->ReleaseShadowData();
    stage->SetFrameTargets(nullptr);
    targets.reset();
    caster.Reset();
    stage.Reset();
    context.Reset();
  }
};

// Two maps' devices, each with a context of its own in one share group and
// drawn on this thread: the sun's atlas of each map's pipeline takes turns
// on one depth texture (it is cleared and drawn anew every frame before it
// is read), and each map's atlas holds what it holds drawn alone. When the
// first device goes, the second keeps drawing its shadow on that texture.
TEST(ShadowMapGlTest, TwoDevicesOfOneShareGroupTakeTurnsOnOneAtlasAndOneGoingLeavesTheOtherDrawing) {
  devkit::HeadlessEgl egl;
  SmartPtr<OGLRenderSystem> base;
  ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl, kShadowMapGlAtlas, &base));
  gl_test::SharedTestContext contexts[2];
  SmartPtr<OGLRenderSystem> devices[2];
  for (int d = 0; d < 2; ++d) {
    if (!contexts[d].Open(egl, kShadowMapGlAtlas, kShadowMapGlAtlas)) GTEST_SKIP() << "no second pbuffer context";
    ASSERT_TRUE(contexts[d].OpenRenderSystem(d == 0 ? nullptr : contexts[0].context(), &devices[d]));
    ASSERT_TRUE(InstallTechniqueLibrary(devices[d]->GetRenderManager(), CreateRendererTechniqueLibrary()));
  }
  const auto current = [&](int d) { ASSERT_TRUE(contexts[d].MakeCurrent()); };
  // The two casters stand apart, so the two atlases differ.
  const float offsets[2] = {-6.0f, 6.0f};
  auto views = std::make_unique<ShadowMapGlView[]>(2);
  for (int d = 0; d < 2; ++d) {
    current(d);
    ASSERT_TRUE(views[d].Open(devices[d].Get(), offsets[d]));
  }

  // Each device alone, in no group: an atlas of its own.
  for (int d = 0; d < 2; ++d) RenderShareGroup::Leave(devices[d].Get());
  std::vector<float> alone[2];
  for (int d = 0; d < 2; ++d) {
    current(d);
    views[d].UseTargetsOf(devices[d].Get());
    alone[d] = views[d].Frame();
    EXPECT_TRUE(views[d].Frame() == alone[d]) << "a steady frame draws the same atlas";
    ASSERT_EQ(alone[d].size(), static_cast<size_t>(kShadowMapGlAtlas * kShadowMapGlAtlas)) << d;
    EXPECT_EQ(views[d].Atlas()->GetStorage(), nullptr);
  }
  ASSERT_NE(alone[0], alone[1]);

  // In one group: the atlases move onto one storage, drawn in turn.
  RenderShareGroup::Join(devices[0].Get(), contexts[0].context(), nullptr);
  RenderShareGroup::Join(devices[1].Get(), contexts[1].context(), contexts[0].context());
  for (int d = 0; d < 2; ++d) views[d].UseTargetsOf(devices[d].Get());
  ASSERT_EQ(views[0].targets->GetPool(), views[1].targets->GetPool());
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    for (int d = 0; d < 2; ++d) {
      current(d);
      EXPECT_TRUE(views[d].Frame() == alone[d]) << "device " << d;
    }
  }
  ASSERT_NE(views[0].Atlas()->GetStorage(), nullptr);
  EXPECT_EQ(views[0].Atlas()->GetStorage(), views[1].Atlas()->GetStorage());
  EXPECT_NE(views[0].Atlas(), views[1].Atlas()) << "each with a texture object of its own";
  const GLuint name = views[1].AtlasName();
  ASSERT_NE(name, 0u);
  EXPECT_EQ(views[0].AtlasName(), name);

  // The first device goes (its view, then its render system on its
  // context); the second draws on.
  current(0);
  views[0].Close();
  devices[0]->Destroy();
  current(1);
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_TRUE(views[1].Frame() == alone[1]) << frame;
    EXPECT_EQ(views[1].AtlasName(), name) << frame;
  }
  EXPECT_EQ(glIsTexture(name), static_cast<GLboolean>(GL_TRUE));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  views[1].Close();
  devices[1]->Destroy();
  views.reset();
  for (gl_test::SharedTestContext& c : contexts) c.Close();
  ASSERT_TRUE(egl.MakeCurrent());
  base->Destroy();
}

}  // namespace
}  // namespace vitrel
