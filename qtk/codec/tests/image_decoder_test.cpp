// Image decoding into the result record: the containers and their sniffing,
// the pixel layouts by PNG colour type, JPEG channels, the solid-colour
// image, the size caps, the record left alone by a failed decode, the
// ownership modes of the pixel block, and pixel buffers written whole.
#include "qtk/codec/image_decoder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "qtk/codec/tests/codec_fixtures.h"
#include "qtk/tests/host_log_capture.h"

namespace {

using codec_test::EncodePng;
using codec_test::Gzip;
using codec_test::PngSpec;

std::vector<uint8_t> Pixels(const vitrel::ImageDecoder& d) {
  const uint8_t* p = static_cast<const uint8_t*>(d.pixels.data());
  return p == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(p, p + d.pixels.size());
}

// A PNG of the signature, an IHDR chunk declaring width x height and an
// empty IDAT chunk.
std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height, int color_type) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {width, height}) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
  }
  out.insert(out.end(), {8, static_cast<uint8_t>(color_type), 0, 0, 0});
  const uLong crc = crc32(0, out.data() + 12, 17);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
  const uint8_t idat[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
  out.insert(out.end(), idat, idat + 8);
  const uLong idat_crc = crc32(0, idat + 4, 4);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(idat_crc >> (24 - 8 * i)));
  return out;
}

TEST(ImageDecoderPngTest, ColourTypesGiveTheirFormatAndRowLayout) {
  // Palette of two colours, the second half transparent.
  PngSpec palette;
  palette.width = 2;
  palette.height = 1;
  palette.color_type = PNG_COLOR_TYPE_PALETTE;
  palette.palette = {{10, 20, 30}, {40, 50, 60}};
  palette.trns = {255, 128};
  palette.rows = {{0, 1}};
  PngSpec opaque_palette = palette;
  opaque_palette.trns.clear();
  PngSpec rgb16;
  rgb16.width = 1;
  rgb16.height = 1;
  rgb16.bit_depth = 16;
  rgb16.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  rgb16.rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}};
  PngSpec grey;
  grey.width = 3;
  grey.height = 1;
  grey.color_type = PNG_COLOR_TYPE_GRAY;
  grey.rows = {{0, 128, 255}};
  PngSpec grey_alpha;
  grey_alpha.width = 2;
  grey_alpha.height = 1;
  grey_alpha.color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
  grey_alpha.rows = {{7, 8, 9, 10}};
  PngSpec grey2;  // 2 bits a sample: expanded to 8
  grey2.width = 4;
  grey2.height = 1;
  grey2.bit_depth = 2;
  grey2.color_type = PNG_COLOR_TYPE_GRAY;
  grey2.rows = {{0x1B}};  // 0, 1, 2, 3
  PngSpec rgb3;
  rgb3.width = 3;
  rgb3.height = 2;
  rgb3.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}};
  struct Case {
    const char* name;
    const PngSpec* spec;
    int32_t format;
    uint32_t row_size;
    uint8_t alignment;
    uint8_t alpha;
    std::vector<uint8_t> pixels;
  };
  const Case cases[] = {
      {"palette with tRNS", &palette, 0, 8, 4, 1, {10, 20, 30, 255, 40, 50, 60, 128}},
      {"palette", &opaque_palette, 1, 6, 1, 0, {10, 20, 30, 40, 50, 60}},
      {"16-bit RGBA", &rgb16, 0, 4, 4, 1, {0x12, 0x56, 0x9A, 0xDE}},
      {"grey", &grey, 4, 3, 1, 0, {0, 128, 255}},
      {"grey with alpha", &grey_alpha, 3, 4, 4, 1, {7, 8, 9, 10}},
      {"2-bit grey", &grey2, 4, 4, 4, 0, {0, 85, 170, 255}},
      {"3 px RGB", &rgb3, 1, 9, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> png = EncodePng(*c.spec);
    vitrel::ImageDecoder d;
    ASSERT_TRUE(d.CreateFromData(png.data(), static_cast<uint32_t>(png.size())));
    EXPECT_EQ(d.format, c.format);
    EXPECT_EQ(d.width, c.spec->width);
    EXPECT_EQ(d.height, c.spec->height);
    EXPECT_EQ(d.row_size, c.row_size);
    EXPECT_EQ(d.unpack_alignment, c.alignment);
    EXPECT_EQ(d.has_alpha, c.alpha);
    EXPECT_EQ(d.extra_levels, 0);
    EXPECT_EQ(Pixels(d), c.pixels);
  }
}

