/*
 * Connects the glyph cache with a host's font loader and an optional proxy that keeps loaded
 * records. A GlyphEngine owns an Engine and the Context pointing to it, takes the process-wide
 * font creator and break factory when constructed, and registers itself by id. Single loads ask
 * the proxy, then scale a given base record, then ask the font loader; batch loads leave the proxy
 * to separate stored and store calls. The proxy is used under the cache's mutex, while the custom
 * font path has a mutex of its own. Setters on the Engine renew its layout generation.
 */
#include "glyph/engine/glyph_engine.h"

#include <atomic>
#include <map>
#include <utility>

#include "glyph/engine/shaped_glyphs.h"
#include "glyph/engine/system_font_finder.h"
#include "glyph/text/break_iterators.h"
#include "glyph/text/glyph_dump.h"
#include "glyph/text/glyph_log.h"
#include "qtk/lock.h"

namespace glyph {

namespace {

constexpr uint16_t kUnitTab = 9;
constexpr uint16_t kUnitLineFeed = 10;
constexpr uint16_t kUnitCarriageReturn = 13;
// Host bitmaps larger than this on a side are refused.
constexpr uint32_t kMaxHostBitmapSide = 2048;
constexpr int32_t kPixelModeKeptBits = 2;  // pixel modes 0 and 2 are kept

// ---------------------------------------------------------------------------
// Registry of engines by id: slots for ids 0 to 15, a map under a spin lock
// for larger ids.

class GlyphEngineRegistry {
 public:
  static constexpr int32_t kSlotCount = 16;

  static GlyphEngineRegistry& instance() {
    static GlyphEngineRegistry registry;  // made once, torn down at exit
    return registry;
  }

  // Ids must not be negative, as they would index before the slots; the constructor adds ids above
  // 0 only. A later engine with the same id takes over the entry. The release store pairs with the
  // acquire in find, so a finder sees the engine as constructed up to then.
  void add(int32_t id, GlyphEngine* engine) {
    if (id < kSlotCount) {
      slots_[id].store(engine, std::memory_order_release);
      return;
    }
    qtk::SpinLockGuard guard(&lockWord_);
    engines_[id] = engine;
  }

  GlyphEngine* find(int32_t id) {
    if (id < 0) return nullptr;
    if (id < kSlotCount) return slots_[id].load(std::memory_order_acquire);
    qtk::SpinLockGuard guard(&lockWord_);
    auto it = engines_.find(id);
    return it != engines_.end() ? it->second : nullptr;
  }

  // Drops the entry of `id` when it names `engine`.
  void remove(int32_t id, GlyphEngine* engine) {
    if (id < kSlotCount) {
      // Cleared only while the slot still names this engine, so destroying an older engine leaves
      // a newer one under the same id in place.
      GlyphEngine* expected = engine;
      slots_[id].compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
      return;
    }
    qtk::SpinLockGuard guard(&lockWord_);
    auto it = engines_.find(id);
    if (it != engines_.end() && it->second == engine) engines_.erase(it);
  }

 private:
  GlyphEngineRegistry() = default;

