// The overlay-texture facet of a map view (kFacetOverlayTextures): the view's overlay
// textures in its device's overlay texture cache. Every texture id of the
// view reaches the cache as the resource id (engine id x 2^32) + texture id,
// so the views of one device never share a texture. The handler relies on
// the cache's own locking and may be used on the view's threads.
#pragma once

#include <stdint.h>

#include <atomic>

#include "map_modules/base_api/interface_base.h"

namespace veld {

class CMapOverLayTextureCache;
struct OverlayTextureData;

class OverlayTextureHandler : public IInterfaceBase {
 public:
  // A handler without a cache: every texture operation fails.
  OverlayTextureHandler() {}
  // `cache` is not owned and must outlive the handler.
  OverlayTextureHandler(CMapOverLayTextureCache* cache, int32_t engineId) : m_cache(cache), m_engineId(engineId) {}
  ~OverlayTextureHandler() override {}

  // The facet id, also the handler's kind.
  int32_t getInterfaceId() const override { return kFacetOverlayTextures; }

  // The resource id of a texture of an engine: (engine id x 2^32) + texture id.
  static int64_t textureKey(int32_t engineId, int32_t textureId) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(engineId)) * 4294967296ull +
                                static_cast<uint64_t>(static_cast<int64_t>(textureId)));
  }
  uint64_t resourceId(int32_t textureId) const { return static_cast<uint64_t>(textureKey(m_engineId, textureId)); }

  // False without a cache or when the cache refuses.
  bool createTexture(int32_t textureId, const OverlayTextureData& data);
  bool updateTexture(int32_t textureId, const OverlayTextureData& data);
  bool destroyTexture(int32_t textureId);
  bool getTexture(int32_t textureId, OverlayTextureData* out);

  // Drops the textures of an engine id (destroyResource).
  void shutdown(int32_t engineId);
  int32_t lastShutdownEngineId() const { return m_lastShutdown.load(); }

  CMapOverLayTextureCache* getCache() const { return m_cache; }
  int32_t getEngineId() const { return m_engineId; }

 private:
  CMapOverLayTextureCache* m_cache = nullptr;
  int32_t m_engineId = 0;
  std::atomic<int32_t> m_lastShutdown{-1};
};

}  // namespace veld
