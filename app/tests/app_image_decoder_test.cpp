// Decoding PNG and JPEG data to RGBA: the colour types that need transforms,
// refused inputs (CMYK, truncated or corrupt data, oversized declared
// dimensions, sizes the data cannot back), and
// the decoded image's buffer operations. Fixtures are encoded here with the
// same libraries.
#include <gtest/gtest.h>
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>
#include <jpeglib.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "qtk/sanitizer_build.h"

#if defined(QTK_ADDRESS_SANITIZER)
// The address sanitizer's allocation hooks (its runtime defines them; GCC
// ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#define IMG_TEST_HAS_ALLOCATION_HOOKS 1
#endif

#include "app/default_host_services.h"
#include "app/image_decoder.h"

namespace {

// --- PNG fixtures ---------------------------------------------------------

void ImgTestPngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void ImgTestPngFlush(png_structp) {}

struct ImgTestPngSpec {
  uint32_t width;
  uint32_t height;
  int bitDepth;
  int colorType;
  std::vector<png_color> palette;
  std::vector<uint8_t> trns;               // palette alpha entries
  std::vector<std::vector<uint8_t>> rows;  // packed as the format needs (16-bit big endian)
  int interlace = PNG_INTERLACE_NONE;
  bool hasKey = false;    // a tRNS colour key for grey or RGB
  png_color_16 key = {};  // its sample values at the image's bit depth
};

std::vector<uint8_t> ImgTestEncodePng(const ImgTestPngSpec& spec) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "png fixture failed";
    return {};
  }
  png_set_write_fn(png, &out, &ImgTestPngWrite, &ImgTestPngFlush);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType, spec.interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) {
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  }
  if (!spec.trns.empty()) {
    png_set_tRNS(png, info, spec.trns.data(), static_cast<int>(spec.trns.size()), nullptr);
  }
  if (spec.hasKey) {
    png_color_16 key = spec.key;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  // Whole-image writing does the interlace passes when there are any.
  std::vector<png_bytep> rows;
  for (const auto& row : spec.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A PNG signature, an IHDR chunk declaring any size and the header of an
// image data chunk (no data).
std::vector<uint8_t> ImgTestPngHeaderOnly(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
  uint8_t chunk[17] = {'I', 'H', 'D', 'R'};
  for (int i = 0; i < 4; ++i) {
    chunk[4 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    chunk[8 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  chunk[12] = 8;  // bit depth
  chunk[13] = 6;  // RGBA
  out.insert(out.end(), chunk, chunk + 17);
  uLong crc = crc32(0, chunk, 17);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
  // The start of an image data chunk: reading the header stops there.
  const uint8_t idat[] = {0, 0, 0, 16, 'I', 'D', 'A', 'T'};
  out.insert(out.end(), idat, idat + sizeof(idat));
  return out;
}

// --- JPEG fixtures --------------------------------------------------------

std::vector<uint8_t> ImgTestEncodeJpeg(int width, int height, int components, J_COLOR_SPACE space,
                                       const std::vector<uint8_t>& pixels) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&pixels[static_cast<size_t>(cinfo.next_scanline) * width * components]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  free(buffer);
  return out;
}

orvo_app::IDecodedImage* ImgTestDecode(const std::vector<uint8_t>& data) {
  return orvo_app::GetDefaultImageDecoder()->decodeFromBuffer(data.data(), data.size());
}

std::vector<uint8_t> ImgTestPixel(const orvo_app::IDecodedImage* img, int x, int y) {
  const uint8_t* p = img->pixels() + (static_cast<size_t>(y) * img->width() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// --- PNG ------------------------------------------------------------------

struct ImgTestPngCase {
  const char* name;
  ImgTestPngSpec spec;
  // Expected RGBA of each pixel, row by row.
  std::vector<std::vector<uint8_t>> expected;
};

TEST(ImageDecoderPngTest, ColourTypesDecodeToStraightRgba) {
  const ImgTestPngCase cases[] = {
      // 1-bit grey, 3 x 2: bits 101 / 010.
      {"grey1",
       {3, 2, 1, PNG_COLOR_TYPE_GRAY, {}, {}, {{0xA0}, {0x40}}},
       {{255, 255, 255, 255},
        {0, 0, 0, 255},
        {255, 255, 255, 255},
        {0, 0, 0, 255},
        {255, 255, 255, 255},
        {0, 0, 0, 255}}},
      // 2-bit palette with per-entry alpha for the first two entries.
      {"palette2_trns",
       {4, 1, 2, PNG_COLOR_TYPE_PALETTE, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}}, {0, 128}, {{0x1B}}},
       {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}, {9, 8, 7, 255}}},
      // 16-bit RGBA: the high byte of each channel remains.
      {"rgba16",
       {2,
        1,
        16,
        PNG_COLOR_TYPE_RGBA,
        {},
        {},
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x80, 0x00}}},
       {{0x12, 0x56, 0x9A, 0xFF}, {0x01, 0x03, 0x05, 0x80}}},
      // 8-bit RGB gets an opaque alpha.
      {"rgb8", {2, 1, 8, PNG_COLOR_TYPE_RGB, {}, {}, {{1, 2, 3, 4, 5, 6}}}, {{1, 2, 3, 255}, {4, 5, 6, 255}}},
      // Grey with alpha.
      {"greya8", {1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {}, {}, {{77, 33}}}, {{77, 77, 77, 33}}},
  };
  for (const ImgTestPngCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data = ImgTestEncodePng(c.spec);
    ASSERT_FALSE(data.empty());
    orvo_app::IDecodedImage* img = ImgTestDecode(data);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width(), static_cast<int32_t>(c.spec.width));
    EXPECT_EQ(img->height(), static_cast<int32_t>(c.spec.height));
    EXPECT_EQ(img->byteSize(), static_cast<size_t>(c.spec.width) * c.spec.height * 4);
    EXPECT_EQ(img->rowBytes(), static_cast<size_t>(c.spec.width) * 4);
    EXPECT_FALSE(img->isPremultiplied());
    EXPECT_EQ(static_cast<orvo_app::DecodedImage*>(img)->source(), orvo_app::DecodedImage::kSourcePng);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      int x = static_cast<int>(i % c.spec.width);
      int y = static_cast<int>(i / c.spec.width);
      EXPECT_EQ(ImgTestPixel(img, x, y), c.expected[i]) << "pixel " << x << "," << y;
    }
    delete img;
  }
}

