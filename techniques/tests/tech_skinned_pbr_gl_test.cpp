// The skinned glTF techniques of the default light on a headless OpenGL ES 3
// context: their stage data against the linked programs, the skinning of a
// synthetic two-bone strip (identity, second bone, weights not summing to
// one, inflation along the normal, clamped bone index), the alpha modes,
// the height fade, the depth packing of the pre-pass and the clip depth of
// the shadow pass.
#include <GLES3/gl3.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/pipeline_uniform_blocks.h"
#include "render/shading/technique_ids.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/renderer_technique_library.h"
#include "techniques/tech_skinned_pbr.h"
#include "techniques/tests/skinned_draw_fixture.h"

namespace vitrel {
namespace {

using gl_test::DrawPixel;
using gl_test::kDrawFixtureIdentity;
using gl_test::kDrawFixtureSize;

using gl_test::SkinIdentity;
using gl_test::SkinTranslation;

class SkinnedPbrGlTest : public gl_test::SkinnedDrawTest {
 protected:
  // The colour pass with everything neutral: ambient 1 with energy 1, no
  // direct or point light, no reflection, fog alpha 1 and no SSAO
  // darkening; base colour from a 1x1 texture of `texel`, alpha mode
  // `alpha_mode`.
  void NeutralLightPass(const std::vector<uint8_t>& texel, int alpha_mode, float cutoff, float world_z = 0.0f) {
    Camera(-world_z);
    Block("PipelineSHParams", std::vector<float>(52, 0.0f));
    std::vector<float> env(20, 0.0f);
    env[0] = env[1] = env[2] = 1.0f;   // ambient_light_color
    env[8] = env[9] = env[10] = 1.0f;  // ambient_energy
    Block("PipelineEnvParam", env);
    std::vector<float> direct(16, 0.0f);
    direct[15] = -1.0f;  // light_params.w: off
    Block("PipelineDirectLight", direct);
    Mat4("world_transform", SkinTranslation(0, 0, world_z).data());
    Vec4("plane_reflection_config", 0.5f, 0, 0, 0);
    Float("radiance_ambient_contribution", 0.0f);
    Vec4("shadow_color", 0, 0, 0, 0);
    Int("omni_light_count", 0);
    Float("useEmissiveForBloom", 0.0f);
    Int("m_u_Debug", 0);
    Int("m_u_AlphaMode", alpha_mode);
    Float("m_u_AlphaCutoff", cutoff);
    Int("m_u_HasNormalMap", 0);
    Vec4("m_u_BaseColorFactor", 1, 1, 1, 1);
    Vec4("m_u_EmissiveFactor", 0, 0, 0, 0);
    Mat4("m_g_uvMatrix", kDrawFixtureIdentity);
    Int("m_u_BaseColorUseLinear", 0);
    Texture("m_u_BaseColorSampler", 0, 1, 1, texel, false);
    Texture("pre_fog", 1, 1, 1, {0, 0, 0, 255}, false);
    Texture("ssao_map", 2, 1, 1, {255, 255, 255, 255}, false);
  }
};

const uint64_t* const kSkinnedPbrIds[] = {&renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS,
                                          &renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSPREZ,
                                          &renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSSHADOW};

// The stage data against the programs: attribute locations, own blocks
// std140 at their sizes, the palette and depth blocks at their GL sizes,
// the material textures with preset 3, the masks.
TEST_F(SkinnedPbrGlTest, StageDataMatchesThePrograms) {
  const char* const attributes[] = {"vertex_attrib",  "m_a_normal",   "m_a_tangent", "m_a_texcoord_0",
                                    "m_a_texcoord_1", "m_boneweight", "m_boneindex"};
  const uint32_t masks[] = {0x311CA, 0, 0};
  const uint32_t pixel_pipeline_sizes[] = {460, 68, 0};
  const uint32_t vertex_pipeline_sizes[] = {84, 64, 64};
  const int32_t stage_values[][2] = {{132, 132}, {104, 104}, {104, 40}};
  for (int t = 0; t < 3; ++t) {
    const RendererTechniqueDesc* desc = FindTechniqueRoute(kTechniqueLibraryRenderer, *kSkinnedPbrIds[t]);
    ASSERT_NE(desc, nullptr);
    SCOPED_TRACE(desc->name);
    EXPECT_EQ(desc->pipeline_feature_mask, masks[t]);
    EXPECT_EQ(desc->sampler_preset, 3);
    EXPECT_EQ(desc->vertex_stage->tag, stage_values[t][0]);
    EXPECT_EQ(desc->pixel_stage->tag, stage_values[t][1]);
    EXPECT_EQ(desc->vertex_stage->text_level2, nullptr);
    EXPECT_EQ(desc->pixel_stage->text_level2, nullptr);
    EXPECT_EQ(desc->vertex_stage->pipeline_params.size, vertex_pipeline_sizes[t]);
    EXPECT_EQ(desc->pixel_stage->pipeline_params.size, pixel_pipeline_sizes[t]);
    for (const GeneratedParamBlockDesc* block : {&desc->vertex_stage->params, &desc->vertex_stage->pipeline_params,
                                                 &desc->pixel_stage->params, &desc->pixel_stage->pipeline_params}) {
      uint32_t bad = 0;
      EXPECT_TRUE(CheckStd140Block(*block, &bad)) << "member " << bad;
    }
    EXPECT_EQ(desc->vertex_stage->params.size, 32u);
    EXPECT_EQ(desc->pixel_stage->params.size, 164u);
    ASSERT_EQ(desc->pixel_stage->textures.count, 5u);
    EXPECT_STREQ(desc->pixel_stage->textures.slots[3].sampler_name, "m_u_BaseColorSampler");

    ASSERT_NE(Use(*kSkinnedPbrIds[t]), 0u);
    ASSERT_EQ(desc->vertex_stage->attribute_count, 7u);
    for (uint32_t a = 0; a < 7; ++a) {
      const VertexAttributeDesc& attribute = desc->vertex_stage->attributes[a];
      EXPECT_STREQ(attribute.name, attributes[a]);
      EXPECT_EQ(attribute.location, a);
      const GLint location = glGetAttribLocation(program_, attribute.name);
      if (location >= 0) EXPECT_EQ(static_cast<uint32_t>(location), a) << attribute.name;
    }
    // The palette is an own-block reference; the program reads it at the
    // palette's 250-matrix size.
    const GeneratedParamMember& palette = desc->vertex_stage->params.members[0];
    EXPECT_EQ(palette.type, kGeneratedBlockReference);
    EXPECT_EQ(*palette.block_id, renderer_tech::m_BoneMatrixBlock);
    const GLuint index = glGetUniformBlockIndex(program_, "m_BoneMatrixBlock");
    ASSERT_NE(index, GL_INVALID_INDEX);
    GLint size = 0;
    glGetActiveUniformBlockiv(program_, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    EXPECT_EQ(size, 16000);
  }
}

// A strip over x in [0.5, 1] covers columns 6 and 7. Bone 1 moves by -0.5;
// weights summing to 0.5 halve the position; m_g_normMulti moves the mesh
// along its normal before the skinning scales it; a bone index past the
// palette reads its last matrix.
TEST_F(SkinnedPbrGlTest, SkinsTheTwoBoneStrip) {
  const float right[3] = {1, 0, 0};
  const float left[3] = {-1, 0, 0};
  struct Case {
    const char* what;
    std::vector<float> index, weight;
    float norm_multi;
    const float* normal;
    const char* covered;
  } cases[] = {
      {"identity bone", {0, 0, 0, 0}, {1, 0, 0, 0}, 0.0f, right, "......##"},
      {"second bone", {0, 1, 0, 0}, {0, 1, 0, 0}, 0.0f, right, "....##.."},
      {"weights 0.5", {0, 2, 0, 0}, {0.25f, 0.25f, 0, 0}, 0.0f, right, ".....#.."},
      {"inflated", {0, 0, 0, 0}, {1, 0, 0, 0}, 0.25f, left, ".....##."},
      {"inflated, then halved", {0, 2, 0, 0}, {0.25f, 0.25f, 0, 0}, -0.5f, right, "....#..."},
      {"index past the palette", {300, 0, 0, 0}, {1, 0, 0, 0}, 0.0f, right, "....##.."},
  };
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS), 0u);
  NeutralLightPass({255, 255, 255, 255}, 0, 0.0f);
  Palette({{1, SkinTranslation(-0.5f, 0, 0)}, {249, SkinTranslation(-0.5f, 0, 0)}});
  SkinConstants(0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Float("m_g_normMulti", c.norm_multi);
    DrawStrip(0.5f, 1.0f, c.index, c.weight, c.normal);
    EXPECT_EQ(CoveredColumns(), c.covered);
  }
}

// Alpha mode 0 is opaque whatever the texel; mode 1 discards below the
// cutoff and is opaque above it; mode 2 keeps the texel alpha.
TEST_F(SkinnedPbrGlTest, AlphaModes) {
  const float front[3] = {0, 0, 1};
  struct Case {
    int mode;
    float cutoff;
    int alpha;  // -1: discarded (the clear value stays)
  } cases[] = {{0, 0.0f, 255}, {1, 0.5f, -1}, {1, 0.3f, 255}, {2, 0.0f, 102}};
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS), 0u);
  NeutralLightPass({200, 100, 50, 102}, 0, 0.0f);
  Palette({});
  SkinConstants(0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SCOPED_TRACE(c.cutoff);
    Int("m_u_AlphaMode", c.mode);
    Float("m_u_AlphaCutoff", c.cutoff);
    DrawStrip(-1.0f, 1.0f, {0, 0, 0, 0}, {1, 0, 0, 0}, front);
    const DrawPixel px = Centre();
    if (c.alpha < 0) {
      gl_test::ExpectPixelNear(px, 0.25, 0.25, 0.25, 0.25);
    } else {
      // Ambient 1, no fog colour: the texel colour.
      gl_test::ExpectPixelNear(px, 200 / 255.0, 100 / 255.0, 50 / 255.0, c.alpha / 255.0);
    }
  }
}

