// The glyph caches of one engine: bounded LRU caches of glyph metrics and
// rasters in front of the engine's data loader, which produce small sizes
// from a reference size: metrics below size 128 are loaded once at size 48
// and scaled; with a raster size section, rasters are loaded at a multiple
// of the section and scaled. The cache also holds the engine's font face
// table.
//
// Threads: text layout, labels, cards and the texture cache call from the
// logic thread and task threads. One recursive mutex is held for the whole
// of a look-up, loads included (and the nested look-ups of a base size), so
// the loads of one engine are serialised. Records handed out stay valid
// after eviction. The batch operations take the mutex for each single
// look-up and store, and hold it while the font loader answers a batch; the
// proxy's batch stores run after it is released, so other threads may
// interleave between the items of a batch.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "glyph/engine/glyph_batch.h"
#include "glyph/engine/glyph_font.h"
#include "glyph/engine/glyph_lru_cache.h"
#include "glyph/engine/glyph_records.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace glyph {

class Engine;

class GlyphCache {
 public:
  // The size metrics are loaded at and scaled from.
  static constexpr float kMetricsBaseSize = 48.0f;
  // Sizes from this one up are loaded as they are.
  static constexpr float kScaledSizeLimit = 128.0f;

  explicit GlyphCache(Engine* engine);
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // Makes the caches anew: one of a kind for a count of 2 or more, none
  // below.
  void init(int32_t rasterCacheCount, int32_t metricsCacheCount, int32_t rasterFontSizeSection);
  // Deletes both caches; uninitialised until init runs again.
  void clear();
  // Empties both caches, keeping them.
  void emptyCaches();

  // Never null; a failed load gives zero metrics (cached as well).
  vitrel::SmartPtr<GlyphMetricsPriv> getGlyphMetrics(const Font& font, const GlyphCharacter& character,
                                                     GlyphDataLoader* loader, bool scaled);
  // Never null; a failed load gives a raster without bitmap (cached as well
  // unless forceLoad, which neither reads nor writes the cache).
  vitrel::SmartPtr<GlyphRasterPriv> getGlyphRaster(const Font& font, const GlyphCharacter& character,
                                                   TextDrawingMode drawingMode, RasterType rasterType,
                                                   GlyphDataLoader* loader, bool forceLoad);
  // The metrics getGlyphMetrics(font, character, loader, true) answers,
  // copied into `out` (a hit costs no reference to the record).
  void copyGlyphMetrics(const Font& font, const GlyphCharacter& character, GlyphDataLoader* loader, GlyphMetrics& out);
  // The metrics of `count` characters in `font`, each as
  // getGlyphMetrics(font, character, loader, true) answers it and in order,
  // under one hold of the mutex: `visit(i, metrics)` receives those of
  // characters[i], valid during the call (which must not use the caches).
  template <class Visit>
  void visitGlyphMetrics(const Font& font, const GlyphCharacter* characters, size_t count, GlyphDataLoader* loader,
                         Visit&& visit);

  // Appends one metrics record per item to `out`, in input order (a record
  // for every item whose metrics were found, loaded or stored). Metrics
  // below size 128 (emoji aside) come from the size-48 records, scaled: the
  // misses go to the font loader in one batch call, whose answers the proxy
  // stores in one batch. Without a metrics cache every item is looked up on
  // its own.
  void getGlyphMetricsBatch(GlyphDataLoader* loader, std::vector<GlyphMetricsBatchItem>& items,
                            std::vector<vitrel::SmartPtr<GlyphMetricsPriv>>& out);
  // Appends one (input, raster) pair per input that got a raster: first
  // those served by the cache and the proxy, in input order, then the
  // batch-loaded ones in answer order. Inputs whose load failed are absent.
  void getGlyphRasterBatch(GlyphDataLoader* loader, const std::vector<vitrel::SmartPtr<GlyphRasterBatchInput>>& inputs,
                           GlyphRasterBatchOutput& out);

  FontFaceTable* faceTable() { return &faces_; }
  bool initialised() const { return initialised_; }
  int32_t rasterFontSizeSection() const { return rasterFontSizeSection_; }
  bool hasMetricsCache() const { return metricsCache_ != nullptr; }
  bool hasRasterCache() const { return rasterCache_ != nullptr; }

  // The caches' mutex, for callers that look up and store several glyphs
  // in one step (it is recursive: the single look-ups may run inside).
  qtk::Mutex* mutex() { return &mutex_; }

 private:
  // Single look-ups and stores of the caches; the caller holds the mutex.
  vitrel::SmartPtr<GlyphMetricsPriv> findMetricsLocked(uint32_t key);
  void putMetricsLocked(uint32_t key, const vitrel::SmartPtr<GlyphMetricsPriv>& metrics);
  vitrel::SmartPtr<GlyphRasterPriv> findRasterLocked(uint32_t key);
  void putRasterLocked(uint32_t key, const vitrel::SmartPtr<GlyphRasterPriv>& raster);
  // The batch's look-up of items as they are (their loadFont): cache,
  // proxy, then one loader batch for the rest; results by resultPosition.
  void lookUpMetricsDirect(GlyphDataLoader* loader, std::vector<GlyphMetricsBatchItem*>& items,
                           std::vector<GlyphMetricsBatchResult>* results);
  // The section base of a raster batch input: from the cache at the section
  // size, else from the proxy, else loaded as a one-request batch (stored in
  // the cache and the proxy). Null when it could not be had.
  vitrel::SmartPtr<GlyphRasterPriv> rasterSectionBase(GlyphDataLoader* loader, const GlyphRasterBatchInput& input,
                                                      float sectionSize);

  bool dumpGlyphs() const;
  int32_t engineKey() const;
  void dumpRaster(uint32_t key, TextDrawingMode drawingMode, RasterType rasterType, const Font& font,
                  const GlyphRasterPriv& raster);
  void logRasterResult(const GlyphCharacter& character, const GlyphRasterPriv& raster, GlyphDataLoader* loader,
                       bool forceLoad);

  std::unique_ptr<LRUCache<uint32_t, GlyphRasterPriv>> rasterCache_;
  std::unique_ptr<LRUCache<uint32_t, GlyphMetricsPriv>> metricsCache_;
  bool initialised_ = false;
  qtk::Mutex mutex_;
  FontFaceTable faces_;
  int32_t rasterFontSizeSection_ = 0;
  Engine* engine_;
};

template <class Visit>
void GlyphCache::visitGlyphMetrics(const Font& font, const GlyphCharacter* characters, size_t count,
                                   GlyphDataLoader* loader, Visit&& visit) {
  qtk::AutoLock lock(&mutex_);
  // Hits are read while the cache holds them (dumpGlyphs logs every
  // look-up: the full look-up does that).
  const bool direct = metricsCache_ != nullptr && !dumpGlyphs();
  for (size_t i = 0; i < count; ++i) {
    if (direct) {
      const GlyphMetricsPriv* hit = metricsCache_->find(GlyphCacheKey(font.getUid(), 0, 0, characters[i].getCode()));
      if (hit != nullptr) {
        visit(i, hit->metrics);
        continue;
      }
    }
    const vitrel::SmartPtr<GlyphMetricsPriv> metrics = getGlyphMetrics(font, characters[i], loader, true);
    visit(i, metrics->metrics);
  }
}

}  // namespace glyph
