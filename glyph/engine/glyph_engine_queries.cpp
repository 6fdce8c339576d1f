// What the fonts and the glyph cache, both declared below the engine, ask of
// it: a font's face table, metrics and glyph metrics, and the cache's glyph
// dump switch and key. These parts of their bodies are built on the engine.
#include "glyph/engine/glyph_cache.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/glyph_font.h"

namespace glyph {

// ---------------------------------------------------------------------------
// Font

FontFaceTable* Font::faceTableOf(Engine* engine) { return engine != nullptr ? engine->getFaceTable() : nullptr; }

const FontMetrics& Font::getFontMetrics() {
  if (!metricsValid_) {
    metrics_ = engine_ != nullptr ? engine_->getMetrics(size_, stroke_, style_, name_) : FontMetrics();
    metricsValid_ = true;
  }
  return metrics_;
}

bool Font::getGlyphMetrics(const GlyphCharacter& character, GlyphMetrics& metrics) const {
  GlyphCache* cache = engine_ != nullptr ? engine_->getGlyphCache() : nullptr;
  if (cache == nullptr) return false;
  cache->copyGlyphMetrics(*this, character, engine_, metrics);
  return true;
}

// ---------------------------------------------------------------------------
// GlyphCache

bool GlyphCache::dumpGlyphs() const { return engine_ != nullptr && engine_->getParam().dumpGlyphs; }

int32_t GlyphCache::engineKey() const { return engine_ != nullptr ? engine_->getId() : 0; }

}  // namespace glyph
