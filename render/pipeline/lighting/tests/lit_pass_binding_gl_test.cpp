// The full light pass's binding order against a program whose pipeline
// tables are laid out here: the directional lights split into the main
// light's block and the auxiliary records, the point-light arrays, and the
// clustered-shading form that binds the renderer's light mask instead. The
// render system is a real OpenGL ES 3 one (for the scene blocks' buffers).
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/cluster_light_manager.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_targets.h"
#include "render/shading/generated_technique.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/shader.h"
#include "render/system/technique.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

constexpr int kBindGlSize = 8;

template <class Base>
class BindTestStage : public Base {
 public:
  GPUOperateResult Create(const char*, int32_t, ShaderCodeType, const char*) override { return 0; }
  bool IsValid() const override { return true; }
};

class BindTestProgram : public ShaderProgram {
 public:
  BindTestProgram() : ShaderProgram(nullptr) {}
  GPUOperateResult Create(VertexShader* vs, PixelShader* ps) override {
    vertex_shader_ = vs;
    pixel_shader_ = ps;
    return 0;
  }
  bool IsValid() const override { return true; }
};

// The full light pass with its binding step reachable.
class BindTestWrapper : public LightPassRenderObj {
 public:
  BindTestWrapper() : LightPassRenderObj(nullptr) {}
  using LightPassRenderObj::BindPipeline;
};

// The Phong light pass with its binding step reachable.
class BindTestPhong : public PhongLightPassRenderObj {
 public:
  BindTestPhong() : PhongLightPassRenderObj(nullptr) {}
  using PhongLightPassRenderObj::BindPipeline;
};

struct BindMember {
  int32_t type;
  const char* name;  // the block name for block references
  uint16_t count;
};

// A pipeline table from `members` (block references typed 12289).
void BindAddTable(Shader* stage, const std::vector<BindMember>& members) {
  ShaderParamBlock block("PIPELINE_PARA", kShaderSetPipeline);
  block.Resize(static_cast<uint32_t>(members.size()));
  for (size_t i = 0; i < members.size(); ++i) {
    block.members[i].type = members[i].type;
    if (members[i].type == kShaderParamTexture) {
      block.members[i].block_name = members[i].name;
    } else {
      block.members[i].name = members[i].name;
    }
    block.members[i].array_count = members[i].count;
  }
  stage->AddParameterBlock(block);
}

RecycleObject* BindBlockOf(ShaderParameter* table, const char* block_name) {
  for (const ShaderMember& m : table->GetMembers()) {
    if (m.type == kShaderParamTexture && m.block_name == block_name && m.object_index >= 0) {
      return table->GetBoundTexture(static_cast<uint32_t>(m.object_index));
    }
  }
  return nullptr;
}

template <class T>
const T* BindData(ShaderParameter* table, const char* name) {
  const int32_t index = table->FindMember(name);
  return index >= 0 ? reinterpret_cast<const T*>(table->GetMemberData(static_cast<uint32_t>(index))) : nullptr;
}

class LitPassBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, kBindGlSize, &rs_));
    // The scene blocks' layouts come with the lit techniques: building one
    // registers them, so the pipeline's block buffers can be made.
    ASSERT_TRUE(InstallTechniqueLibrary(rs_->GetRenderManager(), CreateRendererTechniqueLibrary()));
    ASSERT_NE(rs_->GetRenderManager()->FindTechnique(renderer_tech::TECH_VER_COLOR_LIGHT_PASSLIGHTPS), nullptr);
    context_ = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    context_->SetRenderContext(rs_.Get());
    parameter_ = context_->GetRenderParameter();
    ASSERT_NE(parameter_, nullptr);
    parameter_->render_system = rs_.Get();
    parameter_->GetVPMatrixBlock().Update(rs_.Get());
    parameter_->GetViewportBlock().Update(rs_.Get());
    renderer_ = SmartPtr<Renderer>::Adopt(new Renderer());
    renderer_->PipelineState().light_mask = 0x5A;
  }
  void TearDown() override {
    renderer_.Reset();
    context_.Reset();
    rs_->Destroy();
    rs_.Reset();
  }

  // A program of `features` with an empty vertex table and `pixel` as the
  // pixel stage's pipeline table.
  SmartPtr<BindTestProgram> MakeProgram(uint32_t features, const std::vector<BindMember>& pixel) {
    SmartPtr<BindTestProgram> program = SmartPtr<BindTestProgram>::Adopt(new BindTestProgram());
    SmartPtr<VertexShader> vs = SmartPtr<VertexShader>::Adopt(new BindTestStage<VertexShader>());
    SmartPtr<PixelShader> ps = SmartPtr<PixelShader>::Adopt(new BindTestStage<PixelShader>());
    BindAddTable(ps.Get(), pixel);
    program->Create(vs.Get(), ps.Get());
    program->SetPipelineFeatureMask(features);
    return program;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  SmartPtr<PipelineContext> context_;
  RenderParameter* parameter_ = nullptr;
  SmartPtr<Renderer> renderer_;
};

// The pixel-stage members of a technique with the direct light, auxiliary
// lights and per-object point lights (features 0x2, 0x4, 0x20, 0x8).
const std::vector<BindMember> kBindLitPixel = {
    {kShaderParamTexture, "PipelineVPMatrix", 1},
    {kShaderParamTexture, "PipelineViewport", 1},
    {kShaderParamTexture, "PipelineEnvParam", 1},
    {kShaderParamTexture, "PipelineColorAdjustment", 1},
    {kShaderParamTexture, "PipelineDirectLight", 1},
    {kShaderParamMat4, "world_transform", 1},
    {kShaderParamVec4, "material", 1},
    {kShaderParamMat4, "auxilDirectLightData", 3},
    {kShaderParamInt, "auxil_lights_count", 1},
    {kShaderParamMat4, "ominiLightData", 4},
    {kShaderParamInt, "omni_light_indices", 4},
    {kShaderParamInt, "omni_light_count", 1},
    {kShaderParamFloat, "useEmissiveForBloom", 1},
};

// Four directional lights, none the main one: the first three become
// auxiliary records, the fourth is not bound, and the direct-light block is
// the frame's default; two point lights fill their records and indices.
TEST_F(LitPassBindingTest, DirectionalLightsWithoutAMainLightBecomeAuxiliaryRecords) {
  SmartPtr<BindTestProgram> program = MakeProgram(0x2 | 0x4 | 0x20 | 0x8, kBindLitPixel);
  BindTestWrapper* w = new BindTestWrapper();
  w->SetRenderer(renderer_.Get());
  std::vector<SmartPtr<LightObj>> lights;
  for (int i = 0; i < 4; ++i) {
    lights.push_back(SmartPtr<LightObj>::Adopt(new DirectionalLightObj(false)));
    lights.back()->RenderRecord().color[0] = static_cast<float>(i + 1);
    w->AddDirectionalLight(lights.back().Get());
  }
  for (int i = 0; i < 2; ++i) {
    lights.push_back(SmartPtr<LightObj>::Adopt(new LightObj(kLightPoint)));
    lights.back()->RenderRecord().color[0] = static_cast<float>(10 + i);
    w->AddPointLight(lights.back().Get());
  }
  Texture* textures[ShaderParameterSet::kMaxTextures] = {};
  EXPECT_EQ(w->BindPipeline(parameter_, context_.Get(), program.Get(), textures), 0u);

  ShaderParameter* ps = program->GetPixelShader()->GetParameter(kShaderSetPipeline);
  EXPECT_EQ(BindBlockOf(ps, "PipelineVPMatrix"), parameter_->GetVPMatrixBlock().GetBuffer());
  EXPECT_EQ(BindBlockOf(ps, "PipelineDirectLight"), context_->GetDefaultDirectLightBuffer());
  EXPECT_NE(BindBlockOf(ps, "PipelineDirectLight"), nullptr);
  ASSERT_NE(BindData<int32_t>(ps, "auxil_lights_count"), nullptr);
  EXPECT_EQ(*BindData<int32_t>(ps, "auxil_lights_count"), 3);
  const float* aux = BindData<float>(ps, "auxilDirectLightData");
  // Record word 8 is the red of the light's colour.
  EXPECT_EQ(aux[8], 1.0f);
  EXPECT_EQ(aux[16 + 8], 2.0f);
  EXPECT_EQ(aux[32 + 8], 3.0f);
  EXPECT_EQ(*BindData<int32_t>(ps, "omni_light_count"), 2);
  const float* omni = BindData<float>(ps, "ominiLightData");
  EXPECT_EQ(omni[8], 10.0f);
  EXPECT_EQ(omni[16 + 8], 11.0f);
  const int32_t* indices = BindData<int32_t>(ps, "omni_light_indices");
  EXPECT_EQ(indices[0], 0);
  EXPECT_EQ(indices[1], 1);
  EXPECT_EQ(*BindData<float>(ps, "useEmissiveForBloom"), 0.0f);
  w->Release();
}