// Builds an image of one kind from a deterministic pattern, together with
// the RGBA the decoder must produce for it, worked out from the samples
// themselves: low bit depths scaled to 8 bits, 16-bit samples keep their high
// byte, the colour key or palette alpha gives the alpha.
struct ImgTestPngKind {
  const char* name;
  int colorType;
  int bitDepth;
  bool transparency;  // a colour key, or alpha for some palette entries
};

void ImgTestBuildKind(const ImgTestPngKind& kind, uint32_t width, uint32_t height, ImgTestPngSpec* spec,
                      std::vector<uint8_t>* expected) {
  const int depth = kind.bitDepth;
  const uint32_t maxSample = (1u << depth) - 1;
  const auto to8 = [depth](uint32_t v) -> uint8_t {
    if (depth == 16) return static_cast<uint8_t>(v >> 8);
    return static_cast<uint8_t>(v * 255 / ((1u << depth) - 1));
  };
  int channels = 1;
  if (kind.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
  if (kind.colorType == PNG_COLOR_TYPE_RGB) channels = 3;
  if (kind.colorType == PNG_COLOR_TYPE_RGBA) channels = 4;
  *spec = ImgTestPngSpec{width, height, depth, kind.colorType, {}, {}, {}};
  const uint32_t paletteSize = kind.colorType == PNG_COLOR_TYPE_PALETTE ? (1u << (depth < 4 ? depth : 4)) : 0;
  for (uint32_t i = 0; i < paletteSize; ++i) {
    spec->palette.push_back(
        {static_cast<png_byte>(i * 16 + 3), static_cast<png_byte>(200 - i * 9), static_cast<png_byte>(i * 29 % 256)});
  }
  if (paletteSize > 0 && kind.transparency) spec->trns = {0, 77, 255, 10};
  // Sample c of pixel (x, y).
  const auto sample = [&](uint32_t x, uint32_t y, int c) -> uint32_t {
    if (paletteSize > 0) return (x + 3 * y) % paletteSize;
    return (x * 2654435761u + y * 40503u + static_cast<uint32_t>(c) * 977u) % (maxSample + 1);
  };
  if (kind.transparency && paletteSize == 0) {
    // The key is the colour of the top-left pixel, which therefore (with any
    // others that happen to match) turns transparent.
    spec->hasKey = true;
    spec->key.gray = static_cast<png_uint_16>(sample(0, 0, 0));
    spec->key.red = static_cast<png_uint_16>(sample(0, 0, 0));
    spec->key.green = static_cast<png_uint_16>(sample(0, 0, 1));
    spec->key.blue = static_cast<png_uint_16>(sample(0, 0, 2));
  }
  expected->clear();
  for (uint32_t y = 0; y < height; ++y) {
    std::vector<uint8_t> row((static_cast<size_t>(width) * channels * depth + 7) / 8, 0);
    size_t bit = 0;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t v[4];
      for (int c = 0; c < channels; ++c) {
        v[c] = sample(x, y, c);
        if (depth == 16) {
          row[bit / 8] = static_cast<uint8_t>(v[c] >> 8);
          row[bit / 8 + 1] = static_cast<uint8_t>(v[c]);
        } else {
          row[bit / 8] |= static_cast<uint8_t>(v[c] << (8 - depth - bit % 8));
        }
        bit += static_cast<size_t>(depth);
      }
      uint8_t rgba[4];
      if (paletteSize > 0) {
        const png_color& e = spec->palette[v[0]];
        rgba[0] = e.red;
        rgba[1] = e.green;
        rgba[2] = e.blue;
        rgba[3] = v[0] < spec->trns.size() ? spec->trns[v[0]] : 255;
      } else if (channels <= 2) {
        rgba[0] = rgba[1] = rgba[2] = to8(v[0]);
        rgba[3] = channels == 2 ? to8(v[1]) : (spec->hasKey && v[0] == spec->key.gray ? 0 : 255);
      } else {
        rgba[0] = to8(v[0]);
        rgba[1] = to8(v[1]);
        rgba[2] = to8(v[2]);
        const bool keyed = spec->hasKey && v[0] == spec->key.red && v[1] == spec->key.green && v[2] == spec->key.blue;
        rgba[3] = channels == 4 ? to8(v[3]) : (keyed ? 0 : 255);
      }
      expected->insert(expected->end(), rgba, rgba + 4);
    }
    spec->rows.push_back(row);
  }
}