TEST(ImageDecoderPngTest, GzipWrappedPngDecodesLikeThePng) {
  const std::vector<uint8_t> png = codec_test::EncodeRgbGradient(17, 9);
  const std::vector<uint8_t> wrapped = Gzip(png);
  vitrel::ImageDecoder plain;
  ASSERT_TRUE(plain.CreateFromData(png.data(), static_cast<uint32_t>(png.size())));
  // Both entry points inflate first.
  vitrel::ImageDecoder from_data;
  ASSERT_TRUE(from_data.CreateFromData(wrapped.data(), static_cast<uint32_t>(wrapped.size())));
  vitrel::ImageDecoder from_png;
  ASSERT_TRUE(from_png.CreateFromPNG(wrapped.data(), static_cast<uint32_t>(wrapped.size())));
  for (const vitrel::ImageDecoder* d : {&from_data, &from_png}) {
    EXPECT_EQ(Pixels(*d), Pixels(plain));
    EXPECT_EQ(d->width, 17);
    EXPECT_EQ(d->height, 9);
    EXPECT_EQ(d->format, plain.format);
    EXPECT_EQ(d->row_size, 51u);
    EXPECT_EQ(d->unpack_alignment, 1);
  }
  // A gzip stream that does not inflate (cut short, or its body damaged)
  // fails, as does one that inflates to bytes of no known container.
  std::vector<uint8_t> cut(wrapped.begin(), wrapped.begin() + static_cast<std::ptrdiff_t>(wrapped.size() / 2));
  std::vector<uint8_t> damaged = wrapped;
  for (size_t i = 12; i < 40 && i < damaged.size(); ++i) damaged[i] ^= 0x5A;
  const std::vector<uint8_t> text = Gzip(std::vector<uint8_t>(100, 'x'));
  const std::vector<uint8_t>* const bads[] = {&cut, &damaged, &text};
  for (const std::vector<uint8_t>* bad : bads) {
    vitrel::ImageDecoder d;
    EXPECT_FALSE(d.CreateFromData(bad->data(), static_cast<uint32_t>(bad->size())));
    EXPECT_EQ(d.pixels.data(), nullptr);
  }
}

TEST(ImageDecoderPngTest, DecodeLogsTheInputAndTheOutcome) {
  qtk_test::HostLogCapture capture;
  const std::vector<uint8_t> png = codec_test::EncodeRgbGradient(4, 4);
  vitrel::ImageDecoder d;
  ASSERT_TRUE(d.CreateFromPNG(png.data(), static_cast<uint32_t>(png.size())));
  const uint32_t crc = qtk::Crc32(png.data(), static_cast<uint32_t>(png.size()));
  EXPECT_TRUE(capture.has("CreateFromPNG crc = " + std::to_string(static_cast<int>(crc)) + " pBuffer = "));
  EXPECT_TRUE(capture.has("[0] = 89 [1] = 50 "));
  EXPECT_TRUE(capture.has("DecodeToBitmap Success data = "));
  EXPECT_TRUE(capture.has("format = 1 w = 4 h = 4 bAlpha = 0 "));
  const uint8_t junk[16] = {1, 2, 3};
  EXPECT_FALSE(d.CreateFromPNG(junk, sizeof junk));
  EXPECT_TRUE(capture.has("DecodeToBitmap failed data = "));
}

