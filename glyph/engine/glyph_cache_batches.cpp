// Batch loading of glyph metrics and rasters by the glyph caches, and the
// preloading of a text's glyphs into the font loader proxy (the records are
// in glyph_batch.h). Built on the caches and the engine.
#include <math.h>

#include <algorithm>

#include "glyph/engine/glyph_batch.h"
#include "glyph/engine/glyph_cache.h"
#include "glyph/engine/glyph_cache_sizes.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/shaped_glyphs.h"

namespace glyph {
namespace {

// A request for `character` in `font` as the engine makes them (the glyph
// key on a copy of the font named by the custom font file when it has no
// name).
GlyphDataRequest MakeRequest(GlyphDataLoader* loader, const Font& font, const GlyphCharacter& character) {
  GlyphDataRequest request;
  // An Engine fills the request itself, so that font name and key agree with its single loads.
  // Another loader gives just the key, and without a loader the bare code serves.
  if (Engine* engine = dynamic_cast<Engine*>(loader)) {
    engine->fillRequest(font, character, &request);
    return request;
  }
  request.font = font;
  request.key = loader != nullptr ? loader->getGlyphKey(font, character) : character.getCode();
  SetRequestCharacter(character, &request);
  request.stroke = font.getStroke();
  request.emoji = character.isEmoji() ? 1 : 0;
  return request;
}

// Makes a shared record for the cache. Character and font uid are overwritten with the asker's,
// because `from` may come from another size of the font.
vitrel::SmartPtr<GlyphMetricsPriv> NewMetrics(const GlyphMetrics& from, const Font& font,
                                              const GlyphCharacter& character) {
  vitrel::SmartPtr<GlyphMetricsPriv> record = vitrel::MakeSmart<GlyphMetricsPriv>();
  record->metrics = from;
  record->metrics.character = character;
  record->metrics.fontUid = font.getUid();
  record->computeUtf8Length();
  return record;
}

}  // namespace

// Tries the cache, then the loader's stored metrics, then one batch load for what is left. Served
// items come first in the results and loaded ones after, so the order of `items` is lost and
// resultPosition has to lead the caller back. An item that nobody answers gets no result.
void GlyphCache::lookUpMetricsDirect(GlyphDataLoader* loader, std::vector<GlyphMetricsBatchItem*>& items,
                                     std::vector<GlyphMetricsBatchResult>* results) {
  std::vector<GlyphMetricsBatchItem*> missing;
  std::vector<GlyphDataRequest> requests;
  for (GlyphMetricsBatchItem* item : items) {
    // Metrics are shared by the drawing modes and raster types, so both stay 0 in the key. The uid
    // is that of loadFont, the size really loaded, not the size asked for.
    const uint32_t key = GlyphCacheKey(item->loadFont.getUid(), 0, 0, item->character.getCode());
    vitrel::SmartPtr<GlyphMetricsPriv> found;
    {
      // The lock covers just the lookup: Engine's getStoredGlyphMetrics, called next, takes the
      // cache mutex itself.
      qtk::AutoLock lock(&mutex_);
      found = findMetricsLocked(key);
    }
    if (found == nullptr && loader != nullptr) {
      GlyphMetrics stored;
      if (loader->getStoredGlyphMetrics(item->loadFont, item->character, stored)) {
        found = NewMetrics(stored, item->loadFont, item->character);
        qtk::AutoLock lock(&mutex_);
        putMetricsLocked(key, found);
      }
    }
    if (found != nullptr) {
      results->push_back({found, item->resultPosition});
      continue;
    }
    // Both lists grow together, so request k belongs to missing[k]. Equal items that reach this
    // point are requested once each, since nothing loaded is cached until the loop has ended.
    missing.push_back(item);
    requests.push_back(MakeRequest(loader, item->loadFont, item->character));
    requests.back().position = static_cast<uint32_t>(requests.size() - 1);
  }
  if (requests.empty() || loader == nullptr) return;
  std::vector<GlyphMetrics> answers;
  {
    // Engine's batch load takes no lock of its own, so the mutex is held here over the load and
    // the puts. An answer whose index names no request is skipped.
    qtk::AutoLock lock(&mutex_);
    loader->loadGlyphMetricsBatch(requests, answers);
    for (const GlyphMetrics& answer : answers) {
      if (answer.index >= missing.size()) continue;
      GlyphMetricsBatchItem* item = missing[answer.index];
      vitrel::SmartPtr<GlyphMetricsPriv> record = NewMetrics(answer, item->loadFont, item->character);
      putMetricsLocked(GlyphCacheKey(item->loadFont.getUid(), 0, 0, item->character.getCode()), record);
      results->push_back({record, item->resultPosition});
    }
  }
  loader->storeGlyphMetricsBatch(requests, answers);
}

// Gets the raster at the section size, from which a glyph is then scaled down: from the cache, the
// loader's store or a batch of one. Null means there is nothing to scale, and the caller goes on
// to load the glyph at its own size.
vitrel::SmartPtr<GlyphRasterPriv> GlyphCache::rasterSectionBase(GlyphDataLoader* loader,
                                                                const GlyphRasterBatchInput& input, float sectionSize) {
  Font font = input.font;
  font.setSize(sectionSize);
  // Keyed by the resized font, so the base is shared by the sizes that round up to it: with
  // section 16, sizes 20 and 30 both use 32.
  const uint32_t key = GlyphCacheKey(font.getUid(), input.drawingMode, input.rasterType, input.character.getCode());
  {
    qtk::AutoLock lock(&mutex_);
    vitrel::SmartPtr<GlyphRasterPriv> cached = findRasterLocked(key);
    if (cached != nullptr) return cached;
  }
  if (loader == nullptr) return nullptr;
  // The request below points into this record without owning it; the local pointer keeps it alive
  // until the store at the end.
  vitrel::SmartPtr<GlyphMetricsPriv> metrics = getGlyphMetrics(font, input.character, loader, true);
  vitrel::SmartPtr<GlyphRasterPriv> base = vitrel::MakeSmart<GlyphRasterPriv>();
  GlyphDataRequest request = MakeRequest(loader, font, input.character);
  request.drawingMode = input.drawingMode;
  request.metrics = &metrics->metrics;
  request.distanceField = input.rasterType == kRasterTypeDistanceField ? 1 : 0;
  if (loader->getStoredGlyphRaster(request, input.character, input.drawingMode, input.rasterType, base.Get(), nullptr,
                                   0.0f)) {
    qtk::AutoLock lock(&mutex_);
    putRasterLocked(key, base);
    return base;
  }
  std::vector<GlyphDataRequest> requests(1, request);
  std::vector<GlyphRasterData> answers;
  loader->loadGlyphRasterBatch(requests, answers);
  if (answers.empty() || answers[0].bitmap == nullptr) return nullptr;
  base->raster = answers[0];
  base->raster.character = input.character;
  if (input.rasterType == kRasterTypeDistanceField && !input.character.isEmoji()) base->makeDistanceField();
  {
    qtk::AutoLock lock(&mutex_);
    putRasterLocked(key, base);
  }
  // The raw answer is replaced by the cached raster, so the proxy gets the distance field where
  // one was made.
  answers[0] = base->raster;
  loader->storeGlyphRasterBatch(requests, answers);
  return base;
}

// Appends one record per item in item order, provided each item is answered; a missing answer
// shortens `out` and shifts what follows, so callers compare the counts. Sizes below the limit are
// derived from the size-48 record: for size 24 it is scaled by 24 / 48 = 0.5.
void GlyphCache::getGlyphMetricsBatch(GlyphDataLoader* loader, std::vector<GlyphMetricsBatchItem>& items,
                                      std::vector<vitrel::SmartPtr<GlyphMetricsPriv>>& out) {
  if (!hasMetricsCache()) {
    for (GlyphMetricsBatchItem& item : items) out.push_back(getGlyphMetrics(item.font, item.character, loader, true));
    return;
  }
  std::vector<GlyphMetricsBatchItem*> scaled;
  std::vector<GlyphMetricsBatchItem*> direct;
  for (size_t i = 0; i < items.size(); ++i) {
    GlyphMetricsBatchItem& item = items[i];
    item.inputPosition = static_cast<uint32_t>(i);
    item.resultPosition = static_cast<uint32_t>(i);
    const float size = item.font.getSize();
    item.loadFont = item.font;
    // Emoji are loaded at their own size, size 48 needs no scaling, and a size that is not a
    // number fails the first comparison; these take the direct path.
    if (size < kScaledSizeLimit && !item.character.isEmoji() && !SameGlyphSize(size, kMetricsBaseSize)) {
      item.loadFont.setSize(kMetricsBaseSize);
      scaled.push_back(&item);
    } else {
      direct.push_back(&item);
    }
  }

  std::vector<GlyphMetricsBatchResult> results;
  // Scaled items: their own records first, then the size-48 records of the
  // misses, scaled.
  std::vector<GlyphMetricsBatchItem*> misses;
  for (GlyphMetricsBatchItem* item : scaled) {
    const uint32_t key = GlyphCacheKey(item->font.getUid(), 0, 0, item->character.getCode());
    vitrel::SmartPtr<GlyphMetricsPriv> found;
    {
      qtk::AutoLock lock(&mutex_);
      found = findMetricsLocked(key);
    }
    if (found != nullptr) {
      results.push_back({found, item->inputPosition});
    } else {
      misses.push_back(item);
    }
  }
  if (!misses.empty()) {
    std::vector<GlyphMetricsBatchResult> based;
    // resultPosition now counts within `misses`, and the lookup hands it back as the result's
    // inputPosition. If items 0 and 3 miss, they become 0 and 1, and result 1 leads through
    // misses[1] to item 3.
    for (size_t i = 0; i < misses.size(); ++i) misses[i]->resultPosition = static_cast<uint32_t>(i);
    lookUpMetricsDirect(loader, misses, &based);
    for (const GlyphMetricsBatchResult& b : based) {
      GlyphMetricsBatchItem* item = misses[b.inputPosition];
      // A copy, because the size-48 record is shared with the cache and scaling it in place would
      // spoil it for other sizes.
      GlyphMetrics m = b.metrics->metrics;
      m.scaleBy(item->font.getSize() / kMetricsBaseSize);
      vitrel::SmartPtr<GlyphMetricsPriv> record = NewMetrics(m, item->font, item->character);
      {
        qtk::AutoLock lock(&mutex_);
        putMetricsLocked(GlyphCacheKey(item->font.getUid(), 0, 0, item->character.getCode()), record);
      }
      results.push_back({record, item->inputPosition});
    }
  }
  lookUpMetricsDirect(loader, direct, &results);
  std::stable_sort(results.begin(), results.end(),
                   [](const GlyphMetricsBatchResult& a, const GlyphMetricsBatchResult& b) {
                     return a.inputPosition < b.inputPosition;
                   });
  for (GlyphMetricsBatchResult& r : results) out.push_back(std::move(r.metrics));
}

// Adds pairs of input and raster. Glyphs served from the cache or the loader's store come first
// and loaded ones after, so callers match by the input in the pair, not by position. An input
// whose load fails has no pair.
void GlyphCache::getGlyphRasterBatch(GlyphDataLoader* loader,
                                     const std::vector<vitrel::SmartPtr<GlyphRasterBatchInput>>& inputs,
                                     GlyphRasterBatchOutput& out) {
  std::vector<GlyphMetricsBatchItem> items(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    items[i].font = inputs[i]->font;
    items[i].character = inputs[i]->character;
  }
  // Has to outlive `requests`, whose metrics pointers lead into these records, up to the store at
  // the end.
  std::vector<vitrel::SmartPtr<GlyphMetricsPriv>> metrics;
  getGlyphMetricsBatch(loader, items, metrics);
  if (metrics.size() != inputs.size()) {
    // Some item had no answer: every input on its own.
    metrics.clear();
    for (const auto& input : inputs) metrics.push_back(getGlyphMetrics(input->font, input->character, loader, true));
  }

  std::vector<GlyphDataRequest> requests;
  std::vector<vitrel::SmartPtr<GlyphRasterBatchInput>> pending;
  const int32_t section = rasterFontSizeSection_;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const GlyphRasterBatchInput& input = *inputs[i];
    const uint32_t key =
        GlyphCacheKey(input.font.getUid(), input.drawingMode, input.rasterType, input.character.getCode());
    const bool emoji = input.character.isEmoji();
    vitrel::SmartPtr<GlyphRasterPriv> raster;
    GlyphDataRequest request = MakeRequest(loader, input.font, input.character);
    request.drawingMode = input.drawingMode;
    request.metrics = &metrics[i]->metrics;
    request.distanceField = input.rasterType == kRasterTypeDistanceField ? 1 : 0;
    if (hasRasterCache()) {
      {
        qtk::AutoLock lock(&mutex_);
        raster = findRasterLocked(key);
      }
      if (raster != nullptr) {
        out.emplace_back(inputs[i], raster);
        continue;
      }
      raster = vitrel::MakeSmart<GlyphRasterPriv>();
      float divisor = 1.0f;
      vitrel::SmartPtr<GlyphRasterPriv> base;
      if (section >= 1) {
        const float sectionSize = GlyphSectionSize(input.font.getSize(), section);
        // The scale handed over is size / divisor: size 20 with section 16 gives 32, and 20 / 32 =
        // 0.625. A size already on a section step, such as 32, gets no base and is not scaled.
        divisor = sectionSize;
        if (!emoji && !SameGlyphSize(sectionSize, input.font.getSize())) {
          base = rasterSectionBase(loader, input, sectionSize);
        }
      }
      if (loader != nullptr &&
          loader->getStoredGlyphRaster(request, input.character, input.drawingMode, input.rasterType, raster.Get(),
                                       base.Get(), input.font.getSize() / divisor)) {
        qtk::AutoLock lock(&mutex_);
        putRasterLocked(key, raster);
        out.emplace_back(inputs[i], raster);
        continue;
      }
    } else {
      raster = vitrel::MakeSmart<GlyphRasterPriv>();
      if (loader != nullptr && loader->getStoredGlyphRaster(request, input.character, input.drawingMode,
                                                            input.rasterType, raster.Get(), nullptr, 0.0f)) {
        out.emplace_back(inputs[i], raster);
        continue;
      }
    }
    request.raster = raster;
    request.cacheKey = key;
    // The position is the index in both `requests` and `pending`, which is how an answer finds its
    // request and its input again.
    request.position = static_cast<uint32_t>(requests.size());
    requests.push_back(request);
    pending.push_back(inputs[i]);
  }
  if (requests.empty() || loader == nullptr) return;