TEST(ImageDecoderPngTest, EveryKindDecodesToTheSameRgbaInterlacedOrNot) {
  const ImgTestPngKind kinds[] = {
      {"grey1", PNG_COLOR_TYPE_GRAY, 1, false},           {"grey2", PNG_COLOR_TYPE_GRAY, 2, false},
      {"grey4", PNG_COLOR_TYPE_GRAY, 4, false},           {"grey8", PNG_COLOR_TYPE_GRAY, 8, false},
      {"grey8_key", PNG_COLOR_TYPE_GRAY, 8, true},        {"grey16", PNG_COLOR_TYPE_GRAY, 16, false},
      {"grey16_key", PNG_COLOR_TYPE_GRAY, 16, true},      {"greya8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
      {"greya16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},  {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false},
      {"palette4_trns", PNG_COLOR_TYPE_PALETTE, 4, true}, {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false},
      {"palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, true}, {"rgb8", PNG_COLOR_TYPE_RGB, 8, false},
      {"rgb8_key", PNG_COLOR_TYPE_RGB, 8, true},          {"rgb16", PNG_COLOR_TYPE_RGB, 16, false},
      {"rgba8", PNG_COLOR_TYPE_RGBA, 8, false},           {"rgba16", PNG_COLOR_TYPE_RGBA, 16, false},
  };
  // Odd sizes leave partly filled blocks in every interlace pass and partly
  // filled bytes at low bit depths.
  const uint32_t width = 13, height = 11;
  for (const ImgTestPngKind& kind : kinds) {
    for (int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7}) {
      SCOPED_TRACE(std::string(kind.name) + (interlace == PNG_INTERLACE_ADAM7 ? " adam7" : ""));
      ImgTestPngSpec spec;
      std::vector<uint8_t> expected;
      ImgTestBuildKind(kind, width, height, &spec, &expected);
      spec.interlace = interlace;
      const std::vector<uint8_t> data = ImgTestEncodePng(spec);
      ASSERT_FALSE(data.empty());
      std::unique_ptr<orvo_app::IDecodedImage> img(ImgTestDecode(data));
      ASSERT_NE(img, nullptr);
      ASSERT_EQ(img->width(), static_cast<int32_t>(width));
      ASSERT_EQ(img->height(), static_cast<int32_t>(height));
      ASSERT_EQ(img->byteSize(), expected.size());
      size_t mismatches = 0;
      for (size_t i = 0; i < expected.size(); ++i) {
        if (img->pixels()[i] == expected[i]) continue;
        if (++mismatches <= 3) {
          ADD_FAILURE() << "pixel " << (i / 4) % width << "," << (i / 4) / width << " channel " << i % 4 << ": "
                        << int(img->pixels()[i]) << " instead of " << int(expected[i]);
        }
      }
      EXPECT_EQ(mismatches, 0u);
      if (kind.transparency && kind.colorType != PNG_COLOR_TYPE_PALETTE) {
        EXPECT_EQ(img->pixels()[3], 0);  // the keyed top-left pixel
      }
    }
  }
}

// A large declared size with all its data: one buffer of the output's size
// (there used to be a second one, of rows); with most of the data cut away
// the file is refused before any pixel buffer exists.
TEST(ImageDecoderPngTest, LargeDeclaredSizeNeedsTheDataToBackIt) {
  const uint32_t side = 2048;
  ImgTestPngSpec spec{side, side, 8, PNG_COLOR_TYPE_GRAY, {}, {}, {}};
  spec.rows.assign(side, std::vector<uint8_t>(side, 0));
  const std::vector<uint8_t> full = ImgTestEncodePng(spec);
  ASSERT_LT(full.size(), side * side / 200u) << "the fixture should compress far";

  std::unique_ptr<orvo_app::IDecodedImage> img(ImgTestDecode(full));
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(ImgTestPixel(img.get(), 0, 0), std::vector<uint8_t>({0, 0, 0, 255}));
  EXPECT_EQ(ImgTestPixel(img.get(), side - 1, side - 1), std::vector<uint8_t>({0, 0, 0, 255}));

  // Far too little data to inflate to the declared pixels: refused from the
  // sizes alone.
  const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(full.size() / 4));
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ImgTestDecode(cut), nullptr);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("cannot hold 2048x2048 pixels"), std::string::npos) << out;
  EXPECT_EQ(err, "");  // no row was decoded
  // Enough data that it could be complete: the rows are decoded until the
  // data runs out.
  const std::vector<uint8_t> nearlyAll(full.begin(), full.end() - 40);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ImgTestDecode(nearlyAll), nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("pngReaderCallback failed"), std::string::npos);
}

