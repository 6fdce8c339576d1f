// The bytes of raster tiles: the stored-code table, the re-saved blob with
// its CRC word, the texture-ready header and the image header check of
// downloaded tiles.
#include "map_base/raster/raster_tile_format.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "map_base/raster/raster_constants.h"
#include "map_base/raster/tests/raster_test_support.h"
#include "qtk/codec/etc_helper.h"
#include "qtk/codec/pixel_format.h"

namespace {

using maco::RasterTileView;

// Checks the tile format functions against values worked out apart from them: literal codes and
// sizes, zlib's own CRC, and headers written byte by byte. The blob tests build a tile, read it
// back and then damage it, while the header tests feed short, foreign and broken input to the
// readers. Le32 puts a word together from single bytes, so the expected layout does not depend on
// the machine's byte order. The tests share no state and can run in any order.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

TEST(RasterTileFormatTest, StoredCodesFormatsAndSizesMapBothWays) {
  struct Case {
    uint32_t code;
    int32_t format;
    uint32_t bytes;
  };
  // A tile has 256 x 256 = 65536 pixels. At 4 bytes each that is 262144, at 3 bytes 196608, at
  // half a byte (ETC2 RGB) 32768 and at one byte (ETC2 RGBA) 65536.
  const Case cases[] = {{2, vitrel::kPixelFormatRGBA8, 262144},
                        {1, vitrel::kPixelFormatRGB8, 196608},
                        {11, vitrel::kPixelFormatETC2RGB8, 32768},
                        {15, vitrel::kPixelFormatETC2RGBA8, 65536}};
  for (const Case& c : cases) {
    EXPECT_EQ(maco::RasterFormatOfStoredCode(c.code), c.format) << c.code;
    EXPECT_EQ(maco::RasterStoredCodeOfFormat(c.format), c.code) << c.format;
    EXPECT_EQ(maco::RasterTextureBytes(c.format), c.bytes) << c.format;
  }
  // Codes and formats outside the table: no format, no code, no size.
  for (uint32_t code : {0u, 3u, 12u, 16u, 0xFFFFFFFFu}) {
    // 3, 12 and 16 lie right behind valid codes, so a range check in place of the exact table
    // would fail here.
    EXPECT_EQ(maco::RasterFormatOfStoredCode(code), vitrel::kPixelFormatInvalid) << code;
  }
  for (int32_t format : {4, 22, 57, -1}) {
    // Code 0 is the answer for "no code", which works only as long as no format is stored under 0.
    EXPECT_EQ(maco::RasterStoredCodeOfFormat(format), 0u) << format;
    EXPECT_EQ(maco::RasterTextureBytes(format), 0u) << format;
  }
}

TEST(RasterTileFormatTest, ResavedBlobCarriesCrcTextCodeAndPayload) {
  std::vector<uint8_t> payload(maco::kRasterBytesETC2RGBA8);
  // Neighbouring bytes differ, and the pattern repeats only every 256 bytes. A payload written a
  // few bytes off its place would not compare equal.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::vector<uint8_t> blob = maco::BuildResavedRasterBlob(vitrel::kPixelFormatETC2RGBA8, payload.data(),
                                                                 static_cast<uint32_t>(payload.size()));
  ASSERT_EQ(blob.size(), payload.size() + 12);
  // The standard CRC-32 (zlib's) of bytes 4 to the end, little-endian.
  EXPECT_EQ(Le32(blob.data()), crc32(0L, blob.data() + 4, static_cast<uInt>(blob.size() - 4)));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.data() + 4), 4), "ETC2");
  EXPECT_EQ(Le32(blob.data() + 8), 15u);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), blob.begin() + 12));
  EXPECT_TRUE(maco::CheckResavedRasterBlob(blob.data(), static_cast<uint32_t>(blob.size())));

  // The store strips the CRC word: the tile read back starts at "ETC2".
  RasterTileView view;
  // The 8-byte header puts the payload at blob byte 12. The view points into the caller's buffer
  // and holds no copy, so the buffer must outlive it.
  ASSERT_TRUE(maco::ReadRasterTileHeader(blob.data() + 4, static_cast<uint32_t>(blob.size() - 4), &view));
  EXPECT_EQ(view.format, vitrel::kPixelFormatETC2RGBA8);
  EXPECT_EQ(view.data, blob.data() + 12);
  EXPECT_EQ(view.size, payload.size());

  // Any changed byte, or a cut blob, fails the check.
  for (size_t at : {size_t{0}, size_t{5}, size_t{9}, size_t{12}, blob.size() - 1}) {
    std::vector<uint8_t> bad = blob;
    // Flips one bit, in turn in the CRC word, the text, the code, and the first and last payload
    // byte. A CRC-32 finds every single-bit change, so the check needs no separate test of the
    // text or code to fail here.
    bad[at] ^= 0x10;
    EXPECT_FALSE(maco::CheckResavedRasterBlob(bad.data(), static_cast<uint32_t>(bad.size()))) << at;
  }
  EXPECT_FALSE(maco::CheckResavedRasterBlob(blob.data(), static_cast<uint32_t>(blob.size() - 1)));
  // One byte less than the header alone, so the length has to be checked before the fields are
  // read.
  EXPECT_FALSE(maco::CheckResavedRasterBlob(blob.data(), 11));
}

