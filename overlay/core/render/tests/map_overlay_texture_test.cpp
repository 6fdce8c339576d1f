/*
 * Tests a single overlay texture from incoming data to upload. Data enters through
 * setTextureParam, which decodes by icon kind, or directly through the BMP and PVR setters. When
 * repeat or mipmaps are in effect, the image is placed in a power-of-two texture at an offset
 * chosen by its anchor, which gives two sizes: the image's from getSize and the padded one from
 * getTextureSize. Pixels stay in the object until an upload hands them to a resource queue, and
 * new data starts that cycle again. Apart from the reset test, textures get a null render system,
 * which is enough for these steps.
 */
#include "overlay/core/render/map_overlay_texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "overlay/core/tests/overlay_texture_test_support.h"
#include "render/framework/frame_resource_queue.h"

namespace veld {
namespace {

using overlaytest::MakePng;
using overlaytest::MakePvrRgba;
using overlaytest::MakeRgba;
using overlaytest::RgbaParam;

// The padding offset shares out the spare space in the anchor's proportion, so the anchor sits at
// the same fraction of the texture as of the image. For 30 x 20 in 32 x 32 there are 2 spare
// columns and 12 spare rows; bottom center takes half the columns and all the rows, giving column
// 1 and row 12.
TEST(OverlayTexturePaddingTest, PlacesTheAnchorOnTheSameRelativePointOfTheTexture) {
  struct Case {
    int32_t anchor;
    int32_t w, h;
    bool mipmaps, repeat;
    float xr, yr;
    TexturePadding expected;  // row, column, width, height
  };
  // Rounding differs by anchor kind: center with height 19 has 13 spare rows and expects 6, while
  // the custom ratio 0.25 of 2 spare columns, 0.5, expects 1. The ratios do not move the named
  // corner and edge anchors: bottom center keeps row 12 although yr is 0.5. An unknown anchor such
  // as 42 still pads but leaves the image at row 0, column 0, and a 64 x 64 image needs no
  // padding.
  const Case cases[] = {
      {kMapOverlayIconAnchorBottomCenter, 30, 20, false, true, 0.5f, 0.5f, {12, 1, 32, 32}},
      {kMapOverlayIconAnchorBottomCenter, 30, 20, false, false, 0.5f, 0.5f, {0, 0, 30, 20}},
      {kMapOverlayIconAnchorTopLeft, 30, 20, true, false, 0.5f, 0.5f, {0, 0, 32, 32}},
      {kMapOverlayIconAnchorTopRight, 30, 20, true, false, 0.5f, 0.5f, {0, 2, 32, 32}},
      {kMapOverlayIconAnchorBottomLeft, 30, 20, true, true, 0.5f, 0.5f, {12, 0, 32, 32}},
      {kMapOverlayIconAnchorBottomRight, 30, 20, true, true, 0.5f, 0.5f, {12, 2, 32, 32}},
      {kMapOverlayIconAnchorCenter, 30, 19, false, true, 0.5f, 0.5f, {6, 1, 32, 32}},
      {kMapOverlayIconAnchorTopCenter, 30, 20, false, true, 0.5f, 0.5f, {0, 1, 32, 32}},
      {kMapOverlayIconAnchorLeftCenter, 30, 20, false, true, 0.5f, 0.5f, {6, 0, 32, 32}},
      {kMapOverlayIconAnchorRightCenter, 30, 20, false, true, 0.5f, 0.5f, {6, 2, 32, 32}},
      // Custom ratios are clamped: (1.5, -0.2) acts as (1, 0).
      {kMapOverlayIconAnchorCustom, 30, 20, false, true, 1.5f, -0.2f, {0, 2, 32, 32}},
      {kMapOverlayIconAnchorCustom, 30, 20, false, true, 0.25f, 0.75f, {9, 1, 32, 32}},
      {42, 30, 20, false, true, 0.5f, 0.5f, {0, 0, 32, 32}},
      {kMapOverlayIconAnchorCenter, 64, 64, true, true, 0.5f, 0.5f, {0, 0, 64, 64}},
  };
  for (const Case& c : cases) {
    TexturePadding p;
    ASSERT_TRUE(calcTexturePadding(c.anchor, c.w, c.h, c.mipmaps, c.repeat, &p, c.xr, c.yr)) << "anchor " << c.anchor;
    EXPECT_EQ(c.expected.row, p.row) << "anchor " << c.anchor;
    EXPECT_EQ(c.expected.column, p.column) << "anchor " << c.anchor;
    EXPECT_EQ(c.expected.width, p.width) << "anchor " << c.anchor;
    EXPECT_EQ(c.expected.height, p.height) << "anchor " << c.anchor;
  }
  TexturePadding p;
  // An empty side is refused through the return value, so a caller has to check it before using
  // the padding.
  EXPECT_FALSE(calcTexturePadding(kMapOverlayIconAnchorCenter, 0, 20, false, true, &p, 0.5f, 0.5f));
}

TEST(OverlayTextureTest, RepeatPadsTheImageAroundItsAnchorWithZeros) {
  const std::vector<uint8_t> image = MakeRgba(30, 20);
  CMapOverlayTexture texture(nullptr);
  ASSERT_TRUE(texture.doSetTextureByBMP(image.data(), static_cast<int32_t>(image.size()),
                                        kMapOverlayIconAnchorBottomCenter, 30, 20, 0.5f, 0.5f, false, true));
  int32_t tw = 0, th = 0, w = 0, h = 0;
  texture.getTextureSize(tw, th);
  texture.getSize(w, h);
  EXPECT_EQ(32, tw);
  EXPECT_EQ(32, th);
  EXPECT_EQ(30, w);
  EXPECT_EQ(20, h);
  ASSERT_EQ(32 * 32 * 4, texture.getPixelBytes());
  const uint8_t* px = texture.getPixels();
  // Counts wrong pixels over the whole texture, so a misplaced image gives one failure with a
  // number and not up to 1024 of them.
  int32_t misplaced = 0;
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const uint8_t* p = px + (y * 32 + x) * 4;
      // Both spare columns are split, one on either side, so the image covers x 1 to 30. All 12
      // spare rows lie above it, so it covers y 12 to 31.
      const bool inside = x >= 1 && x < 31 && y >= 12 && y < 32;
      if (inside) {
        // A source pixel carries its column + 1, its row + 1, 7 and 255. Source column 0 lands at
        // x = 1 and source row 0 at y = 12, so the values to expect are x and y - 11. No image
        // pixel is all zeros, which keeps it distinct from the padding.
        misplaced += p[0] != x || p[1] != y - 11 || p[2] != 7 || p[3] != 255;
      } else {
        misplaced += p[0] != 0 || p[1] != 0 || p[2] != 0 || p[3] != 0;
      }
    }
  }
  EXPECT_EQ(0, misplaced);
  EXPECT_EQ(kOverlayStorageRGBA, texture.getStorageCode());
  EXPECT_FALSE(texture.isUploaded());
}

