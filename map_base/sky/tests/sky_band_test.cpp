/*
 * Checks the corners, the texture coordinates, the kept rows and the depth of the sky bands on
 * plain numbers, without a framework or a renderer. Only the transparent band object has state, so
 * the order of its updates matters.
 */
#include "map_base/sky/sky_band.h"

#include <gtest/gtest.h>

namespace {

TEST(SkyBandTest, TheBandCoversTheViewportDownToTheSkyLine) {
  struct Case {
    float x, y, width, height, line;
    float left, right, top, bottom;
  };
  const Case cases[] = {
      // A full-screen viewport: the band ends a quarter down.
      {0, 0, 800, 600, 150, -1.0f, 1.0f, 1.0f, 0.5f},
      // No sky line: an empty band on the top edge.
      {0, 0, 800, 600, 0, -1.0f, 1.0f, 1.0f, 1.0f},
      // The whole viewport.
      {0, 0, 400, 300, 300, -1.0f, 1.0f, 1.0f, -1.0f},
  };
  for (const Case& c : cases) {
    float band[12];
    ASSERT_TRUE(maco::ComputeSkyScreenBand(c.x, c.y, c.width, c.height, c.line, 0.25f, band));
    EXPECT_FLOAT_EQ(band[0], c.left);
    EXPECT_FLOAT_EQ(band[3], c.right);
    EXPECT_FLOAT_EQ(band[1], c.top);
    EXPECT_FLOAT_EQ(band[4], c.top);
    EXPECT_FLOAT_EQ(band[7], c.bottom);
    EXPECT_FLOAT_EQ(band[10], c.bottom);
    EXPECT_FLOAT_EQ(band[6], c.left);
    for (int n = 2; n < 12; n += 3) EXPECT_FLOAT_EQ(band[n], 0.25f);
  }
  float band[12];
  EXPECT_FALSE(maco::ComputeSkyScreenBand(0, 0, 0, 600, 100, 0, band));
}

// With scaling on, u is width / 1024 and v is line / 512, so 512 and 128 give 0.5 and 0.25. Large
// sizes stop at 1 for u but at 0.99 for v, and tiny ones at 0.01.
TEST(SkyBandTest, PlainBandTexcoordsClampToTheTexture) {
  struct Case {
    bool scale;
    float width, line;
    float u, v;
  };
  const Case cases[] = {{false, 800, 150, 0.99f, 0.99f},
                        {true, 512, 128, 0.5f, 0.25f},
                        {true, 2048, 600, 1.0f, 0.99f},
                        {true, 1, 0, 0.01f, 0.01f}};
  for (const Case& c : cases) {
    float uv[8];
    maco::ComputePlainSkyTexcoords(c.scale, c.width, c.line, 1024.0f, 512.0f, uv);
    EXPECT_FLOAT_EQ(uv[2], c.u) << c.width;
    EXPECT_FLOAT_EQ(uv[5], c.v) << c.line;
    EXPECT_FLOAT_EQ(uv[6], c.u);
    EXPECT_FLOAT_EQ(uv[7], c.v);
    EXPECT_FLOAT_EQ(uv[0], 0.0f);
    EXPECT_FLOAT_EQ(uv[1], 0.0f);
  }
}

TEST(SkyBandTest, TransparentBandRowsOnlyGrow) {
  maco::TransparentSkyBand band;
  float uv[8];
  EXPECT_FLOAT_EQ(band.Update(100.0f, 50.0f, 1.3f, uv), 130.0f);
  EXPECT_FLOAT_EQ(band.GetTextureRows(), 130.0f);
  EXPECT_FLOAT_EQ(uv[1], 0.0f);
  // A lower sky keeps the rows: the band shows the texture's lower part.
  EXPECT_FLOAT_EQ(band.Update(50.0f, 50.0f, 1.3f, uv), 65.0f);
  EXPECT_FLOAT_EQ(band.GetTextureRows(), 130.0f);
  // The first row shown is 1 - 65 / 130.
  EXPECT_FLOAT_EQ(uv[1], 0.5f);
  EXPECT_FLOAT_EQ(uv[5], 1.0f);
  // The sky row at the maximum zoom raises them.
  band.Update(50.0f, 200.0f, 1.3f, uv);
  // 200 * 1.3 is 260, more than the 130 kept so far.
  EXPECT_FLOAT_EQ(band.GetTextureRows(), 260.0f);

  EXPECT_FLOAT_EQ(maco::TransparentSkyDepth(205, 0.5, 0.1, 1.0, 0.96f), 1.0f);
  // This is 0.5 * 0.96 + 0.1; in the next case 2.0 * 0.96 + 0.5 = 2.42 is cut to 1.
  EXPECT_FLOAT_EQ(maco::TransparentSkyDepth(0, 0.5, 0.1, 1.0, 0.96f), 0.58f);
  EXPECT_FLOAT_EQ(maco::TransparentSkyDepth(0, 2.0, 0.5, 1.0, 0.96f), 1.0f);
}

}  // namespace
