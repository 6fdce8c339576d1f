// The default-light pass's binding against the stages of the skinned glTF
// colour technique (built by the renderer library on a real OpenGL ES 3
// context): every member the stages declare is filled, in its place, and
// the binding runs out exactly at the last member.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "render/gles/tests/gles3_test_context.h"
#include "render/pipeline/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_parameter.h"
#include "render/shading/generated_technique.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/shader.h"
#include "render/system/technique.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

class SkinnedBindWrapper : public PhongLightPassRenderObj {
 public:
  SkinnedBindWrapper() : PhongLightPassRenderObj(nullptr) {}
  using PhongLightPassRenderObj::BindPipeline;
};

// A value no binding writes, in the first word of every data member.
constexpr uint32_t kSkinnedBindUnwritten = 0x7F7F7F7Fu;

void SkinnedBindMarkUnwritten(ShaderParameter* table) {
  for (uint32_t i = 0; i < table->GetMemberCount(); ++i) {
    if (table->GetMember(i).type == kShaderParamTexture) continue;
    std::vector<uint32_t> fill(64 * 4, kSkinnedBindUnwritten);
    table->SetMember(i, fill.data(), static_cast<uint32_t>(fill.size() * sizeof(uint32_t)));
  }
}

const float* SkinnedBindData(ShaderParameter* table, const char* name) {
  const int32_t index = table->FindMember(name);
  return index >= 0 ? reinterpret_cast<const float*>(table->GetMemberData(static_cast<uint32_t>(index))) : nullptr;
}

class SkinnedPbrBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, 8, &rs_));
    ASSERT_TRUE(InstallTechniqueLibrary(rs_->GetRenderManager(), CreateRendererTechniqueLibrary()));
    context_ = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    context_->SetRenderContext(rs_.Get());
    parameter_ = context_->GetRenderParameter();
    ASSERT_NE(parameter_, nullptr);
    parameter_->render_system = rs_.Get();
    parameter_->GetVPMatrixBlock().Update(rs_.Get());
    parameter_->GetViewportBlock().Update(rs_.Get());
    // The frame's environment block, as a frame's upload makes it.
    EnvironmentParam* environment = context_->GetEnvironmentRegistry()->GetOwn();
    environment->Commit();
    environment->Upload(parameter_);
    ASSERT_NE(context_->GetEnvironmentRegistry()->GetBuffer(), nullptr);
    renderer_ = SmartPtr<Renderer>::Adopt(new Renderer());
  }
  void TearDown() override {
    renderer_.Reset();
    context_.Reset();
    rs_->Destroy();
    rs_.Reset();
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  SmartPtr<PipelineContext> context_;
  RenderParameter* parameter_ = nullptr;
  SmartPtr<Renderer> renderer_;
};

TEST_F(SkinnedPbrBindingTest, ColourPassFillsEveryDeclaredMember) {
  Technique* technique =
      rs_->GetRenderManager()->FindTechnique(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS);
  ASSERT_NE(technique, nullptr);
  ShaderProgram* program = technique->GetPass(0)->GetProgram();
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->GetPipelineFeatureMask(), 0x311CAu);
  ShaderParameter* vs = program->GetVertexShader()->GetParameter(kShaderSetPipeline);
  ShaderParameter* ps = program->GetPixelShader()->GetParameter(kShaderSetPipeline);
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  SkinnedBindMarkUnwritten(vs);
  SkinnedBindMarkUnwritten(ps);

  SkinnedBindWrapper* w = new SkinnedBindWrapper();
  w->SetRenderer(renderer_.Get());
  w->Reflection().mode = 1;  // generating: the config's mode 0
  w->Reflection().plane_height = 3.5f;
  w->Reflection().exponent = 2.0f;
  w->shadow_flag = 1;
  SmartPtr<DirectionalLightObj> main = SmartPtr<DirectionalLightObj>::Adopt(new DirectionalLightObj(true));
  w->SetDirectionalLight(main.Get());
  std::vector<SmartPtr<LightObj>> points;
  for (int i = 0; i < 2; ++i) {
    points.push_back(SmartPtr<LightObj>::Adopt(new LightObj(kLightPoint)));
    points.back()->RenderRecord().color[0] = static_cast<float>(10 + i);
    w->AddPointLight(points.back().Get());
  }
  Texture* textures[ShaderParameterSet::kMaxTextures] = {};
  w->BindPipeline(parameter_, context_.Get(), program, textures);

  // Every data member written; every block bound but the spherical
  // harmonics, which the pass leaves unbound for now.
  for (ShaderParameter* table : {vs, ps}) {
    for (uint32_t i = 0; i < table->GetMemberCount(); ++i) {
      const ShaderMember& m = table->GetMember(i);
      SCOPED_TRACE(m.type == kShaderParamTexture ? m.block_name : m.name);
      if (m.type == kShaderParamTexture) {
        if (m.object_index < 0) continue;  // a sampler
        const bool bound = table->GetBoundTexture(static_cast<uint32_t>(m.object_index)) != nullptr;
        EXPECT_EQ(bound, m.block_name != "PipelineSHParams");
        continue;
      }
      uint32_t first = 0;
      memcpy(&first, table->GetMemberData(i), sizeof first);
      EXPECT_NE(first, kSkinnedBindUnwritten);
    }
  }
  // In place: the reflection inputs of both stages, the point lights, and
  // the bloom switch last.
  float config[4];
  ASSERT_NE(SkinnedBindData(vs, "plane_reflection_config"), nullptr);
  memcpy(config, SkinnedBindData(vs, "plane_reflection_config"), sizeof config);
  EXPECT_EQ(config[0], 0.0f);
  EXPECT_EQ(*SkinnedBindData(vs, "plane_reflection_base_z"), 3.5f);
  EXPECT_EQ(memcmp(SkinnedBindData(ps, "plane_reflection_config"), config, sizeof config), 0);
  EXPECT_EQ(SkinnedBindData(ps, "reflection_general_param")[0], 2.0f);
  int32_t count = 0;
  memcpy(&count, SkinnedBindData(ps, "omni_light_count"), sizeof count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(SkinnedBindData(ps, "ominiLightData")[16 + 8], 11.0f);
  EXPECT_EQ(*SkinnedBindData(ps, "useEmissiveForBloom"), 0.0f);
  w->Release();
}

}  // namespace
}  // namespace vitrel