// Fading from height 10 over 5 (+0.01): full alpha at 10 and above, none
// 5.01 below; a fade length under 0.01 turns the fade off.
TEST_F(SkinnedPbrGlTest, HeightFade) {
  const float front[3] = {0, 0, 1};
  struct Case {
    float x, y, world_z;
    int alpha;
  } cases[] = {
      {10, 5, 10.0f, 255}, {10, 5, 12.0f, 255}, {10, 5, 4.99f, 0}, {10, 5, 7.495f, 128}, {10, 0.005f, 0.0f, 255}};
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world_z);
    NeutralLightPass({255, 255, 255, 255}, 2, 0.0f, c.world_z);
    Palette({});
    SkinConstants(0.0f, c.x, c.y);
    DrawStrip(-1.0f, 1.0f, {0, 0, 0, 0}, {1, 0, 0, 0}, front);
    EXPECT_NEAR(Centre().a, c.alpha, 1);
  }
}

// The pre-pass packs z / w into blue (coarsest), green and red bytes with
// mask_type in alpha: 0.5 packs to 0.498039 in each, 0.25 to bytes
// (63, 191, 63); the depth bias moves the packed depth; depths at or below
// 0 pack to 0.
TEST_F(SkinnedPbrGlTest, PreZPacksTheBiasedDepth) {
  const float front[3] = {0, 0, 1};
  struct Case {
    float z, z_offset;
    double r, g, b;
  } cases[] = {{0.5f, 0.0f, 0.498039, 0.498039, 0.498039},
               {0.75f, 0.25f, 0.498039, 0.498039, 0.498039},
               {0.25f, 0.0f, 63 / 255.0, 191 / 255.0, 63 / 255.0},
               {-0.5f, 0.0f, 0.0, 0.0, 0.0}};
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSPREZ), 0u);
  Camera();
  Block("PipelineEnvParam", std::vector<float>(20, 0.0f));
  Palette({});
  SkinConstants(0.0f);
  Mat4("world_transform", kDrawFixtureIdentity);
  Float("mask_type", 0.6f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    Block("PipelineDepthMapParam", {c.z_offset, 1.0f, 0.0f, 0.0f});
    Mat4("world_transform", SkinTranslation(0, 0, c.z).data());
    DrawStrip(-1.0f, 1.0f, {0, 0, 0, 0}, {1, 0, 0, 0}, front);
    gl_test::ExpectPixelNear(Centre(), c.r, c.g, c.b, 0.6);
  }
}

