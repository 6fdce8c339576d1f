/*
 * Gives glyph bitmaps places in atlas pages and keeps pages, records and GPU textures in step. A
 * request looks its key up in a glyph map; on a miss the raster comes from the engine's glyph
 * cache and is packed into a permanent, temporary or colour page. New pixels reach the GPU when
 * uploadAll runs, and updateCache then flushes or recycles pages that filled up. Methods lock
 * mutex_ and call one another while holding it, so the mutex must allow the same thread to lock it
 * again. A self-check compares sampled records with the page bytes.
 */
#include "glyph/atlas/texture_cache.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "glyph/engine/glyph_cache.h"
#include "glyph/text/glyph_log.h"
#include "qtk/clock.h"
#include "render/system/texture.h"

namespace glyph {

namespace {

// Recycling and the self-check measure durations: the monotonic clock, so
// that a wall-clock step can neither stall nor hurry them.
int64_t NowMillis() { return qtk::MonotonicMillis(); }
// Whole seconds, rounded down: 1999 ms gives 1 and 2000 ms gives 2, so an interval measured with
// it can end up to almost a second early.
int64_t NowSeconds() { return qtk::MonotonicMillis() / 1000; }

// Text for the log lines; a character that yields no UTF-8 becomes an empty string, so c_str() on
// the result is always valid.
std::string Utf8Of(const GlyphCharacter& character) {
  std::unique_ptr<char[]> text = character.toUtf8();
  return text != nullptr ? std::string(text.get()) : std::string();
}

}  // namespace

// Both timers start at the time of construction, so the first recycle and the first self-check
// wait a full interval from here unless a flush resets the recycle timer.
TextureCache::TextureCache(Engine* engine) : engine_(engine), lastRecycle_(NowMillis()), lastCheck_(NowSeconds()) {
  GLYPH_LOGI(kGlyphLogTagRender, "[this=%p]create engine(%p),key(%d)\n", static_cast<void*>(this),
             static_cast<void*>(engine_), engineKey());
}

TextureCache::~TextureCache() {
  GLYPH_LOGI(kGlyphLogTagRender, "[this=%p]destroy engine(%p),key(%d)\n", static_cast<void*>(this),
             static_cast<void*>(engine_), engineKey());
  // Waits for a method still running on another thread. The lock is a local, so it is released
  // before the members, mutex_ among them, are destroyed.
  qtk::AutoLock lock(mutex_);
  pages_.clear();
  tempPages_.clear();
  colorPages_.clear();
  glyphs_.clear();
  colorGlyphs_.clear();
  checkInfos_.clear();
}

// Reads the creator and the trace recorder from param_, so init must have stored the parameters
// before a page is made. The caller picks an id other than 0, which stands for "not placed".
std::unique_ptr<TextureBuffer> TextureCache::makePage(uint16_t w, uint16_t h, PixelMode format, uint32_t id) {
  auto page = std::make_unique<TextureBuffer>(engine_, w, h, format, id, param_.traceRecorder);
  page->init(param_.pixelBufferCreator);
  return page;
}

bool TextureCache::init(const TextureParam& param, const CacheCheckConfig& check) {
  qtk::AutoLock lock(mutex_);
  GLYPH_LOGI(kGlyphLogTagRender,
             "[this=%p]TextureParam[pixelBufferCreator(%p),width(%u),height(%u),defTexCount(%u),maxTexCount(%u),"
             "recycleInternal(%u),format(%d),useTempCache(%d),clearTempCache(%d),recycleUpdateType(%d)],"
             "cacheCheckConfig[checkCache(%d),checkDB(%d),interval(%u)],engine(%p),key(%d)",
             static_cast<void*>(this), static_cast<void*>(param.pixelBufferCreator), param.width, param.height,
             param.defTexCount, param.maxTexCount, param.recycleInternal, param.format, param.useTempCache,
             param.clearTempCache, param.recycleUpdateType, check.checkCache, check.checkDB, check.interval,
             static_cast<void*>(engine_), engineKey());
  // Stored before the loop because makePage reads param_.
  param_ = param;
  checkConfig_ = check;
  if (param_.pixelBufferCreator != nullptr) {
    for (uint32_t i = 0; i < param_.maxTexCount; ++i) {
      // Permanent pages get the ids 1 to maxTexCount, one above their index, which leaves 0 free
      // for unplaced glyphs. Temporary and colour pages continue above maxTexCount.
      pages_.push_back(makePage(param_.width, param_.height, param_.format, i + 1));
    }
  }
  return true;
}

// Depends on the arguments alone, so callers compute it without holding the mutex. The same four
// values must go in at lookup and at insertion, or a glyph would be rasterized and placed again.
uint32_t TextureCache::glyphKey(const Font& font, const GlyphCharacter& character, uint8_t drawingMode,
                                RasterType rasterType) const {
  return GlyphCacheKey(font.getUid(), drawingMode, rasterType, character.getCode());
}

// Sets `key` even when it returns null for want of an engine or a glyph cache. The callers here
// pass a throwaway for it, since they already hold the key.
vitrel::SmartPtr<GlyphRasterPriv> TextureCache::getGlyphRaster(const Font& font, const GlyphCharacter& character,
                                                               uint8_t drawingMode, RasterType rasterType,
                                                               uint32_t& key) {
  key = glyphKey(font, character, drawingMode, rasterType);
  if (engine_ == nullptr || engine_->getGlyphCache() == nullptr) return nullptr;
  return engine_->getGlyphCache()->getGlyphRaster(font, character, drawingMode, rasterType, engine_, false);
}

// Notes where a glyph was handed out so that checkCacheValid can later test it. A sample is a copy
// of the position, so samples must be dropped whenever pages are reset or repacked; otherwise a
// glyph that moved would be reported as a mismatch.
void TextureCache::recordCheckInfo(const RasterInfo* info, uint32_t fontUid) {
  if (info == nullptr || (!checkConfig_.checkCache && !checkConfig_.checkDB)) return;
  RSCheckInfo sample{info->key, info->texId, info->x, info->y, fontUid};
  checkInfos_.emplace(info->texId, sample);
}

// Returns the record by copy, so the caller's `out` survives a later recycle as an object, though
// its position may then be out of date. False means that no bitmap could be had, and `out` is left
// untouched. True does not promise a place: when no page had room, `out.texId` is 0.
bool TextureCache::getTextureGlyph(const Font& font, const GlyphCharacter& character, uint8_t drawingMode,
                                   RasterType rasterType, PixelMode mode, RasterInfo& out) {
  (void)mode;
  const uint32_t key = glyphKey(font, character, drawingMode, rasterType);
  qtk::AutoLock lock(mutex_);
  RasterInfo* info = nullptr;
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) {
    info = it->second.get();
    // Saturates at 255 instead of wrapping to 0, which would make the most used glyph the first to
    // be dropped by recycleCache. The request that creates a record is not counted here.
    if (info->useCount != 255) ++info->useCount;
  } else {
    uint32_t ignored = 0;
    vitrel::SmartPtr<GlyphRasterPriv> raster = getGlyphRaster(font, character, drawingMode, rasterType, ignored);
    if (raster == nullptr || !raster->hasBitmap()) {
      GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed to get glyphRaster for %s,engine(%p),key(%d),cacheSize(%zu)\n",
                 static_cast<void*>(this), Utf8Of(character).c_str(), static_cast<void*>(engine_), engineKey(),
                 glyphs_.size());
      return false;
    }
    auto record = std::make_unique<RasterInfo>(raster);
    record->key = key;
    info = record.get();
    // The map takes the record before placement, and `info` keeps pointing to it because moving a
    // unique_ptr does not move the object. A record that finds no room stays in the map with texId
    // 0; later hits return it as it is, until a recycle tries to place it again or a flush removes
    // it.
    glyphs_[key] = std::move(record);
    const bool placed = fitBitmapInTexture(*info, true) != nullptr;
    const GlyphBitmap* bp = info->bitmap();
    if (placed) {
      GLYPH_LOGI(kGlyphLogTagRender,
                 "[this=%p]fit bitmap for %s:key(%u),x(%d),y(%d),texId(%d),w(%d),h(%d),engine(%p),key(%d),"
                 "cacheSize(%zu)\n",
                 static_cast<void*>(this), Utf8Of(character).c_str(), key, info->x, info->y, info->texId, bp->width(),
                 bp->height(), static_cast<void*>(engine_), engineKey(), glyphs_.size());
    } else {
      GLYPH_LOGE(kGlyphLogTagRender,
                 "[this=%p]fit bitmap failed for %s:key(%u),x(%d),y(%d),texId(%d),w(%d),h(%d),engine(%p),key(%d),"
                 "cacheSize(%zu)\n",
                 static_cast<void*>(this), Utf8Of(character).c_str(), key, info->x, info->y, info->texId, bp->width(),
                 bp->height(), static_cast<void*>(engine_), engineKey(), glyphs_.size());
    }
  }
  recordCheckInfo(info, font.getUid());
  out = *info;
  return true;
}

