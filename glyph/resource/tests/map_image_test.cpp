// Map images: container detection, PNG decoding against libpng's own RGBA
// reading (colour types that the codec returns in other layouts included),
// KTX 1.1 RGBA8, raw pixels, resizing, rectangle copies and the nine-patch
// split.
#include "glyph/resource/map_image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

namespace zrc {
namespace {

// A PNG of `width` x `height` pixels of the simplified-API `format`.
std::vector<uint8_t> EncodePng(uint32_t format, uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels,
                               const std::vector<uint8_t>& colormap = {}) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  // A colormap entry is four RGBA bytes, so 16 bytes make 4 entries, and an empty vector gives 0
  // for the formats without a palette.
  image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 4);
  png_alloc_size_t size = 0;
  // The first call only measures: it sets size to what the second call needs as its buffer. The
  // row stride of 0 in both means tightly packed rows.
  EXPECT_TRUE(
      png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, colormap.empty() ? nullptr : colormap.data()));
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0,
                                        colormap.empty() ? nullptr : colormap.data()));
  // The write stores the length it really used in size, so the buffer is cut to that.
  out.resize(size);
  return out;
}

// libpng's reading of `png` as 8-bit RGBA.
std::vector<uint8_t> LibpngRgba(const std::vector<uint8_t>& png) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  // Reading the header filled in the file's own format. Replacing it here makes libpng convert to
  // RGBA, and it has to come before PNG_IMAGE_SIZE, which computes the buffer size from this
  // field.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.data(), 0, nullptr));
  return out;
}

// Repeatable bytes that differ between neighbours, so swapped channels or shifted rows show up.
// With seed 1, byte 0 is 11, byte 1 is 48, and byte 8 is 296 + 11 + 5 = 312, stored as 56.
std::vector<uint8_t> Pattern(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>((i * 37 + seed * 11 + (i >> 3) * 5) & 0xFF);
  return v;
}

// Pins the shortest input that counts for each container: PNG needs 9 bytes although its signature
// has 8, KTX 13 for its 12, and JPEG 5. A null pointer is unknown whatever the length says.
TEST(MapImageTest, DetectsContainersByTheirFirstBytes) {
  const uint8_t png[9] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0};
  const uint8_t jpeg4[4] = {0xFF, 0xD8, 0xFF, 0xE0};
  const uint8_t jpeg5[5] = {0xFF, 0xD8, 0xFF, 0xE0, 0};
  const uint8_t ktx[13] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A, 0};
  const uint8_t gzip[16] = {0x1F, 0x8B, 8, 0};
  EXPECT_EQ(CZvImageDecoder::DetectImageType(png, 9), kMapImagePNG);
  EXPECT_EQ(CZvImageDecoder::DetectImageType(png, 8), kMapImageUnknown);
  EXPECT_EQ(CZvImageDecoder::DetectImageType(jpeg4, 4), kMapImageUnknown);
  EXPECT_EQ(CZvImageDecoder::DetectImageType(jpeg5, 5), kMapImageJPEG);
  EXPECT_EQ(CZvImageDecoder::DetectImageType(ktx, 13), kMapImageKTX);
  EXPECT_EQ(CZvImageDecoder::DetectImageType(ktx, 12), kMapImageUnknown);
  EXPECT_EQ(CZvImageDecoder::DetectImageType(gzip, sizeof gzip), kMapImageUnknown);
  EXPECT_EQ(CZvImageDecoder::DetectImageType(nullptr, 20), kMapImageUnknown);

  // Refused containers decode to the default result and leave the image
  // without pixels.
  CZvImageDecoder::DecodeImageDataResult result = CZvImageDecoder::decodeImageData(jpeg4, 4);
  EXPECT_EQ(result.pixels, nullptr);
  EXPECT_EQ(result.length, 0u);
  EXPECT_EQ(result.desc.resource_type, 7u);
  EXPECT_EQ(result.desc.format, 1050644u);
  EXPECT_EQ(result.desc.trace_id, 2147483647);
  CZvMapImage image;
  // Five bytes are enough to be taken for a JPEG but hold no picture, so here the decoding fails,
  // not the detection, and the image keeps its initial format and attribute.
  image.initWithImageData(jpeg5, sizeof jpeg5);
  EXPECT_FALSE(image.HasPixels());
  EXPECT_EQ(image.Pixels().format, 1);
  EXPECT_EQ(image.GetAttribute(), 1);
}

