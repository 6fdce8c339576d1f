// The physically based skinned techniques on a headless OpenGL ES 3 context:
// their stage data against the linked programs, the environment light with
// and without the radiance map (flat colours, metal and dielectric, the
// level of detail the roughness picks, the spherical harmonics), the direct
// lights, tone mapping and the bloom output, the unlit colour pass, the
// depth passes and the clamped bone index.
#include <GLES3/gl3.h>
#include <math.h>
#include <string.h>

#include <array>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/pipeline_uniform_blocks.h"
#include "render/shading/technique_ids.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/models/tech_pbr_pro.h"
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

// An int stored in a float slot of a block.
float PbrIntBits(int32_t v) {
  float f = 0.0f;
  memcpy(&f, &v, sizeof f);
  return f;
}

// The fragment the tests read: the strip lies at eye depth -0.5 and the
// projection is the identity, so the centre pixel sees the surface at
// (0.125, 0.125, -0.5), looking almost straight at it.
const double kPbrEye[3] = {0.125, 0.125, -0.5};

struct PbrVec {
  double x, y, z;
};
PbrVec PbrNormalize(PbrVec v) {
  const double l = sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}
double PbrDot(PbrVec a, PbrVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The specular term of a light from unit direction `l` on the +z normal at
// the centre pixel, at roughness 1 (r2 = 1, normalisation 6).
double PbrSpecularTerm(PbrVec l) {
  const PbrVec v = PbrNormalize({-kPbrEye[0], -kPbrEye[1], -kPbrEye[2]});
  const PbrVec h = PbrNormalize({v.x + l.x, v.y + l.y, v.z + l.z});
  const double ldoth = std::min(1.0, std::max(0.0, PbrDot(l, h)));
  const double d = 1.00001;
  return std::min(1000.0, std::max(0.0, 1.0 / (d * d * std::max(0.1, ldoth * ldoth) * 6.0) - 6.103515625e-5));
}

// The filmic curve of tone mode 4 (white 1), then gamma encoding.
double PbrAces(double c) {
  const double x = std::max(c, 0.0);
  const double y = std::min(1.0, std::max(0.0, x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14)));
  return pow(y, 1.0 / 2.2);
}

