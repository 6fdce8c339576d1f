#include "glyph/cache/glyph_requests.h"

#include <string.h>

namespace {

// Weights are compared without their lowest 3 bits.
constexpr uint32_t kWeightIgnoredBits = 3;
constexpr uint32_t kWeightMask = 0xFFFFu;
constexpr uint32_t kSlantShift = 24;
constexpr uint32_t kBoldWeight = 600;
constexpr uint32_t kLightWeight = 300;
constexpr uint32_t kThinWeight = 100;
constexpr int32_t kStyleCodeBold = 2;
constexpr int32_t kStyleCodeBoldSlanted = 1;
constexpr int32_t kStyleCodeSlanted = 3;
constexpr int32_t kStyleCodeLight = 4;
constexpr int32_t kStyleCodeThin = 5;
constexpr int32_t kStyleCodeRegular = 0;

int32_t BytesPerPixel(int32_t pixelMode) {
  switch (pixelMode) {
    case 0:
      return 1;
    case 1:
    case 2:
      return 4;
    case 3:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

int32_t FontStyleCode(uint32_t faceWord) {
  const uint32_t weight = (faceWord & kWeightMask) >> kWeightIgnoredBits;
  const bool slanted = (faceWord >> kSlantShift) != 0;
  if (weight >= (kBoldWeight >> kWeightIgnoredBits)) return slanted ? kStyleCodeBoldSlanted : kStyleCodeBold;
  if (slanted) return kStyleCodeSlanted;
  if (weight == (kLightWeight >> kWeightIgnoredBits)) return kStyleCodeLight;
  if (weight == (kThinWeight >> kWeightIgnoredBits)) return kStyleCodeThin;
  return kStyleCodeRegular;
}

namespace glyph {

bool RasterData::SetData(const uint8_t* bytes, uint32_t length, int32_t width, int32_t height, int32_t pixelMode,
                         bool copy) {
  const int32_t bpp = BytesPerPixel(pixelMode);
  if (width < 0 || height < 0 || bpp == 0) return false;
  const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(bpp);
  if (length < needed || (length != 0 && bytes == nullptr)) return false;
  if (copy) {
    owned_.assign(bytes, bytes + length);
    bytes_ = owned_.empty() ? nullptr : owned_.data();
  } else {
    owned_.clear();
    bytes_ = bytes;
  }
  length_ = length;
  width_ = width;
  height_ = height;
  pixelMode_ = pixelMode;
  return true;
}

bool RasterData::CopyPixels(uint8_t* dst, int32_t width, int32_t height, int32_t pitch, int32_t pixelMode, int32_t x,
                            int32_t y) const {
  if (dst == nullptr || bytes_ == nullptr || pixelMode != pixelMode_ || pixelMode != kPixelModeGray) return false;
  if (x < 0 || y < 0 || width < 0 || height < 0 || x > width_ - width || y > height_ - height || pitch < width) {
    return false;
  }
  for (int32_t row = 0; row < height; ++row) {
    memcpy(dst + static_cast<size_t>(row) * static_cast<size_t>(pitch),
           bytes_ + static_cast<size_t>(y + row) * static_cast<size_t>(width_) + static_cast<size_t>(x),
           static_cast<size_t>(width));
  }
  return true;
}

}  // namespace glyph
