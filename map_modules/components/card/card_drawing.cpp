/*
 * Draws text glyphs and images for cards along two separate paths. Glyphs are blended on the CPU:
 * BlendTextGlyph brings a raster to either colour or coverage form, WalkRaster clips it to the
 * bitmap, and BlendRgbaPixel writes each pixel. Images go through the context's canvas:
 * DrawStretchedBitmap splits a nine-patch into cells, and each cell or whole image ends in
 * DrawCardBitmapRegion, which uploads the texture on first use and shares it through the context
 * afterwards.
 */
#include "map_modules/components/card/card_drawing.h"

#include <math.h>
#include <stddef.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "glyph/engine/glyph_engine.h"
#include "glyph/resource/resource_log.h"
#include "glyph/text/glyph_bitmap.h"
#include "map_modules/components/card/card_canvas.h"
#include "map_modules/components/card/card_context.h"
#include "map_modules/components/card/card_text_layout.h"

namespace veld {
namespace card {

namespace {

constexpr char kLogTagCard[] = "MapCard";
constexpr float kChannelMax = 255.0f;
// Glyph origins beyond this many pixels are off every bitmap; they are
// clamped before the integer cast.
constexpr float kOriginLimit = 1.0e6f;

// Walks the raster's pixels that fall into the bitmap; `at(col, row)`
// gives the R, G, B, A to put there (false: leave the pixel).
template <typename At>
void WalkRaster(const GlyphBlend& target, int32_t x0, int32_t y0, int32_t width, int32_t height, At at) {
  uint8_t source[4];
  for (int32_t row = 0; row < height; ++row) {
    const int32_t y = y0 + row;
    // Rows above the bitmap are skipped one by one, but the first row below it ends the walk;
    // columns work the same way.
    if (y < 0) continue;
    if (y >= target.height) break;
    for (int32_t col = 0; col < width; ++col) {
      const int32_t x = x0 + col;
      if (x < 0) continue;
      if (x >= target.width) break;
      if (!at(col, row, source)) continue;
      uint8_t* pixel =
          target.pixels + (static_cast<size_t>(y) * static_cast<size_t>(target.width) + x) * kBitmapBytesPerPixel;
      BlendRgbaPixel(pixel, source, target.blend);
    }
  }
}

// A four-channel raster counts as colour only if the caller also asks for a colour glyph;
// otherwise it is reduced to coverage and tinted with the text colour.
bool IsColorRaster(const glyph::GlyphData& data, bool colorGlyph) {
  return colorGlyph && (data.pixelMode == glyph::kPixelModeArgb || data.pixelMode == glyph::kPixelModeRgba);
}

}  // namespace

uint8_t CardArgbAlpha(uint32_t argb) { return static_cast<uint8_t>(argb >> 24); }

int32_t CardClampedPixel(float value) {
  // NaN has no defined integer value and would pass the clamp unreliably, so it is caught first.
  // Other values are cut towards zero: 2.9 gives 2 and -0.5 gives 0.
  if (isnan(value)) return 0;
  return static_cast<int32_t>(std::max(-kOriginLimit, std::min(kOriginLimit, value)));
}

void BlendRgbaPixel(uint8_t* pixel, const uint8_t source[4], bool blend) {
  if (!blend) {
    for (int32_t c = 0; c < kBitmapBytesPerPixel; ++c) pixel[c] = source[c];
    return;
  }
  const float sa = static_cast<float>(source[3]) / kChannelMax;
  const float da = static_cast<float>(pixel[3]) / kChannelMax;
  // Source-over for colours not multiplied by their alpha. Onto a fully transparent pixel, out
  // equals the source alpha, so the division below restores the source colour instead of darkening
  // it.
  const float out = 1.0f - (1.0f - da) * (1.0f - sa);
  // Both pixels are fully transparent; returning here avoids a division by zero.
  if (out <= 0.0f) {
    for (int32_t c = 0; c < kBitmapBytesPerPixel; ++c) pixel[c] = 0;
    return;
  }
  for (int32_t c = 0; c < 3; ++c) {
    const float value = ((1.0f - sa) * da * static_cast<float>(pixel[c]) + sa * static_cast<float>(source[c])) / out;
    // Rounding can push the float slightly above 255, which must not reach the 8-bit cast.
    pixel[c] = static_cast<uint8_t>(std::min(kChannelMax, value));
  }
  pixel[3] = static_cast<uint8_t>(std::min(kChannelMax, out * kChannelMax));
}

void BlendTextGlyph(const GlyphBlend& target, const glyph::GlyphData& data) {
  if (target.pixels == nullptr || target.width <= 0 || target.height <= 0) return;
  // A fully transparent text colour also hides colour glyphs, although their own pixels otherwise
  // ignore that colour.
  if (CardArgbAlpha(target.argb) == 0 || data.data == nullptr || data.width == 0 || data.height == 0) return;
  const int32_t bytes = glyph::bytesPerPixel(data.pixelMode);
  // Rows are taken as tightly packed, without padding. A negative pixel size is raised to 0 so
  // that it cannot wrap around in the unsigned product.
  const size_t needed = static_cast<size_t>(data.width) * data.height * static_cast<size_t>(std::max(bytes, 0));
  if (bytes <= 0 || data.size < needed) return;

  // Position and offset are added as floats and cut once, so fractions add up: 1.5 + 1.5 lands on
  // 3, not 2.
  const int32_t x0 = CardClampedPixel(target.x + target.offsetX);
  const int32_t y0 = CardClampedPixel(target.y + target.offsetY);
  const int32_t w = data.width;
  const int32_t h = data.height;
  const bool converted = data.pixelMode != glyph::kPixelModeCoverage && !IsColorRaster(data, target.colorGlyph);
  ZRC_RES_LOGI(kLogTagCard,
               "[this=%p]Bitmap(%d,%d,%d,%d) bmp(width:%d,height:%d) glyph(x:%d,y:%d) offset(x:%d,y:%d) "
               "color=%08x, shouldFreeData=%d",
               target.owner, x0, y0, w, h, target.width, target.height, CardClampedPixel(target.x),
               CardClampedPixel(target.y), CardClampedPixel(target.offsetX), CardClampedPixel(target.offsetY),
               target.argb, converted ? 1 : 0);

  if (IsColorRaster(data, target.colorGlyph)) {
    const bool argb = data.pixelMode == glyph::kPixelModeArgb;
    WalkRaster(target, x0, y0, w, h, [&](int32_t col, int32_t row, uint8_t source[4]) {
      const uint8_t* p = data.data + (static_cast<size_t>(row) * w + col) * kBitmapBytesPerPixel;
      // Reorders to R, G, B, A: ARGB bytes 255, 10, 20, 30 become 10, 20, 30, 255.
      source[0] = argb ? p[1] : p[0];
      source[1] = argb ? p[2] : p[1];
      source[2] = argb ? p[3] : p[2];
      source[3] = argb ? p[0] : p[3];
      return true;
    });
    return;
  }

  const uint8_t* coverage = data.data;
  // Lives outside the block below because coverage may point into it until the walk ends.
  std::vector<uint8_t> copy;
  if (converted) {
    vitrel::SmartPtr<glyph::GlyphBitmap> raster = vitrel::MakeSmart<glyph::GlyphBitmap>();
    // A raster that the glyph bitmap does not accept draws nothing.
    if (!raster->setData(data.data, data.size, data.width, data.height,
                         static_cast<glyph::PixelMode>(data.pixelMode))) {
      return;
    }
    // One byte per pixel and w bytes per row, the layout the coverage lookup below expects.
    copy.assign(static_cast<size_t>(w) * h, 0);
    raster->convertPixels(copy.data(), w, h, w, glyph::kPixelModeCoverage, 0, 0);
    coverage = copy.data();
  }
  const float colorAlpha = static_cast<float>(CardArgbAlpha(target.argb));
  const uint8_t red = static_cast<uint8_t>(target.argb >> 16);
  const uint8_t green = static_cast<uint8_t>(target.argb >> 8);
  const uint8_t blue = static_cast<uint8_t>(target.argb);
  WalkRaster(target, x0, y0, w, h, [&](int32_t col, int32_t row, uint8_t source[4]) {
    const uint8_t c = coverage[static_cast<size_t>(row) * w + col];
    // Uncovered pixels are left alone; with blending off they would otherwise overwrite what is
    // already there, such as a neighbouring glyph, with transparency.
    if (c == 0) return false;
    source[0] = red;
    source[1] = green;
    source[2] = blue;
    // Coverage scales the text colour's alpha: 128 of 255 at alpha 128 gives 64.
    source[3] = static_cast<uint8_t>(static_cast<float>(c) / kChannelMax * colorAlpha);
    return true;
  });
}

void DrawCardBitmap(Context& context, const Bitmap* bitmap, const DrawRect& rect) {
  if (bitmap == nullptr) return;
  const DrawRect whole{0.0f, 0.0f, static_cast<float>(bitmap->getWidth()), static_cast<float>(bitmap->getHeight())};
  DrawCardBitmapRegion(context, bitmap, whole, rect);
}

void DrawCardBitmapRegion(Context& context, const Bitmap* bitmap, const DrawRect& source, const DrawRect& rect) {
  Canvas* canvas = context.getCanvas();
  if (bitmap == nullptr || canvas == nullptr) return;
  int32_t texture = context.getTextureId(bitmap);
  if (texture == 0) {
    // Uploaded on first use, so the cells of one nine-patch can share a texture. A failed upload
    // is not remembered, and the next draw tries again.
    texture = canvas->createTexture(*bitmap);
    if (texture == 0) return;
    context.setTextureId(bitmap, texture);
  }
  canvas->save();
  // Edges become origin and size: left 10 and right 30 turn into x 10 and width 20.
  const CanvasRect from{source.left, source.top, source.right - source.left, source.bottom - source.top};
  const CanvasRect to{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  canvas->drawTexture(texture, from, to);
  canvas->restore();
}

void DrawStretchedBitmap(Context& context, const Bitmap* bitmap, const DrawRect& rect) {
  if (bitmap == nullptr || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0) return;
  const NinePatchInfo& info = bitmap->getNinePatchInfo();
  // One start and end pair is needed on both axes, and only the first pair of each is used;
  // anything less is stretched as a whole.
  const bool ninePatch = bitmap->isNinePatch() && info.horizontalCuts.size() >= 2 && info.verticalCuts.size() >= 2;
  if (!ninePatch) {
    DrawCardBitmap(context, bitmap, rect);
    return;
  }
  // Columns and rows of the source and of the target: the corners keep
  // their size, the stretch part takes what is left.
  const float width = static_cast<float>(bitmap->getWidth());
  const float height = static_cast<float>(bitmap->getHeight());
  auto edges = [](float size, int32_t cutStart, int32_t cutEnd, float from, float to, float source[4],
                  float target[4]) {
    // Cuts are held inside the image and the end is kept at or after the start, so the parts never
    // overlap or run backwards.
    const float start = std::max(0.0f, std::min(size, static_cast<float>(cutStart)));
    const float end = std::max(start, std::min(size, static_cast<float>(cutEnd)));
    source[0] = 0.0f;
    source[1] = start;
    source[2] = end;
    source[3] = size;
    const float fixed = start + (size - end);
    // With size 8 and cuts 2 and 5, the fixed parts take 2 + 3 = 5. A target from 0 to 20 gets
    // edges 0, 2, 17, 20; a target of only 4 shrinks them by 0.8 to 0, 1.6, 1.6, 4, which closes
    // the middle.
    const float scale = fixed > to - from && fixed > 0.0f ? (to - from) / fixed : 1.0f;
    target[0] = from;
    target[1] = from + start * scale;
    target[2] = to - (size - end) * scale;
    target[3] = to;
  };
  float sx[4];
  float tx[4];
  float sy[4];
  float ty[4];
  edges(width, info.horizontalCuts[0], info.horizontalCuts[1], rect.left, rect.right, sx, tx);
  edges(height, info.verticalCuts[0], info.verticalCuts[1], rect.top, rect.bottom, sy, ty);
  for (int32_t row = 0; row < 3; ++row) {
    for (int32_t col = 0; col < 3; ++col) {
      // A cut at the image's edge leaves an empty source column or row, which has nothing to draw.
      if (!(sx[col + 1] > sx[col]) || !(sy[row + 1] > sy[row])) continue;
      // Drops cells squeezed to nothing in a small target; the negated comparison also drops NaN
      // edges.
      if (!(tx[col + 1] > tx[col]) || !(ty[row + 1] > ty[row])) continue;
      DrawCardBitmapRegion(context, bitmap, {sx[col], sy[row], sx[col + 1], sy[row + 1]},
                           {tx[col], ty[row], tx[col + 1], ty[row + 1]});
    }
  }
}

}  // namespace card
}  // namespace veld
