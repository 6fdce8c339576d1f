#include "map_modules/business/overlay_texture_handler.h"

#include "map_modules/business/map_overlay_texture_cache.h"

namespace veld {

bool OverlayTextureHandler::createTexture(int32_t textureId, const OverlayTextureData& data) {
  return m_cache != nullptr && m_cache->createTexture(resourceId(textureId), data);
}

bool OverlayTextureHandler::updateTexture(int32_t textureId, const OverlayTextureData& data) {
  return m_cache != nullptr && m_cache->updateTexture(resourceId(textureId), data);
}

bool OverlayTextureHandler::destroyTexture(int32_t textureId) {
  return m_cache != nullptr && m_cache->destroyTexture(resourceId(textureId));
}

bool OverlayTextureHandler::getTexture(int32_t textureId, OverlayTextureData* out) {
  return m_cache != nullptr && m_cache->getTexture(resourceId(textureId), out);
}

void OverlayTextureHandler::shutdown(int32_t engineId) {
  m_lastShutdown.store(engineId);
  if (m_cache != nullptr) m_cache->destroyEngineTextures(engineId);
}

}  // namespace veld
