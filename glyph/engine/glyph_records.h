// The records that pass between the glyph caches, the font loader proxy and
// the host's font loader: glyph requests, glyph metrics and rasters with
// their counted holders, the font loader and proxy interfaces, and the data
// loader interface through which the caches load.
//
// Ownership: metrics and rasters are handed out as counted holders
// (vitrel::SmartPtr<GlyphMetricsPriv>, vitrel::SmartPtr<GlyphRasterPriv>);
// a cache and its callers share them. A request borrows the units of its
// character and the metrics it points to.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "glyph/engine/glyph_character.h"
#include "glyph/engine/glyph_font.h"
#include "glyph/engine/glyph_metrics.h"
#include "glyph/text/glyph_bitmap.h"
#include "render/base/ref_counted.h"

namespace glyph {

// Passed through to the loader and kept in the raster: 0 is what text
// layout uses; the texture pages treat 1 and 2 as producing bitmaps larger
// than the glyph box.
using TextDrawingMode = uint8_t;
// 0 plain bitmap, 1 signed distance field.
using RasterType = uint8_t;
inline constexpr RasterType kRasterTypeBitmap = 0;
inline constexpr RasterType kRasterTypeDistanceField = 1;

// A counted metrics record with the UTF-8 length of its character (each
// unit's UTF-8 length, summed).
class GlyphMetricsPriv : public vitrel::RefCounted {
 public:
  GlyphMetrics metrics;
  uint8_t utf8Length = 0;

  // Sets utf8Length from the character.
  void computeUtf8Length();
};

// What a raster load fills: the bitmap (null when the load failed), the
// drawing mode and raster type it was made for; `index` in batch answers.
struct GlyphRasterData {
  GlyphCharacter character;
  vitrel::SmartPtr<GlyphBitmap> bitmap;
  int32_t drawingMode = 0;
  int32_t rasterType = kRasterTypeBitmap;
  uint32_t index = 0;
};

// A counted raster with a copy of its pixels in another pixel mode (made by
// convertTo for the texture pages).
class GlyphRasterPriv : public vitrel::RefCounted {
 public:
  GlyphRasterData raster;
  std::unique_ptr<uint8_t[]> converted;
  size_t convertedSize = 0;
  int32_t convertedMode = -1;

