// ETC2 encoding and decoding: output sizes and layout, refusals, the
// candidate choice of the block encoder, the standard's decoding rules, and
// round trips of whole images with their mipmap chains.
#include "qtk/codec/etc_helper.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "qtk/codec/etc_block.h"

namespace etc_helper_test {
namespace {

using vitrel::EtcHelper;
using vitrel::PixelFormat;
using vitrel::Vector2i;

struct FreeDeleter {
  void operator()(uint8_t* p) const { free(p); }
};
using Owned = std::unique_ptr<uint8_t, FreeDeleter>;

Vector2i Size(int32_t w, int32_t h) {
  Vector2i s;
  s.x = w;
  s.y = h;
  return s;
}

// A smooth test picture (up to 256 x 256): linear gradients in red, green
// and alpha, a product one in blue.
std::vector<uint8_t> Smooth(uint32_t w, uint32_t h, uint32_t bpp) {
  std::vector<uint8_t> px(size_t{w} * h * bpp);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t{y} * w + x) * bpp];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(40 + y / 2);
      p[2] = static_cast<uint8_t>((x * y) >> 8);
      if (bpp == 4) p[3] = static_cast<uint8_t>(255 - ((x + y) >> 1));
    }
  }
  return px;
}

// The 2 x 2 box filter of the encoder's mipmap chain.
std::vector<uint8_t> Halve(const std::vector<uint8_t>& px, uint32_t w, uint32_t h) {
  const uint32_t nw = w > 1 ? w / 2 : 1;
  const uint32_t nh = h > 1 ? h / 2 : 1;
  std::vector<uint8_t> out(size_t{nw} * nh * 4);
  for (uint32_t y = 0; y < nh; ++y) {
    for (uint32_t x = 0; x < nw; ++x) {
      const uint32_t x0 = 2 * x < w ? 2 * x : w - 1, x1 = 2 * x + 1 < w ? 2 * x + 1 : w - 1;
      const uint32_t y0 = 2 * y < h ? 2 * y : h - 1, y1 = 2 * y + 1 < h ? 2 * y + 1 : h - 1;
      for (int c = 0; c < 4; ++c) {
        out[(size_t{y} * nw + x) * 4 + c] =
            static_cast<uint8_t>((px[(size_t{y0} * w + x0) * 4 + c] + px[(size_t{y0} * w + x1) * 4 + c] +
                                  px[(size_t{y1} * w + x0) * 4 + c] + px[(size_t{y1} * w + x1) * 4 + c]) >>
                                 2);
      }
    }
  }
  return out;
}

int MaxDifference(const uint8_t* a, const uint8_t* b, size_t bytes) {
  int worst = 0;
  for (size_t i = 0; i < bytes; ++i) worst = std::max(worst, abs(a[i] - b[i]));
  return worst;
}

double MeanDifference(const uint8_t* a, const uint8_t* b, size_t bytes) {
  double sum = 0;
  for (size_t i = 0; i < bytes; ++i) sum += abs(a[i] - b[i]);
  return sum / static_cast<double>(bytes);
}

TEST(EtcEncodeTest, OutputSizesAndFormats) {
  struct Case {
    int32_t w, h;
    bool rgba, mipmaps;
    uint32_t bytes;
  };
  const Case cases[] = {
      {4, 4, true, false, 16},          // one alpha block, one colour block
      {4, 4, false, false, 8},          //
      {256, 256, true, true, 87408},    // 9 levels; 2 x 2 and 1 x 1 take a block each
      {256, 256, false, false, 32768},  //
      {64, 16, true, true, 1424},       // 64 + 16 + 4 + 1 + 1 + 1 + 1 blocks
      {6, 5, true, false, 64},          // padded to 8 x 8
      {1, 1, false, false, 8},          //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " rgba " << c.rgba << " mipmaps " << c.mipmaps);
    const std::vector<uint8_t> px = Smooth(c.w, c.h, c.rgba ? 4 : 3);
    PixelFormat format = c.rgba ? vitrel::kPixelFormatRGBA8 : vitrel::kPixelFormatRGB8;
    uint32_t out_length = 0;
    Owned out(EtcHelper::Encode2ETC2(px.data(), static_cast<uint32_t>(px.size()), format, c.mipmaps, Size(c.w, c.h),
                                     out_length));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out_length, c.bytes);
    EXPECT_EQ(format, c.rgba ? vitrel::kPixelFormatETC2RGBA8 : vitrel::kPixelFormatETC2RGB8);
  }
}

