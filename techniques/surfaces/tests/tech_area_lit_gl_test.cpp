// The lit area techniques drawn on a headless OpenGL ES 3 context with
// ambient light only (white, energy 1, no direct light, no fog, no
// occlusion), so the output is the material's albedo plus its emission:
// colour and bloom, texel x colour with the threshold and the scroll, and
// the two-texture blend whose alpha is the far-fade factor.
#include <GLES3/gl3.h>
#include <math.h>

#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "techniques/tests/technique_draw_fixture.h"

namespace vitrel {
namespace {

using gl_test::DrawStream;
using gl_test::ExpectPixelNear;

std::vector<DrawStream> AlQuad(float u, float v) {
  return {{"vertex_attrib", 3, {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0}}, {"m_texcoord", 2, {u, v, u, v, u, v, u, v}}};
}

class AreaLitGlTest : public gl_test::TechniqueDrawTest {
 protected:
  void TearDown() override {
    if (blocks_[0] != 0) glDeleteBuffers(kBlocks, blocks_);
    gl_test::TechniqueDrawTest::TearDown();
  }

  // The technique's program with the pipeline blocks and inputs of an
  // ambient-only frame, or with `direct_light` one white directional light
  // shining along -x and no ambient light.
  void UseLit(uint64_t id, bool direct_light = false) {
    ASSERT_NE(Use(id), 0u);
    std::vector<float> vp(64, 0.0f);
    for (int m = 0; m < 4; ++m)
      for (int i = 0; i < 4; ++i) vp[static_cast<size_t>(m * 16 + i * 5)] = 1.0f;
    std::vector<float> viewport(8, 0.0f), sh(52, 0.0f), env(20, 0.0f), direct(16, 0.0f);
    const float ambient = direct_light ? 0.0f : 1.0f;
    env[0] = env[1] = env[2] = ambient;  // ambient colour
    env[8] = env[9] = env[10] = 1.0f;    // ambient energy
    if (direct_light) {
      direct[4] = -1.0f;                          // direction
      direct[8] = direct[9] = direct[10] = 1.0f;  // colour
    } else {
      direct[15] = -0.6f;  // direct light off
    }
    const char* names[kBlocks] = {"PipelineVPMatrix", "PipelineViewport", "PipelineSHParams", "PipelineEnvParam",
                                  "PipelineDirectLight"};
    const std::vector<float>* data[kBlocks] = {&vp, &viewport, &sh, &env, &direct};
    glGenBuffers(kBlocks, blocks_);
    for (GLuint i = 0; i < kBlocks; ++i) {
      const GLuint index = glGetUniformBlockIndex(program_, names[i]);
      if (index == GL_INVALID_INDEX) continue;  // a stage that does not read it
      glUniformBlockBinding(program_, index, i);
      glBindBuffer(GL_UNIFORM_BUFFER, blocks_[i]);
      glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(data[i]->size() * sizeof(float)), data[i]->data(),
                   GL_DYNAMIC_DRAW);
      glBindBufferBase(GL_UNIFORM_BUFFER, i, blocks_[i]);
    }
    Mat4("world_transform", gl_test::kDrawFixtureIdentity);
    Vec4("plane_reflection_config", 0.5f, 0, 0, 0);  // neither reflection mode
    Float("radiance_ambient_contribution", 0.0f);
    Vec4("shadow_color", 0, 0, 0, 0);
    Texture("pre_fog", 0, 1, 1, {0, 0, 0, 255}, false);
    Texture("pre_shadow", 1, 1, 1, {255, 255, 255, 255}, false);
    Texture("ssao_map", 2, 1, 1, {255, 255, 255, 255}, false);
    Texture("plane_reflection_atlas", 3, 1, 1, {255, 255, 255, 255}, false);
    Optional4("m_far_fade_anchor", 0, 0, 0, 0);
    Optional4("m_far_fade_vec", 0, 0, 0, 0);
    Optional4("m_far_fade_param", 300, 600, 1, 0);
    Optional4("m_far_fade_color_param", 300, 600, 1, 0);
    Optional4("m_far_fade_color", 0, 0, 0, 0);
    const GLint bloom = glGetUniformLocation(program_, "useEmissiveForBloom");
    if (bloom >= 0) glUniform1f(bloom, 1.0f);
    const GLint general = glGetUniformLocation(program_, "reflection_general_param");
    if (general >= 0) glUniform2f(general, 1.0f, 0.0f);
  }
  void Optional4(const char* name, float x, float y, float z, float w) {
    const GLint location = glGetUniformLocation(program_, name);
    if (location >= 0) glUniform4f(location, x, y, z, w);
  }
  void Vec2Uniform(const char* name, float x, float y) { glUniform2f(Location(name), x, y); }