// With both flags off, 30 x 20 is kept although neither side is a power of two, and the 2400 bytes
// are stored unchanged.
TEST(OverlayTextureTest, WithoutRepeatOrMipmapsTheImageIsTheTexture) {
  const std::vector<uint8_t> image = MakeRgba(30, 20);
  CMapOverlayTexture texture(nullptr);
  ASSERT_TRUE(texture.doSetTextureByBMP(image.data(), static_cast<int32_t>(image.size()),
                                        kMapOverlayIconAnchorBottomCenter, 30, 20, 0.5f, 0.5f, false, false));
  int32_t tw = 0, th = 0;
  texture.getTextureSize(tw, th);
  EXPECT_EQ(30, tw);
  EXPECT_EQ(20, th);
  ASSERT_EQ(static_cast<int32_t>(image.size()), texture.getPixelBytes());
  EXPECT_EQ(0, memcmp(image.data(), texture.getPixels(), image.size()));
}

TEST(OverlayTextureTest, CalcRectPlacesTheIconByItsAnchor) {
  struct Case {
    int32_t anchor;
    // Right and bottom are not listed, since they follow as left + 40 and top + 20. Anchor 4, the
    // center, gives 100 - 20 = 80 and 50 - 10 = 40. Anchor 12 is unknown: its rectangle keeps its
    // size but starts at 0, 0.
    double left, top;
  };
  // A 20 x 10 icon at (100, 50), scale 2: 40 x 20 on the screen.
  const Case cases[] = {{0, 100, 50}, {1, 60, 50}, {2, 100, 30}, {3, 60, 30}, {4, 80, 40},
                        {5, 80, 30},  {6, 80, 50}, {7, 100, 40}, {8, 60, 40}, {12, 0, 0}};
  const std::vector<uint8_t> image = MakeRgba(20, 10);
  for (const Case& c : cases) {
    CMapOverlayTexture texture(nullptr);
    ASSERT_TRUE(texture.doSetTextureByBMP(image.data(), static_cast<int32_t>(image.size()), c.anchor, 20, 10, 0.5f,
                                          0.5f, false, false));
    const OverlayTextureRect r = texture.getRect(100.0f, 50.0f, 2.0f);
    EXPECT_DOUBLE_EQ(c.left, r.left) << "anchor " << c.anchor;
    EXPECT_DOUBLE_EQ(c.top, r.top) << "anchor " << c.anchor;
    EXPECT_DOUBLE_EQ(c.left + 40, r.right) << "anchor " << c.anchor;
    EXPECT_DOUBLE_EQ(c.top + 20, r.bottom) << "anchor " << c.anchor;
  }
  // Custom ratios are clamped and the clamped values kept.
  CMapOverlayTexture custom(nullptr);
  ASSERT_TRUE(custom.doSetTextureByBMP(image.data(), static_cast<int32_t>(image.size()), kMapOverlayIconAnchorCustom,
                                       20, 10, 1.5f, -0.2f, false, false));
  // The ratio 1.5 acts as 1, so the icon's right edge is on the point: 100 - 20 = 80. The ratio
  // -0.2 acts as 0, so the top stays at 50.
  const OverlayTextureRect r = custom.calcRect(20, 10, 100.0f, 50.0f, 1.0f);
  EXPECT_DOUBLE_EQ(80.0, r.left);
  EXPECT_DOUBLE_EQ(50.0, r.top);
  float xr = 0, yr = 0;
  custom.getAnchorRatio(xr, yr);
  EXPECT_EQ(1.0f, xr);
  EXPECT_EQ(0.0f, yr);
}

