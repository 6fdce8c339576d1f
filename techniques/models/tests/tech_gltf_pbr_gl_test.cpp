// The self-contained skinned glTF technique on a headless OpenGL ES 3
// context: its stage data against the built technique and GL's reflection
// of the linked program (attributes, own blocks at their std140 offsets and
// sizes, the nine textures and their samplers, no pipeline inputs), the
// shared scenarios of techniques/models/tests/gltf_pbr_cases.h, and the mirror lit
// head-on on a float target, which stays finite.
#include <GLES3/gl3.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_states.h"
#include "render/system/shader.h"
#include "techniques/models/tests/gltf_pbr_cases.h"
#include "techniques/renderer_technique_library.h"
#include "techniques/tests/effect_draw_fixture.h"
#include "techniques/tests/std140_reflection.h"

namespace vitrel {
namespace {

class GltfPbrGlTest : public gl_test::EffectDrawSuite<3> {};

TEST_F(GltfPbrGlTest, StageDataMatchesTheProgram) {
  const RendererTechniqueDesc* desc =
      FindTechniqueRoute(kTechniqueLibraryRenderer, renderer_tech::TECH_SKELETON_ANIM_PBR);
  ASSERT_NE(desc, nullptr);
  EXPECT_STREQ(desc->name, "TECH_SKELETON_ANIM_PBR");
  RenderManager* rm = d().rm();
  Technique* technique = rm->FindTechnique(renderer_tech::TECH_SKELETON_ANIM_PBR);
  ASSERT_NE(technique, nullptr);
  TechniquePass* pass = technique->GetPass(0);
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->GetName(), std::string("PassTECH_SKELETON_ANIM_PBR"));
  ShaderProgram* program = pass->GetProgram();
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->GetName(), std::string("TECH_SKELETON_ANIM_PBR"));
  EXPECT_EQ(program->GetPipelineFeatureMask(), 0u);
  VertexShader* vs = rm->FindVertexShader("RENDERER_MM_PBR_VERT");
  PixelShader* ps = rm->FindPixelShader("RENDERER_MM_PBR_FRAG");
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(program->GetVertexShader(), vs);
  EXPECT_EQ(program->GetPixelShader(), ps);
  EXPECT_EQ(vs->GetAttribute(), 84);
  EXPECT_EQ(ps->GetAttribute(), 84);

  // Own blocks only, std140 as GL lays them out, 2256 and 432 bytes.
  const uint32_t sizes[2] = {2256, 432};
  const GeneratedStageDesc* stages[2] = {desc->vertex_stage, desc->pixel_stage};
  std::map<std::string, const GeneratedParamMember*> members;
  for (int s = 0; s < 2; ++s) {
    const GeneratedStageDesc& stage = *stages[s];
    SCOPED_TRACE(stage.name);
    EXPECT_EQ(stage.pipeline_params.count, 0u);
    EXPECT_EQ(stage.pipeline_textures.count, 0u);
    EXPECT_EQ(stage.params.size, sizes[s]);
    uint32_t bad = 0;
    EXPECT_TRUE(CheckStd140Block(stage.params, &bad)) << "member " << bad;
    std::vector<GLint> offsets;
    GLint size = 0;
    ASSERT_NO_FATAL_FAILURE(gl_test::RfStd140(stage.params, &offsets, &size));
    EXPECT_EQ(static_cast<uint32_t>(size), sizes[s]);
    for (uint32_t m = 0; m < stage.params.count; ++m) {
      EXPECT_EQ(stage.params.members[m].offset, offsets[m]) << stage.params.members[m].name;
      members[stage.params.members[m].name] = &stage.params.members[m];
    }
    // Level 2: the RENDER_SYSTEM_es2 line, no #version.
    ASSERT_NE(stage.text_level2, nullptr);
    EXPECT_EQ(strncmp(stage.text_level2, "\n#define RENDER_SYSTEM_es2\n", 27), 0);
    EXPECT_EQ(strstr(stage.text_level2, "#version"), nullptr);
  }
  EXPECT_EQ(members.at("g_boneMatrix")->count, 33);
  EXPECT_EQ(members.at("u_Lights")->count, 12);

  // Attributes: names, locations, usages and sizes in the layout and the
  // program.
  const struct {
    const char* name;
    int usage, components;
  } attributes[] = {{"a_position", 0, 3},   {"a_normal", 1, 3},   {"a_tangent", 2, 4}, {"a_texcoord_0", 3, 2},
                    {"a_texcoord_1", 3, 2}, {"boneweight", 3, 4}, {"boneindex", 3, 4}};
  ASSERT_EQ(desc->vertex_stage->attribute_count, 7u);
  ASSERT_NE(vs->GetVertexLayout(), nullptr);
  const GLuint name = static_cast<OGLShaderProgram*>(program)->GetProgramName();
  for (uint32_t a = 0; a < 7; ++a) {
    const VertexAttributeDesc& record = desc->vertex_stage->attributes[a];
    SCOPED_TRACE(attributes[a].name);
    EXPECT_STREQ(record.name, attributes[a].name);
    EXPECT_EQ(record.location, a);
    EXPECT_EQ(record.usage, attributes[a].usage);
    EXPECT_EQ(record.components & 0xF, attributes[a].components);
    EXPECT_EQ(glGetAttribLocation(name, record.name), static_cast<GLint>(a));
  }

