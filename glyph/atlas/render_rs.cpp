/*
 * Turns laid-out glyphs into textured quads, grouped by the atlas page that holds their bitmaps.
 * Most build calls fill a BuildParams and run buildRange, which asks the cache where a glyph lies,
 * finds the page's texture and lets fillQuad compute the layout and texture rectangles. The
 * GlyphData overload has a loop of its own, and buildRaster handles a single glyph with the
 * caller's font. The cache is made once by initCache, which must run before anything that uses
 * cache_ directly; calls that go through textureCache() accept a null result instead.
 */
#include "glyph/atlas/render_rs.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "glyph/engine/glyph_engine.h"
#include "glyph/text/glyph_log.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace glyph {

namespace {

constexpr float kTinyExtent = 1e-8f;

// Saturates instead of wrapping: 65536 becomes 65535, where a plain cast would give 0.
uint16_t Clamp16(uint32_t value) { return static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFFu)); }

// An extent within 1e-8 of zero gives the factor 0, so an empty box or a zero scale collapses a
// result to 0 instead of spreading infinity or NaN through the rectangles. An extent of 4 gives
// 0.25.
float InverseOrZero(float extent) { return fabsf(extent) <= kTinyExtent ? 0.0f : 1.0f / extent; }

// The fonts of one build call by font code.
class FontsByCode {
 public:
  // The paint is held by pointer and must outlive this object. A null paint leaves the fonts at
  // the size they are constructed with.
  FontsByCode(Engine* engine, const Paint* paint) : context_{engine}, paint_(paint) {}
  // Makes a font on the first request for its code and returns the same one afterwards. std::map
  // does not move its elements on insertion, so a returned reference stays valid while further
  // codes are added.
  const Font& get(uint32_t code) {
    auto it = fonts_.find(code);
    if (it != fonts_.end()) return it->second;
    Font font(&context_, code);
    if (paint_ != nullptr && paint_->rasterType == kRasterTypeDistanceField) font.setSize(paint_->rasterSize);
    return fonts_.emplace(code, font).first->second;
  }

 private:
  // Declared before fonts_, so it is destroyed after the fonts that were constructed with its
  // address.
  Context context_;
  const Paint* paint_;
  std::map<uint32_t, Font> fonts_;
};

}  // namespace

// Only stores the pointers. The cache waits for initCache, which leaves time to set a pixel buffer
// creator first.
RenderRS::RenderRS(vitrel::RenderSystem* renderSystem, Engine* engine) : renderSystem_(renderSystem), engine_(engine) {
  GLYPH_LOGI(kGlyphLogTagRender, "[this=%p]create engine %p\n", static_cast<void*>(this), static_cast<void*>(engine_));
}

RenderRS::~RenderRS() {
  GLYPH_LOGI(kGlyphLogTagRender, "[this=%p]destroy engine %p\n", static_cast<void*>(this), static_cast<void*>(engine_));
  // The pages' pixel buffers were made by the creator: the cache goes
  // first.
  cacheReady_.store(nullptr, std::memory_order_release);
  // The published pointer is already null here, but clearing it waits for no one: calls on other
  // threads must have ended before destruction.
  cache_.reset();
  creator_.reset();
}

// Takes ownership. Call it before anything that builds the cache: initCache runs once and gives
// the cache a raw pointer to creator_, which a later replacement would leave pointing at a deleted
// object.
void RenderRS::setPixelBufferCreator(std::unique_ptr<PixelBufferCreator> creator) { creator_ = std::move(creator); }