// A Phong pass without point lights binds a count of 0 and leaves both
// light arrays as they were: the records and indices of an earlier draw of
// the same program are not written over (a shader reads no record past the
// count).
TEST_F(LitPassBindingTest, APhongPassWithoutPointLightsBindsCountZeroAndNeitherArray) {
  const std::vector<BindMember> pixel = {
      {kShaderParamTexture, "PipelineVPMatrix", 1},  {kShaderParamTexture, "PipelineViewport", 1},
      {kShaderParamTexture, "PipelineEnvParam", 1},  {kShaderParamTexture, "PipelineDirectLight", 1},
      {kShaderParamMat4, "world_transform", 1},      {kShaderParamMat4, "ominiLightData", 4},
      {kShaderParamInt, "omni_light_indices", 4},    {kShaderParamInt, "omni_light_count", 1},
      {kShaderParamFloat, "useEmissiveForBloom", 1},
  };
  SmartPtr<BindTestProgram> program = MakeProgram(kLitFeatureDirectLight | kLitFeaturePointLights, pixel);
  ShaderParameter* ps = program->GetPixelShader()->GetParameter(kShaderSetPipeline);
  Texture* textures[ShaderParameterSet::kMaxTextures] = {};

  BindTestPhong* lit = new BindTestPhong();
  lit->SetRenderer(renderer_.Get());
  std::vector<SmartPtr<LightObj>> lights;
  for (int i = 0; i < 2; ++i) {
    lights.push_back(SmartPtr<LightObj>::Adopt(new LightObj(kLightPoint)));
    lights.back()->RenderRecord().color[0] = static_cast<float>(20 + i);
    lit->AddPointLight(lights.back().Get());
  }
  lit->BindPipeline(parameter_, context_.Get(), program.Get(), textures);
  ASSERT_EQ(*BindData<int32_t>(ps, "omni_light_count"), 2);
  ASSERT_EQ(BindData<float>(ps, "ominiLightData")[8], 20.0f);
  ASSERT_EQ(BindData<int32_t>(ps, "omni_light_indices")[1], 1);
  lit->Release();

  BindTestPhong* unlit = new BindTestPhong();
  unlit->SetRenderer(renderer_.Get());
  renderer_->SetFlagWord(kRendererLit | kRendererCustomBloom);
  unlit->BindPipeline(parameter_, context_.Get(), program.Get(), textures);
  EXPECT_EQ(*BindData<int32_t>(ps, "omni_light_count"), 0);
  EXPECT_EQ(BindData<float>(ps, "ominiLightData")[8], 20.0f);
  EXPECT_EQ(BindData<float>(ps, "ominiLightData")[16 + 8], 21.0f);
  EXPECT_EQ(BindData<int32_t>(ps, "omni_light_indices")[1], 1);
  // The members after the arrays are still bound by position.
  EXPECT_EQ(*BindData<float>(ps, "useEmissiveForBloom"), 1.0f);
  EXPECT_EQ(BindBlockOf(ps, "PipelineDirectLight"), context_->GetDefaultDirectLightBuffer());
  unlit->Release();
}