TEST(RasterTileFormatTest, BlobIsRefusedForFormatsWithoutCodeAndWrongSizes) {
  // One byte more than a tile, so the call with the oversized length still stays inside the
  // buffer.
  std::vector<uint8_t> data(maco::kRasterBytesETC2RGB8 + 1);
  EXPECT_TRUE(
      maco::BuildResavedRasterBlob(vitrel::kPixelFormatETC2RGB8, data.data(), maco::kRasterBytesETC2RGB8 - 1).empty());
  EXPECT_TRUE(
      maco::BuildResavedRasterBlob(vitrel::kPixelFormatETC2RGB8, data.data(), maco::kRasterBytesETC2RGB8 + 1).empty());
  EXPECT_TRUE(maco::BuildResavedRasterBlob(4, data.data(), maco::kRasterBytesETC2RGB8).empty());
  EXPECT_TRUE(maco::BuildResavedRasterBlob(vitrel::kPixelFormatETC2RGB8, nullptr, maco::kRasterBytesETC2RGB8).empty());
  // The same buffer with the right size is accepted, which shows that the refusals above came from
  // the size, the format or the null pointer.
  EXPECT_EQ(maco::BuildResavedRasterBlob(vitrel::kPixelFormatETC2RGB8, data.data(), maco::kRasterBytesETC2RGB8).size(),
            maco::kRasterBytesETC2RGB8 + 12u);
}

TEST(RasterTileFormatTest, TileHeaderNeedsTextAndEightBytes) {
  const uint8_t ok[8] = {'E', 'T', 'C', '2', 11, 0, 0, 0};
  const uint8_t other[8] = {'E', 'T', 'C', '1', 11, 0, 0, 0};
  const uint8_t unknown[8] = {'E', 'T', 'C', '2', 9, 0, 0, 0};
  RasterTileView view;
  // Text and code are right, but the code's last byte lies outside the given length.
  EXPECT_FALSE(maco::ReadRasterTileHeader(ok, 7, &view));
  EXPECT_FALSE(maco::ReadRasterTileHeader(other, 8, &view));
  EXPECT_EQ(view.format, vitrel::kPixelFormatInvalid) << "a refused header leaves the view";
  ASSERT_TRUE(maco::ReadRasterTileHeader(ok, 8, &view));
  EXPECT_EQ(view.format, vitrel::kPixelFormatETC2RGB8);
  // A header with nothing behind it is accepted. The reader does not compare the payload with the
  // tile size, so callers have to check `size` themselves.
  EXPECT_EQ(view.size, 0u);
  // True means only that the header could be read. The format set by the call before is
  // overwritten with "invalid", so callers must look at the format too.
  ASSERT_TRUE(maco::ReadRasterTileHeader(unknown, 8, &view));
  EXPECT_EQ(view.format, vitrel::kPixelFormatInvalid) << "an unknown code names no format";
}