// call_once makes concurrent first callers wait until the cache is complete, and turns later calls
// into a cheap check. The build methods can therefore call this every time.
void RenderRS::initCache() {
  std::call_once(cacheOnce_, [this] {
    auto cache = std::make_unique<TextureCache>(engine_);
    // The creator is chosen in order: one set by the caller, then a clone of the engine's
    // provider, then the default one on the render system. A clone that comes back null also falls
    // through to the default.
    if (creator_ == nullptr && engine_ != nullptr && engine_->getPixelBufferProvider() != nullptr) {
      creator_ = engine_->getPixelBufferProvider()->clone();
    }
    if (creator_ == nullptr) creator_ = std::make_unique<DefaultPixelBufferCreator>(renderSystem_);
    // Without an engine the parameters keep their default-constructed values.
    GlyphEngineParam engineParam;
    if (engine_ != nullptr) engineParam = engine_->getParam();
    TextureParam param;
    param.pixelBufferCreator = creator_.get();
    param.width = Clamp16(engineParam.cacheBlockW);
    param.height = Clamp16(engineParam.cacheBlockH);
    param.defTexCount = Clamp16(engineParam.cacheCount);
    // The sum is taken in 64 bits so that large counts cannot wrap to a small maximum, then
    // limited to 16 bits: 65000 plus 1000 extra gives 65535, not 464.
    param.maxTexCount = Clamp16(static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{engineParam.cacheCount} + engineParam.cacheExCount, 0xFFFFu)));
    param.recycleInternal = Clamp16(engineParam.recycleInterval);
    param.format = static_cast<PixelMode>(engineParam.pixelMode);
    param.useTempCache = engineParam.useTmpCache;
    param.clearTempCache = engineParam.clearTmpCache;
    param.recycleUpdateType = engineParam.recycleUpdateType;
    param.traceRecorder = engine_ != nullptr ? engine_->getTraceRecorder() : nullptr;
    cache->init(param, engineParam.CacheCheckConfig);
    GLYPH_LOGI(kGlyphLogTagRender,
               "[this=%p]engine(%p),key(%d),textureCache(%p),w(%d),h(%d),defTexCount(%d),maxTexCount(%d),format(%d),"
               "useTempCache(%d),clearTempCache(%d),updateType(%d),internal(%d)\n",
               static_cast<void*>(this), static_cast<void*>(engine_), engine_ != nullptr ? engine_->getId() : -1,
               static_cast<void*>(cache.get()), param.width, param.height, param.defTexCount, param.maxTexCount,
               param.format, param.useTempCache, param.clearTempCache, param.recycleUpdateType, param.recycleInternal);
    cache_ = std::move(cache);
    // Published last, after init has finished: the release store lets a thread that loads this
    // pointer with acquire see a fully set up cache.
    cacheReady_.store(cache_.get(), std::memory_order_release);
  });
}

// Does not create the cache; with none there is nothing to flush.
void RenderRS::requestFlush() {
  if (TextureCache* cache = textureCache()) cache->requestFlush();
}

bool RenderRS::uploadTextures() {
  initCache();
  return cache_->uploadAll();
}

// Also leaves the cache uncreated: before its first use nothing is pending.
bool RenderRS::uploadsPending() {
  TextureCache* cache = textureCache();
  return cache != nullptr && cache->uploadsPending();
}

bool RenderRS::updateCache() {
  initCache();
  // Read before the cache's own update, so a cache found invalid raises the version even when the
  // update reports no change.
  const bool valid = checkCacheValid();
  bool changed = false;
  cache_->updateCache(changed);
  // After kMaxCacheVersion the version starts again at 0, so compare versions for being different,
  // not for being greater.
  if (!valid || changed) cacheVersion_ = cacheVersion_ >= kMaxCacheVersion ? 0 : cacheVersion_ + 1;
  return true;
}

bool RenderRS::proxyMaintenance() { return engine_ != nullptr && engine_->maintainProxy(); }

// A cache not yet made counts as invalid. updateCache runs initCache first and so does not meet
// that case.
bool RenderRS::checkCacheValid() {
  TextureCache* cache = textureCache();
  if (cache == nullptr) {
    GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]texureCache is NULL", static_cast<void*>(this));
    return false;
  }
  return cache->checkCacheValid();
}

int32_t RenderRS::getCacheVersion() { return cacheVersion_; }

vitrel::SmartPtr<GlyphRasterPriv> RenderRS::getGlyphRaster(const Font& font, const GlyphCharacter& character,
                                                           uint8_t drawingMode, RasterType rasterType, uint32_t& key) {
  initCache();
  return cache_->getGlyphRaster(font, character, drawingMode, rasterType, key);
}

void RenderRS::buildTextureGlyphs(const RasterInputParamList& in, RasterOutputParamList& out) {
  initCache();
  cache_->buildTextureGlyphs(in, out);
}

// Reads cache_ without a check, so initCache must have run. Null means there is no buffer for the
// id or the buffer has no texture; the build methods then drop the glyph.
vitrel::Texture* RenderRS::pageTexture(uint32_t texId) {
  PixelBuffer* buffer = cache_->getPixelBuffer(texId);
  return buffer != nullptr ? buffer->getTexture() : nullptr;
}