TEST(EtcEncodeTest, RefusalsLeaveTheOutputsAlone) {
  const std::vector<uint8_t> rgba = Smooth(8, 8, 4);
  const std::vector<uint8_t> rgb = Smooth(8, 8, 3);
  struct Case {
    const char* what;
    const uint8_t* pixels;
    uint32_t length;
    PixelFormat format;
    bool mipmaps;
    Vector2i size;
  };
  const Case cases[] = {
      {"one byte short", rgba.data(), 255, vitrel::kPixelFormatRGBA8, false, Size(8, 8)},
      {"one byte long", rgba.data(), 257, vitrel::kPixelFormatRGBA8, false, Size(8, 8)},
      {"RGB length for RGBA", rgb.data(), 192, vitrel::kPixelFormatRGBA8, false, Size(8, 8)},
      {"RGB with mipmaps", rgb.data(), 192, vitrel::kPixelFormatRGB8, true, Size(8, 8)},
      {"no width", rgba.data(), 0, vitrel::kPixelFormatRGBA8, false, Size(0, 8)},
      {"negative height", rgba.data(), 256, vitrel::kPixelFormatRGBA8, false, Size(-8, -8)},
      {"no pixels", nullptr, 256, vitrel::kPixelFormatRGBA8, true, Size(8, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PixelFormat format = c.format;
    uint32_t out_length = 12345;
    EXPECT_EQ(EtcHelper::Encode2ETC2(c.pixels, c.length, format, c.mipmaps, c.size, out_length), nullptr);
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(out_length, 12345u);
  }
}

TEST(EtcEncodeTest, AlphaBlockComesFirstAndOneAlphaValueIsItsBase) {
  std::vector<uint8_t> px = Smooth(4, 4, 4);
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 77;
  PixelFormat format = vitrel::kPixelFormatRGBA8;
  uint32_t out_length = 0;
  Owned out(EtcHelper::Encode2ETC2(px.data(), 64, format, false, Size(4, 4), out_length));
  ASSERT_EQ(out_length, 16u);
  const uint8_t* bytes = out.get();
  // Base 77, multiplier 0, table 0, every index 0.
  const uint8_t alpha[8] = {77, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), std::vector<uint8_t>(alpha, alpha + 8));
  // The colour block follows and decodes near the pixels.
  uint8_t rgb[16][3];
  vitrel::etc::DecodeColourBlock(vitrel::etc::ReadBlock(bytes + 8), rgb);
  for (int i = 0; i < 16; ++i) {
    const uint8_t* p = &px[((i & 3) * 4 + (i >> 2)) * 4];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[i][c], p[c], 12) << i;
  }
}

// Planar blocks are marked by a blue overflow in differential mode, with
// red and green in range.
bool IsPlanar(uint64_t bits) {
  if (((bits >> 33) & 1) == 0) return false;
  auto over = [bits](int shift) {
    const int base = static_cast<int>((bits >> (shift + 3)) & 31);
    int delta = static_cast<int>((bits >> shift) & 7);
    if (delta >= 4) delta -= 8;
    return base + delta < 0 || base + delta > 31;
  };
  return !over(56) && !over(48) && over(40);
}

