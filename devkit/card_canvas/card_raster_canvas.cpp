/*
 * Keeps targets and textures as RGBA arrays in two maps and sends the drawing calls through one
 * pixel loop over the bound target. A caller creates a target, binds it, then draws; with nothing
 * bound, drawing does nothing and a read-back is cancelled. The origin is the only state save and
 * restore handle. It moves the rectangle drawn to, but not a source rectangle or a read-back.
 */
#include "devkit/card_canvas/card_raster_canvas.h"

#include <math.h>
#include <stddef.h>

#include <algorithm>

#include "map_modules/components/card/card_bitmap.h"
#include "map_modules/components/card/card_drawing.h"

namespace veld {
namespace card {

namespace {

// Also turns away zero and negative sides, so the size products computed after it stay at or below
// 4096 * 4096 pixels.
bool SideFits(int32_t side) { return side > 0 && side <= CardRasterCanvas::kMaxSide; }

// The first pixel whose centre is at or after `edge`, clamped to [0, size].
int32_t FirstPixel(float edge, int32_t size) {
  // When both edges are NaN, both ends of the range become `size` and no pixel is painted.
  if (isnan(edge)) return size;
  // An edge of 2.5 gives 2, as pixel 2 has its centre at 2.5, and 2.6 gives 3. Range ends use the
  // same rule, so rectangles that share an edge don't both cover a pixel.
  const float first = ceilf(edge - 0.5f);
  return static_cast<int32_t>(std::max(0.0f, std::min(static_cast<float>(size), first)));
}

}  // namespace

void CardRasterCanvas::save() { m_saved.emplace_back(m_originX, m_originY); }

void CardRasterCanvas::restore() {
  if (m_saved.empty()) return;
  m_originX = m_saved.back().first;
  m_originY = m_saved.back().second;
  m_saved.pop_back();
}

void CardRasterCanvas::setOrigin(float x, float y) {
  m_originX = x;
  m_originY = y;
}

// Copies the pixels, so the texture doesn't depend on the bitmap afterwards. Returns 0 when a side
// is out of range, the pixels are null or the buffer is shorter than tightly packed rows need.
int32_t CardRasterCanvas::createTexture(const Bitmap& bitmap) {
  const int32_t width = bitmap.getWidth();
  const int32_t height = bitmap.getHeight();
  if (!SideFits(width) || !SideFits(height) || bitmap.getPixels() == nullptr) return 0;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * kBitmapBytesPerPixel;
  if (bitmap.getByteLength() < bytes) return 0;
  Surface texture;
  texture.width = width;
  texture.height = height;
  texture.pixels.assign(bitmap.getPixels(), bitmap.getPixels() + bytes);
  // Textures and targets take ids from one counter that starts at 1, which leaves 0 free to mean
  // failure or nothing bound.
  const int32_t id = m_nextId++;
  m_textures[id] = std::move(texture);
  ++m_texturesMade;
  return id;
}

void CardRasterCanvas::deleteTexture(int32_t textureId) { m_textures.erase(textureId); }

CardRasterCanvas::Surface* CardRasterCanvas::bound() {
  const auto found = m_targets.find(m_bound);
  return found != m_targets.end() ? &found->second : nullptr;
}

// `paint` gets the pixel centre as fractions of the target: across a width of 4 starting at 0,
// pixel 0 gets 0.125 and pixel 3 gets 0.875.
template <typename Paint>
void CardRasterCanvas::forEachPixel(const CanvasRect& target, Paint paint) {
  Surface* surface = bound();
  if (surface == nullptr || !(target.width > 0.0f) || !(target.height > 0.0f)) return;
  const float left = target.x + m_originX;
  const float top = target.y + m_originY;
  const int32_t x0 = FirstPixel(left, surface->width);
  const int32_t x1 = FirstPixel(left + target.width, surface->width);
  const int32_t y0 = FirstPixel(top, surface->height);
  const int32_t y1 = FirstPixel(top + target.height, surface->height);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      uint8_t* pixel = surface->pixels.data() + (static_cast<size_t>(y) * surface->width + x) * kBitmapBytesPerPixel;
      paint((static_cast<float>(x) + 0.5f - left) / target.width, (static_cast<float>(y) + 0.5f - top) / target.height,
            pixel);
    }
  }
}