  std::vector<GlyphRasterData> answers;
  std::vector<GlyphDataRequest> storedRequests;
  std::vector<GlyphRasterData> stored;
  {
    qtk::AutoLock lock(&mutex_);
    loader->loadGlyphRasterBatch(requests, answers);
    for (const GlyphRasterData& answer : answers) {
      if (answer.index >= requests.size()) continue;
      GlyphDataRequest& request = requests[answer.index];
      const GlyphRasterBatchInput& input = *pending[answer.index];
      GlyphRasterPriv* raster = request.raster.Get();
      raster->raster = answer;
      raster->raster.character = input.character;
      raster->raster.drawingMode = answer.drawingMode;
      const bool emoji = input.character.isEmoji();
      if (input.rasterType == kRasterTypeDistanceField && !emoji) raster->makeDistanceField();
      putRasterLocked(request.cacheKey, request.raster);
      out.emplace_back(pending[answer.index], request.raster);
      // The proxy keeps what the single loads keep: no colour glyphs, and
      // distance fields where they were asked for.
      if (!emoji) {
        storedRequests.push_back(request);
        stored.push_back(raster->raster);
      }
    }
  }
  // Outside the lock, which Engine's store takes for itself.
  if (!storedRequests.empty()) loader->storeGlyphRasterBatch(storedRequests, stored);
}

