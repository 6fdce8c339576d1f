// The default-light pass's binding against the stages of the skinned unlit
// technique (built by the renderer library on a real OpenGL ES 3 context):
// its feature mask makes the pass fill every member the stages declare, in
// its place, bind the three scene blocks, and list the occlusion and the
// reflection texture in the pixel stage's binding order.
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

class UnlitBindWrapper : public PhongLightPassRenderObj {
 public:
  UnlitBindWrapper() : PhongLightPassRenderObj(nullptr) {}
  using PhongLightPassRenderObj::BindPipeline;
};

// A value no binding writes, in the first word of every data member.
constexpr uint32_t kUnlitBindUnwritten = 0x7F7F7F7Fu;

void UnlitBindMarkUnwritten(ShaderParameter* table) {
  for (uint32_t i = 0; i < table->GetMemberCount(); ++i) {
    if (table->GetMember(i).type == kShaderParamTexture) continue;
    std::vector<uint32_t> fill(64 * 4, kUnlitBindUnwritten);
    table->SetMember(i, fill.data(), static_cast<uint32_t>(fill.size() * sizeof(uint32_t)));
  }
}

const float* UnlitBindData(ShaderParameter* table, const char* name) {
  const int32_t index = table->FindMember(name);
  return index >= 0 ? reinterpret_cast<const float*>(table->GetMemberData(static_cast<uint32_t>(index))) : nullptr;
}

class SkeletonUnlitBindingTest : public ::testing::Test {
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
  UnlitBindMarkUnwritten(vs);
  UnlitBindMarkUnwritten(ps);

  UnlitBindWrapper* w = new UnlitBindWrapper();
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
      EXPECT_NE(first, kUnlitBindUnwritten);
    }
  }
  // In place: the reflection inputs of both stages, the world matrix and
  // the bloom switch last.
  float config[4];
  ASSERT_NE(UnlitBindData(vs, "plane_reflection_config"), nullptr);
  memcpy(config, UnlitBindData(vs, "plane_reflection_config"), sizeof config);
  EXPECT_EQ(config[0], 0.0f);
  EXPECT_EQ(*UnlitBindData(vs, "plane_reflection_base_z"), 3.5f);
  EXPECT_EQ(memcmp(UnlitBindData(ps, "plane_reflection_config"), config, sizeof config), 0);
  EXPECT_EQ(UnlitBindData(ps, "reflection_general_param")[0], 2.0f);
  EXPECT_EQ(UnlitBindData(ps, "reflection_general_param")[1], 0.25f);
  for (ShaderParameter* table : {vs, ps}) {
    const float* world = UnlitBindData(table, "world_transform");
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world[0], 1.0f);
    EXPECT_EQ(world[15], 1.0f);
  }
  EXPECT_EQ(*UnlitBindData(ps, "useEmissiveForBloom"), 0.0f);
  w->Release();
}

}  // namespace
}  // namespace vitrel
