/*
 * Checks the pixel-format functions on fixed codes: the mapping between format numbers and codes,
 * bytes per pixel or block, block extents, and the size of a mip level. The later tests rest on
 * the earlier facts, since a level size is the count of blocks covering the shrunken image times
 * the bytes of one block. The tests share no state and run in any order.
 */
#include "qtk/codec/pixel_format.h"

#include <gtest/gtest.h>

namespace {

TEST(PixelFormatTest, NumbersAndCodesRoundTrip) {
  // Numbers 0 to 54 form a closed range with a distinct positive code for each; 55 and -1 fall
  // just outside and give -1.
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
  // One above 0x100204, a real code, so the lookup has to match exactly and not by range.
  EXPECT_EQ(vitrel::GetFormatNumber(1049092 + 1), 57);
}

TEST(PixelFormatTest, BytesPerCode) {
  struct Case {
    uint32_t code;
    uint32_t bytes;
  };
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
  // The next four lines pin both ends of the compressed range: 0xA00819 and 0xA0083E are inside,
  // their outer neighbours are not.
  EXPECT_FALSE(vitrel::IsBlockCompressed(0xA00818));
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
  EXPECT_EQ(vitrel::CalcImageSize2D(0x100814, 256, 128, 1), 32768u);
  // 6x6 blocks of 16 bytes: a 10x10 image needs 2x2 blocks.
  EXPECT_EQ(vitrel::CalcImageSize2D(0xA00827, 10, 10, 0), 64u);
  // 10 >> 4 is 0, raised to 1, and a 1x1 level still takes one whole 16-byte block.
  EXPECT_EQ(vitrel::CalcImageSize2D(0xA00827, 10, 10, 4), 16u);
  // Extents never fall below 1; the level is taken modulo 32.
  EXPECT_EQ(vitrel::CalcImageSize1D(0x100814, 8, 10), 4u);
  // Level 33 acts as level 1: 8 >> 1 is 4 pixels of 4 bytes.
  EXPECT_EQ(vitrel::CalcImageSize1D(0x100814, 8, 33), 16u);
  EXPECT_EQ(vitrel::CalcImageSize3D(0x200813, 4, 4, 4, 1), 2u * 2 * 2 * 3);
  // Sizes past 4 GiB do not wrap.
  EXPECT_EQ(vitrel::CalcImageSize2D(0x100204, 65535, 65535, 0), uint64_t{65535} * 65535 * 16);
  EXPECT_EQ(vitrel::CalcImageSize3D(0x100814, 4096, 4096, 4096, 0), uint64_t{1} << 38);
}

}  // namespace