TEST(ImageDecoderPngTest, TruncatedDataGivesNullWithoutReadingPastIt) {
  ImgTestPngSpec spec{16, 16, 8, PNG_COLOR_TYPE_RGB, {}, {}, {}};
  for (uint32_t y = 0; y < 16; ++y) {
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < 16 * 3; ++x) row.push_back(static_cast<uint8_t>(x * 7 + y * 13));
    spec.rows.push_back(row);
  }
  const std::vector<uint8_t> full = ImgTestEncodePng(spec);
  ASSERT_GT(full.size(), 60u);
  // Each cut is copied into a buffer of exactly that size, so a read past
  // its end is caught by the address checker.
  const size_t cuts[] = {8, 12, 20, 33, 40, full.size() / 2, full.size() - 13};
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    std::unique_ptr<uint8_t[]> exact(new uint8_t[cut]);
    memcpy(exact.get(), part.data(), cut);
    EXPECT_EQ(orvo_app::GetDefaultImageDecoder()->decodeFromBuffer(exact.get(), cut), nullptr);
  }
  orvo_app::IDecodedImage* img = ImgTestDecode(full);
  ASSERT_NE(img, nullptr);
  delete img;
}

TEST(ImageDecoderPngTest, OversizedDeclaredDimensionsAreRefusedBeforeAllocating) {
  struct Case {
    uint32_t width;
    uint32_t height;
    const char* libraryLine;  // null: refused by the pixel limit after the header
  };
  // Beyond the per-side limit (the library's own default limit is far
  // higher); and within it but beyond the pixel limit (16000 x 16000 x 4
  // bytes would be about 1 GB of rows and as much again for the result).
  const Case cases[] = {
      {orvo_app::kMaxImageDimension + 1, 1, "Image width exceeds user limit"},
      {1, 100000, "Image height exceeds user limit"},
      {0x7FFFFFFF, 0x7FFFFFFF, "exceeds user limit"},
      {16000, 16000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<uint8_t> data = ImgTestPngHeaderOnly(c.width, c.height);
    int32_t w = -1, h = -1;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(orvo_app::DecodePngToRgba(data.data(), data.size(), &w, &h), nullptr);
    std::string err = ::testing::internal::GetCapturedStderr();
    if (c.libraryLine != nullptr) {
      EXPECT_NE(err.find(c.libraryLine), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");  // the header was read without complaint
    }
  }
  // Within both limits the same header passes, and is refused because no
  // data follows it to hold the pixels.
  std::vector<uint8_t> small = ImgTestPngHeaderOnly(64, 64);
  int32_t w = -1, h = -1;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(orvo_app::DecodePngToRgba(small.data(), small.size(), &w, &h), nullptr);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("0 bytes of data cannot hold 64x64 pixels"), std::string::npos) << out;
}

// A chunk of `type` whose header declares `declaredLength` bytes, followed by
// only `body` (the chunk's CRC is over what is there).
std::vector<uint8_t> ImgTestPngChunk(const char* type, uint32_t declaredLength, const std::string& body) {
  std::vector<uint8_t> out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(declaredLength >> (24 - 8 * i)));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  uLong crc = crc32(0, out.data() + 4, static_cast<uInt>(out.size() - 4));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
  return out;
}

