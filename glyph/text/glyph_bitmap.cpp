/*
 * Stores one glyph's pixels and moves pixel rectangles between layouts and sizes. bytesPerPixel is
 * the shared table: its 0 for an unknown mode is what setData and convertPixels test before they
 * touch a buffer. setData checks a buffer against its stated size, so convertPixels only has to
 * clip its region to width_ and height_ while walking data_. scaleNearest works apart from the
 * record, on views: it checks both, builds one table of column offsets and hands that to a row
 * loop picked by pixel size.
 */
#include "glyph/text/glyph_bitmap.h"

#include <string.h>

#include <cmath>
#include <vector>

namespace glyph {

namespace {

constexpr uint8_t kOpaque = 255;

bool IsKnownMode(int32_t mode) { return bytesPerPixel(mode) != 0; }

// One pixel of `from` at `s` written as `to` at `d` (the modes differ; ARGB
// is never the target).
inline void ConvertPixel(PixelMode from, PixelMode to, const uint8_t* s, uint8_t* d) {
  switch (to) {
    case kPixelModeCoverage:
      // ARGB carries its alpha in byte 0, which is taken as it is. RGBA and RGB go by brightness
      // alone: the alpha of RGBA is not read, so black with alpha 0 still gives 255.
      d[0] = from == kPixelModeArgb ? s[0] : invertedLuma(s[0], s[1], s[2]);
      return;
    case kPixelModeRgba:
      if (from == kPixelModeCoverage) {
        // With an alpha byte to hold the coverage the colour can stay white; the RGB target below
        // has none, so there coverage becomes a grey level.
        d[0] = kOpaque, d[1] = kOpaque, d[2] = kOpaque, d[3] = s[0];
      } else if (from == kPixelModeArgb) {
        d[0] = s[1], d[1] = s[2], d[2] = s[3], d[3] = s[0];
      } else {  // RGB
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = kOpaque;
      }
      return;
    case kPixelModeRgb:
      if (from == kPixelModeCoverage) {
        d[0] = s[0], d[1] = s[0], d[2] = s[0];
      } else if (from == kPixelModeArgb) {
        d[0] = s[1], d[1] = s[2], d[2] = s[3];
      } else {  // RGBA
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
      }
      return;
    case kPixelModeArgb:
      return;
  }
}

// Nearest-neighbour rows with whole pixels of N bytes moved at once.
template <int32_t N>
void ScaleRows(const ConstImageView& src, const ImageView& dst, const std::vector<size_t>& columns, float rowStep) {
  for (int32_t y = 0; y < dst.height; ++y) {
    const float at = static_cast<float>(y) * rowStep;
    // The clamp compares as float before the cast, so a position too large for int32_t never
    // reaches the conversion. With 4 source rows and rowStep 0.5, destination rows 0 to 7 read
    // rows 0, 0, 1, 1, 2, 2, 3, 3.
    const int32_t row = at >= static_cast<float>(src.height - 1) ? src.height - 1 : static_cast<int32_t>(at);
    const uint8_t* in = src.data + static_cast<size_t>(row) * static_cast<size_t>(src.rowBytes);
    uint8_t* out = dst.data + static_cast<size_t>(y) * static_cast<size_t>(dst.rowBytes);
    for (int32_t i = 0; i < dst.width; ++i) memcpy(out + static_cast<size_t>(i) * N, in + columns[i], N);
  }
}

// The same sampling as ScaleRows for pixel sizes without an instance of their own, such as 5 or 16
// bytes, with the copy length known only at run time. A change to how rows are chosen belongs in
// both.
void ScaleRowsAnySize(const ConstImageView& src, const ImageView& dst, const std::vector<size_t>& columns,
                      float rowStep) {
  const size_t bpp = static_cast<size_t>(src.bytesPerPixel);
  for (int32_t y = 0; y < dst.height; ++y) {
    const float at = static_cast<float>(y) * rowStep;
    const int32_t row = at >= static_cast<float>(src.height - 1) ? src.height - 1 : static_cast<int32_t>(at);
    const uint8_t* in = src.data + static_cast<size_t>(row) * static_cast<size_t>(src.rowBytes);
    uint8_t* out = dst.data + static_cast<size_t>(y) * static_cast<size_t>(dst.rowBytes);
    for (int32_t i = 0; i < dst.width; ++i) memcpy(out + static_cast<size_t>(i) * bpp, in + columns[i], bpp);
  }
}

bool ViewIsUsable(const uint8_t* data, int32_t rowBytes, int32_t width, int32_t height, int32_t bpp) {
  // The row test runs in 64 bits because width x bpp can exceed int32_t. A negative rowBytes fails
  // it too.
  return data != nullptr && width > 0 && height > 0 && bpp > 0 &&
         static_cast<int64_t>(rowBytes) >= static_cast<int64_t>(width) * bpp;
}

}  // namespace

int32_t bytesPerPixel(int32_t mode) {
  switch (mode) {
    case kPixelModeCoverage:
      return 1;
    case kPixelModeArgb:
    case kPixelModeRgba:
      return 4;
    case kPixelModeRgb:
      return 3;
    default:
      return 0;
  }
}

uint8_t invertedLuma(uint8_t r, uint8_t g, uint8_t b) {
  // The weights add up to 256, so the shift by 8 brings the sum back to 0..255: black gives 255,
  // white 0, and pure red (255 x 183 + 255 x 19) >> 8 = 201.
  return static_cast<uint8_t>(((255 - r) * 54 + (255 - g) * 183 + (255 - b) * 19) >> 8);
}

bool GlyphBitmap::setData(const uint8_t* data, uint32_t size, uint16_t width, uint16_t height, PixelMode mode) {
  if (data == nullptr && size > 0) {
    clear();
    return false;
  }
  std::unique_ptr<uint8_t[]> copy;
  if (size > 0) {
    copy = std::make_unique<uint8_t[]>(size);
    // The copy is made before the other overload clears the record, so `data` may point into this
    // record's own pixels.
    memcpy(copy.get(), data, size);
  }
  return setData(std::move(copy), size, width, height, mode);
}

bool GlyphBitmap::setData(std::unique_ptr<uint8_t[]> data, uint32_t size, uint16_t width, uint16_t height,
                          PixelMode mode) {
  clear();
  // 64 bits are needed: 65535 x 65535 x 4 is far above the uint32_t range. An unknown mode makes
  // this 0, which any size would satisfy, hence the separate mode test below.
  const uint64_t needed = static_cast<uint64_t>(width) * height * static_cast<uint64_t>(bytesPerPixel(mode));
  if (!IsKnownMode(mode) || size < needed || (data == nullptr && size > 0)) return false;
  // Reached only when width or height is 0. The dimensions passed in are not kept; the record
  // stays as clear() left it.
  if (size == 0) return true;  // nothing to hold
  data_ = std::move(data);
  size_ = size;
  width_ = width;
  height_ = height;
  mode_ = static_cast<uint8_t>(mode);
  return true;
}

void GlyphBitmap::clear() {
  data_.reset();
  size_ = 0;
  width_ = 0;
  height_ = 0;
  mode_ = kPixelModeCoverage;
}

void GlyphBitmap::convertPixels(uint8_t* dst, int32_t w, int32_t h, int32_t dstStride, PixelMode targetMode,
                                int32_t srcX, int32_t srcY) const {
  if (data_ == nullptr || dst == nullptr || !IsKnownMode(targetMode)) return;
  if (srcX < 0 || srcY < 0 || srcX >= width_ || srcY >= height_ || w <= 0 || h <= 0) return;
  const PixelMode from = pixelMode();
  if (targetMode == kPixelModeArgb && from != kPixelModeArgb) return;
  // Subtracting from width_ avoids the overflow that srcX + w could cause. For a bitmap 10 wide,
  // srcX 7 and w 5 give 3 columns; destination pixels beyond the cut keep their old contents.
  const int32_t columns = w < width_ - srcX ? w : width_ - srcX;
  const int32_t rows = h < height_ - srcY ? h : height_ - srcY;
  if (dstStride < columns) return;
  const size_t inBpp = static_cast<size_t>(bytesPerPixel(from));
  const size_t outBpp = static_cast<size_t>(bytesPerPixel(targetMode));
  const size_t inRow = static_cast<size_t>(width_) * inBpp;
  const size_t outRow = static_cast<size_t>(dstStride) * outBpp;
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* in = data_.get() + static_cast<size_t>(srcY + r) * inRow + static_cast<size_t>(srcX) * inBpp;
    uint8_t* out = dst + static_cast<size_t>(r) * outRow;
    if (from == targetMode) {
      memcpy(out, in, static_cast<size_t>(columns) * inBpp);
      continue;
    }
    for (int32_t c = 0; c < columns; ++c) ConvertPixel(from, targetMode, in + c * inBpp, out + c * outBpp);
  }
}