  static constexpr GLsizei kBlocks = 5;
  GLuint blocks_[kBlocks] = {};
};

TEST_F(AreaLitGlTest, ColourIsAlbedoWithBloomAsEmission) {
  ASSERT_NO_FATAL_FAILURE(UseLit(renderer_tech::TECH_COLOR_LIGHT_PASSLIGHTPS));
  Vec4("m_g_color", 0.2f, 0.4f, 0.6f, 0.5f);
  Vec4("m_g_bloomColor", 0.0f, 0.0f, 0.0f, 0.0f);
  DrawQuad("vertex_attrib");
  ExpectPixelNear(Centre(), 0.2, 0.4, 0.6, 0.5, 2);
  Vec4("m_g_bloomColor", 0.3f, 0.1f, 0.0f, 0.0f);
  DrawQuad("vertex_attrib");
  ExpectPixelNear(Centre(), 0.5, 0.5, 0.6, 0.5, 2);
  // An alpha fade: every corner lies sqrt(2) from the anchor, factor 1 - sqrt(2) / ramp end = 0.625.
  Optional4("m_far_fade_anchor", 0, 0, 0, 1);
  Optional4("m_far_fade_param", 0, 2.0f * 1.41421356f / 0.75f, 1, 0);
  Vec4("m_g_bloomColor", 0.0f, 0.0f, 0.0f, 0.0f);
  DrawQuad("vertex_attrib");
  ExpectPixelNear(Centre(), 0.2, 0.4, 0.6, 0.5 * (1.0 - 1.41421356 / (2.0 * 1.41421356 / 0.75)), 2);
}

TEST_F(AreaLitGlTest, ModulateScrollsAndDiscardsAtTheThreshold) {
  ASSERT_NO_FATAL_FAILURE(UseLit(renderer_tech::TECH_TEX_COMMON_LIGHT_PASSLIGHTPS));
  Texture("m_g_texSampler", 4, 2, 1, {200, 100, 50, 255, 0, 255, 0, 128}, false);
  Vec4("m_g_color", 0.5f, 1.0f, 1.0f, 1.0f);
  const struct {
    const char* name;
    float speed_u;
    float discard;
    double expected[4];
  } cases[] = {
      {"left texel", 0.0f, 0.0f, {100 / 255.0, 100 / 255.0, 50 / 255.0, 1.0}},
      {"scrolled onto the right texel", 0.5f, 0.0f, {0.0, 1.0, 0.0, 128 / 255.0}},
      {"alpha equal to the threshold is discarded", 0.5f, 128 / 255.0f, {0.25, 0.25, 0.25, 0.25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vec2Uniform("m_texspeed", c.speed_u, 0.0f);
    Float("m_g_discardAlpha", c.discard);
    Draw(AlQuad(0.25f, 0.5f));
    ExpectPixelNear(Centre(), c.expected[0], c.expected[1], c.expected[2], c.expected[3], 2);
  }
}

TEST_F(AreaLitGlTest, DoubleTextureAlphaIsTheFarFadeFactor) {
  ASSERT_NO_FATAL_FAILURE(UseLit(renderer_tech::TECH_DOUBLE_TEX_COMMON_LIGHT_PASSLIGHTPS));
  Texture("m_g_texSampler", 4, 1, 1, {255, 0, 0, 64}, false);
  Texture("m_g_texSampler2", 5, 1, 1, {0, 0, 255, 255}, false);
  Vec2Uniform("m_g_bkTextureScale", 1.0f, 1.0f);
  Float("m_g_useExtraCoord", 0.0f);
  Float("m_g_useExtraMixFactor", 1.0f);
  Float("m_g_gradientAlpha", 0.25f);
  Draw(AlQuad(0.5f, 0.5f));
  ExpectPixelNear(Centre(), 0.25, 0.0, 0.75, 1.0, 2);
  // The alpha fade all the way out: the surface becomes transparent (unlike
  // the unlit pipeline variant, which stays opaque).
  Optional4("m_far_fade_anchor", 0, 0, 0, 1);
  Optional4("m_far_fade_param", 0, 0, 0, 0);
  Draw(AlQuad(0.5f, 0.5f));
  EXPECT_EQ(Centre().a, 0);
}

TEST_F(AreaLitGlTest, PolygonBatchPicksItsPaletteEntryWithinTheTable) {
  ASSERT_NO_FATAL_FAILURE(UseLit(renderer_tech::TECH_COLOR_LIGHT_POLYGON_BATCH_PASSLIGHTPS));
  std::vector<float> colors, blooms, fades;
  for (int i = 0; i < 64; ++i) {
    colors.insert(colors.end(), {i / 63.0f, 1.0f - i / 63.0f, 0.25f, 0.5f});
    blooms.insert(blooms.end(), {0.0f, 0.0f, 0.5f, 0.0f});
    fades.insert(fades.end(), {0.0f, 0.0f, 1.0f, 1.0f});
  }
  Vec4Array("m_colors", colors);
  Vec4Array("m_bloomColors", blooms);
  Vec4Array("m_far_fade_colors", fades);
  IntArray("m_far_fade_color_enables", std::vector<int>(64, 0));
  const struct {
    const char* name;
    float w;
    int entry;
    float bloom;
  } cases[] = {{"rounded half up", 2.5f, 3, 0.0f},
               {"above the table: the last entry", 200.0f, 63, 0.0f},
               {"below: the first", -4.0f, 0, 0.0f},
               {"bloom adds the entry's bloom colour", 10.0f, 10, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Float("m_g_useBloom", c.bloom);
    DrawQuad("vertex_attrib", 0.0f, 4, c.w);
    ExpectPixelNear(Centre(), c.entry / 63.0, 1.0 - c.entry / 63.0, 0.25 + 0.5 * c.bloom, 0.5, 2);
  }
}

// Per-pixel light with the ripple normal: white light along x, so the
// output is the colour times the normal's x.
TEST_F(AreaLitGlTest, WaterRippleTiltsTheNormalTheLightSees) {
  ASSERT_NO_FATAL_FAILURE(UseLit(renderer_tech::TECH_COLOR_WATER_LIGHT_RIPPLE_PASSLIGHTPS, true));
  Float("m_g_distToUVRatio", 1.0f);
  Vec2Uniform("m_g_originBaseUV", 0.0f, 0.0f);
  Float("m_g_rainSpeedRatio", 1.0f);
  Float("m_g_rippleNormal", 1.0f);
  Float("m_g_waterwavetime", 0.0f);
  Vec4("m_g_color", 0.4f, 0.6f, 0.8f, 0.5f);
  // Full ring along +x, drop offset 14/255: near the wave's crest.
  Texture("m_g_rippleTex", 4, 1, 1, {255, 255, 128, 14}, false);
  const double drop = 14 / 255.0;
  const double layer = (1.0 - drop) * sin(drop * 9.0 * 3.14159) * 0.35;  // per full layer, along x
  const struct {
    const char* name;
    float intensity;
    double tilt;  // the summed ripple along x
  } cases[] = {{"no rain: flat, unlit by a light along x", 0.0f, 0.0}, {"full rain: four layers", 1.0f, 4 * layer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Float("m_g_rainIntensity", c.intensity);
    DrawQuad("vertex_attrib");
    const double f = c.tilt / sqrt(c.tilt * c.tilt + 1.0);
    ExpectPixelNear(Centre(), 0.4 * f, 0.6 * f, 0.8 * f, 0.5, 2);
  }
}

// The blur's reflection: read at the plane coordinate moved by the offset
// and by the noise, which is strongest where the reflection is weak.
TEST_F(AreaLitGlTest, BlurMovesTheReflectionCoordinate) {
  ASSERT_NO_FATAL_FAILURE(UseLit(renderer_tech::TECH_COLOR_LIGHT_BLUR_PASSLIGHTPS));
  Texture("m_g_texSampler", 4, 1, 1, {255, 255, 255, 255}, false);
  Vec4("m_g_color", 0.0f, 0.0f, 1.0f, 1.0f);
  Vec4("m_g_bloomColor", 0.0f, 0.0f, 0.0f, 0.0f);
  Float("m_g_discardAlpha", -1.0f);
  Vec2Uniform("m_texspeed", 0.0f, 0.0f);
  // Use mode, full mix weight: the reflection mixes in by its alpha 128/255.
  Vec4("plane_reflection_config", 0.8f, 1.0f, 0.0f, 0.0f);
  Float("plane_reflection_base_z", 0.0f);
  Texture("plane_reflection_atlas", 3, 2, 1, {0, 255, 0, 128, 255, 0, 0, 128}, false);
  // Noise texel x -1 (r = 0).
  Texture("m_g_noiseTexture", 5, 1, 1, {0, 128, 128, 255}, false);
  const double k = 128 / 255.0;
  const struct {
    const char* name;
    float offset_x;
    float noise;  // m_fadingParam.x
    bool green;   // the left atlas texel was read
  } cases[] = {
      {"no offset, no noise: the centre reads the right texel", 0.0f, 0.0f, false},
      {"the offset moves it to the left texel", -0.3f, 0.0f, true},
      {"the noise moves it to the left texel", 0.0f, 0.5f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vec4("m_g_offset", c.offset_x, 0.0f, 0.0f, 0.0f);
    Vec4("m_fadingParam", c.noise, 1.0f, 1.0f, 0.0f);
    Draw(AlQuad(0.5f, 0.5f));
    ExpectPixelNear(Centre(), c.green ? 0.0 : k, c.green ? k : 0.0, 1.0 - k, 1.0, 2);
  }
}

// The lit area's depth passes: the pre-pass packs the plane's depth, lowered
// by the depth map's offset, with the renderer's mask in alpha; the shadow member draws too.
TEST_F(AreaLitGlTest, PrePassPacksThePlanesDepthAndTheShadowMemberDraws) {
  constexpr float kAreaMask = 128.0f / 255.0f;
  const struct {
    const char* what;
    float z;
    float z_offset;
    double depth;
  } cases[] = {
      {"plane at 0.4", 0.4f, 0.0f, 0.4},
      {"lowered by the offset", 0.7f, 0.25f, 0.45},
      {"behind the eye clamps to 0", -0.2f, 0.0f, 0.0},
  };
  GLuint area_blocks[2] = {};
  glGenBuffers(2, area_blocks);
  // Identity view and projection, the depth map's offset, no far fade.
  auto use_depth_pass = [&](uint64_t id, float z_offset) {
    ASSERT_NE(Use(id), 0u);
    std::vector<float> vp(64, 0.0f);
    for (int m = 0; m < 4; ++m)
      for (int i = 0; i < 4; ++i) vp[static_cast<size_t>(m * 16 + i * 5)] = 1.0f;
    const std::vector<float> depth_map = {z_offset, 0.0f, 0.0f, 0.0f};
    const char* names[2] = {"PipelineVPMatrix", "PipelineDepthMapParam"};
    const std::vector<float>* data[2] = {&vp, &depth_map};
    for (GLuint i = 0; i < 2; ++i) {
      const GLuint index = glGetUniformBlockIndex(program_, names[i]);
      ASSERT_NE(index, GL_INVALID_INDEX) << names[i];
      glUniformBlockBinding(program_, index, i);
      glBindBuffer(GL_UNIFORM_BUFFER, area_blocks[i]);
      glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(data[i]->size() * sizeof(float)), data[i]->data(),
                   GL_DYNAMIC_DRAW);
      glBindBufferBase(GL_UNIFORM_BUFFER, i, area_blocks[i]);
    }
    Mat4("world_transform", gl_test::kDrawFixtureIdentity);
    Optional4("m_far_fade_param", 300, 600, 1, 0);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(use_depth_pass(renderer_tech::TECH_COLOR_LIGHT_PASSPREZ, c.z_offset));
    glUniform1f(glGetUniformLocation(program_, "mask_type"), kAreaMask);
    DrawQuad("vertex_attrib", c.z);
    const DrawPixel px = Centre();
    EXPECT_EQ(px.a, 128);
    const double d = px.b / 255.0 + px.g / 65025.0 + px.r / 16581375.0;
    EXPECT_NEAR(d, c.depth, 2.0 / 65025.0);
  }
  ASSERT_NO_FATAL_FAILURE(use_depth_pass(renderer_tech::TECH_COLOR_LIGHT_PASSSHADOW, 0.0f));
  DrawQuad("vertex_attrib", 0.5f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteBuffers(2, area_blocks);
}

}  // namespace
}  // namespace vitrel