// The declared length of the cut chunks (about 1.6 GB), and the most a
// decode of a few dozen bytes may allocate at once.
constexpr uint32_t kImgTestHugeChunkLength = 0x65100006u;
constexpr size_t kImgTestAllocationBound = size_t{1} << 20;

// The largest single allocation made while `recording` is set (allocation
// hooks of the address sanitizer; without it nothing is recorded).
std::atomic<bool> gImgTestRecording{false};
std::atomic<size_t> gImgTestLargestAllocation{0};
#if defined(IMG_TEST_HAS_ALLOCATION_HOOKS)
void ImgTestMallocHook(const volatile void*, size_t size) {
  if (!gImgTestRecording.load(std::memory_order_relaxed)) return;
  size_t seen = gImgTestLargestAllocation.load(std::memory_order_relaxed);
  while (size > seen && !gImgTestLargestAllocation.compare_exchange_weak(seen, size)) {
  }
}
void ImgTestFreeHook(const volatile void*) {}
#endif

TEST(ImageDecoderPngTest, AncillaryChunksAreSkippedWithoutAllocatingTheirDeclaredLength) {
#if defined(IMG_TEST_HAS_ALLOCATION_HOOKS)
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks(ImgTestMallocHook, ImgTestFreeHook) != 0;
  ASSERT_TRUE(hooked);
#endif
  const ImgTestPngSpec spec = {2, 1, 8, PNG_COLOR_TYPE_RGB, {}, {}, {{1, 2, 3, 4, 5, 6}}};
  const std::vector<uint8_t> image = ImgTestEncodePng(spec);
  ASSERT_GT(image.size(), 33u);
  const size_t afterHeader = 8 + 25;  // signature, IHDR chunk
  // A few bytes declaring a chunk of about 1.6 GB: the library used to
  // allocate and clear the whole length before reading it (seconds and
  // gigabytes per input). Text, profile and palette-suggestion chunks are
  // read that way; the decoder uses none of them.
  const char* const kTypes[] = {"sPLT", "tEXt", "zTXt", "iTXt", "iCCP", "pCAL", "prVt"};
  for (const char* type : kTypes) {
    SCOPED_TRACE(type);
    std::vector<uint8_t> data(image.begin(), image.begin() + afterHeader);
    const std::vector<uint8_t> chunk = ImgTestPngChunk(type, kImgTestHugeChunkLength, "E");
    data.insert(data.end(), chunk.begin(), chunk.end() - 4);  // cut: no CRC, no more data
    gImgTestLargestAllocation = 0;
    gImgTestRecording = true;
    ::testing::internal::CaptureStderr();
    int32_t w = -1, h = -1;
    uint8_t* pixels = orvo_app::DecodePngToRgba(data.data(), data.size(), &w, &h);
    ::testing::internal::GetCapturedStderr();
    gImgTestRecording = false;
    EXPECT_EQ(pixels, nullptr);
    delete[] pixels;
    EXPECT_LT(gImgTestLargestAllocation.load(), kImgTestAllocationBound);
  }
  // Complete ancillary chunks are skipped and the image still decodes.
  std::vector<uint8_t> withText(image.begin(), image.begin() + afterHeader);
  const std::vector<uint8_t> text = ImgTestPngChunk("tEXt", 9, std::string("Title\0map", 9));
  const std::vector<uint8_t> gamma = ImgTestPngChunk("gAMA", 4, std::string("\0\0\xB1\x8F", 4));
  withText.insert(withText.end(), text.begin(), text.end());
  withText.insert(withText.end(), gamma.begin(), gamma.end());
  withText.insert(withText.end(), image.begin() + afterHeader, image.end());
  orvo_app::IDecodedImage* img = ImgTestDecode(withText);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(ImgTestPixel(img, 1, 0), (std::vector<uint8_t>{4, 5, 6, 255}));
  delete img;
}