class PbrProGlTest : public gl_test::SkinnedDrawTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gl_test::SkinnedDrawTest::SetUp());
    TechniqueLibrary* library = CreateSkeletonPbrTechniqueLibrary();
    ASSERT_TRUE(rm_->AddTechniqueLibrary(library));
    library->Release();
  }

  // Uniform setters for members a stage may have dropped.
  void OptFloat(const char* name, float v) { glUniform1f(glGetUniformLocation(program_, name), v); }
  void OptInt(const char* name, int v) { glUniform1i(glGetUniformLocation(program_, name), v); }
  void OptVec4(const char* name, float x, float y, float z, float w) {
    glUniform4f(glGetUniformLocation(program_, name), x, y, z, w);
  }
  void OptSampler(const char* name, int unit) {
    const GLint location = glGetUniformLocation(program_, name);
    if (location >= 0) glUniform1i(location, unit);
  }

  // A 1x1 texture on `unit` for a sampler the stage may have dropped.
  void OptTexture(const char* sampler, int unit, const std::vector<uint8_t>& rgba) {
    if (glGetUniformLocation(program_, sampler) >= 0) Texture(sampler, unit, 1, 1, rgba, false);
  }

  // A cube map whose face texels are all `levels[i]` at level i (level 0
  // of size 2^(n-1)), sampled nearest within and between levels.
  void Cube(const char* sampler, int unit, const std::vector<std::array<uint8_t, 4>>& levels) {
    GLuint t = 0;
    glGenTextures(1, &t);
    textures_.push_back(t);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_CUBE_MAP, t);
    const int n = static_cast<int>(levels.size());
    for (int level = 0; level < n; ++level) {
      const int size = 1 << (n - 1 - level);
      std::vector<uint8_t> texels;
      for (int i = 0; i < size * size; ++i) texels.insert(texels.end(), levels[level].begin(), levels[level].end());
      for (int face = 0; face < 6; ++face) {
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texels.data());
      }
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, n - 1);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, n > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    OptSampler(sampler, unit);
  }

  // The environment block: ambient and background colours and energies,
  // the specular multiplier and the radiance switch.
  void Env(const float ambient[3], const float ambient_energy[3], const float bg[3], const float bg_energy[3],
           float reflection_multiplier, bool radiance) {
    std::vector<float> env(20, 0.0f);
    for (int i = 0; i < 3; ++i) {
      env[i] = ambient[i];
      env[4 + i] = bg[i];
      env[8 + i] = ambient_energy[i];
      env[12 + i] = bg_energy[i];
    }
    env[16] = reflection_multiplier;
    env[17] = radiance ? 1.0f : 0.0f;
    Block("PipelineEnvParam", env);
  }
  void Tone(float exposure, float white, int mode) {
    Block("PipelineColorAdjustment", {exposure, white, PbrIntBits(mode), 0});
  }
  // Image-based light: the radiance transform (identity unless given), the
  // ambient contribution and the radiance map's level count.
  void Ibl(float contribution, int mip_count, const std::vector<float>& xform = SkinIdentity()) {
    std::vector<float> ibl(xform);
    ibl.push_back(contribution);
    ibl.push_back(PbrIntBits(mip_count));
    ibl.push_back(0.0f);
    ibl.push_back(0.0f);
    Block("PipelineIBL", ibl);
  }
  // The main light travelling along `dir`, colour `c`, specular switch `k`,
  // on switch `on`.
  void MainLight(PbrVec dir, float c, float k, float on) {
    std::vector<float> direct(16, 0.0f);
    direct[4] = static_cast<float>(dir.x);
    direct[5] = static_cast<float>(dir.y);
    direct[6] = static_cast<float>(dir.z);
    direct[8] = direct[9] = direct[10] = c;
    direct[14] = k;
    direct[15] = on;
    Block("PipelineDirectLight", direct);
  }
  // The material: base colour texel, metallic and roughness factors (the
  // metallic-roughness texel is white), occlusion strength and texel.
  void Material(const std::vector<uint8_t>& base, float metallic, float roughness, float occlusion_strength = 1.0f,
                uint8_t occlusion = 255) {
    OptInt("m_u_Debug", 0);
    OptInt("m_u_AlphaMode", 2);
    OptFloat("m_u_AlphaCutoff", 0.0f);
    OptInt("m_u_HasNormalMap", 0);
    OptVec4("m_u_materialParas", 1.0f, occlusion_strength, metallic, roughness);
    OptVec4("m_u_BaseColorFactor", 1, 1, 1, 1);
    OptVec4("m_u_EmissiveFactor", 0, 0, 0, 0);
    glUniformMatrix4fv(glGetUniformLocation(program_, "m_g_uvMatrix"), 1, GL_FALSE, kDrawFixtureIdentity);
    OptInt("m_u_BaseColorUseLinear", 0);
    for (const char* set : {"m_u_NormalUVSet", "m_u_EmissiveUVSet", "m_u_OcclusionUVSet", "m_u_BaseColorUVSet",
                            "m_u_MetallicRoughnessUVSet"}) {
      OptInt(set, 0);
    }
    OptTexture("m_u_BaseColorSampler", 0, base);
    OptTexture("m_u_MetallicRoughnessSampler", 1, {255, 255, 255, 255});
    OptTexture("m_u_OcclusionSampler", 2, {occlusion, occlusion, occlusion, 255});
    OptTexture("m_u_EmissiveSampler", 3, {255, 255, 255, 255});
    OptTexture("m_u_NormalSampler", 4, {128, 128, 255, 255});
  }
  // A lit pass with everything off: no environment, lights, clear coat,
  // reflection, fog colour or occlusion darkening; tone mode 0 at
  // exposure 1; radiance and irradiance maps black.
  void DarkLitPass(bool irradiance_cube) {
    Camera();
    Palette({});
    SkinConstants(0.0f);
    const float zero[3] = {0, 0, 0};
    const float one[3] = {1, 1, 1};
    Env(zero, one, zero, one, 1.0f, false);
    Tone(1.0f, 1.0f, 0);
    Ibl(1.0f, 1);
    MainLight({0, 0, -1}, 0.0f, 0.0f, -1.0f);
    Mat4("world_transform", SkinTranslation(0, 0, -0.5f).data());
    Vec4("material", 0, 0, 0, 0);
    Int("auxil_lights_count", 0);
    Vec4("shadow_color", 0, 0, 0, 0);
    Int("omni_light_count", 0);
    Vec4("plane_reflection_config", 0.5f, 0, 0, 0);
    Float("useEmissiveForBloom", 1.0f);
    Material({255, 255, 255, 255}, 0.0f, 1.0f);
    Texture("pre_fog", 5, 1, 1, {0, 0, 0, 255}, false);
    Texture("ssao_map", 6, 1, 1, {255, 255, 255, 255}, false);
    Texture("pre_shadow", 7, 1, 1, {255, 255, 255, 255}, false);
    Texture("plane_reflection_atlas", 8, 1, 1, {0, 0, 0, 255}, false);
    if (irradiance_cube) {
      Cube("irradiance_cube_map", 9, {{0, 0, 0, 255}});
    } else {
      Block("PipelineThreeChannelSHParams", std::vector<float>(36, 0.0f));
    }
    Cube("radiance_cube_map", 10, {{0, 0, 0, 255}});
  }
  void DrawFront() {
    const float front[3] = {0, 0, 1};
    DrawStrip(-1.0f, 1.0f, {0, 0, 0, 0}, {1, 0, 0, 0}, front);
  }
};

