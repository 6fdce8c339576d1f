// The building colour techniques drawn on a headless OpenGL ES 3 context,
// against the formulas computed here: a flat-colour building with
// fade-away, gradient walls running from foot to top under the fake light,
// flat walls, the roof outline pushed sideways, and the pre-pass depth
// packing with the mask in alpha.
#include <GLES3/gl3.h>
#include <math.h>

#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "techniques/buildings/tech_building_color.h"
#include "techniques/tests/technique_draw_fixture.h"

namespace vitrel {
namespace {

using gl_test::DrawPixel;
using gl_test::DrawStream;
using gl_test::ExpectPixelNear;
using gl_test::kDrawFixtureSize;

// Model z 0..1 to clip y -1..1 (a wall seen from the side), model x to
// clip x.
const float kBcWallModel[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, -1, 0, 1};

class BuildingColorGlTest : public gl_test::TechniqueDrawTest {
 protected:
  // Identity camera; the fake light: lightDir1 along model x with colour
  // 0.5 and an ambient column of 0.25, so a wall facing x gets 0.75.
  void Camera() {
    IdentityCamera();
    Vec4("anchor_pos", 0, 0, 0, 0);
  }
  void FakeLight() {
    const float light[16] = {0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.25f, 0.25f, 0.25f, 1};
    Mat4("lightMatrix", light);
    Vec4("lightDir1", 1, 0, 0, 0);
    Vec4("lightDir2", 0, 0, 0, 0);
    Vec4("lightDir3", 0, 0, 0, 0);
  }
  // The wall from (-1, 0, 0) to (1, 0, 1) with its normal along x, with
  // texture coordinates (u along the wall, v 0) when `texcoord`.
  std::vector<DrawStream> Wall(bool texcoord) {
    std::vector<DrawStream> wall = {{"vertex_attrib", 3, {-1, 0, 0, 1, 0, 0, -1, 0, 1, 1, 0, 1}},
                                    {"m_normal", 2, {1, 0, 1, 0, 1, 0, 1, 0}}};
    if (texcoord) wall.push_back({"m_texcoord", 2, {0, 0, 1, 0, 0, 0, 1, 0}});
    return wall;
  }
};

// Fade-away output of the colour passes: alpha times the clamped value, or
// with fade_away_color_enable == 1 the smoothstep blend of colour and alpha
// towards fade_away_color; any other enable value acts as 0.
TEST_F(BuildingColorGlTest, FlatColourBuildingWithFadeAway) {
  ASSERT_NE(Use(renderer_tech::TECH_BUILD_COLOR_PASSLIGHTPS), 0u);
  Camera();
  Vec4("m_g_color", 0.2f, 0.6f, 0.4f, 0.8f);
  Vec4("look_dir", 0, 0, 0, 0);
  Vec4("fade_away_color", 1.0f, 1.0f, 0.0f, 0.2f);
  const struct {
    bool on;
    double value;  // the fade-away value (constant ramp)
    int enable;
  } cases[] = {{false, 1, 0},  {true, 0.5, 0},  {true, 1.7, 0}, {true, 0.5, 1},
               {true, 0.0, 1}, {true, -0.5, 1}, {true, 0.5, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " enable " << c.enable);
    Vec4("anchor_pos", 0, 0, 0, c.on ? 1.0f : 0.0f);
    Vec4("fade_away_info", 0, 0, static_cast<float>(c.value), 0);
    Int("fade_away_color_enable", c.enable);
    DrawQuad("vertex_attrib");
    double rgb[3] = {0.2, 0.6, 0.4}, a = 0.8;
    const double k = std::min(1.0, std::max(0.0, c.on ? c.value : 1.0));
    if (c.enable == 1) {
      const double s = k * k * (3 - 2 * k);
      const double fade[4] = {1, 1, 0, 0.2};
      for (int i = 0; i < 3; ++i) rgb[i] = fade[i] + (rgb[i] - fade[i]) * s;
      a = fade[3] + (a - fade[3]) * s;
    } else {
      a *= k;
    }
    ExpectPixelNear(Centre(), rgb[0], rgb[1], rgb[2], a);
  }
}

// Gradient walls: the second texture coordinate is the height rounded to
// whole steps of 1 / m_g_vScale, so with 1 / H (or 0.5 / H) it runs from 0
// at the foot to 1 at the top, and with 0.4 / H it stays 0; the two
// textures mix by m_g_gradientAlpha, alpha from the first; fake light.
TEST_F(BuildingColorGlTest, GradientWallsRunFromFootToTop) {
  ASSERT_NE(Use(renderer_tech::TECH_BUILD_GRADIENT_PASSLIGHTPS), 0u);
  Camera();
  Mat4("world_transform", kBcWallModel);
  FakeLight();
  Int("fade_away_color_enable", 0);
  const uint8_t t1[8] = {255, 0, 0, 255, 0, 0, 255, 128};      // foot red, top blue (alpha 0.5)
  const uint8_t t2[8] = {0, 255, 0, 255, 255, 255, 255, 255};  // foot green, top white
  Texture("m_g_texSampler", 0, 1, 2, std::vector<uint8_t>(t1, t1 + 8), true);
  Texture("m_g_texSampler2", 1, 1, 2, std::vector<uint8_t>(t2, t2 + 8), true);
  const double g = 0.25;
  Float("m_g_gradientAlpha", static_cast<float>(g));
  Vec4("m_g_color", 1.0f, 0.8f, 1.0f, 1.0f);
  const double color[4] = {1.0, 0.8, 1.0, 1.0};
  for (double v_scale : {1.0, 0.5, 0.4}) {
    SCOPED_TRACE(v_scale);
    Float("m_g_vScale", static_cast<float>(v_scale));
    Draw(Wall(true));
    const double top_v = floor(1.0 * v_scale + 0.5);
    for (int row = 0; row < kDrawFixtureSize; ++row) {
      SCOPED_TRACE(row);
      // v interpolated from the foot (0) to the top (top_v); linear
      // filtering of the two texels.
      const double v = top_v * (row + 0.5) / kDrawFixtureSize;
      const double w = std::min(1.0, std::max(0.0, v * 2 - 0.5));
      double px[4];
      for (int i = 0; i < 4; ++i) {
        const double a1 = t1[i] / 255.0 + (t1[4 + i] / 255.0 - t1[i] / 255.0) * w;
        const double a2 = t2[i] / 255.0 + (t2[4 + i] / 255.0 - t2[i] / 255.0) * w;
        px[i] = i < 3 ? (g * a1 + (1 - g) * a2) * color[i] * 0.75 : (a1 >= 0.01 ? a1 : 0) * color[3];
      }
      ExpectPixelNear(Read(4, row), px[0], px[1], px[2], px[3], 2);
    }
  }
}

// The first texture's alpha is kept from 0.01 up and dropped below; the
// gradient factor picks the texture colours.
TEST_F(BuildingColorGlTest, GradientAlphaThresholdAndMix) {
  ASSERT_NE(Use(renderer_tech::TECH_BUILD_GRADIENT_PASSLIGHTPS), 0u);
  Camera();
  Mat4("world_transform", kBcWallModel);
  const float ambient_only[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
  Mat4("lightMatrix", ambient_only);
  Int("fade_away_color_enable", 0);
  Float("m_g_vScale", 1.0f);
  Vec4("m_g_color", 1, 1, 1, 1);
  const struct {
    int t1_alpha;  // 3/255 >= 0.01 > 2/255
    double g;
  } cases[] = {{3, 1.0}, {2, 1.0}, {255, 0.0}, {255, 0.6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.t1_alpha << " g " << c.g);
    const uint8_t a = static_cast<uint8_t>(c.t1_alpha);
    Texture("m_g_texSampler", 0, 1, 1, {200, 100, 0, a}, false);
    Texture("m_g_texSampler2", 1, 1, 1, {0, 50, 250, 255}, false);
    Float("m_g_gradientAlpha", static_cast<float>(c.g));
    Draw(Wall(true));
    const double alpha = c.t1_alpha / 255.0 >= 0.01 ? c.t1_alpha / 255.0 : 0.0;
    ExpectPixelNear(Centre(), (c.g * 200 + (1 - c.g) * 0) / 255, (c.g * 100 + (1 - c.g) * 50) / 255,
                    (c.g * 0 + (1 - c.g) * 250) / 255, alpha);
  }
}

// Flat walls under the fake light: colour x (lightMatrix x light result).
TEST_F(BuildingColorGlTest, WallColourIsLitByTheFakeLight) {
  ASSERT_NE(Use(renderer_tech::TECH_BUILD_WALL_COLOR_PASSLIGHTPS), 0u);
  Camera();
  Mat4("world_transform", kBcWallModel);
  FakeLight();
  Int("fade_away_color_enable", 0);
  Vec4("m_g_color", 0.8f, 0.4f, 1.0f, 0.9f);
  std::vector<DrawStream> wall = Wall(false);
  Draw(wall);
  ExpectPixelNear(Centre(), 0.8 * 0.75, 0.4 * 0.75, 1.0 * 0.75, 0.9);
  // A wall facing away from lightDir1 gets the ambient column only.
  wall[1].values = {-1, 0, -1, 0, -1, 0, -1, 0};
  Draw(wall);
  ExpectPixelNear(Centre(), 0.8 * 0.25, 0.4 * 0.25, 1.0 * 0.25, 0.9);
}

// The roof outline is pushed along m_normal by m_g_widthParam.x (0: at the
// roof edge; negative: the other way) and drawn texture x colour, unlit.
TEST_F(BuildingColorGlTest, RoofOutlineIsPushedAlongItsNormal) {
  ASSERT_NE(Use(renderer_tech::TECH_BUILD_TOP_WIDE_LINE_PASSLIGHTVS), 0u);
  Camera();
  Int("fade_away_color_enable", 0);
  Texture("m_g_texSampler", 0, 1, 1, {255, 128, 64, 255}, false);
  Vec4("m_g_color", 0.5f, 1.0f, 1.0f, 1.0f);
  // A strip from x -0.25 to 0.25, every normal along +x.
  const std::vector<DrawStream> strip = {{"vertex_attrib", 3, {-0.25f, -1, 0, 0.25f, -1, 0, -0.25f, 1, 0, 0.25f, 1, 0}},
                                         {"m_normal", 3, {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}},
                                         {"m_texcoord", 2, {0, 0, 1, 0, 0, 1, 1, 1}}};
  for (float width : {0.0f, 0.5f, -0.5f}) {
    SCOPED_TRACE(width);
    Vec4("m_g_widthParam", width, 0, 0, 0);
    Draw(strip);
    for (int column = 0; column < kDrawFixtureSize; ++column) {
      const double x = gl_test::DrawPixelCentre(column);
      const bool inside = x > -0.25 + width && x < 0.25 + width;
      SCOPED_TRACE(column);
      if (inside) {
        ExpectPixelNear(Read(column, 4), 0.5, 128 / 255.0, 64 / 255.0, 1.0);
      } else {
        ExpectPixelNear(Read(column, 4), 0.25, 0.25, 0.25, 0.25);
      }
    }
  }
}

// All four pre-pass techniques: the depth clamped at 0 packed into blue
// (coarsest), green and red; alpha carries mask_type.
TEST_F(BuildingColorGlTest, PrePassPacksClampedDepthWithTheMask) {
  for (uint64_t id :
       {renderer_tech::TECH_BUILD_COLOR_PASSPREZ, renderer_tech::TECH_BUILD_GRADIENT_PASSPREZ,
        renderer_tech::TECH_BUILD_WALL_COLOR_PASSPREZ, renderer_tech::TECH_BUILD_TOP_WIDE_LINE_PASSPREZ}) {
    ASSERT_NE(Use(id), 0u);
    IdentityCamera();  // the fade-away value is not read here
    Float("mask_type", 0.6f);
    for (double d : {0.5, 0.25, 0.7071, 0.0, -0.3}) {
      SCOPED_TRACE(testing::Message() << id << " depth " << d);
      DrawQuad("vertex_attrib", static_cast<float>(d));
      const double dc = std::max(d, 0.0);
      double c[4] = {dc * 16581375.0, dc * 65025.0, dc * 255.0, dc};
      for (double& v : c) v -= floor(v);
      const double packed[3] = {c[1] - c[0] / 255, c[2] - c[1] / 255, c[3] - c[2] / 255};
      const DrawPixel px = Centre();
      // Red carries the finest part kept: float precision leaves it loose.
      EXPECT_NEAR(px.g, gl_test::DrawByte(packed[1]), 1);
      EXPECT_NEAR(px.b, gl_test::DrawByte(packed[2]), 1);
      EXPECT_NEAR(px.a, gl_test::DrawByte(0.6), 1);
      EXPECT_NEAR(px.b / 255.0 + px.g / 65025.0 + px.r / 16581375.0, dc, 2.0 / 65025.0);
      if (d == 0.5) {
        EXPECT_EQ(px.r, 127);
        EXPECT_EQ(px.g, 127);
        EXPECT_EQ(px.b, 127);
      }
      if (d <= 0) {
        EXPECT_EQ(px.r, 0);
        EXPECT_EQ(px.g, 0);
        EXPECT_EQ(px.b, 0);
      }
    }
  }
}

}  // namespace
}  // namespace vitrel
