// The textured area techniques drawn on a headless OpenGL ES 3 context:
// texel x colour with its alpha threshold and coordinate transform, the
// two-texture blend with its switches, and the depth pre-pass.
#include <GLES3/gl3.h>

#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "techniques/tests/technique_draw_fixture.h"

namespace vitrel {
namespace {

using gl_test::DrawStream;
using gl_test::ExpectPixelNear;

// The full-screen quad at height z with texture coordinates (u, v)
// everywhere.
std::vector<DrawStream> AtQuad(float u, float v, float z = 0.0f) {
  return {{"vertex_attrib", 3, {-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z}}, {"m_texcoord", 2, {u, v, u, v, u, v, u, v}}};
}

class AreaTextureGlTest : public gl_test::TechniqueDrawTest {
 protected:
  void Vec2Uniform(const char* name, float x, float y) { glUniform2f(Location(name), x, y); }
  // A vec4 the stage may have left out (the compiler drops what a stage
  // never reads).
  void OptionalVec4(const char* name, float x, float y, float z, float w) {
    const GLint location = glGetUniformLocation(program_, name);
    if (location >= 0) glUniform4f(location, x, y, z, w);
  }
  // Far fade off with a clamp range that contains 1.
  void FarFadeOff() {
    OptionalVec4("m_far_fade_anchor", 0, 0, 0, 0);
    OptionalVec4("m_far_fade_vec", 0, 0, 0, 0);
    OptionalVec4("m_far_fade_param", 300, 600, 1, 0);
    OptionalVec4("m_far_fade_color_param", 300, 600, 1, 0);
    OptionalVec4("m_far_fade_color", 0, 0, 0, 0);
  }
};

TEST_F(AreaTextureGlTest, ModulateLowMultipliesTexelAndColourAboveTheThreshold) {
  ASSERT_NE(Use(renderer_tech::TECH_TEX_COMMON_LOW_PASSLIGHTPS), 0u);
  IdentityCamera();
  FarFadeOff();
  // Left texel opaque orange, right texel half transparent green.
  Texture("m_g_texSampler", 0, 2, 1, {200, 100, 50, 255, 0, 255, 0, 128}, false);
  Vec4("m_g_color", 0.5f, 1.0f, 1.0f, 1.0f);
  const struct {
    const char* name;
    float u;
    float speed_u;
    float scale_u;
    float discard;
    double expected[4];  // the clear colour 0.25 when discarded
  } cases[] = {
      {"left texel", 0.25f, 0.0f, 1.0f, 0.0f, {100 / 255.0, 100 / 255.0, 50 / 255.0, 1.0}},
      {"scrolled to the right texel", 0.25f, 0.5f, 1.0f, 0.0f, {0.0, 1.0, 0.0, 128 / 255.0}},
      {"scaled to the right texel", 0.25f, 0.0f, 3.0f, 0.0f, {0.0, 1.0, 0.0, 128 / 255.0}},
      {"alpha equal to the threshold is discarded", 0.75f, 0.0f, 1.0f, 128 / 255.0f, {0.25, 0.25, 0.25, 0.25}},
      {"a negative threshold keeps everything", 0.75f, 0.0f, 1.0f, -1.0f, {0.0, 1.0, 0.0, 128 / 255.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vec2Uniform("m_texspeed", c.speed_u, 0.0f);
    Vec2Uniform("m_texscale", c.scale_u, 1.0f);
    Float("m_g_discardAlpha", c.discard);
    Draw(AtQuad(c.u, 0.5f));
    ExpectPixelNear(Centre(), c.expected[0], c.expected[1], c.expected[2], c.expected[3], 2);
  }
}

TEST_F(AreaTextureGlTest, DoubleTextureBlendsForegroundOverBackgroundOpaque) {
  ASSERT_NE(Use(renderer_tech::TECH_DOUBLE_TEX_COMMON_PIPELINE_PASSLIGHTVS), 0u);
  IdentityCamera();
  FarFadeOff();
  // Foreground red with alpha 64; background blue on the left, white on the right.
  Texture("m_g_texSampler", 0, 1, 1, {255, 0, 0, 64}, false);
  Texture("m_g_texSampler2", 1, 2, 1, {0, 0, 255, 255, 255, 255, 255, 255}, false);
  const double a = 64 / 255.0;
  const struct {
    const char* name;
    float extra_coord;
    float extra_mix;
    float gradient;
    double expected[3];
  } cases[] = {
      {"uniform factor at the 0.9 threshold", 0.0f, 0.9f, 0.25f, {0.25, 0.0, 0.75}},
      {"factor 1 shows the foreground only", 0.0f, 1.0f, 1.0f, {1.0, 0.0, 0.0}},
      {"factor 0 shows the background only", 0.0f, 1.0f, 0.0f, {0.0, 0.0, 1.0}},
      {"below the threshold the foreground alpha blends", 0.0f, 0.89f, 0.25f, {a, 0.0, 1.0 - a}},
      // The planar coordinate: centre x 0.125 x scale 6 = 0.75, the white texel.
      {"planar background coordinate", 0.9f, 1.0f, 0.0f, {1.0, 1.0, 1.0}},
  };
  Vec2Uniform("m_g_bkTextureScale", 6.0f, 0.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Float("m_g_useExtraCoord", c.extra_coord);
    Float("m_g_useExtraMixFactor", c.extra_mix);
    Float("m_g_gradientAlpha", c.gradient);
    Draw(AtQuad(0.25f, 0.5f));
    ExpectPixelNear(Centre(), c.expected[0], c.expected[1], c.expected[2], 1.0, 2);
  }
  // An alpha fade that would make the surface transparent: still opaque.
  OptionalVec4("m_far_fade_anchor", 0, 0, 0, 1);
  OptionalVec4("m_far_fade_param", 0, 0, 0, 0);
  Draw(AtQuad(0.25f, 0.5f));
  EXPECT_EQ(Centre().a, 255);
}

TEST_F(AreaTextureGlTest, DoubleTexturePrePassPacksDepthAndMaskType) {
  ASSERT_NE(Use(renderer_tech::TECH_DOUBLE_TEX_COMMON_PIPELINE_PASSPREZ), 0u);
  IdentityCamera();
  Float("mask_type", 0.75f);
  // The pre-pass reads no texture coordinate: positions only.
  DrawQuad("vertex_attrib", 0.5f);
  ExpectPixelNear(Centre(), 127 / 255.0, 127 / 255.0, 127 / 255.0, 0.75, 2);
  // A negative depth packs as 0.
  DrawQuad("vertex_attrib", -0.5f);
  ExpectPixelNear(Centre(), 0.0, 0.0, 0.0, 0.75, 1);
}

}  // namespace
}  // namespace vitrel
