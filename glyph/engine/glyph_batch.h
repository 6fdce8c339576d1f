// The records of batch glyph loading: the items of a metrics batch, the
// inputs of a raster batch (the texture cache's input items) and the pairs
// a raster batch answers with. The batch operations themselves are
// GlyphCache::getGlyphMetricsBatch and GlyphCache::getGlyphRasterBatch; the
// preloading of a text into the font loader proxy is Engine::preloadGlyphs
// (reached through GlyphEngine::preloadGlyphs).
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

#include "glyph/engine/glyph_character.h"
#include "glyph/engine/glyph_font.h"
#include "glyph/engine/glyph_records.h"
#include "render/base/ref_counted.h"

namespace glyph {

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

// One result of a metrics batch before the results are put in input order.
struct GlyphMetricsBatchResult {
  vitrel::SmartPtr<GlyphMetricsPriv> metrics;
  uint32_t inputPosition = 0;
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

}  // namespace glyph
