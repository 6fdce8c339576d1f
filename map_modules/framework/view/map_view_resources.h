// The resources of a map view that its GL-side teardown releases: the view
// configuration, the collision controller with its proxies, the texture and
// resource caches and the smart-map service, with the flag that the one-time
// initialisation made them ready. Also the render string file a main view
// restores on older systems.
//
// Threads: created on the logic thread (construction) and the GL thread
// (initialisation); destroyResource runs on the GL thread before the view is
// deleted; the ready flag is read from any thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>

namespace orvo_app {
class IAppStorage;
class IResourceLoader;
}  // namespace orvo_app

class CZvInnerMapEnv;
class CZvOrvoFramework;
namespace veld {
namespace collision {
class IMapCollisionListener;
}  // namespace collision
}  // namespace veld
using veld::collision::IMapCollisionListener;
class MapCollisionSystemProxy;
namespace lane {
class ILaneEngineService;
}  // namespace lane

namespace zrc {
class MapTextureCache;
class MapResourceCache;
}  // namespace zrc

namespace veld {

class IMapViewOwner;
class MapViewSmartController;
class IMapCardResourceSource;
class MapCollisionController;
class MapViewCardDrawer;
class MapViewCollisionServices;
class CZvLaneCollisionProxy;
class CZvTripCollisionProxy;
class MapViewConfig;
class MapViewFacetSet;

// Stage of the view's collision proxies (before the groups collide), and
// the mediator kind whose results the view's collision listeners take.
inline constexpr int32_t kCollisionProxyBeforeGroups = 0;
inline constexpr int32_t kCollisionListenerKind = 0;

class MapViewResources {
 public:
  MapViewResources(IMapViewOwner& view, MapViewFacetSet& facets);
  ~MapViewResources();
  MapViewResources(const MapViewResources&) = delete;
  MapViewResources& operator=(const MapViewResources&) = delete;

  // Construction of a view with a framework: the view configuration, then
  // the collision controller and system proxy (the inner environment `env`
  // learns the controller) and the trip and lane collision proxies, both
  // added to the controller.
  void createViewConfig();
  // Binds the view configuration to the view's threads: it runs its work on
  // the view's logic thread, posted there from other threads.
  void bindViewConfig();
  void createCollision(CZvInnerMapEnv* env, CZvOrvoFramework* framework);
  // The first completed frame switches the collision thread on.
  void onFrameCompleted();
  // The collision controller goes (before the view's framework does).
  void releaseCollision();
  // The one-time initialisation: the texture cache and the resource cache
  // over it, both linked into `env` and fetching through the host's
  // resource loader (set before; without one nothing is fetched); the
  // smart-map service, when the view has one.
  void createCaches(CZvInnerMapEnv* env);
  void setHostResourceLoader(orvo_app::IResourceLoader* loader) { m_hostResourceLoader = loader; }
  void adoptSmartMap(std::unique_ptr<MapViewSmartController> smartMap);
  // Set once the one-time initialisation is done; cleared by
  // destroyResource.
  bool isReady() const { return m_ready.load(std::memory_order_acquire); }
  void setReady(bool ready) { m_ready.store(ready, std::memory_order_release); }

  MapViewConfig* getViewConfig() const { return m_viewConfig.get(); }
  MapCollisionController* getCollisionController() const { return m_collisionController.get(); }
  MapViewCollisionServices* getCollisionServices() const { return m_collisionServices.get(); }
  CZvTripCollisionProxy* getTripCollisionProxy() const { return m_tripCollisionProxy.get(); }
  zrc::MapTextureCache* getTextureCache() const { return m_textureCache.get(); }
  zrc::MapResourceCache* getResourceCache() const { return m_resourceCache.get(); }
  MapViewSmartController* getSmartMap() const { return m_smartMap.get(); }
  // The store of the smart map's tiled layers, set by the view's owner
  // (null: their tiles are not kept); it outlives the view.
  void setSmartTileStore(orvo_app::IAppStorage* store) { m_smartTileStore = store; }
  orvo_app::IAppStorage* getSmartTileStore() const { return m_smartTileStore; }

  // The lane service goes to the lane collision proxy; collision listeners
  // to the collision controller; the touch buffer to the smart-map service
  // and the inner environment `env`. A null lane service detaches it.
  void attachLaneEngineService(lane::ILaneEngineService* service);
  void addCollisionListener(IMapCollisionListener* listener);
  void removeCollisionListener(IMapCollisionListener* listener);
  void setTouchBuffer(CZvInnerMapEnv* env, void* data, int32_t size, int32_t capacity);

  // The view's card resources (not owned; null: none) and the card
  // drawers the view hands out: each a new drawer bound to those
  // resources, owned by the caller.
  void setCardResourceSource(IMapCardResourceSource* source) { m_cardResourceSource = source; }
  std::unique_ptr<MapViewCardDrawer> createCardDrawer() const;

  // The text of the render string file, or empty.
  std::string ReadRenderStringFile();
  // GL thread, before the view is deleted: the view configuration goes; a
  // ready view stops its facets, scene animations, smart map and collision
  // controller, drops its caches, the collision proxies and the smart map,
  // destroys its framework and shuts its canvases down, and is no longer
  // ready.
  void destroyResource();

  // Destruction, at the view's points: the smart-map service; the rest
  // (collision proxies and controller, view configuration, caches).
  void releaseSmartMap();
  void releaseAll();

 private:
  // The view's point labels load their card icons through `cache` (null:
  // none, before the cache goes).
  void setPointLabelIconCache(zrc::MapTextureCache* cache);
  // The view's labels stop reading the view configuration's names.
  void dropPointLabelNames();

  IMapViewOwner& m_view;
  MapViewFacetSet& m_facets;
  std::atomic<bool> m_ready{false};
  bool m_firstFrameDone = false;
  orvo_app::IResourceLoader* m_hostResourceLoader = nullptr;
  IMapCardResourceSource* m_cardResourceSource = nullptr;
  std::unique_ptr<MapViewConfig> m_viewConfig;
  std::unique_ptr<MapViewCollisionServices> m_collisionServices;
  std::unique_ptr<MapCollisionController> m_collisionController;
  std::unique_ptr<MapCollisionSystemProxy> m_collisionSystemProxy;
  std::unique_ptr<CZvTripCollisionProxy> m_tripCollisionProxy;
  // The resource cache refers to the texture cache: declared after it so it
  // is destroyed first.
  std::unique_ptr<zrc::MapTextureCache> m_textureCache;
  std::unique_ptr<zrc::MapResourceCache> m_resourceCache;
  std::unique_ptr<CZvLaneCollisionProxy> m_laneCollisionProxy;
  std::unique_ptr<MapViewSmartController> m_smartMap;
  orvo_app::IAppStorage* m_smartTileStore = nullptr;
};

}  // namespace veld
