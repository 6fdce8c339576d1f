// Image byte sizes, the texture flags a size can keep and the RGB 5-6-5
// read-back expansion.
#include "canvas/canvas_image_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "canvas/canvas_texture_codes.h"

namespace canvas_2d {
namespace {

TEST(CanvasImageFormatTest, ByteSizesByFormat) {
  struct Case {
    uint32_t w, h;
    int32_t format;
    uint64_t bytes;
  } cases[] = {
      {10, 10, kImageFormatRGBA8888, 400},
      {10, 10, kImageFormatRGB888, 300},  // 299 given bytes are too few
      {10, 10, kImageFormatRGB565, 200},
      {10, 10, kImageFormatA8, 100},
      {10, 10, 4, 0},
      // Would wrap to a small number in 32 bits.
      {65535, 65535, kImageFormatRGBA8888, 65535ull * 65535ull * 4ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(ImageByteSize(c.w, c.h, c.format), c.bytes);
  }
  EXPECT_LT(299u, ImageByteSize(10, 10, kImageFormatRGB888));
}

TEST(CanvasImageFormatTest, NonPowerOfTwoTexturesLoseRepeatAndMipmaps) {
  const uint32_t all = kImageFlagMipmaps | kImageFlagRepeatX | kImageFlagRepeatY;
  EXPECT_EQ(SupportedTextureFlags(100, 64, all), 0u);
  EXPECT_EQ(SupportedTextureFlags(128, 64, all), all);
  EXPECT_EQ(SupportedTextureFlags(100, 64, all | kImageFlagFlipY | kImageFlagPremultiplied),
            kImageFlagFlipY | kImageFlagPremultiplied);
  EXPECT_EQ(SupportedTextureFlags(64, 3, kImageFlagRepeatY), 0u);
  EXPECT_EQ(NextPow2(0), 1u);
  EXPECT_EQ(NextPow2(65), 128u);
  EXPECT_EQ(NextPow2(0x80000001u), 0u);
}

TEST(CanvasImageFormatTest, Rgb565ExpandsTopRowFirst) {
  // Two rows of 2 x 1: GL's bottom row holds red and blue, its top row
  // green and white.
  const uint8_t bottom_up[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE0, 0x07, 0xFF, 0xFF};
  const std::vector<uint8_t> rgba = ExpandRgb565BottomUp(bottom_up, sizeof(bottom_up), 2, 2);
  const std::vector<uint8_t> want = {0, 252, 0, 255, 248, 252, 248, 255, 248, 0, 0, 255, 0, 0, 248, 255};
  EXPECT_EQ(rgba, want);
  EXPECT_TRUE(ExpandRgb565BottomUp(bottom_up, 7, 2, 2).empty());
  EXPECT_TRUE(ExpandRgb565BottomUp(nullptr, 8, 2, 2).empty());
}

}  // namespace
}  // namespace canvas_2d
