// The skinned glTF techniques of the default light on a headless OpenGL ES 3
// context: their stage data against the linked programs, the skinning of a
// synthetic two-bone strip (identity, second bone, weights not summing to
// one, inflation along the normal, clamped bone index), the alpha modes,
// the height fade, the normal map, point lights, plane reflection, fog,
// SSAO and the bloom output, the depth packing and the normal output of the
// pre-pass and the clip depth of the shadow pass.
#include <GLES3/gl3.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/pipeline_uniform_blocks.h"
#include "render/shading/technique_ids.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/models/tech_skinned_pbr.h"
#include "techniques/models/tests/skinned_draw_fixture.h"
#include "techniques/renderer_technique_library.h"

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
      if (location >= 0) {
        EXPECT_EQ(static_cast<uint32_t>(location), a) << attribute.name;
      }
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

// Main light of colour 1 on a white albedo with no ambient: the output is
// the cosine to the mapped normal. The map turns the +z normal half way to
// the tangent (+x) or to the binormal (+y, or -y for a negative tangent
// sign); its xy scale 0 leaves the normal as it is.
TEST_F(SkinnedPbrGlTest, NormalMapTurnsTheNormal) {
  const float front[3] = {0, 0, 1};
  struct Case {
    const char* what;
    int has_map;
    std::vector<uint8_t> texel;
    float scale, tangent_w;
    float light[3];  // the direction the light travels
    double expected;
  } cases[] = {
      {"no map", 0, {218, 128, 218, 255}, 1.0f, 1.0f, {0, 0, -1}, 1.0},
      {"towards the tangent", 1, {218, 128, 218, 255}, 1.0f, 1.0f, {0, 0, -1}, 0.7071},
      {"scale 0", 1, {218, 128, 218, 255}, 0.0f, 1.0f, {0, 0, -1}, 1.0},
      {"towards the binormal, lit from +y", 1, {128, 218, 218, 255}, 1.0f, 1.0f, {0, -1, 0}, 0.7071},
      {"binormal flipped", 1, {128, 218, 218, 255}, 1.0f, -1.0f, {0, -1, 0}, 0.0},
  };
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS), 0u);
  NeutralLightPass({255, 255, 255, 255}, 0, 0.0f);
  Block("PipelineEnvParam", std::vector<float>(20, 0.0f));
  Palette({});
  SkinConstants(0.0f);
  Int("m_u_NormalUVSet", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Texture("m_u_NormalSampler", 5, 1, 1, c.texel, false);
    Int("m_u_HasNormalMap", c.has_map);
    Vec4("m_u_materialParas", c.scale, 0, 0, 0);
    Const("m_a_tangent", 1, 0, 0, c.tangent_w);
    std::vector<float> direct(16, 0.0f);
    for (int i = 0; i < 3; ++i) direct[4 + i] = c.light[i];
    direct[8] = direct[9] = direct[10] = 1.0f;
    Block("PipelineDirectLight", direct);
    DrawStrip(-1.0f, 1.0f, {0, 0, 0, 0}, {1, 0, 0, 0}, front);
    gl_test::ExpectPixelNear(Centre(), c.expected, c.expected, c.expected, 1.0, 2);
  }
}

