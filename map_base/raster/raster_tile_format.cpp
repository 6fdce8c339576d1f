/*
 * Maps stored codes, pixel formats and texture sizes to one another through one table, writes and
 * checks the re-saved tile blob, and finds the size of a PNG or JPEG without decoding its pixels.
 * The builder, the header reader and the blob check share the same offsets: the header reader
 * works on bytes whose CRC word is already gone, the other two on the whole blob. The functions
 * keep no state between calls, and a refusal is reported by the return value alone.
 */
#include "map_base/raster/raster_tile_format.h"

#include <stdlib.h>
#include <string.h>

#include "map_base/raster/raster_constants.h"
#include "qtk/checksum.h"
#include "qtk/codec/etc_helper.h"
#include "qtk/codec/image_decoder.h"
#include "qtk/codec/pixel_format.h"

namespace maco {

namespace {

struct FormatRow {
  uint32_t stored_code;
  int32_t format;
  uint32_t bytes;
};

// The three lookups below scan this table in both directions, so a format missing here has no
// code, no size and cannot be saved.
constexpr FormatRow kFormats[] = {
    {kRasterStoredRGBA8, vitrel::kPixelFormatRGBA8, kRasterBytesRGBA8},
    {kRasterStoredRGB8, vitrel::kPixelFormatRGB8, kRasterBytesRGB8},
    {kRasterStoredETC2RGB8, vitrel::kPixelFormatETC2RGB8, kRasterBytesETC2RGB8},
    {kRasterStoredETC2RGBA8, vitrel::kPixelFormatETC2RGBA8, kRasterBytesETC2RGBA8},
};

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// IHDR: chunk length and type after the signature, then width and height
// (big-endian).
constexpr uint32_t kPngWidthOffset = 16;
// 8 signature bytes, 4 of chunk length, 4 of chunk type, then 4 each for width and height: 8 + 4 +
// 4 + 4 + 4 = 24.
constexpr uint32_t kPngHeaderBytes = 24;
constexpr uint8_t kJpegMarker = 0xFF;
constexpr uint8_t kJpegStartOfImage = 0xD8;
constexpr uint8_t kJpegStartOfScan = 0xDA;
constexpr uint8_t kJpegFirstFrame = 0xC0;
constexpr uint8_t kJpegLastFrame = 0xCF;
// Markers in the frame range that are no frames: Huffman tables,
// extension, arithmetic-coding conditioning.
constexpr uint8_t kJpegDht = 0xC4;
constexpr uint8_t kJpegJpg = 0xC8;
constexpr uint8_t kJpegDac = 0xCC;
// Markers without a length: TEM and the restart markers.
constexpr uint8_t kJpegTem = 0x01;
constexpr uint8_t kJpegFirstRestart = 0xD0;
constexpr uint8_t kJpegLastRestart = 0xD7;
// A frame header: length, precision, height, width.
constexpr uint32_t kJpegFrameBytes = 7;
constexpr uint8_t kGzipMagic[] = {0x1F, 0x8B};

uint32_t ReadLe32(const uint8_t* p) {
  // The casts come before the shifts because a byte promotes to signed int, where 0x80 << 24 does
  // not fit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void WriteLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t ReadBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}

uint32_t ReadBe16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]); }

bool ReadPngSize(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height) {
  if (size < kPngHeaderBytes || memcmp(data, kPngSignature, sizeof kPngSignature) != 0) return false;
  *width = ReadBe32(data + kPngWidthOffset);
  *height = ReadBe32(data + kPngWidthOffset + 4);
  return true;
}

bool IsJpegFrame(uint8_t marker) {
  return marker >= kJpegFirstFrame && marker <= kJpegLastFrame && marker != kJpegDht && marker != kJpegJpg &&
         marker != kJpegDac;
}

