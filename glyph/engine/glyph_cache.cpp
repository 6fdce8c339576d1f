/*
 * Answers glyph look-ups from two LRU caches and turns to the data loader on a miss. A raster
 * look-up first fetches the glyph's metrics, because the loader is given them along with the
 * request. Both kinds of look-up may call themselves once more for a reference size and derive the
 * wanted size from that record. Failed loads also become records and are cached, so a missing
 * glyph is not loaded again on each request. Without init, or with counts below 2, the look-ups
 * still work but go to the loader each time.
 */
#include "glyph/engine/glyph_cache.h"

#include <math.h>
#include <stdio.h>

#include "glyph/engine/glyph_cache_sizes.h"
#include "glyph/text/glyph_dump.h"
#include "glyph/text/glyph_log.h"

namespace glyph {

namespace {

// A raster whose load failed: no bitmap, but it still names its glyph.
void MarkFailed(GlyphRasterPriv* raster, const GlyphCharacter& character, TextDrawingMode drawingMode) {
  raster->raster.bitmap = nullptr;
  raster->raster.character = character;
  raster->raster.drawingMode = drawingMode;
}

}  // namespace

GlyphCache::GlyphCache(Engine* engine) : engine_(engine) {}

GlyphCache::~GlyphCache() = default;

void GlyphCache::init(int32_t rasterCacheCount, int32_t metricsCacheCount, int32_t rasterFontSizeSection) {
  qtk::AutoLock lock(&mutex_);
  // Dropped first, so that a count below 2 leaves no cache behind from an earlier init. Records
  // already handed out are reference counted and survive this.
  rasterCache_.reset();
  metricsCache_.reset();
  if (rasterCacheCount >= 2) rasterCache_ = std::make_unique<LRUCache<uint32_t, GlyphRasterPriv>>(rasterCacheCount);
  if (metricsCacheCount >= 2) {
    metricsCache_ = std::make_unique<LRUCache<uint32_t, GlyphMetricsPriv>>(metricsCacheCount);
  }
  // Values below 1 switch section sizes off; getGlyphRaster then loads rasters without a base.
  rasterFontSizeSection_ = rasterFontSizeSection;
  initialised_ = true;
  GLYPH_LOGI(kGlyphLogTagLayout, "[this=%p]engine(%p),rastercache(%p),metricscache(%p)", static_cast<void*>(this),
             static_cast<void*>(engine_), static_cast<void*>(rasterCache_.get()),
             static_cast<void*>(metricsCache_.get()));
}

// The section size and the face table are left as they were. Look-ups made after this still
// answer, uncached, until init runs again.
void GlyphCache::clear() {
  qtk::AutoLock lock(&mutex_);
  rasterCache_.reset();
  metricsCache_.reset();
  initialised_ = false;
}

void GlyphCache::emptyCaches() {
  qtk::AutoLock lock(&mutex_);
  if (rasterCache_ != nullptr) rasterCache_->clear();
  if (metricsCache_ != nullptr) metricsCache_->clear();
}

// Null means either a miss or no cache at all; callers cannot tell the two apart.
vitrel::SmartPtr<GlyphMetricsPriv> GlyphCache::findMetricsLocked(uint32_t key) {
  return metricsCache_ != nullptr ? metricsCache_->get(key) : nullptr;
}

// Without a cache the record is silently dropped, so a later find may miss what was just put.
void GlyphCache::putMetricsLocked(uint32_t key, const vitrel::SmartPtr<GlyphMetricsPriv>& metrics) {
  if (metricsCache_ != nullptr) metricsCache_->put(key, metrics);
}

vitrel::SmartPtr<GlyphRasterPriv> GlyphCache::findRasterLocked(uint32_t key) {
  return rasterCache_ != nullptr ? rasterCache_->get(key) : nullptr;
}

void GlyphCache::putRasterLocked(uint32_t key, const vitrel::SmartPtr<GlyphRasterPriv>& raster) {
  if (rasterCache_ != nullptr) rasterCache_->put(key, raster);
}

vitrel::SmartPtr<GlyphMetricsPriv> GlyphCache::getGlyphMetrics(const Font& font, const GlyphCharacter& character,
                                                               GlyphDataLoader* loader, bool scaled) {
  // Has to be recursive: this method calls itself for the base size, and getGlyphRaster calls it
  // with the mutex already held.
  qtk::AutoLock lock(&mutex_);
  vitrel::SmartPtr<GlyphMetricsPriv> metrics;
  if (metricsCache_ != nullptr) {
    // Drawing mode and raster type are zero because metrics do not depend on them.
    // visitGlyphMetrics builds the same key for its direct hits, so the two must change together.
    // `scaled` is not part of the key: a cached record is answered whichever way it was produced.
    const uint32_t key = GlyphCacheKey(font.getUid(), 0, 0, character.getCode());
    if (dumpGlyphs()) {
      Font named = font;
      const FontMetrics& fm = named.getFontMetrics();
      GLYPH_LOGI(kGlyphLogTagLayout,
                 "[this=%p]%s key %u font:[name(%s),style(%u),size(%.2f),stroke(%.2f),uid(%u)] "
                 "fontMetrics:[at(%f),dt(%f),ld(%f),ht(%f)],loader(%p),scale(%d),engine(%p),key(%d)",
                 static_cast<void*>(this), character.toUtf8().get(), key, font.getName().c_str(),
                 font.getFaceWord().word, font.getSize(), font.getStroke(), font.getUid(), fm.at, fm.dt, fm.ld, fm.ht,
                 static_cast<void*>(loader), scaled ? 1 : 0, static_cast<void*>(engine_), engineKey());
    }
    metrics = metricsCache_->get(key);
    if (metrics != nullptr) return metrics;
    metrics = vitrel::MakeSmart<GlyphMetricsPriv>();
    // The loader receives size / divisor. An emoji of size 24 looked up as scaled gets 24 / 48 =
    // 0.5, while a font of size 200 keeps divisor 1 and passes 200.
    float divisor = 1.0f;
    vitrel::SmartPtr<GlyphMetricsPriv> base;
    if (scaled && font.getSize() < kScaledSizeLimit) {
      divisor = kMetricsBaseSize;
      // Emoji are loaded at their own size, and a font already at 48 would only look up its own
      // record.
      if (!character.isEmoji() && !SameGlyphSize(font.getSize(), kMetricsBaseSize)) {
        Font baseFont = font;
        baseFont.setSize(kMetricsBaseSize);
        // Passing false for `scaled` ends the recursion after this one step.
        base = getGlyphMetrics(baseFont, character, loader, false);
      }
    }
    if (base != nullptr) {
      // Scales a copy, since the base record is shared through the cache and must stay at size 48.
      // At size 24 the factor is 0.5. The base is non-null even if its load failed, in which case
      // the loader is not asked again for this size.
      metrics->metrics = base->metrics;
      metrics->metrics.scaleBy(font.getSize() / kMetricsBaseSize);
      // The copy still carries the font uid of the size-48 font, so both identifying fields are
      // set again.
      metrics->metrics.character = character;
      metrics->metrics.fontUid = font.getUid();
    } else if (loader == nullptr ||
               !loader->getGlyphMetrics(font, character, nullptr, font.getSize() / divisor, metrics->metrics)) {
      metrics->metrics.character = character;
      metrics->metrics.fontUid = font.getUid();
    }
    metrics->computeUtf8Length();
    // The mutex has been held since the null check at the top, so no other thread's init or clear
    // can have removed the cache during the load.
    metricsCache_->put(key, metrics);
  } else {
    // With nowhere to keep a base record, each size is loaded directly, and the loader gets 0 as
    // the ratio.
    metrics = vitrel::MakeSmart<GlyphMetricsPriv>();
    if (loader == nullptr || !loader->getGlyphMetrics(font, character, nullptr, 0.0f, metrics->metrics)) {
      metrics->metrics.character = character;
      metrics->metrics.fontUid = font.getUid();
    }
    metrics->computeUtf8Length();
  }
  if (dumpGlyphs()) {
    const GlyphMetrics& m = metrics->metrics;
    GLYPH_LOGI(kGlyphLogTagLayout,
               "[this=%p]%s metrics:[w(%.2f),h(%.2f),l(%.2f),t(%.2f),ad(%.2f),ld(%.2f)] loader(%p),engine(%p),key(%d)",
               static_cast<void*>(this), character.toUtf8().get(), m.w, m.h, m.l, m.t, m.ad, m.ld,
               static_cast<void*>(loader), static_cast<void*>(engine_), engineKey());
  }
  return metrics;
}

void GlyphCache::copyGlyphMetrics(const Font& font, const GlyphCharacter& character, GlyphDataLoader* loader,
                                  GlyphMetrics& out) {
  // Runs as a batch of one. The copy is made inside the visitor because the reference it receives
  // may point into the cache and is only good during the call.
  visitGlyphMetrics(font, &character, 1, loader, [&out](size_t, const GlyphMetrics& metrics) { out = metrics; });
}

void GlyphCache::dumpRaster(uint32_t key, TextDrawingMode drawingMode, RasterType rasterType, const Font& font,
                            const GlyphRasterPriv& raster) {
  if (!dumpGlyphs() || !raster.hasBitmap()) return;
  char name[96];
  // At most 56 bytes: 11 characters for the signed number, 40 for four unsigned ones, four dashes
  // and the terminator.
  snprintf(name, sizeof(name), "%d-%u-%u-%u-%u", engineKey(), key, static_cast<unsigned>(drawingMode),
           static_cast<unsigned>(rasterType), font.getUid());
  UtilsPriv::saveGlyphCharacter(raster.raster.bitmap.Get(), name, raster.raster.character.toUtf8().get());
}

void GlyphCache::logRasterResult(const GlyphCharacter& character, const GlyphRasterPriv& raster,
                                 GlyphDataLoader* loader, bool forceLoad) {
  // Successes are logged only while dumping is on, failures regardless.
  if (raster.hasBitmap()) {
    if (!dumpGlyphs()) return;
    const GlyphBitmap& bitmap = *raster.raster.bitmap;
    GLYPH_LOGI(kGlyphLogTagCache,
               "[this=%p]raster: %s [mode(%d),type(%d),bp:[w(%u),h(%u),size(%u),pixelMode(%u)]] "
               "loader(%p),engine(%p),key(%d)\n",
               static_cast<void*>(this), character.toUtf8().get(), raster.raster.drawingMode, raster.raster.rasterType,
               static_cast<unsigned>(bitmap.width()), static_cast<unsigned>(bitmap.height()),
               static_cast<unsigned>(bitmap.size()), static_cast<unsigned>(bitmap.pixelMode()),
               static_cast<void*>(loader), static_cast<void*>(engine_), engineKey());
    return;
  }
  // A blank (a space, a no-break or ideographic space, a tab) has no ink:
  // no raster is its right answer.
  const uint16_t unit = character.firstUnit();
  // The count check keeps longer sequences that merely begin with a space from passing as blanks;
  // their failure is logged as an error.
  if (character.count() == 1 && (unit == 0x20 || unit == 0xA0 || unit == 0x3000 || unit == 0x09)) {
    GLYPH_LOGI(kGlyphLogTagCache, "[this=%p]failed to get glyphRaster for %s forceLoad %d\n", static_cast<void*>(this),
               character.toUtf8().get(), forceLoad ? 1 : 0);
    return;
  }
  GLYPH_LOGE(kGlyphLogTagCache, "[this=%p]failed to get glyphRaster for %s forceLoad %d\n", static_cast<void*>(this),
             character.toUtf8().get(), forceLoad ? 1 : 0);
}

vitrel::SmartPtr<GlyphRasterPriv> GlyphCache::getGlyphRaster(const Font& font, const GlyphCharacter& character,
                                                             TextDrawingMode drawingMode, RasterType rasterType,
                                                             GlyphDataLoader* loader, bool forceLoad) {
  qtk::AutoLock lock(&mutex_);
  vitrel::SmartPtr<GlyphRasterPriv> raster;
  const bool logLookups = dumpGlyphs();
  // Filled only for the log lines; the look-up itself does not use it.
  FontMetrics fm;
  if (logLookups) {
    Font named = font;
    fm = named.getFontMetrics();
  }
  if (!forceLoad && rasterCache_ != nullptr) {
    // Mode and type are part of the key, so one character drawn in two modes takes two entries.
    const uint32_t key = GlyphCacheKey(font.getUid(), drawingMode, rasterType, character.getCode());
    if (logLookups) {
      GLYPH_LOGI(kGlyphLogTagLayout,
                 "[this=%p]%s key %u font:[name(%s),style(%u),size(%.2f),stroke(%.2f),uid(%u)] "
                 "fontMetrics:[at(%f),dt(%f),ld(%f),ht(%f)],drawingMode(%u),rasterType(%u),loader(%p),engine(%p),"
                 "key(%d)",
                 static_cast<void*>(this), character.toUtf8().get(), key, font.getName().c_str(),
                 font.getFaceWord().word, font.getSize(), font.getStroke(), font.getUid(), fm.at, fm.dt, fm.ld, fm.ht,
                 static_cast<unsigned>(drawingMode), static_cast<unsigned>(rasterType), static_cast<void*>(loader),
                 static_cast<void*>(engine_), engineKey());
    }
    raster = rasterCache_->get(key);
    if (raster == nullptr) {
      raster = vitrel::MakeSmart<GlyphRasterPriv>();
      // This reference keeps the metrics alive until the loader call below, even if the nested
      // base look-up evicts them from the cache.
      vitrel::SmartPtr<GlyphMetricsPriv> metrics = getGlyphMetrics(font, character, loader, true);
      float divisor = 1.0f;
      vitrel::SmartPtr<GlyphRasterPriv> base;
      if (rasterFontSizeSection_ >= 1) {
        const float sectionSize = GlyphSectionSize(font.getSize(), rasterFontSizeSection_);
        // Makes the ratio given to the loader relative to the section size: a font of 20 with a
        // section size of 32 passes 20 / 32 = 0.625.
        divisor = sectionSize;
        // The nested call runs this same branch with no flag to stop it. The recursion ends only
        // because GlyphSectionSize gives a section size back unchanged, a property it has to keep.
        if (!character.isEmoji() && !SameGlyphSize(sectionSize, font.getSize())) {
          Font baseFont = font;
          baseFont.setSize(sectionSize);
          base = getGlyphRaster(baseFont, character, drawingMode, rasterType, loader, false);
        }
      }
      // `base` is null for emoji, for sizes equal to their section size and when sections are off.
      // It can also be a raster without a bitmap, if the base itself failed to load.
      if (loader == nullptr || !loader->getGlyphRaster(font, character, &metrics->metrics, drawingMode, rasterType,
                                                       raster.Get(), base.Get(), font.getSize() / divisor, false)) {
        MarkFailed(raster.Get(), character, drawingMode);
      }
      dumpRaster(key, drawingMode, rasterType, font, *raster);
      // Failures are stored too, and stay until they are evicted or the cache is emptied. A later
      // forced load gets past such an entry but does not replace it.
      rasterCache_->put(key, raster);
    }
  } else {
    if (logLookups) {
      GLYPH_LOGI(kGlyphLogTagLayout,
                 "[this=%p]%s font:[name(%s),style(%u),size(%.2f),stroke(%.2f),uid(%u)] "
                 "fontMetrics:[at(%f),dt(%f),ld(%f),ht(%f)],drawingMode(%u),rasterType(%u),loader(%p),engine(%p),"
                 "key(%d)",
                 static_cast<void*>(this), character.toUtf8().get(), font.getName().c_str(), font.getFaceWord().word,
                 font.getSize(), font.getStroke(), font.getUid(), fm.at, fm.dt, fm.ld, fm.ht,
                 static_cast<unsigned>(drawingMode), static_cast<unsigned>(rasterType), static_cast<void*>(loader),
                 static_cast<void*>(engine_), engineKey());
    }
    raster = vitrel::MakeSmart<GlyphRasterPriv>();
    // forceLoad concerns the raster alone; the metrics still come from their cache if there is
    // one.
    vitrel::SmartPtr<GlyphMetricsPriv> metrics = getGlyphMetrics(font, character, loader, true);
    // No base and a ratio of 0: sections are not used here, even when a section size is set.
    if (loader == nullptr || !loader->getGlyphRaster(font, character, &metrics->metrics, drawingMode, rasterType,
                                                     raster.Get(), nullptr, 0.0f, forceLoad)) {
      MarkFailed(raster.Get(), character, drawingMode);
    }
    dumpRaster(GlyphCacheKey(font.getUid(), drawingMode, rasterType, character.getCode()), drawingMode, rasterType,
               font, *raster);
  }
  // Runs for cache hits as well, so a cached failure is logged again at each look-up.
  logRasterResult(character, *raster, loader, forceLoad);
  return raster;
}

}  // namespace glyph