// Works out the glyph's box, then the layout rectangle (for kLayout only), then the texture
// rectangle. Both rectangles are stored as top, left, bottom, right. The info must come from a
// successful look-up, since its texW and texH are divisors.
void RenderRS::fillQuad(const TextLayoutGlyph& glyph, const RasterInfo& info, const Paint& paint,
                        const BuildParams& params, TextLayoutRaster& raster) {
  const GlyphBitmap* bp = info.bitmap();
  const float bw = bp != nullptr ? static_cast<float>(bp->width()) : 0.0f;
  const float bh = bp != nullptr ? static_cast<float>(bp->height()) : 0.0f;
  // The box grows to the bitmap in drawing modes 1 and 2, centred on the
  // metrics box.
  float boxW = glyph.metrics.w;
  float boxH = glyph.metrics.h;
  float g = 0.0f;
  float f = 0.0f;
  // The larger bitmap sets the box and half the growth moves its start back. A bitmap 24 wide on a
  // box 20 wide gives g = 2 and boxW = 24, so the quad reaches 2 further on both sides. A smaller
  // bitmap leaves the box alone.
  if (paint.drawingMode == 1 || paint.drawingMode == 2) {
    if (bw > boxW) {
      g = (bw - boxW) / 2.0f;
      boxW = bw;
    }
    if (bh > boxH) {
      f = (bh - boxH) / 2.0f;
      boxH = bh;
    }
  }
  float insetTop = glyph.insets[0];
  float insetLeft = glyph.insets[1];
  float insetBottom = glyph.insets[2];
  float insetRight = glyph.insets[3];

  if (params.placement == Placement::kLayout) {
    // The origin is multiplied by scale because the whole rectangle is divided by it below, while
    // glyph.x is taken as already scaled. With scale 2, scale2 1, glyph.x 10 and x 5, gx is 20 and
    // ends as 10: the origin 5 plus 10 / 2.
    const float gx = glyph.x + (params.scaled ? params.scale * params.x : params.x);
    const float gy = glyph.y + (params.scaled ? params.scale * params.y : params.y);
    float top = gy - f + insetTop;
    float left = gx - g + insetLeft;
    // top already includes insetTop, so taking off both insets leaves the box's lower edge raised
    // by insetBottom alone. From gy 0 with height 20 and insets 2 and 3, top is 2 and bottom 17.
    float bottom = top + boxH - insetTop - insetBottom;
    float right = left + boxW - insetLeft - insetRight;
    if (params.scaled) {
      // If either scale is zero, k is 0 and the quad shrinks to a point at the origin.
      const float k = InverseOrZero(params.scale) * InverseOrZero(params.scale2);
      top *= k;
      left *= k;
      bottom *= k;
      right *= k;
    }
    raster.layout[0] = top;
    raster.layout[1] = left;
    raster.layout[2] = bottom;
    raster.layout[3] = right;
  } else {
    // The layout rectangle is left untouched here. Box and insets are divided by the scale, and
    // the insets then lose their fraction: at scale 2 an inset of 3 becomes 1.5, then 1. This
    // shifts the share of the box that is cut away, so the truncation affects the texture
    // rectangle.
    const float inv = InverseOrZero(params.scale);
    boxW *= inv;
    boxH *= inv;
    insetTop = truncf(insetTop * inv);
    insetLeft = truncf(insetLeft * inv);
    insetBottom = truncf(insetBottom * inv);
    insetRight = truncf(insetRight * inv);
  }

  // Insets are applied as shares of the box, because the bitmap can have another resolution. With
  // y 64, bitmap height 40, box height 20 and a top inset of 2, top is (64 + 4) / texH and bottom
  // is 104 / texH. A zero box makes the factor 0 and keeps the whole bitmap.
  const float ih = InverseOrZero(boxH);
  const float iw = InverseOrZero(boxW);
  const float texW = static_cast<float>(info.texW);
  const float texH = static_cast<float>(info.texH);
  const float top = (static_cast<float>(info.y) + bh * insetTop * ih) / texH;
  const float left = (static_cast<float>(info.x) + bw * insetLeft * iw) / texW;
  raster.texRect[0] = top;
  raster.texRect[1] = left;
  raster.texRect[2] = top + bh * (1.0f - (insetTop + insetBottom) * ih) / texH;
  raster.texRect[3] = left + bw * (1.0f - (insetLeft + insetRight) * iw) / texW;
  raster.character = glyph.character;
  raster.userData = glyph.userData;
  RasterFieldMargin(info, raster.fieldMargin);
}

