// The default-light pass's binding against the stages of the skinned unlit
// technique (built by the renderer library on a real OpenGL ES 3 context):
// its feature mask makes the pass fill every member the stages declare, in
// its place, bind the three scene blocks, and list the occlusion and the
// reflection texture in the pixel stage's binding order.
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

class SkeletonUnlitBindingTest : public gl_test::LitBindingTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open(CreateRendererTechniqueLibrary())); }
};

TEST_F(SkeletonUnlitBindingTest, UnlitPassFillsEveryDeclaredMember) {
  Technique* technique = rs_->GetRenderManager()->FindTechnique(renderer_tech::TECH_SKELETON_UBO_UNLIT_PASSLIGHTUNLIT);
  ASSERT_NE(technique, nullptr);
  ShaderProgram* program = technique->GetPass(0)->GetProgram();
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->GetPipelineFeatureMask(), 0x11100u);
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
  w->reflection_alpha_factor = 0.25f;
  Texture* textures[ShaderParameterSet::kMaxTextures] = {};
  // Occlusion and the reflection atlas, nothing else (no fog, no shadow).
  EXPECT_EQ(w->BindPipeline(parameter_, context_.Get(), program, textures), 2u);

  // Every data member written and every block bound; the samplers are the
  // pass's to bind.
  for (ShaderParameter* table : {vs, ps}) {
    for (uint32_t i = 0; i < table->GetMemberCount(); ++i) {
      const ShaderMember& m = table->GetMember(i);
      SCOPED_TRACE(m.type == kShaderParamTexture ? m.block_name : m.name);
      if (m.type == kShaderParamTexture) {
        if (m.object_index < 0) continue;  // a sampler
        EXPECT_NE(table->GetBoundTexture(static_cast<uint32_t>(m.object_index)), nullptr);
        continue;
      }
      uint32_t first = 0;
      memcpy(&first, table->GetMemberData(i), sizeof first);
      EXPECT_NE(first, gl_test::kBindingUnwritten);
    }
  }
  // In place: the reflection inputs of both stages, the world matrix and
  // the bloom switch last.
  float config[4];
  ASSERT_NE(gl_test::BindingData(vs, "plane_reflection_config"), nullptr);
  memcpy(config, gl_test::BindingData(vs, "plane_reflection_config"), sizeof config);
  EXPECT_EQ(config[0], 0.0f);
  EXPECT_EQ(*gl_test::BindingData(vs, "plane_reflection_base_z"), 3.5f);
  EXPECT_EQ(memcmp(gl_test::BindingData(ps, "plane_reflection_config"), config, sizeof config), 0);
  EXPECT_EQ(gl_test::BindingData(ps, "reflection_general_param")[0], 2.0f);
  EXPECT_EQ(gl_test::BindingData(ps, "reflection_general_param")[1], 0.25f);
  for (ShaderParameter* table : {vs, ps}) {
    const float* world = gl_test::BindingData(table, "world_transform");
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world[0], 1.0f);
    EXPECT_EQ(world[15], 1.0f);
  }
  EXPECT_EQ(*gl_test::BindingData(ps, "useEmissiveForBloom"), 0.0f);
  w->Release();
}

}  // namespace
}  // namespace vitrel
