/*
 * Forwards overlay-texture work of one map view to a cache, turning each texture id into the
 * cache's 64-bit id first. Only creation builds the cache; the other operations read the published
 * pointer and fail or do nothing while it is null. The owning pointer is written under the mutex,
 * and the atomic copy lets later calls skip the lock.
 */
#include "map_modules/business/overlay_texture_handler.h"

#include <algorithm>

namespace veld {

OverlayTextureHandler::~OverlayTextureHandler() {
  if (m_cache) m_cache->destroyTextures(0);
}

IMapOverLayTextureCache* OverlayTextureHandler::getOrCreateCache(uint32_t capacity) {
  // This acquire load pairs with the release store below, so a thread that sees the pointer also
  // sees the finished cache.
  if (IMapOverLayTextureCache* cache = m_cachePtr.load(std::memory_order_acquire)) return cache;
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  // Tested again under the lock, since another thread may have built the cache meanwhile. A
  // creator that answers null publishes nothing, so the next call tries again.
  if (!m_cache && m_creator) {
    m_cache = m_creator(std::min(std::max(capacity, kMinCacheCapacity), kMaxCacheCapacity));
    m_cachePtr.store(m_cache.get(), std::memory_order_release);
  }
  return m_cache.get();
}

IMapOverLayTextureCache* OverlayTextureHandler::getCache() const { return m_cachePtr.load(std::memory_order_acquire); }

int32_t OverlayTextureHandler::createTexture(int32_t textureId, OverlayTextureParam& param) {
  IMapOverLayTextureCache* cache = getOrCreateCache();
  return cache != nullptr ? cache->createTexture(param, resourceId(textureId)) : -1;
}

bool OverlayTextureHandler::updateTexture(int32_t textureId, OverlayTextureParam& param) {
  IMapOverLayTextureCache* cache = getCache();
  return cache != nullptr && cache->updateTexture(param, resourceId(textureId));
}

bool OverlayTextureHandler::destroyTexture(int32_t textureId) {
  IMapOverLayTextureCache* cache = getCache();
  return cache != nullptr && cache->destroyTexture(resourceId(textureId));
}

vitrel::SmartPtr<IOverlayTexture> OverlayTextureHandler::findTexture(int32_t textureId) {
  IMapOverLayTextureCache* cache = getCache();
  if (cache == nullptr || IsInvalidOverlayTextureResID(textureId)) return nullptr;
  return cache->findTexture(resourceId(textureId));
}

void OverlayTextureHandler::uploadTextures(IMapView* view) {
  if (IMapOverLayTextureCache* cache = getCache()) cache->uploadTextures(view);
}

void OverlayTextureHandler::releasePendingTextures() {
  if (IMapOverLayTextureCache* cache = getCache()) cache->releasePendingTextures();
}

void OverlayTextureHandler::shutdown(int32_t engineId) {
  // Recorded even when no cache was ever made.
  m_lastShutdown.store(engineId);
  if (IMapOverLayTextureCache* cache = getCache()) cache->destroyTextures(engineId);
}

}  // namespace veld