// The setter checks new data before it gives up the old, so one accepted 8 x 4 image has to
// survive all the refusals that follow. This differs from the cache's updateTexture, which clears
// the texture first.
TEST(OverlayTextureTest, RefusedDataKeepsThePreviousPixels) {
  maptest::MapLogCapture log;
  const std::vector<uint8_t> image = MakeRgba(8, 4);
  CMapOverlayTexture texture(nullptr);
  OverlayTextureParam good = RgbaParam(3, image, 8, 4);
  ASSERT_TRUE(texture.setTextureParam(good, false));

  // RGBA data whose size is not w x h x 4.
  OverlayTextureParam shortData = RgbaParam(3, image, 8, 5);
  // 8 x 5 pixels need 160 bytes and the image has 128.
  EXPECT_FALSE(texture.setTextureParam(shortData, false));
  EXPECT_TRUE(log.Contains("doSetTextureByBMP error param"));
  // Sides above the largest texture.
  std::vector<uint8_t> wide(static_cast<size_t>(kOverlayTextureMaxSide + 1) * 4);
  // The buffer has exactly the bytes this size needs, so the side limit alone can refuse it.
  OverlayTextureParam tooWide = RgbaParam(3, wide, kOverlayTextureMaxSide + 1, 1);
  EXPECT_FALSE(texture.setTextureParam(tooWide, false));
  // Raw data shorter than its format needs (2 bytes a pixel of the halved size).
  OverlayTextureParam raw = RgbaParam(3, image, 16, 16);
  raw.iconType = kOverlayIconRawDataHalf;
  // Halving 16 x 16 gives 8 x 8, which needs 128 bytes; 127 is one short.
  raw.dataSize = 8 * 8 * 2 - 1;
  EXPECT_FALSE(texture.setTextureParam(raw, false));
  // No data kind.
  log.Clear();
  OverlayTextureParam none = RgbaParam(3, image, 8, 4);
  none.iconType = kOverlayIconNone;
  EXPECT_FALSE(texture.setTextureParam(none, false));
  none.iconType = 8;
  EXPECT_FALSE(texture.setTextureParam(none, false));
  // The log was cleared above, so this shows that an unsupported kind is refused without a
  // message, unlike bad data.
  EXPECT_FALSE(log.Contains("OverlayTexture"));
  EXPECT_FALSE(log.Contains("error"));

  int32_t w = 0, h = 0;
  texture.getSize(w, h);
  EXPECT_EQ(8, w);
  EXPECT_EQ(4, h);
  ASSERT_NE(nullptr, texture.getPixels());
  EXPECT_EQ(0, memcmp(image.data(), texture.getPixels(), image.size()));
}

