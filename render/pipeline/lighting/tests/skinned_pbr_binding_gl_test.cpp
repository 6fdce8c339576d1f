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
  ShaderProgram* program = nullptr;
  ShaderParameter* vs = nullptr;
  ShaderParameter* ps = nullptr;
  ASSERT_NO_FATAL_FAILURE(
      OpenPipelineTables(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS, &program, &vs, &ps));
  EXPECT_EQ(program->GetPipelineFeatureMask(), 0x311CAu);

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
  for (ShaderParameter* table : {vs, ps}) gl_test::ExpectTableFilled(table, {"PipelineSHParams"});
  // In place: the reflection inputs of both stages, the point lights, and
  // the bloom switch last.
  ASSERT_NO_FATAL_FAILURE(gl_test::ExpectReflectionInputs(vs, ps, 3.5f, 2.0f));
  int32_t count = 0;
  memcpy(&count, gl_test::BindingData(ps, "omni_light_count"), sizeof count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(gl_test::BindingData(ps, "ominiLightData")[16 + 8], 11.0f);
  EXPECT_EQ(*gl_test::BindingData(ps, "useEmissiveForBloom"), 0.0f);
  w->Release();
}

}  // namespace
}  // namespace vitrel
