/*
 * Hands out shared handles to engine lights, so that components asking for the same uuid get the
 * same light. A request looks in the table of its kind and, on a miss, creates the light through
 * the resolved factory; the table and each caller then hold a share. Releasing drops the caller's
 * share and removes the table's once no one else holds one, which runs the handle's deleter and
 * gives the light back through its engine's factory.
 */
#include "scene/light/map_light_instance_cache.h"

#include <utility>

#include "map_base/core/param/view_services.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "render/framework/scenes/component_table.h"

namespace veld {

maco::LightFactory* LightFactoryIn(vitrel::ComponentTable* table) {
  if (table == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::ComponentHost> found = table->Find(maco::LightFactoryComponentKey());
  // found drops its reference on return, so callers take their own on the borrowed pointer.
  return dynamic_cast<maco::LightFactory*>(found.Get());
}

MapLightInstanceCache::MapLightInstanceCache(LightFactoryResolver factories) : factories_(std::move(factories)) {}

MapLightInstanceCache::~MapLightInstanceCache() {
  // Lights only the cache holds go now; held ones go with their holders.
  std::lock_guard<std::mutex> lock(mutex_);
  points_.eraseUnshared();
  spots_.eraseUnshared();
  spots_.clear();
  points_.clear();
}

template <typename Proxy>
std::shared_ptr<Proxy> MapLightInstanceCache::createOrGet(LightInstanceTable<Proxy>* table, int32_t type, uint64_t uuid,
                                                          uint32_t engineId, const char* invalidMessage,
                                                          const char* failedMessage) {
  if (engineId == kInvalidLightEngineId) {
    VELD_LOGI(kLightLogTag, invalidMessage, static_cast<void*>(this), static_cast<long>(uuid));
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::shared_ptr<Proxy> found = table->find(uuid)) return found;
  // An empty resolver counts as no factory; calling it would throw.
  vitrel::SmartPtr<maco::LightFactory> factory(factories_ ? factories_(engineId) : nullptr);
  if (!factory) {
    VELD_LOGI(kLightLogTag, failedMessage, static_cast<void*>(this), static_cast<long>(uuid));
    return nullptr;
  }
  void* light = factory->CreateLight(type);
  // Nothing is stored on failure, so the next request for the uuid tries again.
  if (light == nullptr) return nullptr;
  std::unique_ptr<Proxy> made = std::make_unique<Proxy>();
  made->engineId = engineId;
  made->light = light;
  // The last holder destroys the light through the factory of its engine
  // (looked up again: the cache may be gone by then).
  LightFactoryResolver resolver = factories_;
  std::shared_ptr<Proxy> proxy(made.release(), [resolver, type](Proxy* p) {
    // Frees the handle on each path, also when no factory is found.
    std::unique_ptr<Proxy> owned(p);
    if (owned->light != nullptr && owned->engineId != kInvalidLightEngineId && resolver) {
      vitrel::SmartPtr<maco::LightFactory> f(resolver(owned->engineId));
      if (f) {
        f->ReleaseLight(type, owned->light);
        owned->light = nullptr;
      }
    }
  });
  table->insert(uuid, proxy);
  return proxy;
}

std::shared_ptr<MapPointLightInstanceProxy> MapLightInstanceCache::createOrGetPointLight(uint64_t uuid,
                                                                                         uint32_t engineId) {
  return createOrGet(&points_, kLightTypePoint, uuid, engineId, "[this=%p]Uuid is invalid when get point light:%ld.",
                     "[this=%p]Point light:%ld create failed.");
}

std::shared_ptr<MapSpotLightInstanceProxy> MapLightInstanceCache::createOrGetSpotLight(uint64_t uuid,
                                                                                       uint32_t engineId) {
  return createOrGet(&spots_, kLightTypeSpot, uuid, engineId, "[this=%p]Uuid is invalid when get spot light:%ld.",
                     "[this=%p]Spot light:%ld create failed.");
}

size_t MapLightInstanceCache::pointLightCount() const {
  // Counts lights, not holders: three components on one uuid count as 1.
  std::lock_guard<std::mutex> lock(mutex_);
  return points_.size();
}

size_t MapLightInstanceCache::spotLightCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return spots_.size();
}

void MapLightInstanceCache::releasePointLight(uint64_t uuid, std::shared_ptr<MapPointLightInstanceProxy>* proxy) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Has to come before the erase, which removes an entry whose sole share is the table's. With two
  // holders the count is 3: the first release leaves 2 and the entry stays, the second leaves 1
  // and the light is destroyed.
  if (proxy != nullptr) proxy->reset();
  points_.eraseIfUnshared(uuid);
}

void MapLightInstanceCache::releaseSpotLight(uint64_t uuid, std::shared_ptr<MapSpotLightInstanceProxy>* proxy) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (proxy != nullptr) proxy->reset();
  // Spot lights have their own table, so a point light with the same uuid is untouched.
  spots_.eraseIfUnshared(uuid);
}

}  // namespace veld