const uint64_t* const kPbrProIds[] = {&renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS,
                                      &renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSLIGHTPS,
                                      &renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSLIGHTUNLIT,
                                      &renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSPREZ,
                                      &renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSSHADOW};

// The stage data against the programs: masks, stage values, attribute
// locations, the shared own blocks, the pipeline blocks (std140 offsets,
// sizes, block references active at their GL sizes), the set-1 textures;
// the vertex stages read no spherical harmonics.
TEST_F(PbrProGlTest, StageDataMatchesThePrograms) {
  struct Case {
    uint32_t mask;
    int32_t vertex_value, pixel_value;
    uint32_t vertex_pipeline, pixel_pipeline;
    std::vector<std::string> pixel_blocks;
    std::vector<std::string> pipeline_textures;
  } cases[] = {
      {0x131AE,
       128,
       128,
       84,
       668,
       {"PipelineVPMatrix", "PipelineViewport", "PipelineEnvParam", "PipelineColorAdjustment", "PipelineDirectLight",
        "PipelineIBL"},
       {"pre_fog", "pre_shadow", "ssao_map", "plane_reflection_atlas", "irradiance_cube_map", "radiance_cube_map"}},
      {0x531AE,
       128,
       128,
       84,
       668,
       {"PipelineVPMatrix", "PipelineViewport", "PipelineEnvParam", "PipelineColorAdjustment", "PipelineDirectLight",
        "PipelineIBL", "PipelineThreeChannelSHParams"},
       {"pre_fog", "pre_shadow", "ssao_map", "plane_reflection_atlas", "radiance_cube_map"}},
      {0x10100,
       128,
       128,
       84,
       108,
       {"PipelineVPMatrix", "PipelineViewport", "PipelineEnvParam", "PipelineColorAdjustment"},
       {"ssao_map", "plane_reflection_atlas"}},
      {0,
       104,
       104,
       64,
       84,
       {"PipelineVPMatrix", "PipelineViewport", "PipelineEnvParam", "PipelineColorAdjustment"},
       {}},
      {0, 104, 40, 64, 0, {}, {}},
  };
  const char* const attributes[] = {"vertex_attrib",  "m_a_normal",   "m_a_tangent", "m_a_texcoord_0",
                                    "m_a_texcoord_1", "m_boneweight", "m_boneindex"};
  for (int t = 0; t < 5; ++t) {
    const Case& c = cases[t];
    const RendererTechniqueDesc* desc = FindTechniqueRoute(kTechniqueLibrarySkeletonPbr, *kPbrProIds[t]);
    ASSERT_NE(desc, nullptr);
    SCOPED_TRACE(desc->name);
    EXPECT_EQ(FindTechniqueRoute(kTechniqueLibraryRenderer, *kPbrProIds[t]), nullptr);
    EXPECT_EQ(desc->pipeline_feature_mask, c.mask);
    EXPECT_EQ(desc->sampler_preset, 3);
    EXPECT_EQ(desc->vertex_stage->tag, c.vertex_value);
    EXPECT_EQ(desc->pixel_stage->tag, c.pixel_value);
    EXPECT_EQ(desc->vertex_stage->params.size, kSkinnedPbrVertParams.size);
    EXPECT_EQ(desc->vertex_stage->params.members, kSkinnedPbrVertParams.members);
    EXPECT_EQ(desc->pixel_stage->params.members, kSkinnedPbrMaterialParams.members);
    EXPECT_EQ(desc->pixel_stage->textures.slots, kSkinnedPbrMaterialTextures.slots);
    EXPECT_EQ(desc->vertex_stage->pipeline_params.size, c.vertex_pipeline);
    EXPECT_EQ(desc->pixel_stage->pipeline_params.size, c.pixel_pipeline);
    for (const GeneratedParamBlockDesc* block :
         {&desc->vertex_stage->pipeline_params, &desc->pixel_stage->pipeline_params}) {
      uint32_t bad = 0;
      EXPECT_TRUE(CheckStd140Block(*block, &bad)) << "member " << bad;
    }
    std::vector<std::string> blocks;
    for (uint32_t m = 0; m < desc->pixel_stage->pipeline_params.count; ++m) {
      const GeneratedParamMember& member = desc->pixel_stage->pipeline_params.members[m];
      if (member.type == kGeneratedBlockReference) blocks.push_back(member.block_name);
    }
    EXPECT_EQ(blocks, c.pixel_blocks);
    std::vector<std::string> textures;
    for (uint32_t i = 0; i < desc->pixel_stage->pipeline_textures.count; ++i) {
      EXPECT_EQ(desc->pixel_stage->pipeline_textures.slots[i].binding, static_cast<int32_t>(i));
      textures.push_back(desc->pixel_stage->pipeline_textures.slots[i].sampler_name);
    }
    EXPECT_EQ(textures, c.pipeline_textures);

    ASSERT_NE(Use(*kPbrProIds[t]), 0u);
    ASSERT_EQ(desc->vertex_stage->attribute_count, 7u);
    for (uint32_t a = 0; a < 7; ++a) {
      EXPECT_STREQ(desc->vertex_stage->attributes[a].name, attributes[a]);
      const GLint location = glGetAttribLocation(program_, attributes[a]);
      if (location >= 0) {
        EXPECT_EQ(static_cast<uint32_t>(location), a) << attributes[a];
      }
    }
    EXPECT_EQ(glGetUniformBlockIndex(program_, "PipelineSHParams"), GL_INVALID_INDEX);
    const GLuint palette = glGetUniformBlockIndex(program_, "m_BoneMatrixBlock");
    ASSERT_NE(palette, GL_INVALID_INDEX);
    GLint size = 0;
    glGetActiveUniformBlockiv(program_, palette, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    EXPECT_EQ(size, 16000);
    // The blocks the pipeline fills, at the sizes of their layouts.
    for (const char* block : {"PipelineIBL", "PipelineColorAdjustment", "PipelineThreeChannelSHParams"}) {
      const GLuint index = glGetUniformBlockIndex(program_, block);
      const bool declared =
          std::find(c.pixel_blocks.begin(), c.pixel_blocks.end(), std::string(block)) != c.pixel_blocks.end();
      EXPECT_EQ(index != GL_INVALID_INDEX, declared) << block;
      if (index == GL_INVALID_INDEX) continue;
      glGetActiveUniformBlockiv(program_, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
      EXPECT_EQ(size, std::string(block) == "PipelineIBL"               ? 80
                      : std::string(block) == "PipelineColorAdjustment" ? 16
                                                                        : 144)
          << block;
    }
  }
}

// Without the radiance map the environment adds the flat colours with
// their energies, the ambient part occluded, whatever the albedo and
// metalness; the clear coat adds the background colour; neither cube map
// is read (both are white here).
TEST_F(PbrProGlTest, EnvironmentWithoutTheRadianceMapIsFlat) {
  const float ambient[3] = {0.2f, 0.3f, 0.1f};
  const float ambient_energy[3] = {1.0f, 0.5f, 2.0f};
  const float bg[3] = {0.1f, 0.2f, 0.3f};
  const float bg_energy[3] = {2.0f, 1.0f, 0.5f};
  struct Case {
    const char* what;
    std::vector<uint8_t> base;
    float metallic, occlusion_strength;
    uint8_t occlusion;
    float clear_coat;
  } cases[] = {
      {"white dielectric", {255, 255, 255, 255}, 0.0f, 1.0f, 255, 0.0f},
      {"coloured metal", {50, 120, 230, 255}, 1.0f, 1.0f, 255, 0.0f},
      {"occluded by half", {255, 255, 255, 255}, 0.0f, 1.0f, 128, 0.0f},
      {"occlusion at strength 0", {255, 255, 255, 255}, 0.0f, 0.0f, 0, 0.0f},
      {"clear coat 0.5", {255, 255, 255, 255}, 0.5f, 1.0f, 255, 0.5f},
  };
  for (uint64_t id : {renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS,
                      renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSLIGHTPS}) {
    ASSERT_NE(Use(id), 0u);
    const bool irradiance_cube = id == renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS;
    DarkLitPass(irradiance_cube);
    if (irradiance_cube) Cube("irradiance_cube_map", 9, {{255, 255, 255, 255}});
    Cube("radiance_cube_map", 10, {{255, 255, 255, 255}});
    Env(ambient, ambient_energy, bg, bg_energy, 1.0f, false);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Material(c.base, c.metallic, 0.5f, c.occlusion_strength, c.occlusion);
      Vec4("material", 0, 0, c.clear_coat, 0);
      DrawFront();
      const double ao = 1.0 + c.occlusion_strength * (c.occlusion / 255.0 - 1.0);
      double rgb[3];
      for (int i = 0; i < 3; ++i)
        rgb[i] = bg[i] * bg_energy[i] + ambient[i] * ambient_energy[i] * ao + bg[i] * c.clear_coat;
      gl_test::ExpectPixelNear(Centre(), rgb[0], rgb[1], rgb[2], 1.0, 2);
    }
  }
}

// With the radiance map, a metal reflects the radiance tinted by its albedo
// and has no diffuse part; a dielectric reflects 0.04 of it and diffuses
// 0.96 of the albedo times the irradiance. Radiance red, irradiance green;
// at roughness 1 the reflection is halved (1 / (r2 + 1)).
TEST_F(PbrProGlTest, MetalAndDielectricSplitSpecularAndDiffuse) {
  struct Case {
    float metallic;
    double specular, diffuse;  // specular and diffuse colour of the 0.6 albedo
  } cases[] = {{1.0f, 0.6, 0.0}, {0.0f, 0.04, 0.96 * 0.6}, {0.5f, 0.32, 0.48 * 0.6}};
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS), 0u);
  DarkLitPass(true);
  const float zero[3] = {0, 0, 0};
  const float one[3] = {1, 1, 1};
  Env(zero, one, zero, one, 1.0f, true);
  Cube("irradiance_cube_map", 9, {{0, 255, 0, 255}});
  Cube("radiance_cube_map", 10, {{255, 0, 0, 255}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metallic);
    Material({153, 153, 153, 255}, c.metallic, 1.0f);
    DrawFront();
    gl_test::ExpectPixelNear(Centre(), 0.5 * c.specular, c.diffuse, 0.0, 1.0, 2);
  }
}