// The colour counterpart of getTextureGlyph, with its own map and pages. Colour glyphs are not
// sampled for the self-check, and neither flushLargeCaches nor recycleCache touches them, so their
// places stay put while other glyphs are repacked.
bool TextureCache::getColorTextureGlyph(const Font& font, const GlyphCharacter& character, uint8_t drawingMode,
                                        RasterType rasterType, PixelMode mode, RasterInfo& out) {
  (void)mode;
  const uint32_t key = glyphKey(font, character, drawingMode, rasterType);
  qtk::AutoLock lock(mutex_);
  auto it = colorGlyphs_.find(key);
  if (it != colorGlyphs_.end()) {
    RasterInfo* info = it->second.get();
    if (info->useCount != 255) ++info->useCount;
    out = *info;
    return true;
  }
  uint32_t ignored = 0;
  vitrel::SmartPtr<GlyphRasterPriv> raster = getGlyphRaster(font, character, drawingMode, rasterType, ignored);
  if (raster == nullptr || !raster->hasBitmap()) {
    GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed to get color glyphRaster for %s\n", static_cast<void*>(this),
               Utf8Of(character).c_str());
    return false;
  }
  auto record = std::make_unique<RasterInfo>(raster);
  record->key = key;
  RasterInfo* info = record.get();
  // As with plain glyphs, the record is kept and true is returned even if placement fails; texId 0
  // in `out` tells the caller.
  colorGlyphs_[key] = std::move(record);
  const bool placed = fitColorBitmapInTexture(*info) != nullptr;
  const GlyphBitmap* bp = info->bitmap();
  if (placed) {
    GLYPH_LOGI(kGlyphLogTagRender, "[this=%p]fit color bitmap for %s:key(%u),x(%d),y(%d),texId(%d),w(%d),h(%d)\n",
               static_cast<void*>(this), Utf8Of(character).c_str(), key, info->x, info->y, info->texId, bp->width(),
               bp->height());
  } else {
    GLYPH_LOGE(kGlyphLogTagRender,
               "[this=%p]fit color bitmap failed for %s:key(%u),x(%d),y(%d),texId(%d),w(%d),h(%d)\n",
               static_cast<void*>(this), Utf8Of(character).c_str(), key, info->x, info->y, info->texId, bp->width(),
               bp->height());
  }
  out = *info;
  return true;
}

