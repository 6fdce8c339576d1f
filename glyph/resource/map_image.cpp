/*
 * Turns encoded images or raw RGBA pixels into the pixel block of a CZvMapImage, and edits that
 * block. decodeImageData picks a decoder by signature; either one yields a malloc buffer of
 * straight-alpha RGBA, which DecodeImageDataResult owns until initWithImageData hands it to the
 * image. ExtractNinePatch works on an image that already has pixels: it reads the marks in the
 * one-pixel border, replaces the pixels with the inner part and gives the record to both image and
 * texture. Resize builds a second image and assigns it back.
 */
#include "glyph/resource/map_image.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "glyph/resource/resource_log.h"
#include "qtk/codec/image_decoder.h"
#include "qtk/codec/pixel_format.h"

namespace zrc {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kKtxIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};

// The KTX 1.1 header after the identifier: thirteen 32-bit words.
constexpr size_t kKtxHeaderBytes = 12 + 13 * 4;
// The value ReadLe32 gives for a little-endian file. A big-endian one reads as 0x01020304 and is
// refused, so the header words never need swapping.
constexpr uint32_t kKtxEndianness = 0x04030201;
constexpr uint32_t kGlUnsignedByte = 0x1401;
constexpr uint32_t kGlRgba = 0x1908;
constexpr uint32_t kGlRgba8 = 0x8058;

// Takes 64 bits so that no caller's value is cut before the test. Decoders must run it, since
// decodeImageData later narrows both sides to 16 bits.
bool SideFits(uint64_t side) { return side > 0 && side <= kMapImageMaxSide; }

// Built from single bytes, so it works at any alignment and on any host byte order; the size word
// of a KTX file can follow key data of any length.
uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Compares the bytes in memory order (R, G, B, A), so host byte order does not matter. Black with
// alpha 0 is not a mark.
bool IsOpaqueBlack(const uint32_t* pixel) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixel);
  return bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 255;
}

// Stretch marks along one edge: positions 1 .. count-2 at `at(i)`; each
// switch to or from black at i gives i - 1, a run still black at the end
// gives count - 2.
template <class At>
void EdgeMarks(int32_t count, At at, std::vector<int32_t>* marks) {
  bool black = false;
  // The corners are left out, and i - 1 converts to coordinates of the image without its border.
  // With count 7 and black at 2 and 3, the marks are 1 and 3: a half-open range. With black at 4
  // and 5 the loop gives 3 and the line after it adds 5.
  for (int32_t i = 1; i <= count - 2; ++i) {
    const bool now = IsOpaqueBlack(at(i));
    if (now != black) marks->push_back(i - 1);
    black = now;
  }
  if (black) marks->push_back(count - 2);
}

// Padding along one edge: content pixels before the first black pixel and
// after the last; 0 and 0 without black.
template <class At>
void EdgePadding(int32_t count, At at, int32_t* before, int32_t* after) {
  int32_t first = -1;
  int32_t last = -1;
  // With count 10 and black from 3 to 6, before is 3 - 1 = 2 and after is 8 - 6 = 2. Gaps between
  // the first and last black pixel have no effect.
  for (int32_t i = 1; i <= count - 2; ++i) {
    if (!IsOpaqueBlack(at(i))) continue;
    if (first < 0) first = i;
    last = i;
  }
  *before = first < 0 ? 0 : first - 1;
  *after = last < 0 ? 0 : (count - 2) - last;
}

// Widens decoded pixels of `format` (RGB, grey with alpha, grey) to RGBA in
// a new C-allocator buffer; null for another format.
uint8_t* WidenToRgba(const uint8_t* source, size_t count, int32_t format) {
  uint32_t bytes = 0;
  switch (format) {
    case vitrel::kPixelFormatRGB8:
      bytes = 3;
      break;
    case vitrel::kPixelFormatLuminanceAlpha8:
      bytes = 2;
      break;
    case vitrel::kPixelFormatLuminance8:
      bytes = 1;
      break;
    default:
      return nullptr;
  }
  // Must come from malloc, because the result's destructor releases the pixels with free.
  uint8_t* out = static_cast<uint8_t*>(malloc(count * 4));
  if (out == nullptr) return nullptr;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* s = source + i * bytes;
    uint8_t* d = out + i * 4;
    if (bytes == 3) {
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
    } else {
      // Grey 200 with alpha 128 becomes 200, 200, 200, 128; plain grey gets alpha 255.
      d[0] = d[1] = d[2] = s[0];
      d[3] = bytes == 2 ? s[1] : 255;
    }
  }
  return out;
}

