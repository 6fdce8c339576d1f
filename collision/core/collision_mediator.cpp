/*
 * Turns a producer's calls into tasks for the collision thread and keeps a counted reference to
 * each registered item under its group, layer and item id. The posting calls capture what they
 * need and return; the task bodies later change the registry and the scene, without a lock because
 * they share one thread. Items arrive as ready lists or from proxies, which are laid out with a
 * camera copied when the task is posted. The mutex guards the listener set alone. A system has to
 * be set first, since without its thread posted work is dropped silently.
 */
#include "collision/core/collision_mediator.h"

#include <utility>

#include "collision/core/collision_log.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/keys/frame_context.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace veld {
namespace collision {

MapCollisionMediator::MapCollisionMediator() : m_guid(nextCollisionGuid()) {
  m_proxies.max_load_factor(1.0f);
  m_listeners.max_load_factor(1.0f);
  m_registry.max_load_factor(1.0f);
  m_proxyOnlyIds.max_load_factor(1.0f);
}

// Leaving the system comes first: waiting tasks hold a plain pointer to this object and would use
// the tables cleared below.
MapCollisionMediator::~MapCollisionMediator() {
  leaveCollisionSystem();
  // The registry's references go; the scene's runtimes keep their own.
  m_registry.clear();
  m_proxies.clear();
  m_system = nullptr;
  m_thread = nullptr;
  m_scene = nullptr;
}

// The system is told while the pointers are still set, because a task that is still running may
// read them until it ends. A second call, such as the destructor's after a derived class has
// already left, finds null and changes nothing.
void MapCollisionMediator::leaveCollisionSystem() {
  // Its waiting tasks go, a running one ends, and no later delivery finds it.
  if (m_system != nullptr) m_system->onMediatorDestroyed(this);
  m_system = nullptr;
  m_thread = nullptr;
  m_scene = nullptr;
}

void MapCollisionMediator::post(int32_t kind, int32_t category, std::function<void()> body) {
  // Without a thread the body is destroyed unrun along with what it captured, and the caller gets
  // no sign of it.
  if (m_thread == nullptr) return;
  m_thread->addTask(makeCollisionTask(kind, category, m_guid, std::move(body)));
}

// Listeners are not owned, so each must be removed before it is destroyed. The set holds a
// listener once however often it is added, and one removal is enough.
void MapCollisionMediator::addResultListener(IMapCollisionListener* listener) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_listeners.insert(listener);
}

void MapCollisionMediator::removeResultListener(IMapCollisionListener* listener) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_listeners.erase(listener);
}

void MapCollisionMediator::dispatchCollisionResult(const std::vector<MapCollisionResult>& results) {
  // Held during the calls below. The mutex is recursive, so a listener may add or remove listeners
  // from inside its call; a removal on another thread waits until this dispatch has finished.
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The mediator's own handler is only the fallback: once one listener is registered, it no longer
  // gets results from here.
  if (m_listeners.empty()) {
    onCollisionResult(results);
    return;
  }
  // A listener may remove itself or others during the call; walk a copy.
  const std::vector<IMapCollisionListener*> listeners(m_listeners.begin(), m_listeners.end());
  for (IMapCollisionListener* l : listeners) {
    // The second test looks at the live set: if A removes B during its call, B is still in the
    // copy but is skipped. A listener added during the walk is not in the copy and waits for the
    // next dispatch.
    if (l != nullptr && m_listeners.count(l) != 0) l->onCollisionResult(results);
  }
}

// The thread and scene are fetched once and kept as plain pointers, so they have to stay valid
// until leaveCollisionSystem() clears them. A null system clears all three.
void MapCollisionMediator::setCollisionSystem(CollisionMediatorHost* system) {
  m_system = system;
  m_thread = system != nullptr ? system->collisionThread() : nullptr;
  m_scene = system != nullptr ? system->scene() : nullptr;
}

