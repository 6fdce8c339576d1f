// The glyph atlas of one glyph engine: maps every glyph that text drawing
// asks for to a place in one of its texture pages and reorganises the pages
// when they fill up. Three kinds of pages: the alpha pages made at init
// (ids 1 .. maxTexCount; the first defTexCount hold glyphs without asking
// for a recycle), temporary alpha pages made on demand (ids maxTexCount + 1
// ...), and 256 x 256 RGBA colour pages for emoji (ids maxTexCount + 100
// ...), which are never recycled.
//
// Upkeep (updateCache) acts on a requested flush, and, after an upload pass
// and at least recycleInternal ms after the previous recycling, on a page
// overflow: the most used glyphs are packed again into the default pages and
// everything after the first glyph that no longer fits is forgotten. The
// self-check (checkCacheValid) compares one sample glyph per page with the
// page's pixels and flushes the alpha cache on a mismatch.
//
// Records are handed out as copies taken under the lock: a flush or a
// recycling may delete the cache's own record at any time.
//
// Threads: one recursive mutex guards all state and every page operation.
// Look-ups hold it while the raster cache is asked for a missing glyph; the
// batch look-up releases it for its batch request. uploadAll touches GPU
// textures and runs on the render thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "glyph/atlas/texture_buffer.h"
#include "glyph/engine/glyph_character.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/glyph_font.h"
#include "glyph/engine/glyph_records.h"
#include "qtk/lock.h"

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace glyph {

struct TextureParam {
  PixelBufferCreator* pixelBufferCreator = nullptr;  // without it no page is made
  uint16_t width = 1024;
  uint16_t height = 512;
  uint16_t defTexCount = 2;
  uint16_t maxTexCount = 4;
  uint16_t recycleInternal = 0;  // ms between two recyclings
  PixelMode format = kPixelModeCoverage;
  bool useTempCache = false;
  bool clearTempCache = false;
  int32_t recycleUpdateType = 0;  // pages refilled at a recycling: 0 all, 1 half, 2 none
  TraceRecorder* traceRecorder = nullptr;
};

// One sample glyph per page, kept for the self-check.
struct RSCheckInfo {
  uint32_t key = 0;
  uint32_t texId = 0;
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t fontUid = 0;
};

// One glyph of a batch look-up.
struct RasterInputParam {
  Font font;
  uint32_t index = 0;
  uint64_t key = 0;
  uint32_t drawingMode = 0;
  uint32_t rasterType = 0;
  float position[2] = {0.0f, 0.0f};
  float origin[2] = {0.0f, 0.0f};
  float size[2] = {0.0f, 0.0f};
  uint64_t userData = 0;
  GlyphCharacter character;
};

// One answer of a batch look-up. The texture belongs to its page (alive
// while the cache lives; a temporary page may go at a recycling).
struct RasterOutputParam {
  uint32_t index = 0;
  uint64_t key = 0;
  GlyphCharacter character;
  vitrel::Texture* texture = nullptr;
  float texRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // top, left, bottom, right, normalised
  uint64_t userData = 0;
  uint32_t texId = 0;
  float position[2] = {0.0f, 0.0f};
  float origin[2] = {0.0f, 0.0f};
  float size[2] = {0.0f, 0.0f};
  // What a distance field's margin adds on each side of the glyph's box,
  // as a share of the box (x, y): the texture rectangle covers the box
  // grown by it, so a quad of the box grows by the same share. 0 for plain
  // bitmaps.
  float fieldMargin[2] = {0.0f, 0.0f};
};

using RasterInputParamList = std::vector<RasterInputParam>;
using RasterOutputParamList = std::vector<RasterOutputParam>;

class TextureCache {
 public:
  using GlyphMap = std::map<uint32_t, std::unique_ptr<RasterInfo>>;
  static constexpr uint16_t kColorPageSize = 256;
  static constexpr uint32_t kColorPageIdOffset = 100;

  explicit TextureCache(Engine* engine);
  virtual ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // Copies both records and, with a creator, makes the maxTexCount alpha
  // pages. Always true.
  bool init(const TextureParam& param, const CacheCheckConfig& check);

  // A copy of the glyph's record, placed in an alpha page when possible
  // (texId 0 when not); false only when the engine has no bitmap for it.
  // The pixel mode argument is not used.
  bool getTextureGlyph(const Font& font, const GlyphCharacter& character, uint8_t drawingMode, RasterType rasterType,
                       PixelMode mode, RasterInfo& out);
  // The same over the colour glyphs and pages.
  bool getColorTextureGlyph(const Font& font, const GlyphCharacter& character, uint8_t drawingMode,
                            RasterType rasterType, PixelMode mode, RasterInfo& out);

  // Page choice; the page that took the bitmap or null.
  TextureBuffer* fitBitmapInTexture(RasterInfo& info, bool allowTemp);
  TextureBuffer* fitColorBitmapInTexture(RasterInfo& info);

  // The pixel buffer of the page with `texId` (alpha, temporary, then
  // colour pages); null for 0 or an unknown id.
  PixelBuffer* getPixelBuffer(uint32_t texId);
  // The alpha or temporary page with `texId`; null otherwise.
  TextureBuffer* findTextureBuffer(uint32_t texId);
  // The glyph key into `key` and the raster cache's raster, not placed.
  vitrel::SmartPtr<GlyphRasterPriv> getGlyphRaster(const Font& font, const GlyphCharacter& character,
                                                   uint8_t drawingMode, RasterType rasterType, uint32_t& key);
  void buildTextureGlyphs(const RasterInputParamList& in, RasterOutputParamList& out);

  // Uploads the changed rows of every page (render thread, or the thread
  // that hands uploads over to it). True.
  bool uploadAll();
  // Whether some page's pixels are not on the GPU side yet (changed rows
  // not uploaded, or an upload not applied).
  bool uploadsPending();
  // The upkeep; `changed` is set when pages were rebuilt. True.
  bool updateCache(bool& changed);
  void requestFlush();
  // Forgets every alpha glyph and resets the alpha and temporary pages.
  void flushLargeCaches();
  bool recycleCache();
  void clearCache(GlyphMap& glyphs);
  bool checkCacheValid();
  bool checkRSValid(const RSCheckInfo& info, bool& found, bool& dbOk);

  // State for the tests and the renderer's logs.
  size_t glyphCount();
  size_t colorGlyphCount();
  size_t pageCount();
  size_t tempPageCount();
  size_t colorPageCount();
  bool recycleNeeded();
  TextureBuffer* page(size_t index);
  const TextureParam& param() const { return param_; }

 private:
  uint32_t glyphKey(const Font& font, const GlyphCharacter& character, uint8_t drawingMode,
                    RasterType rasterType) const;
  void recordCheckInfo(const RasterInfo* info, uint32_t fontUid);
  int32_t engineKey() const { return engine_ != nullptr ? engine_->getId() : -1; }
  std::unique_ptr<TextureBuffer> makePage(uint16_t w, uint16_t h, PixelMode format, uint32_t id);

  Engine* engine_;
  std::vector<std::unique_ptr<TextureBuffer>> pages_;
  std::vector<std::unique_ptr<TextureBuffer>> tempPages_;
  std::vector<std::unique_ptr<TextureBuffer>> colorPages_;
  GlyphMap glyphs_;
  GlyphMap colorGlyphs_;
  bool recycleNeeded_ = false;
  bool usedSinceUpdate_ = false;
  TextureParam param_;
  bool flushRequested_ = false;
  int64_t lastRecycle_ = 0;
  CacheCheckConfig checkConfig_;
  std::unordered_map<uint32_t, RSCheckInfo> checkInfos_;
  int64_t lastCheck_ = 0;
  qtk::Mutex mutex_;
};

}  // namespace glyph
