// The glyph raster renderer: the text renderer's view of the glyph atlas of
// one glyph engine on one render system. Given laid-out glyphs it returns,
// per atlas page, the quads to draw: where each glyph goes in layout space
// and which part of which page texture shows it. It owns the texture cache
// (made on first use with the engine's parameters) and the pixel-buffer
// creator, and exposes the atlas duties (upload, upkeep, self-check) with a
// cache version that tells the text renderer when earlier quads are stale.
//
// Threads: no lock of its own; the texture cache's mutex serialises the
// atlas. The cache is made once under a once-flag, so the first operations
// may race; the operations that never make it (flush request, self-check)
// read it through an atomic. Uploads run on the render thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "glyph/atlas/texture_cache.h"
#include "glyph/engine/glyph_character.h"
#include "glyph/engine/glyph_font.h"
#include "glyph/engine/glyph_pixel_buffer.h"
#include "glyph/engine/text_layout_glyph.h"
#include "glyph/layout/text_layout_span.h"

namespace vitrel {
class RenderSystem;
class Texture;
}  // namespace vitrel

namespace glyph {

class Engine;

// How glyphs are rasterised: drawingMode and rasterType select the raster;
// with rasterType 1 (distance field) the glyphs' fonts take rasterSize.
struct Paint {
  int32_t drawingMode = 0;
  int32_t rasterType = 0;
  float rasterSize = 0.0f;
};

// Glyphs [start, start + count) of a vector.
struct RenderRange {
  uint16_t start = 0;
  uint16_t count = 0;
};

// One quad.
struct TextLayoutRaster {
  GlyphCharacter character;
  float layout[4] = {0.0f, 0.0f, 0.0f, 0.0f};   // top, left, bottom, right in layout space
  vitrel::Texture* texture = nullptr;           // the page texture holding the glyph
  float texRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // top, left, bottom, right, normalised
  void* userData = nullptr;
  // A distance field's margin as a share of the layout box (x, y): the
  // texture rectangle covers the box grown by it (RasterFieldMargin).
  float fieldMargin[2] = {0.0f, 0.0f};
};

// Rasters by page id (texId). The renderer only appends.
using TextLayoutRasterGroup = std::map<uint32_t, std::vector<TextLayoutRaster>>;

class RenderRS {
 public:
  // The largest cache version; the next one is 0.
  static constexpr int32_t kMaxCacheVersion = 0x0FFFFFFF;

  RenderRS(vitrel::RenderSystem* renderSystem, Engine* engine);
  virtual ~RenderRS();
  RenderRS(const RenderRS&) = delete;
  RenderRS& operator=(const RenderRS&) = delete;