TEST(EtcBlockTest, PlanarWinsUnlessTheEtc1ErrorIsStrictlySmaller) {
  using vitrel::etc::BlockPixels;
  auto grey = [](const int(&v)[16]) {
    BlockPixels b;
    for (int i = 0; i < 16; ++i) b.r[i] = b.g[i] = b.b[i] = v[i], b.a[i] = 255;
    return b;
  };
  // Both candidates of this block have the error 294912.
  const int tie[16] = {36, 36, 36, 36, 36, 37, 36, 37, 38, 38, 38, 38, 36, 36, 36, 36};
  // One colour: the planar block reproduces it exactly.
  const int solid[16] = {40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40};
  // Two flat halves 16 apart: the ETC1-style block is far closer.
  const int halves[16] = {30, 30, 30, 30, 30, 30, 30, 30, 230, 230, 230, 230, 230, 230, 230, 230};
  struct Case {
    const char* what;
    const int* values;
    bool planar;
  };
  const Case cases[] = {{"equal errors", tie, true}, {"one colour", solid, true}, {"two halves", halves, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int v[16];
    for (int i = 0; i < 16; ++i) v[i] = c.values[i];
    const BlockPixels block = grey(v);
    uint64_t planar_error = 0;
    uint64_t etc1_error = 0;
    const uint64_t planar = vitrel::etc::EncodePlanar(block, &planar_error);
    const uint64_t etc1 = vitrel::etc::EncodeEtc1(block, &etc1_error);
    EXPECT_TRUE(IsPlanar(planar));
    EXPECT_FALSE(IsPlanar(etc1));
    if (c.values == tie) {
      EXPECT_EQ(planar_error, etc1_error);
    }
    EXPECT_EQ(vitrel::etc::EncodeColourBlock(block), c.planar ? planar : etc1);
  }
  uint64_t error = 1;
  vitrel::etc::EncodePlanar(grey(solid), &error);
  EXPECT_EQ(error, 0u);
}

TEST(EtcDecodeTest, PlanarBlockFollowsTheStandardsReconstruction) {
  // Origin, horizontal and vertical corner in 6/7/6 bits.
  const uint64_t ro = 12, go = 20, bo = 30, rh = 50, gh = 60, bh = 70 & 63, rv = 40, gv = 100, bv = 45;
  uint64_t bits = ro << 57 | (go >> 6) << 56 | (go & 63) << 49 | (bo >> 5) << 48 | ((bo >> 3) & 3) << 43 |
                  (bo & 7) << 39 | (rh >> 1) << 34 | uint64_t{1} << 33 | (rh & 1) << 32 | gh << 25 | bh << 19 |
                  rv << 13 | gv << 6 | bv;
  // Free bits so that only blue overflows: blue 28 + 3 with a difference of 3.
  bits |= uint64_t{7} << 45;
  ASSERT_TRUE(IsPlanar(bits));
  uint8_t data[8];
  vitrel::etc::StoreBlock(bits, data);
  Owned rgba(EtcHelper::DecodeETC2(data, 8, Size(4, 4), vitrel::kPixelFormatETC2RGB8));
  ASSERT_NE(rgba, nullptr);
  auto e6 = [](uint64_t v) { return static_cast<int>((v << 2) | (v >> 4)); };
  auto e7 = [](uint64_t v) { return static_cast<int>((v << 1) | (v >> 6)); };
  const int o[3] = {e6(ro), e7(go), e6(bo)}, h[3] = {e6(rh), e7(gh), e6(bh)}, v[3] = {e6(rv), e7(gv), e6(bv)};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int expected = std::min(255, std::max(0, (x * (h[c] - o[c]) + y * (v[c] - o[c]) + 4 * o[c] + 2) >> 2));
        EXPECT_EQ(rgba.get()[(y * 4 + x) * 4 + c], expected) << x << "," << y << " channel " << c;
      }
      EXPECT_EQ(rgba.get()[(y * 4 + x) * 4 + 3], 255);
    }
  }
}

TEST(EtcDecodeTest, RefusesOtherFormatsShortDataAndBadSizes) {
  std::vector<uint8_t> data(4 * 16, 0);
  struct Case {
    const char* what;
    uint32_t length;
    Vector2i size;
    int32_t format;
  };
  const Case cases[] = {
      {"RGB8 pixels", 64, Size(8, 8), vitrel::kPixelFormatRGB8},
      {"ETC1", 64, Size(8, 8), 20},
      {"RGBA one byte short", 63, Size(8, 8), vitrel::kPixelFormatETC2RGBA8},
      {"RGB one block short", 24, Size(8, 8), vitrel::kPixelFormatETC2RGB8},
      {"partial blocks count whole", 56, Size(6, 6), vitrel::kPixelFormatETC2RGBA8},
      {"no width", 64, Size(0, 8), vitrel::kPixelFormatETC2RGBA8},
      {"beyond the side cap", 64, Size(16385, 1), vitrel::kPixelFormatETC2RGB8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EtcHelper::DecodeETC2(data.data(), c.length, c.size, c.format), nullptr) << c.what;
  }
  Owned ok(EtcHelper::DecodeETC2(data.data(), 64, Size(6, 6), vitrel::kPixelFormatETC2RGBA8));
  EXPECT_NE(ok, nullptr);
  EXPECT_EQ(EtcHelper::DecodeETC2(nullptr, 64, Size(4, 4), vitrel::kPixelFormatETC2RGBA8), nullptr);
}