// --- JPEG -----------------------------------------------------------------

TEST(ImageDecoderJpegTest, GreyAndColourDecodeToOpaqueRgba) {
  const int w = 16, h = 8;
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h, 200);
  std::vector<uint8_t> rgb;
  for (int i = 0; i < w * h; ++i) {
    rgb.push_back(250);
    rgb.push_back(10);
    rgb.push_back(10);
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    uint8_t r, g, b;
  };
  const Case cases[] = {
      {"grey", ImgTestEncodeJpeg(w, h, 1, JCS_GRAYSCALE, grey), 200, 200, 200},
      {"rgb", ImgTestEncodeJpeg(w, h, 3, JCS_RGB, rgb), 250, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orvo_app::IDecodedImage* img = ImgTestDecode(c.data);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width(), w);
    EXPECT_EQ(img->height(), h);
    EXPECT_EQ(static_cast<orvo_app::DecodedImage*>(img)->source(), orvo_app::DecodedImage::kSourceJpeg);
    for (int y = 0; y < h; y += 7) {
      for (int x = 0; x < w; x += 5) {
        std::vector<uint8_t> px = ImgTestPixel(img, x, y);
        EXPECT_NEAR(px[0], c.r, 6);
        EXPECT_NEAR(px[1], c.g, 6);
        EXPECT_NEAR(px[2], c.b, 6);
        EXPECT_EQ(px[3], 255);
      }
    }
    delete img;
  }
}

TEST(ImageDecoderJpegTest, CmykAndBadInputGiveNullWithTheirLines) {
  const int w = 8, h = 8;
  std::vector<uint8_t> cmyk(static_cast<size_t>(w) * h * 4, 100);
  const std::vector<uint8_t> cmykJpeg = ImgTestEncodeJpeg(w, h, 4, JCS_CMYK, cmyk);
  const std::vector<uint8_t> shortData = {0xFF, 0xD8, 0xFF};  // under 8 bytes: the JPEG path
  const std::vector<uint8_t> garbage(64, 0x5A);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* data;
    const char* line;
  };
  const Case cases[] = {
      {"cmyk", &cmykJpeg, "DecodeJPGFromStream jpeglib cinfo input image is not 4 channels."},
      {"short", &shortData, "DecodeJPG error ["},
      {"garbage", &garbage, "DecodeJPG error ["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    orvo_app::IDecodedImage* img = ImgTestDecode(*c.data);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(img, nullptr);
    delete img;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(orvo_app::GetDefaultImageDecoder()->decodeFromBuffer(nullptr, 10), nullptr);
  EXPECT_EQ(orvo_app::GetDefaultImageDecoder()->decodeFromBuffer(garbage.data(), 0), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "DecodeFromBuffer Input error.\nDecodeFromBuffer Input error.\n");
}

TEST(ImageDecoderJpegTest, TruncatedOrCorruptDataFails) {
  // A gradient, so that lost rows cannot look like the real ones.
  const int w = 64, h = 64;
  std::vector<uint8_t> rgb;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      rgb.push_back(static_cast<uint8_t>(x * 4));
      rgb.push_back(static_cast<uint8_t>(y * 4));
      rgb.push_back(static_cast<uint8_t>((x + y) * 2));
    }
  }
  const std::vector<uint8_t> full = ImgTestEncodeJpeg(w, h, 3, JCS_RGB, rgb);
  // The entropy-coded data starts after the start-of-scan segment.
  size_t scan = 0;
  for (size_t i = 0; i + 3 < full.size(); ++i) {
    if (full[i] == 0xFF && full[i + 1] == 0xDA) {
      scan = i + 2 + (static_cast<size_t>(full[i + 2]) << 8 | full[i + 3]);
      break;
    }
  }
  ASSERT_GT(scan, 0u);
  ASSERT_LT(scan + 100, full.size());
  std::unique_ptr<orvo_app::IDecodedImage> whole(ImgTestDecode(full));
  ASSERT_NE(whole, nullptr);

  const auto cut = [&](size_t size) {
    return std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
  };
  // An unexpected marker in the middle of the scan data.
  std::vector<uint8_t> marker = full;
  marker[(scan + full.size()) / 2] = 0xFF;
  marker[(scan + full.size()) / 2 + 1] = 0xD9;
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* line;
  };
  const Case cases[] = {
      {"cut in the scan", cut((scan + full.size()) / 2), "Premature end of JPEG file"},
      {"cut just after the scan starts", cut(scan + 10), "Premature end of JPEG file"},
      {"no end marker", cut(full.size() - 2), "Premature end of JPEG file"},
      {"marker inside the scan", marker, "Corrupt JPEG data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    std::unique_ptr<orvo_app::IDecodedImage> img(ImgTestDecode(c.data));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(img, nullptr);
    EXPECT_NE(out.find(std::string("DecodeJPG error [") + c.line), std::string::npos) << out;
  }
}