  // Textures: nine in binding order, the environment cube maps first, every
  // sampler preset 3.
  const char* textures[] = {
      "u_LambertianEnvSampler", "u_GGXEnvSampler",    "u_GGXLUT",           "u_NormalSampler",
      "u_EmissiveSampler",      "u_OcclusionSampler", "u_BaseColorSampler", "u_MetallicRoughnessSampler",
      "u_CustomLightSampler"};
  EXPECT_EQ(desc->vertex_stage->textures.count, 0u);
  ASSERT_EQ(desc->pixel_stage->textures.count, 9u);
  ASSERT_EQ(pass->GetSamplerCount(), 9u);
  std::map<std::string, GLenum> sampler_types;
  for (uint32_t t = 0; t < 9; ++t) {
    EXPECT_STREQ(desc->pixel_stage->textures.slots[t].sampler_name, textures[t]);
    EXPECT_EQ(desc->pixel_stage->textures.slots[t].binding, static_cast<int16_t>(t));
    EXPECT_EQ(pass->GetSamplerState(t), rm->GetSamplerStateByIndex(3)) << "sampler " << t;
    sampler_types[textures[t]] = t < 2 ? GL_SAMPLER_CUBE : GL_SAMPLER_2D;
  }
  EXPECT_EQ(pass->GetVertexSamplerCount(), 0u);
  EXPECT_EQ(pass->GetBlendState(), nullptr);
  EXPECT_EQ(pass->GetDepthStencilState(), nullptr);
  EXPECT_EQ(pass->GetRasterizerState(), nullptr);

  // GL's reflection: every active uniform is a listed member of its type and
  // count or a listed texture of its kind, and every listed one is active.
  GLint active = 0;
  glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &active);
  size_t seen_members = 0, seen_samplers = 0;
  for (GLuint u = 0; u < static_cast<GLuint>(active); ++u) {
    char uniform[128] = {0};
    GLint count = 0;
    GLenum type = 0;
    glGetActiveUniform(name, u, sizeof uniform, nullptr, &count, &type, uniform);
    std::string key = uniform;
    if (key.size() > 3 && key.compare(key.size() - 3, 3, "[0]") == 0) key.resize(key.size() - 3);
    SCOPED_TRACE(key);
    GLint block = -1;
    glGetActiveUniformsiv(name, 1, &u, GL_UNIFORM_BLOCK_INDEX, &block);
    EXPECT_EQ(block, -1) << "a uniform block";
    const auto sampler = sampler_types.find(key);
    if (sampler != sampler_types.end()) {
      EXPECT_EQ(type, sampler->second);
      ++seen_samplers;
      continue;
    }
    const auto found = members.find(key);
    ASSERT_NE(found, members.end()) << "an active uniform the stages do not list";
    EXPECT_EQ(type, gl_test::RfTypeOf(found->second->type)->gl_type);
    EXPECT_EQ(count, found->second->count);
    ++seen_members;
  }
  EXPECT_EQ(seen_members, members.size());
  EXPECT_EQ(seen_samplers, 9u);
}

TEST_F(GltfPbrGlTest, UnlitReturnsFactorTimesTexel) { gl_test::ExpectPbrUnlit(d()); }
TEST_F(GltfPbrGlTest, EmissionAndCustomLightWithoutLight) { gl_test::ExpectPbrEmissionAndCustomLight(d()); }
TEST_F(GltfPbrGlTest, AlphaModes) { gl_test::ExpectPbrAlphaModes(d()); }
TEST_F(GltfPbrGlTest, DebugViews) { gl_test::ExpectPbrDebugViews(d()); }
TEST_F(GltfPbrGlTest, PointLightRange) { gl_test::ExpectPbrPointLightRange(d()); }
TEST_F(GltfPbrGlTest, SpotCone) { gl_test::ExpectPbrSpotCone(d()); }
TEST_F(GltfPbrGlTest, ImageBasedLightAtTheRoughnessLevel) { gl_test::ExpectPbrImageBasedLight(d()); }
TEST_F(GltfPbrGlTest, SkinsTheStrip) { gl_test::ExpectPbrSkinning(d()); }
TEST_F(GltfPbrGlTest, WorldTangentFrame) { gl_test::ExpectPbrTangentFrame(d()); }

TEST_F(GltfPbrGlTest, MirrorLitHeadOn) { gl_test::ExpectPbrMirrorLitHeadOn(d()); }

// The same mirror on a float target: no channel of any pixel is NaN.
TEST_F(GltfPbrGlTest, MirrorLitHeadOnStaysFinite) {
  ASSERT_TRUE(gl_test::PbrMirrorHeadOn(d()));
  for (int debug : {0, 16}) {
    SCOPED_TRACE(debug);
    d().Int("u_Debug", debug);
    gl_test::PbrQuad(d(), false, gl_test::kFxFloat);
    d().ExpectFiniteFloats();
  }
}

}  // namespace
}  // namespace vitrel