// The roughness picks the radiance level: (mip count - 1) p (2 - p), so
// level 0 at p = 0, the last level at p = 1, level 2 of 4 at p = 0.4
// (lod 1.92); with one level there is only level 0. The clear coat reads
// level 0 whatever the roughness. Metal with a white albedo: the red
// channel is the level's value over r2 + 1.
TEST_F(PbrProGlTest, RoughnessPicksTheRadianceLevel) {
  const double level[4] = {1.0, 192 / 255.0, 128 / 255.0, 64 / 255.0};
  struct Case {
    float roughness;
    int mip_count;
    float clear_coat;
    double expected;
  } cases[] = {
      {0.0f, 4, 0.0f, level[0] / (1.0 + 6.103515625e-5)},
      {0.4f, 4, 0.0f, level[2] / (1.0 + 0.0256)},
      {1.0f, 4, 0.0f, level[3] / 2.0},
      {1.0f, 1, 0.0f, level[0] / 2.0},
      {1.0f, 4, 0.5f, level[3] / 2.0 + 0.5 * level[0]},
  };
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSLIGHTPS), 0u);
  DarkLitPass(false);
  const float zero[3] = {0, 0, 0};
  const float one[3] = {1, 1, 1};
  Env(zero, one, zero, one, 1.0f, true);
  Cube("radiance_cube_map", 10, {{255, 0, 0, 255}, {192, 0, 0, 255}, {128, 0, 0, 255}, {64, 0, 0, 255}});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "roughness " << c.roughness << ", levels " << c.mip_count);
    Material({255, 255, 255, 255}, 1.0f, c.roughness);
    Ibl(1.0f, c.mip_count);
    Vec4("material", 0, 0, c.clear_coat, 0);
    DrawFront();
    gl_test::ExpectPixelNear(Centre(), c.expected, 0.0, 0.0, 1.0, 2);
  }
}

