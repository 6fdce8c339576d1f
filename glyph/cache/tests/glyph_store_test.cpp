/*
 * Pins down the stored form of glyph data: metrics records, bitmap headers, 64-bit keys, style
 * codes and file names. Records are checked in two ways, by encoding and decoding values and by
 * feeding hand-built bytes to the decoders through Tagged. The expected keys and names are written
 * out as literals, so a change of layout fails here even if writer and reader still agree with
 * each other. Such a change would also make entries already on disk unreadable or match them to
 * the wrong glyph.
 */
#include "glyph/cache/glyph_store.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <limits>
#include <string>
#include <vector>

#include "glyph/cache/tests/glyph_test_support.h"
#include "qtk/checksum.h"
#include "qtk/codec/data_block.h"

namespace maco {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the seven-byte tag that the decoders require at the end of a record, so a test only
// spells out the body. The body is taken by value, which keeps the append away from the caller's
// bytes.
vitrel::DataBlock Tagged(Bytes body) {
  body.insert(body.end(), {'s', 'e', '_', 'I', 'd', 'e', 'n'});
  vitrel::DataBlock block;
  void* data = body.data();
  uint32_t size = static_cast<uint32_t>(body.size());
  block.Assign(data, size);  // a copy
  return block;
}

TEST(GlyphStoreTest, RecordsReadBackWhatWasWritten) {
  const float values[kGlyphStoredMetricsCount] = {12.9f, -3.7f, 1.5f, -0.25f, 20.0f, 0.015625f};
  vitrel::DataBlock metrics;
  ASSERT_TRUE(EncodeGlyphMetricsRecord(values, &metrics));
  float read[kGlyphStoredMetricsCount] = {};
  ASSERT_TRUE(DecodeGlyphMetricsRecord(metrics, read));
  // The first two values lose their fraction toward zero (12.9 to 12, -3.7 to -3, not -4). The
  // other four are kept in steps of 1/64: 0.015625 is exactly one step and -0.25 is -16 steps, so
  // they compare equal without a tolerance.
  const float expected[kGlyphStoredMetricsCount] = {12.0f, -3.0f, 1.5f, -0.25f, 20.0f, 0.015625f};
  for (size_t i = 0; i < kGlyphStoredMetricsCount; ++i) EXPECT_EQ(read[i], expected[i]) << i;

  GlyphBitmapHeader header;
  header.width = 65535;
  header.height = 3;
  header.crc = 0xCBF43926u;
  header.reserved = 0;
  // 65535 * 3, the byte count that matches the sides; 65535 is also the largest width 16 bits can
  // hold.
  header.length = 196605;
  vitrel::DataBlock stored;
  ASSERT_TRUE(EncodeGlyphBitmapHeader(header, &stored));
  GlyphBitmapHeader back;
  ASSERT_TRUE(DecodeGlyphBitmapHeader(stored, &back));
  EXPECT_EQ(back.width, 65535);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.crc, 0xCBF43926u);
  EXPECT_EQ(back.reserved, 0);
  EXPECT_EQ(back.length, 196605u);
}

TEST(GlyphStoreTest, ValuesOfTheWrongKindReadAsZero) {
  // [1.5f64, "x", -2, nil, 128] and nothing for the sixth.
  float read[kGlyphStoredMetricsCount];
  ASSERT_TRUE(DecodeGlyphMetricsRecord(
      Tagged({0x95, 0xCB, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0, 0xA1, 'x', 0xFE, 0xC0, 0xCC, 0x80}), read));
  // A stored double passes through unscaled, while integers in the later slots count 64ths: -2
  // gives -0.03125 and 128 gives 2. The array `read` starts uninitialised, so the sixth zero shows
  // that the decoder also fills slots the record lacks.
  const float expected[kGlyphStoredMetricsCount] = {1.5f, 0.0f, -2.0f / 64, 0.0f, 2.0f, 0.0f};
  for (size_t i = 0; i < kGlyphStoredMetricsCount; ++i) EXPECT_EQ(read[i], expected[i]) << i;

  // width 70000 (too long for 16 bits), height -1, crc "x", reserved -5,
  // length 10.
  GlyphBitmapHeader header;
  // A field that does not fit leaves the record valid and reads as zero instead of wrapping: 70000
  // cut to 16 bits would be 4464, and -1 would be 65535. Only `reserved` accepts a negative
  // number.
  ASSERT_TRUE(
      DecodeGlyphBitmapHeader(Tagged({0x95, 0xCE, 0x00, 0x01, 0x11, 0x70, 0xFF, 0xA1, 'x', 0xFB, 0x0A}), &header));
  EXPECT_EQ(header.width, 0);
  EXPECT_EQ(header.height, 0);
  EXPECT_EQ(header.crc, 0u);
  EXPECT_EQ(header.reserved, -5);
  EXPECT_EQ(header.length, 10u);

  // Not a record: no tag, or no array first.
  EXPECT_FALSE(DecodeGlyphBitmapHeader(Tagged({0x01, 0x95}), &header));
  vitrel::DataBlock untagged;
  void* bytes = const_cast<char*>("\x91\x01");
  uint32_t size = 2;
  untagged.Assign(bytes, size);
  EXPECT_FALSE(DecodeGlyphMetricsRecord(untagged, read));
}

