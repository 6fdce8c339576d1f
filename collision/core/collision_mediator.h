// The base of every producer of collision work: it hands its definitions
// and items to a collision system as tasks on the system's collision thread,
// keeps the registry of the items it entered, and passes each pass's results
// to its listeners.
#pragma once

#include <stdint.h>

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "collision/core/collision_item.h"
#include "collision/core/collision_mediator_host.h"
#include "collision/core/collision_records.h"
#include "collision/core/collision_scene.h"
#include "collision/core/map_collision_proxy.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Camera;
}  // namespace vitrel

namespace veld {
namespace collision {

// The producer of an item on the view side, as the mediator sees it.
class MapCollisionItemProxy {
 public:
  virtual ~MapCollisionItemProxy() {}
  // The proxy's item laid out for the camera (which may be null), or null
  // when it has none. Collision thread; the camera is the task's own copy.
  virtual ICollisionItemPtr fillCollisionItem(const vitrel::Camera* camera) = 0;
  // Writes the proxy's key into a record that starts in its empty form.
  virtual void fillItemIdRecord(MapCollisionIdentity& record) const = 0;
  virtual uint32_t getLayerId() const = 0;
  // 0 when the proxy has no item.
  virtual uint64_t getItemId() const = 0;
};
using MapCollisionItemProxyPtr = std::shared_ptr<MapCollisionItemProxy>;
using CollisionProxyIdTable = std::unordered_map<uint32_t, std::unordered_map<uint32_t, std::vector<uint64_t>>>;

// Item id records: groupId, layerId and itemId are read.
using CollisionItemIdVector = std::vector<MapCollisionIdentity>;

struct MapCollisionItemScale {
  uint64_t itemId = 0;
  float scale = 1.0f;
};
struct MapCollisionItemScaleBatch {
  uint32_t groupId = 0;
  uint32_t layerId = 0;
  std::vector<MapCollisionItemScale> scales;
};

using CollisionLimitRectTable = std::unordered_map<uint32_t, CollisionRectI>;
using CollisionItemRegistry =
    std::unordered_map<uint32_t, std::unordered_map<uint32_t, std::unordered_map<uint64_t, ICollisionItemPtr>>>;

class MapCollisionMediator {
 public:
  MapCollisionMediator();
  virtual ~MapCollisionMediator();
  MapCollisionMediator(const MapCollisionMediator&) = delete;
  MapCollisionMediator& operator=(const MapCollisionMediator&) = delete;

  virtual void onCollisionResult(const std::vector<MapCollisionResult>&) {}
  virtual void* reservedQuery() { return nullptr; }
  virtual void addResultListener(IMapCollisionListener* listener);
  virtual void removeResultListener(IMapCollisionListener* listener);
  virtual void addGroupDefinition(const MapCollisionGroupDefinition& definition);
  virtual void removeGroupDefinition(uint32_t groupId);
  virtual void addLayerDefinition(const MapCollisionLayerDefinition& definition);
  virtual void removeLayerDefinition(uint32_t groupId, uint32_t layerId);
  // At once; on the collision thread.
  virtual void registerCollisionItem(MapCollisionItem* item);
  virtual void updateItemScales(const std::shared_ptr<MapCollisionItemScaleBatch>& batch);
  virtual void unregisterCollisionItem(MapCollisionItem* item);
  virtual void unregisterCollisionItem(uint32_t groupId, uint32_t layerId, uint64_t itemId);
  virtual MapCollisionItem* findCollisionItem(uint32_t groupId, uint32_t layerId, uint64_t itemId) const;
  // Moves the items into the task; the caller's list is left empty.
  virtual void addCollisionItems(ICollisionItemPtrVector& items);
  virtual void emptyHook() {}
  virtual void removeCollisionItems(const CollisionItemIdVector& ids);
  virtual void setGroupActive(uint32_t groupId, bool active);
  virtual void removeGroup(uint32_t groupId);
  virtual void removeLayer(uint32_t groupId, uint32_t layerId);
  virtual const LayerDefinitionMapMap* getLayerDefinitions() const;
  virtual const CollisionItemRegistry& getCollisionItems() const { return m_registry; }
  virtual uint32_t getMediatorGuid() const { return m_guid; }
  virtual void setCollisionSystem(CollisionMediatorHost* system);
  virtual void dispatchCollisionResult(const std::vector<MapCollisionResult>& results);