vitrel::SmartPtr<vitrel::Camera> MapCollisionMediator::cameraCopy() const {
  const vitrel::Framework* framework = m_system != nullptr ? m_system->framework() : nullptr;
  if (framework == nullptr) return nullptr;
  const maco::FrameContext* frame = maco::GetFrameContext(framework);
  const vitrel::Camera* camera = frame != nullptr && frame->camera ? frame->camera.Get() : framework->GetCamera();
  return camera != nullptr ? maco::CloneRenderCamera(*camera) : nullptr;
}

// Points into the scene and is not a copy. Definitions are added and removed by tasks, so one just
// posted does not show here until its task has run.
const LayerDefinitionMapMap* MapCollisionMediator::getLayerDefinitions() const {
  return m_scene != nullptr ? &m_scene->layerDefinitions() : nullptr;
}

void MapCollisionMediator::addGroupDefinition(const MapCollisionGroupDefinition& definition) {
  // Captured by value, since the caller's object may be gone by the time the task runs.
  post(10, kCollisionTaskChanges, [this, definition] { addGroupDefinitionInner(definition); });
}

void MapCollisionMediator::removeGroupDefinition(uint32_t groupId) {
  post(11, kCollisionTaskChanges, [this, groupId] { removeGroupDefinitionInner(groupId); });
}

void MapCollisionMediator::addLayerDefinition(const MapCollisionLayerDefinition& definition) {
  post(12, kCollisionTaskChanges, [this, definition] { addLayerDefinitionInner(definition); });
}

void MapCollisionMediator::removeLayerDefinition(uint32_t groupId, uint32_t layerId) {
  post(13, kCollisionTaskChanges, [this, groupId, layerId] { removeLayerDefinitionInner(groupId, layerId); });
}

void MapCollisionMediator::updateItemScales(const std::shared_ptr<MapCollisionItemScaleBatch>& batch) {
  if (!batch) return;
  // Captures the shared pointer and not a copy of the batch, so the caller must leave the batch
  // unchanged after this call.
  post(18, kCollisionTaskItems, [this, batch] { applyItemScales(*batch); });
}

void MapCollisionMediator::addCollisionItems(ICollisionItemPtrVector& items) {
  // The thread is tested before the move: with no thread, the caller's list keeps its items.
  if (items.empty() || m_thread == nullptr) return;
  // The task owns the moved list: dropped without running, it releases them.
  auto list = std::make_shared<ICollisionItemPtrVector>(std::move(items));
  items.clear();
  CollisionTaskPtr task =
      makeCollisionTask(15, kCollisionTaskItems, m_guid, [this, list] { addCollisionItemsInner(*list); });
  task->tag = 0;
  m_thread->addTask(std::move(task));
}

void MapCollisionMediator::removeCollisionItems(const CollisionItemIdVector& ids) {
  if (ids.empty()) return;
  post(16, kCollisionTaskChanges, [this, ids] { removeCollisionItemsInner(ids); });
}

void MapCollisionMediator::setGroupActive(uint32_t groupId, bool active) {
  post(8, kCollisionTaskChanges, [this, groupId, active] {
    // The scene is tested when the task runs, not when it is posted.
    if (m_scene != nullptr) m_scene->setGroupActive(groupId, active);
  });
}

void MapCollisionMediator::removeGroup(uint32_t groupId) {
  post(9, kCollisionTaskChanges, [this, groupId] { removeGroupInner(groupId); });
}

void MapCollisionMediator::removeLayer(uint32_t groupId, uint32_t layerId) {
  COLLISION_LOGI("groupId:%u, layerId:%u", groupId, layerId);
  post(14, kCollisionTaskChanges, [this, groupId, layerId] { removeLayerInner(groupId, layerId); });
}

void MapCollisionMediator::fillItemsFromProxies(const std::vector<MapCollisionItemProxyPtr>& proxies) {
  if (m_thread == nullptr) return;
  // Taken here, on the posting thread: the collision thread lays the items
  // out through the task's own camera.
  vitrel::SmartPtr<vitrel::Camera> camera = cameraCopy();
  // The capture holds a counted reference, so the camera outlives the plain pointer handed to the
  // body.
  post(1, kCollisionTaskItems, [this, proxies, camera] { fillItemsFromProxiesInner(proxies, camera.Get()); });
}