  std::atomic<GlyphEngine*> slots_[kSlotCount] = {};
  std::map<int32_t, GlyphEngine*> engines_;
  volatile int32_t lockWord_ = 0;
};

// Process-wide registrations, read when an engine is constructed.
std::atomic<FontLoader::Creator> g_fontCreator{nullptr};
std::atomic<FontLoader::Destructor> g_fontDestructor{nullptr};
std::atomic<BreakIteractorFactory*> g_breakFactory{nullptr};

std::mutex& SystemFontRootMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returned by reference, so callers hold SystemFontRootMutex for as long as they touch it.
std::string& SystemFontRoot() {
  static std::string root(SystemFontFinder::kDefaultRoot);
  return root;
}

// Tab, line feed and carriage return, each alone: the loads below set their w and ad to 0,
// whatever the font loader answered for them.
bool IsControlUnit(const uint16_t* units, uint32_t count) {
  return units != nullptr && count == 1 &&
         (units[0] == kUnitTab || units[0] == kUnitLineFeed || units[0] == kUnitCarriageReturn);
}

// A host bitmap the engine can use: pixel mode 0 to 3, both sides in
// 1..2048 and at least w x h x bytes-per-pixel bytes.
bool UsableHostBitmap(const GlyphBitmap& bitmap) {
  const uint32_t bpp = static_cast<uint32_t>(bytesPerPixel(bitmap.pixelMode()));
  const uint32_t w = bitmap.width();
  const uint32_t h = bitmap.height();
  if (bpp == 0 || w == 0 || h == 0 || w > kMaxHostBitmapSide || h > kMaxHostBitmapSide) return false;
  // Multiplied in 64 bits. A 100 x 50 bitmap at 4 bytes per pixel needs 20000 bytes; a larger
  // buffer passes, a shorter one does not.
  return static_cast<uint64_t>(bitmap.size()) >= static_cast<uint64_t>(w) * h * bpp;
}

// Checks what a loader answered: an empty bitmap record counts as none; a
// bitmap the engine cannot use fails the load.
bool CheckHostRaster(GlyphRasterData* raster) {
  // A glyph without a bitmap is a valid answer, for instance a blank.
  if (raster->bitmap == nullptr) return true;
  if (!raster->bitmap->hasData()) {
    raster->bitmap = nullptr;
    return true;
  }
  if (UsableHostBitmap(*raster->bitmap)) return true;
  GLYPH_LOGE(kGlyphLogTagEngine, "host bitmap refused: mode %d size %u %ux%u",
             static_cast<int>(raster->bitmap->pixelMode()), raster->bitmap->size(),
             static_cast<unsigned>(raster->bitmap->width()), static_cast<unsigned>(raster->bitmap->height()));
  raster->bitmap = nullptr;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Engine

void FontLoaderDeleter::operator()(FontLoader* loader) const {
  if (loader == nullptr) return;
  // A loader goes back through the destructor registered with its creator, which may have
  // allocated it in a way that delete cannot undo.
  if (destructor != nullptr) {
    destructor(loader);
  } else {
    std::default_delete<FontLoader>()(loader);
  }
}

namespace {
// The last layout generation handed out, process-wide.
std::atomic<uint64_t> lastLayoutGeneration{0};
// Starts at 1 and counts across engines, so two engines never show the same generation. Relaxed
// order is enough, as only the uniqueness of the number counts.
uint64_t NextLayoutGeneration() { return lastLayoutGeneration.fetch_add(1, std::memory_order_relaxed) + 1; }
}  // namespace

Engine::Engine(int32_t id) : id_(id), layoutGeneration_(NextLayoutGeneration()) {}

void Engine::renewLayoutGeneration() { layoutGeneration_.store(NextLayoutGeneration(), std::memory_order_release); }

// The cache goes while the font loader still exists. A global break factory belongs to whoever
// registered it and is left alone; the proxy is not owned either and is not deleted.
Engine::~Engine() {
  glyphCache_.reset();
  fontLoader_.reset();
  if (!breakFactoryGlobal_) std::default_delete<BreakIteractorFactory>()(breakFactory_);
  breakFactory_ = nullptr;
  pixelBufferProvider_.reset();
  traceRecorder_.reset();
}

void Engine::init(const GlyphEngineParam& param) {
  renewLayoutGeneration();
  param_ = param;
  // Modes other than 0 and 2 fall back to 0: mode 3 & ~2 leaves 1, so it is replaced, while mode 2
  // leaves nothing and is kept.
  if ((param_.pixelMode & ~kPixelModeKeptBits) != 0) param_.pixelMode = 0;
  if (param_.traceMemory) traceRecorder_ = std::make_unique<TraceRecorder>();
  // A repeated init keeps the cache object, and with it its address and its mutex, and only
  // empties it before the new limits are set.
  if (glyphCache_ != nullptr) {
    glyphCache_->clear();
  } else {
    glyphCache_ = std::make_unique<GlyphCache>(this);
  }
  glyphCache_->init(static_cast<int32_t>(param_.GlyphCacheStrategy.rasterCacheCount),
                    static_cast<int32_t>(param_.GlyphCacheStrategy.metricsCacheCount),
                    static_cast<int32_t>(param_.GlyphCacheStrategy.rasterFontSizeSection));
  GLYPH_LOGI(kGlyphLogTagEngine, "[this=%p]engine(%p),key(%d),glyphCache(%p)", static_cast<void*>(this),
             static_cast<void*>(this), id_, static_cast<void*>(glyphCache_.get()));
}

void Engine::setFontLoaderCreator(FontLoader::Creator creator, FontLoader::Destructor destructor) {
  renewLayoutGeneration();
  // The old loader is destroyed with its own destructor before the new creator runs. With a null
  // creator the engine stays without a loader, and its glyph loads return false.
  fontLoader_.reset();
  creator_ = creator;
  destructor_ = destructor;
  fontLoader_ = std::unique_ptr<FontLoader, FontLoaderDeleter>(creator != nullptr ? creator() : nullptr,
                                                               FontLoaderDeleter{destructor});
}

// With `global` false the engine takes ownership and deletes the factory on the next registration
// or in its destructor; a global one stays the caller's and has to outlive the engine's use of it.
void Engine::registerBreakIteratorFactory(BreakIteractorFactory* factory, bool global) {
  renewLayoutGeneration();
  if (!breakFactoryGlobal_) {
    GLYPH_LOGI(kGlyphLogTagEngine, "[this=%p]_breakIteractorFactory %p", static_cast<void*>(this),
               static_cast<void*>(breakFactory_));
    std::default_delete<BreakIteractorFactory>()(breakFactory_);
  }
  breakFactory_ = factory;
  breakFactoryGlobal_ = global;
  GLYPH_LOGI(kGlyphLogTagEngine, "[this=%p]_breakIteractorFactory %p global %d", static_cast<void*>(this),
             static_cast<void*>(breakFactory_), global ? 1 : 0);
}

void Engine::setCustomFontFile(const char* path) {
  renewLayoutGeneration();
  // The path is read during loads, which may run on other threads, so it is guarded and
  // getCustomFontFile returns a copy.
  std::lock_guard<std::mutex> guard(mutex_);
  GLYPH_LOGI(kGlyphLogTagEngine, "[this=%p]fontPath %s", static_cast<void*>(this), path != nullptr ? path : "");
  customFontPath_.clear();
  if (path != nullptr) customFontPath_ = path;
}

std::string Engine::getCustomFontFile() {
  std::lock_guard<std::mutex> guard(mutex_);
  return customFontPath_;
}

void Engine::setFontLoaderProxy(FontLoaderProxy* proxy) {
  renewLayoutGeneration();
  if (glyphCache_ == nullptr) {
    proxy_ = proxy;
    return;
  }
  // Loads read proxy_ under this mutex, so once the swap is done none of them is still inside the
  // old proxy.
  qtk::AutoLock lock(glyphCache_->mutex());
  proxy_ = proxy;
}

FontLoaderProxy* Engine::getFontLoaderProxy() {
  if (glyphCache_ == nullptr) return proxy_;
  qtk::AutoLock lock(glyphCache_->mutex());
  return proxy_;
}

// A nameless font borrows the name of the custom font file for the hash, so the key follows the
// file in use. With neither name, the bare code is the key.
uint32_t Engine::getGlyphKey(const Font& font, const GlyphCharacter& character) {
  if (!font.getName().empty()) return font.hashWithCode(character.getCode());
  const std::string custom = getCustomFontFile();
  if (custom.empty()) return character.getCode();
  Font named = font;
  named.setName(custom);
  return named.hashWithCode(character.getCode());
}

void Engine::fillRequest(const Font& font, const GlyphCharacter& character, GlyphDataRequest* request) {
  request->font = font;
  // The name goes onto the request's copy before the key is hashed from it, which leaves the
  // caller's font unchanged and makes the key depend on the custom font file.
  if (font.getName().empty()) {
    const std::string custom = getCustomFontFile();
    if (!custom.empty()) request->font.setName(custom);
  }
  request->key = request->font.hashWithCode(character.getCode());
  SetRequestCharacter(character, request);
  request->stroke = font.getStroke();
  request->emoji = character.isEmoji() ? 1 : 0;
}

bool Engine::loaderShapesInContext() {
  if (fontLoader_ == nullptr || glyphCache_ == nullptr) return false;
  qtk::AutoLock lock(glyphCache_->mutex());
  return fontLoader_ != nullptr && fontLoader_->shapesInContext();
}

bool Engine::shapeRun(const Font& font, const uint16_t* units, uint32_t count, uint32_t start, uint32_t end,
                      bool rightToLeft, const char* language, std::vector<ShapedRunGlyph>& glyphs) {
  // The range is half-open: with count 5, start 2 and end 5 shape units 2 to 4, while start 2 and
  // end 2 is refused.
  if (fontLoader_ == nullptr || glyphCache_ == nullptr || units == nullptr || start >= end || end > count) {
    return false;
  }
  qtk::AutoLock lock(glyphCache_->mutex());
  ShapeRunRequest request;
  request.font = font;
  if (font.getName().empty()) {
    const std::string custom = getCustomFontFile();
    if (!custom.empty()) request.font.setName(custom);
  }
  // The whole text goes along with the range, so the loader can see the units around the run.
  request.units = units;
  request.count = count;
  request.start = start;
  request.end = end;
  request.rightToLeft = rightToLeft;
  request.language = language;
  return fontLoader_->shapeRun(request, glyphs);
}

// Sources in order: the proxy, the base record scaled, the font loader. What the last two give is
// put into the proxy, so the next call for the same request can end at the first. Character and
// font uid are set in `out` even when the load itself fails.
bool Engine::getGlyphMetrics(const Font& font, const GlyphCharacter& character, GlyphMetricsPriv* base, float scale,
                             GlyphMetrics& out) {
  if (fontLoader_ == nullptr || glyphCache_ == nullptr) return false;
  qtk::AutoLock lock(glyphCache_->mutex());
  GlyphDataRequest request;
  fillRequest(font, character, &request);
  bool loaded = proxy_ != nullptr && proxy_->getGlyphMetrics(request, out);
  if (!loaded) {
    if (base != nullptr && scale > 0.0f) {
      out = base->metrics;
      out.scaleBy(scale);
      loaded = true;
    } else {
      loaded = fontLoader_->loadGlyphMetrics(request, out);
      if (loaded && character.count() == 1 && IsControlUnit(character.units(), 1)) {
        out.w = 0.0f;
        out.ad = 0.0f;
      }
      if (!loaded) {
        GLYPH_LOGI(kGlyphLogTagEngine, "[this=%p][load err!] key=%d font=%s char=%s", static_cast<void*>(this), id_,
                   font.getName().c_str(), character.toUtf8().get());
      }
    }
    if (loaded && proxy_ != nullptr) proxy_->putGlyphMetrics(request, out);
  }
  out.character = character;
  out.fontUid = font.getUid();
  return loaded;
}

// Asks the proxy alone and never loads. False leaves the work to the caller; the glyph cache
// collects such misses into one batch load.
bool Engine::getStoredGlyphMetrics(const Font& font, const GlyphCharacter& character, GlyphMetrics& out) {
  if (fontLoader_ == nullptr || glyphCache_ == nullptr) return false;
  qtk::AutoLock lock(glyphCache_->mutex());
  if (proxy_ == nullptr) return false;
  GlyphDataRequest request;
  fillRequest(font, character, &request);
  if (!proxy_->getGlyphMetrics(request, out)) return false;
  out.character = character;
  out.fontUid = font.getUid();
  return true;
}

void Engine::storeGlyphMetricsBatch(const std::vector<GlyphDataRequest>& requests,
                                    const std::vector<GlyphMetrics>& metrics) {
  // Under the mutex, so that a proxy being removed is not used meanwhile.
  if (glyphCache_ == nullptr) return;
  qtk::AutoLock lock(glyphCache_->mutex());
  if (proxy_ != nullptr) proxy_->putGlyphMetricsBatch(requests, metrics);
}

// Takes no lock: the batch lookup and the preload call it with the cache mutex held. An answer
// whose index is out of range is passed on unchanged.
bool Engine::loadGlyphMetricsBatch(const std::vector<GlyphDataRequest>& requests, std::vector<GlyphMetrics>& metrics) {
  if (fontLoader_ == nullptr) return false;
  const bool loaded = fontLoader_->loadGlyphMetricsBatch(requests, metrics);
  // Answers name their request by index.
  for (GlyphMetrics& answer : metrics) {
    if (answer.index >= requests.size()) continue;
    const GlyphDataRequest& request = requests[answer.index];
    if (IsControlUnit(request.units, request.count)) {
      answer.w = 0.0f;
      answer.ad = 0.0f;
    }
  }
  return loaded;
}

// forceLoad goes straight to the font loader and leaves the proxy unread and unwritten. Emoji
// bypass the proxy in both directions and are not made into distance fields. A raster scaled from
// the base is returned without being put into the proxy.
bool Engine::getGlyphRaster(const Font& font, const GlyphCharacter& character, const GlyphMetrics* metrics,
                            TextDrawingMode drawingMode, RasterType rasterType, GlyphRasterPriv* out,
                            GlyphRasterPriv* base, float scale, bool forceLoad) {
  if (out == nullptr || fontLoader_ == nullptr || glyphCache_ == nullptr) return false;
  qtk::AutoLock lock(glyphCache_->mutex());
  GlyphDataRequest request;
  fillRequest(font, character, &request);
  request.drawingMode = drawingMode;
  request.metrics = metrics;
  request.distanceField = rasterType == kRasterTypeDistanceField ? 1 : 0;
  const bool emoji = character.isEmoji();
  if (!forceLoad) {
    bool served = proxy_ != nullptr && !emoji && proxy_->getGlyphRaster(request, out->raster);
    if (!served && scale > 0.0f && base != nullptr && base->hasBitmap()) {
      base->scaleInto(&out->raster, scale);
      served = true;
    }
    if (served) {
      out->raster.character = character;
      out->raster.drawingMode = drawingMode;
      if (rasterType == kRasterTypeDistanceField && !emoji) out->makeDistanceField();
      return true;
    }
  }
  if (fontLoader_->loadGlyphRaster(request, out->raster) && CheckHostRaster(&out->raster)) {
    out->raster.character = character;
    out->raster.drawingMode = drawingMode;
    if (!emoji) {
      // Converted before the put, so the proxy stores the distance field rather than the plain
      // raster.
      if (rasterType == kRasterTypeDistanceField) out->makeDistanceField();
      if (!forceLoad && proxy_ != nullptr) proxy_->putGlyphRaster(request, out->raster);
    }
    return true;
  }
  GLYPH_LOGE(kGlyphLogTagEngine, "[this=%p][load err!] key=%d font=%s char=%s forceLoad=%d", static_cast<void*>(this),
             id_, font.getName().c_str(), character.toUtf8().get(), forceLoad ? 1 : 0);
  return false;
}

// The part of getGlyphRaster that comes before the load, for a request already filled: the proxy
// first, then the scaled base. It needs no font loader, and false tells the caller to load.
bool Engine::getStoredGlyphRaster(const GlyphDataRequest& request, const GlyphCharacter& character,
                                  TextDrawingMode drawingMode, RasterType rasterType, GlyphRasterPriv* out,
                                  GlyphRasterPriv* base, float scale) {
  if (out == nullptr || glyphCache_ == nullptr) return false;
  qtk::AutoLock lock(glyphCache_->mutex());
  const bool emoji = character.isEmoji();
  bool served = proxy_ != nullptr && !emoji && proxy_->getGlyphRaster(request, out->raster);
  if (!served && scale > 0.0f && base != nullptr && base->hasBitmap()) {
    base->scaleInto(&out->raster, scale);
    served = true;
  }
  if (!served) return false;
  out->raster.character = character;
  out->raster.drawingMode = drawingMode;
  if (rasterType == kRasterTypeDistanceField && !emoji) out->makeDistanceField();
  return true;
}

void Engine::storeGlyphRasterBatch(const std::vector<GlyphDataRequest>& requests,
                                   const std::vector<GlyphRasterData>& rasters) {
  if (glyphCache_ == nullptr) return;
  qtk::AutoLock lock(glyphCache_->mutex());
  if (proxy_ != nullptr) proxy_->putGlyphRasterBatch(requests, rasters);
}

bool Engine::loadGlyphRasterBatch(const std::vector<GlyphDataRequest>& requests,
                                  std::vector<GlyphRasterData>& rasters) {
  if (fontLoader_ == nullptr) return false;
  const bool loaded = fontLoader_->loadGlyphRasterBatch(requests, rasters);
  // Answers that name no request or carry a bitmap the engine cannot use
  // are dropped: their glyphs count as failed.
  std::vector<GlyphRasterData> kept;
  kept.reserve(rasters.size());
  for (GlyphRasterData& answer : rasters) {
    // The kept answers keep their index, so the list may have gaps: of answers 0, 1 and 2 with 1
    // refused, indexes 0 and 2 remain.
    if (answer.index < requests.size() && CheckHostRaster(&answer)) kept.push_back(std::move(answer));
  }
  rasters.swap(kept);
  return loaded;
}

// Served from the cache's face table under a key of style, name, size and width. An empty name
// means the custom font file and is replaced before the key is made. A failed load is not kept, so
// the next call tries again.
FontMetrics Engine::getMetrics(float size, float width, const FontStyle& style, const std::string& name) {
  if (fontLoader_ == nullptr || glyphCache_ == nullptr) return FontMetrics();
  std::string faceName = name;
  if (faceName.empty()) faceName = getCustomFontFile();
  FontFaceTable* faces = glyphCache_->faceTable();
  const uint32_t key = faces->fontMetricsKey(style, faceName, size, width);
  bool found = false;
  FontMetrics metrics = faces->getFontMetrics(key, &found);
  if (found) return metrics;
  FontMetricsRequest request;
  request.size = size;
  request.width = width;
  request.style = &style;
  request.name = faceName.empty() ? nullptr : faceName.c_str();
  if (fontLoader_->loadFontMetrics(request, metrics)) {
    faces->putFontMetrics(key, metrics);
    return metrics;
  }
  GLYPH_LOGI(kGlyphLogTagEngine, "[this=%p][load err!] key=%d font=%s size=%.2f width=%.2f style=%d",
             static_cast<void*>(this), id_, name.c_str(), size, width, static_cast<int>(style.word));
  return FontMetrics();
}

void Engine::clearGlyphCaches() {
  renewLayoutGeneration();
  if (glyphCache_ == nullptr) return;
  // Both are emptied under one hold of the mutex. If the proxy stayed filled, the next miss in the
  // cache would bring the old records back.
  qtk::AutoLock lock(glyphCache_->mutex());
  glyphCache_->emptyCaches();
  if (proxy_ != nullptr) proxy_->clear();
}

bool Engine::maintainProxy() {
  if (glyphCache_ == nullptr) return false;
  qtk::AutoLock lock(glyphCache_->mutex());
  return proxy_ != nullptr && proxy_->maintain();
}

// ---------------------------------------------------------------------------
// GlyphEngine

GlyphEngine::GlyphEngine(const Param& param, int32_t key) : key_(key) {
  engine_ = std::make_unique<Engine>(key);
  engine_->init(param);
  // Creator first, then destructor: the reverse of the order they are registered in, so a creator
  // seen here has its destructor already in place.
  const FontLoader::Creator creator = g_fontCreator.load(std::memory_order_acquire);
  if (creator != nullptr && engine_->getFontLoader() == nullptr) {
    engine_->setFontLoaderCreator(creator, g_fontDestructor.load(std::memory_order_acquire));
  }
  context_ = std::make_unique<Context>();
  context_->engine = engine_.get();
  if (BreakIteractorFactory* global = g_breakFactory.load(std::memory_order_acquire)) {
    GLYPH_LOGI(kGlyphLogTagEngine, "[this=%p]gBreakFactory %p", static_cast<void*>(this), static_cast<void*>(global));
    engine_->registerBreakIteratorFactory(global, true);
  } else {
    GLYPH_LOGI(kGlyphLogTagEngine, "[this=%p]DefaultBreakIteractorFactory", static_cast<void*>(this));
    engine_->registerBreakIteratorFactory(std::make_unique<DefaultBreakIteractorFactory>().release(), false);
  }
  if (key > 0) {
    // Registered after loader, context and break factory are set, so a lookup by id does not find
    // a half-built engine. An engine with key 0 or below works but cannot be found by id.
    GlyphEngineRegistry::instance().add(key, this);
  } else if (key < 0) {
    GLYPH_LOGE(kGlyphLogTagEngine, "[this=%p]engine id %d refused: not registered", static_cast<void*>(this), key);
  }
  GLYPH_LOGI(kGlyphLogTagEngine,
             "[this=%p]Param[cacheCount(%u),cacheExCount(%u),cacheBlockW(%u),cacheBlockH(%u),pixelMode(%d),"
             "useTmpCache(%d),clearTmpCache(%d),[GlyphCacheStrategy metricsCacheCount(%u),rasterCacheCount(%u),"
             "rasterFontSizeSection(%u)],harfBuzz(%d),defaultFontLoader(%d),defaultBreak(%d),recycleUpdateType(%d)],"
             "key(%d),engine(%p),context(%p)",
             static_cast<void*>(this), param.cacheCount, param.cacheExCount, param.cacheBlockW, param.cacheBlockH,
             param.pixelMode, param.useTmpCache ? 1 : 0, param.clearTmpCache ? 1 : 0,
             param.GlyphCacheStrategy.metricsCacheCount, param.GlyphCacheStrategy.rasterCacheCount,
             param.GlyphCacheStrategy.rasterFontSizeSection, param.harfBuzz ? 1 : 0, param.defaultFontLoader ? 1 : 0,
             param.defaultBreak ? 1 : 0, param.recycleUpdateType, key, static_cast<void*>(engine_.get()),
             static_cast<void*>(context_.get()));
}

GlyphEngine::~GlyphEngine() {
  // The id is given up before the members are destroyed, so new lookups no longer reach them.
  if (key_ > 0) GlyphEngineRegistry::instance().remove(key_, this);
}

GlyphEngine* GlyphEngine::getEngine(int32_t id) { return GlyphEngineRegistry::instance().find(id); }

Context* GlyphEngine::getContext(int32_t id) {
  GlyphEngine* engine = getEngine(id);
  return engine != nullptr ? engine->context_.get() : nullptr;
}

const GlyphEngine::Param& GlyphEngine::getParam() const { return engine_->getParam(); }

BreakIteractorFactory* GlyphEngine::getBreakIteratorFactory() const { return engine_->getBreakIteratorFactory(); }

void GlyphEngine::setFontLoaderProxy(FontLoaderProxy* proxy) {
  GLYPH_LOGI(kGlyphLogTagEngine, "[this=%p]FontLoaderProxy %p", static_cast<void*>(this), static_cast<void*>(proxy));
  engine_->setFontLoaderProxy(proxy);
}

void GlyphEngine::setCustomFontFile(const char* path) {
  GLYPH_LOGI(kGlyphLogTagEngine, "[this=%p]fontFile %s Engine %p", static_cast<void*>(this),
             path != nullptr ? path : "", static_cast<void*>(engine_.get()));
  engine_->setCustomFontFile(path);
}

// The style found is dropped; only the path is used. When nothing is found, the custom font stays
// as it was.
bool GlyphEngine::useSystemFont() {
  std::string path;
  FontStyle style;
  if (!findSystemFontFile(path, style)) return false;
  setCustomFontFile(path.c_str());
  return true;
}

void GlyphEngine::preloadGlyphs(const uint16_t* units) {
  if (engine_ != nullptr) engine_->preloadGlyphs(units);
}

void GlyphEngine::registerGlobalFontCreator(FontLoader::Creator creator, FontLoader::Destructor destructor) {
  GLYPH_LOGI(kGlyphLogTagEngine, "FontLoader::Creator %p FontLoader::Destructor %p", reinterpret_cast<void*>(creator),
             reinterpret_cast<void*>(destructor));
  // The destructor goes before the creator: through the creator's release store, a constructor
  // that sees the creator also sees the destructor. Engines already constructed keep their loader.
  g_fontDestructor.store(destructor, std::memory_order_release);
  g_fontCreator.store(creator, std::memory_order_release);
}

void GlyphEngine::registerGlobalBreakIteratorFactory(BreakIteractorFactory* factory) {
  GLYPH_LOGI(kGlyphLogTagEngine, "BreakIteractorFactory %p", static_cast<void*>(factory));
  // Read by later constructors, which pass it on as global, so no engine deletes it and it has to
  // stay alive as long as engines use it.
  g_breakFactory.store(factory, std::memory_order_release);
}

bool GlyphEngine::findSystemFontFile(std::string& path, FontStyle& style) {
  // The root is copied under its mutex first, so the search itself runs without the lock.
  return SystemFontFinder(getSystemFontRoot()).find(path, style);
}

void GlyphEngine::setSystemFontRoot(const std::string& root) {
  std::lock_guard<std::mutex> guard(SystemFontRootMutex());
  SystemFontRoot() = root;
}

std::string GlyphEngine::getSystemFontRoot() {
  std::lock_guard<std::mutex> guard(SystemFontRootMutex());
  return SystemFontRoot();
}

void GlyphEngine::setDumpPath(const std::string& path) {
  GLYPH_LOGI(kGlyphLogTagEngine, "path: %s", path.c_str());
  UtilsPriv::setDumpFolder(path.c_str());
}

std::string GlyphEngine::getDumpPath() { return UtilsPriv::dumpFolder(); }

}  // namespace glyph