// Loads into the proxy, at the base size, what it does not yet hold for the text; the glyph cache
// itself gets no records. Each UTF-16 unit up to the terminating 0 counts as a character of its
// own. Metrics and rasters are checked apart, so a glyph may need just one of them.
void Engine::preloadGlyphs(const uint16_t* units) {
  if (units == nullptr || !preload_ || glyphCache_ == nullptr) return;
  // The proxy is set and cleared under the cache mutex: hold it throughout.
  qtk::AutoLock lock(glyphCache_->mutex());
  FontLoaderProxy* proxy = proxy_;
  if (proxy == nullptr) return;
  Context context{this};
  const Font font(&context, GlyphCache::kMetricsBaseSize);
  std::vector<GlyphCharacter> characters;
  for (const uint16_t* u = units; *u != 0; ++u) characters.emplace_back(*u);
  std::vector<GlyphDataRequest> metricsRequests;
  std::vector<GlyphDataRequest> rasterRequests;
  for (const GlyphCharacter& character : characters) {
    GlyphDataRequest request;
    fillRequest(font, character, &request);
    request.distanceField = 1;
    if (!proxy->hasGlyphMetrics(request)) metricsRequests.push_back(request);
    if (!proxy->hasGlyphRaster(request)) rasterRequests.push_back(request);
  }
  if (!metricsRequests.empty()) {
    std::vector<GlyphMetrics> answers;
    loadGlyphMetricsBatch(metricsRequests, answers);
    proxy->putPreloadedGlyphMetrics(metricsRequests, answers);
  }
  // Rasters come second because their requests take their metrics from the proxy, which has just
  // received the newly loaded ones.
  if (!rasterRequests.empty()) {
    // Sized once and never grown, so the pointers put into the requests stay valid through the
    // load and the store.
    std::vector<GlyphMetrics> metrics(rasterRequests.size());
    for (size_t i = 0; i < rasterRequests.size(); ++i) {
      proxy->findGlyphMetrics(rasterRequests[i], metrics[i]);
      rasterRequests[i].metrics = &metrics[i];
    }
    std::vector<GlyphRasterData> answers;
    loadGlyphRasterBatch(rasterRequests, answers);
    proxy->putPreloadedGlyphRasters(rasterRequests, answers);
  }
}

}  // namespace glyph