void MapCollisionMediator::fillItemsFromProxiesInner(const std::vector<MapCollisionItemProxyPtr>& proxies,
                                                     const vitrel::Camera* camera) {
  for (const MapCollisionItemProxyPtr& proxy : proxies) {
    if (!proxy) continue;
    // Held only for this round of the loop. If registration merely copies its data into an item
    // already stored, this new one is released at the end of the round.
    const ICollisionItemPtr item = proxy->fillCollisionItem(camera);
    const MapCollisionTemplateData* data = item ? item->getTemplateData() : nullptr;
    if (data != nullptr) {
      // The key is the id in the item's data, not the one the proxy reports.
      m_proxies[data->identity.itemId] = proxy;
      registerCollisionItem(item.Get());
      continue;
    }
    // No item this time: the one it gave before leaves the registry.
    const uint64_t itemId = proxy->getItemId();
    // Id 0 means there is nothing to remove. The proxy's own entry in the table stays.
    if (itemId != 0) unregisterCollisionItem(kCollisionGlobalGroupId, proxy->getLayerId(), itemId);
  }
}

void MapCollisionMediator::registerProxies(const std::vector<MapCollisionItemProxyPtr>& proxies) {
  post(2, kCollisionTaskItems, [this, proxies] {
    for (const MapCollisionItemProxyPtr& proxy : proxies) {
      if (!proxy) continue;
      // A fresh record for each proxy, so no field left over from the one before can end up in the
      // next key.
      MapCollisionIdentity record;
      proxy->fillItemIdRecord(record);
      m_proxyOnlyIds.insert(record.itemId);
      m_proxies[record.itemId] = proxy;
    }
  });
}

void MapCollisionMediator::forgetProxies(const CollisionProxyIdTable& ids) {
  if (ids.empty() || m_scene == nullptr) return;
  post(17, kCollisionTaskChanges, [this, ids] {
    for (const auto& group : ids) {
      for (const auto& layer : group.second) {
        // The group and layer only sort the request. The proxy table is keyed by item id alone, so
        // equal ids in two layers share one entry.
        for (uint64_t id : layer.second) {
          m_proxies.erase(id);
          m_proxyOnlyIds.erase(id);
        }
      }
    }
  });
}

void MapCollisionMediator::eraseProxy(uint64_t itemId) {
  m_proxies.erase(itemId);
  m_proxyOnlyIds.erase(itemId);
}

void MapCollisionMediator::setViewFilters(const CollisionViewFilterTable& filters) {
  // An empty table is ignored and leaves the present filters standing; use clearViewFilters() to
  // drop them all.
  if (filters.empty() || m_scene == nullptr) return;
  post(19, kCollisionTaskChanges, [this, filters] {
    // Replaces the whole table, and the table belongs to the system: filters set earlier go too,
    // whichever mediator set them.
    if (m_system != nullptr) m_system->viewFilters() = filters;
  });
}

void MapCollisionMediator::removeViewFilters(const std::list<std::string>& viewIds) {
  if (viewIds.empty() || m_scene == nullptr) return;
  post(20, kCollisionTaskChanges, [this, viewIds] {
    if (m_system == nullptr) return;
    for (const std::string& id : viewIds) m_system->viewFilters().erase(id);
  });
}

void MapCollisionMediator::clearViewFilters() {
  if (m_scene == nullptr) return;
  post(21, kCollisionTaskChanges, [this] {
    if (m_system != nullptr) m_system->viewFilters().clear();
  });
}

void MapCollisionMediator::setWorldLimitRects(const CollisionLimitRectTable& rects) {
  if (rects.empty() || m_scene == nullptr) return;
  post(22, kCollisionTaskChanges, [this, rects] {
    if (m_scene == nullptr) return;
    // Reaches only the runtimes listed when the task runs. Layers missing from the table keep the
    // limit they had, and runtimes without a world are passed over.
    for (CollisionLayerRuntime* rt : m_scene->priorityList()) {
      auto it = rects.find(rt->key);
      if (it != rects.end() && rt->world) rt->world->limit = it->second;
    }
  });
}