TEST(ImageDecoderPngTest, DeclaredSizesBeyondTheCapsAreRefused) {
  struct Case {
    uint32_t width, height;
    int color_type;
  };
  // One side beyond 16,384; and within both sides but beyond 256 MiB of
  // pixels (16,384 x 8,193 RGB is 384 MiB; 16,384 x 4,096 RGBA exactly 256).
  const Case refused[] = {{16385, 1, PNG_COLOR_TYPE_RGB},
                          {1, 16385, PNG_COLOR_TYPE_GRAY},
                          {16384, 8193, PNG_COLOR_TYPE_RGB},
                          {16384, 4097, PNG_COLOR_TYPE_RGB_ALPHA}};
  for (const Case& c : refused) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::vector<uint8_t> data = PngHeaderOnly(c.width, c.height, c.color_type);
    vitrel::RasterImage image;
    EXPECT_FALSE(vitrel::DecodePngRaster(data.data(), data.size(), vitrel::RasterOptions(), &image));
    EXPECT_TRUE(image.failure == vitrel::RasterFailure::kTooLarge || image.failure == vitrel::RasterFailure::kLibrary);
    EXPECT_EQ(image.pixels, nullptr);
  }
  // At the cap the header passes; the missing data refuses it.
  const std::vector<uint8_t> at_cap = PngHeaderOnly(16384, 4096, PNG_COLOR_TYPE_RGB_ALPHA);
  vitrel::RasterImage image;
  EXPECT_FALSE(vitrel::DecodePngRaster(at_cap.data(), at_cap.size(), vitrel::RasterOptions(), &image));
  EXPECT_EQ(image.failure, vitrel::RasterFailure::kShortData);
}

TEST(ImageDecoderJpegTest, GreyGivesThreeEqualChannelsAndCmykIsRefused) {
  const int w = 8, h = 4;
  std::vector<uint8_t> grey;
  for (int i = 0; i < w * h; ++i) grey.push_back(static_cast<uint8_t>(i * 8));
  const std::vector<uint8_t> jpeg = codec_test::EncodeJpeg(w, h, 1, JCS_GRAYSCALE, grey);
  vitrel::ImageDecoder d;
  ASSERT_TRUE(d.CreateFromData(jpeg.data(), static_cast<uint32_t>(jpeg.size())));
  EXPECT_EQ(d.format, 1);
  EXPECT_EQ(d.width, w);
  EXPECT_EQ(d.height, h);
  EXPECT_EQ(d.row_size, 24u);
  EXPECT_EQ(d.has_alpha, 0);
  const std::vector<uint8_t> px = Pixels(d);
  ASSERT_EQ(px.size(), size_t{w} * h * 3);
  int spread = 0;
  for (size_t i = 0; i < px.size(); i += 3) {
    EXPECT_EQ(px[i], px[i + 1]);
    EXPECT_EQ(px[i], px[i + 2]);
    spread = std::max(spread, std::abs(px[i] - grey[i / 3]));
  }
  EXPECT_LE(spread, 12);
  // Gzip-wrapped JPEG through the JPEG entry point.
  const std::vector<uint8_t> wrapped = Gzip(jpeg);
  vitrel::ImageDecoder unwrapped;
  ASSERT_TRUE(unwrapped.CreateFromJPEG(wrapped.data(), static_cast<uint32_t>(wrapped.size())));
  EXPECT_EQ(Pixels(unwrapped), px);

  // Four components have no conversion to RGB: refused, not an empty image.
  const std::vector<uint8_t> cmyk = codec_test::EncodeJpeg(w, h, 4, JCS_CMYK, std::vector<uint8_t>(w * h * 4, 90));
  vitrel::ImageDecoder refused;
  EXPECT_FALSE(refused.CreateFromJPEG(cmyk.data(), static_cast<uint32_t>(cmyk.size())));
  EXPECT_EQ(refused.pixels.data(), nullptr);
}

// The default pixel buffers are not cleared: every decode that succeeds
// has to write each byte itself. The same images decoded into buffers
// filled with a pattern and into cleared ones come out the same.
uint8_t* PatternPixels(size_t bytes) {
  auto* p = static_cast<uint8_t*>(malloc(bytes));
  if (p != nullptr) memset(p, 0xA5, bytes);
  return p;
}
uint8_t* ClearedPixels(size_t bytes) { return static_cast<uint8_t*>(calloc(bytes, 1)); }
void ReleasePixels(uint8_t* bytes) { free(bytes); }