// Every level of the chain, decoded, stays near the box-filtered source.
TEST(EtcRoundTripTest, LevelsDecodeNearTheirSource) {
  struct Case {
    uint32_t w, h;
    bool rgba, mipmaps;
  };
  const Case cases[] = {{256, 256, true, true}, {64, 32, true, true}, {20, 12, false, false}, {7, 5, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " rgba " << c.rgba);
    const uint32_t bpp = c.rgba ? 4 : 3;
    const std::vector<uint8_t> px = Smooth(c.w, c.h, bpp);
    PixelFormat format = c.rgba ? vitrel::kPixelFormatRGBA8 : vitrel::kPixelFormatRGB8;
    uint32_t out_length = 0;
    Owned out(EtcHelper::Encode2ETC2(px.data(), static_cast<uint32_t>(px.size()), format, c.mipmaps,
                                     Size(static_cast<int32_t>(c.w), static_cast<int32_t>(c.h)), out_length));
    ASSERT_NE(out, nullptr);

    // The source of each level as RGBA.
    std::vector<uint8_t> level(size_t{c.w} * c.h * 4);
    for (size_t i = 0; i < size_t{c.w} * c.h; ++i) {
      for (uint32_t k = 0; k < 4; ++k) level[i * 4 + k] = k < bpp ? px[i * bpp + k] : 255;
    }
    uint32_t w = c.w, h = c.h;
    uint64_t offset = 0;
    for (int index = 0;; ++index) {
      SCOPED_TRACE(testing::Message() << "level " << index);
      const uint64_t bytes = EtcHelper::LevelBytes(format, w, h);
      ASSERT_LE(offset + bytes, out_length);
      Owned decoded(EtcHelper::DecodeETC2(out.get() + offset, static_cast<uint32_t>(out_length - offset),
                                          Size(static_cast<int32_t>(w), static_cast<int32_t>(h)), format));
      ASSERT_NE(decoded, nullptr);
      // The base level is smooth; the small levels of the chain have steep
      // gradients (down to four quadrants of a 2 x 2 level in one block),
      // which a block codec only follows on average. A level encoded from
      // the wrong pixels, or left empty, is off by far more.
      if (index == 0) {
        EXPECT_LE(MaxDifference(decoded.get(), level.data(), level.size()), 8);
      }
      EXPECT_LE(MeanDifference(decoded.get(), level.data(), level.size()), 25.0);
      offset += bytes;
      if (!c.mipmaps || (w == 1 && h == 1)) break;
      level = Halve(level, w, h);
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
    EXPECT_EQ(offset, out_length);
  }
}

TEST(EtcRoundTripTest, NoisyPicturesStayCloseOnAverage) {
  // Noise is the hardest case for a block codec; its error is bounded on
  // average, and every channel of every pixel decodes from its own block.
  const uint32_t w = 32, h = 32;
  std::vector<uint8_t> px(w * h * 4);
  uint32_t x = 12345;
  for (size_t i = 0; i < px.size(); ++i) {
    x = x * 1103515245u + 12345u;
    const uint8_t noise = static_cast<uint8_t>((x >> 16) % 48);
    px[i] = static_cast<uint8_t>(((i / 4) % w) * 6 + noise);
  }
  PixelFormat format = vitrel::kPixelFormatRGBA8;
  uint32_t out_length = 0;
  Owned out(
      EtcHelper::Encode2ETC2(px.data(), static_cast<uint32_t>(px.size()), format, false, Size(32, 32), out_length));
  ASSERT_NE(out, nullptr);
  Owned decoded(EtcHelper::DecodeETC2(out.get(), out_length, Size(32, 32), format));
  ASSERT_NE(decoded, nullptr);
  double sum = 0;
  for (size_t i = 0; i < px.size(); ++i) sum += abs(decoded.get()[i] - px[i]);
  EXPECT_LT(sum / px.size(), 10.0);
}

}  // namespace
}  // namespace etc_helper_test
