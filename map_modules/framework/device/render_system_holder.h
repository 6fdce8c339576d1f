// What a render device holds of its rendering: its map render system and,
// made on first request, the overlay texture cache over that system's
// render back end. The device's render context creates the holder, starts
// and shuts the render system down through it and asks it for the cache.
//
// GL thread (the device's), like the render system.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_modules/framework/device/map_render_system.h"

namespace veld {

class CMapOverLayTextureCache;

// The capacity range of the overlay texture cache.
inline constexpr uint32_t kOverlayTextureCacheMinCapacity = 50;
inline constexpr uint32_t kOverlayTextureCacheMaxCapacity = 500;

class RenderSystemHolder {
 public:
  RenderSystemHolder(int32_t vendor, int32_t version);
  virtual ~RenderSystemHolder();
  RenderSystemHolder(const RenderSystemHolder&) = delete;
  RenderSystemHolder& operator=(const RenderSystemHolder&) = delete;

  virtual bool initRenderSystem();
  // Releases every texture of the cache (when there is one), then shuts
  // the render system down when it was initialised; true.
  virtual bool shutdownRenderSystem();
  virtual CMapRenderSystem* getRenderSystem() const { return m_renderSystem.get(); }
  virtual vitrel::RenderSystem* getRenderBackend() const { return m_renderSystem->getRenderSystem(); }

  // The cache, made at the first call with the requested capacity clamped
  // to [kOverlayTextureCacheMinCapacity, kOverlayTextureCacheMaxCapacity];
  // later calls return it unchanged.
  CMapOverLayTextureCache* getTextureCache(uint32_t capacity);

 private:
  std::unique_ptr<CMapRenderSystem> m_renderSystem;
  std::unique_ptr<CMapOverLayTextureCache> m_textureCache;
};

}  // namespace veld