TEST(ImageDecoderRasterTest, SuccessfulDecodesWriteEveryByteOfTheBuffer) {
  const vitrel::PixelAllocator pattern = {&PatternPixels, &ReleasePixels};
  const vitrel::PixelAllocator cleared = {&ClearedPixels, &ReleasePixels};
  // Odd sizes: partial blocks and chroma samples at the right and bottom.
  const int w = 37, h = 29;
  std::vector<uint8_t> rgb;
  for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {uint8_t(i * 3), uint8_t(i >> 2), uint8_t(200 - i % 90)});
  std::vector<uint8_t> grey(rgb.begin(), rgb.begin() + w * h);
  PngSpec palette;
  palette.width = 5;
  palette.height = 3;
  palette.color_type = PNG_COLOR_TYPE_PALETTE;
  palette.bit_depth = 2;
  palette.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  palette.trns = {255, 0};
  palette.rows = {{0x1B, 0x40}, {0x6C, 0x80}, {0x00, 0x00}};
  struct Case {
    const char* name;
    bool png;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"jpeg rgb", false, codec_test::EncodeJpeg(w, h, 3, JCS_RGB, rgb, 80)},
      {"jpeg grey", false, codec_test::EncodeJpeg(w, h, 1, JCS_GRAYSCALE, grey)},
      {"png rgb", true, codec_test::EncodeRgbGradient(w, h)},
      {"png palette", true, EncodePng(palette)},
  };
  for (const Case& c : cases) {
    for (vitrel::PixelLayout layout : {vitrel::PixelLayout::kNative, vitrel::PixelLayout::kRgba}) {
      SCOPED_TRACE(std::string(c.name) + (layout == vitrel::PixelLayout::kRgba ? ", rgba" : ", native"));
      std::vector<uint8_t> out[2];
      const vitrel::PixelAllocator* allocators[2] = {&pattern, &cleared};
      for (int i = 0; i < 2; ++i) {
        vitrel::RasterOptions options;
        options.layout = layout;
        options.allocator = allocators[i];
        vitrel::RasterImage image;
        const bool ok = c.png ? vitrel::DecodePngRaster(c.data.data(), c.data.size(), options, &image)
                              : vitrel::DecodeJpegRaster(c.data.data(), c.data.size(), options, &image);
        ASSERT_TRUE(ok) << image.message;
        ASSERT_EQ(image.size, size_t{image.width} * image.height * image.bytes_per_pixel);
        out[i].assign(image.pixels, image.pixels + image.size);
        free(image.pixels);
      }
      EXPECT_EQ(out[0], out[1]);
    }
  }
}

TEST(ImageDecoderSolidColourTest, EightBytesAreASolidColourImage) {
  // Width 3, height 2, then B, G, R at offsets 4, 5, 6 (and one spare byte).
  const uint8_t solid[8] = {3, 0, 2, 0, 0x30, 0x20, 0x10, 0xEE};
  vitrel::ImageDecoder d;
  ASSERT_TRUE(d.CreateFromPNG(solid, sizeof solid));
  EXPECT_EQ(d.width, 3);
  EXPECT_EQ(d.height, 2);
  EXPECT_EQ(d.format, 1);
  EXPECT_EQ(d.row_size, 9u);
  EXPECT_EQ(d.unpack_alignment, 1);
  std::vector<uint8_t> expected;
  for (int i = 0; i < 6; ++i) expected.insert(expected.end(), {0x10, 0x20, 0x30});
  EXPECT_EQ(Pixels(d), expected);
  // Empty sides, sides beyond the cap, and fewer than 8 bytes fail.
  const uint8_t empty[8] = {0, 0, 5, 0, 1, 2, 3, 0};
  const uint8_t wide[8] = {0x01, 0x40, 1, 0, 1, 2, 3, 0};  // 16,385 wide
  for (const uint8_t* bad : {empty, wide}) {
    vitrel::ImageDecoder f;
    EXPECT_FALSE(f.DecodeByType(vitrel::kImageTypePNG, bad, 8));
  }
  vitrel::ImageDecoder shorter;
  EXPECT_FALSE(shorter.DecodeByType(vitrel::kImageTypePNG, solid, 7));
}

