/*
 * Checks the glyph pixel record and the free functions that work on raw pixels. Pixels enter a
 * record through setData, which takes their size and mode, and leave through convertPixels, which
 * writes a region in another mode to a caller's buffer. The scaling tests bypass the record and
 * pass image views directly. Target buffers are prefilled with a known byte, 0xEE or 0, so that a
 * write in the wrong place, or one that should not happen, shows in the comparison.
 */
#include "glyph/text/glyph_bitmap.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

namespace glyph {
namespace {

using Bytes = std::vector<uint8_t>;

// A record held by one pointer has a raw count of kRefCountBias, so the count must be read
// relative to that constant. Coverage is the mode even before there are pixels.
TEST(GlyphBitmapTest, NewRecordsAreEmptyAndCounted) {
  vitrel::SmartPtr<GlyphBitmap> bitmap = vitrel::MakeSmart<GlyphBitmap>();
  EXPECT_EQ(bitmap->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_FALSE(bitmap->hasData());
  EXPECT_EQ(bitmap->data(), nullptr);
  EXPECT_EQ(bitmap->size(), 0u);
  EXPECT_EQ(bitmap->width(), 0);
  EXPECT_EQ(bitmap->height(), 0);
  EXPECT_EQ(bitmap->pixelMode(), kPixelModeCoverage);
}

// The argument type picks the behaviour: a plain pointer is copied, a unique_ptr is taken over.
// The second setData also shows that a filled record can be refilled directly.
TEST(GlyphBitmapTest, SetDataCopiesOrAdopts) {
  GlyphBitmap bitmap;
  Bytes source = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(bitmap.setData(source.data(), 6, 2, 1, kPixelModeRgb));
  source[0] = 99;  // a copy: the record keeps its own bytes
  ASSERT_TRUE(bitmap.hasData());
  EXPECT_EQ(Bytes(bitmap.data(), bitmap.data() + 6), Bytes({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(bitmap.size(), 6u);
  EXPECT_EQ(bitmap.width(), 2);
  EXPECT_EQ(bitmap.height(), 1);
  EXPECT_EQ(bitmap.pixelMode(), kPixelModeRgb);

  std::unique_ptr<uint8_t[]> owned = std::make_unique<uint8_t[]>(8);
  // The address is noted first because the move leaves owned empty. Afterwards raw is only good
  // for comparing, as the record owns the block.
  const uint8_t* raw = owned.get();
  ASSERT_TRUE(bitmap.setData(std::move(owned), 8, 1, 2, kPixelModeRgba));
  EXPECT_EQ(bitmap.data(), raw);  // taken over, not copied
  EXPECT_EQ(bitmap.pixelMode(), kPixelModeRgba);
}

// The size must reach width x height x bytes per pixel: 3 x 2 coverage needs 6 and gets 5, 3 x 1
// RGBA needs 12 and gets 11.
TEST(GlyphBitmapTest, SetDataRefusesWhatCannotBeReadAsItsSize) {
  const Bytes pixels(12, 7);
  const struct {
    const char* name;
    const uint8_t* data;
    uint32_t size;
    uint16_t w, h;
    // Kept as an integer so that the table can hold values outside the enum; it is cast at the
    // call.
    int32_t mode;
  } refused[] = {
      {"short for coverage", pixels.data(), 5, 3, 2, kPixelModeCoverage},
      {"short for RGBA", pixels.data(), 11, 3, 1, kPixelModeRgba},
      {"unknown mode", pixels.data(), 12, 1, 1, 4},
      {"negative mode", pixels.data(), 12, 1, 1, -1},
      {"no data", nullptr, 12, 2, 2, kPixelModeCoverage},
  };
  for (const auto& c : refused) {
    GlyphBitmap bitmap;
    // Filled first, so that the refusal below has old pixels to drop.
    ASSERT_TRUE(bitmap.setData(pixels.data(), 12, 3, 4, kPixelModeCoverage));
    EXPECT_FALSE(bitmap.setData(c.data, c.size, c.w, c.h, static_cast<PixelMode>(c.mode))) << c.name;
    // The old pixels are gone: a refused record is empty, never stale.
    EXPECT_FALSE(bitmap.hasData()) << c.name;
    EXPECT_EQ(bitmap.width(), 0) << c.name;
  }
  GlyphBitmap bitmap;
  // 2 x 2 coverage needs only 4 of the 12 bytes; a surplus is accepted.
  EXPECT_TRUE(bitmap.setData(pixels.data(), 12, 2, 2, kPixelModeCoverage));  // more bytes than needed
  // Null with size and dimensions 0 is no refusal: it returns true and leaves the record empty,
  // which makes it a way to clear one.
  EXPECT_TRUE(bitmap.setData(nullptr, 0, 0, 0, kPixelModeCoverage));
  EXPECT_FALSE(bitmap.hasData());
}

// ARGB is written only from ARGB; the other three sources leave the target untouched. Coverage
// comes from alpha when the source is ARGB, but from the inverted luma when it is RGBA or RGB, so
// an RGBA pixel's alpha of 180 plays no part. RGB has no alpha and becomes opaque RGBA.
TEST(GlyphBitmapTest, ConvertsEveryPairOfModes) {
  // One pixel per source mode: the same colour (R 200, G 100, B 50) with
  // alpha 180, and a coverage of 180.
  const struct {
    PixelMode mode;
    // Bytes in memory order, so ARGB starts with its alpha.
    Bytes pixel;
  } sources[] = {
      {kPixelModeCoverage, {180}},
      {kPixelModeArgb, {180, 200, 100, 50}},
      {kPixelModeRgba, {200, 100, 50, 180}},
      {kPixelModeRgb, {200, 100, 50}},
  };
  const uint8_t luma = invertedLuma(200, 100, 50);
  const struct {
    PixelMode from, to;
    Bytes expected;  // empty: nothing written
  } cases[] = {
      {kPixelModeCoverage, kPixelModeCoverage, {180}},       {kPixelModeCoverage, kPixelModeRgba, {255, 255, 255, 180}},
      {kPixelModeCoverage, kPixelModeRgb, {180, 180, 180}},  {kPixelModeCoverage, kPixelModeArgb, {}},
      {kPixelModeArgb, kPixelModeCoverage, {180}},           {kPixelModeArgb, kPixelModeArgb, {180, 200, 100, 50}},
      {kPixelModeArgb, kPixelModeRgba, {200, 100, 50, 180}}, {kPixelModeArgb, kPixelModeRgb, {200, 100, 50}},
      {kPixelModeRgba, kPixelModeCoverage, {luma}},          {kPixelModeRgba, kPixelModeRgba, {200, 100, 50, 180}},
      {kPixelModeRgba, kPixelModeRgb, {200, 100, 50}},       {kPixelModeRgba, kPixelModeArgb, {}},
      {kPixelModeRgb, kPixelModeCoverage, {luma}},           {kPixelModeRgb, kPixelModeRgba, {200, 100, 50, 255}},
      {kPixelModeRgb, kPixelModeRgb, {200, 100, 50}},        {kPixelModeRgb, kPixelModeArgb, {}},
  };
  for (const auto& c : cases) {
    GlyphBitmap bitmap;
    // The mode is used as the index, so the rows of sources must stay in the order of the
    // PixelMode values.
    const Bytes& pixel = sources[c.from].pixel;
    ASSERT_TRUE(bitmap.setData(pixel.data(), static_cast<uint32_t>(pixel.size()), 1, 1, c.from));
    Bytes out(4, 0xEE);
    bitmap.convertPixels(out.data(), 1, 1, 1, c.to, 0, 0);
    Bytes expected = c.expected;
    // Padding with the fill byte makes the comparison cover what lies behind a short pixel too; an
    // empty expectation becomes four untouched bytes.
    expected.resize(4, 0xEE);
    EXPECT_EQ(out, expected) << "from " << c.from << " to " << c.to;
  }
}

// The arguments after the target are width, height, stride, mode, then x and y of the region's
// corner. With stride 5 the second row starts at byte 5, and the columns and rows outside the
// bitmap are left as they were, which is why 15 bytes are enough here.
TEST(GlyphBitmapTest, ConvertsARegionCutToTheBitmapIntoStridedRows) {
  // 3 x 3 coverage 0..8; the 4 x 4 region at (1, 1) holds only 2 x 2 pixels.
  const Bytes pixels = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  GlyphBitmap bitmap;
  ASSERT_TRUE(bitmap.setData(pixels.data(), 9, 3, 3, kPixelModeCoverage));
  Bytes out(15, 0xEE);
  bitmap.convertPixels(out.data(), 4, 4, 5, kPixelModeCoverage, 1, 1);
  EXPECT_EQ(out, Bytes({4, 5, 0xEE, 0xEE, 0xEE, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));

  Bytes rgb(2 * 2 * 3, 0xEE);  // strides count target pixels
  bitmap.convertPixels(rgb.data(), 1, 2, 2, kPixelModeRgb, 2, 0);
  EXPECT_EQ(rgb, Bytes({2, 2, 2, 0xEE, 0xEE, 0xEE, 5, 5, 5, 0xEE, 0xEE, 0xEE}));

  // A region is cut on its right and bottom sides only; a negative start is refused as a whole. A
  // stride below the width is refused too, since rows would overlap.
  const struct {
    const char* name;
    int32_t w, h, stride, x, y;
  } nothing[] = {
      {"start right of the bitmap", 1, 1, 1, 3, 0},
      {"start below", 1, 1, 1, 0, 3},
      {"negative x", 2, 2, 2, -1, 0},
      {"empty region", 0, 2, 2, 0, 0},
      {"stride too short", 3, 1, 2, 0, 0},
  };
  for (const auto& c : nothing) {
    Bytes untouched(16, 0xEE);
    bitmap.convertPixels(untouched.data(), c.w, c.h, c.stride, kPixelModeCoverage, c.x, c.y);
    EXPECT_EQ(untouched, Bytes(16, 0xEE)) << c.name;
  }
  GlyphBitmap empty;
  Bytes untouched(4, 0xEE);
  empty.convertPixels(untouched.data(), 1, 1, 1, kPixelModeCoverage, 0, 0);
  EXPECT_EQ(untouched, Bytes(4, 0xEE));
}

// The weights are 54 for red, 183 for green and 19 for blue, applied to 255 minus the channel.
// They add up to 256, so after the shift by 8 black gives exactly 255. Pure red gives 201, and
// pure cyan 53.
TEST(GlyphBitmapTest, InvertedLumaMakesDarkPixelsCover) {
  EXPECT_EQ(invertedLuma(255, 255, 255), 0);
  EXPECT_EQ(invertedLuma(0, 0, 0), 255);
  EXPECT_EQ(invertedLuma(255, 0, 0), (183 * 255 + 19 * 255) >> 8);
  EXPECT_EQ(invertedLuma(0, 255, 255), (54 * 255) >> 8);
  EXPECT_GT(invertedLuma(0, 0, 255), invertedLuma(0, 255, 0));  // green weighs most
}

TEST(ScaleNearestTest, SamplesTheNearestSourcePixel) {
  const Bytes src = {1, 2, 3, 4, 5, 6, 7, 8};  // 8 x 1 coverage
  Bytes dst(5, 0);
  // Target column d reads source column d / scale, rounded down: 1 / 0.625 = 1.6, so column 1
  // reads source column 1 and column 2 reads column 3.
  scaleNearest({src.data(), 8, 8, 1, 1}, {dst.data(), 5, 5, 1, 1}, 0.625f, 0.625f);
  EXPECT_EQ(dst, Bytes({1, 2, 4, 5, 7}));  // columns 0, 1.6, 3.2, 4.8, 6.4

  const Bytes square = {10, 20, 30, 40};  // 2 x 2, enlarged to 4 x 4
  Bytes big(16, 0);
  scaleNearest({square.data(), 2, 2, 2, 1}, {big.data(), 4, 4, 4, 1}, 2.0f, 2.0f);
  EXPECT_EQ(big, Bytes({10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 40, 40, 30, 30, 40, 40}));

  // Whole 3-byte pixels, rows with padding, columns clamped to the last.
  const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xAA};  // 3 x 1 and one padding byte
  Bytes wide(5 * 3, 0);
  // Columns 0 to 4 map to 0, 0.67, 1.33, 2 and 2.67, so they read pixels 0, 0, 1, 2 and 2. The row
  // length of 10 counts the padding byte, which must not reach the target.
  scaleNearest({rgb.data(), 10, 3, 1, 3}, {wide.data(), 15, 5, 1, 3}, 1.5f, 1.0f);
  EXPECT_EQ(wide, Bytes({1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 7, 8, 9}));

  // A destination larger than the scale asks for repeats the last row.
  Bytes tall(4, 0);
  // Rows 2 and 3 would fall below the two source rows and are held at row 1, which keeps the read
  // inside the source.
  scaleNearest({square.data(), 2, 2, 2, 1}, {tall.data(), 1, 1, 4, 1}, 1.0f, 1.0f);
  EXPECT_EQ(tall, Bytes({10, 30, 30, 30}));
}

// The source is filled with 9 and the target with 0, so a single copied pixel would show.
TEST(ScaleNearestTest, InconsistentViewsAndFactorsWriteNothing) {
  const Bytes src(16, 9);
  const struct {
    const char* name;
    ConstImageView from;
    int32_t dstBpp;
    int32_t dstRowBytes;
    float sx, sy;
  } cases[] = {
      {"bytes per pixel differ", {src.data(), 4, 4, 4, 1}, 4, 16, 1.0f, 1.0f},
      {"row shorter than its pixels", {src.data(), 2, 4, 4, 1}, 1, 4, 1.0f, 1.0f},
      {"zero scale", {src.data(), 4, 4, 4, 1}, 1, 4, 0.0f, 1.0f},
      {"negative scale", {src.data(), 4, 4, 4, 1}, 1, 4, 1.0f, -2.0f},
      {"infinite scale", {src.data(), 4, 4, 4, 1}, 1, 4, 1.0f / 0.0f, 1.0f},
      {"no source", {nullptr, 4, 4, 4, 1}, 1, 4, 1.0f, 1.0f},
      {"empty source", {src.data(), 4, 0, 4, 1}, 1, 4, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    Bytes dst(16, 0);
    // Dividing the height by the bytes per pixel keeps the target view within its 16 bytes: 4 x 4
    // at one byte, 4 x 1 at four.
    scaleNearest(c.from, {dst.data(), c.dstRowBytes, 4, 4 / c.dstBpp, c.dstBpp}, c.sx, c.sy);
    EXPECT_EQ(dst, Bytes(16, 0)) << c.name;
  }
}

}  // namespace
}  // namespace glyph
