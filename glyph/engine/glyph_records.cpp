/*
 * Derives the data held in glyph records: a character's UTF-8 length, and distance-field, scaled
 * or converted pixels from a raster's bitmap; it also runs batch loads one request at a time. The
 * raster operations write into fresh buffers and leave the source pixels alone, since a bitmap
 * record is counted and may be shared. makeDistanceField replaces the bitmap and drops the
 * converted copy, so convertTo has to run after it. The batch loaders answer in request order and
 * return true even when single loads fail.
 */
#include "glyph/engine/glyph_records.h"

#include <math.h>
#include <string.h>

#include "glyph/text/char_classes.h"
#include "glyph/text/distance_field.h"

namespace glyph {

namespace {

constexpr uint32_t kMaxBitmapSide = 0xFFFF;

}  // namespace

void GlyphMetricsPriv::computeUtf8Length() {
  const GlyphCharacter& character = metrics.character;
  const size_t length = utf8LengthOfUtf16(character.units(), character.count() * sizeof(uint16_t));
  // Saturates at 255, since a plain cast would turn 256 into 0.
  utf8Length = static_cast<uint8_t>(length > 255 ? 255 : length);
}

// ---------------------------------------------------------------------------
// GlyphRasterPriv

void GlyphRasterPriv::makeDistanceField() {
  // The type check also keeps a repeated call from adding a second margin around the field.
  if (!hasBitmap() || raster.rasterType == kRasterTypeDistanceField) return;
  const GlyphBitmap& bitmap = *raster.bitmap;
  const int32_t border = kDistanceFieldMargin;
  const uint32_t fieldW = static_cast<uint32_t>(bitmap.width()) + 2 * border;
  const uint32_t fieldH = static_cast<uint32_t>(bitmap.height()) + 2 * border;
  if (fieldW > kMaxBitmapSide || fieldH > kMaxBitmapSide) return;
  // The converted copy shows the old bitmap and would no longer match. It is gone even if a later
  // step fails, while raster.bitmap then stays as it was.
  converted.reset();
  convertedSize = 0;
  convertedMode = -1;
  const size_t pixels = static_cast<size_t>(fieldW) * fieldH;
  std::unique_ptr<uint8_t[]> coverage = std::make_unique<uint8_t[]>(pixels);  // zeroed
  // Writes the glyph `border` rows down and `border` pixels in, with the field's width as row
  // stride, so the zeroed margin surrounds it.
  bitmap.convertPixels(coverage.get() + border * fieldW + border, bitmap.width(), bitmap.height(),
                       static_cast<int32_t>(fieldW), kPixelModeCoverage, 0, 0);
  std::unique_ptr<uint8_t[]> field =
      distanceFieldFromCoverage(coverage.get(), static_cast<int32_t>(fieldW), static_cast<int32_t>(fieldH));
  if (field == nullptr) return;
  // A new record: the old one may be shared with another raster.
  vitrel::SmartPtr<GlyphBitmap> result = vitrel::MakeSmart<GlyphBitmap>();
  if (!result->setData(std::move(field), static_cast<uint32_t>(pixels), static_cast<uint16_t>(fieldW),
                       static_cast<uint16_t>(fieldH), kPixelModeCoverage)) {
    return;
  }
  // The assignment may free the old record, so `bitmap` must not be used from here on.
  raster.bitmap = result;
  raster.rasterType = kRasterTypeDistanceField;
}

void GlyphRasterPriv::scaleInto(GlyphRasterData* target, float scale) const {
  if (target == nullptr) return;
  target->character = raster.character;
  target->drawingMode = raster.drawingMode;
  target->rasterType = raster.rasterType;
  target->index = raster.index;
  // Cleared before the checks, so an early return leaves no stale bitmap in the target. The target
  // must not be this raster's own record, or its source would be dropped here.
  target->bitmap = nullptr;
  // Written as !(scale > 0) so that NaN is turned away as well.
  if (!hasBitmap() || !(scale > 0.0f) || !isfinite(scale)) return;
  const GlyphBitmap& bitmap = *raster.bitmap;
  // Rounding up keeps small glyphs visible: 10 pixels at 0.25 give 2.5, so 3. A side falls below 1
  // just when the source side is 0.
  const float scaledW = ceilf(static_cast<float>(bitmap.width()) * scale);
  const float scaledH = ceilf(static_cast<float>(bitmap.height()) * scale);
  // The limit is tested on the floats, before the casts to integers that could not hold a larger
  // value.
  if (scaledW < 1.0f || scaledH < 1.0f || scaledW > kMaxBitmapSide || scaledH > kMaxBitmapSide) return;
  const int32_t w = static_cast<int32_t>(scaledW);
  const int32_t h = static_cast<int32_t>(scaledH);
  const int32_t bpp = bytesPerPixel(bitmap.pixelMode());
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(bpp);
  std::unique_ptr<uint8_t[]> pixels = std::make_unique<uint8_t[]>(size);
  ConstImageView source{bitmap.data(), static_cast<int32_t>(bitmap.width()) * bpp, bitmap.width(), bitmap.height(),
                        bpp};
  ImageView destination{pixels.get(), w * bpp, w, h, bpp};
  scaleNearest(source, destination, scale, scale);
  vitrel::SmartPtr<GlyphBitmap> scaled = vitrel::MakeSmart<GlyphBitmap>();
  if (scaled->setData(std::move(pixels), static_cast<uint32_t>(size), static_cast<uint16_t>(w),
                      static_cast<uint16_t>(h), bitmap.pixelMode())) {
    target->bitmap = scaled;
  }
}

void GlyphRasterPriv::convertTo(int32_t mode) {
  if (!hasBitmap()) return;
  const int32_t bpp = bytesPerPixel(mode);
  // A mode with no pixel size leaves an earlier converted copy in place.
  if (bpp == 0) return;
  const GlyphBitmap& bitmap = *raster.bitmap;
  // A 10 x 12 bitmap in a 4-byte mode takes 480 bytes, rows packed without padding.
  const size_t size = static_cast<size_t>(bitmap.width()) * bitmap.height() * static_cast<size_t>(bpp);
  converted = std::make_unique<uint8_t[]>(size);
  convertedSize = size;
  convertedMode = mode;
  bitmap.convertPixels(converted.get(), bitmap.width(), bitmap.height(), bitmap.width(), static_cast<PixelMode>(mode),
                       0, 0);
}

// ---------------------------------------------------------------------------
// FontLoader: batches as single loads in order

bool FontLoader::loadGlyphMetricsBatch(const std::vector<GlyphDataRequest>& requests,
                                       std::vector<GlyphMetrics>& metrics) {
  // Clearing first makes resize build default records, so a reused vector carries nothing over
  // from an earlier batch.
  metrics.clear();
  metrics.resize(requests.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    loadGlyphMetrics(requests[i], metrics[i]);
    // Set after the load, so it holds whatever the loader wrote there.
    metrics[i].index = static_cast<uint32_t>(i);
  }
  return true;
}

bool FontLoader::loadGlyphRasterBatch(const std::vector<GlyphDataRequest>& requests,
                                      std::vector<GlyphRasterData>& rasters) {
  rasters.clear();
  rasters.resize(requests.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    // The result is not passed on; a caller recognises a failed glyph by its null bitmap.
    loadGlyphRaster(requests[i], rasters[i]);
    rasters[i].index = static_cast<uint32_t>(i);
  }
  return true;
}

bool FontLoader::shapeRun(const ShapeRunRequest&, std::vector<ShapedRunGlyph>&) { return false; }

bool FontLoader::loadFontMetricsBatch(const std::vector<FontMetricsRequest>& requests,
                                      std::vector<FontMetrics>& metrics) {
  metrics.clear();
  metrics.resize(requests.size());
  // FontMetrics has no index field, so an answer belongs to its request by position alone.
  for (size_t i = 0; i < requests.size(); ++i) loadFontMetrics(requests[i], metrics[i]);
  return true;
}

}  // namespace glyph