// Takes the first page with room: permanent pages in order, then, if allowed, temporary pages,
// then a new temporary page. The returned page stays owned by the cache, and a temporary one is
// destroyed when updateCache clears temporary pages. Null means that nothing fitted and a recycle
// has been asked for.
TextureBuffer* TextureCache::fitBitmapInTexture(RasterInfo& info, bool allowTemp) {
  qtk::AutoLock lock(mutex_);
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i]->fitBitmap(info)) {
      // Pages past defTexCount are overflow space. With defTexCount 2 and maxTexCount 4, a glyph
      // landing on index 0 or 1 changes nothing, while index 2 or 3 asks for a recycle that
      // repacks into the default pages.
      if (i >= param_.defTexCount) recycleNeeded_ = true;
      return pages_[i].get();
    }
  }
  if (allowTemp && param_.useTempCache) {
    for (auto& page : tempPages_) {
      if (page->fitBitmap(info)) {
        recycleNeeded_ = true;
        return page.get();
      }
    }
    // Computed before the push, so size() is the index of the new page: with maxTexCount 4 and two
    // temporary pages, the id is 4 + 2 + 1 = 7.
    const uint32_t id = param_.maxTexCount + static_cast<uint32_t>(tempPages_.size()) + 1;
    tempPages_.push_back(makePage(param_.width, param_.height, param_.format, id));
    TextureBuffer* page = tempPages_.back().get();
    if (page->fitBitmap(info)) {
      recycleNeeded_ = true;
      return page;
    }
  }
  GLYPH_LOGE(kGlyphLogTagRender,
             "[this=%p]failed to fit bitmap for %s, buffer size %zu, tempBuffer size %zu, defTexCount %u, "
             "maxTexCount %d, useTempCache %d, clearTempCache %d, updateType %d \n",
             static_cast<void*>(this),
             info.glyphData != nullptr ? Utf8Of(info.glyphData->raster.character).c_str() : "", pages_.size(),
             tempPages_.size(), param_.defTexCount, param_.maxTexCount, param_.useTempCache, param_.clearTempCache,
             param_.recycleUpdateType);
  recycleNeeded_ = true;
  return nullptr;
}

// Colour pages are made on demand and have no count limit here. They are square RGBA pages of a
// fixed size, independent of the size and format in param_, and filling them never asks for a
// recycle.
TextureBuffer* TextureCache::fitColorBitmapInTexture(RasterInfo& info) {
  qtk::AutoLock lock(mutex_);
  for (auto& page : colorPages_) {
    if (page->fitBitmap(info)) return page.get();
  }
  const uint32_t id = param_.maxTexCount + static_cast<uint32_t>(colorPages_.size()) + kColorPageIdOffset;
  colorPages_.push_back(makePage(kColorPageSize, kColorPageSize, kPixelModeRgba, id));
  TextureBuffer* page = colorPages_.back().get();
  if (page->fitBitmap(info)) return page;
  GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed to fit color bitmap for %s, color tempBuffer size %zu\n",
             static_cast<void*>(this),
             info.glyphData != nullptr ? Utf8Of(info.glyphData->raster.character).c_str() : "", colorPages_.size());
  return nullptr;
}

// Searches all three groups of pages, colour included, and returns a pointer that the page still
// owns. Null stands for id 0, an id no page has, or a page without a pixel buffer.
PixelBuffer* TextureCache::getPixelBuffer(uint32_t texId) {
  if (texId == 0) return nullptr;
  qtk::AutoLock lock(mutex_);
  const size_t count = std::min<size_t>(pages_.size(), param_.maxTexCount);
  for (size_t i = 0; i < count; ++i) {
    if (pages_[i]->id() == texId) return pages_[i]->pixelBuffer();
  }
  for (auto& page : tempPages_) {
    if (page->id() == texId) return page->pixelBuffer();
  }
  for (auto& page : colorPages_) {
    if (page->id() == texId) return page->pixelBuffer();
  }
  return nullptr;
}