  // Before it goes: its waiting tasks are deleted, a running one is waited
  // for, and no later pass delivers to it. The destructor calls it; a
  // mediator that takes results in an override calls it first in its own
  // destructor. Not from one of its own result calls.
  void leaveCollisionSystem();

  const std::unordered_set<uint64_t>& getProxyOnlyIds() const { return m_proxyOnlyIds; }
  const std::unordered_map<uint64_t, MapCollisionItemProxyPtr>& getProxyTable() const { return m_proxies; }

 protected:
  // Registers the item each proxy fills for the camera of the moment of the
  // call (a copy the task takes with it, cameraCopy) and records the proxy
  // under the item's id; a proxy without an item has its last item (in the
  // global group, under its layer) unregistered.
  void fillItemsFromProxies(const std::vector<MapCollisionItemProxyPtr>& proxies);
  // Records proxies that stand for no item; each id is reported as shown.
  void registerProxies(const std::vector<MapCollisionItemProxyPtr>& proxies);
  void forgetProxies(const CollisionProxyIdTable& ids);
  // Drops the proxy recorded under `itemId`; collision thread only (from a
  // result call or a task).
  void eraseProxy(uint64_t itemId);
  void setViewFilters(const CollisionViewFilterTable& filters);
  void removeViewFilters(const std::list<std::string>& viewIds);
  void clearViewFilters();
  void setWorldLimitRects(const CollisionLimitRectTable& rects);

  // A camera of a posted task's own, taken on the posting thread (the view's
  // logic thread): a clone of the camera snapshot in the view's frame
  // context or, before the view published one, of the framework's camera.
  // Null while the mediator has no system, the system no framework or the
  // framework no camera. The task hands it to the proxies on the collision
  // thread, which never read the view's camera.
  virtual vitrel::SmartPtr<vitrel::Camera> cameraCopy() const;

  // Task bodies; collision thread only.
  void fillItemsFromProxiesInner(const std::vector<MapCollisionItemProxyPtr>& proxies, const vitrel::Camera* camera);
  void removeGroupInner(uint32_t groupId);
  void addGroupDefinitionInner(const MapCollisionGroupDefinition& definition);
  void removeGroupDefinitionInner(uint32_t groupId);
  void addLayerDefinitionInner(const MapCollisionLayerDefinition& definition);
  void removeLayerDefinitionInner(uint32_t groupId, uint32_t layerId);
  void removeLayerInner(uint32_t groupId, uint32_t layerId);
  void addCollisionItemsInner(const ICollisionItemPtrVector& items);
  void removeCollisionItemsInner(const CollisionItemIdVector& ids);
  void applyItemScales(const MapCollisionItemScaleBatch& batch);

 private:
  void post(int32_t kind, int32_t category, std::function<void()> body);
  static bool sameSortKeys(const MapCollisionTemplateData& a, const MapCollisionTemplateData& b);

  std::unordered_map<uint64_t, MapCollisionItemProxyPtr> m_proxies;
  std::recursive_mutex m_mutex;
  std::unordered_set<IMapCollisionListener*> m_listeners;
  CollisionMediatorHost* m_system = nullptr;
  uint32_t m_guid;
  CollisionThread* m_thread = nullptr;
  CollisionSceneData* m_scene = nullptr;
  CollisionItemRegistry m_registry;
  std::unordered_set<uint64_t> m_proxyOnlyIds;
};

}  // namespace collision
}  // namespace veld