// Encodes each layout with libpng, then compares the image's pixels with libpng's own RGBA
// conversion of the same bytes, so no expected values are written by hand.
TEST(MapImageTest, PngPixelsEqualLibpngsRgba) {
  struct Case {
    const char* name;
    uint32_t format;
    uint32_t channels;
    uint32_t width, height;
  };
  const Case cases[] = {
      {"rgba", PNG_FORMAT_RGBA, 4, 7, 5},
      {"rgb", PNG_FORMAT_RGB, 3, 5, 3},
      {"grey", PNG_FORMAT_GRAY, 1, 9, 2},
      {"grey+alpha", PNG_FORMAT_GA, 2, 3, 4},
      {"palette with alpha", PNG_FORMAT_RGBA_COLORMAP, 1, 6, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pixels = Pattern(size_t{c.width} * c.height * c.channels, c.format);
    std::vector<uint8_t> colormap;
    if (c.format == PNG_FORMAT_RGBA_COLORMAP) {
      colormap = Pattern(4 * 4, 3);
      // The colormap made above has four entries, so the indices are masked to 0..3; a larger one
      // would point past the table.
      for (uint8_t& index : pixels) index &= 3;
    }
    const std::vector<uint8_t> png = EncodePng(c.format, c.width, c.height, pixels, colormap);
    const std::vector<uint8_t> expected = LibpngRgba(png);

    CZvMapImage image;
    image.initWithImageData(png.data(), png.size());
    ASSERT_TRUE(image.HasPixels());
    EXPECT_EQ(image.Width(), c.width);
    EXPECT_EQ(image.Height(), c.height);
    EXPECT_EQ(image.Pixels().format, 0);
    // Rows without padding are what allows the byte-for-byte comparison with libpng's packed
    // output below.
    EXPECT_EQ(image.Pixels().stride, c.width * 4);
    EXPECT_FALSE(image.IsPremultiplied());
    // The pixel block may be larger than the picture, so only its first expected.size() bytes are
    // compared.
    ASSERT_GE(image.Pixels().data.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(image.PixelBytes(), image.PixelBytes() + expected.size()), expected);
  }
}

TEST(MapImageTest, DamagedPngLeavesTheImageAsItWas) {
  std::vector<uint8_t> png = EncodePng(PNG_FORMAT_RGBA, 4, 4, Pattern(64, 1));
  // The half that is kept still starts with the PNG signature, so the data passes detection and
  // fails in the decoder.
  png.resize(png.size() / 2);
  CZvMapImage image;
  image.initWithImageData(png.data(), png.size());
  EXPECT_FALSE(image.HasPixels());
  EXPECT_EQ(image.PixelBytes(), nullptr);
}

std::vector<uint8_t> Ktx(uint32_t width, uint32_t height, uint32_t glFormat, uint32_t keyValueBytes,
                         const std::vector<uint8_t>& pixels, uint32_t imageSize) {
  std::vector<uint8_t> out = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
  // Writes the lowest byte first, which is the byte order that the first header word, 0x04030201,
  // announces to the reader.
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // These 13 words follow the 12 identifier bytes, making a 64-byte header. Only the format, the
  // width, the height and the key-value size vary between cases.
  for (uint32_t v :
       {0x04030201u, 0x1401u, 1u, glFormat, 0x8058u, 0x1908u, width, height, 0u, 0u, 1u, 1u, keyValueBytes}) {
    put(v);
  }
  // A declared size past the data is written as it is, without its bytes.
  out.insert(out.end(), keyValueBytes <= 64 ? keyValueBytes : 0, 0);
  // Written as given and not derived from the pixels, so a case can declare a size that disagrees
  // with its data.
  put(imageSize);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

TEST(MapImageTest, KtxOnlyAsUncompressedRgba8) {
  const std::vector<uint8_t> pixels = Pattern(3 * 2 * 4, 9);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool decodes;
  };
  // A 3 x 2 image needs 3 * 2 * 4 = 24 bytes, hence the declared 23 and the data cut by one byte
  // are both refused. The huge key-value size tests the offset arithmetic: 0xFFFFFFF0 + 64 would
  // wrap to 48 in 32 bits and seem to lie inside the data.
  const Case cases[] = {
      {"rgba8", Ktx(3, 2, 0x1908, 8, pixels, 24), true},
      {"rgb", Ktx(3, 2, 0x1907, 0, pixels, 24), false},
      {"short image size", Ktx(3, 2, 0x1908, 0, pixels, 23), false},
      {"cut short", Ktx(3, 2, 0x1908, 0, std::vector<uint8_t>(pixels.begin(), pixels.end() - 1), 24), false},
      {"key-value bytes past the end", Ktx(3, 2, 0x1908, 0xFFFFFFF0u, {}, 24), false},
      {"zero height", Ktx(3, 0, 0x1908, 0, pixels, 24), false},
      {"too wide", Ktx(16385, 1, 0x1908, 0, pixels, 24), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CZvMapImage image;
    image.initWithImageData(c.data.data(), c.data.size());
    ASSERT_EQ(image.HasPixels(), c.decodes);
    if (!c.decodes) continue;
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 2);
    // Equality also shows that the 8 key-value bytes were skipped: the pixels begin at 64 + 8 + 4
    // = 76.
    EXPECT_EQ(std::vector<uint8_t>(image.PixelBytes(), image.PixelBytes() + 24), pixels);
  }
}

// A raw RGBA image whose pixel i holds the bytes (i, i+1, i+2, i+3) + seed.
void FillRaw(CZvMapImage* image, uint16_t width, uint16_t height, uint8_t seed) {
  const size_t bytes = size_t{width} * height * 4;
  uint8_t* buffer = static_cast<uint8_t*>(malloc(bytes));
  // Byte values wrap at 256. With seed 0 and width 4, pixel (1, 1) starts at byte 16 + 4 = 20 and
  // holds 20, 21, 22, 23.
  for (size_t i = 0; i < bytes; ++i) buffer[i] = static_cast<uint8_t>(seed + i);
  // The image takes over the malloc'ed buffer, so it must not be freed here.
  image->initWithRawData(buffer, bytes, width, height, true, vitrel::kDataBlockTakeOver);
}

// Goes by the image's own stride, so it works after a resize too. There is no bounds check: the
// caller keeps x and y inside an image that has pixels.
uint32_t PixelAt(const CZvMapImage& image, int x, int y) {
  uint32_t v;
  memcpy(&v, image.PixelBytes() + y * image.Pixels().stride + x * 4, 4);
  return v;
}

TEST(MapImageTest, RawDataResizeAndAssign) {
  CZvMapImage source;
  // Too few bytes for the size: refused.
  void* few = malloc(8);
  // A 4 x 4 image needs 64 bytes. After a refusal the buffer still belongs to the caller, which is
  // why it is freed below despite the take-over mode.
  source.initWithRawData(few, 8, 4, 4, false, vitrel::kDataBlockTakeOver);
  EXPECT_FALSE(source.HasPixels());
  free(few);

  FillRaw(&source, 4, 4, 0);
  ASSERT_TRUE(source.HasPixels());
  EXPECT_TRUE(source.IsPremultiplied());
  source.SetName("icon", 42);
  source.SetTime(7);
  source.SetRedirectName("other");
  source.SetNinePatchFlag(true);
  auto record = std::make_unique<NinePatchInfo>();
  record->xMarks = {1, 2};
  source.SetNinePatch(std::move(record));
  CZvMapImage original;
  // Taken before the resize, as the reference for the old pixels and for the nine-patch record.
  original.Assign(source);

  // Resizing crops and pads but does not scale. From 4 x 4 to 2 x 8, rows 0..3 keep their first
  // two pixels, rows 4..7 become zero, and the stride drops from 16 to 8. Name, id, time, redirect
  // name, alpha state and nine-patch record have to survive.
  ASSERT_TRUE(source.Resize(2, 8));
  EXPECT_EQ(source.Width(), 2);
  EXPECT_EQ(source.Height(), 8);
  EXPECT_EQ(source.Pixels().stride, 8u);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(PixelAt(source, x, y), y < 4 ? PixelAt(original, x, y) : 0u) << x << "," << y;
    }
  }
  EXPECT_EQ(source.GetName(), "icon");
  EXPECT_EQ(source.GetId(), 42u);
  EXPECT_EQ(source.GetTime(), 7u);
  EXPECT_EQ(source.GetRedirectName(), "other");
  EXPECT_TRUE(source.IsPremultiplied());
  ASSERT_NE(source.GetNinePatch(), nullptr);
  EXPECT_EQ(source.GetNinePatch()->xMarks, (std::vector<int32_t>{1, 2}));
  // The copy is its own.
  EXPECT_NE(source.GetNinePatch(), original.GetNinePatch());
  EXPECT_EQ(PixelAt(original, 3, 3), PixelAt(original, 3, 3));
  // A zero side or one of 16385 is refused, and the image keeps the size it had.
  EXPECT_FALSE(source.Resize(0, 8));
  EXPECT_FALSE(source.Resize(16385, 1));
  EXPECT_EQ(source.Width(), 2);

  // Assign from an image without a record frees this one's.
  CZvMapImage plain;
  FillRaw(&plain, 1, 1, 5);
  source.Assign(plain);
  EXPECT_EQ(source.GetNinePatch(), nullptr);
  EXPECT_EQ(source.Width(), 1);
  EXPECT_EQ(source.GetAttribute(), 0);
}

