// Fake-lit renderers drawn by a real pipeline frame on a headless OpenGL ES
// 3 context: the main scene stage wraps them in fake light passes, which
// fill the camera, object and fake-light members of the technique's
// pipeline tables, so the quad lands where the camera sees it.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "render/framework/framework.h"
#include "render/gles/tests/draw_path_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_pipeline.h"
#include "render/shading/generated_technique.h"
#include "render/shading/technique_ids.h"
#include "render/system/shader.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

constexpr int kLitGlSize = 32;
constexpr float kLitPi = 3.14159265f;
// The pipeline's clear colour.
const std::vector<uint8_t> kLitClear = {242, 242, 242, 255};

// A 2 x 2 quad in the z = 0 plane, three floats a vertex, as a strip.
const float kLitQuad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};

// A flat-coloured quad drawn with the fake-lit colour family, lit (so it
// goes through a light pass), far fade off.
class ColorLowQuad : public Renderer {
 public:
  explicit ColorLowQuad(const Vector4f& color, uint64_t technique = renderer_tech::TECH_COLOR_LOW,
                        uint32_t flags = kRendererLit)
      : color_(color), technique_(technique), flags_word_(flags) {}

  bool Initialize(RenderSystem* rs) override {
    if (IsInitialized()) return true;
    SetRenderCommand(rs->CreateRenderObject());
    RenderGeometry* g = GetRenderCommand()->GetOrCreateRenderGeometry();
    VertexBuffer* vb = CreateVertexBufferResource(rs, kLitQuad, sizeof(kLitQuad), kBufferResidencyClientCopy, 10);
    VertexBuffer* buffers[1] = {vb};
    const uint32_t strides[1] = {12};
    g->SetVertexStreamsSimple(buffers, strides, nullptr, 1);
    if (vb != nullptr) vb->Release();
    g->SetArrayRange(kPrimitiveTriangleStrip, 0, 2, 0);
    state_.SetTechniqueId(technique_);
    SetFlagWord(flags_word_);
    SetInitialized(true);
    return true;
  }

  bool BindParameters(RenderDrawParameter* p) override {
    TechniquePass* pass = p->technique != nullptr ? p->technique->GetPass(0) : nullptr;
    if (pass == nullptr) return false;
    ++binds;
    const float zero[4] = {0, 0, 0, 0};
    const float ramp[4] = {0, 100, 1, 0};
    const float exponent = 1.0f;
    Set(pass, 0, "m_far_fade_anchor", zero, &SetPassVec4);
    Set(pass, 0, "m_far_fade_vec", zero, &SetPassVec4);
    Set(pass, 0, "m_far_fade_param", ramp, &SetPassVec4);
    Set(pass, 0, "m_far_fade_color_param", ramp, &SetPassVec4);
    Set(pass, 1, "m_g_color", &color_.x, &SetPassVec4);
    Set(pass, 1, "m_g_hdrExponent", &exponent, &SetPassFloat);
    Set(pass, 1, "m_far_fade_color", zero, &SetPassVec4);
    return true;
  }

  // Moves the quad by (x, y, z) in world space.
  void Translate(float x, float y, float z) {
    float* m = GetOrCreateRenderState()->world_matrix;
    m[12] = x;
    m[13] = y;
    m[14] = z;
  }

  int binds = 0;

 private:
  static void Set(TechniquePass* pass, uint32_t stage, const char* name, const float* value,
                  void (*setter)(TechniquePass*, uint32_t, uint32_t, const float*)) {
    ShaderParameter* table = pass->GetStageParameter(stage);
    const int32_t index = table != nullptr ? table->FindMember(name) : -1;
    if (index >= 0) setter(pass, stage, static_cast<uint32_t>(index), value);
  }

  Vector4f color_;
  uint64_t technique_;
  uint32_t flags_word_;
};

class LitPassPipelineGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, kLitGlSize, &rs_));
    ASSERT_TRUE(InstallTechniqueLibrary(rs_->GetRenderManager(), CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
    pipeline_ = new RenderPipeline(&framework_, false);
    pipeline_->SetRenderSystem(rs_.Get());
    pipeline_->Build();
    // Five units in front of the quad plane, looking at its centre; the
    // plane shows 2 * 5 * tan(pi / 8) = 4.14 units across the 32 pixels.
    camera_ = new Camera(0);
    CameraViewport viewport;
    viewport.width = kLitGlSize;
    viewport.height = kLitGlSize;
    camera_->SetViewport(viewport);
    camera_->SetPerspective(kLitPi / 4.0f, 1.0f, 1.0f, 100.0f);
    camera_->LookAt(Vector3f{0, 0, -5}, Vector3f{0, 0, 0}, Vector3f{0, 1, 0});
  }
  void TearDown() override {
    renderers_.clear();
    if (pipeline_ != nullptr) pipeline_->Release();
    if (camera_ != nullptr) camera_->Release();
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  ColorLowQuad* AddQuad(const Vector4f& color, uint64_t technique = renderer_tech::TECH_COLOR_LOW,
                        uint32_t flags = kRendererLit) {
    SmartPtr<ColorLowQuad> quad = MakeSmart<ColorLowQuad>(color, technique, flags);
    EXPECT_TRUE(quad->Initialize(rs_.Get()));
    renderers_.push_back(quad);
    return quad.Get();
  }

  // One frame with `quads` in list 1; the framebuffer's pixels.
  std::vector<uint8_t> Frame(const std::vector<ColorLowQuad*>& quads) {
    for (ColorLowQuad* quad : quads) pipeline_->AddRenderer(quad);
    pipeline_->Layout(camera_);
    pipeline_->Prepare();
    pipeline_->Render();
    return egl_.ReadPixels();
  }

  static std::vector<uint8_t> Pixel(const std::vector<uint8_t>& pixels, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kLitGlSize + static_cast<size_t>(x)) * 4;
    return std::vector<uint8_t>(pixels.begin() + at, pixels.begin() + at + 4);
  }
  static bool Near(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t c = 0; c < 4; ++c) {
      if (std::abs(static_cast<int>(a[c]) - static_cast<int>(b[c])) > 1) return false;
    }
    return true;
  }
  static int Count(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& rgba) {
    int n = 0;
    for (int y = 0; y < kLitGlSize; ++y) {
      for (int x = 0; x < kLitGlSize; ++x) n += Near(Pixel(pixels, x, y), rgba) ? 1 : 0;
    }
    return n;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  Framework framework_;
  RenderPipeline* pipeline_ = nullptr;
  Camera* camera_ = nullptr;
  std::vector<SmartPtr<ColorLowQuad>> renderers_;
};

