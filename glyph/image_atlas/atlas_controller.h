// The image atlas of the navigation overlay: small images (icons, the colour
// glyphs of its texts) packed into one 1024 x 1024 RGBA texture so that they
// draw in few calls, with the overlay's text batches on top. Images are
// added by id and placed once; a change of the set marks the atlas, and the
// next Update redraws the bitmap from every placed image and queues it as
// one texture resource. Images unused for more than 300 seconds are
// reclaimed, at most once per 300 seconds.
//
// Threads: the overlay's layout pass on the logic thread; the controller
// takes no lock (the batch builder has its own).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "glyph/image_atlas/atlas_batch_builder.h"
#include "glyph/image_atlas/atlas_texture.h"
#include "glyph/resource/map_image_list.h"
#include "glyph/resource/map_texture_cache.h"
#include "render/base/ref_counted.h"

namespace glyph {
class RenderRS;
}  // namespace glyph

namespace vitrel {
class LayoutParameter;
class RenderSystem;
class Texture;
class TextureResource;
}  // namespace vitrel

namespace zrc {

// What the controller needs of its owner's render context: the render
// system that makes texture objects and a resource queue that takes a
// texture resource under a 64-bit id, creates it on the render side and
// drops the entry of an id on request.
class AtlasRenderContext {
 public:
  virtual ~AtlasRenderContext() {}
  virtual vitrel::RenderSystem* GetRenderSystem() = 0;
  virtual bool QueueTextureResource(uint64_t id, vitrel::TextureResource* resource) = 0;
  virtual void RemoveTextureResource(uint64_t id) = 0;
};

class IAtlasController {
 public:
  virtual void SetGlyphRenderer(glyph::RenderRS* renderer) = 0;
  virtual const AtlasPosition* addImage(const std::shared_ptr<CZvMapImage>& image) = 0;
  virtual void* AllocVertices(int32_t vertexCount, int32_t indexCount, const uint16_t* indexes) = 0;
  virtual void LayoutText(const AtlasTextRequest& request, AtlasQuadCache& quadCache,
                          AtlasColorQuadCache& colorCache) = 0;
  virtual void Update(vitrel::LayoutParameter* parameter) = 0;
  virtual void TouchImage(uint64_t imageId) = 0;
  virtual bool IsPositionStale(uint64_t imageId, float expectedLeft, float expectedTop, bool compareWithImage) = 0;
  virtual bool reclaim(IMapTextureCache* textureCache) = 0;
  virtual ~IAtlasController() {}
};

class AtlasController : public IAtlasController {
 public:
  static constexpr int32_t kAtlasSize = 1024;
  // Images with a side of this or more are refused.
  static constexpr uint32_t kMaxImageSide = 512;
  static constexpr int64_t kReclaimSeconds = 300;
  // The bitmap's size between rebuilds.
  static constexpr uint16_t kIdleBitmapSide = 64;
  // Sampler preset and trace id of the atlas texture.
  static constexpr int32_t kSamplerPreset = 7;
  static constexpr int32_t kTraceId = 0;

  using Clock = std::function<int64_t()>;

  // `clock`: whole seconds of the wall clock unless a test gives its own.
  explicit AtlasController(AtlasRenderContext* owner, Clock clock = Clock());
  ~AtlasController() override;
  AtlasController(const AtlasController&) = delete;
  AtlasController& operator=(const AtlasController&) = delete;

  void SetGlyphRenderer(glyph::RenderRS* renderer) override;
  // The image's position, or null when it is too large or the atlas is
  // full. An id already present keeps its old position.
  const AtlasPosition* addImage(const std::shared_ptr<CZvMapImage>& image) override;
  void* AllocVertices(int32_t vertexCount, int32_t indexCount, const uint16_t* indexes) override;
  void LayoutText(const AtlasTextRequest& request, AtlasQuadCache& quadCache, AtlasColorQuadCache& colorCache) override;
  // Rebuilds the texture when the set changed, draws the text batches and
  // takes this update's texture resources off the owner's queue.
  void Update(vitrel::LayoutParameter* parameter) override;
  void TouchImage(uint64_t imageId) override;
  bool IsPositionStale(uint64_t imageId, float expectedLeft, float expectedTop, bool compareWithImage) override;
  // True when images were removed.
  bool reclaim(IMapTextureCache* textureCache) override;

  AtlasBatchBuilder& batchBuilder() { return m_batchBuilder; }
  const AtlasTexture& atlas() const { return m_atlas; }
  const MapImageList& images() const { return m_images; }
  bool isDirty() const { return m_dirty != 0; }
  vitrel::Texture* currentTexture() const { return m_texture.Get(); }

 private:
  int64_t Now() const;
  void RebuildTexture();

  MapImageList m_images{false};
  AtlasTexture m_atlas{kAtlasSize, kAtlasSize};
  AtlasBatchBuilder m_batchBuilder;
  AtlasRenderContext* m_owner;
  vitrel::SmartPtr<vitrel::Texture> m_texture;
  uint8_t m_dirty = 0;
  int64_t m_lastReclaim = 0;
  std::vector<uint64_t> m_pendingTextureIds;
  std::unordered_set<uint64_t> m_reclaimedIds;
  Clock m_clock;
};

}  // namespace zrc