// Runs for each built quad, so it returns before making the UTF-8 text unless dumpGlyphs is on.
// The rectangles are stored top first but printed left first, hence the swapped indices.
void RenderRS::logRaster(const char* what, const Font& font, const TextLayoutGlyph& glyph, const Paint& paint,
                         const RasterInfo& info, const TextLayoutRaster& raster) {
  if (engine_ == nullptr || !engine_->getParam().dumpGlyphs) return;
  std::unique_ptr<char[]> text = glyph.character.toUtf8();
  const GlyphBitmap* bp = info.bitmap();
  const float w = raster.texRect[3] - raster.texRect[1];
  const float h = raster.texRect[2] - raster.texRect[0];
  GLYPH_LOGI(kGlyphLogTagRender,
             "[this=%p]%s %s texture:[l(%f),t(%f),r(%f),b(%f),w(%f),h(%f),tex:[w(%d),h(%d),id(%d)],pixel:[w(%f),"
             "h(%f)], param:[paint(%d,%d,%f),font:[name(%s),style(%u),size(%f),stroke(%f),uid(%u)]] "
             "glyph:[x(%f),y(%f),ad(%f),insets(%d,%d,%d,%d)] metrics:[w(%f),h(%f),l(%f),t(%f),ad(%f),ld(%f)] "
             "raster:[texId(%u),x(%u),y(%u),bp:[w(%u),h(%u),size(%u),pixelMode(%u)]] "
             "layout:[raster:[l(%f),t(%f),r(%f),b(%f)]] engine(%p),key(%d)\n",
             static_cast<void*>(this), what, text != nullptr ? text.get() : "", raster.texRect[1], raster.texRect[0],
             raster.texRect[3], raster.texRect[2], w, h, info.texW, info.texH, info.texId, w * info.texW, h * info.texH,
             paint.drawingMode, paint.rasterType, paint.rasterSize, font.getName().c_str(), font.getFaceWord().word,
             font.getSize(), font.getStroke(), font.getUid(), glyph.x, glyph.y, glyph.advance, glyph.insets[0],
             glyph.insets[1], glyph.insets[2], glyph.insets[3], glyph.metrics.w, glyph.metrics.h, glyph.metrics.l,
             glyph.metrics.t, glyph.metrics.ad, glyph.metrics.ld, info.texId, info.x, info.y,
             bp != nullptr ? bp->width() : 0, bp != nullptr ? bp->height() : 0, bp != nullptr ? bp->size() : 0,
             bp != nullptr ? static_cast<uint32_t>(bp->pixelMode()) : 0, raster.layout[1], raster.layout[0],
             raster.layout[3], raster.layout[2], static_cast<void*>(engine_), engine_->getId());
}

