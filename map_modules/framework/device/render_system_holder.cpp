/*
 * Owns a device's render system and its lazily made overlay texture cache, and keeps their
 * teardown in order: textures go before the system they belong to, both at shutdown and in the
 * destructor.
 */
#include "map_modules/framework/device/render_system_holder.h"

#include <algorithm>

#include "overlay/core/render/map_overlay_texture_cache.h"

namespace veld {

RenderSystemHolder::RenderSystemHolder(int32_t vendor, int32_t version)
    : m_renderSystem(std::make_unique<CMapRenderSystem>(vendor, version)) {}

RenderSystemHolder::~RenderSystemHolder() {
  // The cache's textures belong to the render system: the cache goes first.
  m_textureCache.reset();
  m_renderSystem.reset();
}

bool RenderSystemHolder::initRenderSystem() { return m_renderSystem->init(); }

bool RenderSystemHolder::shutdownRenderSystem() {
  // The cache object stays, so pointers from getTextureCache hold until the holder is destroyed.
  if (m_textureCache) m_textureCache->destroyTextures(0);
  if (m_renderSystem->isInitialized()) m_renderSystem->uninit();
  return true;
}

CMapOverLayTextureCache* RenderSystemHolder::getTextureCache(uint32_t capacity) {
  if (!m_textureCache) {
    // A first request for 20 gives 50, and one for 800 gives 500.
    const uint32_t clamped =
        std::min(std::max(capacity, kOverlayTextureCacheMinCapacity), kOverlayTextureCacheMaxCapacity);
    m_textureCache = std::make_unique<CMapOverLayTextureCache>(getRenderBackend(), clamped, true);
  }
  return m_textureCache.get();
}

}  // namespace veld
