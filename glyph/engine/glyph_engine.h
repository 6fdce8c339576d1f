// The glyph engine: one per engine id, found through a process-wide
// registry. A GlyphEngine owns its data loader (glyph::Engine), which owns
// the glyph caches with the font face table and the host's font loader
// made by the process-wide creator; the font loader proxy (the map core's
// persistent glyph store) is installed on it and owned by whoever installs
// it.
//
// Start-up: the host registers its font loader creator and break-iterator
// factory once per process (registerGlobalFontCreator,
// registerGlobalBreakIteratorFactory); engines constructed afterwards use
// them, earlier ones keep what they were built with.
//
// Threads: the registry's slots for ids 0 to 15 are atomics, the map of
// larger ids is guarded by a spin lock. The proxy is set and cleared under
// the glyph caches' mutex, under which every proxy call runs; the custom
// font path is written and read under the engine mutex.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "glyph/engine/glyph_cache.h"
#include "glyph/engine/glyph_font.h"
#include "glyph/engine/glyph_pixel_buffer.h"
#include "glyph/engine/glyph_records.h"

namespace glyph {

class BreakIteractorFactory;

// Sizes of an engine's glyph caches: a count below 2 means no cache of that
// kind; a section of 0 loads rasters at their exact size.
struct GlyphCacheStrategy {
  uint32_t metricsCacheCount = 2048;
  uint32_t rasterCacheCount = 16;
  uint32_t rasterFontSizeSection = 0;

  GlyphCacheStrategy() = default;
  GlyphCacheStrategy(uint32_t metrics, uint32_t rasters) : metricsCacheCount(metrics), rasterCacheCount(rasters) {}
};

// Consistency checks of the glyph texture cache.
struct CacheCheckConfig {
  bool checkCache = false;
  bool checkDB = false;
  uint32_t interval = 30;
};

// The construction parameters of a glyph engine (GlyphEngine::Param).
struct GlyphEngineParam {
  uint32_t cacheCount = 1;          // glyph texture pages
  uint32_t cacheExCount = 0;        // extra pages beyond cacheCount
  uint32_t recycleInterval = 2000;  // ms between two texture cache recyclings
  uint32_t cacheBlockW = 1024;      // page width in pixels
  uint32_t cacheBlockH = 520;       // page height in pixels
  int32_t pixelMode = 0;            // of the pages: 0 or 2 (others become 0)
  bool useTmpCache = true;
  bool clearTmpCache = false;
  ::glyph::GlyphCacheStrategy GlyphCacheStrategy;
  bool harfBuzz = false;           // shape this engine's text with HarfBuzz
  bool defaultFontLoader = false;  // logged only
  bool defaultBreak = false;       // logged only
  bool dumpGlyphs = false;         // log every look-up and dump fresh rasters
  bool traceMemory = false;
  int32_t recycleUpdateType = 0;  // 0 all, 1 half, 2 no pages refilled
  ::glyph::CacheCheckConfig CacheCheckConfig;
};

// Frees a font loader with the registered destructor, or through its own
// virtual destructor when none was registered.
struct FontLoaderDeleter {
  FontLoader::Destructor destructor = nullptr;
  void operator()(FontLoader* loader) const;
};

// The data loader of one engine: asks the proxy, then the font loader, and
// fills the records the caches keep.
class Engine : public GlyphDataLoader {
 public:
  // All pointers null, no custom font, the parameters at their defaults.
  explicit Engine(int32_t id);
  // Deletes the caches, then the font loader (with the registered
  // destructor when there is one), then the break-iterator factory unless
  // it is the global one, then the pixel-buffer provider and the trace
  // recorder.
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Copies the parameters (a pixel mode other than 0 and 2 becomes 0),
  // makes the trace recorder when traceMemory is set and makes (or clears
  // and re-initialises) the glyph caches.
  void init(const GlyphEngineParam& param);
  // Destroys the current font loader and makes one with `creator` (none
  // for a null creator).
  void setFontLoaderCreator(FontLoader::Creator creator, FontLoader::Destructor destructor);
  // Replaces the break-iterator factory; the old one is deleted unless it
  // was global.
  void registerBreakIteratorFactory(BreakIteractorFactory* factory, bool global);
  // Under the engine mutex: clears the custom font path and stores a copy
  // of `path` (null: none).
  void setCustomFontFile(const char* path);
  std::string getCustomFontFile();
  // Under the glyph caches' mutex; null removes the proxy. Not owned.
  void setFontLoaderProxy(FontLoaderProxy* proxy);
  FontLoaderProxy* getFontLoaderProxy();

