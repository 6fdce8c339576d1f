// Glyph bitmaps: the pixel modes the host renders glyphs in, the bitmap
// record that a glyph raster shares (its "bp"), the conversion of a region
// between pixel modes, nearest-neighbour scaling and the inverted luminance
// that turns a colour glyph into coverage. The signed distance field is in
// distance_field.h, the debug dumps in glyph_dump.h.
//
// The operations keep no state and work on the buffers they are given; a
// bitmap shared by several rasters is changed only under the lock of the
// raster cache that holds it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "render/base/ref_counted.h"

namespace glyph {

// How the pixels of a glyph bitmap are laid out; rows run top to bottom
// without padding.
enum PixelMode : int32_t {
  kPixelModeCoverage = 0,  // 1 byte: coverage (alpha)
  kPixelModeArgb = 1,      // 4 bytes: A, R, G, B
  kPixelModeRgba = 2,      // 4 bytes: R, G, B, A
  kPixelModeRgb = 3,       // 3 bytes: R, G, B
};

// Bytes of one pixel of `mode`: 1, 4, 4, 3; 0 for any other value.
int32_t bytesPerPixel(int32_t mode);

// Coverage of a colour pixel, dark pixels covering most:
// ((255 - r) x 54 + (255 - g) x 183 + (255 - b) x 19) >> 8.
uint8_t invertedLuma(uint8_t r, uint8_t g, uint8_t b);

// The bitmap record of a glyph raster: owned pixel data with its size in
// bytes, width, height and pixel mode. A new record is empty (no data, all
// 0, coverage mode). Reference counted: rasters share it through
// vitrel::SmartPtr<GlyphBitmap>.
class GlyphBitmap : public vitrel::RefCounted {
 public:
  GlyphBitmap() = default;
  GlyphBitmap(const GlyphBitmap&) = delete;
  GlyphBitmap& operator=(const GlyphBitmap&) = delete;

  // Replace the pixels (the old data is freed first): the first form copies
  // `size` bytes of `data`, the second takes ownership of `data`. Both
  // refuse (leaving the record empty, answering false) a mode other than 0
  // to 3, a size below width x height x bytes per pixel, and missing data
  // with a size above 0. An empty size with no data empties the record.
  bool setData(const uint8_t* data, uint32_t size, uint16_t width, uint16_t height, PixelMode mode);
  bool setData(std::unique_ptr<uint8_t[]> data, uint32_t size, uint16_t width, uint16_t height, PixelMode mode);
  // Frees the pixels; the record is as new.
  void clear();

  // True when the record holds pixel data.
  bool hasData() const { return data_ != nullptr; }

  // Writes the region of up to w x h pixels at (srcX, srcY), cut to the
  // bitmap, into `dst` in `targetMode`; rows of dst lie dstStride pixels of
  // the target mode apart. Equal modes copy bytes; otherwise:
  //   coverage -> RGBA: 255, 255, 255, coverage; -> RGB: c, c, c
  //   ARGB -> coverage: A; -> RGBA: R, G, B, A; -> RGB: R, G, B
  //   RGBA, RGB -> coverage: invertedLuma; RGBA -> RGB: R, G, B;
  //   RGB -> RGBA: R, G, B, 255
  // and nothing is written for ARGB from another mode. Nothing happens
  // without data, for a null dst, a region starting outside the bitmap, a
  // target mode outside 0 to 3 or a dstStride shorter than the row written.
  void convertPixels(uint8_t* dst, int32_t w, int32_t h, int32_t dstStride, PixelMode targetMode, int32_t srcX,
                     int32_t srcY) const;

  const uint8_t* data() const { return data_.get(); }
  uint32_t size() const { return size_; }
  uint16_t width() const { return width_; }
  uint16_t height() const { return height_; }
  PixelMode pixelMode() const { return static_cast<PixelMode>(mode_); }

 private:
  std::unique_ptr<uint8_t[]> data_;
  uint32_t size_ = 0;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  uint8_t mode_ = kPixelModeCoverage;
};

// An image to read: pixels, bytes from one row to the next, size in pixels
// and bytes per pixel.
struct ConstImageView {
  const uint8_t* data = nullptr;
  int32_t rowBytes = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 0;
};

// An image to write, laid out as ConstImageView.
struct ImageView {
  uint8_t* data = nullptr;
  int32_t rowBytes = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 0;

  operator ConstImageView() const { return {data, rowBytes, width, height, bytesPerPixel}; }  // NOLINT
};

// Fills dst from src by nearest-neighbour sampling with the scale factors
// sx, sy (destination pixels per source pixel): destination column i reads
// source column min(src width - 1, floor(i / sx)), row y reads
// min(src height - 1, floor(y x (1 / sy))). Both views must have the same
// bytes per pixel; nothing happens for empty or inconsistent views or
// factors that are not positive and finite.
void scaleNearest(const ConstImageView& src, const ImageView& dst, float sx, float sy);

}  // namespace glyph
