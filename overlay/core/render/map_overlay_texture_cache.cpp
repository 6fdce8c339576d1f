/*
 * Maps 64-bit ids to icon textures and takes them through creation, update in place, upload and a
 * two-step release. createTexture decodes a texture before it enters m_textures, so lookups and
 * uploads meet only textures whose first decode succeeded. destroyTexture moves an entry to
 * m_pending, which releasePendingTextures empties; destroyTextures and the destructor skip that
 * wait. One lock covers both containers and the render system pointer, and it has to be recursive
 * because createTexture and destroyTextures call other locking methods while they hold it.
 */
#include "overlay/core/render/map_overlay_texture_cache.h"

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {
namespace {

constexpr char kCacheMapsTag[] = "maps";
constexpr char kCacheTextureTag[] = "OverlayTexture";

}  // namespace

// With useLock false m_lock stays null and Guard has nothing to hold, so the caller must then keep
// all use on one thread.
CMapOverLayTextureCache::CMapOverLayTextureCache(vitrel::RenderSystem* renderSystem, uint32_t capacity, bool useLock)
    : m_useLock(useLock),
      m_lock(useLock ? std::make_unique<qtk::Mutex>() : nullptr),
      m_capacity(capacity),
      m_renderSystem(renderSystem) {
  m_textures.max_load_factor(1.0f);
  // Room for one full cache of destroyed textures, not a limit: recreating one id ten times
  // between two releases leaves nine entries here.
  m_pending.reserve(capacity);
}

// Textures are reset, not just dropped, because a caller may still hold a reference from
// findTexture that would keep the pixels and render texture alive.
CMapOverLayTextureCache::~CMapOverLayTextureCache() {
  Guard guard(m_lock.get());
  for (auto& entry : m_textures) entry.second->reset();
  m_textures.clear();
  for (auto& texture : m_pending) texture->reset();
  m_pending.clear();
}

int32_t CMapOverLayTextureCache::createTexture(OverlayTextureParam& param, int64_t uniqueResID) {
  const int64_t id = uniqueResID < 1 ? param.resID : uniqueResID;
  VELD_LOGI(kCacheMapsTag,
            "[this=%p]this = %p, anchorType = %d, dataBuffer = %p, dataSize = %d, width = %d, height = %d",
            static_cast<void*>(this), static_cast<void*>(this), param.anchorType,
            static_cast<const void*>(param.dataBuffer), param.dataSize, param.width, param.height);
  VELD_LOGI(kCacheMapsTag,
            "[this=%p]this = %p, iconType = %d, isGenMipmaps = %d, isPreMulAlpha = %d, isRepeat = %d, xRatio = %f, "
            "yRatio = %f",
            static_cast<void*>(this), static_cast<void*>(this), param.iconType, param.isGenMipmaps, param.isPreMulAlpha,
            param.isRepeat, param.xRatio, param.yRatio);
  VELD_LOGI(kCacheMapsTag, "[this=%p]this = %p, name = %.64s, resID = %d, uniqueResID = %ld", static_cast<void*>(this),
            static_cast<void*>(this), param.name, param.resID, static_cast<long>(uniqueResID));
  if (IsInvalidOverlayTextureResID(param.resID)) {
    param.errorCode = kOverlayTextureErrorInvalidResID;
    VELD_LOGI(kCacheMapsTag, "[this=%p][overlaytexture]:OverlayTextureErrorCodeInvalidResID", static_cast<void*>(this));
    return -1;
  }
  // The size must match exactly, so a 32 x 16 image needs 2048 bytes. The product is formed in 64
  // bits because large sides would wrap in 32.
  if (param.iconType == kOverlayIconRGBA &&
      static_cast<int64_t>(param.dataSize) != static_cast<int64_t>(param.width) * param.height * 4) {
    param.errorCode = kOverlayTextureErrorBMPNotR8G8B8A8;
    VELD_LOGI(kCacheTextureTag, "[this=%p]OverlayTextureErrorCodeBMPNotR8G8B8A8", static_cast<void*>(this));
    return -1;
  }
  Guard guard(m_lock.get());
  // Tested only once the lock is held, since detachRenderSystem clears the pointer under the same
  // lock.
  if (m_renderSystem == nullptr) {
    param.errorCode = kOverlayTextureErrorInvalidResID;
    VELD_LOGI(kCacheMapsTag, "[this=%p][overlaytexture]:OverlayTextureErrorHasDestroyAll", static_cast<void*>(this));
    return -1;
  }
  // The old texture leaves before the capacity test, so a full cache can still replace one of its
  // own ids. It is gone even if the new data then fails to decode.
  if (m_textures.count(id) != 0) {
    VELD_LOGI(kCacheTextureTag, "[this=%p]createTexture repeat resID = %d, uniqueResID = %ld", static_cast<void*>(this),
              param.resID, static_cast<long>(id));
    destroyTexture(id);
  }
  if (m_textures.size() >= m_capacity) {
    param.errorCode = kOverlayTextureErrorCacheFull;
    VELD_LOGI(kCacheTextureTag, "[this=%p]OverlayTextureErrorCodeCacheFull %d, %d", static_cast<void*>(this),
              static_cast<int>(m_capacity), static_cast<int>(m_textures.size()));
    return -1;
  }
  auto texture = vitrel::MakeSmart<CMapOverlayTexture>(m_renderSystem);
  // Must come before setTextureParam, as it gives the texture the lock its decoders run under.
  texture->setResID(param.resID, m_useLock);
  if (!texture->setTextureParam(param, false)) {
    // A texture whose data does not decode does not keep the id.
    texture->reset();
    return -1;
  }
  m_textures.emplace(id, texture);
  // The answer is the param's resID, not the map key: a texture stored under 12884901895 with
  // resID 7 returns 7, yet later calls need the long id.
  return param.resID;
}

bool CMapOverLayTextureCache::updateTexture(OverlayTextureParam& param, int64_t uniqueResID) {
  const int64_t id = uniqueResID < 1 ? param.resID : uniqueResID;
  VELD_LOGI(kCacheTextureTag,
            "[this=%p]anchorType = %d, dataBuffer = %p, dataSize = %d, width = %d, height = %d, iconType = %d, "
            "isGenMipmaps = %d, isPreMulAlpha = %d, isRepeat = %d, name = %.64s, resID = %d, uniqueResID = %ld, "
            "xRatio = %f, yRatio = %f",
            static_cast<void*>(this), param.anchorType, static_cast<const void*>(param.dataBuffer), param.dataSize,
            param.width, param.height, param.iconType, param.isGenMipmaps, param.isPreMulAlpha, param.isRepeat,
            param.name, param.resID, static_cast<long>(id), param.xRatio, param.yRatio);
  if (IsInvalidOverlayTextureResID(param.resID)) {
    param.errorCode = kOverlayTextureErrorInvalidResID;
    VELD_LOGI(kCacheMapsTag, "[this=%p]OverlayTextureErrorCodeInvalidResID", static_cast<void*>(this));
    return false;
  }
  if (param.iconType == kOverlayIconRGBA &&
      static_cast<int64_t>(param.dataSize) != static_cast<int64_t>(param.width) * param.height * 4) {
    param.errorCode = kOverlayTextureErrorBMPNotR8G8B8A8;
    VELD_LOGI(kCacheMapsTag, "[this=%p]OverlayTextureErrorCodeBMPNotR8G8B8A8", static_cast<void*>(this));
    return false;
  }
  Guard guard(m_lock.get());
  auto it = m_textures.find(id);
  if (it == m_textures.end()) return false;
  // The same object is refilled, so references handed out by findTexture show the new image. The
  // entry keeps its id even when the decode fails.
  return it->second->setTextureParam(param, true);
}

bool CMapOverLayTextureCache::destroyTexture(int64_t uniqueResID) {
  Guard guard(m_lock.get());
  auto it = m_textures.find(uniqueResID);
  if (it == m_textures.end()) return false;
  VELD_LOGI(kCacheTextureTag, "[this=%p][overlaytexture]:texture %p resID = %ld destroy() ", static_cast<void*>(this),
            static_cast<void*>(it->second.Get()), static_cast<long>(uniqueResID));
  it->second->reset();
  // The reference is moved out before the erase, which would otherwise drop the cache's hold on
  // the texture.
  m_pending.push_back(std::move(it->second));
  m_textures.erase(it);
  return true;
}

vitrel::SmartPtr<IOverlayTexture> CMapOverLayTextureCache::findTexture(int64_t uniqueResID) {
  if (IsInvalidOverlayTextureResID(uniqueResID)) return nullptr;
  Guard guard(m_lock.get());
  auto it = m_textures.find(uniqueResID);
  if (it == m_textures.end()) return nullptr;
  // The caller gets a counted reference that stays valid after the lock is released, though a
  // later destroy resets the texture behind it.
  return vitrel::SmartPtr<IOverlayTexture>(it->second.Get());
}

// Group 0 removes every texture, whatever its group. The removed textures bypass the pending list,
// and that list is emptied too, including entries of other groups.
void CMapOverLayTextureCache::destroyTextures(int32_t group) {
  Guard guard(m_lock.get());
  if (group == 0) {
    for (auto& entry : m_textures) entry.second->reset();
    m_textures.clear();
  } else {
    const uint32_t wanted = static_cast<uint32_t>(group);
    for (auto it = m_textures.begin(); it != m_textures.end();) {
      // The unsigned casts keep the shift and comparison free of sign extension. Id 12884901895 is
      // 3 x 2^32 + 7, so it belongs to group 3.
      if (static_cast<uint32_t>(static_cast<uint64_t>(it->first) >> 32) == wanted) {
        it->second->reset();
        it = m_textures.erase(it);
      } else {
        ++it;
      }
    }
  }
  releasePendingTextures();
}

void CMapOverLayTextureCache::uploadTextures(IMapView* view) {
  Guard guard(m_lock.get());
  // Results are ignored, so one failed upload does not stop the rest. The cache lock is taken
  // before each texture's own lock; taking them in the opposite order elsewhere could deadlock.
  for (auto& entry : m_textures) entry.second->uploadTexture(view);
}

uint32_t CMapOverLayTextureCache::getTextureCount() const {
  Guard guard(m_lock.get());
  return static_cast<uint32_t>(m_textures.size());
}

void CMapOverLayTextureCache::releasePendingTextures() {
  Guard guard(m_lock.get());
  for (auto& texture : m_pending) texture->reset();
  m_pending.clear();
}

size_t CMapOverLayTextureCache::getPendingCount() const {
  Guard guard(m_lock.get());
  return m_pending.size();
}

// Existing textures stay in the map and can still be found, updated and destroyed. Nothing sets
// the pointer again, so the refusal to create lasts for the life of the cache.
void CMapOverLayTextureCache::detachRenderSystem() {
  Guard guard(m_lock.get());
  m_renderSystem = nullptr;
}

}  // namespace veld