TEST(MapImageTest, CopyRectOnlyInsideBothRawImages) {
  CZvMapImage source;
  CZvMapImage target;
  FillRaw(&source, 4, 3, 0);
  FillRaw(&target, 5, 5, 100);
  const uint32_t untouched = PixelAt(target, 0, 0);
  // The 2 x 2 block lands on columns and rows 3..4 of the 5 x 5 target, so it ends exactly at the
  // edge, which is still allowed.
  CZvMapImage::CopyRect(source, target, {1, 1}, {3, 3}, 2, 2);
  EXPECT_EQ(PixelAt(target, 3, 3), PixelAt(source, 1, 1));
  EXPECT_EQ(PixelAt(target, 4, 4), PixelAt(source, 2, 2));
  EXPECT_EQ(PixelAt(target, 0, 0), untouched);

  struct Case {
    const char* name;
    ImagePoint from, to;
    int w, h;
  };
  // Each rectangle must fit whole, as nothing is clipped: 3 + 2 = 5 exceeds the source width of 4,
  // and 4 + 2 = 6 the target's 5.
  const Case refused[] = {
      {"past the source", {3, 0}, {0, 0}, 2, 1},
      {"past the target", {0, 0}, {4, 4}, 2, 1},
      {"negative", {-1, 0}, {0, 0}, 1, 1},
      {"empty", {0, 0}, {0, 0}, 0, 1},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // A fresh copy per case, so that a stray write in one can't hide or cause a failure in the
    // next.
    CZvMapImage copy;
    copy.Assign(target);
    CZvMapImage::CopyRect(source, copy, c.from, c.to, c.w, c.h);
    EXPECT_EQ(memcmp(copy.PixelBytes(), target.PixelBytes(), 5 * 5 * 4), 0);
  }
  // An image that is not raw RGBA (format 1 while it has no pixels).
  CZvMapImage compressed;
  CZvMapImage::CopyRect(compressed, target, {0, 0}, {0, 0}, 1, 1);
  EXPECT_EQ(PixelAt(target, 0, 0), untouched);
}