  // The font metrics of a face, size and stroke width: from the face
  // table's cache, else from the font loader (zeros when that fails; not
  // cached then).
  FontMetrics getMetrics(float size, float width, const FontStyle& style, const std::string& name);

  // Empties both glyph caches (keeping them) and clears the proxy.
  void clearGlyphCaches();
  // The proxy's periodic upkeep; false without a proxy.
  bool maintainProxy();

  // GlyphDataLoader.
  bool getGlyphMetrics(const Font& font, const GlyphCharacter& character, GlyphMetricsPriv* base, float scale,
                       GlyphMetrics& out) override;
  bool getStoredGlyphMetrics(const Font& font, const GlyphCharacter& character, GlyphMetrics& out) override;
  void storeGlyphMetricsBatch(const std::vector<GlyphDataRequest>& requests,
                              const std::vector<GlyphMetrics>& metrics) override;
  bool loadGlyphMetricsBatch(const std::vector<GlyphDataRequest>& requests,
                             std::vector<GlyphMetrics>& metrics) override;
  bool getGlyphRaster(const Font& font, const GlyphCharacter& character, const GlyphMetrics* metrics,
                      TextDrawingMode drawingMode, RasterType rasterType, GlyphRasterPriv* out, GlyphRasterPriv* base,
                      float scale, bool forceLoad) override;
  bool getStoredGlyphRaster(const GlyphDataRequest& request, const GlyphCharacter& character,
                            TextDrawingMode drawingMode, RasterType rasterType, GlyphRasterPriv* out,
                            GlyphRasterPriv* base, float scale) override;
  void storeGlyphRasterBatch(const std::vector<GlyphDataRequest>& requests,
                             const std::vector<GlyphRasterData>& rasters) override;
  bool loadGlyphRasterBatch(const std::vector<GlyphDataRequest>& requests,
                            std::vector<GlyphRasterData>& rasters) override;
  uint32_t getGlyphKey(const Font& font, const GlyphCharacter& character) override;

  // A request for `character` in `font`: the glyph key on a copy of the
  // font (named by the custom font file when it has none), the units, the
  // stroke and the emoji flag.
  void fillRequest(const Font& font, const GlyphCharacter& character, GlyphDataRequest* request);

  // Preloads the glyphs of a zero-terminated UTF-16 text (size 48, default
  // style, distance fields) into the font loader proxy: the font loader is
  // asked, in one batch each, for the metrics and the rasters the proxy
  // does not report as present, and the proxy keeps the answers (the
  // engine's caches are not filled). Nothing when the text is null, the
  // preload switch is off or there is no proxy.
  void preloadGlyphs(const uint16_t* units);

  // The creator the glyph raster renderers clone for their texture pages
  // (owned; null: none, they make the default one).
  void setPixelBufferProvider(std::unique_ptr<PixelBufferCreator> provider) {
    pixelBufferProvider_ = std::move(provider);
  }
  PixelBufferCreator* getPixelBufferProvider() const { return pixelBufferProvider_.get(); }
  // Null unless traceMemory was set at init.
  TraceRecorder* getTraceRecorder() const { return traceRecorder_.get(); }

