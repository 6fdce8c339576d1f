// The overlay-texture facet of a map view (kFacetOverlayTextures): the
// view's overlay textures in the view's own texture cache. Every texture id
// of the view reaches the cache as (engine id x 2^32) + texture id, so the
// engine id is the cache group that shutdown removes. The cache is made on
// the first request, by the creator the view's device gives the handler,
// with a capacity clamped to [50, 500]. The cache locks itself; the handler
// may be used on the view's threads.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "map_modules/base_api/interface_base.h"
#include "map_modules/business/overlay_texture_types.h"

namespace veld {

class OverlayTextureHandler : public IInterfaceBase {
 public:
  static constexpr uint32_t kMinCacheCapacity = 50;
  static constexpr uint32_t kMaxCacheCapacity = 500;
  // Makes the view's cache with the (clamped) capacity; may answer null.
  using CacheCreator = std::function<std::unique_ptr<IMapOverLayTextureCache>(uint32_t capacity)>;

  // A handler without a cache creator: every texture operation fails.
  OverlayTextureHandler() {}
  OverlayTextureHandler(CacheCreator creator, int32_t engineId) : m_creator(std::move(creator)), m_engineId(engineId) {}
  ~OverlayTextureHandler() override;

  // The facet id, also the handler's kind.
  int32_t getInterfaceId() const override { return kFacetOverlayTextures; }

  // The cache id of a texture of an engine: (engine id x 2^32) + texture id.
  static int64_t textureKey(int32_t engineId, int32_t textureId) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(engineId)) * 4294967296ull +
                                static_cast<uint64_t>(static_cast<int64_t>(textureId)));
  }
  int64_t resourceId(int32_t textureId) const { return textureKey(m_engineId, textureId); }

  // The view's cache, made on the first call with `capacity` clamped to
  // [50, 500] (later calls keep the first capacity); null without a creator.
  IMapOverLayTextureCache* getOrCreateCache(uint32_t capacity = kMaxCacheCapacity);
  // The cache when it was made, else null.
  IMapOverLayTextureCache* getCache() const;

  // The cache's answers under the view's id of `textureId`; failures
  // without a cache (-1, false, null).
  int32_t createTexture(int32_t textureId, OverlayTextureParam& param);
  bool updateTexture(int32_t textureId, OverlayTextureParam& param);
  bool destroyTexture(int32_t textureId);
  vitrel::SmartPtr<IOverlayTexture> findTexture(int32_t textureId);
  void uploadTextures(IMapView* view);
  // End of a logic frame: releases the textures destroyed during it.
  void releasePendingTextures();

  // Drops the textures of an engine id (destroyResource).
  void shutdown(int32_t engineId);
  int32_t lastShutdownEngineId() const { return m_lastShutdown.load(); }
  int32_t getEngineId() const { return m_engineId; }

 private:
  CacheCreator m_creator;
  int32_t m_engineId = 0;
  mutable std::mutex m_cacheMutex;
  std::unique_ptr<IMapOverLayTextureCache> m_cache;
  std::atomic<IMapOverLayTextureCache*> m_cachePtr{nullptr};
  std::atomic<int32_t> m_lastShutdown{-1};
};

}  // namespace veld
