// The glyph store files: two key-value files of the runtime cache store per
// store prefix and version. The index file holds, under each glyph's key, a
// metrics record or a bitmap header; the bitmap file holds the raw pixel
// bytes (one byte per pixel, rows back to back) under the raster keys.
//
// Records are tagged MessagePack records (render/base/record_buffer.h): an
// array of integers in their shortest form followed by "se_Iden".
//   metrics record: six signed 32-bit integers, the first two metric values
//     truncated, then the third to sixth multiplied by 64 and truncated
//   bitmap header: width (u16), height (u16), CRC-32 of the bytes (u32),
//     reserved (s32, written as 0), byte length (u32)
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "glyph/cache/glyph_requests.h"
#include "glyph/cache/glyph_store_constants.h"

namespace vitrel {
class DataBlock;
}  // namespace vitrel

namespace maco {

struct GlyphBitmapHeader {
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t crc = 0;
  int32_t reserved = 0;
  uint32_t length = 0;
};

// The record of the first six metric values into `out` (the record's bytes
// in take-over mode). Values that are not finite are stored as 0, others
// outside the 32-bit range at its nearest end.
bool EncodeGlyphMetricsRecord(const float* values, vitrel::DataBlock* out);
bool EncodeGlyphBitmapHeader(const GlyphBitmapHeader& header, vitrel::DataBlock* out);

// Reads a stored record. False when the blob is not a tagged record or its
// first value is not an array. Elements that are missing or of another kind
// read as 0: a metrics value must be an integer or a float (not finite: 0)
// and comes back as stored for the first two and divided by 64 for the
// others; a header field must be an integer that its field can hold.
bool DecodeGlyphMetricsRecord(const vitrel::DataBlock& blob, float values[kGlyphStoredMetricsCount]);
bool DecodeGlyphBitmapHeader(const vitrel::DataBlock& blob, GlyphBitmapHeader* header);

// True when the header describes a bitmap that the glyph engine can be
// given: width and height non-zero, at most kGlyphMaxBitmapPixels pixels,
// and exactly width x height bytes.
bool IsUsableGlyphBitmapHeader(const GlyphBitmapHeader& header);

// Glyph keys (see glyph_store_constants.h for the layout): the request's
// glyph key, font size and style code, and for bitmaps the drawing mode (4
// for emoji), a bitmap mark and the distance-field flag, so that a bitmap
// never shares its key with the metrics of its glyph, nor a distance field
// with a plain bitmap. False, with no key, for a font size that the key's 8
// bits cannot hold (256 or more): such glyphs are neither looked up nor
// stored.
bool GlyphMetricsKey(const glyph::GlyphDataRequest& request, uint64_t* key);
bool GlyphRasterKey(const glyph::GlyphDataRequest& request, uint64_t* key);

// The version text of a font version: its CRC-32 as an unsigned decimal.
std::string GlyphFontVersionText(const std::string& fontVersion);
// The two file names of a store prefix and version text.
std::string GlyphIndexFileName(const std::string& prefix, const std::string& version);
std::string GlyphBitmapFileName(const std::string& prefix, const std::string& version);

// The names of the regular files of `directory` that end in the glyph file
// suffix (none when it cannot be read).
std::vector<std::string> ListGlyphStoreFiles(const std::string& directory);

}  // namespace maco