// --- decoded images -------------------------------------------------------

TEST(DecodedImageTest, BufferOperationsKeepOwnershipStraight) {
  uint8_t* pixels = new uint8_t[2 * 3 * 4];
  for (int i = 0; i < 24; ++i) pixels[i] = static_cast<uint8_t>(i);
  orvo_app::DecodedImage img(pixels, 2, 3, orvo_app::DecodedImage::kSourceJpeg);
  int tag = 0;
  img.setUserData(&tag);

  uint8_t out[32];
  memset(out, 0xEE, sizeof(out));
  EXPECT_EQ(img.copyPixels(out, 24), 0);
  EXPECT_EQ(memcmp(out, pixels, 24), 0);
  EXPECT_EQ(out[24], 0xEE);
  // More than the image holds is refused rather than read past the buffer.
  EXPECT_EQ(img.copyPixels(out, 25), -1);
  EXPECT_EQ(img.copyPixels(nullptr, 4), -1);

  std::unique_ptr<orvo_app::IDecodedImage> copy(img.clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->pixels(), img.pixels());
  EXPECT_EQ(memcmp(copy->pixels(), pixels, 24), 0);
  EXPECT_EQ(copy->userData(), nullptr);
  EXPECT_EQ(static_cast<orvo_app::DecodedImage*>(copy.get())->source(), orvo_app::DecodedImage::kSourceJpeg);

  std::unique_ptr<orvo_app::IDecodedImage> taken(img.take());
  EXPECT_EQ(taken->pixels(), pixels);
  EXPECT_EQ(taken->width(), 2);
  EXPECT_EQ(taken->height(), 3);
  EXPECT_EQ(img.pixels(), nullptr);
  EXPECT_EQ(img.copyPixels(out, 4), -1);
  EXPECT_EQ(img.clone(), nullptr);

  // Detached pixels belong to the caller.
  uint8_t* owned = const_cast<uint8_t*>(taken->pixels());
  taken->detachPixels();
  EXPECT_EQ(taken->copyPixels(out, 4), -1);
  delete[] owned;
}

TEST(ImageDecoderServiceTest, ForwardsToTheBuiltInDecoder) {
  ImgTestPngSpec spec{1, 1, 8, PNG_COLOR_TYPE_RGBA, {}, {}, {{10, 20, 30, 40}}};
  std::vector<uint8_t> data = ImgTestEncodePng(spec);
  orvo_app::ImageDecoderService service;
  std::unique_ptr<orvo_app::IDecodedImage> img(service.decode(data.data(), data.size(), 99, 99, 3));
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width(), 1);  // the requested size is only a hint
  EXPECT_EQ(ImgTestPixel(img.get(), 0, 0), std::vector<uint8_t>({10, 20, 30, 40}));
}

}  // namespace