// PNG and JPEG through the codec module, as RGBA.
bool DecodeRaster(const uint8_t* bytes, size_t length, uint8_t** pixels, uint32_t* width, uint32_t* height) {
  // The codec takes a 32-bit length, so a longer input would be cut by the cast below.
  if (length > UINT32_MAX) return false;
  // Borrow mode: the decoder's buffer is ours to free.
  vitrel::ImageDecoder decoder(vitrel::kDataBlockBorrow);
  if (!decoder.CreateFromData(bytes, static_cast<uint32_t>(length))) return false;
  uint8_t* decoded = static_cast<uint8_t*>(decoder.pixels.data());
  const uint64_t count = uint64_t{decoder.width} * decoder.height;
  // Worked out from the row size: width 100 with 300-byte rows gives 3. The zero case avoids a
  // division by zero; SideFits then refuses that width.
  const uint32_t bytes_per_pixel = decoder.width == 0 ? 0 : decoder.row_size / decoder.width;
  if (!SideFits(decoder.width) || !SideFits(decoder.height) || decoder.extra_levels != 0 ||
      uint64_t{decoder.pixels.size()} < count * bytes_per_pixel) {
    free(decoded);
    return false;
  }
  uint8_t* rgba = decoded;
  // Four-byte RGBA is passed on without a copy. Otherwise the widened copy takes its place, and
  // the decoded buffer is freed whether or not widening worked.
  if (decoder.format != vitrel::kPixelFormatRGBA8 || bytes_per_pixel != 4) {
    rgba = bytes_per_pixel == 0 ? nullptr : WidenToRgba(decoded, count, decoder.format);
    free(decoded);
    if (rgba == nullptr) return false;
  }
  *pixels = rgba;
  *width = decoder.width;
  *height = decoder.height;
  return true;
}