// The shadow pass writes no colour; whether the strip survives clipping
// shows its depth: clip z becomes 2 z - w, so z -0.5 is clipped (-2) where
// the pre-pass keeps it, and the depth bias moves z 1.2 back to 0.7.
TEST_F(SkinnedPbrGlTest, ShadowPassRemapsTheClipDepth) {
  const float front[3] = {0, 0, 1};
  struct Case {
    uint64_t id;
    float z, z_offset;
    bool drawn;
  } cases[] = {
      {renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSSHADOW, 0.75f, 0.0f, true},
      {renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSSHADOW, -0.5f, 0.0f, false},
      {renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSPREZ, -0.5f, 0.0f, true},
      {renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSSHADOW, 1.2f, 0.0f, false},
      {renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSSHADOW, 1.2f, 0.5f, true},
  };
  GLuint query = 0;
  glGenQueries(1, &query);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    SCOPED_TRACE(c.z_offset);
    ASSERT_NE(Use(c.id), 0u);
    Camera();
    if (c.id == renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSPREZ) {
      Block("PipelineEnvParam", std::vector<float>(20, 0.0f));
      Float("mask_type", 0.0f);
    }
    Palette({});
    SkinConstants(0.0f);
    Block("PipelineDepthMapParam", {c.z_offset, 0.0f, 0.0f, 0.0f});
    Mat4("world_transform", SkinTranslation(0, 0, c.z).data());
    glBeginQuery(GL_ANY_SAMPLES_PASSED, query);
    DrawStrip(-1.0f, 1.0f, {0, 0, 0, 0}, {1, 0, 0, 0}, front);
    glEndQuery(GL_ANY_SAMPLES_PASSED);
    GLuint passed = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &passed);
    EXPECT_EQ(passed != 0, c.drawn);
  }
  glDeleteQueries(1, &query);
}