// Unlike getPixelBuffer, this leaves out colour pages: it serves the self-check, whose samples
// come from glyphs_ alone.
TextureBuffer* TextureCache::findTextureBuffer(uint32_t texId) {
  if (texId == 0) return nullptr;
  qtk::AutoLock lock(mutex_);
  for (auto& page : pages_) {
    if (page->id() == texId) return page.get();
  }
  for (auto& page : tempPages_) {
    if (page->id() == texId) return page.get();
  }
  return nullptr;
}

// Works in three steps: look up all inputs under the lock, rasterize the missing ones in one batch
// without it, then lock again to place them and write the results. Hits come first in `out` and
// newly rasterized glyphs after them, so callers must match results by `index` or `key`, not by
// position. Glyphs without a raster or a texture are left out.
void TextureCache::buildTextureGlyphs(const RasterInputParamList& in, RasterOutputParamList& out) {
  // Holds keys rather than record pointers, because another thread may flush or recycle the map
  // while the lock is released. The input pointers refer into `in`, which must not change during
  // the call.
  std::vector<std::pair<const RasterInputParam*, uint32_t>> found;  // input, glyph key
  std::vector<vitrel::SmartPtr<GlyphRasterBatchInput>> missing;
  std::vector<const RasterInputParam*> missingInputs;
  {
    qtk::AutoLock lock(mutex_);
    for (const RasterInputParam& item : in) {
      const uint32_t key = glyphKey(item.font, item.character, static_cast<uint8_t>(item.drawingMode),
                                    static_cast<RasterType>(item.rasterType));
      auto it = glyphs_.find(key);
      if (it != glyphs_.end()) {
        if (it->second->useCount != 255) ++it->second->useCount;
        found.emplace_back(&item, key);
      } else {
        auto input = vitrel::MakeSmart<GlyphRasterBatchInput>();
        input->font = item.font;
        input->drawingMode = static_cast<TextDrawingMode>(item.drawingMode);
        input->rasterType = static_cast<RasterType>(item.rasterType);
        input->character = item.character;
        // `missing` and `missingInputs` grow together, so the same index in both means the same
        // request. A glyph that occurs twice in `in` is listed twice.
        missing.push_back(input);
        missingInputs.push_back(&item);
      }
    }
  }
  GlyphRasterBatchOutput rasters;
  if (!missing.empty() && engine_ != nullptr && engine_->getGlyphCache() != nullptr) {
    // Runs without mutex_, so other threads can use the atlas while glyphs are rasterized.
    // Everything read from glyphs_ before this point has to be looked up again afterwards.
    engine_->getGlyphCache()->getGlyphRasterBatch(engine_, missing, rasters);
  }
  qtk::AutoLock lock(mutex_);
  for (size_t i = 0; i < missing.size(); ++i) {
    const vitrel::SmartPtr<GlyphRasterPriv>* raster = nullptr;
    for (const auto& answer : rasters) {
      // Answers are matched by the identity of the input object, so neither their order nor a gap
      // in them matters.
      if (answer.first.Get() == missing[i].Get()) {
        raster = &answer.second;
        break;
      }
    }
    const RasterInputParam* item = missingInputs[i];
    if (raster == nullptr || *raster == nullptr || !(*raster)->hasBitmap()) {
      GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed to get glyphRaster for %s\n", static_cast<void*>(this),
                 Utf8Of(item->character).c_str());
      continue;
    }
    const uint32_t key = glyphKey(item->font, item->character, static_cast<uint8_t>(item->drawingMode),
                                  static_cast<RasterType>(item->rasterType));
    // The key may be present by now: another thread may have added it while the lock was free, or
    // an earlier duplicate in this batch did. Placing it again would replace the record and waste
    // its space in the page.
    if (glyphs_.find(key) == glyphs_.end()) {
      auto record = std::make_unique<RasterInfo>(*raster);
      record->key = key;
      RasterInfo* info = record.get();
      glyphs_[key] = std::move(record);
      fitBitmapInTexture(*info, true);
    }
    found.emplace_back(item, key);
  }
  for (const auto& entry : found) {
    auto it = glyphs_.find(entry.second);
    // A hit from the first pass may have been dropped while the lock was free; it is then left out
    // of the results.
    if (it == glyphs_.end()) continue;
    const RasterInfo& info = *it->second;
    const RasterInputParam& item = *entry.first;
    recordCheckInfo(&info, item.font.getUid());
    PixelBuffer* buffer = getPixelBuffer(info.texId);
    vitrel::Texture* texture = buffer != nullptr ? buffer->getTexture() : nullptr;
    // An unplaced glyph has texId 0, for which getPixelBuffer returns null. Skipping it here also
    // keeps it from the divisions below, since texW and texH start at 0.
    if (texture == nullptr) {
      GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed to get texture texId %d\n", static_cast<void*>(this), info.texId);
      continue;
    }
    const GlyphBitmap* bp = info.bitmap();
    RasterOutputParam result;
    result.index = item.index;
    result.key = item.key;
    result.character = item.character;
    result.texture = texture;
    const float texW = static_cast<float>(info.texW);
    const float texH = static_cast<float>(info.texH);
    // Texture coordinates in the order top, left, bottom, right, with y before x. For a 32 x 16
    // bitmap at x 64, y 32 in a 256 x 256 texture they are 0.125, 0.25, 0.1875 and 0.375.
    result.texRect[0] = static_cast<float>(info.y) / texH;
    result.texRect[1] = static_cast<float>(info.x) / texW;
    result.texRect[2] = static_cast<float>(info.y + bp->height()) / texH;
    result.texRect[3] = static_cast<float>(info.x + bp->width()) / texW;
    result.userData = item.userData;
    result.texId = info.texId;
    memcpy(result.position, item.position, sizeof(result.position));
    memcpy(result.origin, item.origin, sizeof(result.origin));
    memcpy(result.size, item.size, sizeof(result.size));
    RasterFieldMargin(info, result.fieldMargin);
    out.push_back(std::move(result));
  }
}

