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
    ShaderProgram* program = nullptr;
    ShaderParameter* vs = nullptr;
    ShaderParameter* ps = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenPipelineTables(c.id, &program, &vs, &ps));
    SCOPED_TRACE(program->GetName());
    EXPECT_EQ(program->GetPipelineFeatureMask(), c.mask);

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
      gl_test::ExpectTableFilled(table, {"PipelineIBL", "PipelineThreeChannelSHParams"});
    }
    // In place: the reflection inputs of both stages and the bloom switch
    // last; in the lit stages the auxiliary light and the point lights.
    ASSERT_NO_FATAL_FAILURE(gl_test::ExpectReflectionInputs(vs, ps, 3.5f, 2.0f));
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