// Decides between update and replacement: with all four equal the stored item can keep its place
// in the order, otherwise it has to be entered anew.
bool MapCollisionMediator::sameSortKeys(const MapCollisionTemplateData& a, const MapCollisionTemplateData& b) {
  return a.priority == b.priority && a.subPriority == b.subPriority && a.orderKey == b.orderKey &&
         a.preferred == b.preferred;
}

// Has three outcomes when the ids are already taken. The same object is just handed to the scene
// again; another object of equal type and sort keys gives its data to the stored one; anything
// else replaces the stored one. With a point item of priority 5 stored, a second point item of
// priority 5 is copied into it if the other sort keys match too, while one of priority 6 takes its
// place.
void MapCollisionMediator::registerCollisionItem(MapCollisionItem* item) {
  if (item == nullptr) return;
  MapCollisionTemplateData* data = item->getTemplateData();
  if (data == nullptr) return;
  data->ownerSystem = m_system != nullptr ? m_system->ownerRecord() : nullptr;
  auto& layer = m_registry[data->identity.groupId][data->identity.layerId];
  layer.max_load_factor(1.0f);
  auto found = layer.find(data->identity.itemId);
  if (found != layer.end()) {
    ICollisionItemPtr& stored = found->second;
    if (stored.Get() == item) {
      if (m_scene != nullptr) m_scene->addItem(stored, false);
      return;
    }
    MapCollisionTemplateData* storedData = stored->getTemplateData();
    // The types have to match before data or shape state is carried over, because the templates
    // hold different data.
    if (stored->getTemplateType() == item->getTemplateType() && storedData != nullptr) {
      if (sameSortKeys(*data, *storedData)) {
        // The stored item keeps its place in its runtime and takes the data.
        storedData->copyFrom(*data);
        storedData->onRegistered();
        return;
      }
      // The new item will replace the stored one, so it takes over the shape state now, before the
      // old item is removed.
      if (data->activeShape != nullptr && storedData->activeShape != nullptr) {
        data->activeShape->copyState(*storedData->activeShape);
      }
    }
    // Must precede the erase: "stored" refers to the pointer inside the map entry, which the erase
    // destroys.
    if (m_scene != nullptr) m_scene->removeItem(stored, true);
    layer.erase(found);
  }
  ICollisionItemPtr held(item);
  // One reference was taken just above, so a lower count means the item's counting is already
  // broken. The process stops here before such an item enters the registry.
  if (held->GetRefCount() < vitrel::kRefCountBias) {
    COLLISION_LOGW("item %p with count %d", static_cast<void*>(item), held->GetRefCount());
    abort();
  }
  // The key is free at this point, either never found or erased above, so this always inserts.
  layer.emplace(data->identity.itemId, held);
  if (m_scene != nullptr) m_scene->addItem(held, true);
}

void MapCollisionMediator::unregisterCollisionItem(MapCollisionItem* item) {
  if (item == nullptr || item->getTemplateData() == nullptr) return;
  const MapCollisionIdentity& id = item->getTemplateData()->identity;
  // The ids are passed by value. Erasing the entry may release the last reference and destroy the
  // item together with the identity read here.
  unregisterCollisionItem(id.groupId, id.layerId, id.itemId);
}

// Ids unknown at any level are ignored, so removing an item twice does no harm.
void MapCollisionMediator::unregisterCollisionItem(uint32_t groupId, uint32_t layerId, uint64_t itemId) {
  auto group = m_registry.find(groupId);
  if (group == m_registry.end()) return;
  auto layer = group->second.find(layerId);
  if (layer == group->second.end()) return;
  auto found = layer->second.find(itemId);
  if (found == layer->second.end()) return;
  if (m_scene != nullptr) m_scene->removeItem(found->second, false);
  // Emptied layer and group entries stay.
  layer->second.erase(found);
}

// The result is not counted. It stays good only while something holds the item, so a caller that
// keeps it should take a reference of its own.
MapCollisionItem* MapCollisionMediator::findCollisionItem(uint32_t groupId, uint32_t layerId, uint64_t itemId) const {
  auto group = m_registry.find(groupId);
  if (group == m_registry.end()) return nullptr;
  auto layer = group->second.find(layerId);
  if (layer == group->second.end()) return nullptr;
  auto found = layer->second.find(itemId);
  return found == layer->second.end() ? nullptr : found->second.Get();
}