// Point lights on a white albedo with no ambient: colour times
// (1 - distance / radius)^exponent times the cosine; nothing at the radius,
// from a light switched off or beyond the count; an index past the table
// reads its last light.
TEST_F(SkinnedPbrGlTest, PointLightsFallOffToTheirRadius) {
  const float front[3] = {0, 0, 1};
  struct Case {
    const char* what;
    int count, index;
    float inverse_radius, on;
    double expected;
  } cases[] = {
      {"half the radius, exponent 2", 1, 3, 1.0f, 0.0f, 0.25},
      {"at the radius", 1, 3, 2.0f, 0.0f, 0.0},
      {"switched off", 1, 3, 1.0f, -1.0f, 0.0},
      {"beyond the count", 0, 3, 1.0f, 0.0f, 0.0},
      {"index past the table", 1, 7, 1.0f, 0.0f, 0.25},
  };
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS), 0u);
  NeutralLightPass({255, 255, 255, 255}, 0, 0.0f);
  Block("PipelineEnvParam", std::vector<float>(20, 0.0f));
  Palette({});
  SkinConstants(0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Light 3 sits 0.5 above the centre pixel's fragment (0.125, 0.125, 0
    // in view space); the others are bright and would show if read.
    std::vector<float> omni(64, 0.0f);
    for (int i = 0; i < 4; ++i) {
      omni[i * 16 + 0] = omni[i * 16 + 1] = 0.125f;
      omni[i * 16 + 2] = 0.5f;
      omni[i * 16 + 3] = i == 3 ? c.inverse_radius : 0.1f;
      omni[i * 16 + 7] = 2.0f;
      omni[i * 16 + 8] = omni[i * 16 + 9] = omni[i * 16 + 10] = i == 3 ? 1.0f : 4.0f;
      omni[i * 16 + 15] = i == 3 ? c.on : 0.0f;
    }
    glUniformMatrix4fv(Location("ominiLightData"), 4, GL_FALSE, omni.data());
    IntArray("omni_light_indices", {c.index, 0, 0, 0});
    Int("omni_light_count", c.count);
    DrawStrip(-1.0f, 1.0f, {0, 0, 0, 0}, {1, 0, 0, 0}, front);
    gl_test::ExpectPixelNear(Centre(), c.expected, c.expected, c.expected, 1.0, 2);
  }
}

// Using a reflection, the atlas colour at the plane coordinates is mixed in
// by its alpha to the power reflection_general_param.x times the strength
// (an opaque atlas texel mixes nothing); generating one fades alpha with
// the height above the plane times reflection_general_param.y.
TEST_F(SkinnedPbrGlTest, PlaneReflection) {
  const float front[3] = {0, 0, 1};
  struct Case {
    const char* what;
    float mode, strength, exponent;
    uint8_t atlas_alpha;
    double r, g, a;
  } cases[] = {
      {"using, alpha 0.5", 1.0f, 1.0f, 1.0f, 128, 0.2 + 0.8 * 128 / 255.0, 0.2 * (1 - 128 / 255.0), 1.0},
      {"using, squared alpha", 1.0f, 1.0f, 2.0f, 128, 0.2 + 0.8 * pow(128 / 255.0, 2), 0.2 * (1 - pow(128 / 255.0, 2)),
       1.0},
      {"using, strength 0", 1.0f, 0.0f, 1.0f, 128, 0.2, 0.2, 1.0},
      {"using, opaque atlas", 1.0f, 1.0f, 1.0f, 255, 0.2, 0.2, 1.0},
      {"no reflection", 0.5f, 1.0f, 1.0f, 128, 0.2, 0.2, 1.0},
      {"generating, 0.51 up", 0.0f, 1.0f, 1.0f, 128, 0.2, 0.2, 0.49 * 0.8},
  };
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS), 0u);
  NeutralLightPass({51, 51, 51, 255}, 0, 0.0f, -0.5f);
  Palette({});
  SkinConstants(0.0f);
  Float("plane_reflection_base_z", 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Texture("plane_reflection_atlas", 6, 1, 1, {255, 0, 0, c.atlas_alpha}, false);
    // Generating: the fragment 0.5 above the plane at 0, height range 0.99
    // (+0.01), is 0.5 + 0.01 up.
    Vec4("plane_reflection_config", c.mode, c.strength, 0.99f, 0);
    glUniform2f(Location("reflection_general_param"), c.exponent, 0.8f);
    DrawStrip(-1.0f, 1.0f, {0, 0, 0, 0}, {1, 0, 0, 0}, front);
    gl_test::ExpectPixelNear(Centre(), c.r, c.g, c.g, c.a, 2);
  }
}