// Ambient plus the main light, shadowed or off, on the base colour of the
// chosen texture-coordinate set (below 1 the first, else the second),
// linearised on request; emission added on top.
TEST_F(SkinnedPbrGlTest, DiffuseLightOnTheChosenBaseColour) {
  const float front[3] = {0, 0, 1};
  const double left[3] = {200 / 255.0, 100 / 255.0, 50 / 255.0};
  const double right[3] = {40 / 255.0, 80 / 255.0, 160 / 255.0};
  struct Case {
    const char* what;
    int set;
    bool linear, light_on, shadowed;
    float emission;
    const double* texel;
    double light;  // ambient + direct factor on the albedo
  } cases[] = {
      {"set 0, lit", 0, false, true, false, 0.0f, left, 0.75},
      {"set -1, light off", -1, false, false, false, 0.0f, left, 0.25},
      {"set 1, shadowed", 1, false, true, true, 0.0f, right, 0.5},
      {"set 2, linearised", 2, true, true, false, 0.0f, right, 0.75},
      {"emission", 0, false, false, false, 0.2f, left, 0.25},
  };
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS), 0u);
  NeutralLightPass({255, 255, 255, 255}, 0, 0.0f);
  Texture("m_u_BaseColorSampler", 0, 2, 1, {200, 100, 50, 255, 40, 80, 160, 255}, false);
  Texture("m_u_EmissiveSampler", 3, 1, 1, {255, 255, 255, 255}, false);
  Texture("pre_shadow", 4, 1, 1, {0, 0, 0, 255}, false);
  std::vector<float> env(20, 0.0f);
  env[0] = env[1] = env[2] = 0.25f;  // ambient_light_color
  env[8] = env[9] = env[10] = 1.0f;  // ambient_energy
  Block("PipelineEnvParam", env);
  Palette({});
  SkinConstants(0.0f);
  Const("m_a_texcoord_0", 0.25f, 0.5f, 0, 0);
  Const("m_a_texcoord_1", 0.75f, 0.5f, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> direct(16, 0.0f);
    direct[6] = -1.0f;                          // light_direction_attenuation: towards -z
    direct[8] = direct[9] = direct[10] = 0.5f;  // light_color_energy
    direct[15] = c.light_on ? 0.0f : -1.0f;     // light_params.w
    Block("PipelineDirectLight", direct);
    Vec4("shadow_color", 0.5f, 0.5f, 0.5f, c.shadowed ? 1.0f : 0.0f);
    Int("m_u_BaseColorUVSet", c.set);
    Int("m_u_EmissiveUVSet", 0);
    Int("m_u_BaseColorUseLinear", c.linear ? 1 : 0);
    Vec4("m_u_EmissiveFactor", c.emission, 0, 0, 0);
    DrawStrip(-1.0f, 1.0f, {0, 0, 0, 0}, {1, 0, 0, 0}, front);
    double rgb[3];
    for (int i = 0; i < 3; ++i) rgb[i] = (c.linear ? pow(c.texel[i], 2.2) : c.texel[i]) * c.light;
    rgb[0] += c.emission;
    gl_test::ExpectPixelNear(Centre(), rgb[0], rgb[1], rgb[2], 1.0, 2);
  }
}

}  // namespace
}  // namespace vitrel