TEST(OverlayTextureTest, IconKindsDecodeByTheirRules) {
  {
    // Encoded PNG: the decoded size goes back into the param, premultiplied
    // alpha is cleared.
    const std::string png = MakePng(9, 5);
    CMapOverlayTexture texture(nullptr);
    // Width and height are left unset, because for encoded data they are results and not input.
    OverlayTextureParam param;
    param.resID = 1;
    param.iconType = kOverlayIconPNG;
    param.dataBuffer = reinterpret_cast<const uint8_t*>(png.data());
    param.dataSize = static_cast<int32_t>(png.size());
    param.isPreMulAlpha = true;
    ASSERT_TRUE(texture.setTextureParam(param, false));
    EXPECT_EQ(9, param.width);
    EXPECT_EQ(5, param.height);
    EXPECT_FALSE(param.isPreMulAlpha);
    EXPECT_FALSE(texture.isPreMulAlpha());
    const std::vector<uint8_t> expected = MakeRgba(9, 5);
    ASSERT_EQ(static_cast<int32_t>(expected.size()), texture.getPixelBytes());
    EXPECT_EQ(0, memcmp(expected.data(), texture.getPixels(), expected.size()));
  }
  {
    maptest::MapLogCapture log;
    const std::string junk = "not an image at all";
    CMapOverlayTexture texture(nullptr);
    OverlayTextureParam param;
    param.iconType = kOverlayIconPNG;
    param.dataBuffer = reinterpret_cast<const uint8_t*>(junk.data());
    param.dataSize = static_cast<int32_t>(junk.size());
    param.isPreMulAlpha = true;
    EXPECT_FALSE(texture.setTextureParam(param, false));
    // The flag is cleared in the caller's param even when decoding fails.
    EXPECT_FALSE(param.isPreMulAlpha);
    EXPECT_TRUE(log.Contains("CreateFromPNG false"));
  }
  {
    // Uncompressed RGBA PVR; a truncated file is refused.
    std::vector<uint8_t> pvr = MakePvrRgba(4, 2);
    CMapOverlayTexture texture(nullptr);
    ASSERT_TRUE(texture.doSetTextureByPVR(pvr.data(), static_cast<int32_t>(pvr.size()), 0, 0.5f, 0.5f, false, false));
    const std::vector<uint8_t> expected = MakeRgba(4, 2);
    EXPECT_EQ(0, memcmp(expected.data(), texture.getPixels(), expected.size()));
    // Cutting five bytes off the end leaves less than the 32 bytes that 4 x 2 pixels need.
    pvr.resize(pvr.size() - 5);
    // A fresh object, so the pixels accepted by the first texture play no part in the result.
    CMapOverlayTexture truncated(nullptr);
    EXPECT_FALSE(
        truncated.doSetTextureByPVR(pvr.data(), static_cast<int32_t>(pvr.size()), 0, 0.5f, 0.5f, false, false));
  }
  {
    // WEBP pixels never build mipmaps; half raw data halves the given size.
    const std::vector<uint8_t> image = MakeRgba(6, 6);
    CMapOverlayTexture webp(nullptr);
    OverlayTextureParam param = RgbaParam(2, image, 6, 6);
    param.iconType = kOverlayIconWebpRGBA;
    param.isGenMipmaps = true;
    ASSERT_TRUE(webp.setTextureParam(param, false));
    EXPECT_FALSE(webp.isGenMipmaps());
    int32_t tw = 0, th = 0;
    webp.getTextureSize(tw, th);
    // Had the mipmap request been kept, the side would have been padded from 6 to 8.
    EXPECT_EQ(6, tw);

    CMapOverlayTexture half(nullptr);
    // Declared as 12 x 12 but stored as 6 x 6. At 2 bytes a pixel that needs 72 bytes; the image
    // has 144, and the surplus is accepted and kept, as the byte count below shows.
    OverlayTextureParam raw = RgbaParam(2, image, 12, 12);
    raw.iconType = kOverlayIconRawDataHalf;
    ASSERT_TRUE(half.setTextureParam(raw, false));
    int32_t w = 0, h = 0;
    half.getSize(w, h);
    EXPECT_EQ(6, w);
    EXPECT_EQ(6, h);
    EXPECT_EQ(kOverlayStorageRawHalf, half.getStorageCode());
    EXPECT_EQ(static_cast<int32_t>(image.size()), half.getPixelBytes());
  }
}