// Returns true whatever the single uploads gave; a page whose upload failed or had to wait keeps
// its changed region, and uploadsPending reports it. Must run on the render thread, as
// cacheInTexture does.
bool TextureCache::uploadAll() {
  qtk::AutoLock lock(mutex_);
  // Opens the gate in updateCache, which recycles only if an upload pass has run since its last
  // turn.
  usedSinceUpdate_ = true;
  for (auto& page : pages_) page->cacheInTexture();
  for (auto& page : tempPages_) page->cacheInTexture();
  for (auto& page : colorPages_) page->cacheInTexture();
  return true;
}

bool TextureCache::uploadsPending() {
  qtk::AutoLock lock(mutex_);
  for (const auto* pages : {&pages_, &tempPages_, &colorPages_}) {
    for (const auto& page : *pages) {
      if (page->uploadPending()) return true;
    }
  }
  return false;
}

// Only sets a flag; the glyphs and pages stay usable until the next updateCache does the flush.
void TextureCache::requestFlush() {
  qtk::AutoLock lock(mutex_);
  flushRequested_ = true;
}

// Carries out a requested flush at once, but recycles only when an upload pass has run, a recycle
// is needed and the interval has passed. `changed` is set to true when places handed out earlier
// may no longer hold and is never set to false, so the caller must initialize it. The return value
// is always true.
bool TextureCache::updateCache(bool& changed) {
  qtk::AutoLock lock(mutex_);
  bool flushed = false;
  if (flushRequested_) {
    changed = true;
    flushLargeCaches();
    checkInfos_.clear();
    flushRequested_ = false;
    flushed = true;
  }
  if (!usedSinceUpdate_) return true;
  usedSinceUpdate_ = false;
  if (!recycleNeeded_ && !flushed) return true;
  if (!flushed) {
    const int64_t now = NowMillis();
    // With recycleInternal 1000 and a last recycle at 5000 ms, a call at 5600 ms leaves and one at
    // 6000 ms goes on. Leaving early keeps recycleNeeded_ set, so the request is taken up again
    // after a later upload pass.
    if (now - lastRecycle_ < param_.recycleInternal) return true;
    lastRecycle_ = now;
  } else {
    // Measures the next interval from the clock's zero, so a recycle needed soon after a flush is
    // normally not held back.
    lastRecycle_ = 0;
  }
  if (param_.clearTempCache) {
    changed = true;
    // Records may still name these pages, so glyphs_ must be emptied or repacked before the lock
    // is released: a flush has already emptied it, and otherwise recycleCache below rewrites every
    // place.
    tempPages_.clear();
  }
  if (flushed) return true;
  // The samples hold places from before the repacking and would fail the next self-check.
  checkInfos_.clear();
  recycleCache();
  changed = true;
  return true;
}

// Records and pages are emptied together: a record kept over a reset page would point at space
// that the next glyph may take. Temporary pages are reset but stay allocated, and colour glyphs
// are left alone.
void TextureCache::flushLargeCaches() {
  qtk::AutoLock lock(mutex_);
  GLYPH_LOGI(kGlyphLogTagRender, "[this=%p]cache size(%zu)", static_cast<void*>(this), glyphs_.size());
  glyphs_.clear();
  for (auto& page : pages_) page->reset();
  for (auto& page : tempPages_) page->reset();
}

// Drops the records of the given map only. The pages are not reset, so the space those glyphs took
// stays occupied.
void TextureCache::clearCache(GlyphMap& glyphs) {
  qtk::AutoLock lock(mutex_);
  GLYPH_LOGI(kGlyphLogTagRender, "[this=%p]cache size(%zu)", static_cast<void*>(this), glyphs.size());
  glyphs.clear();
}