// A stored header is only usable when it describes exactly the bytes of a
// bitmap the glyph engine can take.
TEST(GlyphStoreTest, UsableHeadersDescribeWidthTimesHeightBytesUpToAMegapixel) {
  // Usable means both sides are nonzero, length equals width * height, and the product is at most
  // 1048576. 1024 x 1025 has a matching length but is one row too large. 65535 x 65535 still fits
  // an unsigned 32-bit number, yet overflows a signed one, so the product needs a wide enough
  // type.
  struct Case {
    uint16_t width;
    uint16_t height;
    uint32_t length;
    bool usable;
  } cases[] = {
      {3, 2, 6, true},
      {1, 1, 1, true},
      {1024, 1024, 1048576, true},
      {3, 2, 5, false},
      {3, 2, 7, false},
      {0, 2, 0, false},
      {2, 0, 0, false},
      {1024, 1025, 1049600, false},
      {65535, 65535, 4294836225u, false},
      {0, 0, 0, false},
  };
  for (const Case& c : cases) {
    GlyphBitmapHeader header;
    header.width = c.width;
    header.height = c.height;
    header.length = c.length;
    EXPECT_EQ(IsUsableGlyphBitmapHeader(header), c.usable) << c.width << "x" << c.height << " " << c.length;
  }
}

TEST(GlyphStoreTest, FontStyleCodes) {
  constexpr uint32_t kSlant = 1u << 24;
  // Upright weights from 400 to 599 give 0 and from 600 give 2; with the slant bit, 600 gives 1
  // and 400 gives 3. The light code 4 covers a small band around 300: 303 is inside, 304 already
  // falls back to 0.
  struct Case {
    uint32_t faceWord;
    int32_t code;
  } cases[] = {{400, 0}, {500, 0}, {600, 2}, {900, 2}, {600 | kSlant, 1}, {400 | kSlant, 3},
               {300, 4}, {303, 4}, {296, 4}, {304, 0}, {100, 5},          {599, 0}};
  for (const Case& c : cases) EXPECT_EQ(FontStyleCode(c.faceWord), c.code) << std::hex << c.faceWord;
}

TEST(GlyphStoreTest, KeysCarryCharacterSizeStyleAndDrawingMode) {
  glyph::GlyphDataRequest request = glyph_test::Request(0x4E2D, 32.9f, 700);
  request.drawingMode = 2;
  uint64_t metricsKey = 0;
  uint64_t rasterKey = 0;
  ASSERT_TRUE(GlyphMetricsKey(request, &metricsKey));
  ASSERT_TRUE(GlyphRasterKey(request, &rasterKey));
  // The character code fills the upper 32 bits. Below it come size 0x20 (32.9 cut to 32) and style
  // code 2 for weight 700. Drawing mode 2 leaves no trace, since metrics are shared by all modes.
  EXPECT_EQ(metricsKey, 0x00004E2D00200200ull);
  // Same size and style bytes, with drawing mode 2 in the top byte of the lower half and the
  // bitmap mark 0x80 at the bottom.
  EXPECT_EQ(rasterKey, 0x00004E2D02200280ull);
  // Distance fields (with their halo margin) carry bit 0x02.
  request.distanceField = 1;
  ASSERT_TRUE(GlyphRasterKey(request, &rasterKey));
  EXPECT_EQ(rasterKey, 0x00004E2D02200282ull);
  request.emoji = 1;
  ASSERT_TRUE(GlyphRasterKey(request, &rasterKey));
  EXPECT_EQ(rasterKey, 0x00004E2D04200282ull);
  // Drawing mode 0: the bitmap mark keeps the raster off its metrics' key.
  request = glyph_test::Request(0x4E2D, 32.9f, 700);
  ASSERT_TRUE(GlyphRasterKey(request, &rasterKey));
  EXPECT_NE(rasterKey, metricsKey);

  // Slant alone tells two fonts apart; weights 400 and 500 share a key.
  uint64_t upright = 0, slanted = 0, regular = 0, medium = 0;
  ASSERT_TRUE(GlyphMetricsKey(glyph_test::Request(65, 20.0f, 400), &upright));
  ASSERT_TRUE(GlyphMetricsKey(glyph_test::Request(65, 20.0f, 400 | (1u << 24)), &slanted));
  ASSERT_TRUE(GlyphMetricsKey(glyph_test::Request(65, 20.0f, 400), &regular));
  ASSERT_TRUE(GlyphMetricsKey(glyph_test::Request(65, 20.0f, 500), &medium));
  EXPECT_NE(upright, slanted);
  EXPECT_EQ(regular, medium);

  // Sizes the key's 8 bits cannot hold give no key at all (a 300-pixel
  // glyph must not be served the 44-pixel one).
  for (float size : {256.0f, 300.0f}) {
    EXPECT_FALSE(GlyphMetricsKey(glyph_test::Request(65, size), &metricsKey)) << size;
    EXPECT_FALSE(GlyphRasterKey(glyph_test::Request(65, size), &rasterKey)) << size;
  }
  // 255.9 is cut to 255, the largest size the key can hold.
  EXPECT_TRUE(GlyphMetricsKey(glyph_test::Request(65, 255.9f), &metricsKey));
}

TEST(GlyphStoreTest, FileNamesCarryPrefixAndVersion) {
  const std::string version = GlyphFontVersionText("fonts-2.1");
  EXPECT_EQ(version, std::to_string(qtk::Crc32("fonts-2.1", 9)));
  EXPECT_EQ(GlyphFontVersionText(""), "0");
  EXPECT_EQ(GlyphIndexFileName("normal_", "123"), "normal_jq_i18n_glyph_idx_123.kpz");
  EXPECT_EQ(GlyphBitmapFileName("custom_", "9"), "custom_jq_i18n_glyph_buffer_9.kpz");
}

}  // namespace
}  // namespace maco