void CardRasterCanvas::drawTexture(int32_t textureId, const CanvasRect& source, const CanvasRect& target) {
  const auto found = m_textures.find(textureId);
  if (found == m_textures.end()) return;
  const Surface& texture = found->second;
  forEachPixel(target, [&](float u, float v, uint8_t* pixel) {
    const float sx = floorf(source.x + u * source.width);
    const float sy = floorf(source.y + v * source.height);
    // Samples outside the texture leave the pixel as it was; the negated tests also catch NaN
    // before the casts below.
    if (!(sx >= 0.0f) || !(sy >= 0.0f) || sx >= static_cast<float>(texture.width) ||
        sy >= static_cast<float>(texture.height)) {
      return;
    }
    const size_t at = (static_cast<size_t>(sy) * texture.width + static_cast<size_t>(sx)) * kBitmapBytesPerPixel;
    BlendRgbaPixel(pixel, texture.pixels.data() + at, true);
  });
}

void CardRasterCanvas::fillRect(const CanvasRect& target, uint32_t argb) {
  // 0x80FF0000 becomes the bytes FF, 00, 00, 80: alpha moves from the top byte to the last.
  const uint8_t colour[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                             static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
  forEachPixel(target, [&](float, float, uint8_t* pixel) { BlendRgbaPixel(pixel, colour, true); });
}

// The size is already in pixels, so `scale` changes nothing. The new target starts as transparent
// black and isn't bound.
int32_t CardRasterCanvas::createTarget(int32_t width, int32_t height, float scale) {
  (void)scale;
  if (!SideFits(width) || !SideFits(height)) return 0;
  Surface target;
  target.width = width;
  target.height = height;
  target.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * kBitmapBytesPerPixel, 0);
  const int32_t id = m_nextId++;
  m_targets[id] = std::move(target);
  return id;
}

// The id isn't checked here; bound() looks it up at each use and finds nothing for 0 or an unknown
// one.
void CardRasterCanvas::bindTarget(int32_t targetId) { m_bound = targetId; }

void CardRasterCanvas::releaseTarget(int32_t targetId) {
  m_targets.erase(targetId);
  if (m_bound == targetId) m_bound = 0;
}

void CardRasterCanvas::copyTarget(int32_t targetId, const CanvasRect& source, const CanvasRect& target) {
  const auto found = m_targets.find(targetId);
  if (found == m_targets.end()) return;
  // A target onto itself at the same place is already there.
  if (targetId == m_bound && source.x == target.x && source.y == target.y && source.width == target.width &&
      source.height == target.height) {
    return;
  }
  // Sampling from a snapshot keeps a copy within one target from reading pixels it has already
  // overwritten.
  const Surface copy = found->second;
  forEachPixel(target, [&](float u, float v, uint8_t* pixel) {
    const float sx = floorf(source.x + u * source.width);
    const float sy = floorf(source.y + v * source.height);
    if (!(sx >= 0.0f) || !(sy >= 0.0f) || sx >= static_cast<float>(copy.width) ||
        sy >= static_cast<float>(copy.height)) {
      return;
    }
    const size_t at = (static_cast<size_t>(sy) * copy.width + static_cast<size_t>(sx)) * kBitmapBytesPerPixel;
    for (size_t c = 0; c < kBitmapBytesPerPixel; ++c) pixel[c] = copy.pixels[at + c];
  });
}

// Coordinates are cut to whole pixels, so 2.9 reads from 2. A region not wholly inside the target
// is cancelled, not clipped, and the callback runs before this returns.
void CardRasterCanvas::readPixels(const CanvasRect& source, ReadbackDone done, ReadbackCancelled cancelled) {
  const Surface* surface = bound();
  const int32_t x = static_cast<int32_t>(source.x);
  const int32_t y = static_cast<int32_t>(source.y);
  const int32_t width = static_cast<int32_t>(source.width);
  const int32_t height = static_cast<int32_t>(source.height);
  if (surface == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > surface->width ||
      y + height > surface->height) {
    if (cancelled) cancelled();
    return;
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * kBitmapBytesPerPixel);
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* from =
        surface->pixels.data() + (static_cast<size_t>(y + row) * surface->width + x) * kBitmapBytesPerPixel;
    std::copy(from, from + static_cast<size_t>(width) * kBitmapBytesPerPixel,
              pixels.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(row) * width * kBitmapBytesPerPixel));
  }
  if (done) done(std::move(pixels), width, height);
}

}  // namespace card
}  // namespace veld