// A JPEG header: SOI, an APP0 segment, optionally a DHT segment, then a
// frame header of `marker` with the size.
std::vector<uint8_t> JpegHeader(uint8_t marker, uint16_t width, uint16_t height, bool with_dht) {
  std::vector<uint8_t> b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F'};
  // The table's marker 0xC4 lies among the frame markers that start at 0xC0. A reader that takes
  // the whole range for frames would read its size from the table.
  if (with_dht) {
    const uint8_t dht[] = {0xFF, 0xC4, 0x00, 0x05, 0x00, 0x01, 0x02};
    b.insert(b.end(), dht, dht + sizeof dht);
  }
  // The length 0x0B counts its own two bytes: 2 + 1 for precision + 4 for the size + 1 + 3 for one
  // component = 11. Height comes before width, high byte first, so a width of 512 is written as 02
  // 00.
  const uint8_t sof[] = {0xFF,
                         marker,
                         0x00,
                         0x0B,
                         0x08,
                         static_cast<uint8_t>(height >> 8),
                         static_cast<uint8_t>(height),
                         static_cast<uint8_t>(width >> 8),
                         static_cast<uint8_t>(width),
                         0x01,
                         0x01,
                         0x11,
                         0x00};
  b.insert(b.end(), sof, sof + sizeof sof);
  return b;
}

TEST(RasterTileFormatTest, ImageSizeComesFromPngAndJpegHeaders) {
  const std::vector<uint8_t> png256 = raster_test::EncodePng(raster_test::CityTilePixels(256, 3), 256, 256, 3);
  // Four channels and one column too many, so the width is read from the header and not assumed to
  // be 256.
  std::vector<uint8_t> wide_px(257 * 256 * 4, 200);
  const std::vector<uint8_t> png257 = raster_test::EncodePng(wide_px, 257, 256, 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool readable;
    uint32_t width, height;
  };
  // A PNG's width and height end at byte 24, so a cut to 23 loses the last byte of the height.
  // Among the JPEGs, a length of 0x4000 points far past the 7 bytes given, and a length of 1
  // cannot even cover its own two bytes. The gzip rows show that a wrapped image is unpacked
  // before its header is read.
  std::vector<Case> cases = {
      {"png 256", png256, true, 256, 256},
      {"png 257 x 256", png257, true, 257, 256},
      {"gzip-wrapped png", raster_test::Gzip(png256), true, 256, 256},
      {"jpeg baseline", JpegHeader(0xC0, 256, 256, false), true, 256, 256},
      {"jpeg progressive after a table", JpegHeader(0xC2, 512, 128, true), true, 512, 128},
      {"png cut inside its header", std::vector<uint8_t>(png256.begin(), png256.begin() + 23), false, 0, 0},
      {"jpeg cut inside its frame", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x01}, false, 0, 0},
      {"jpeg scan before a frame", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02}, false, 0, 0},
      {"jpeg segment past the end", {0xFF, 0xD8, 0xFF, 0xE0, 0x40, 0x00, 0x00}, false, 0, 0},
      {"jpeg segment length below 2", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xC0}, false, 0, 0},
      {"neither", {'G', 'I', 'F', '8', '9', 'a', 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, 0, 0},
      {"gzip that does not inflate", {0x1F, 0x8B, 0x08, 0x00, 0xFF, 0xFF}, false, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t w = 0, h = 0;
    EXPECT_EQ(maco::ReadRasterImageSize(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &w, &h), c.readable)
        << c.what;
    // The zeros in the unreadable rows only fill the fields; what a failed read leaves in `w` and
    // `h` is not checked.
    if (c.readable) {
      EXPECT_EQ(w, c.width) << c.what;
      EXPECT_EQ(h, c.height) << c.what;
    }
  }
}

}  // namespace
