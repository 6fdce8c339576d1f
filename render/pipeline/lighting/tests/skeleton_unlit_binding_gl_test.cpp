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
  ShaderProgram* program = nullptr;
  ShaderParameter* vs = nullptr;
  ShaderParameter* ps = nullptr;
  ASSERT_NO_FATAL_FAILURE(
      OpenPipelineTables(renderer_tech::TECH_SKELETON_UBO_UNLIT_PASSLIGHTUNLIT, &program, &vs, &ps));
  EXPECT_EQ(program->GetPipelineFeatureMask(), 0x11100u);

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
  for (ShaderParameter* table : {vs, ps}) gl_test::ExpectTableFilled(table);
  // In place: the reflection inputs of both stages, the world matrix and
  // the bloom switch last.
  ASSERT_NO_FATAL_FAILURE(gl_test::ExpectReflectionInputs(vs, ps, 3.5f, 2.0f));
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