// KTX 1.1 holding one uncompressed 8-bit RGBA 2-D image (level 0 is used).
bool DecodeKtx(const uint8_t* bytes, size_t length, uint8_t** pixels, uint32_t* width, uint32_t* height) {
  // The fixed header is 64 bytes and the size word 4, so from 68 bytes on the reads of all
  // thirteen words stay inside the input.
  if (length < kKtxHeaderBytes + 4) return false;
  uint32_t h[13];
  for (int i = 0; i < 13; ++i) h[i] = ReadLe32(bytes + 12 + 4 * i);
  const uint32_t endianness = h[0], gl_type = h[1], type_size = h[2], gl_format = h[3], internal = h[4],
                 base_internal = h[5], w = h[6], ht = h[7], depth = h[8], array_elements = h[9], faces = h[10],
                 key_value_bytes = h[12];
  // Depth 0, no array elements and one face describe a plain 2-D texture. h[11], the number of mip
  // levels, is not tested because only level 0 is copied.
  if (endianness != kKtxEndianness || gl_type != kGlUnsignedByte || type_size != 1 || gl_format != kGlRgba ||
      (internal != kGlRgba8 && internal != kGlRgba) || base_internal != kGlRgba || depth != 0 || array_elements != 0 ||
      faces != 1 || !SideFits(w) || !SideFits(ht)) {
    return false;
  }
  // Summed in 64 bits so that a huge key_value_bytes cannot wrap past the length test. Without key
  // data the size word is at 64 and the pixels start at 68.
  const uint64_t size_at = uint64_t{kKtxHeaderBytes} + key_value_bytes;
  if (size_at + 4 > length) return false;
  const uint64_t image_size = ReadLe32(bytes + size_at);
  const uint64_t needed = uint64_t{w} * ht * 4;
  // A stated size larger than needed is accepted, but only `needed` bytes are copied. Rows of
  // four-byte pixels need no padding to KTX's four-byte alignment.
  if (image_size < needed || size_at + 4 + needed > length) return false;
  uint8_t* out = static_cast<uint8_t*>(malloc(needed));
  if (out == nullptr) return false;
  memcpy(out, bytes + size_at + 4, needed);
  *pixels = out;
  *width = w;
  *height = ht;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Nine-patch border

bool ParseNinePatchBorder(const uint32_t* pixels, int32_t width, int32_t height, NinePatchBorder* border) {
  // Three is the smallest side that leaves a content pixel between two border pixels.
  if (pixels == nullptr || border == nullptr || width < 3 || height < 3) return false;
  *border = NinePatchBorder();
  const size_t w = static_cast<size_t>(width);
  // The four edges as functions of one position, so the same helpers serve rows and columns. They
  // assume rows of exactly `width` pixels; ExtractNinePatch packs its copy for this reason.
  auto top = [&](int32_t x) { return pixels + x; };
  auto left = [&](int32_t y) { return pixels + static_cast<size_t>(y) * w; };
  auto bottom = [&](int32_t x) { return pixels + static_cast<size_t>(height - 1) * w + x; };
  auto right = [&](int32_t y) { return pixels + static_cast<size_t>(y) * w + (w - 1); };
  EdgeMarks(width, top, &border->xMarks);
  EdgeMarks(height, left, &border->yMarks);
  EdgePadding(width, bottom, &border->paddingLeft, &border->paddingRight);
  EdgePadding(height, right, &border->paddingTop, &border->paddingBottom);
  // Only the stretch marks on the top and left edges decide; padding marks alone do not make a
  // nine-patch.
  return !border->xMarks.empty() || !border->yMarks.empty();
}

// ---------------------------------------------------------------------------
// CZvMapImage

CZvMapImage::CZvMapImage() = default;

CZvMapImage::~CZvMapImage() = default;

// When the bytes cannot be decoded, the image keeps its former pixels and flags.
void CZvMapImage::initWithImageData(const void* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return;
  CZvImageDecoder::DecodeImageDataResult result = CZvImageDecoder::decodeImageData(bytes, length);
  if (result.pixels == nullptr || result.length == 0) {
    ZRC_RES_LOGE(kResourceLogTagTexture, "CZvImageDecoder::decodeImageData Failded.dataLen:%d \n",
                 static_cast<int>(length));
    return;
  }
  m_pixels.data.SetData(result.pixels, static_cast<uint32_t>(result.length), vitrel::kDataBlockTakeOver);
  // The block owns the buffer from here on. Without clearing the pointer, the destructor of
  // `result` would free pixels still in use.
  result.pixels = nullptr;
  result.length = 0;
  m_pixels.width = result.desc.width;
  m_pixels.height = result.desc.height;
  m_pixels.format = vitrel::kPixelFormatRGBA8;
  // Widened before multiplying because a stride can exceed 16 bits: 20000 pixels need 80000 bytes.
  m_pixels.stride = uint32_t{m_pixels.width} * 4;
  m_hasPixels = 1;
  m_premultiplied = result.premultiplied ? 1 : 0;
}

// A refused call leaves the image as it was and does not touch `bytes`, so even in take-over mode
// the buffer then still belongs to the caller.
void CZvMapImage::initWithRawData(void* bytes, size_t length, uint16_t width, uint16_t height, bool premultiplied,
                                  int32_t storageMode) {
  if (bytes == nullptr || length == 0 || length > UINT32_MAX) return;
  // Pixels that do not cover the size would be read past their end.
  if (width == 0 || height == 0 || length < uint64_t{width} * height * 4) return;
  m_pixels.data.SetData(bytes, static_cast<uint32_t>(length), storageMode);
  m_pixels.format = vitrel::kPixelFormatRGBA8;
  m_pixels.width = width;
  m_pixels.stride = uint32_t{width} * 4;
  m_pixels.height = height;
  m_premultiplied = premultiplied ? 1 : 0;
  m_hasPixels = 1;
}

void CZvMapImage::SetName(const std::string& name, uint64_t id) {
  m_name = name;
  m_id = id;
}

void CZvMapImage::SetNinePatch(std::unique_ptr<NinePatchInfo> record) { m_ninePatch = std::move(record); }

// Makes a deep copy, so the two images never share a block. An empty source releases the current
// block rather than leaving old pixels under the new size.
void CZvMapImage::CopyPixelsFrom(const MapImagePixels& other) {
  if (other.data.data() != nullptr && other.data.size() != 0) {
    m_pixels.data.SetData(other.data.data(), other.data.size(), vitrel::kDataBlockCopy);
  } else {
    m_pixels.data.Release();
  }
  m_pixels.stride = other.stride;
  m_pixels.width = other.width;
  m_pixels.height = other.height;
  m_pixels.format = other.format;
}

void CZvMapImage::Assign(const CZvMapImage& other) {
  // Copying from itself would pass SetData the very block it is about to replace.
  if (&other == this) return;
  m_hasPixels = other.m_hasPixels;
  m_hasNinePatch = other.m_hasNinePatch;
  m_attribute = other.m_hasNinePatch;
  m_premultiplied = other.m_premultiplied;
  CopyPixelsFrom(other.m_pixels);
  m_name = other.m_name;
  m_id = other.m_id;
  m_time = other.m_time;
  m_redirectName = other.m_redirectName;
  m_ninePatch = other.m_ninePatch ? std::make_unique<NinePatchInfo>(*other.m_ninePatch) : nullptr;
}

// Crops or extends at the right and bottom without scaling. From 100x50 to 60x80, the top-left
// 60x50 pixels are kept and the lower 30 rows are transparent. On false the image is unchanged.
bool CZvMapImage::Resize(uint16_t width, uint16_t height) {
  if (width == m_pixels.width && height == m_pixels.height) return true;
  if (!SideFits(width) || !SideFits(height)) return false;
  const size_t bytes = size_t{width} * height * 4;
  // Zeroed memory makes the area that CopyRect does not cover transparent black.
  void* buffer = calloc(bytes, 1);
  if (buffer == nullptr) return false;
  CZvMapImage canvas;
  canvas.initWithRawData(buffer, bytes, width, height, IsPremultiplied(), vitrel::kDataBlockTakeOver);
  canvas.m_hasNinePatch = m_hasNinePatch;
  CopyRect(*this, canvas, ImagePoint{}, ImagePoint{}, std::min<int32_t>(m_pixels.width, width),
           std::min<int32_t>(m_pixels.height, height));
  canvas.m_name = m_name;
  canvas.m_id = m_id;
  canvas.m_time = m_time;
  canvas.m_redirectName = m_redirectName;
  if (m_ninePatch) canvas.m_ninePatch = std::make_unique<NinePatchInfo>(*m_ninePatch);
  // The old pixels are the source of CopyRect, so they are replaced only once the canvas is
  // complete.
  Assign(canvas);
  return true;
}

// Does not clip: a rectangle that is partly outside either image copies nothing, and the caller is
// not told.
void CZvMapImage::CopyRect(const CZvMapImage& source, CZvMapImage& destination, ImagePoint sourcePosition,
                           ImagePoint destinationPosition, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const MapImagePixels& s = source.m_pixels;
  MapImagePixels& d = destination.m_pixels;
  if (s.format != vitrel::kPixelFormatRGBA8 || d.format != vitrel::kPixelFormatRGBA8) return;
  if (s.data.data() == nullptr || d.data.data() == nullptr) return;
  // The sums use 64 bits so that position plus size cannot overflow. The stride tests make sure
  // that each row holds its pixels and the block holds all rows.
  auto inside = [&](const MapImagePixels& p, ImagePoint at) {
    return at.x >= 0 && at.y >= 0 && int64_t{at.x} + width <= p.width && int64_t{at.y} + height <= p.height &&
           uint64_t{p.stride} * p.height <= p.data.size() && p.stride >= uint32_t{p.width} * 4;
  };
  if (!inside(s, sourcePosition) || !inside(d, destinationPosition)) return;
  const uint8_t* from = static_cast<const uint8_t*>(s.data.data());
  uint8_t* to = static_cast<uint8_t*>(d.data.data());
  const size_t row = size_t(width) * 4;
  for (int32_t y = 0; y < height; ++y) {
    memmove(to + size_t(destinationPosition.y + y) * d.stride + size_t(destinationPosition.x) * 4,
            from + size_t(sourcePosition.y + y) * s.stride + size_t(sourcePosition.x) * 4, row);
  }
}

// Every false return comes before the first change, so a picture without marks keeps its pixels,
// border included.
bool CZvMapImage::ExtractNinePatch(CZvMapImage* image, NinePatchReceiver* texture) {
  if (image == nullptr || texture == nullptr) return false;
  const MapImagePixels& p = image->m_pixels;
  if (p.format != vitrel::kPixelFormatRGBA8 || !image->HasPixels() || p.data.data() == nullptr || p.width <= 2 ||
      p.height <= 2) {
    return false;
  }
  const size_t w = p.width;
  const size_t h = p.height;
  if (p.stride < w * 4 || uint64_t{p.stride} * h > p.data.size()) return false;
  // 32-bit pixel values, aligned, rows without padding.
  std::vector<uint32_t> values(w * h);
  const uint8_t* bytes = static_cast<const uint8_t*>(p.data.data());
  for (size_t y = 0; y < h; ++y) memcpy(values.data() + y * w, bytes + y * p.stride, w * 4);
  NinePatchBorder border;
  if (!ParseNinePatchBorder(values.data(), p.width, p.height, &border)) return false;

  const size_t inner_w = w - 2;
  const size_t inner_h = h - 2;
  uint8_t* inner = static_cast<uint8_t*>(malloc(inner_w * inner_h * 4));
  if (inner == nullptr) return false;
  for (size_t y = 0; y < inner_h; ++y) {
    // Starts one row down and one pixel (4 bytes) in, which drops the border: 10x10 becomes 8x8.
    memcpy(inner + y * inner_w * 4, bytes + (y + 1) * p.stride + 4, inner_w * 4);
  }
  // Replaces the block that `bytes` points into, so the inner pixels must have been copied out by
  // now.
  image->initWithRawData(inner, inner_w * inner_h * 4, static_cast<uint16_t>(inner_w), static_cast<uint16_t>(inner_h),
                         image->IsPremultiplied(), vitrel::kDataBlockTakeOver);

  auto info = std::make_unique<NinePatchInfo>();
  // The order is left, bottom, right, top. The marks need no shift, since EdgeMarks already counts
  // from the inner image.
  info->padding[0] = border.paddingLeft;
  info->padding[1] = border.paddingBottom;
  info->padding[2] = border.paddingRight;
  info->padding[3] = border.paddingTop;
  info->xMarks = border.xMarks;
  info->yMarks = border.yMarks;
  info->width = static_cast<int32_t>(inner_w);
  info->height = static_cast<int32_t>(inner_h);
  // The texture gets its own copy first, because the move on the next line leaves `info` null.
  texture->SetNinePatch(std::make_unique<NinePatchInfo>(*info));
  image->SetNinePatch(std::move(info));
  return true;
}

// ---------------------------------------------------------------------------
// CZvImageDecoder

CZvImageDecoder::DecodeImageDataResult::DecodeImageDataResult(DecodeImageDataResult&& other) noexcept
    : desc(other.desc), premultiplied(other.premultiplied), pixels(other.pixels), length(other.length) {
  // Leaves the source empty; otherwise both destructors would free the same buffer.
  other.pixels = nullptr;
  other.length = 0;
}

CZvImageDecoder::DecodeImageDataResult& CZvImageDecoder::DecodeImageDataResult::operator=(
    DecodeImageDataResult&& other) noexcept {
  // On self-assignment the free below would release the pixels about to be kept.
  if (this != &other) {
    free(pixels);
    desc = other.desc;
    premultiplied = other.premultiplied;
    pixels = other.pixels;
    length = other.length;
    other.pixels = nullptr;
    other.length = 0;
  }
  return *this;
}

CZvImageDecoder::DecodeImageDataResult::~DecodeImageDataResult() { free(pixels); }

// The strict length tests keep memcmp inside the input and report a bare signature with nothing
// after it as unknown. JPEG is recognised by its first two bytes alone.
MapImageType CZvImageDecoder::DetectImageType(const void* bytes, size_t length) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  if (b == nullptr) return kMapImageUnknown;
  if (length > 8 && memcmp(b, kPngSignature, sizeof kPngSignature) == 0) return kMapImagePNG;
  if (length > 4 && b[0] == 0xFF && b[1] == 0xD8) return kMapImageJPEG;
  if (length > 12 && memcmp(b, kKtxIdentifier, sizeof kKtxIdentifier) == 0) return kMapImageKTX;
  return kMapImageUnknown;
}

