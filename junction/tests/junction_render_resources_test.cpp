/*
 * Checks the lookups behind junction textures: sprite cell coordinates, quad corner numbering,
 * background keys, and image cells cut from a provider's picture. A last test goes through the
 * service to see that clearing a junction marks the textures dirty again.
 */
#include <gtest/gtest.h>

#include "junction/cross_render_resources.h"
#include "junction/cross_roads_map_svc.h"

namespace {

TEST(JunctionRenderResourcesTest, SpriteCellsAndCorners) {
  vitrel::Vector2f uv[4];
  // Cells are 0.1953125 wide and high, five to a row. Cell 7 = 5 + 2 spans u from 2 to 3 cells and
  // v from 1 to 2; uv[0] holds the larger v and uv[2] the smaller.
  ASSERT_TRUE(SpriteCellUVs(kCrossSheetA, 7, uv));  // column 2, row 1
  EXPECT_FLOAT_EQ(uv[0].x, 0.390625f);
  EXPECT_FLOAT_EQ(uv[1].x, 0.5859375f);
  EXPECT_FLOAT_EQ(uv[2].y, 0.1953125f);
  EXPECT_FLOAT_EQ(uv[0].y, 0.390625f);
  // Cell 19 is the last on this sheet, so 20 is the first refused.
  EXPECT_TRUE(SpriteCellUVs(kCrossSheetB, 19, uv));
  EXPECT_FALSE(SpriteCellUVs(kCrossSheetB, 20, uv));
  EXPECT_FALSE(SpriteCellUVs(kCrossSheetA, -1, uv));
  struct Case {
    float u, v;
    int32_t index;
  };
  // From base 10, u = 1 adds one and v = 0 adds two. A point that is no corner falls back to the
  // base index.
  for (const Case& c : {Case{0, 1, 10}, Case{1, 1, 11}, Case{0, 0, 12}, Case{1, 0, 13}, Case{0.5f, 0.5f, 10}}) {
    EXPECT_EQ(CornerIndex(10, c.u, c.v), c.index) << c.u << "," << c.v;
  }
  // Background keys from 32,768 on stay unsigned.
  EXPECT_EQ(CardBackgroundKey(40000u, 3u), (40000u << 16) | 3u);
  EXPECT_EQ(CardBackgroundKey(1u, 0x1FFFFu), (1u << 16) | 0xFFFFu);
  EXPECT_EQ(kCrossDefaultTexturePixel[0], 255);
  EXPECT_EQ(kCrossDefaultTexturePixel[3], 255);
}

TEST(JunctionRenderResourcesTest, ImageCellsAreCutFromTheProviderImageOnce) {
  CZvVectorCrossRenderResourceManager resources;
  int fetched = 0;
  resources.SetImageSource([&](uint32_t id, int32_t kind, CrossImage* out) {
    ++fetched;
    if (id == 2 && kind == kCrossImageKindPlain) {
      out->width = 16;
      out->height = 16;
      out->format = 2;  // neither four nor three bytes
      out->pixels.assign(16 * 16 * 4, 0);
      return true;
    }
    // Image 1 exists in the plain kind only, so a request for the alternate kind fails first and
    // then falls back.
    if (id != 1 || kind != kCrossImageKindPlain) return false;
    out->width = 256;
    out->height = 128;
    out->format = kCrossImageRgba;
    out->pixels.resize(256 * 128 * 4);
    for (int y = 0; y < 128; ++y) {
      for (int x = 0; x < 256; ++x) {
        uint8_t* p = &out->pixels[(y * 256 + x) * 4];
        // Each pixel stores its own x and y, so the first pixel of a cell tells where it was cut.
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
      }
    }
    return true;
  });
  CrossImage cell;
  // Cells count from 1, four to a row of 64 pixels, in two rows. Cell 6 is the second in the
  // second row.
  for (int32_t c = 1; c <= 8; ++c) EXPECT_TRUE(resources.GetImage(1, c, true, &cell)) << c;
  EXPECT_FALSE(resources.GetImage(1, 9, false, &cell));
  ASSERT_TRUE(resources.GetImage(1, 6, false, &cell));  // starts at (64, 64)
  EXPECT_EQ(cell.width, 64);
  EXPECT_EQ(cell.pixels[0], 64);
  EXPECT_EQ(cell.pixels[1], 64);
  EXPECT_EQ(fetched, 2) << "alternate, then plain, once";
  // Cell 0 means the whole picture.
  ASSERT_TRUE(resources.GetImage(1, 0, false, &cell));
  EXPECT_EQ(cell.width, 256);
  // An unknown format passes through whole, but cannot be cut without a known pixel size.
  EXPECT_TRUE(resources.GetImage(2, 0, false, &cell));
  EXPECT_FALSE(resources.GetImage(2, 1, false, &cell));
  EXPECT_FALSE(resources.GetImage(3, 0, false, &cell));
}

TEST(JunctionRenderResourcesTest, TheServiceClearsTexturesAfterAJunctionGoes) {
  CrossRoadsMapSvc service(nullptr, 21);
  CZvVectorCrossRenderResourceManager& resources = service.GetResources();
  EXPECT_TRUE(resources.IsTexturesDirty());
  int32_t tag = 10;
  service.SetState(kCrossSvcStateSceneId, &tag);
  EXPECT_EQ(resources.GetImageTag(), 10);
  // The flag starts out true, so it is lowered here; otherwise the check after ClearCross would
  // prove nothing.
  resources.SetTexturesDirty(false);
  service.ClearCross();
  EXPECT_TRUE(resources.IsTexturesDirty());
  EXPECT_EQ(resources.GetTextureCount(), 0u);
}

}  // namespace
