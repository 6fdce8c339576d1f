// The default-light pass's binding against the stages of the skinned glTF
// colour technique (built by the renderer library on a real OpenGL ES 3
// context): every member the stages declare is filled, in its place, and
// the binding runs out exactly at the last member.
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

class SkinnedPbrBindingTest : public gl_test::LitBindingTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open(CreateRendererTechniqueLibrary())); }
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
  gl_test::MarkUnwritten(vs);
  gl_test::MarkUnwritten(ps);

  gl_test::BindWrapper<PhongLightPassRenderObj>* w = new gl_test::BindWrapper<PhongLightPassRenderObj>();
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
      EXPECT_NE(first, gl_test::kBindingUnwritten);
    }
  }
  // In place: the reflection inputs of both stages, the point lights, and
  // the bloom switch last.
  float config[4];
  ASSERT_NE(gl_test::BindingData(vs, "plane_reflection_config"), nullptr);
  memcpy(config, gl_test::BindingData(vs, "plane_reflection_config"), sizeof config);
  EXPECT_EQ(config[0], 0.0f);
  EXPECT_EQ(*gl_test::BindingData(vs, "plane_reflection_base_z"), 3.5f);
  EXPECT_EQ(memcmp(gl_test::BindingData(ps, "plane_reflection_config"), config, sizeof config), 0);
  EXPECT_EQ(gl_test::BindingData(ps, "reflection_general_param")[0], 2.0f);
  int32_t count = 0;
  memcpy(&count, gl_test::BindingData(ps, "omni_light_count"), sizeof count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(gl_test::BindingData(ps, "ominiLightData")[16 + 8], 11.0f);
  EXPECT_EQ(*gl_test::BindingData(ps, "useEmissiveForBloom"), 0.0f);
  w->Release();
}

}  // namespace
}  // namespace vitrel