// Failure is reported as a result with null pixels, which the caller has to test. An unknown type
// returns without a log line; a failed decoder logs one.
CZvImageDecoder::DecodeImageDataResult CZvImageDecoder::decodeImageData(const void* bytes, size_t length) {
  DecodeImageDataResult result;
  if (bytes == nullptr || length == 0) return result;
  const MapImageType type = DetectImageType(bytes, length);
  if (type == kMapImageUnknown) return result;
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  uint8_t* pixels = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  const bool ok = type == kMapImageKTX ? DecodeKtx(data, length, &pixels, &width, &height)
                                       : DecodeRaster(data, length, &pixels, &width, &height);
  if (!ok) {
    ZRC_RES_LOGE(kResourceLogTagTexture,
                 "decoder Data Decode ImageData Failure ! Type : %d, data : %p, dataLen : %d \n",
                 static_cast<int>(type), bytes, static_cast<int>(length));
    return result;
  }
  result.desc = vitrel::TextureDesc(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                    vitrel::TextureDesc::kDefaultFormat);
  result.desc.resource_type = vitrel::TextureDesc::kTypeTexture2D;
  result.premultiplied = false;  // both decoders give straight alpha
  result.pixels = pixels;
  // The first factor is widened so that the product is computed as size_t rather than in 32 bits.
  result.length = size_t{width} * height * 4;
  return result;
}

}  // namespace zrc
