// The texture cache of a map view, created when the view initialises.
#pragma once

#include <stdint.h>

#include <functional>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace vitrel {
class BaseView;
class RenderSystem;
}  // namespace vitrel

namespace zrc {

// Callbacks of the caches: a render request with its reason, a query of the
// view and a forward to the view's user parameters.
struct MapCacheCallbacks {
  std::function<void(int32_t)> requireRender;
  std::function<bool()> queryView;
  std::function<void(int32_t)> forwardToParameters;
};

// Placeholder: keeps its init arguments and counts clears and reclaims; holds
// no textures yet.
class MapTextureCache {
 public:
  MapTextureCache() {}
  ~MapTextureCache() { VELD_LOGI("lifecycle", "[this=%p]~MapTextureCache", this); }
  MapTextureCache(const MapTextureCache&) = delete;
  MapTextureCache& operator=(const MapTextureCache&) = delete;

  void init(vitrel::BaseView* baseView, void* cacheObject, const MapCacheCallbacks& callbacks) {
    m_baseView = baseView;
    m_cacheObject = cacheObject;
    m_callbacks = callbacks;
    m_initialised = true;
  }
  bool isInitialised() const { return m_initialised; }
  const MapCacheCallbacks& getCallbacks() const { return m_callbacks; }
  // Counts the call (the cache holds nothing to drop).
  void clear() { ++m_clears; }
  int32_t getClearCount() const { return m_clears; }
  // GL thread; counts the call (the cache holds nothing to give back).
  void reclaim(vitrel::BaseView* /*baseView*/, vitrel::RenderSystem* /*renderSystem*/) { ++m_reclaims; }
  int32_t getReclaimCount() const { return m_reclaims; }

 private:
  vitrel::BaseView* m_baseView = nullptr;
  void* m_cacheObject = nullptr;
  MapCacheCallbacks m_callbacks;
  bool m_initialised = false;
  int32_t m_clears = 0;
  int32_t m_reclaims = 0;
};

}  // namespace zrc