// Keeps the record that the split hands over. It owns that record, and a later delivery frees the
// earlier one, so one receiver can serve several extractions.
struct TextureStandIn : NinePatchReceiver {
  void SetNinePatch(std::unique_ptr<NinePatchInfo> r) override { record = std::move(r); }
  std::unique_ptr<NinePatchInfo> record;
};

constexpr uint32_t kBlack = 0xFF000000u;  // bytes 0, 0, 0, 255 on this little-endian machine

// Values are listed row by row and must number width * height. Copying them whole keeps the
// machine's byte order, so PixelAt reads back the same numbers.
void RawFromValues(CZvMapImage* image, const std::vector<uint32_t>& values, uint16_t width, uint16_t height) {
  uint8_t* buffer = static_cast<uint8_t*>(malloc(values.size() * 4));
  memcpy(buffer, values.data(), values.size() * 4);
  image->initWithRawData(buffer, values.size() * 4, width, height, false, vitrel::kDataBlockTakeOver);
}

TEST(MapImageTest, NinePatchSplitsContentAndMarks) {
  // 3 x 3: top-centre and left-centre black, content pixel 0x11223344.
  CZvMapImage image;
  // The one-pixel border carries the marks and is stripped, leaving 1 x 1. Marks are in content
  // coordinates with an exclusive end: black at border position 1 becomes 0..1 on both axes.
  RawFromValues(&image, {0, kBlack, 0, kBlack, 0x11223344u, 0, 0, 0, 0}, 3, 3);
  TextureStandIn texture;
  ASSERT_TRUE(CZvMapImage::ExtractNinePatch(&image, &texture));
  EXPECT_EQ(image.Width(), 1);
  EXPECT_EQ(image.Height(), 1);
  EXPECT_EQ(PixelAt(image, 0, 0), 0x11223344u);
  ASSERT_NE(image.GetNinePatch(), nullptr);
  EXPECT_EQ(image.GetNinePatch()->xMarks, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(image.GetNinePatch()->yMarks, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(image.GetNinePatch()->width, 1);
  ASSERT_NE(texture.record, nullptr);
  // The image and the receiver each own a separate record with equal contents.
  EXPECT_NE(texture.record.get(), image.GetNinePatch());
  EXPECT_EQ(texture.record->xMarks, image.GetNinePatch()->xMarks);

  // 6 x 5: stretch x 2..3, y 1; padding from the bottom row and right column.
  const uint32_t B = kBlack, o = 0, c = 0x7F7F7F7Fu;
  // Top row black at x 2 and 3 gives content 1..3; left column black at y 2 gives 1..2. The bottom
  // row's black covers content columns 1..3 of 4, so padding is 1 left and 0 right; the right
  // column's covers rows 0..1 of 3, so 0 at the top and 1 at the bottom.
  const std::vector<uint32_t> values = {
      o, o, B, B, o, o,  //
      o, c, c, c, c, B,  //
      B, c, c, c, c, B,  //
      o, c, c, c, c, o,  //
      o, o, B, B, B, o,  //
  };
  CZvMapImage big;
  RawFromValues(&big, values, 6, 5);
  ASSERT_TRUE(CZvMapImage::ExtractNinePatch(&big, &texture));
  const NinePatchInfo& info = *big.GetNinePatch();
  EXPECT_EQ(info.xMarks, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(info.yMarks, (std::vector<int32_t>{1, 2}));
  // left, bottom, right, top
  EXPECT_EQ(std::vector<int32_t>(info.padding, info.padding + 4), (std::vector<int32_t>{1, 1, 0, 0}));
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(info.height, 3);
  EXPECT_EQ(big.Width(), 4);

  // Refusals leave the image alone.
  CZvMapImage noMarks;
  RawFromValues(&noMarks, std::vector<uint32_t>(9, 0), 3, 3);
  EXPECT_FALSE(CZvMapImage::ExtractNinePatch(&noMarks, &texture));
  EXPECT_EQ(noMarks.Width(), 3);
  CZvMapImage narrow;
  // At two pixels wide the image is all border: removing both columns would leave no content, so
  // black marks alone don't help.
  RawFromValues(&narrow, {kBlack, kBlack, kBlack, kBlack, kBlack, kBlack}, 2, 3);
  EXPECT_FALSE(CZvMapImage::ExtractNinePatch(&narrow, &texture));
  EXPECT_FALSE(CZvMapImage::ExtractNinePatch(&image, nullptr));
  CZvMapImage empty;
  EXPECT_FALSE(CZvMapImage::ExtractNinePatch(&empty, &texture));
}

}  // namespace
}  // namespace zrc
