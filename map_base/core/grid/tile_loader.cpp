/*
 * Files tile resources in two queues by state and data type, then hands each queued group to a
 * provider in a single pass. RequestData moves a resource to a waiting state as it queues it, and
 * LoadRequests empties both queues, local first, returning what the online side cannot take to a
 * state that RequestData accepts again. Both work on the same unlocked members as the provider
 * setters, so their calls must not overlap. MakeTileLoader builds a loader with its caches and
 * local provider already in place.
 */
#include "map_base/core/grid/tile_loader.h"

#include <utility>

#include "map_base/core/grid/data_provider.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/keys/key_list.h"
#include "map_base/core/util/load_log_tags.h"
#include "render/base/log.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/resource_state.h"

namespace maco {

TileLoader::TileLoader(int32_t dataType) : m_dataType(dataType) {
  m_localQueue.max_load_factor(1.0f);
  m_onlineQueue.max_load_factor(1.0f);
  m_dataCaches.max_load_factor(1.0f);
}

TileLoader::~TileLoader() {
  // Providers were given pointers to this loader, so they are shut down while its queues still
  // exist.
  ReleaseProviders();
  m_dataCaches.clear();
  m_localQueue.clear();
  m_onlineQueue.clear();
}

void TileLoader::Enqueue(Queue* queue, int32_t key, vitrel::GraphicsResource* resource) {
  // Indexing inserts a null pointer for a key seen for the first time, so the array is made here
  // once and later resources of that key join it.
  vitrel::SmartPtr<ResourceArray>& array = (*queue)[key];
  if (!array) array = vitrel::MakeSmart<ResourceArray>();
  array->Append(resource);
}

size_t TileLoader::CountQueued(const Queue& queue) {
  size_t count = 0;
  for (const auto& entry : queue) count += entry.second->Count();
  return count;
}

void TileLoader::SetStates(ResourceArray* resources, int32_t state) {
  resources->ForEach([state](vitrel::GraphicsResource* resource) { resource->SetState(state); });
}

int32_t TileLoader::QueueKeyOf(vitrel::GraphicsResource* resource) const {
  return m_resourceTypeOf ? m_resourceTypeOf(resource) : m_dataType;
}

void TileLoader::RequestData(vitrel::GraphicsResource* resource) {
  if (resource == nullptr) return;
  // The state doubles as the guard against duplicates. A resource in state 0 is set to 1 and
  // queued; a second request in the same frame finds 1, falls to the default case and adds
  // nothing.
  switch (resource->GetState()) {
    case vitrel::kTileNeedsOnline:
      resource->SetState(vitrel::kTileRequested);
      Enqueue(&m_onlineQueue, QueueKeyOf(resource), resource);
      break;
    case vitrel::kTileNeedsData:
      resource->SetState(vitrel::kTileQueuedLocal);
      Enqueue(&m_localQueue, QueueKeyOf(resource), resource);
      break;
    default:
      break;
  }
}

bool TileLoader::LoadRequests(vitrel::LoadParameter* parameter) {
  vitrel::LoadParameter own;
  if (parameter == nullptr) parameter = &own;

  // Local loads. The provider's answer is not used: a provider that refuses
  // a queue sends its resources back to state 0 itself.
  if (!m_localQueue.empty()) {
    if (m_localProvider) {
      // Each key's array becomes one Load call: with types 3 and 7 queued, the provider is called
      // twice. The loop walks the live map, so Load must not queue into this loader, as a new key
      // could rehash the map and invalidate the iterator.
      for (auto& entry : m_localQueue) {
        parameter->SetRequests(entry.second.Get());
        m_localProvider->Load(parameter);
      }
    } else {
      VITREL_LOGW(kLogTagLoad, "[this=%p]no local provider for data type %d; %zu resources dropped",
                  static_cast<void*>(this), m_dataType, CountQueued(m_localQueue));
    }
    Queue done;
    done.swap(m_localQueue);
  }

  // Online waits.
  const bool busy = m_bounceWhileBusy && m_localProvider && m_localProvider->GetState() == kProviderBusy;
  for (auto& entry : m_onlineQueue) {
    // Grouped by data type, each group waits in the data cache of its own
    // type.
    HttpDataObserver* cache = m_resourceTypeOf ? GetDataCache(entry.first) : GetDataCache();
    // The busy flag was read once, after the local loads above, so a provider that those loads
    // made busy already bounces every online group of this call.
    if (busy || cache == nullptr) {
      SetStates(entry.second.Get(), vitrel::kTileNeedsOnline);
      continue;
    }
    parameter->SetRequests(entry.second.Get());
    // A refusal counts for the whole group: all resources of the array go back together.
    if (!cache->Load(parameter)) SetStates(entry.second.Get(), vitrel::kTileNeedsOnline);
  }
  Queue done;
  done.swap(m_onlineQueue);
  // The arrays go when the local queue copy leaves scope, so the caller's parameter must not go on
  // naming the last one.
  parameter->SetRequests(nullptr);
  return true;
}

void TileLoader::ReleaseProviders() {
  // The map is emptied before the first Shutdown, so a lookup made during shutdown finds no cache,
  // and a second ReleaseProviders call has none left to shut down.
  std::unordered_map<int32_t, vitrel::SmartPtr<HttpDataObserver>> caches;
  caches.swap(m_dataCaches);
  for (auto& entry : caches) entry.second->Shutdown();
  caches.clear();
  if (m_localProvider) {
    vitrel::SmartPtr<LocalDataProvider> provider = std::move(m_localProvider);
    provider->Shutdown();
  }
}

bool TileLoader::AddProvider(HttpDataObserver* observer) { return AddProvider(m_dataType, observer); }

bool TileLoader::AddProvider(int32_t dataType, HttpDataObserver* observer) {
  if (observer == nullptr || m_dataCaches.count(dataType) != 0) return false;
  m_dataCaches.emplace(dataType, vitrel::SmartPtr<HttpDataObserver>(observer));
  return true;
}

void TileLoader::AddLocalProvider(LocalDataProvider* provider) { m_localProvider = provider; }

HttpDataObserver* TileLoader::GetDataCache() const { return GetDataCache(m_dataType); }

HttpDataObserver* TileLoader::GetDataCache(int32_t dataType) const {
  auto it = m_dataCaches.find(dataType);
  return it == m_dataCaches.end() ? nullptr : it->second.Get();
}

void TileLoader::WaitInDataCache(int32_t dataType, vitrel::GraphicsResource* resource) {
  if (HttpDataObserver* cache = GetDataCache(dataType)) cache->WaitForData(resource);
}

void TileLoader::SetRequestTiles(KeyList* keys) {
  for (auto& entry : m_dataCaches) entry.second->SetRequestTiles(keys);
}

void TileLoader::ExpireRequests(uint64_t nowMs) {
  if (HttpDataObserver* cache = GetDataCache()) cache->GetPendingRequests()->Expire(nowMs);
}

TileLoader* MakeTileLoader(vitrel::Framework* framework, int32_t key, const TileLoaderCache& main,
                           std::initializer_list<TileLoaderCache> further) {
  // The loader comes first because each provider is constructed with a pointer to it.
  auto loader = vitrel::MakeSmart<TileLoader>(main.data_type);
  loader->SetType(key);
  auto make_cache = [&loader, framework](const TileLoaderCache& cache) {
    auto observer = vitrel::MakeSmart<HttpDataObserver>(cache.data_type, loader.Get(), framework);
    observer->SetCheckRequestTiles(cache.check_request_tiles);
    observer->SetMakeGridData(cache.make_grid_data);
    return observer;
  };
  // The loader takes its own references; the made ones go at scope end.
  loader->AddProvider(make_cache(main).Get());
  loader->AddLocalProvider(vitrel::MakeSmart<LocalDataProvider>(main.data_type, loader.Get(), framework).Get());
  // A repeated data type is dropped silently, since AddProvider keeps the first one and its answer
  // is not read: with main type 5 and further types 5 and 6, only 6 is added.
  for (const TileLoaderCache& cache : further) loader->AddProvider(cache.data_type, make_cache(cache).Get());
  // Detach gives up the reference without releasing it; otherwise the loader would die at the end
  // of this scope.
  return loader.Detach();
}

}  // namespace maco