TEST(OverlayTextureTest, UploadHandsThePixelsOverOnce) {
  vitrel::ResourceQueue queue(nullptr, false);
  CMapOverlayTexture empty(nullptr);
  // The queue is valid here; the upload fails because the texture has no pixels.
  EXPECT_FALSE(empty.uploadTexture(&queue));

  const std::vector<uint8_t> image = MakeRgba(30, 20);
  CMapOverlayTexture texture(nullptr);
  OverlayTextureParam param = RgbaParam(5, image, 30, 20);
  param.isRepeat = true;
  ASSERT_TRUE(texture.setTextureParam(param, false));
  // A failed upload must leave the pixels in place, so that the next call with a real queue can
  // still succeed.
  EXPECT_FALSE(texture.uploadTexture(static_cast<vitrel::ResourceQueue*>(nullptr)));
  EXPECT_NE(nullptr, texture.getPixels());
  ASSERT_TRUE(texture.uploadTexture(&queue));
  EXPECT_TRUE(texture.isUploaded());
  EXPECT_EQ(nullptr, texture.getPixels());
  EXPECT_EQ(0, texture.getPixelBytes());
  // Once uploaded, an upload needs no pixels and no queue.
  EXPECT_TRUE(texture.uploadTexture(static_cast<vitrel::ResourceQueue*>(nullptr)));
  int32_t w = 0, h = 0;
  // The image size outlives the pixels, and it is still 30 x 20 and not the padded 32 x 32.
  texture.getSize(w, h);
  EXPECT_EQ(30, w);
  EXPECT_EQ(20, h);
  // New data makes the texture wait for an upload again.
  ASSERT_TRUE(texture.setTextureParam(param, true));
  EXPECT_FALSE(texture.isUploaded());
  EXPECT_NE(nullptr, texture.getPixels());
}

TEST(OverlayTextureTest, ResetAndClearReturnToTheEmptyState) {
  // Declared before the texture, so it is destroyed after it and the pointer the texture was given
  // stays valid.
  vitrel::testing_support::BareRenderSystem rs;
  const std::vector<uint8_t> image = MakeRgba(4, 4);
  auto texture = vitrel::MakeSmart<CMapOverlayTexture>(&rs);
  texture->setResID(9, true);
  OverlayTextureParam param = RgbaParam(9, image, 4, 4);
  // Differs from the center anchor that reset restores; with center here, the check after reset
  // would prove nothing.
  param.anchorType = kMapOverlayIconAnchorTopLeft;
  param.clickAreas.push_back({1, 0, 0, 2, 2});
  snprintf(param.name, sizeof param.name, "%s", "pin");
  ASSERT_TRUE(texture->setTextureParam(param, false));
  EXPECT_STREQ("pin", texture->getName());
  ASSERT_EQ(1u, texture->getClickAreas().size());
  EXPECT_EQ(kMapOverlayIconAnchorTopLeft, texture->getAnchorType());
  // Gives up the id, the pixels, the anchor and the size in one call. The resID of -1 is also what
  // the cache test sees on a replaced texture.
  texture->reset();
  EXPECT_EQ(-1, texture->getResID());
  EXPECT_EQ(nullptr, texture->getPixels());
  EXPECT_EQ(kMapOverlayIconAnchorCenter, texture->getAnchorType());
  EXPECT_EQ(nullptr, texture->GetTexture().Get());
  // Starts at 1 so that the zeros below must come from getSize.
  int32_t w = 1, h = 1;
  texture->getSize(w, h);
  EXPECT_EQ(0, w);
  EXPECT_EQ(0, h);
}

}  // namespace
}  // namespace veld