void MapCollisionMediator::removeGroupInner(uint32_t groupId) {
  COLLISION_LOGI("groupId:%d", static_cast<int>(groupId));
  auto group = m_registry.find(groupId);
  // The scene hears of the removal only if the registry has an entry for the group. An emptied
  // group still counts, because its entry stays.
  if (group == m_registry.end()) return;
  if (m_scene != nullptr) m_scene->removeGroup(groupId);
  m_registry.erase(group);
}

void MapCollisionMediator::addGroupDefinitionInner(const MapCollisionGroupDefinition& definition) {
  COLLISION_LOGI("%s", "");
  if (m_scene != nullptr) m_scene->addGroupDefinition(definition);
}

// The group's registered items stay; removing a layer definition, by contrast, drops that layer's
// items as well.
void MapCollisionMediator::removeGroupDefinitionInner(uint32_t groupId) {
  COLLISION_LOGI("groupId:%u", groupId);
  if (m_scene != nullptr) m_scene->removeGroupDefinition(groupId);
}

void MapCollisionMediator::addLayerDefinitionInner(const MapCollisionLayerDefinition& d) {
  COLLISION_LOGI("groupId:%u, layerId:%u, collisionSets:%u, resultType:%d, collisionRule:%d", d.groupId, d.layerId,
                 d.collisionSets, static_cast<int>(d.resultType), d.collisionRule);
  if (m_scene != nullptr) m_scene->addLayerDefinition(d);
}

void MapCollisionMediator::removeLayerDefinitionInner(uint32_t groupId, uint32_t layerId) {
  COLLISION_LOGI("groupId:%d, layerId:%d", static_cast<int>(groupId), static_cast<int>(layerId));
  // Comes before the registry lookup, so the definition goes even when no item was ever registered
  // for the layer.
  if (m_scene != nullptr) m_scene->removeLayerDefinition(groupId, layerId);
  auto group = m_registry.find(groupId);
  if (group == m_registry.end()) return;
  // The group's entry stays, even when empty.
  group->second.erase(layerId);
}

void MapCollisionMediator::removeLayerInner(uint32_t groupId, uint32_t layerId) {
  auto group = m_registry.find(groupId);
  if (group == m_registry.end()) return;
  auto layer = group->second.find(layerId);
  if (layer == group->second.end()) return;
  if (m_scene != nullptr) m_scene->removeLayer(groupId, layerId);
  group->second.erase(layer);
}

void MapCollisionMediator::addCollisionItemsInner(const ICollisionItemPtrVector& items) {
  COLLISION_LOGI("item size:%d", static_cast<int>(items.size()));
  // Taken in list order: if two items share the same ids, the later one updates or replaces the
  // earlier.
  for (const ICollisionItemPtr& item : items) registerCollisionItem(item.Get());
}

void MapCollisionMediator::removeCollisionItemsInner(const CollisionItemIdVector& ids) {
  COLLISION_LOGI("itemId size:%d", static_cast<int>(ids.size()));
  for (const MapCollisionIdentity& id : ids) {
    unregisterCollisionItem(id.groupId, id.layerId, id.itemId);
    m_proxies.erase(id.itemId);
  }
}

void MapCollisionMediator::applyItemScales(const MapCollisionItemScaleBatch& batch) {
  if (batch.scales.empty()) return;
  auto group = m_registry.find(batch.groupId);
  if (group == m_registry.end()) return;
  auto layer = group->second.find(batch.layerId);
  if (layer == group->second.end()) return;
  for (const MapCollisionItemScale& s : batch.scales) {
    auto found = layer->second.find(s.itemId);
    // An id that is no longer registered is skipped and the rest of the batch still applies.
    if (found == layer->second.end()) continue;
    // The scale goes straight to the template data; the scene is not told and the item keeps its
    // place.
    if (MapCollisionTemplateData* data = found->second->getTemplateData()) data->setScale(s.scale);
  }
}

}  // namespace collision
}  // namespace veld
