// Decoding of encoded images held in memory into pixels ready for a texture
// upload. The container is recognised by its first bytes: gzip-wrapped data
// is inflated first; PNG goes through libpng, JPEG through libjpeg-turbo,
// 8 bytes describe a solid-colour image; PVR and KTX texture containers are
// go to their readers (texture_container.cpp); ETC2 data of a PVR container
// is decoded to RGBA unless the record keeps it compressed.
//
// Pixels are 8 bits a sample, rows from the top down without gaps. Input is
// outside data: sizes are capped (kImageMaxSide a side, kImageMaxBytes of
// pixels) and inflation is capped (kGzipMaxOutputBytes).
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_map>

#include "qtk/checksum.h"
#include "qtk/codec/data_block.h"
#include "qtk/codec/pixel_format.h"
#include "qtk/codec/raster_decode.h"

namespace vitrel {

// Container types of ImageDecoder::DecodeByType.
enum ImageContainerType : int32_t {
  kImageTypePNG = 0,  // PNG, or the solid-colour image, or else JPEG
  kImageTypeJPEG = 1,
  kImageTypePVR = 3,
  kImageTypeKTX = 6,
};

// The key/value pairs of a KTX file (the first occurrence of a key wins).
using KtxKeyValues = std::unordered_map<std::string, std::string>;

// Bytes a pixel of a format number takes in a row: the table of formats
// 1-26, 4 for every other value.
uint32_t GetPixelFormatRowBytes(int32_t format);
// Whether a format number carries alpha (0, 3, 5, 6, 10, 12, 23-26).
bool PixelFormatHasAlpha(int32_t format);

// CRC-32 of `length` bytes (qtk::Crc32); 0 for null bytes or a length below 1.
inline uint32_t Crc32(const void* bytes, int32_t length) {
  return bytes == nullptr || length < 1 ? 0 : qtk::Crc32(bytes, static_cast<uint32_t>(length));
}

// One decoded image. The caller presets the fields it cares about (format,
// unpack alignment, the flags) and the ownership mode of `pixels`; a decode
// that fails leaves the record as it was.
class ImageDecoder {
 public:
  // `pixel_mode` is the ownership mode of `pixels`: the decoder attaches a
  // C-allocator buffer. Mode 1 (the default) hands it to the block, which
  // frees it; mode 2 gives the block a copy (the decoder frees its own);
  // mode 0 leaves the buffer to the caller, who frees pixels.data() with
  // free().
  explicit ImageDecoder(int32_t pixel_mode = kDataBlockTakeOver) : pixels(pixel_mode) {}
  ImageDecoder(const ImageDecoder&) = delete;
  ImageDecoder& operator=(const ImageDecoder&) = delete;

  // Any supported container, gzip-wrapped or not.
  bool CreateFromData(const void* data, uint32_t length);
  // PNG (or the solid-colour image), gzip-wrapped or plain, with a log line
  // of the input and one of the outcome.
  bool CreateFromPNG(const void* data, uint32_t length);
  // JPEG, gzip-wrapped or plain.
  bool CreateFromJPEG(const void* data, uint32_t length);
  // A PVR texture container (version 3, or the version 2 layout): the data
  // of all levels as stored, with the format of its pixel type (a type
  // without one keeps the caller's format). ETC2 data is decoded to RGBA
  // (format 0, level 0 only, extra levels 0) unless keep_compressed is set.
  // Input whose header, data or first level reach beyond `length` is
  // refused with the record unchanged.
  bool CreateFromPVR(const void* data, uint32_t length);
  // Decodes `data` as the container `type` and finishes the record (row
  // size, unpack alignment, alpha flag). False for an unknown type, a failed
  // decode or an empty result. Type 3 (PVR) keeps ETC2 data compressed; type
  // 6 (KTX) fills `key_values` when given. An invalid KTX file leaves the
  // record empty: no pixels, width, height and extra levels 0, format 57.
  bool DecodeByType(int32_t type, const void* data, uint32_t length, KtxKeyValues* key_values = nullptr);

  // The inflated bytes of gzip data (a new C-allocator buffer: free() it)
  // and their count; null with `*out_length` 0 for data without the gzip
  // magic or a stream that does not inflate.
  static uint8_t* Unzip(const void* data, uint32_t length, uint32_t* out_length);

  // The result record.
  DataBlock pixels;
  uint32_t row_size = 0;  // bytes per pixel x width
  uint16_t width = 0;
  uint16_t height = 0;
  int16_t extra_levels = 0;  // levels or images minus one; 0 for PNG and JPEG
  int32_t format = kPixelFormatRGB8;
  uint8_t unpack_alignment = 4;  // 1 when the row size is not a multiple of 4
  uint8_t flag = 0;              // not touched by the decoder
  uint8_t has_alpha = 0;
  uint8_t user_flags[2] = {0, 0};  // the callers' own, not touched
  // ETC2 data of a PVR container stays compressed when set; when clear it is
  // decoded to RGBA.
  uint8_t keep_compressed = 0;

 private:
  // Attaches a decoded buffer (C allocator) by the block's mode and sets
  // the size fields; false (buffer freed) when the block refuses it.
  bool AttachPixels(uint8_t* buffer, uint32_t size, uint32_t width, uint32_t height, int32_t format);
  bool DecodePngType(const uint8_t* data, uint32_t length);
  bool DecodeJpegType(const uint8_t* data, uint32_t length);
  bool DecodeSolidColour(const uint8_t* data);
  bool DecodeRaster(bool png, const uint8_t* data, uint32_t length);
  // Texture containers (texture_container.cpp).
  bool DecodePvrType(const uint8_t* data, uint32_t length);
  bool DecodeKtxType(const uint8_t* data, uint32_t length, KtxKeyValues* key_values);
  // Attaches container data (C allocator) without touching the format.
  bool AttachContainer(uint8_t* buffer, uint32_t size, uint32_t width, uint32_t height, int32_t extra);
  void FinishRecord();
};

}  // namespace vitrel