// The three-channel harmonics at the normal carried through the radiance
// transform: the constant term, the z term for the +z normal (or the y term
// once the transform turns z to y), 3z^2 - 1 for the sixth; negative sums
// give 0; the ambient contribution mixes with the ambient colour. White
// dielectric: the diffuse colour is 0.96.
TEST_F(PbrProGlTest, ThreeChannelHarmonicsGiveTheIrradiance) {
  // z to y: the columns of a rotation about x by -90 degrees.
  const std::vector<float> z_to_y = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  struct Case {
    const char* what;
    int coefficient;
    float value[3];
    std::vector<float> xform;
    float contribution;
    double expected[3];
  } cases[] = {
      {"constant", 0, {0.5f, 0.25f, 0.0f}, SkinIdentity(), 1.0f, {0.48, 0.24, 0.0}},
      {"z term", 2, {0.5f, 0.25f, 0.0f}, SkinIdentity(), 1.0f, {0.48, 0.24, 0.0}},
      {"y term through the transform", 1, {0.5f, 0.25f, 0.0f}, z_to_y, 1.0f, {0.48, 0.24, 0.0}},
      {"z term, turned away", 2, {0.5f, 0.25f, 0.0f}, z_to_y, 1.0f, {0.0, 0.0, 0.0}},
      {"3z^2 - 1", 6, {0.25f, 0.125f, 0.0f}, SkinIdentity(), 1.0f, {0.48, 0.24, 0.0}},
      {"negative", 0, {-0.5f, 0.25f, 0.0f}, SkinIdentity(), 1.0f, {0.0, 0.24, 0.0}},
      {"half contribution", 0, {0.5f, 0.25f, 0.0f}, SkinIdentity(), 0.5f, {0.24 + 0.1, 0.12 + 0.1, 0.1}},
  };
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSLIGHTPS), 0u);
  DarkLitPass(false);
  const float ambient[3] = {0.2f, 0.2f, 0.2f};
  const float zero[3] = {0, 0, 0};
  const float one[3] = {1, 1, 1};
  Env(ambient, one, zero, one, 1.0f, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> sh(36, 0.0f);
    for (int i = 0; i < 3; ++i) sh[c.coefficient * 4 + i] = c.value[i];
    Block("PipelineThreeChannelSHParams", sh);
    Ibl(c.contribution, 1, c.xform);
    DrawFront();
    gl_test::ExpectPixelNear(Centre(), c.expected[0], c.expected[1], c.expected[2], 1.0, 2);
  }
}

