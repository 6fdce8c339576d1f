// The tile loader of a tile source: the junction between the grids that need
// tile data and the providers that get it.
//
//  - Grids hand it their resources (RequestData): state 0 goes to 1 and into
//    the local queue, state 3 goes to 4 and into the online-wait queue.
//  - Once per logic frame the frame task runner (framework task 1) calls
//    LoadRequests: the local queue goes to the local data provider, the
//    online-wait queue to the data cache (online data observer) of the
//    loader's data type. Resources the data cache cannot take go back to 3
//    and are queued again by their grid's next update.
//  - ReleaseProviders (when the runner shuts down, and in the destructor)
//    shuts every provider down and lets it go.
//
// Threads: the queues, the data-cache map and the local-provider slot have no
// lock: RequestData and LoadRequests run on the view's logic thread, and the
// providers are added while the loader is made.
#pragma once

#include <stdint.h>

#include <functional>
#include <initializer_list>
#include <unordered_map>

#include "render/base/locked_object_array.h"
#include "render/base/ref_counted.h"
#include "render/framework/scenes/loader.h"

namespace vitrel {
class Framework;
class GraphicsResource;
}  // namespace vitrel

namespace maco {

class KeyList;
class HttpDataObserver;
class LocalDataProvider;

// Data type of a loader made without one (fakes of tests).
inline constexpr int32_t kTileLoaderNoDataType = -1;

class TileLoader : public vitrel::Loader {
 public:
  using ResourceArray = vitrel::TypedObjectArray<vitrel::GraphicsResource>;

  explicit TileLoader(int32_t dataType = kTileLoaderNoDataType);
  // ReleaseProviders, then the queues.
  ~TileLoader() override;

  // The base's resource request is RequestData.
  void RequestResource(vitrel::GraphicsResource* resource) override { RequestData(resource); }
  // State 0: state 1 and into the local queue; state 3: state 4 and into the
  // online-wait queue (each with a reference). Other states and null are
  // ignored.
  virtual void RequestData(vitrel::GraphicsResource* resource);
  // Hands the local queue to the local provider and the online-wait queue to
  // the data cache of the loader's data type, then empties both; true.
  // Online-wait resources go back to state 3 while the local provider is
  // busy (state 2), when there is no data cache for the loader's data type,
  // and when the data cache refuses them. Without a local provider the local
  // queue is dropped and its resources stay in state 1.
  bool LoadRequests(vitrel::LoadParameter* parameter) override;
  // Shuts down and releases every data cache, then the local provider.
  void ReleaseProviders() override;

  // Registers `observer` as the data cache of the loader's data type (or of
  // `dataType`). The first registration of a type wins: false, and no
  // reference taken, for a taken type or null.
  bool AddProvider(HttpDataObserver* observer);
  bool AddProvider(int32_t dataType, HttpDataObserver* observer);
  // Replaces the local provider (reference counted; null clears it).
  void AddLocalProvider(LocalDataProvider* provider);
  // The data cache of the loader's data type (or of `dataType`), null when
  // none; no reference is taken.
  HttpDataObserver* GetDataCache() const;
  HttpDataObserver* GetDataCache(int32_t dataType) const;
  LocalDataProvider* GetLocalProvider() const { return m_localProvider.Get(); }

  // Lets `resource` wait for its key in the data cache of `dataType`: the
  // cache's pending-request table registers it and sets its state. Nothing
  // without such a cache.
  virtual void WaitInDataCache(int32_t dataType, vitrel::GraphicsResource* resource);

  // Hands the keys the view wants now to every data cache.
  virtual void SetRequestTiles(KeyList* keys);
  // Drops the stale registrations of the pending-request table of the
  // loader's own data cache; nothing without one.
  virtual void ExpireRequests(uint64_t nowMs);

  int32_t GetDataType() const { return m_dataType; }
  // Groups the queued resources by the data type `typeOf` gives each one
  // (instead of the loader's), so that resources of different data types
  // (tiles and their index) go to separate load tasks, and online waits to
  // the data cache of their own type. Null: the loader's data type.
  using ResourceTypeFunction = std::function<int32_t(vitrel::GraphicsResource* resource)>;
  void SetResourceTypeFunction(ResourceTypeFunction typeOf) { m_resourceTypeOf = std::move(typeOf); }
  bool GroupsByResourceType() const { return static_cast<bool>(m_resourceTypeOf); }
  // Resources waiting in the two queues.
  size_t GetLocalQueuedCount() const { return CountQueued(m_localQueue); }
  size_t GetOnlineQueuedCount() const { return CountQueued(m_onlineQueue); }

 private:
  using Queue = std::unordered_map<int32_t, vitrel::SmartPtr<ResourceArray>>;

  static void Enqueue(Queue* queue, int32_t key, vitrel::GraphicsResource* resource);
  static size_t CountQueued(const Queue& queue);
  static void SetStates(ResourceArray* resources, int32_t state);
  // The queue key of a resource: the data type the type function gives,
  // else the loader's.
  int32_t QueueKeyOf(vitrel::GraphicsResource* resource) const;

  Queue m_localQueue;
  Queue m_onlineQueue;
  int32_t m_dataType;
  std::unordered_map<int32_t, vitrel::SmartPtr<HttpDataObserver>> m_dataCaches;
  vitrel::SmartPtr<LocalDataProvider> m_localProvider;
  // Online-wait resources bounce back to state 3 while the local provider
  // is busy.
  const bool m_bounceWhileBusy = true;
  ResourceTypeFunction m_resourceTypeOf;
};

// An online cache of a plugin's tile loader: its data type, whether it
// checks the tiles it is asked for, and whether it makes grid data.
struct TileLoaderCache {
  int32_t data_type;
  bool check_request_tiles = false;
  bool make_grid_data = true;
};

// A plugin's tile loader of `main.data_type`, of loader type `key`
// (vitrel::Loader::kNoType: none): `main` as its online cache, a local
// provider of the same type, then the `further` online caches, each under
// its own data type. The caller receives the creation reference.
TileLoader* MakeTileLoader(vitrel::Framework* framework, int32_t key, const TileLoaderCache& main,
                           std::initializer_list<TileLoaderCache> further = {});

}  // namespace maco