// With clustered shading (0x800) the light arrays give way to one integer,
// the renderer's light mask, at their position, and the clustered light
// manager's three buffers follow the bloom switch.
TEST_F(LitPassBindingTest, ClusteredShadingBindsTheLightMaskInsteadOfArrays) {
  const std::vector<BindMember> pixel = {
      {kShaderParamTexture, "PipelineVPMatrix", 1}, {kShaderParamTexture, "PipelineViewport", 1},
      {kShaderParamTexture, "PipelineEnvParam", 1}, {kShaderParamTexture, "PipelineColorAdjustment", 1},
      {kShaderParamMat4, "world_transform", 1},     {kShaderParamVec4, "material", 1},
      {kShaderParamInt, "light_mask", 1},           {kShaderParamFloat, "useEmissiveForBloom", 1},
      {kShaderParamBuffer, "GlobalLightsInfo", 1},  {kShaderParamBuffer, "LightIndexForCluster", 1},
      {kShaderParamBuffer, "ClusterInfo", 1},
  };
  // A clustered frame of the manager (CPU culling) makes its buffers.
  ClusterLightManager* clusters = context_->GetClusterLightManager();
  ASSERT_NE(clusters, nullptr);
  clusters->SetComputeCulling(false);
  Camera camera;
  clusters->SetFrameFromCamera(&camera, true, true);
  clusters->Publish();
  clusters->Prepare(parameter_);
  ASSERT_NE(clusters->GetLightBuffer(), nullptr);
  ASSERT_NE(clusters->GetIndexBuffer(), nullptr);
  ASSERT_NE(clusters->GetParameterBuffer(), nullptr);
  SmartPtr<BindTestProgram> program = MakeProgram(0x20 | 0x8 | 0x800, pixel);
  renderer_->SetFlagWord(kRendererLit | kRendererCustomBloom);
  BindTestWrapper* w = new BindTestWrapper();
  w->SetRenderer(renderer_.Get());
  SmartPtr<LightObj> point = SmartPtr<LightObj>::Adopt(new LightObj(kLightPoint));
  w->AddPointLight(point.Get());
  Texture* textures[ShaderParameterSet::kMaxTextures] = {};
  w->BindPipeline(parameter_, context_.Get(), program.Get(), textures);
  ShaderParameter* ps = program->GetPixelShader()->GetParameter(kShaderSetPipeline);
  EXPECT_EQ(*BindData<int32_t>(ps, "light_mask"), 0x5A);
  EXPECT_EQ(*BindData<float>(ps, "useEmissiveForBloom"), 1.0f);
  EXPECT_EQ(ps->GetBoundBuffer(0), clusters->GetLightBuffer());
  EXPECT_EQ(ps->GetBoundBuffer(1), clusters->GetIndexBuffer());
  EXPECT_EQ(ps->GetBoundBuffer(2), clusters->GetParameterBuffer());
  w->Release();
}