// The main, auxiliary and point lights: diffuse on the diffuse colour,
// specular on the specular colour only where the light's switch is on,
// none from lights switched off, beyond the auxiliary count, or at the
// point light's radius; the shadow darkens the main light alone; the
// reflection multiplier scales the specular. Roughness 1, albedo 0.6.
TEST_F(PbrProGlTest, DirectLights) {
  const PbrVec down = {0, 0, -1};
  const PbrVec up = {0, 0, 1};
  const double term = PbrSpecularTerm(up);
  struct Case {
    const char* what;
    float metallic;
    float main_on, main_k;
    float shadow;  // shadow_color.w; the shadow texel is black, the colour 0.5
    int aux_count;
    float aux_on, aux_k;
    int omni_count, omni_index;
    float inverse_radius, omni_k;
    float multiplier;
    double expected;
  } cases[] = {
      {"main, dielectric, specular off", 0, 0, 0, 0, 0, -1, 0, 0, 0, 1, 0, 1, 0.5 * 0.576},
      {"main, metal, specular off", 1, 0, 0, 0, 0, -1, 0, 0, 0, 1, 0, 1, 0.0},
      {"main, metal, specular on", 1, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 1, 0.5 * term * 0.6},
      {"main, metal, multiplier 0.5", 1, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0.5f, 0.25 * term * 0.6},
      {"main off", 1, -1, 1, 0, 0, -1, 0, 0, 0, 1, 0, 1, 0.0},
      {"main, shadowed", 0, 0, 0, 1, 0, -1, 0, 0, 0, 1, 0, 1, 0.25 * 0.576},
      {"auxiliary", 0, -1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0.5 * 0.576},
      {"auxiliary, metal, specular on", 1, -1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0.5 * term * 0.6},
      {"auxiliary beyond the count", 0, -1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0.0},
      {"auxiliary off", 0, -1, 0, 0, 1, -1, 0, 0, 0, 1, 0, 1, 0.0},
      {"point at half its radius", 0, -1, 0, 0, 0, -1, 0, 1, 3, 1, 0, 1, 0.25 * 0.576},
      {"point at its radius", 0, -1, 0, 0, 0, -1, 0, 1, 3, 2, 0, 1, 0.0},
      {"point index past the table", 0, -1, 0, 0, 0, -1, 0, 1, 9, 1, 0, 1, 0.25 * 0.576},
      {"point, metal, specular on", 1, -1, 0, 0, 0, -1, 0, 1, 3, 1, 1, 1, 0.25 * term * 0.6},
  };
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS), 0u);
  DarkLitPass(true);
  Texture("pre_shadow", 7, 1, 1, {0, 0, 0, 255}, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Material({153, 153, 153, 255}, c.metallic, 1.0f);
    const float zero[3] = {0, 0, 0};
    const float one[3] = {1, 1, 1};
    Env(zero, one, zero, one, c.multiplier, false);
    MainLight(down, 0.5f, c.main_k, c.main_on);
    Vec4("shadow_color", 0.5f, 0.5f, 0.5f, c.shadow);
    // Auxiliary light 0 travels down with colour 0.5; 1 and 2 would add
    // white light if they were read.
    std::vector<float> aux(48, 0.0f);
    for (int i = 0; i < 3; ++i) {
      aux[i * 16 + 6] = -1.0f;
      aux[i * 16 + 8] = aux[i * 16 + 9] = aux[i * 16 + 10] = i == 0 ? 0.5f : 1.0f;
      aux[i * 16 + 14] = c.aux_k;
      aux[i * 16 + 15] = i == 0 ? c.aux_on : 0.0f;
    }
    glUniformMatrix4fv(Location("auxilDirectLightData"), 3, GL_FALSE, aux.data());
    Int("auxil_lights_count", c.aux_count);
    // Point light 3 sits 0.5 above the read fragment, colour 1, exponent
    // 2: at half its radius it gives a quarter. The others are white and
    // would show if read.
    std::vector<float> omni(64, 0.0f);
    for (int i = 0; i < 4; ++i) {
      omni[i * 16 + 0] = static_cast<float>(kPbrEye[0]);
      omni[i * 16 + 1] = static_cast<float>(kPbrEye[1]);
      omni[i * 16 + 2] = 0.0f;
      omni[i * 16 + 3] = i == 3 ? c.inverse_radius : 0.1f;
      omni[i * 16 + 7] = 2.0f;
      omni[i * 16 + 8] = omni[i * 16 + 9] = omni[i * 16 + 10] = i == 3 ? 1.0f : 4.0f;
      omni[i * 16 + 14] = c.omni_k;
    }
    glUniformMatrix4fv(Location("ominiLightData"), 4, GL_FALSE, omni.data());
    IntArray("omni_light_indices", {c.omni_index, 0, 0, 0});
    Int("omni_light_count", c.omni_count);
    DrawFront();
    gl_test::ExpectPixelNear(Centre(), c.expected, c.expected, c.expected, 1.0, 2);
  }
}

