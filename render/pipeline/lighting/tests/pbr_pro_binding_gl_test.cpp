// The full light pass's binding against the stages of the physically based
// skinned colour techniques (built by the skeleton PBR library on a real
// OpenGL ES 3 context): every member the stages declare is filled, in its
// place, the image-based-light blocks are the ones the pass leaves for
// later, and the pipeline textures come in the stages' binding order.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "render/pipeline/lighting/tests/lit_binding_fixture.h"
#include "render/shading/generated_technique.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/shader.h"
#include "render/system/technique.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

class PbrProBindingTest : public gl_test::LitBindingTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open(CreateSkeletonPbrTechniqueLibrary()));
    // The frame's tone mapping block; its layout comes with the techniques.
    ASSERT_NE(rs_->GetRenderManager()->FindTechnique(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS),
              nullptr);
    ColorAdjustmentParam* adjustment = context_->GetDefaultColorAdjustment();
    ASSERT_NE(adjustment, nullptr);
    adjustment->Commit();
    adjustment->Upload(parameter_);
    ASSERT_NE(adjustment->GetUnitExposureBuffer(), nullptr);
  }
};

TEST_F(PbrProBindingTest, ColourPassesFillEveryDeclaredMember) {
  struct Case {
    uint64_t id;
    uint32_t mask;
    uint32_t textures;  // pipeline textures bound
    bool lit;
  } cases[] = {
      {renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS, 0x131AE, 6, true},
      {renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSLIGHTPS, 0x531AE, 5, true},
      {renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSLIGHTUNLIT, 0x10100, 2, false},
  };
  for (const Case& c : cases) {
    Technique* technique = rs_->GetRenderManager()->FindTechnique(c.id);
    ASSERT_NE(technique, nullptr);
    ShaderProgram* program = technique->GetPass(0)->GetProgram();
    ASSERT_NE(program, nullptr);
    SCOPED_TRACE(program->GetName());
    EXPECT_EQ(program->GetPipelineFeatureMask(), c.mask);
    ShaderParameter* vs = program->GetVertexShader()->GetParameter(kShaderSetPipeline);
    ShaderParameter* ps = program->GetPixelShader()->GetParameter(kShaderSetPipeline);
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(ps, nullptr);
    gl_test::MarkUnwritten(vs);
    gl_test::MarkUnwritten(ps);

    gl_test::BindWrapper<LightPassRenderObj>* w = new gl_test::BindWrapper<LightPassRenderObj>();
    w->SetRenderer(renderer_.Get());
    w->Reflection().mode = 1;  // generating: the config's mode 0
    w->Reflection().plane_height = 3.5f;
    w->Reflection().exponent = 2.0f;
    // The main light, then one auxiliary light and two point lights.
    std::vector<SmartPtr<LightObj>> lights;
    lights.push_back(SmartPtr<LightObj>::Adopt(new DirectionalLightObj(true)));
    lights.push_back(SmartPtr<LightObj>::Adopt(new DirectionalLightObj(false)));
    lights.back()->RenderRecord().color[0] = 7.0f;
    for (const SmartPtr<LightObj>& light : lights) w->AddDirectionalLight(light.Get());
    for (int i = 0; i < 2; ++i) {
      lights.push_back(SmartPtr<LightObj>::Adopt(new LightObj(kLightPoint)));
      lights.back()->RenderRecord().color[0] = static_cast<float>(10 + i);
      w->AddPointLight(lights.back().Get());
    }
    Texture* textures[ShaderParameterSet::kMaxTextures] = {};
    EXPECT_EQ(w->BindPipeline(parameter_, context_.Get(), program, textures), c.textures);

    // Every data member written; every block bound but the image-based
    // light's, which the pass leaves unbound for now.
    for (ShaderParameter* table : {vs, ps}) {
      for (uint32_t i = 0; i < table->GetMemberCount(); ++i) {
        const ShaderMember& m = table->GetMember(i);
        SCOPED_TRACE(m.type == kShaderParamTexture ? m.block_name : m.name);
        if (m.type == kShaderParamTexture) {
          if (m.object_index < 0) continue;  // a sampler
          const bool bound = table->GetBoundTexture(static_cast<uint32_t>(m.object_index)) != nullptr;
          EXPECT_EQ(bound, m.block_name != "PipelineIBL" && m.block_name != "PipelineThreeChannelSHParams");
          continue;
        }
        uint32_t first = 0;
        memcpy(&first, table->GetMemberData(i), sizeof first);
        EXPECT_NE(first, gl_test::kBindingUnwritten);
      }
    }
    // In place: the reflection inputs of both stages and the bloom switch
    // last; in the lit stages the auxiliary light and the point lights.
    float config[4];
    ASSERT_NE(gl_test::BindingData<float>(vs, "plane_reflection_config"), nullptr);
    memcpy(config, gl_test::BindingData<float>(vs, "plane_reflection_config"), sizeof config);
    EXPECT_EQ(config[0], 0.0f);
    EXPECT_EQ(*gl_test::BindingData<float>(vs, "plane_reflection_base_z"), 3.5f);
    EXPECT_EQ(memcmp(gl_test::BindingData<float>(ps, "plane_reflection_config"), config, sizeof config), 0);
    EXPECT_EQ(gl_test::BindingData<float>(ps, "reflection_general_param")[0], 2.0f);
    EXPECT_EQ(*gl_test::BindingData<float>(ps, "useEmissiveForBloom"), 0.0f);
    if (c.lit) {
      EXPECT_EQ(*gl_test::BindingData<int32_t>(ps, "auxil_lights_count"), 1);
      EXPECT_EQ(gl_test::BindingData<float>(ps, "auxilDirectLightData")[8], 7.0f);
      EXPECT_EQ(*gl_test::BindingData<int32_t>(ps, "omni_light_count"), 2);
      EXPECT_EQ(gl_test::BindingData<float>(ps, "ominiLightData")[16 + 8], 11.0f);
    }
    w->Release();
  }
}

}  // namespace
}  // namespace vitrel