// Resets the plain pages and packs the most used glyphs again from their kept bitmaps, without
// rasterizing. It calls fitBitmap on the pages directly, so no new page is made and recycleNeeded_
// is not raised again. Glyphs that are not kept are rasterized anew at their next request.
bool TextureCache::recycleCache() {
  qtk::AutoLock lock(mutex_);
  recycleNeeded_ = false;
  for (auto& page : pages_) page->reset();
  for (auto& page : tempPages_) page->reset();
  std::vector<std::unique_ptr<RasterInfo>> records;
  records.reserve(glyphs_.size());
  for (auto& entry : glyphs_) {
    entry.second->texId = 0;
    records.push_back(std::move(entry.second));
  }
  const size_t oldCount = records.size();
  glyphs_.clear();

  // The limits say how many pages from the front of each group may be refilled. Type 2 refills
  // none, so every glyph is dropped; type 1 refills half, rounded down, so defTexCount 3 gives 1
  // and defTexCount 1 gives 0; other values refill all default and temporary pages.
  size_t alphaLimit = param_.defTexCount;
  size_t tempLimit = tempPages_.size();
  if (param_.recycleUpdateType == 2) {
    alphaLimit = 0;
    tempLimit = 0;
  } else if (param_.recycleUpdateType == 1) {
    alphaLimit = param_.defTexCount / 2;
    tempLimit = tempPages_.size() / 2;
  }
  // defTexCount may exceed the number of pages, for instance when init got no creator and made
  // none; without this the loop below would index past the end.
  alphaLimit = std::min(alphaLimit, pages_.size());

  // Highest use first, so that when space runs out the least used glyphs are lost. Glyphs with
  // equal counts come in no fixed order.
  std::sort(records.begin(), records.end(),
            [](const std::unique_ptr<RasterInfo>& a, const std::unique_ptr<RasterInfo>& b) {
              return a->useCount > b->useCount;
            });
  bool failed = false;
  GlyphMap kept;
  for (auto& record : records) {
    // The first glyph that does not fit ends the packing, even if a smaller one after it would
    // still have found room.
    if (failed) continue;  // dropped with the vector
    const GlyphBitmap* bp = record->bitmap();
    if (bp == nullptr || !bp->hasData()) continue;
    record->x = 0;
    record->y = 0;
    record->texId = 0;
    // Old use counts for one step at most: counts of 9, 2 and 1 become 1, 1 and 0. A glyph that
    // was popular long ago thus cannot outrank those requested since.
    record->useCount = record->useCount >= 2 ? 1 : 0;
    bool placed = false;
    for (size_t i = 0; i < alphaLimit && !placed; ++i) placed = pages_[i]->fitBitmap(*record);
    for (size_t i = 0; i < tempLimit && !placed; ++i) placed = tempPages_[i]->fitBitmap(*record);
    if (!placed) {
      failed = true;
      continue;
    }
    const uint32_t key = record->key;
    kept[key] = std::move(record);
  }
  GLYPH_LOGI(kGlyphLogTagRender,
             "[this=%p]engine(%p),key(%d),cacheSize(%zu-%zu=%zu),texBufSize(%zu),tmpTexBufSize(%zu),texCount(%d),"
             "tmpTexCount(%d)",
             static_cast<void*>(this), static_cast<void*>(engine_), engineKey(), oldCount, kept.size(),
             oldCount - kept.size(), pages_.size(), tempPages_.size(), static_cast<int>(alphaLimit),
             static_cast<int>(tempLimit));
  glyphs_ = std::move(kept);
  return true;
}

// Tests the sampled places at most once per interval, in seconds, and empties the cache at the
// first bad one. True also means that checking is off, not yet due or had no samples. Samples that
// pass are kept and tested again next time.
bool TextureCache::checkCacheValid() {
  qtk::AutoLock lock(mutex_);
  if (!checkConfig_.checkCache && !checkConfig_.checkDB) return true;
  const int64_t now = NowSeconds();
  if (now - lastCheck_ < static_cast<int64_t>(checkConfig_.interval)) return true;
  lastCheck_ = now;
  if (checkInfos_.empty()) return true;
  GLYPH_LOGI(kGlyphLogTagRender, "[this=%p]check info size %zu", static_cast<void*>(this), checkInfos_.size());
  for (const auto& entry : checkInfos_) {
    const RSCheckInfo info = entry.second;
    bool found = false;
    bool dbOk = true;
    // The result is read from the two flags, not from the return value. Early failures write
    // neither flag, so they must start as found = false and dbOk = true.
    checkRSValid(info, found, dbOk);
    // A mismatch with a new raster puts the engine's glyph caches in doubt too, so they are
    // cleared as well; a bad place or bad page bytes below costs only this cache its content.
    if (!dbOk) {
      GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed dbCheck cache size %zu checkinfo[%u,%u,%u,%u,%u]",
                 static_cast<void*>(this), glyphs_.size(), info.key, info.texId, info.x, info.y, info.fontUid);
      flushLargeCaches();
      checkInfos_.clear();
      if (engine_ != nullptr) engine_->clearGlyphCaches();
      return false;
    }
    if (!found) {
      GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed find key cache size %zu checkinfo[%u,%u,%u,%u,%u]",
                 static_cast<void*>(this), glyphs_.size(), info.key, info.texId, info.x, info.y, info.fontUid);
      flushLargeCaches();
      checkInfos_.clear();
      return false;
    }
  }
  return true;
}