  bool hasBitmap() const { return raster.bitmap != nullptr && raster.bitmap->hasData(); }
  // Turns the bitmap into a signed distance field of (w + 2m) x (h + 2m)
  // pixels, m = kDistanceFieldMargin (pixel mode 0), the glyph at (m, m),
  // and sets raster type 1; nothing without a bitmap or when it already is
  // one.
  void makeDistanceField();
  // `target` becomes a copy of this raster's record with the bitmap scaled
  // by `scale` (nearest neighbour, ceil(w x scale) x ceil(h x scale), same
  // pixel mode).
  void scaleInto(GlyphRasterData* target, float scale) const;
  // Replaces the converted copy by the bitmap in `mode`; nothing without a
  // bitmap.
  void convertTo(int32_t mode);
};

// What the engine hands to the proxy and the loader, one per glyph.
struct GlyphDataRequest {
  const uint16_t* units = nullptr;
  uint32_t count = 0;
  // The glyph key (GlyphDataLoader::getGlyphKey).
  uint32_t key = 0;
  // A copy of the font, named by the custom font file when it has no name.
  Font font;
  TextDrawingMode drawingMode = 0;
  float stroke = 0.0f;
  // The glyph's metrics when a raster is asked for, else null.
  const GlyphMetrics* metrics = nullptr;
  char text[32] = {};
  uint8_t emoji = 0;
  uint8_t distanceField = 0;
  // 1 when the units are a shaped cluster's record (glyph ids on the
  // loader's face, glyph/engine/shaped_glyphs.h), not text.
  uint8_t shaped = 0;
  // The run the character is shaped in, for a loader that shapes in
  // context (null otherwise): a window of the run's text, the character's
  // source units [contextStart, contextStart + contextLength) in it, and
  // the run's direction. `units` are then the character's own.
  const uint16_t* context = nullptr;
  uint32_t contextCount = 0;
  uint32_t contextStart = 0;
  uint32_t contextLength = 0;
  uint8_t rightToLeft = 0;
  // Batch use: the raster being filled, the cache key and the position in
  // the batch.
  vitrel::SmartPtr<GlyphRasterPriv> raster;
  uint32_t cacheKey = 0;
  uint32_t position = 0;
};

// A run of text to shape on the faces that draw it: the paragraph's units
// (the context the run joins to) and the run within them, its direction
// and language (BCP 47, may be empty).
struct ShapeRunRequest {
  const uint16_t* units = nullptr;
  uint32_t count = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  bool rightToLeft = false;
  const char* language = nullptr;
  // A copy of the font, named by the custom font file when it has no name.
  Font font;
};

// One glyph of a shaped run, in the run's visual order: its cluster (the
// unit offset of the text it came from), the loader's face id and glyph id,
// its advance and offsets (1/64 pixel, y up); `nominal` when it is the
// face's own glyph of its cluster's code point, unmoved and alone in its
// cluster (what drawing the code point gives anyway).
struct ShapedRunGlyph {
  uint32_t cluster = 0;
  uint16_t face = 0;
  uint16_t glyph = 0;
  int32_t xAdvance = 0;
  int32_t xOffset = 0;
  int32_t yOffset = 0;
  bool nominal = false;
};

// The host's glyph renderer, installed once per process through its
// creator. Batch answers carry in `index` the position of the request they
// answer; the defaults load each request with the single operation.
class FontLoader {
 public:
  using Creator = FontLoader* (*)();
  using Destructor = void (*)(FontLoader*);

