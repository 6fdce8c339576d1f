/*
 * Pins the mapping between format numbers and format codes, the byte and block sizes that belong
 * to a code, and the level sizes worked out from them. The number-to-code mapping also carries the
 * last test, where an ImageHeader stores a number, a TextureDesc stores a code, and each is filled
 * from the other. Unknown input has a fixed result in each direction, -1 for a code and 57 for a
 * number.
 */
#include "render/system/pixel_format.h"

#include <gtest/gtest.h>

#include "render/system/image_header.h"
#include "render/system/texture_desc.h"

namespace {

TEST(PixelFormatTest, NumbersAndCodesRoundTrip) {
  // Numbers 0 to 54 are the whole valid range, as the checks for 55 and -1 show. The round trip
  // also proves that no two numbers share a code.
  for (int32_t n = 0; n <= 54; ++n) {
    int32_t code = vitrel::GetGLFormatCode(n);
    ASSERT_GT(code, 0) << n;
    EXPECT_EQ(vitrel::GetFormatNumber(static_cast<uint32_t>(code)), n);
  }
  EXPECT_EQ(vitrel::GetGLFormatCode(0), 0x100814);
  EXPECT_EQ(vitrel::GetGLFormatCode(16), 0xA00812);
  EXPECT_EQ(vitrel::GetGLFormatCode(55), -1);
  EXPECT_EQ(vitrel::GetGLFormatCode(-1), -1);
  EXPECT_EQ(vitrel::GetFormatNumber(0x123456), 57);
  EXPECT_EQ(vitrel::GetFormatNumber(1049092 + 1), 57);
}

TEST(PixelFormatTest, BytesPerCode) {
  struct Case {
    uint32_t code;
    uint32_t bytes;
  };
  // For block-compressed codes the figure is bytes per block, not per pixel: 0xA0083E gives 16 for
  // a 12x12 block.
  const Case cases[] = {
      {0x100814, 4}, {0x200813, 3},  {0x300812, 2},  {0x400811, 1}, {0x100204, 16}, {0x200203, 12},
      {0x200303, 6}, {0x100304, 8},  {0xA00817, 5},  {0xA00819, 8}, {0xA0081B, 16}, {0xA0081D, 8},
      {0xA00820, 8}, {0xA00821, 16}, {0xA0083E, 16}, {0xA0083F, 4}, {0xA00842, 3},  {0xA00841, 1},
      {0xA00818, 1}, {1050129, 2},   {2098963, 6},   {3146242, 8},  {4195841, 2},   {0x12345, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(vitrel::GetFormatBytes(c.code), c.bytes) << std::hex << c.code;
}

TEST(PixelFormatTest, BlockSizes) {
  uint32_t w, h, d;
  vitrel::GetBlockSize(0x100814, &w, &h, &d);
  EXPECT_EQ(w * h * d, 1u);
  EXPECT_FALSE(vitrel::IsBlockCompressed(0xA00818));
  // 0xA00819 and 0xA0083E are compressed and their outer neighbours are not, so an off-by-one at
  // either end shows.
  EXPECT_TRUE(vitrel::IsBlockCompressed(0xA00819));
  EXPECT_TRUE(vitrel::IsBlockCompressed(0xA0083E));
  EXPECT_FALSE(vitrel::IsBlockCompressed(0xA0083F));
  struct Case {
    uint32_t code, w, h;
  };
  const Case cases[] = {{0xA00819, 4, 4},   {0xA00823, 4, 4}, {0xA00824, 5, 4}, {0xA00827, 6, 6},
                        {0xA00830, 12, 12}, {0xA00831, 4, 4}, {0xA00832, 5, 4}, {0xA0083E, 12, 12}};
  for (const Case& c : cases) {
    vitrel::GetBlockSize(c.code, &w, &h, &d);
    EXPECT_EQ(w, c.w) << std::hex << c.code;
    EXPECT_EQ(h, c.h) << std::hex << c.code;
    EXPECT_EQ(d, 1u);
  }
}

TEST(PixelFormatTest, LevelSizes) {
  // Level 1 halves both extents: 128 * 64 * 4 bytes = 32768.
  EXPECT_EQ(vitrel::CalcImageSize2D(0x100814, 256, 128, 1), 32768u);
  // 6x6 blocks of 16 bytes: a 10x10 image needs 2x2 blocks.
  EXPECT_EQ(vitrel::CalcImageSize2D(0xA00827, 10, 10, 0), 64u);
  // 10 >> 4 is 0, which is raised to 1 and then rounded up to one whole 16-byte block.
  EXPECT_EQ(vitrel::CalcImageSize2D(0xA00827, 10, 10, 4), 16u);
  // Extents never fall below 1; the level is taken modulo 32.
  EXPECT_EQ(vitrel::CalcImageSize1D(0x100814, 8, 10), 4u);
  // 33 modulo 32 is level 1, so 4 pixels of 4 bytes remain.
  EXPECT_EQ(vitrel::CalcImageSize1D(0x100814, 8, 33), 16u);
  EXPECT_EQ(vitrel::CalcImageSize3D(0x200813, 4, 4, 4, 1), 2u * 2 * 2 * 3);
  // Sizes past 4 GiB do not wrap.
  EXPECT_EQ(vitrel::CalcImageSize2D(0x100204, 65535, 65535, 0), uint64_t{65535} * 65535 * 16);
  // 2^12 cubed is 2^36 pixels, times 4 bytes is 2^38, far past 32 bits.
  EXPECT_EQ(vitrel::CalcImageSize3D(0x100814, 4096, 4096, 4096, 0), uint64_t{1} << 38);
}

TEST(PixelFormatTest, Descriptions) {
  vitrel::TextureDesc desc;
  EXPECT_EQ(desc.resource_type, 7u);
  EXPECT_EQ(desc.format, 0x100814u);
  EXPECT_EQ(desc.unpack_alignment, 4);
  EXPECT_EQ(desc.role, 1u);
  EXPECT_EQ(desc.reserved, 0u);
  EXPECT_EQ(desc.trace_id, 0x7FFFFFFF);
  vitrel::TextureDesc sized(64, 32, 0x200813);
  EXPECT_EQ(sized.width, 64);
  EXPECT_EQ(sized.format, 0x200813u);
  EXPECT_EQ(sized.role, 1u);

  vitrel::ImageHeader image;
  image.width = 300;
  image.height = 200;
  image.extra_levels = 3;
  image.format = 1;
  image.unpack_alignment = 1;
  image.flag = 1;
  vitrel::TextureDesc from;
  // A usage bit set beforehand shows that FromImage changes only 0x10000: true adds it, and false
  // further down removes it again.
  from.usage = 0x5;
  from.FromImage(image, true, 9);
  EXPECT_EQ(from.resource_type, 9u);
  EXPECT_EQ(from.format, 0x200813u);
  EXPECT_EQ(from.usage, 0x10005u);
  EXPECT_EQ(from.width, 300);
  EXPECT_EQ(from.height, 200);
  EXPECT_EQ(from.level_count, 3);
  EXPECT_EQ(from.unpack_alignment, 1);
  from.FromImage(image, false, 7);
  EXPECT_EQ(from.usage, 0x5u);

  vitrel::ImageHeader back;
  back.FromTextureDesc(from);
  EXPECT_EQ(back.width, 300);
  EXPECT_EQ(back.extra_levels, 3);
  EXPECT_EQ(back.format, 1);
  EXPECT_EQ(back.flag, 1);
  // Only the role changes here. Since back still holds flag 1 from the last conversion, the 0
  // proves the flag is rewritten each time.
  from.role = 4;
  back.FromTextureDesc(from);
  EXPECT_EQ(back.flag, 0);
  from.format = 0x777;
  back.FromTextureDesc(from);
  EXPECT_EQ(back.format, 57);

  vitrel::AttachmentDesc attach;
  EXPECT_EQ(attach.format, 0x100814u);
  EXPECT_EQ(attach.kind, 4);
  EXPECT_EQ(attach.texture, nullptr);
  attach.Set(8, 640, 480, 0x300812, 2);
  EXPECT_EQ(attach.point, 8u);
  EXPECT_EQ(attach.height, 480);
  EXPECT_EQ(attach.value, 2u);
}

}  // namespace