// The shadow inputs ("shadow_color", "pre_shadow") belong to stages that
// declare both the environment block and the direct light. An unlit stage
// declares the environment block alone: binding the shadow inputs for it
// would move every later member and texture by one (the shadow colour into
// the reflection config, the shadow texture into "ssao_map", which the unlit
// stage multiplies the base colour by).
TEST_F(LitPassBindingTest, ShadowInputsOnlyForStagesThatDeclareThem) {
  struct Case {
    const char* name;
    uint32_t features;
    std::vector<BindMember> pixel;
    bool shadow;
  };
  const std::vector<Case> cases = {
      {"unlit",
       LitPipelineFeatureMask(kTechniqueLightDefault, kTechniquePassLightUnlit, false),
       {{kShaderParamTexture, "PipelineVPMatrix", 1},
        {kShaderParamTexture, "PipelineViewport", 1},
        {kShaderParamTexture, "PipelineEnvParam", 1},
        {kShaderParamTexture, "PipelineColorAdjustment", 1},
        {kShaderParamMat4, "world_transform", 1},
        {kShaderParamVec4, "material", 1},
        {kShaderParamVec4, "plane_reflection_config", 1},
        {kShaderParamVec2, "reflection_general_param", 1},
        {kShaderParamFloat, "useEmissiveForBloom", 1}},
       false},
      {"lit",
       kLitFeatureEnvParam | kLitFeatureDirectLight | kLitFeatureSSAO | kLitFeaturePlaneReflection,
       {{kShaderParamTexture, "PipelineVPMatrix", 1},
        {kShaderParamTexture, "PipelineViewport", 1},
        {kShaderParamTexture, "PipelineEnvParam", 1},
        {kShaderParamTexture, "PipelineColorAdjustment", 1},
        {kShaderParamTexture, "PipelineDirectLight", 1},
        {kShaderParamMat4, "world_transform", 1},
        {kShaderParamVec4, "material", 1},
        {kShaderParamVec4, "shadow_color", 1},
        {kShaderParamVec4, "plane_reflection_config", 1},
        {kShaderParamVec2, "reflection_general_param", 1},
        {kShaderParamFloat, "useEmissiveForBloom", 1}},
       true},
  };
  // Distinct textures for the occlusion input and the shadow, so a shifted
  // list shows.
  SmartPtr<RenderTexture> occlusion =
      MakeSmart<RenderTexture>(false, kGraphicsFormatRGBA8, 2, 2, SamplerDesc(), false, 0u);
  SmartPtr<RenderTexture> shadow =
      MakeSmart<RenderTexture>(false, kGraphicsFormatRGBA8, 2, 2, SamplerDesc(), false, 0u);
  ASSERT_TRUE(occlusion->EnsureCreated(rs_.Get()));
  ASSERT_TRUE(shadow->EnsureCreated(rs_.Get()));
  ASSERT_NE(occlusion->GetTexture(), shadow->GetTexture());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<BindTestProgram> program = MakeProgram(c.features, c.pixel);
    BindTestWrapper* w = new BindTestWrapper();
    w->SetRenderer(renderer_.Get());
    const float shadow_values[4] = {0.1f, 0.2f, 0.3f, 0.0f};
    w->SetShadowInputs(shadow.Get(), shadow_values);
    w->shadow_flag = 1;
    w->SetTexture(0, occlusion.Get());
    w->occlusion_flag = 1;
    w->Reflection().strength = 0.75f;
    w->Reflection().exponent = 3.0f;
    Texture* textures[ShaderParameterSet::kMaxTextures] = {};
    const uint32_t n = w->BindPipeline(parameter_, context_.Get(), program.Get(), textures);

    // Textures in binding order: the shadow (when declared), "ssao_map",
    // "plane_reflection_atlas" (the white fallback here).
    std::vector<Texture*> expected;
    if (c.shadow) expected.push_back(shadow->GetTexture());
    expected.push_back(occlusion->GetTexture());
    expected.push_back(context_->GetWhiteTexture());
    EXPECT_EQ(std::vector<Texture*>(textures, textures + n), expected);

    ShaderParameter* ps = program->GetPixelShader()->GetParameter(kShaderSetPipeline);
    if (c.shadow) {
      const float* color = BindData<float>(ps, "shadow_color");
      ASSERT_NE(color, nullptr);
      EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 1.0f}));
    }
    const float* config = BindData<float>(ps, "plane_reflection_config");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config[0], 0.5f) << "the mode value of a draw without a reflection texture";
    EXPECT_EQ(config[1], 0.75f);
    const float* general = BindData<float>(ps, "reflection_general_param");
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general[0], 3.0f);
    EXPECT_EQ(*BindData<float>(ps, "useEmissiveForBloom"), 0.0f);
    w->Release();
  }
}

}  // namespace
}  // namespace vitrel