// Tone mode 4 maps the exposed colour through the filmic curve, clamps it
// and gamma-encodes it; every other mode leaves it as it is. The bloom
// output is the exposed emission through the same mapping, with the stage's
// alpha, not multiplied by it, and switched by useEmissiveForBloom.
TEST_F(PbrProGlTest, ToneMappingAndTheBloomOutput) {
  const double emission[3] = {0.2, 0.4, 0.8};
  struct Case {
    int mode;
    float exposure, bloom;
  } cases[] = {{0, 1.0f, 1.0f}, {1, 1.0f, 1.0f}, {2, 1.5f, 1.0f}, {3, 1.0f, 1.0f},
               {5, 1.0f, 1.0f}, {4, 1.0f, 1.0f}, {4, 3.0f, 1.0f}, {4, 1.0f, 0.0f}};
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS), 0u);
  ASSERT_NO_FATAL_FAILURE(SecondTarget());
  DarkLitPass(true);
  Material({255, 255, 255, 102}, 0.0f, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", exposure " << c.exposure);
    Tone(c.exposure, 1.0f, c.mode);
    Vec4("m_u_EmissiveFactor", 0.2f, 0.4f, 0.8f, 0);
    Float("useEmissiveForBloom", c.bloom);
    DrawFront();
    double rgb[3];
    for (int i = 0; i < 3; ++i) rgb[i] = c.mode == 4 ? PbrAces(emission[i] * c.exposure) : emission[i] * c.exposure;
    gl_test::ExpectPixelNear(Centre(), rgb[0], rgb[1], rgb[2], 0.4, 2);
    gl_test::ExpectPixelNear(SecondCentre(), rgb[0] * c.bloom, rgb[1] * c.bloom, rgb[2] * c.bloom, 0.4, 2);
  }
}

// The unlit pass: emission plus the albedo times the occlusion, alpha from
// the material, the generating reflection fading it with the height; the
// bloom output is the emission at the exposure without tone mapping, even
// in mode 4.
TEST_F(PbrProGlTest, UnlitPassAddsEmissionToTheOccludedAlbedo) {
  struct Case {
    const char* what;
    uint8_t ssao;
    float emission;
    int mode;
    float exposure;
    float reflection_mode;  // plane_reflection_config.x
    double alpha;
  } cases[] = {
      {"plain", 255, 0.0f, 0, 1.0f, 0.5f, 0.4},
      {"occluded by half", 128, 0.0f, 0, 1.0f, 0.5f, 0.4},
      {"emission", 255, 0.25f, 0, 2.0f, 0.5f, 0.4},
      {"mode 4 bloom not mapped", 255, 0.25f, 4, 2.0f, 0.5f, 0.4},
      {"generating, 0.51 up", 255, 0.0f, 0, 1.0f, 0.0f, 0.4 * 0.49 * 0.8},
  };
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSLIGHTUNLIT), 0u);
  ASSERT_NO_FATAL_FAILURE(SecondTarget());
  Camera();
  Palette({});
  SkinConstants(0.0f);
  Mat4("world_transform", SkinTranslation(0, 0, -0.5f).data());
  Block("PipelineEnvParam", std::vector<float>(20, 0.0f));
  Material({100, 150, 200, 102}, 0.0f, 1.0f);
  OptFloat("plane_reflection_base_z", 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tone(c.exposure, 1.0f, c.mode);
    Texture("ssao_map", 6, 1, 1, {c.ssao, c.ssao, c.ssao, 255}, false);
    Vec4("m_u_EmissiveFactor", c.emission, 0, 0, 0);
    // Generating: the strip at eye depth -0.5 over a plane at 0 with a
    // height range of 0.99 (+0.01) is 0.5 + 0.01 up, leaving 0.49.
    Vec4("plane_reflection_config", c.reflection_mode, 0, 0.99f, 0);
    glUniform2f(Location("reflection_general_param"), 1.0f, 0.8f);
    Float("useEmissiveForBloom", 1.0f);
    DrawFront();
    const double s = c.ssao / 255.0;
    gl_test::ExpectPixelNear(Centre(), c.emission + 100 / 255.0 * s, 150 / 255.0 * s, 200 / 255.0 * s, c.alpha, 2);
    gl_test::ExpectPixelNear(SecondCentre(), c.emission * c.exposure, 0.0, 0.0, c.alpha, 2);
  }
}