  virtual void requestFlush();
  // The cache's upload pass (render thread, or the thread that hands
  // uploads over to it).
  virtual bool uploadTextures();
  // Whether some glyph placed in the atlas is not on the GPU side yet
  // (false before the cache is made).
  bool uploadsPending();
  // The glyphs the text renderers over this atlas drew without (no raster
  // or no place for them), counted over every build since the renderer was
  // made: a text that misses glyphs adds to it each time it is built.
  void noteUnplacedGlyphs(uint32_t count) { unplacedGlyphs_.fetch_add(count, std::memory_order_relaxed); }
  uint64_t unplacedGlyphs() const { return unplacedGlyphs_.load(std::memory_order_relaxed); }
  // Self-check, then upkeep; the cache version advances when the check
  // failed or pages were rebuilt.
  virtual bool updateCache();
  // The upkeep of the engine's font loader proxy; false without one.
  virtual bool proxyMaintenance();
  // The cache's self-check; false without a cache.
  virtual bool checkCacheValid();
  virtual int32_t getCacheVersion();
  // All glyphs, placed at (glyph + scale x (x, y)) / scale / scale2.
  virtual void buildRasterGroup(const std::vector<TextLayoutGlyph>& glyphs, float x, float y, float scale, float scale2,
                                TextLayoutRasterGroup& group, const Paint& paint);
  // The glyphs of `range`, placed as above.
  virtual void buildRasterGroup(const std::vector<TextLayoutGlyph>& glyphs, const RenderRange& range, float x, float y,
                                float scale, float scale2, TextLayoutRasterGroup& group, const Paint& paint);
  // All glyphs at scale 1 with `scale` as the second scale.
  virtual void buildRasterGroup(const std::vector<TextLayoutGlyph>& glyphs, float x, float y, float scale,
                                TextLayoutRasterGroup& group, const Paint& paint);
  // The emoji of all glyphs from the colour pages, offset by (x, y).
  virtual void buildColorRasterGroup(const std::vector<TextLayoutGlyph>& glyphs, float x, float y,
                                     TextLayoutRasterGroup& group, const Paint& paint);
  virtual void buildColorRasterGroup(const std::vector<TextLayoutGlyph>& glyphs, const RenderRange& range, float x,
                                     float y, TextLayoutRasterGroup& group, const Paint& paint);
  virtual vitrel::SmartPtr<GlyphRasterPriv> getGlyphRaster(const Font& font, const GlyphCharacter& character,
                                                           uint8_t drawingMode, RasterType rasterType, uint32_t& key);
  // Each glyph's metrics box at the origin divided by `scale`, with the
  // bitmap's exact texture rectangle (drawing mode 0, distance fields).
  virtual void buildRasterGroup(const std::vector<GlyphData>& glyphs, float scale, TextLayoutRasterGroup& group);
  // Texture rectangles only (layout rectangles stay 0), for callers that
  // place quads themselves.
  virtual void buildRasterGroup(const std::vector<TextLayoutGlyph>& glyphs, float scale, TextLayoutRasterGroup& group,
                                const Paint& paint);
  // One glyph of `font` into `raster`; `texId` receives the record's page.
  // False (outputs untouched) without a record or page texture.
  virtual bool buildRaster(const Font& font, const TextLayoutGlyph& glyph, const Paint& paint, TextLayoutRaster& raster,
                           int32_t& texId);
  virtual void buildTextureGlyphs(const RasterInputParamList& in, RasterOutputParamList& out);
  // Replaces the creator (the previous one is deleted).
  virtual void setPixelBufferCreator(std::unique_ptr<PixelBufferCreator> creator);

  // Makes the texture cache once.
  void initCache();
  // Null until the cache is made.
  TextureCache* textureCache() const { return cacheReady_.load(std::memory_order_acquire); }

 protected:
  int32_t cacheVersion_ = 0;

 private:
  // How one build operation computes a quad.
  enum class Placement { kLayout, kTextureOnly };
  struct BuildParams {
    Placement placement = Placement::kLayout;
    float x = 0.0f;
    float y = 0.0f;
    float scale = 1.0f;
    float scale2 = 1.0f;
    bool scaled = false;  // layout divided by scale and scale2
    bool color = false;
  };

  void buildRange(const std::vector<TextLayoutGlyph>& glyphs, size_t start, size_t count, TextLayoutRasterGroup& group,
                  const Paint& paint, const BuildParams& params);
  // The quad of a placed record; false for a zero-sized page.
  static void fillQuad(const TextLayoutGlyph& glyph, const RasterInfo& info, const Paint& paint,
                       const BuildParams& params, TextLayoutRaster& raster);
  void logRaster(const char* what, const Font& font, const TextLayoutGlyph& glyph, const Paint& paint,
                 const RasterInfo& info, const TextLayoutRaster& raster);
  vitrel::Texture* pageTexture(uint32_t texId);

  vitrel::RenderSystem* renderSystem_;
  Engine* engine_;
  std::unique_ptr<TextureCache> cache_;
  std::unique_ptr<PixelBufferCreator> creator_;
  std::once_flag cacheOnce_;
  // The made cache, published for the operations that do not make it.
  std::atomic<TextureCache*> cacheReady_{nullptr};
  std::atomic<uint64_t> unplacedGlyphs_{0};
};

}  // namespace glyph