// Walks the segments from marker to marker until a frame header turns up. With a marker at bytes 2
// and 3 and a length of 16 at byte 4, the next marker is expected at 4 + 16 = 20.
bool ReadJpegSize(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height) {
  if (size < 2 || data[0] != kJpegMarker || data[1] != kJpegStartOfImage) return false;
  uint32_t at = 2;
  while (at < size) {
    if (data[at] != kJpegMarker) return false;
    // Fill bytes before a marker.
    while (at < size && data[at] == kJpegMarker) ++at;
    if (at >= size) return false;
    const uint8_t marker = data[at++];
    if (marker == kJpegTem || (marker >= kJpegFirstRestart && marker <= kJpegLastRestart)) continue;
    // Compressed image data follows the scan header, so the walk cannot go on by segment lengths.
    if (marker == kJpegStartOfScan) return false;
    if (size - at < 2) return false;
    const uint32_t length = ReadBe16(data + at);
    // The length counts its own two bytes, so a value below 2 is malformed. The loop keeps at <=
    // size, so size - at cannot wrap.
    if (length < 2 || length > size - at) return false;
    if (IsJpegFrame(marker)) {
      if (length < kJpegFrameBytes) return false;
      *height = ReadBe16(data + at + 3);
      *width = ReadBe16(data + at + 5);
      return true;
    }
    at += length;
  }
  return false;
}

}  // namespace

int32_t RasterFormatOfStoredCode(uint32_t code) {
  for (const FormatRow& row : kFormats) {
    if (row.stored_code == code) return row.format;
  }
  return vitrel::kPixelFormatInvalid;
}

uint32_t RasterStoredCodeOfFormat(int32_t format) {
  for (const FormatRow& row : kFormats) {
    if (row.format == format) return row.stored_code;
  }
  return kRasterStoredNone;
}

uint32_t RasterTextureBytes(int32_t format) {
  for (const FormatRow& row : kFormats) {
    if (row.format == format) return row.bytes;
  }
  return 0;
}

std::vector<uint8_t> BuildResavedRasterBlob(int32_t format, const uint8_t* data, uint32_t size) {
  const uint32_t code = RasterStoredCodeOfFormat(format);
  // The exact size match also means that the payload copy below fills the blob to its end.
  if (code == kRasterStoredNone || data == nullptr || size != RasterTextureBytes(format)) return {};
  std::vector<uint8_t> blob(kRasterBlobHeaderSize + size);
  memcpy(blob.data() + kRasterBlobCrcSize, kRasterEtc2Tag, kRasterEtc2TagSize);
  WriteLe32(blob.data() + kRasterBlobCrcSize + kRasterTileCodeOffset, code);
  memcpy(blob.data() + kRasterBlobHeaderSize, data, size);
  // Written last, because the sum covers the tag, the code and the payload.
  WriteLe32(blob.data(),
            qtk::Crc32(blob.data() + kRasterBlobCrcSize, static_cast<uint32_t>(blob.size() - kRasterBlobCrcSize)));
  return blob;
}

bool ReadRasterTileHeader(const uint8_t* data, uint32_t size, RasterTileView* view) {
  if (data == nullptr || view == nullptr || size < kRasterTileHeaderSize) return false;
  if (memcmp(data, kRasterEtc2Tag, kRasterEtc2TagSize) != 0) return false;
  // An unknown code still gives true, with kPixelFormatInvalid in the view, so a caller has to
  // look at the format as well.
  view->format = RasterFormatOfStoredCode(ReadLe32(data + kRasterTileCodeOffset));
  // The view points into the caller's bytes and is valid only as long as they are.
  view->data = data + kRasterTileHeaderSize;
  view->size = size - kRasterTileHeaderSize;
  return true;
}

bool CheckResavedRasterBlob(const uint8_t* blob, uint32_t size) {
  if (blob == nullptr || size < kRasterBlobHeaderSize) return false;
  if (memcmp(blob + kRasterBlobCrcSize, kRasterEtc2Tag, kRasterEtc2TagSize) != 0) return false;
  return ReadLe32(blob) == qtk::Crc32(blob + kRasterBlobCrcSize, size - kRasterBlobCrcSize);
}

// The outputs are written only on success; after false they hold what the caller put there.
bool ReadRasterImageSize(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height) {
  if (data == nullptr || width == nullptr || height == nullptr) return false;
  if (size >= sizeof kGzipMagic && memcmp(data, kGzipMagic, sizeof kGzipMagic) == 0) {
    uint32_t inflated_size = 0;
    uint8_t* inflated = vitrel::ImageDecoder::Unzip(data, size, &inflated_size);
    if (inflated == nullptr) return false;
    const bool ok =
        ReadPngSize(inflated, inflated_size, width, height) || ReadJpegSize(inflated, inflated_size, width, height);
    // The inflated copy is released on both outcomes, since only the two numbers leave this
    // function.
    free(inflated);
    return ok;
  }
  return ReadPngSize(data, size, width, height) || ReadJpegSize(data, size, width, height);
}

}  // namespace maco