TEST(ImageDecoderRecordTest, AFailedDecodeLeavesTheRecordAlone) {
  const std::vector<uint8_t> png = codec_test::EncodeRgbGradient(5, 5);
  std::vector<uint8_t> cut(png.begin(), png.end() - 20);
  const std::vector<uint8_t> pvr = {0x50, 0x56, 0x52, 0x03, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> unknown(32, 0x42);
  // (An invalid KTX file empties the record instead: texture_container_test.)
  const std::vector<uint8_t>* const bads[] = {&cut, &pvr, &unknown};
  for (const std::vector<uint8_t>* bad : bads) {
    vitrel::ImageDecoder d;
    d.format = 57;
    d.width = 7;
    d.row_size = 99;
    d.unpack_alignment = 8;
    d.keep_compressed = 1;
    EXPECT_FALSE(d.CreateFromData(bad->data(), static_cast<uint32_t>(bad->size())));
    EXPECT_EQ(d.format, 57);
    EXPECT_EQ(d.width, 7);
    EXPECT_EQ(d.row_size, 99u);
    EXPECT_EQ(d.unpack_alignment, 8);
    EXPECT_EQ(d.pixels.data(), nullptr);
  }
  // Types without a reader, unknown types, and PNG bytes as a PVR container.
  vitrel::ImageDecoder d;
  for (int32_t type : {2, 3, 7, -1}) EXPECT_FALSE(d.DecodeByType(type, png.data(), static_cast<uint32_t>(png.size())));
  EXPECT_FALSE(d.CreateFromPVR(pvr.data(), static_cast<uint32_t>(pvr.size())));
  EXPECT_FALSE(d.CreateFromData(nullptr, 10));
  EXPECT_FALSE(d.CreateFromPNG(png.data(), 0));
}

// Under the address checker a block that frees what it should not (or twice),
// or forgets what it owns, stops the test.
TEST(ImageDecoderRecordTest, PixelOwnershipFollowsTheBlockMode) {
  const std::vector<uint8_t> png = codec_test::EncodeRgbGradient(6, 3);
  vitrel::ImageDecoder reference;
  ASSERT_TRUE(reference.CreateFromData(png.data(), static_cast<uint32_t>(png.size())));
  for (int32_t mode : {vitrel::kDataBlockBorrow, vitrel::kDataBlockTakeOver, vitrel::kDataBlockCopy}) {
    SCOPED_TRACE(mode);
    void* borrowed = nullptr;
    {
      vitrel::ImageDecoder d(mode);
      ASSERT_TRUE(d.CreateFromData(png.data(), static_cast<uint32_t>(png.size())));
      EXPECT_EQ(d.pixels.mode(), mode);
      EXPECT_EQ(Pixels(d), Pixels(reference));
      void* first = d.pixels.data();
      // A second decode into the same record replaces the first pixels (an
      // owning block frees them; a borrowing one leaves them to the caller).
      ASSERT_TRUE(d.CreateFromData(png.data(), static_cast<uint32_t>(png.size())));
      EXPECT_EQ(Pixels(d), Pixels(reference));
      if (mode == vitrel::kDataBlockBorrow) {
        free(first);
        borrowed = d.pixels.data();
      }
    }
    // A borrowing record leaves the buffer to its caller.
    free(borrowed);
  }
}

TEST(ImageDecoderRecordTest, FormatTablesAndChecksum) {
  struct Case {
    int32_t format;
    uint32_t bytes;
    bool alpha;
  };
  const Case cases[] = {{0, 4, true},   {1, 3, false},  {3, 2, true},   {4, 1, false},  {5, 1, true},
                        {9, 2, false},  {10, 8, true},  {12, 16, true}, {21, 8, false}, {25, 16, true},
                        {26, 16, true}, {27, 4, false}, {57, 4, false}, {-1, 4, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(vitrel::GetPixelFormatRowBytes(c.format), c.bytes) << c.format;
    EXPECT_EQ(vitrel::PixelFormatHasAlpha(c.format), c.alpha) << c.format;
  }
  EXPECT_EQ(vitrel::Crc32("abc", 3), 0x352441C2u);
  EXPECT_EQ(vitrel::Crc32(nullptr, 3), 0u);
  // A negative length reads nothing.
  EXPECT_EQ(vitrel::Crc32("abc", -1), 0u);
  EXPECT_EQ(vitrel::Crc32("abc", 0), 0u);
}

}  // namespace