void scaleNearest(const ConstImageView& src, const ImageView& dst, float sx, float sy) {
  if (!ViewIsUsable(src.data, src.rowBytes, src.width, src.height, src.bytesPerPixel)) return;
  if (!ViewIsUsable(dst.data, dst.rowBytes, dst.width, dst.height, dst.bytesPerPixel)) return;
  // Written as !(sx > 0) so that NaN is refused along with zero and negative factors.
  if (src.bytesPerPixel != dst.bytesPerPixel || !(sx > 0.0f) || !(sy > 0.0f) || !std::isfinite(sx) ||
      !std::isfinite(sy)) {
    return;
  }
  // Source byte offsets of the destination columns, once per call.
  std::vector<size_t> columns(static_cast<size_t>(dst.width));
  for (int32_t i = 0; i < dst.width; ++i) {
    const float at = static_cast<float>(i) / sx;
    const int32_t column = at >= static_cast<float>(src.width - 1) ? src.width - 1 : static_cast<int32_t>(at);
    columns[static_cast<size_t>(i)] = static_cast<size_t>(column) * static_cast<size_t>(src.bytesPerPixel);
  }
  const float rowStep = 1.0f / sy;
  switch (src.bytesPerPixel) {
    case 1:
      return ScaleRows<1>(src, dst, columns, rowStep);
    case 2:
      return ScaleRows<2>(src, dst, columns, rowStep);
    case 3:
      return ScaleRows<3>(src, dst, columns, rowStep);
    case 4:
      return ScaleRows<4>(src, dst, columns, rowStep);
    case 6:
      return ScaleRows<6>(src, dst, columns, rowStep);
    case 8:
      return ScaleRows<8>(src, dst, columns, rowStep);
    case 12:
      return ScaleRows<12>(src, dst, columns, rowStep);
    default:
      return ScaleRowsAnySize(src, dst, columns, rowStep);
  }
}

}  // namespace glyph
