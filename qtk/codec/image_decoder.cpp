/*
 * Turns encoded images in memory into the pixel record of ImageDecoder. The public entry points
 * unwrap gzip if the magic is there and pass the bytes to DecodeByType, which picks the reader for
 * the container; CreateFromData first chooses the entry point by signature. PNG, JPEG and
 * solid-colour data end in AttachPixels, which settles who owns the buffer and then writes size
 * and format. Only after a successful read does DecodeByType derive row size, alignment and alpha
 * flag, since these depend on the new format and width.
 */
#include "qtk/codec/image_decoder.h"

#include <stdlib.h>
#include <string.h>

#include <memory>

#include "qtk/codec/codec_log.h"
#include "qtk/codec/gzip.h"

namespace vitrel {

namespace {

// Pixel and inflated buffers come from the C allocator, so they must go back through free(), not
// delete.
struct ImageBufferDeleter {
  void operator()(uint8_t* p) const { free(p); }
};
using CBuffer = std::unique_ptr<uint8_t, ImageBufferDeleter>;

// Bytes a pixel of the formats 1-26 (index = format number).
constexpr uint8_t kFormatRowBytes[27] = {4, 3, 2, 2, 1, 1,  4,  3, 1, 2, 8, 6,  16, 12,
                                         8, 3, 4, 8, 8, 16, 16, 8, 8, 8, 8, 16, 16};
// Formats 0-26 with alpha: 0, 3, 5, 6, 10, 12, 23, 24, 25, 26.
constexpr uint32_t kFormatAlphaMask = 125834345u;

constexpr uint8_t kKtxIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kPvr3Magic = 0x03525650u;

// Assembles the value byte by byte, so neither the alignment of `p` nor the byte order of the
// machine matters. Four bytes must be readable.
uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

uint32_t GetPixelFormatRowBytes(int32_t format) { return format >= 1 && format <= 26 ? kFormatRowBytes[format] : 4; }

// The range test has to come before the shift: shifting a 32-bit value by a negative count or by
// 32 and more is undefined.
bool PixelFormatHasAlpha(int32_t format) {
  return format >= 0 && format <= 26 && ((kFormatAlphaMask >> format) & 1u) != 0;
}

// A gzip stream that holds no bytes gives a non-null buffer with a count of 0, so callers have to
// check the count as well as the pointer.
uint8_t* ImageDecoder::Unzip(const void* data, uint32_t length, uint32_t* out_length) {
  if (out_length != nullptr) *out_length = 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (!HasGzipMagic(bytes, length) || out_length == nullptr) return nullptr;
  uint8_t* inflated = nullptr;
  uint32_t inflated_length = 0;
  if (Orvobase_Gzdecompress(bytes, length, &inflated, &inflated_length) != 0) {
    CODEC_LOGI("Orvobase_Gzdecompress = 0 ");
    return nullptr;
  }
  *out_length = inflated_length;
  return inflated;
}

// The solid-colour form has no signature to test for, so it is reached through CreateFromPNG or
// DecodeByType instead.
bool ImageDecoder::CreateFromData(const void* data, uint32_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (bytes == nullptr || length == 0) return false;
  CBuffer inflated;
  if (HasGzipMagic(bytes, length)) {
    uint8_t* out = nullptr;
    uint32_t out_length = 0;
    if (Orvobase_Gzdecompress(bytes, length, &out, &out_length) != 0) return false;
    // Owned before the length check, so an empty result is freed too. `bytes` points into this
    // buffer from here on, so it must live until the decode returns.
    inflated.reset(out);
    if (out_length == 0) return false;
    bytes = out;
    length = out_length;
  }
  if (length > 8 && HasPngSignature(bytes, length)) return CreateFromPNG(bytes, length);
  if (length > 4 && bytes[0] == 0xFF && bytes[1] == 0xD8) return CreateFromJPEG(bytes, length);
  if (length > 4 && ReadLe32(bytes) == kPvr3Magic) return CreateFromPVR(bytes, length);
  // The length test comes first because memcmp reads all 12 identifier bytes.
  if (length > 12 && memcmp(bytes, kKtxIdentifier, sizeof kKtxIdentifier) == 0) {
    return DecodeByType(kImageTypeKTX, bytes, length);
  }
  return false;
}

// When Unzip gives nothing, either because the data is plain or because the stream is damaged, the
// bytes are decoded as they came. The log reports the CRC and first bytes of the input before
// inflation, and the CRC is computed only while logging is on.
bool ImageDecoder::CreateFromPNG(const void* data, uint32_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (bytes == nullptr || length == 0) return false;
  uint32_t inflated_length = 0;
  CBuffer inflated(Unzip(bytes, length, &inflated_length));
  const bool ok = inflated != nullptr ? DecodeByType(kImageTypePNG, inflated.get(), inflated_length)
                                      : DecodeByType(kImageTypePNG, bytes, length);
  if (CodecLogEnabled()) {
    CODEC_LOGI("CreateFromPNG crc = %d pBuffer = %p nDatalen = %d [0] = %x [1] = %x ",
               static_cast<int>(Crc32(bytes, static_cast<int32_t>(length))), data, static_cast<int>(length), bytes[0],
               length > 1 ? bytes[1] : 0);
    if (ok) {
      CODEC_LOGI("DecodeToBitmap Success data = %p datasize = %d format = %d w = %d h = %d bAlpha = %d ", pixels.data(),
                 static_cast<int>(pixels.size()), format, width, height, has_alpha);
    } else {
      CODEC_LOGI("DecodeToBitmap failed data = %p datasize = %d w = %d h = %d ", pixels.data(),
                 static_cast<int>(pixels.size()), width, height);
    }
  }
  return ok;
}

bool ImageDecoder::CreateFromJPEG(const void* data, uint32_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (bytes == nullptr || length == 0) return false;
  uint32_t inflated_length = 0;
  CBuffer inflated(Unzip(bytes, length, &inflated_length));
  if (inflated != nullptr) return DecodeByType(kImageTypeJPEG, inflated.get(), inflated_length);
  return DecodeByType(kImageTypeJPEG, bytes, length);
}

// The readers set `format` and the sizes; the derived fields follow here. A failed reader returns
// before them, so the old row size, alignment and alpha flag stay.
bool ImageDecoder::DecodeByType(int32_t type, const void* data, uint32_t length, KtxKeyValues* key_values) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (bytes == nullptr || length == 0) return false;
  bool ok = false;
  switch (type) {
    case kImageTypePNG:
      ok = DecodePngType(bytes, length);
      break;
    case kImageTypeJPEG:
      ok = DecodeJpegType(bytes, length);
      break;
    case kImageTypePVR:
      ok = DecodePvrType(bytes, length);
      break;
    case kImageTypeKTX:
      ok = DecodeKtxType(bytes, length, key_values);
      break;
    default:
      return false;
  }
  if (!ok) return false;
  FinishRecord();
  has_alpha = PixelFormatHasAlpha(format) ? 1 : 0;
  return pixels.data() != nullptr && pixels.size() != 0;
}

// RGB8 at width 5 gives 3 x 5 = 15 bytes a row, not a multiple of 4, so the alignment is 1; width
// 4 gives 12 bytes and alignment 4.
void ImageDecoder::FinishRecord() {
  row_size = GetPixelFormatRowBytes(format) * width;
  unpack_alignment = row_size % 4 != 0 ? 1 : 4;
}

// Takes ownership of `buffer` at once, so callers must not free it, even on failure. Width and
// height are narrowed to 16 bits, so callers have to bound them first. The fields are written only
// after the block accepts the buffer, which keeps the old record intact on refusal.
bool ImageDecoder::AttachPixels(uint8_t* buffer, uint32_t size, uint32_t w, uint32_t h, int32_t fmt) {
  CBuffer owned(buffer);
  const int32_t mode = pixels.mode();
  if (!pixels.Attach(buffer, size)) return false;
  // A block that borrows or took the buffer over keeps it; one that copied
  // it leaves this one to be freed here.
  if (mode == kDataBlockBorrow || mode == kDataBlockTakeOver) static_cast<void>(owned.release());
  width = static_cast<uint16_t>(w);
  height = static_cast<uint16_t>(h);
  format = fmt;
  extra_levels = 0;
  return true;
}

// Passes the current format back in, so a container reader must have set the format it wants
// beforehand. The extra level count is stored last because AttachPixels resets it to 0.
bool ImageDecoder::AttachContainer(uint8_t* buffer, uint32_t size, uint32_t w, uint32_t h, int32_t extra) {
  const int32_t preset = format;
  if (!AttachPixels(buffer, size, w, h, preset)) return false;
  extra_levels = static_cast<int16_t>(extra);
  return true;
}

// Reads width and height as little-endian 16-bit values, then the colour in reverse order. Bytes
// 04 00 02 00 30 20 10 and any eighth byte give a 4 x 2 image of 24 bytes, each pixel 10 20 30.
// The caller guarantees the 8 bytes.
bool ImageDecoder::DecodeSolidColour(const uint8_t* data) {
  const uint32_t w = uint32_t{data[0]} | uint32_t{data[1]} << 8;
  const uint32_t h = uint32_t{data[2]} | uint32_t{data[3]} << 8;
  // The sizes are outside input like any other image's.
  if (w == 0 || h == 0 || w > kImageMaxSide || h > kImageMaxSide || uint64_t{w} * h * 3 > kImageMaxBytes) {
    return false;
  }
  const size_t count = size_t{w} * h;
  uint8_t* buffer = static_cast<uint8_t*>(malloc(count * 3));
  if (buffer == nullptr) return false;
  const uint8_t rgb[3] = {data[6], data[5], data[4]};
  for (size_t i = 0; i < count; ++i) memcpy(buffer + i * 3, rgb, 3);
  return AttachPixels(buffer, static_cast<uint32_t>(count * 3), w, h, kPixelFormatRGB8);
}

// The raster's pixel buffer passes to AttachPixels, which frees it if the block refuses it, so
// nothing is released here.
bool ImageDecoder::DecodeRaster(bool png, const uint8_t* data, uint32_t length) {
  RasterOptions options;
  RasterImage image;
  const bool ok =
      png ? DecodePngRaster(data, length, options, &image) : DecodeJpegRaster(data, length, options, &image);
  if (!ok) return false;
  return AttachPixels(image.pixels, static_cast<uint32_t>(image.size), image.width, image.height, image.format);
}

// The length decides before the signature does: exactly 8 bytes are a solid colour whatever they
// hold. Longer data without a PNG signature is tried as JPEG, so a JPEG handed in as PNG still
// decodes.
bool ImageDecoder::DecodePngType(const uint8_t* data, uint32_t length) {
  if (length < 8) return false;
  if (length == 8) return DecodeSolidColour(data);
  if (HasPngSignature(data, length)) return DecodeRaster(true, data, length);
  return DecodeRaster(false, data, length);
}

bool ImageDecoder::DecodeJpegType(const uint8_t* data, uint32_t length) { return DecodeRaster(false, data, length); }

}  // namespace vitrel