// The quad covers the middle of the view (half its width: 2 of 4.14
// units, pixels 8.5 to 23.5) in its colour; outside it the clear colour.
// A second quad moved out of the view by its world matrix is drawn but
// leaves no pixel.
TEST_F(LitPassPipelineGlTest, FakeLitQuadLandsWhereTheCameraSeesItAndAQuadOutsideTheViewDoesNot) {
  ColorLowQuad* seen = AddQuad({1.0f, 0.0f, 0.0f, 1.0f});
  ColorLowQuad* away = AddQuad({0.0f, 0.0f, 1.0f, 1.0f});
  away->Translate(100.0f, 0.0f, 0.0f);
  const std::vector<uint8_t> red = {255, 0, 0, 255};
  const std::vector<uint8_t> blue = {0, 0, 255, 255};

  const std::vector<uint8_t> pixels = Frame({seen, away});
  EXPECT_EQ(seen->binds, 1);
  EXPECT_EQ(away->binds, 1);
  const struct {
    int x, y;
    bool inside;
  } probes[] = {{16, 16, true}, {10, 10, true},  {21, 21, true}, {10, 21, true},  {21, 10, true},
                {2, 2, false},  {29, 29, false}, {6, 16, false}, {25, 16, false}, {16, 6, false}};
  for (const auto& probe : probes) {
    SCOPED_TRACE(testing::Message() << probe.x << "," << probe.y);
    const std::vector<uint8_t> p = Pixel(pixels, probe.x, probe.y);
    EXPECT_TRUE(Near(p, probe.inside ? red : kLitClear))
        << static_cast<int>(p[0]) << "," << static_cast<int>(p[1]) << "," << static_cast<int>(p[2]);
  }
  EXPECT_EQ(Count(pixels, blue), 0);
  // About 15 x 15 pixels of the quad.
  const int covered = Count(pixels, red);
  EXPECT_GE(covered, 13 * 13);
  EXPECT_LE(covered, 17 * 17);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Moving the camera moves the quad on screen: the camera matrices come from
// the frame's camera, not from a fixed set-up.
TEST_F(LitPassPipelineGlTest, TheQuadFollowsTheFrameCamera) {
  ColorLowQuad* quad = AddQuad({0.0f, 1.0f, 0.0f, 1.0f});
  const std::vector<uint8_t> green = {0, 255, 0, 255};
  const int centred = Count(Frame({quad}), green);
  EXPECT_GT(centred, 0);
  // Far enough sideways that the quad leaves the view entirely.
  camera_->LookAt(Vector3f{10, 0, -5}, Vector3f{10, 0, 0}, Vector3f{0, 1, 0});
  EXPECT_EQ(Count(Frame({quad}), green), 0);
  // Back again: drawn again.
  camera_->LookAt(Vector3f{0, 0, -5}, Vector3f{0, 0, 0}, Vector3f{0, 1, 0});
  EXPECT_EQ(Count(Frame({quad}), green), centred);
}

// The rasterizer override inverts the renderer's front-face winding for
// one draw: a quad that back-face culling keeps is culled with the
// override and the reverse; the renderer's own state is back afterwards.
TEST_F(LitPassPipelineGlTest, RasterizerOverrideInvertsTheWindingForOneDraw) {
  const std::vector<uint8_t> green = {0, 255, 0, 255};
  int seen_without[2] = {0, 0};
  for (uint16_t front_face : {0, 1}) {
    SCOPED_TRACE(front_face);
    ColorLowQuad* quad = AddQuad({0.0f, 1.0f, 0.0f, 1.0f});
    RasterizerDesc desc;
    desc.cull_mode = 2;  // back faces
    desc.front_face = front_face;
    quad->GetStateDescr().SetRasterizerDesc(desc);
    seen_without[front_face] = Count(Frame({quad}), green);
    RasterizerState* own = quad->GetRenderCommand()->GetShaderParameterSet()->rasterizer;
    ASSERT_NE(own, nullptr);

    // The same renderer drawn once more by a wrapper with the override.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    FakeLightPassRenderObj* wrapper = new FakeLightPassRenderObj(nullptr);
    wrapper->SetRenderer(quad);
    wrapper->SetFrameContext(pipeline_->GetContext());
    wrapper->override_rasterizer = 1;
    wrapper->Render(pipeline_->GetContext()->GetRenderParameter());
    wrapper->Release();
    const int seen_with = Count(egl_.ReadPixels(), green);
    EXPECT_EQ(seen_with == 0, seen_without[front_face] > 0);
    EXPECT_EQ(quad->GetRenderCommand()->GetShaderParameterSet()->rasterizer, own);
  }
  // One winding shows the quad, the other culls it.
  EXPECT_EQ(seen_without[0] == 0, seen_without[1] > 0);
}

// The frame's pass kind follows the id of the pass that draws the wrapper:
// the shadow (1006) and reflection (1008) passes draw with kind 2, any
// other pass with kind 1, and a normal pass after a shadow pass sets kind 1
// again (the frame's parameters are shared by the passes of a frame).
TEST_F(LitPassPipelineGlTest, ShadowAndReflectionPassIdsDrawWithPassKindTwo) {
  ColorLowQuad* quad = AddQuad({0.0f, 1.0f, 0.0f, 1.0f});
  Frame({quad});
  RenderParameter* frame = pipeline_->GetContext()->GetRenderParameter();
  ASSERT_NE(frame, nullptr);
  const struct {
    int32_t pass_id;
    int32_t kind;
  } cases[] = {{1006, RenderParameter::kPassShadowOrReflection}, {3001, RenderParameter::kPassNormal},
               {1008, RenderParameter::kPassShadowOrReflection}, {1007, RenderParameter::kPassNormal},
               {1006, RenderParameter::kPassShadowOrReflection}, {3010, RenderParameter::kPassNormal}};
  for (const auto& c : cases) {
    FakeLightPassRenderObj* wrapper = new FakeLightPassRenderObj(nullptr);
    wrapper->SetRenderer(quad);
    wrapper->SetFrameContext(pipeline_->GetContext());
    wrapper->SetPassId(c.pass_id);
    wrapper->Render(frame);
    wrapper->Release();
    EXPECT_EQ(frame->pass_kind, c.kind) << c.pass_id;
  }
}

// The pipeline table of `stage` (0 vertex, 1 pixel) of technique `id`'s
// program, once the technique is built.
ShaderParameter* LitPipelineTableOf(RenderSystem* rs, uint64_t id, int stage) {
  Technique* technique = rs->GetRenderManager()->FindTechnique(id);
  TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
  ShaderProgram* program = pass != nullptr ? pass->GetProgram() : nullptr;
  if (program == nullptr) return nullptr;
  Shader* shader =
      stage == 0 ? static_cast<Shader*>(program->GetVertexShader()) : static_cast<Shader*>(program->GetPixelShader());
  return shader != nullptr ? shader->GetParameter(kShaderSetPipeline) : nullptr;
}

const float* LitMemberFloats(ShaderParameter* table, const char* name) {
  const int32_t index = table != nullptr ? table->FindMember(name) : -1;
  return index >= 0 ? reinterpret_cast<const float*>(table->GetMemberData(static_cast<uint32_t>(index))) : nullptr;
}

// The buffer bound to the block-reference member of block `name`.
RecycleObject* LitMemberBlock(ShaderParameter* table, const char* name) {
  if (table == nullptr) return nullptr;
  for (const ShaderMember& m : table->GetMembers()) {
    if (m.type == kShaderParamTexture && m.block_name == name && m.object_index >= 0) {
      return table->GetBoundTexture(static_cast<uint32_t>(m.object_index));
    }
  }
  return nullptr;
}

// A Phong-lit renderer (default-light family, per-pixel variant) drawn by
// the frame: the scene blocks of the frame go to the block members of both
// stages, the frame's default light to "PipelineDirectLight" (no light
// gathered), the renderer's world matrix to "world_transform", and the
// members the pass asks for by its feature mask are filled by position.
TEST_F(LitPassPipelineGlTest, PhongLitRendererBindsTheSceneBlocksAndItsMembersByPosition) {
  const uint64_t family = renderer_tech::TECH_VER_COLOR_LIGHT;
  const uint64_t drawn = renderer_tech::TECH_VER_COLOR_LIGHT_PASSLIGHTPS;
  const struct {
    const char* what;
    uint32_t flags;
    float bloom;
  } cases[] = {
      {"plain", kRendererLit, 0.0f},
      {"custom bloom", kRendererLit | kRendererCustomBloom, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ColorLowQuad* quad = AddQuad({1, 1, 1, 1}, family, c.flags);
    quad->Translate(0.25f, 0.5f, 0.0f);
    Frame({quad});
    EXPECT_EQ(quad->GetStateDescr().GetTechniqueId(), drawn);
    ShaderParameter* vs = LitPipelineTableOf(rs_.Get(), drawn, 0);
    ShaderParameter* ps = LitPipelineTableOf(rs_.Get(), drawn, 1);
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(ps, nullptr);

    RenderParameter* p = pipeline_->GetContext()->GetRenderParameter();
    for (ShaderParameter* table : {vs, ps}) {
      EXPECT_EQ(LitMemberBlock(table, "PipelineVPMatrix"), p->GetVPMatrixBlock().GetBuffer());
      EXPECT_EQ(LitMemberBlock(table, "PipelineViewport"), p->GetViewportBlock().GetBuffer());
      const float* world = LitMemberFloats(table, "world_transform");
      ASSERT_NE(world, nullptr);
      EXPECT_EQ(world[0], 1.0f);
      EXPECT_EQ(world[12], 0.25f);
      EXPECT_EQ(world[13], 0.5f);
    }
    EXPECT_NE(p->GetVPMatrixBlock().GetBuffer(), nullptr);
    EXPECT_EQ(LitMemberBlock(ps, "PipelineDirectLight"), pipeline_->GetContext()->GetDefaultDirectLightBuffer());
    EXPECT_EQ(LitMemberBlock(ps, "PipelineEnvParam"), pipeline_->GetContext()->GetEnvironmentRegistry()->GetBuffer());
    // No point light: the count is bound (0), the records are not.
    const int32_t count_index = ps->FindMember("omni_light_count");
    ASSERT_GE(count_index, 0);
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(ps->GetMemberData(static_cast<uint32_t>(count_index))), 0);
    const int32_t records_index = ps->FindMember("ominiLightData");
    ASSERT_GE(records_index, 0);
    EXPECT_EQ(ps->GetMemberData(static_cast<uint32_t>(records_index))[0], 0x7F);  // never written
    // Reflection mode 0: neither generating nor using the reflection.
    const float* config = LitMemberFloats(ps, "plane_reflection_config");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config[0], 0.5f);
    EXPECT_EQ(config[2], 300.0f);
    const float* general = LitMemberFloats(ps, "reflection_general_param");
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general[0], 1.0f);
    EXPECT_EQ(general[1], 1.0f);
    // No shadow data: shadow values 0 and the shadow flag off.
    const float* shadow = LitMemberFloats(ps, "shadow_color");
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow[3], 0.0f);
    const float* bloom = LitMemberFloats(ps, "useEmissiveForBloom");
    ASSERT_NE(bloom, nullptr);
    EXPECT_EQ(*bloom, c.bloom);
  }
}

}  // namespace
}  // namespace vitrel
