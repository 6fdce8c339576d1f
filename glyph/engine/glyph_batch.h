// Batch loading of glyphs: whole lists of glyph metrics and rasters are
// served from an engine's glyph caches and its font loader proxy where they
// can be, and everything else goes to the host's font loader in one batch
// call whose answers are stored in the proxy in one batch. Preloading puts
// the glyphs of a text into the proxy ahead of use (the engine's caches are
// not filled).
//
// These are the batch operations of GlyphCache (getGlyphMetricsBatch,
// getGlyphRasterBatch) and of Engine and GlyphEngine (preloadGlyphs); they
// work through the cache's mutex and its single look-ups and stores.
//
// Threads: look-ups and stores take the cache mutex one at a time, so other
// threads may interleave between items; the loader batch of a call runs
// with the mutex held, so at most one batch of an engine loads at a time.
// The proxy batch stores run after the mutex is released.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

#include "glyph/engine/glyph_cache.h"
#include "glyph/engine/glyph_character.h"
#include "glyph/engine/glyph_font.h"
#include "glyph/engine/glyph_records.h"
#include "render/base/ref_counted.h"

namespace glyph {

class Engine;
class GlyphEngine;

// One character of a metrics batch. Callers give the font and the
// character; the cache fills the rest.
struct GlyphMetricsBatchItem {
  // The font asked for (kept for scaled items).
  Font font;
  // The font loaded: the font itself, or its copy at size 48 for scaled
  // items.
  Font loadFont;
  GlyphCharacter character;
  // Position in the input and in the intermediate result list.
  uint32_t inputPosition = 0;
  uint32_t resultPosition = 0;
};

// One glyph of a raster batch (the texture cache's input items are of this
// kind).
class GlyphRasterBatchInput : public vitrel::RefCounted {
 public:
  Font font;
  TextDrawingMode drawingMode = 0;
  RasterType rasterType = kRasterTypeBitmap;
  GlyphCharacter character;
};

using GlyphRasterBatchOutput =
    std::vector<std::pair<vitrel::SmartPtr<GlyphRasterBatchInput>, vitrel::SmartPtr<GlyphRasterPriv>>>;

class GlyphCacheBatch {
 public:
  // Appends one metrics record per item to `out`, in input order (a record
  // for every item whose metrics were found, loaded or stored). Metrics
  // below size 128 (emoji aside) come from the size-48 records, scaled.
  // Without a metrics cache every item is looked up on its own.
  static void getGlyphMetricsBatch(GlyphCache& cache, GlyphDataLoader* loader,
                                   std::vector<GlyphMetricsBatchItem>& items,
                                   std::vector<vitrel::SmartPtr<GlyphMetricsPriv>>& out);
  // Appends one (input, raster) pair per input that got a raster: first
  // those served by the cache and the proxy, in input order, then the
  // batch-loaded ones in answer order. Inputs whose load failed are absent.
  static void getGlyphRasterBatch(GlyphCache& cache, GlyphDataLoader* loader,
                                  const std::vector<vitrel::SmartPtr<GlyphRasterBatchInput>>& inputs,
                                  GlyphRasterBatchOutput& out);

  // Preloads the glyphs of a zero-terminated UTF-16 text (size 48, distance
  // fields) into the engine's font loader proxy: the font loader is asked,
  // in one batch each, for the metrics and the rasters the proxy does not
  // report as present. Nothing when the text is null, the engine's preload
  // switch is off or it has no proxy.
  static void preloadGlyphs(Engine& engine, const uint16_t* units);
  static void preloadGlyphs(GlyphEngine& engine, const uint16_t* units);
  // The same without the preload switch (what preloadGlyphs does once the
  // switch is on).
  static void preloadGlyphUnits(Engine& engine, const uint16_t* units);
};

}  // namespace glyph