// Appends to the group without clearing it. A glyph that fails is logged and skipped, so quads
// cannot be matched to glyphs by index. initCache must have run.
void RenderRS::buildRange(const std::vector<TextLayoutGlyph>& glyphs, size_t start, size_t count,
                          TextLayoutRasterGroup& group, const Paint& paint, const BuildParams& params) {
  if (count == 0 || start >= glyphs.size()) return;
  // A range past the end is cut: start 8 and count 10 over 12 glyphs builds four.
  const size_t end = std::min(glyphs.size(), start + count);
  // Colour fonts keep their size; the distance-field size applies to alpha
  // glyphs only.
  FontsByCode fonts(engine_, params.color ? nullptr : &paint);
  for (size_t i = start; i < end; ++i) {
    const TextLayoutGlyph& glyph = glyphs[i];
    // The colour pass takes emoji only; the other pass does not filter them out.
    if (params.color && !glyph.character.isEmoji()) continue;
    const Font& font = fonts.get(glyph.fontCode);
    RasterInfo info;
    const bool ok =
        params.color ? cache_->getColorTextureGlyph(font, glyph.character, static_cast<uint8_t>(paint.drawingMode),
                                                    static_cast<RasterType>(paint.rasterType), kPixelModeCoverage, info)
                     : cache_->getTextureGlyph(font, glyph.character, static_cast<uint8_t>(paint.drawingMode),
                                               static_cast<RasterType>(paint.rasterType), kPixelModeCoverage, info);
    if (!ok) {
      std::unique_ptr<char[]> text = glyph.character.toUtf8();
      GLYPH_LOGE(kGlyphLogTagRender,
                 params.color ? "[this=%p]failed to get color textureGlyph for %s\n"
                              : "[this=%p]failed to get textureGlyph for %s\n",
                 static_cast<void*>(this), text != nullptr ? text.get() : "");
      continue;
    }
    vitrel::Texture* texture = nullptr;
    // The last quad already stored for this page supplies the texture and saves a look-up. A group
    // reused from an earlier call thus keeps handing on the texture recorded then.
    auto it = group.find(info.texId);
    if (it != group.end() && !it->second.empty()) {
      texture = it->second.back().texture;
    } else {
      texture = pageTexture(info.texId);
    }
    if (texture == nullptr) {
      std::unique_ptr<char[]> text = glyph.character.toUtf8();
      GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed to get texture for %s texId %d\n", static_cast<void*>(this),
                 text != nullptr ? text.get() : "", info.texId);
      continue;
    }
    // The entry is created only once the texture is known, so failed glyphs leave no empty list in
    // the group.
    std::vector<TextLayoutRaster>& rasters = group[info.texId];
    // All the remaining glyphs may land on this page, so one reservation covers the worst case.
    if (rasters.empty()) rasters.reserve(end - i);
    TextLayoutRaster raster;
    raster.texture = texture;
    fillQuad(glyph, info, paint, params, raster);
    logRaster("buildRasterGroup", font, glyph, paint, info, raster);
    rasters.push_back(std::move(raster));
  }
}

void RenderRS::buildRasterGroup(const std::vector<TextLayoutGlyph>& glyphs, const RenderRange& range, float x, float y,
                                float scale, float scale2, TextLayoutRasterGroup& group, const Paint& paint) {
  initCache();
  BuildParams params;
  params.x = x;
  params.y = y;
  params.scale = scale;
  params.scale2 = scale2;
  params.scaled = true;
  buildRange(glyphs, range.start, range.count, group, paint, params);
}

void RenderRS::buildRasterGroup(const std::vector<TextLayoutGlyph>& glyphs, float x, float y, float scale, float scale2,
                                TextLayoutRasterGroup& group, const Paint& paint) {
  RenderRange range;
  // The range counts in 16 bits, so this overload builds at most 65535 glyphs. Without the limit,
  // 65536 glyphs would become a count of 0.
  range.count = static_cast<uint16_t>(std::min<size_t>(glyphs.size(), 0xFFFFu));
  buildRasterGroup(glyphs, range, x, y, scale, scale2, group, paint);
}

void RenderRS::buildRasterGroup(const std::vector<TextLayoutGlyph>& glyphs, float x, float y, float scale,
                                TextLayoutRasterGroup& group, const Paint& paint) {
  // The single scale is passed as scale2, with scale 1, so the origin is divided along with the
  // glyph. With scale 2, glyph.x 10 and x 6 the result is 8; passed as scale it would be 11.
  buildRasterGroup(glyphs, x, y, 1.0f, scale, group, paint);
}

// Setting color makes buildRange keep only emoji and leave the paint's raster size unused. The
// scale fields stay at their defaults.
void RenderRS::buildColorRasterGroup(const std::vector<TextLayoutGlyph>& glyphs, const RenderRange& range, float x,
                                     float y, TextLayoutRasterGroup& group, const Paint& paint) {
  initCache();
  BuildParams params;
  params.x = x;
  params.y = y;
  params.color = true;
  buildRange(glyphs, range.start, range.count, group, paint, params);
}

void RenderRS::buildColorRasterGroup(const std::vector<TextLayoutGlyph>& glyphs, float x, float y,
                                     TextLayoutRasterGroup& group, const Paint& paint) {
  RenderRange range;
  range.count = static_cast<uint16_t>(std::min<size_t>(glyphs.size(), 0xFFFFu));
  buildColorRasterGroup(glyphs, range, x, y, group, paint);
}

// Fills texture rectangles only, for callers that place the quads themselves. It passes the full
// list size, so the 16-bit limit of the range overloads does not apply.
void RenderRS::buildRasterGroup(const std::vector<TextLayoutGlyph>& glyphs, float scale, TextLayoutRasterGroup& group,
                                const Paint& paint) {
  initCache();
  BuildParams params;
  params.placement = Placement::kTextureOnly;
  params.scale = scale;
  buildRange(glyphs, 0, glyphs.size(), group, paint, params);
}