// The depth passes: the pre-pass packs z / w (0.5 to 0.498039 in each
// channel) with mask_type in alpha and writes the eye normal to
// NormalColor; the shadow pass remaps the clip depth to 2 z - w, so z -0.5
// is clipped where the pre-pass keeps it.
TEST_F(PbrProGlTest, DepthPasses) {
  ASSERT_NE(Use(renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSPREZ), 0u);
  ASSERT_NO_FATAL_FAILURE(SecondTarget());
  Camera();
  Palette({});
  SkinConstants(0.0f);
  Block("PipelineEnvParam", std::vector<float>(20, 0.0f));
  Block("PipelineDepthMapParam", {0.0f, 1.0f, 0.0f, 0.0f});
  Float("mask_type", 0.6f);
  Mat4("world_transform", SkinTranslation(0, 0, 0.5f).data());
  DrawFront();
  gl_test::ExpectPixelNear(Centre(), 0.498039, 0.498039, 0.498039, 0.6);
  gl_test::ExpectPixelNear(SecondCentre(), 0.5, 0.5, 1.0, 0.0);

  GLuint query = 0;
  glGenQueries(1, &query);
  struct Case {
    uint64_t id;
    float z;
    bool drawn;
  } cases[] = {{renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSSHADOW, 0.75f, true},
               {renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSSHADOW, -0.5f, false},
               {renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSPREZ, -0.5f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    ASSERT_NE(Use(c.id), 0u);
    Camera();
    Palette({});
    SkinConstants(0.0f);
    if (c.id == renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSPREZ) {
      Block("PipelineEnvParam", std::vector<float>(20, 0.0f));
      Float("mask_type", 0.0f);
    }
    Block("PipelineDepthMapParam", {0.0f, 0.0f, 0.0f, 0.0f});
    Mat4("world_transform", SkinTranslation(0, 0, c.z).data());
    glBeginQuery(GL_ANY_SAMPLES_PASSED, query);
    DrawFront();
    glEndQuery(GL_ANY_SAMPLES_PASSED);
    GLuint passed = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &passed);
    EXPECT_EQ(passed != 0, c.drawn);
  }
  glDeleteQueries(1, &query);
}

// Skinning in the colour and depth stages: bone 1 moves the strip over
// [0.5, 1] left by 0.5, weights summing to 0.5 halve it; a bone index past
// the palette reads its last matrix (moved like bone 1), a negative one the
// first (the identity).
TEST_F(PbrProGlTest, BoneIndicesStayInThePalette) {
  const float right[3] = {1, 0, 0};
  struct Case {
    const char* what;
    std::vector<float> index, weight;
    const char* covered;
  } cases[] = {
      {"identity bone", {0, 0, 0, 0}, {1, 0, 0, 0}, "......##"},
      {"second bone", {0, 1, 0, 0}, {0, 1, 0, 0}, "....##.."},
      {"weights 0.5", {0, 2, 0, 0}, {0.25f, 0.25f, 0, 0}, ".....#.."},
      {"index past the palette", {300, 0, 0, 0}, {1, 0, 0, 0}, "....##.."},
      {"negative index", {-5, 0, 0, 0}, {1, 0, 0, 0}, "......##"},
  };
  for (uint64_t id : {renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS,
                      renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSPREZ}) {
    const bool colour = id == renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS;
    SCOPED_TRACE(colour ? "colour pass" : "pre-pass");
    ASSERT_NE(Use(id), 0u);
    if (colour) {
      DarkLitPass(true);
      Material({255, 255, 255, 255}, 0.0f, 1.0f);
      Mat4("world_transform", kDrawFixtureIdentity);
    } else {
      Camera();
      SkinConstants(0.0f);
      Block("PipelineEnvParam", std::vector<float>(20, 0.0f));
      Block("PipelineDepthMapParam", {0.0f, 0.0f, 0.0f, 0.0f});
      Mat4("world_transform", kDrawFixtureIdentity);
      Float("mask_type", 1.0f);
    }
    Palette({{1, SkinTranslation(-0.5f, 0, 0)}, {249, SkinTranslation(-0.5f, 0, 0)}});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      DrawStrip(0.5f, 1.0f, c.index, c.weight, right);
      EXPECT_EQ(CoveredColumns(), c.covered);
    }
  }
}

}  // namespace
}  // namespace vitrel
