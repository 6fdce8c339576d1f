#include "map_base/sky/sky_scroll_geometry.h"

#include <gtest/gtest.h>

namespace {

using maco::ScrollSkyGeometry;

// The v range and the alpha of each vertex of tile k.
void TileV(const ScrollSkyGeometry& g, int k, float* low, float* high) {
  *low = 2.0f;
  *high = -1.0f;
  for (int n = 0; n < 6; ++n) {
    const float v = g.texcoords[(k * 6 + n) * 3 + 1];
    *low = v < *low ? v : *low;
    *high = v > *high ? v : *high;
  }
}

TEST(ScrollSkyGeometryTest, TwoBandStretchKeepsTheFirstBandOnTileZero) {
  ScrollSkyGeometry g;
  maco::BuildScrollSkyGeometry(false, 1024.0f, 512.0f, 2, 0.75f, &g);
  for (int k = 0; k < maco::kScrollSkyTiles; ++k) {
    float low = 0.0f;
    float high = 0.0f;
    TileV(g, k, &low, &high);
    if (k == 2) {  // band i = 0
      EXPECT_FLOAT_EQ(low, 0.0f);
      EXPECT_FLOAT_EQ(high, 0.495f);
    } else {
      EXPECT_FLOAT_EQ(low, 0.505f) << k;
      EXPECT_FLOAT_EQ(high, 1.0f) << k;
    }
  }
  // Tile 2's fade row: tv = (0.5 - 0.005) * 0.92 at y = 0.92 * 256.
  EXPECT_FLOAT_EQ(g.texcoords[(2 * 6 + 1) * 3 + 1], 0.495f * 0.92f);
  EXPECT_FLOAT_EQ(g.positions[(2 * 6 + 1) * 3 + 1], 0.92f * 256.0f);
}

TEST(ScrollSkyGeometryTest, TilesSitSideBySideAndFadeOutAtTheTop) {
  ScrollSkyGeometry g;
  maco::BuildScrollSkyGeometry(true, 100.0f, 400.0f, 4, 0.5f, &g);
  for (int k = 0; k < maco::kScrollSkyTiles; ++k) {
    for (int n = 0; n < 6; ++n) {
      const float* p = &g.positions[(k * 6 + n) * 3];
      const float* t = &g.texcoords[(k * 6 + n) * 3];
      const bool right = n >= 3;
      EXPECT_FLOAT_EQ(p[0], (k - 1 + (right ? 1 : 0)) * 100.0f);
      EXPECT_FLOAT_EQ(p[2], 0.5f);
      EXPECT_FLOAT_EQ(t[0], right ? 1.0f : 0.0f);
      EXPECT_FLOAT_EQ(t[2], n % 3 == 2 ? 0.0f : 1.0f);
    }
  }
  // Looping: band i shows texture band (i + 5) mod 4, a quarter high each.
  const float expectedLow[] = {0.75f, 0.0f, 0.25f, 0.5f, 0.75f, 0.0f};
  for (int k = 0; k < maco::kScrollSkyTiles; ++k) {
    float low = 0.0f;
    float high = 0.0f;
    TileV(g, k, &low, &high);
    EXPECT_FLOAT_EQ(low, expectedLow[k]) << k;
    EXPECT_FLOAT_EQ(high, expectedLow[k] + 0.25f) << k;
  }
  // Every index stays inside its own tile.
  for (int n = 0; n < maco::kScrollSkyIndices; ++n) {
    EXPECT_EQ(g.indices[n] / 6, n / 12) << n;
  }
  EXPECT_EQ(g.indices[12 * 3 + 0], 18);
  EXPECT_EQ(g.indices[12 * 3 + 11], 23);
}

TEST(ScrollSkyGeometryTest, TransformTurnsWithTheMapAngle) {
  maco::ScrollSkyView view;
  view.viewportWidth = 800.0f;
  view.viewportHeight = 600.0f;
  view.skyHeight = 150.0f;
  float at0[16];
  float at360[16];
  float at90[16];
  ASSERT_TRUE(maco::ComputeScrollSkyTransform(false, 1024.0f, 512.0f, 2, view, at0));
  view.mapAngleDegrees = 360.0f;
  ASSERT_TRUE(maco::ComputeScrollSkyTransform(false, 1024.0f, 512.0f, 2, view, at360));
  view.mapAngleDegrees = 90.0f;
  ASSERT_TRUE(maco::ComputeScrollSkyTransform(false, 1024.0f, 512.0f, 2, view, at90));
  for (int n = 0; n < 16; ++n) EXPECT_FLOAT_EQ(at0[n], at360[n]) << n;
  EXPECT_NE(at0[12], at90[12]);
  EXPECT_FLOAT_EQ(at0[13], at90[13]);
  // The fade row lands on the sky line: y = fadeRow maps to 1 - 2 * s / H.
  const float fadeRow = 0.92f * 256.0f;
  EXPECT_NEAR(at0[5] * fadeRow + at0[13], 1.0f - 2.0f * 150.0f / 600.0f, 1e-5f);
  // A sky higher than the fade row stretches the band: its top row (y = 0)
  // then meets the top of the viewport.
  view.mapAngleDegrees = 0.0f;
  view.skyHeight = 300.0f;
  ASSERT_TRUE(maco::ComputeScrollSkyTransform(false, 1024.0f, 512.0f, 2, view, at0));
  EXPECT_NEAR(at0[13], 1.0f, 1e-5f);
  EXPECT_NEAR(at0[5] * fadeRow + at0[13], 0.0f, 1e-5f);
  view.viewportWidth = 0.0f;
  EXPECT_FALSE(maco::ComputeScrollSkyTransform(false, 1024.0f, 512.0f, 2, view, at0));
}

TEST(ScrollSkyGeometryTest, BlendWeightIsTheShareOfThePreviousSky) {
  const float progress[] = {0.0f, 0.25f, 1.0f, 1.5f, -0.5f};
  const float weight[] = {1.0f, 0.75f, 0.0f, 0.0f, 1.0f};
  for (int n = 0; n < 5; ++n) EXPECT_FLOAT_EQ(maco::ScrollSkyBlendWeight(progress[n]), weight[n]) << progress[n];
}

}  // namespace
