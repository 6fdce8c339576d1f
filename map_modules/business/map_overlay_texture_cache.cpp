/*
 * Stores whole copies of overlay textures in one ordered map, with a single mutex held for the
 * full body of each operation. Creating and updating stay separate: creation leaves a taken id's
 * texture as it was, and an update never adds an id.
 */
#include "map_modules/business/map_overlay_texture_cache.h"

namespace veld {

bool CMapOverLayTextureCache::createTexture(uint64_t resourceId, const OverlayTextureData& data) {
  qtk::AutoLock lock(m_lock);
  return m_textures.emplace(resourceId, data).second;
}

bool CMapOverLayTextureCache::updateTexture(uint64_t resourceId, const OverlayTextureData& data) {
  qtk::AutoLock lock(m_lock);
  auto it = m_textures.find(resourceId);
  if (it == m_textures.end()) return false;
  it->second = data;
  return true;
}

bool CMapOverLayTextureCache::destroyTexture(uint64_t resourceId) {
  qtk::AutoLock lock(m_lock);
  return m_textures.erase(resourceId) > 0;
}

bool CMapOverLayTextureCache::getTexture(uint64_t resourceId, OverlayTextureData* out) {
  qtk::AutoLock lock(m_lock);
  auto it = m_textures.find(resourceId);
  if (it == m_textures.end()) return false;
  if (out != nullptr) *out = it->second;
  return true;
}

int32_t CMapOverLayTextureCache::destroyEngineTextures(int32_t engineId) {
  // Going through uint32_t stops a negative engine id from sign-extending: -1 becomes
  // 0x00000000FFFFFFFF, which can equal a shifted key, while direct widening would set the upper
  // bits too.
  const uint64_t high = static_cast<uint64_t>(static_cast<uint32_t>(engineId));
  qtk::AutoLock lock(m_lock);
  int32_t count = 0;
  for (auto it = m_textures.begin(); it != m_textures.end();) {
    if ((it->first >> 32) == high) {
      it = m_textures.erase(it);
      ++count;
    } else {
      ++it;
    }
  }
  return count;
}

size_t CMapOverLayTextureCache::size() {
  qtk::AutoLock lock(m_lock);
  return m_textures.size();
}

}  // namespace veld
