/*
 * Works out the byte size of image data, which sampling flags survive a texture's dimensions, and
 * the RGBA form of packed 16-bit pixels. The byte size also gates the expansion: an unknown format
 * or an empty image gives 0, and the pixels are then refused. The functions share no state.
 */
#include "canvas/canvas_image_format.h"

#include "canvas/canvas_texture_codes.h"

namespace canvas_2d {

namespace {

constexpr uint8_t kOpaque = 255;

}  // namespace

uint64_t ImageByteSize(uint32_t width, uint32_t height, int32_t format) {
  uint32_t bytes = 0;
  switch (format) {
    case kImageFormatRGBA8888:
      bytes = kCanvasRgbaBytesPerPixel;
      break;
    case kImageFormatRGB888:
      bytes = kCanvasRgbBytesPerPixel;
      break;
    case kImageFormatRGB565:
      bytes = kCanvasRgb565BytesPerPixel;
      break;
    case kImageFormatA8:
      bytes = kCanvasA8BytesPerPixel;
      break;
    default:
      return 0;
  }
  // The cast comes before the first multiplication, so that product is already 64 bits wide.
  return static_cast<uint64_t>(width) * height * bytes;
}

uint32_t NextPow2(uint32_t x) {
  uint32_t p = 1;
  while (p < x && p != 0x80000000u) p <<= 1;
  // Above 2^31 no power of two fits in 32 bits, so the result is 0.
  return p < x ? 0 : p;
}

uint32_t SupportedTextureFlags(uint32_t width, uint32_t height, uint32_t flags) {
  // NextPow2 returns its argument only for a power of two: 64 gives 64, but 65 gives 128 and 0
  // gives 1.
  if (NextPow2(width) == width && NextPow2(height) == height) return flags;
  if ((flags & (kImageFlagRepeatX | kImageFlagRepeatY)) != 0) flags &= ~(kImageFlagRepeatX | kImageFlagRepeatY);
  if ((flags & kImageFlagMipmaps) != 0) flags &= ~(kImageFlagMipmaps | kImageFlagRepeatX);
  return flags;
}

std::vector<uint8_t> ExpandRgb565BottomUp(const uint8_t* pixels, size_t count, uint32_t width, uint32_t height) {
  const uint64_t need = ImageByteSize(width, height, kImageFormatRGB565);
  if (pixels == nullptr || need == 0 || count < need) return {};
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * kCanvasRgbaBytesPerPixel);
  size_t at = 0;
  for (uint32_t row = height; row-- > 0;) {
    const uint8_t* src = pixels + static_cast<size_t>(row) * width * kCanvasRgb565BytesPerPixel;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t p = static_cast<uint32_t>(src[2 * x]) | (static_cast<uint32_t>(src[2 * x + 1]) << 8);
      // Each channel moves to the top of its byte with the low bits left 0, so full red 0xF800
      // becomes 0xF8, not 255.
      out[at++] = static_cast<uint8_t>((p >> 8) & 0xF8);
      out[at++] = static_cast<uint8_t>((p >> 3) & 0xFC);
      out[at++] = static_cast<uint8_t>((p << 3) & 0xFF);
      out[at++] = kOpaque;
    }
  }
  return out;
}

}  // namespace canvas_2d