// Takes bare metrics instead of a layout or paint: fonts come from the metrics' fontUid, drawing
// mode is 0 and the raster type is distance field. As in buildRange, failed glyphs are logged and
// skipped.
void RenderRS::buildRasterGroup(const std::vector<GlyphData>& glyphs, float scale, TextLayoutRasterGroup& group) {
  initCache();
  Context context{engine_};
  std::map<uint32_t, Font> fonts;
  const float inv = InverseOrZero(scale);
  for (const GlyphData& item : glyphs) {
    auto fit = fonts.find(item.metrics.fontUid);
    if (fit == fonts.end()) fit = fonts.emplace(item.metrics.fontUid, Font(&context, item.metrics.fontUid)).first;
    RasterInfo info;
    if (!cache_->getTextureGlyph(fit->second, item.metrics.character, 0, kRasterTypeDistanceField, kPixelModeCoverage,
                                 info)) {
      std::unique_ptr<char[]> text = item.metrics.character.toUtf8();
      GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed to get textureGlyph for %s\n", static_cast<void*>(this),
                 text != nullptr ? text.get() : "");
      continue;
    }
    auto it = group.find(info.texId);
    vitrel::Texture* texture =
        it != group.end() && !it->second.empty() ? it->second.back().texture : pageTexture(info.texId);
    if (texture == nullptr) {
      std::unique_ptr<char[]> text = item.metrics.character.toUtf8();
      GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed to get texture for %s texId %d\n", static_cast<void*>(this),
                 text != nullptr ? text.get() : "", info.texId);
      continue;
    }
    TextLayoutRaster raster;
    raster.character = item.metrics.character;
    raster.texture = texture;
    // Only bottom and right are written, as the size divided by the scale: height 32 at scale 2
    // gives 16. Glyph positions play no part.
    raster.layout[2] = item.metrics.h * inv;
    raster.layout[3] = item.metrics.w * inv;
    const float texW = static_cast<float>(info.texW);
    const float texH = static_cast<float>(info.texH);
    raster.texRect[0] = static_cast<float>(info.y) / texH;
    raster.texRect[1] = static_cast<float>(info.x) / texW;
    // The whole bitmap is mapped, with neither insets nor box growth.
    if (const GlyphBitmap* bp = info.bitmap()) {
      raster.texRect[2] = static_cast<float>(info.y + bp->height()) / texH;
      raster.texRect[3] = static_cast<float>(info.x + bp->width()) / texW;
    }
    RasterFieldMargin(info, raster.fieldMargin);
    std::vector<TextLayoutRaster>& rasters = group[info.texId];
    if (rasters.empty()) rasters.reserve(glyphs.size());
    rasters.push_back(std::move(raster));
  }
}

// Writes raster and texId only after both look-ups succeed, so a false result leaves the caller's
// values as they were. The font is used as given: a distance-field paint does not change its size
// here, unlike in buildRange.
bool RenderRS::buildRaster(const Font& font, const TextLayoutGlyph& glyph, const Paint& paint, TextLayoutRaster& raster,
                           int32_t& texId) {
  initCache();
  RasterInfo info;
  if (!cache_->getTextureGlyph(font, glyph.character, static_cast<uint8_t>(paint.drawingMode),
                               static_cast<RasterType>(paint.rasterType), kPixelModeCoverage, info)) {
    std::unique_ptr<char[]> text = glyph.character.toUtf8();
    GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed to get textureGlyph for %s\n", static_cast<void*>(this),
               text != nullptr ? text.get() : "");
    return false;
  }
  vitrel::Texture* texture = pageTexture(info.texId);
  if (texture == nullptr) {
    std::unique_ptr<char[]> text = glyph.character.toUtf8();
    GLYPH_LOGE(kGlyphLogTagRender, "[this=%p]failed to get texture for %s texId %d\n", static_cast<void*>(this),
               text != nullptr ? text.get() : "", info.texId);
    return false;
  }
  texId = static_cast<int32_t>(info.texId);
  raster.texture = texture;
  BuildParams params;
  fillQuad(glyph, info, paint, params, raster);
  logRaster("buildRaster", font, glyph, paint, info, raster);
  return true;
}

}  // namespace glyph