// The colour is emission x fog alpha + fog colour + the lit colour x SSAO
// x fog alpha; the bloom output is the fogged emission times alpha and the
// bloom switch, with alpha 1.
TEST_F(SkinnedPbrGlTest, FogSsaoAndTheBloomOutput) {
  const float front[3] = {0, 0, 1};
  struct Case {
    const char* what;
    std::vector<uint8_t> fog;
    uint8_t ssao;
    float emission, bloom;
    double rgb[3], bloom_r;
  } cases[] = {
      {"neutral", {0, 0, 0, 255}, 255, 0.0f, 1.0f, {0.4, 0.4, 0.4}, 0.0},
      {"occluded by half",
       {0, 0, 0, 255},
       128,
       0.0f,
       1.0f,
       {0.4 * 128 / 255.0, 0.4 * 128 / 255.0, 0.4 * 128 / 255.0},
       0.0},
      {"fog half way",
       {0, 51, 102, 128},
       255,
       0.0f,
       1.0f,
       {0.4 * 128 / 255.0, 0.2 + 0.4 * 128 / 255.0, 0.4 + 0.4 * 128 / 255.0},
       0.0},
      {"emission with bloom",
       {0, 0, 0, 255},
       128,
       0.5f,
       1.0f,
       {0.5 + 0.4 * 128 / 255.0, 0.4 * 128 / 255.0, 0.4 * 128 / 255.0},
       0.5 * 0.6},
      {"emission, fogged",
       {0, 0, 0, 128},
       255,
       0.5f,
       1.0f,
       {(0.5 + 0.4) * 128 / 255.0, 0.4 * 128 / 255.0, 0.4 * 128 / 255.0},
       0.5 * 128 / 255.0 * 0.6},
      {"bloom off", {0, 0, 0, 255}, 255, 0.5f, 0.0f, {0.9, 0.4, 0.4}, 0.0},
  };
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS), 0u);
  ASSERT_NO_FATAL_FAILURE(SecondTarget());
  NeutralLightPass({102, 102, 102, 153}, 2, 0.0f);
  Texture("m_u_EmissiveSampler", 3, 1, 1, {255, 255, 255, 255}, false);
  Int("m_u_EmissiveUVSet", 0);
  Palette({});
  SkinConstants(0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Texture("pre_fog", 1, 1, 1, c.fog, false);
    Texture("ssao_map", 2, 1, 1, {c.ssao, c.ssao, c.ssao, 255}, false);
    Vec4("m_u_EmissiveFactor", c.emission, 0, 0, 0);
    Float("useEmissiveForBloom", c.bloom);
    DrawStrip(-1.0f, 1.0f, {0, 0, 0, 0}, {1, 0, 0, 0}, front);
    gl_test::ExpectPixelNear(Centre(), c.rgb[0], c.rgb[1], c.rgb[2], 0.6, 2);
    gl_test::ExpectPixelNear(SecondCentre(), c.bloom_r, 0.0, 0.0, 1.0, 2);
  }
}

// The pre-pass writes the view-space normal, mapped to [0, 1], with alpha
// 0 to its second output.
TEST_F(SkinnedPbrGlTest, PreZWritesTheViewNormal) {
  struct Case {
    float normal[3];
    double expected[3];
  } cases[] = {{{0, 0, 1}, {0.5, 0.5, 1.0}}, {{1, 0, 0}, {1.0, 0.5, 0.5}}, {{0, -0.6f, 0.8f}, {0.5, 0.2, 0.9}}};
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSPREZ), 0u);
  ASSERT_NO_FATAL_FAILURE(SecondTarget());
  Camera();
  Block("PipelineEnvParam", std::vector<float>(20, 0.0f));
  Block("PipelineDepthMapParam", {0.0f, 0.0f, 0.0f, 0.0f});
  Palette({});
  SkinConstants(0.0f);
  Mat4("world_transform", SkinTranslation(0, 0, 0.5f).data());
  Float("mask_type", 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.normal[0] << "," << c.normal[1] << "," << c.normal[2]);
    DrawStrip(-1.0f, 1.0f, {0, 0, 0, 0}, {1, 0, 0, 0}, c.normal);
    gl_test::ExpectPixelNear(SecondCentre(), c.expected[0], c.expected[1], c.expected[2], 0.0, 2);
  }
}

}  // namespace
}  // namespace vitrel
