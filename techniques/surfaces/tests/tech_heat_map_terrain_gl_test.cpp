// The intensity splat, the heat-map grid and the terrain relief drawn on a
// headless OpenGL ES 3 context and read back against the stage formulas
// computed here.
#include <math.h>

#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "techniques/tests/effect_draw_fixture.h"
#include "techniques/tests/effect_shared_cases.h"

namespace vitrel {
namespace {

using gl_test::EffectDraw;
using gl_test::EffectDrawSuite;
using gl_test::FxCentre;
using gl_test::kFxFloat;
using gl_test::kFxSize;

class HeatMapTerrainGlTest : public EffectDrawSuite<3> {};

// One data point's quad, its corners (±r, ±r) from the point, in an area
// box that grown by r fills the target: alpha (R - distance) / R x
// atan(weight / k) / (pi / 2), red; atan(w / k) / (pi / 2) at the point
// itself, 0 for a weight of 0, negative beyond R (not clamped).
TEST_F(HeatMapTerrainGlTest, SplatFallsOffFromThePoint) {
  ASSERT_NE(d().Use(renderer_tech::TECH_GRAYPICTURE), 0u);
  const double r = 0.45, px = FxCentre(4), py = FxCentre(4);
  d().Float("radius", r);
  d().Vec4("positionBox", -1 + r, -1 + r, 1 - r, 1 - r);
  for (double weight : {2.0, 0.0, 6.0, -1.0}) {
    SCOPED_TRACE(weight);
    const double k = 2.0;
    d().Vec2("grayConfig", r, k);
    // Corner codes in strip order: (-, -), (+, -), (-, +), (+, +).
    std::vector<float> corners;
    for (float code : {0.0f, 2.0f, 1.0f, 3.0f}) {
      corners.insert(corners.end(), {static_cast<float>(px), static_cast<float>(py), code, static_cast<float>(weight)});
    }
    d().Draw({{"mPositon", 4, corners}}, kFxFloat, 0.0f);
    d().ExpectFiniteFloats();
    const double share = atan(weight / k) / (M_PI / 2);
    for (int y = 3; y <= 5; ++y) {
      for (int x = 3; x <= 5; ++x) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const double dx = FxCentre(x) - px, dy = FxCentre(y) - py;
        const gl_test::FxFloatPixel out = d().ReadFloat(x, y);
        EXPECT_NEAR(out[0], 1.0, 1e-6);
        EXPECT_NEAR(out[1], 0.0, 1e-6);
        EXPECT_NEAR(out[3], (r - sqrt(dx * dx + dy * dy)) / r * share, 1e-5);
      }
    }
    EXPECT_NEAR(d().ReadFloat(4, 4)[3], share, 1e-5);
    EXPECT_EQ(d().ReadFloat(2, 4)[3], 0.0f);  // outside the quad
  }
}

TEST_F(HeatMapTerrainGlTest, HeatMapGridColoursAndElevation) { gl_test::ExpectHeatMapGrid(d()); }

TEST_F(HeatMapTerrainGlTest, TerrainLandNormalFromDerivatives) { gl_test::ExpectTerrainLand(d()); }

TEST_F(HeatMapTerrainGlTest, TerrainWaterBands) { gl_test::ExpectTerrainWaterBands(d()); }

// Equal band heights divide by the kept span: no undefined pixel.
TEST_F(HeatMapTerrainGlTest, TerrainEqualBandHeightsStayDefined) {
  ASSERT_NE(d().Use(renderer_tech::TECH_DEM_LIGHT_DDXY), 0u);
  d().UniformBlock("ColorPaletteBlock", std::vector<float>(64, 1.0f));
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d().Vec4("g_posDiffScale", 1, 1, 1, 1);
  d().Int("g_oceanSubKey", 0);
  d().Texture("g_texSampler", 0, 1, 1, {0, 0, 0, 255});
  d().Vec4("g_oceanAtitude", 0.2, 0.2, 0.2, 0.2);
  d().Vec4("g_oceanColor0", 0.1, 0.2, 0.3, 1);
  d().Vec4("g_oceanColor1", 0.4, 0.5, 0.6, 1);
  // Heights across the quad pass through the band heights.
  d().Draw({{"position", 3, {-1, -1, -0.6f, 1, -1, 0.2f, -1, 1, 0.2f, 1, 1, 1.0f}}, EffectDraw::QuadUv("uv")},
           kFxFloat);
  d().ExpectFiniteFloats();
}

}  // namespace
}  // namespace vitrel