  virtual ~FontLoader() = default;
  virtual bool loadGlyphMetrics(const GlyphDataRequest& request, GlyphMetrics& metrics) = 0;
  virtual bool loadGlyphRaster(const GlyphDataRequest& request, GlyphRasterData& raster) = 0;
  virtual bool loadFontMetrics(const FontMetricsRequest& request, FontMetrics& metrics) = 0;
  virtual bool loadGlyphMetricsBatch(const std::vector<GlyphDataRequest>& requests, std::vector<GlyphMetrics>& metrics);
  virtual bool loadGlyphRasterBatch(const std::vector<GlyphDataRequest>& requests,
                                    std::vector<GlyphRasterData>& rasters);
  // Whether the loader shapes a character with the run around it (the
  // request's context): the layout then hands the letters that join their
  // neighbours their run.
  virtual bool shapesInContext() const { return false; }
  // Shapes a run on the host's faces (the glyphs appended to `glyphs`);
  // false when the loader cannot, and the layout shapes without the faces.
  virtual bool shapeRun(const ShapeRunRequest& request, std::vector<ShapedRunGlyph>& glyphs);
  // Not called by the engine.
  virtual bool loadFontMetricsBatch(const std::vector<FontMetricsRequest>& requests, std::vector<FontMetrics>& metrics);
};

// The persistent glyph store in front of the loader. The get and find
// operations fill the record and answer true when the glyph is stored.
class FontLoaderProxy {
 public:
  virtual ~FontLoaderProxy() = default;
  virtual bool getGlyphMetrics(const GlyphDataRequest& request, GlyphMetrics& metrics) = 0;
  virtual void putGlyphMetrics(const GlyphDataRequest& request, const GlyphMetrics& metrics) = 0;
  virtual void putGlyphMetricsBatch(const std::vector<GlyphDataRequest>& requests,
                                    const std::vector<GlyphMetrics>& metrics) = 0;
  virtual bool getGlyphRaster(const GlyphDataRequest& request, GlyphRasterData& raster) = 0;
  virtual void putGlyphRaster(const GlyphDataRequest& request, const GlyphRasterData& raster) = 0;
  virtual void putGlyphRasterBatch(const std::vector<GlyphDataRequest>& requests,
                                   const std::vector<GlyphRasterData>& rasters) = 0;
  virtual void clear() = 0;
  // Periodic upkeep; true when it ran.
  virtual bool maintain() = 0;
  virtual void putPreloadedGlyphMetrics(const std::vector<GlyphDataRequest>& requests,
                                        const std::vector<GlyphMetrics>& metrics) = 0;
  virtual void putPreloadedGlyphRasters(const std::vector<GlyphDataRequest>& requests,
                                        const std::vector<GlyphRasterData>& rasters) = 0;
  virtual bool findGlyphMetrics(const GlyphDataRequest& request, GlyphMetrics& metrics) = 0;
  virtual bool findGlyphRaster(const GlyphDataRequest& request, GlyphRasterData& raster) = 0;
  virtual bool hasGlyphMetrics(const GlyphDataRequest& request) = 0;
  virtual bool hasGlyphRaster(const GlyphDataRequest& request) = 0;
};

// What the glyph caches load through (the engine implements it).
class GlyphDataLoader {
 public:
  virtual ~GlyphDataLoader() = default;
  // Proxy, then loader; with a base and a scale above 0 the base scaled
  // stands in for the loader.
  virtual bool getGlyphMetrics(const Font& font, const GlyphCharacter& character, GlyphMetricsPriv* base, float scale,
                               GlyphMetrics& out) = 0;
  // Proxy only.
  virtual bool getStoredGlyphMetrics(const Font& font, const GlyphCharacter& character, GlyphMetrics& out) = 0;
  virtual void storeGlyphMetricsBatch(const std::vector<GlyphDataRequest>& requests,
                                      const std::vector<GlyphMetrics>& metrics) = 0;
  virtual bool loadGlyphMetricsBatch(const std::vector<GlyphDataRequest>& requests,
                                     std::vector<GlyphMetrics>& metrics) = 0;
  virtual bool getGlyphRaster(const Font& font, const GlyphCharacter& character, const GlyphMetrics* metrics,
                              TextDrawingMode drawingMode, RasterType rasterType, GlyphRasterPriv* out,
                              GlyphRasterPriv* base, float scale, bool forceLoad) = 0;
  // Proxy, else the base scaled.
  virtual bool getStoredGlyphRaster(const GlyphDataRequest& request, const GlyphCharacter& character,
                                    TextDrawingMode drawingMode, RasterType rasterType, GlyphRasterPriv* out,
                                    GlyphRasterPriv* base, float scale) = 0;
  virtual void storeGlyphRasterBatch(const std::vector<GlyphDataRequest>& requests,
                                     const std::vector<GlyphRasterData>& rasters) = 0;
  virtual bool loadGlyphRasterBatch(const std::vector<GlyphDataRequest>& requests,
                                    std::vector<GlyphRasterData>& rasters) = 0;
  virtual uint32_t getGlyphKey(const Font& font, const GlyphCharacter& character) = 0;
};

// The key of the glyph caches (and of the texture cache) for a font uid,
// drawing mode, raster type and character code; metrics use mode and type
// 0. Inline: every glyph look-up computes one.
inline uint32_t GlyphCacheKey(uint32_t fontUid, uint32_t drawingMode, uint32_t rasterType, uint32_t code) {
  constexpr uint32_t kMultiplier = 0xc6a4a793u;
  constexpr uint32_t kSeed = 0x1c036c70u;
  uint32_t h = fontUid * kMultiplier + kSeed;
  h ^= h >> 16;
  h += drawingMode * 10 + rasterType;
  h *= kMultiplier;
  h ^= h >> 16;
  h += code;
  h *= kMultiplier;
  h ^= h >> 16;
  return h;
}

}  // namespace glyph