  GlyphCache* getGlyphCache() { return glyphCache_.get(); }
  FontFaceTable* getFaceTable() { return glyphCache_ != nullptr ? glyphCache_->faceTable() : nullptr; }
  FontLoader* getFontLoader() { return fontLoader_.get(); }
  // Whether the font loader shapes characters in their run
  // (FontLoader::shapesInContext).
  bool loaderShapesInContext();
  // Shapes units [start, end) of a paragraph on the font loader's faces
  // (FontLoader::shapeRun, the font named as requests name it); false
  // without a loader that shapes.
  bool shapeRun(const Font& font, const uint16_t* units, uint32_t count, uint32_t start, uint32_t end, bool rightToLeft,
                const char* language, std::vector<ShapedRunGlyph>& glyphs);
  BreakIteractorFactory* getBreakIteratorFactory() const { return breakFactory_; }
  bool breakIteratorFactoryIsGlobal() const { return breakFactoryGlobal_; }
  const GlyphEngineParam& getParam() const { return param_; }
  // The preload switch: off at construction, and no operation of the
  // engine turns it on.
  bool preloadEnabled() const { return preload_; }
  // What the engine's layouts depend on (parameters, font loader, proxy,
  // break iterators, caches): a number unique in the process, renewed on
  // every change, so that a finished layout kept under it is never reused
  // after one.
  uint64_t layoutGeneration() const { return layoutGeneration_.load(std::memory_order_acquire); }
  int32_t getId() const { return id_; }

 protected:
  bool preload_ = false;

 private:
  std::unique_ptr<GlyphCache> glyphCache_;
  FontLoader::Creator creator_ = nullptr;
  FontLoader::Destructor destructor_ = nullptr;
  std::unique_ptr<FontLoader, FontLoaderDeleter> fontLoader_;
  FontLoaderProxy* proxy_ = nullptr;
  BreakIteractorFactory* breakFactory_ = nullptr;
  bool breakFactoryGlobal_ = false;
  std::unique_ptr<PixelBufferCreator> pixelBufferProvider_;
  GlyphEngineParam param_;
  std::unique_ptr<TraceRecorder> traceRecorder_;
  std::string customFontPath_;
  int32_t id_;
  std::atomic<uint64_t> layoutGeneration_;
  std::mutex mutex_;

  void renewLayoutGeneration();
};

class GlyphEngine {
 public:
  using Param = GlyphEngineParam;

  // Makes and initialises the engine, gives it the global font loader and
  // break-iterator factory (or a default factory of its own) and registers
  // it under `key`. Key 0 and negative keys are never registered (a
  // negative key is logged).
  GlyphEngine(const Param& param, int32_t key);
  // Removes the registry entry when it still names this engine.
  ~GlyphEngine();
  GlyphEngine(const GlyphEngine&) = delete;
  GlyphEngine& operator=(const GlyphEngine&) = delete;

  // The engine registered under `id`, or null.
  static GlyphEngine* getEngine(int32_t id);
  // The context of the engine registered under `id`, or null.
  static Context* getContext(int32_t id);

  // The engine's copy of the parameters (pixel mode corrected).
  const Param& getParam() const;
  BreakIteractorFactory* getBreakIteratorFactory() const;
  // Stores the proxy in the engine (not owned; null removes it).
  void setFontLoaderProxy(FontLoaderProxy* proxy);
  void setCustomFontFile(const char* path);
  // Looks up the system font of the default style and makes it the custom
  // font file; whether one was found.
  bool useSystemFont();
  // The engine's glyph preloading (Engine::preloadGlyphs) of a
  // zero-terminated UTF-16 text.
  void preloadGlyphs(const uint16_t* units);

  // For engines constructed afterwards.
  static void registerGlobalFontCreator(FontLoader::Creator creator, FontLoader::Destructor destructor);
  static void registerGlobalBreakIteratorFactory(BreakIteractorFactory* factory);
  // The system font file suiting `style` below the system font root; false
  // leaves `path` unchanged.
  static bool findSystemFontFile(std::string& path, FontStyle& style);
  // The root of the system fonts ("/system": "etc/fonts.xml" and "fonts/"
  // below it). Set before engines look fonts up.
  static void setSystemFontRoot(const std::string& root);
  static std::string getSystemFontRoot();
  // The first non-empty path wins.
  static void setDumpPath(const std::string& path);
  static std::string getDumpPath();

  Engine* getDataLoader() const { return engine_.get(); }
  Context* getOwnContext() const { return context_.get(); }
  int32_t getKey() const { return key_; }

 private:
  std::unique_ptr<Context> context_;
  std::unique_ptr<Engine> engine_;
  int32_t key_;
};

}  // namespace glyph