// Checks in order that the record exists, still has the sampled place, and that the page's bytes
// in CPU memory equal the bitmap; the texture on the GPU is not read. Only then is `found` set.
// With checkDB on, the glyph is also rasterized from its font uid and compared with the stored
// bitmap.
bool TextureCache::checkRSValid(const RSCheckInfo& info, bool& found, bool& dbOk) {
  qtk::AutoLock lock(mutex_);
  const size_t n = glyphs_.size();
  GLYPH_LOGI(kGlyphLogTagRender, "[this=%p]cache size %zu checkinfo[%u,%u,%u,%u,%u]", static_cast<void*>(this), n,
             info.key, info.texId, info.x, info.y, info.fontUid);
  auto it = glyphs_.find(info.key);
  if (it == glyphs_.end()) {
    GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed find key cache size %zu checkinfo[%u,%u,%u,%u,%u]",
               static_cast<void*>(this), n, info.key, info.texId, info.x, info.y, info.fontUid);
    return false;
  }
  RasterInfo* record = it->second.get();
  const GlyphBitmap* bp = record != nullptr ? record->bitmap() : nullptr;
  if (bp == nullptr) {
    GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed rasterInfo is invalid cache size %zu checkinfo[%u,%u,%u,%u,%u]",
               static_cast<void*>(this), n, info.key, info.texId, info.x, info.y, info.fontUid);
    return false;
  }
  if (record->texId != info.texId || record->x != info.x || record->y != info.y) {
    GLYPH_LOGE(kGlyphLogTagRender,
               "[this=%p]failed checkInfo param mismatch cache size %zu raster[%u,%u,%u] checkinfo[%u,%u,%u,%u,%u]",
               static_cast<void*>(this), n, record->texId, record->x, record->y, info.key, info.texId, info.x, info.y,
               info.fontUid);
    return false;
  }
  TextureBuffer* page = findTextureBuffer(info.texId);
  if (page == nullptr) {
    GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed textureBuffer is empty cache size %zu checkinfo[%u,%u,%u,%u,%u]",
               static_cast<void*>(this), n, info.key, info.texId, info.x, info.y, info.fontUid);
    return false;
  }
  const std::string text = Utf8Of(record->glyphData->raster.character);
  GLYPH_LOGI(kGlyphLogTagRender, "[this=%p]checkInfo cache size %zu checkinfo[%s,%u,%u,%u,%u,%u]",
             static_cast<void*>(this), n, text.c_str(), info.key, info.texId, info.x, info.y, info.fontUid);
  // The page holds the bitmap in its own format: the expected bytes are the
  // bitmap's when the modes agree, else the raster's converted copy.
  const uint8_t* expected = bp->data();
  size_t expectedSize = bp->size();
  const size_t b = static_cast<size_t>(bytesPerPixel(page->format()));
  // The converted copy is shared with the engine's other texture caches:
  // made and read under the raster cache's mutex.
  std::unique_ptr<qtk::AutoLock> rasterLock;
  // The lock sits in a unique_ptr declared outside this block so that it lasts until the method
  // returns and covers the compare below. It is taken while mutex_ is held, so code holding the
  // raster cache's mutex must not wait for mutex_.
  if (bp->pixelMode() != page->format()) {
    if (engine_ != nullptr && engine_->getGlyphCache() != nullptr) {
      rasterLock = std::make_unique<qtk::AutoLock>(engine_->getGlyphCache()->mutex());
    }
    GlyphRasterPriv* raster = record->glyphData.Get();
    if (raster->convertedMode != page->format() || raster->converted == nullptr) raster->convertTo(page->format());
    expected = raster->converted.get();
    expectedSize = raster->convertedSize;
  }
  // A 10 x 12 bitmap at 4 bytes a pixel needs 480 bytes. The size test below keeps the compare
  // from reading past the end of the expected data.
  const size_t rectBytes = static_cast<size_t>(bp->width()) * bp->height() * b;
  if (expected == nullptr || expectedSize < rectBytes) {
    GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed bp invalid cache size %zu checkinfo[%s,%u,%u,%u,%u,%u]",
               static_cast<void*>(this), n, text.c_str(), info.key, info.texId, info.x, info.y, info.fontUid);
    return false;
  }
  // The bitmap must end inside the page: at x 250, a width of 10 reaches 260 and fails on a page
  // 256 wide.
  if (page->width() < info.x + bp->width() || page->height() < info.y + bp->height()) {
    GLYPH_LOGE(kGlyphLogTagRender,
               "[this=%p]failed bp param invalid cache size %zu checkinfo[%s,%u,%u,%u,%u,%u] bp[%u,%u] tb[%u,%u]",
               static_cast<void*>(this), n, text.c_str(), info.key, info.texId, info.x, info.y, info.fontUid,
               bp->width(), bp->height(), page->width(), page->height());
    return false;
  }
  std::vector<uint8_t> readBack(rectBytes);
  if (!page->getBitmapBuf(readBack.data(), info.x, info.y, bp->width(), bp->height())) {
    GLYPH_LOGE(kGlyphLogTagRender,
               "[this=%p]failed getBitmapBuf cache size %zu checkinfo[%s,%u,%u,%u,%u,%u] bp[%u,%u] tb[%u, %u]",
               static_cast<void*>(this), n, text.c_str(), info.key, info.texId, info.x, info.y, info.fontUid,
               bp->width(), bp->height(), page->width(), page->height());
    return false;
  }
  if (rectBytes > 0 && memcmp(readBack.data(), expected, rectBytes) != 0) {
    GLYPH_LOGE(kGlyphLogTagRender,
               "[this=%p]failed compare buf cache size %zu checkinfo[%s,%u,%u,%u,%u,%u] bp[%u,%u] tb[%u,%u]",
               static_cast<void*>(this), n, text.c_str(), info.key, info.texId, info.x, info.y, info.fontUid,
               bp->width(), bp->height(), page->width(), page->height());
    return false;
  }
  // From here on a failure is no longer about the place or the page, and the caller tells the two
  // cases apart by this flag.
  found = true;
  if (!checkConfig_.checkDB) {
    GLYPH_LOGI(kGlyphLogTagRender,
               "[this=%p]check ret %d cache size %zu checkinfo[%s,%u,%u,%u,%u,%u] bp[%u,%u] tb[%u,%u]",
               static_cast<void*>(this), 1, n, text.c_str(), info.key, info.texId, info.x, info.y, info.fontUid,
               bp->width(), bp->height(), page->width(), page->height());
    return true;
  }
  // Set to false in advance so that each failing return below reports a raster mismatch; only the
  // end of the method sets it back to true.
  dbOk = false;
  // Declared before the font, which is given its address, so it is also destroyed after it.
  Context context{engine_};
  Font font(&context, info.fontUid);
  GLYPH_LOGI(kGlyphLogTagRender,
             "[this=%p]check cache size %zu checkinfo[%s,%u,%u,%u,%u,%u] bp[%u,%u] tb[%u,%u] "
             "font[name(%s),style(%u),size(%f),stroke(%f),uid(%u)]",
             static_cast<void*>(this), n, text.c_str(), info.key, info.texId, info.x, info.y, info.fontUid, bp->width(),
             bp->height(), page->width(), page->height(), font.getName().c_str(), font.getFaceWord().word,
             font.getSize(), font.getStroke(), font.getUid());
  const GlyphRasterData& stored = record->glyphData->raster;
  vitrel::SmartPtr<GlyphRasterPriv> fresh;
  if (engine_ != nullptr && engine_->getGlyphCache() != nullptr) {
    fresh = engine_->getGlyphCache()->getGlyphRaster(font, stored.character,
                                                     static_cast<TextDrawingMode>(stored.drawingMode),
                                                     static_cast<RasterType>(stored.rasterType), engine_, true);
  }
  if (fresh == nullptr) {
    GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed get raster cache size %zu checkinfo[%s,%u,%u,%u,%u,%u]",
               static_cast<void*>(this), n, text.c_str(), info.key, info.texId, info.x, info.y, info.fontUid);
    return false;
  }
  const GlyphBitmap* nbp = fresh->raster.bitmap.Get();
  if (nbp == nullptr || !nbp->hasData()) {
    GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed newbp empty cache size %zu checkinfo[%s,%u,%u,%u,%u,%u]",
               static_cast<void*>(this), n, text.c_str(), info.key, info.texId, info.x, info.y, info.fontUid);
    return false;
  }
  // Sizes are compared before the bytes, and the || stops at the first difference, so memcmp never
  // reads beyond the new bitmap.
  if (nbp->size() != bp->size() || nbp->width() != bp->width() || nbp->height() != bp->height() ||
      nbp->pixelMode() != bp->pixelMode() || memcmp(nbp->data(), bp->data(), bp->size()) != 0) {
    GLYPH_LOGE(kGlyphLogTagRender,
               "[this=%p]failed bp mismatich empty cache size %zu checkinfo[%s,%u,%u,%u,%u,%u] bp[%u,%u,%u,%d] "
               "newbp[%u,%u,%u,%d]",
               static_cast<void*>(this), n, text.c_str(), info.key, info.texId, info.x, info.y, info.fontUid,
               bp->size(), bp->width(), bp->height(), bp->pixelMode(), nbp->size(), nbp->width(), nbp->height(),
               nbp->pixelMode());
    return false;
  }
  dbOk = true;
  return true;
}

// Counts plain glyphs, including those that found no place; colour glyphs have their own count.
size_t TextureCache::glyphCount() {
  qtk::AutoLock lock(mutex_);
  return glyphs_.size();
}
size_t TextureCache::colorGlyphCount() {
  qtk::AutoLock lock(mutex_);
  return colorGlyphs_.size();
}
size_t TextureCache::pageCount() {
  qtk::AutoLock lock(mutex_);
  return pages_.size();
}
size_t TextureCache::tempPageCount() {
  qtk::AutoLock lock(mutex_);
  return tempPages_.size();
}
size_t TextureCache::colorPageCount() {
  qtk::AutoLock lock(mutex_);
  return colorPages_.size();
}
bool TextureCache::recycleNeeded() {
  qtk::AutoLock lock(mutex_);
  return recycleNeeded_;
}
// Looks at permanent pages only and returns null past the end. The page stays owned by the cache,
// and the lock no longer protects it once this returns.
TextureBuffer* TextureCache::page(size_t index) {
  qtk::AutoLock lock(mutex_);
  return index < pages_.size() ? pages_[index].get() : nullptr;
}

}  // namespace glyph
