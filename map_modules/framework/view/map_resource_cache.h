// The resource cache of a map view, created when the view initialises.
#pragma once

#include <stdint.h>

#include "map_modules/framework/view/map_texture_cache.h"

namespace zrc {

// Placeholder: keeps its init arguments and counts clears and reclaims; holds
// no resources yet.
class MapResourceCache {
 public:
  MapResourceCache() {}
  ~MapResourceCache() { VELD_LOGI("lifecycle", "[this=%p]~MapResourceCache", this); }
  MapResourceCache(const MapResourceCache&) = delete;
  MapResourceCache& operator=(const MapResourceCache&) = delete;

  void init(vitrel::BaseView* baseView, void* cacheObject, MapTextureCache* textures,
            const MapCacheCallbacks& callbacks, int32_t envValue, int32_t renderValue0, int32_t renderValue1) {
    m_baseView = baseView;
    m_cacheObject = cacheObject;
    m_textures = textures;
    m_callbacks = callbacks;
    m_envValue = envValue;
    m_renderValues[0] = renderValue0;
    m_renderValues[1] = renderValue1;
    m_initialised = true;
  }
  bool isInitialised() const { return m_initialised; }
  MapTextureCache* getTextureCache() const { return m_textures; }
  int32_t getEnvValue() const { return m_envValue; }
  void clear() { ++m_clears; }
  int32_t getClearCount() const { return m_clears; }
  // GL thread; counts the call (the cache holds nothing to give back).
  void reclaim(vitrel::BaseView* /*baseView*/, vitrel::RenderSystem* /*renderSystem*/) { ++m_reclaims; }
  int32_t getReclaimCount() const { return m_reclaims; }

 private:
  vitrel::BaseView* m_baseView = nullptr;
  void* m_cacheObject = nullptr;
  MapTextureCache* m_textures = nullptr;
  MapCacheCallbacks m_callbacks;
  int32_t m_envValue = 0;
  int32_t m_renderValues[2] = {0, 0};
  bool m_initialised = false;
  int32_t m_clears = 0;
  int32_t m_reclaims = 0;
};

}  // namespace zrc
