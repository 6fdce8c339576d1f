/*
 * Keeps the collision groups, layer definitions and view areas that the host defines, and turns
 * the matching engine overlays into collision items. Definitions are stored per group under a
 * layer key; each frame updateLevel pairs the active groups' definitions with the overlays present
 * and fills items through one proxy per group and layer key. Results come back on the collision
 * thread, are queued, and are later split by the same key and applied through those proxies. A
 * group yields items only after both addGroupDefinitions and updateGroupState(true), in either
 * order. The dirty flag of a view area records that its group's items or definitions changed.
 */
#include "map_modules/collision/controller/overlay_collision_mediator.h"

#include <math.h>

#include <algorithm>
#include <functional>
#include <list>

#include "collision/core/collision_log.h"
#include "collision/mediator/collision_mediator_constants.h"
#include "map_modules/collision/controller/collision_point_layer.h"
#include "map_modules/collision/controller/lane_collision_mediators.h"
#include "map_modules/collision/controller/overlay_collision_constants.h"

namespace veld {

namespace {

constexpr char kOverlayMediatorName[] = "overlayMediator";
// Collision sets 1 and 4 make a layer active.
constexpr uint32_t kOverlayActiveCollisionSets = 0x12;
// As a signed id this is the same bit pattern as kOverlayAnyLayer, so no stored layer may use it.
constexpr uint32_t kOverlayAllLayers = 0xFFFFFFFFu;
constexpr int32_t kOverlayAnyLayer = -1;
constexpr float kOverlayIntervalScale = 1000.0f;

// The host's interval in seconds as the area's interval in thousandths,
// saturated into int32; a value that is not a number keeps the default.
int32_t areaInterval(float seconds) {
  // Widened to double before scaling, because INT32_MAX has an exact double but no exact float.
  // 2.5 gives 2500, and 0.0015 gives 1 since the cast truncates toward zero.
  const double value = static_cast<double>(seconds) * kOverlayIntervalScale;
  // Tested first: NaN fails both range comparisons below and would reach the integer cast, which
  // is undefined for it.
  if (isnan(value)) return kCollisionViewAreaInterval;
  if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

// Ids go through uint32_t so that a marker index of -1 becomes 0xFFFFFFFF and doesn't sign-extend
// over the layer bits. Layer 5, category 0, marker 2 mixes to 0x500000002.
size_t OverlayCollisionMediator::LayerKeyHash::operator()(const LayerKey& key) const {
  const uint64_t a = static_cast<uint32_t>(key.layerId);
  const uint64_t b = key.itemCategory;
  const uint64_t c = static_cast<uint32_t>(key.markerIndex);
  return std::hash<uint64_t>()((a << 32) ^ (b << 16) ^ c);
}

// The shifted fields overlap, and the group id contributes its low 16 bits only. Distinct keys may
// therefore share a hash; the key's operator== compares all four fields and tells them apart.
// Group 1, layer 2, category 0, marker 3 mixes to 0x0001000002000003.
size_t OverlayCollisionMediator::ProxyKeyHash::operator()(const OverlayCollisionProxyKey& key) const {
  const uint64_t g = static_cast<uint32_t>(key.groupId);
  const uint64_t a = static_cast<uint32_t>(key.layerId);
  const uint64_t b = key.itemCategory;
  const uint64_t c = static_cast<uint32_t>(key.markerIndex);
  return std::hash<uint64_t>()((g << 48) ^ (a << 24) ^ (b << 12) ^ c);
}

OverlayCollisionMediator::OverlayCollisionMediator(CollisionViewHost* view) : CollisionBaseMediator(view) {
  setKind(kCollisionMediatorKindOverlay);
  setName(kOverlayMediatorName);
  m_groupLayers.max_load_factor(1.0f);
  m_viewAreas.max_load_factor(1.0f);
  m_keyGroups.max_load_factor(1.0f);
  m_layerProxies.max_load_factor(1.0f);
}

OverlayCollisionMediator::~OverlayCollisionMediator() {
  // No pass delivers to the mediator once it is leaving; the proxies then
  // remove their items.
  leaveCollisionSystem();
  // Cleared here and not left to member destruction: m_keyGroups is declared after m_layerProxies,
  // so it would already be destroyed when the proxies, which were created with a pointer to this
  // mediator, go.
  m_layerProxies.clear();
}

// Asked of the view on each call and not cached; null without a view.
CollisionOverlayFacet* OverlayCollisionMediator::facet() const {
  CollisionViewHost* view = getView();
  return view != nullptr ? view->collisionOverlayFacet() : nullptr;
}

bool OverlayCollisionMediator::addGroupDefinitions(const MapOverlayCollisionGroupDef& group,
                                                   const std::vector<const OverlayCollisionDefinition*>& definitions) {
  collision::MapCollisionGroupDefinition core;
  core.groupId = static_cast<uint32_t>(group.groupId);
  core.secondWord = static_cast<uint32_t>(group.value);
  core.flag = group.flag;
  // The group is registered before its definitions are looked at, so this happens even when the
  // call ends up returning false.
  addGroupDefinition(core);
  auto& layers = m_groupLayers[group.groupId];
  bool taken = false;
  std::vector<int32_t> collected;
  for (const OverlayCollisionDefinition* given : definitions) {
    // Null entries are skipped, and so is layer id -1, which removeGroupDef reads as the whole
    // group and hasActiveLayer as any layer.
    if (given == nullptr || static_cast<int32_t>(given->layerId()) == -1) continue;
    // Works on a copy, so the host's definition keeps its own group id, hook and priority.
    OverlayCollisionDefinition definition = *given;
    definition.layer.groupId = static_cast<uint32_t>(group.groupId);
    // Both the group and the definition have to ask for the hook; otherwise the hook the
    // definition came with stays.
    if (group.hook != 0 && definition.hookFlag != 0) definition.hook = this;
    // The same three words return in a result's identity, where doProcessCollisionResult rebuilds
    // the key from them.
    const LayerKey key{static_cast<int32_t>(definition.layer.layerId), definition.layer.flagWord,
                       definition.layer.keyWord};
    auto found = layers.find(key);
    if (found == layers.end()) {
      // A new key starts at priority 0, whatever the given definition carried.
      definition.layer.priority = 0.0f;
      found = layers.emplace(key, std::move(definition)).first;
    } else {
      // The new definition keeps the stored priority.
      definition.layer.priority = found->second.layer.priority;
      found->second = std::move(definition);
    }
    // Passed on from the stored copy, once its group id, hook and priority are settled.
    addLayerDefinition(found->second.toLayerDefinition());
    // Reverse index from layer key to the groups using it, each group listed once even when it is
    // defined again. markGroupDirty depends on it.
    std::vector<int32_t>& groups = m_keyGroups[key];
    if (std::find(groups.begin(), groups.end(), group.groupId) == groups.end()) groups.push_back(group.groupId);
    // Several keys can share a layer id: (5, 0, 0) and (5, 0, 1) hand the facet a single 5.
    if (std::find(collected.begin(), collected.end(), key.layerId) == collected.end()) collected.push_back(key.layerId);
    taken = true;
  }
  if (!taken) return false;
  // The active field is left alone: redefining a running group keeps it running, and a new area
  // starts inactive.
  CollisionViewArea& area = m_viewAreas[group.groupId];
  area.id = group.groupId;
  area.interval = areaInterval(group.interval);
  area.groupValue = group.value;
  area.pairFirst = group.pair[0];
  area.margin = group.pair[1];
  area.flag = group.flag;
  area.dirty = 1;
  if (CollisionOverlayFacet* overlays = facet()) overlays->setGroupLayers(group.groupId, collected);
  return true;
}

// Undoes what addGroupDefinitions and updateLevel set up for one key, except the entry in
// m_groupLayers. The caller erases that one, which lets removeGroupDef iterate over the group's
// layers while calling this.
void OverlayCollisionMediator::forgetKey(int32_t groupId, const LayerKey& key) {
  removeLayerDefinition(static_cast<uint32_t>(groupId), static_cast<uint32_t>(key.layerId));
  auto users = m_keyGroups.find(key);
  if (users != m_keyGroups.end()) {
    users->second.erase(std::remove(users->second.begin(), users->second.end(), groupId), users->second.end());
    // Dropping the empty list keeps the index down to keys that some group still uses.
    if (users->second.empty()) m_keyGroups.erase(users);
  }
  removeLayer(static_cast<uint32_t>(groupId), static_cast<uint32_t>(key.layerId));
  m_layerProxies.erase(OverlayCollisionProxyKey{groupId, key.layerId, key.itemCategory, key.markerIndex});
}

void OverlayCollisionMediator::removeGroupDef(int32_t groupId, uint32_t layerId, uint32_t itemCategory,
                                              int32_t markerIndex) {
  collision::CollisionLogPrint(8, collision::kCollisionLogTag, __func__, __LINE__,
                               "[this=%p]{\"groupId\":%d,\"layerId\":%d,\"itemCat\":%d,\"markerIdx\":%d}",
                               static_cast<void*>(this), groupId, static_cast<int32_t>(layerId),
                               static_cast<int32_t>(itemCategory), markerIndex);
  auto group = m_groupLayers.find(groupId);
  if (group == m_groupLayers.end()) return;
  if (layerId == kOverlayAllLayers) {
    for (const auto& entry : group->second) forgetKey(groupId, entry.first);
    removeGroupDefinition(static_cast<uint32_t>(groupId));
    // The active state goes with the area, so a group defined again under this id stays inactive
    // until updateGroupState is called.
    m_viewAreas.erase(groupId);
    m_groupLayers.erase(group);
  } else {
    const LayerKey key{static_cast<int32_t>(layerId), itemCategory, markerIndex};
    auto layer = group->second.find(key);
    if (layer != group->second.end()) {
      forgetKey(groupId, key);
      group->second.erase(layer);
    }
  }
  if (CollisionOverlayFacet* overlays = facet()) overlays->removeGroupLayer(groupId, layerId);
}

void OverlayCollisionMediator::updateGroupState(int32_t groupId, bool active) {
  collision::CollisionLogPrint(8, collision::kCollisionLogTag, __func__, __LINE__,
                               "[this=%p]{\"groupId\":%d,\"isActive\":%d}", static_cast<void*>(this), groupId,
                               active ? 1 : 0);
  // Creates the area if there is none, so a state set before the group's definitions arrive is
  // kept for them.
  CollisionViewArea& area = m_viewAreas[groupId];
  area.id = groupId;
  area.active = active ? 1 : 0;
  if (CollisionOverlayFacet* overlays = facet()) overlays->setGroupActive(groupId, active);
}

// The pointer refers to the stored definition. Redefining the key assigns into the same element,
// so the pointer lasts until the key or its group is removed.
OverlayCollisionDefinition* OverlayCollisionMediator::findDefinition(int32_t groupId, int32_t layerId,
                                                                     uint32_t itemCategory, int32_t markerIndex) {
  auto group = m_groupLayers.find(groupId);
  if (group == m_groupLayers.end()) return nullptr;
  auto layer = group->second.find(LayerKey{layerId, itemCategory, markerIndex});
  return layer != group->second.end() ? &layer->second : nullptr;
}

// Spreads one step only. If groups 1 and 2 share a key and groups 2 and 3 share another, marking 1
// also marks 2 but not 3.
void OverlayCollisionMediator::markGroupDirty(uint32_t groupId) {
  const int32_t id = static_cast<int32_t>(groupId);
  if (CollisionViewArea* area = findViewArea(id)) area->dirty = 1;
  auto group = m_groupLayers.find(id);
  if (group == m_groupLayers.end()) return;
  for (const auto& entry : group->second) {
    auto users = m_keyGroups.find(entry.first);
    if (users == m_keyGroups.end()) continue;
    for (int32_t other : users->second) {
      if (CollisionViewArea* area = findViewArea(other)) area->dirty = 1;
    }
  }
}

// With layer id -1 the category and marker index are ignored as well.
bool OverlayCollisionMediator::hasActiveLayer(int32_t groupId, int32_t layerId, uint32_t itemCategory,
                                              int32_t markerIndex) const {
  auto group = m_groupLayers.find(groupId);
  if (group == m_groupLayers.end()) return false;
  for (const auto& entry : group->second) {
    const LayerKey& key = entry.first;
    if (layerId != kOverlayAnyLayer &&
        !(key.layerId == layerId && key.itemCategory == itemCategory && key.markerIndex == markerIndex)) {
      continue;
    }
    // One common bit is enough: sets 0x10 count as active, while 0x81 has neither bit of 0x12 and
    // doesn't.
    if ((entry.second.layer.collisionSets & kOverlayActiveCollisionSets) != 0) return true;
  }
  return false;
}

// Appends without clearing the list. The pointers lead into m_viewAreas, whose elements stay put
// on rehash, so they hold until their group is removed.
void OverlayCollisionMediator::collectViewAreas(std::vector<CollisionViewArea*>* areas) {
  if (areas == nullptr) return;
  for (auto& entry : m_viewAreas) {
    if (entry.second.active != 0) areas->push_back(&entry.second);
  }
}

// Point, animated label and lane overlays get their proxies here; other types are left to the
// facet, and without one they get null.
std::shared_ptr<CollisionItemProxy> OverlayCollisionMediator::createProxy(int32_t overlayType) {
  switch (overlayType) {
    case kCollisionOverlayTypePoint:
      return std::make_shared<CollisionPointLayer>(this, facet());
    case kCollisionOverlayTypeAnimatedLabel:
      return std::make_shared<OverlayPointCollisionItemProxy>(this);
    case kCollisionOverlayTypeLane:
      return std::make_shared<LaneOverlayCollisionProxy>(this);
    default:
      break;
  }
  CollisionOverlayFacet* overlays = facet();
  return overlays != nullptr ? overlays->createCollisionProxy(overlayType, this) : nullptr;
}

void OverlayCollisionMediator::updateLevel(float level) {
  CollisionOverlayFacet* overlays = facet();
  m_frameOverlays.clear();
  // Without a facet the map stays empty, no key is marked as seen, and the sweep below drops all
  // proxies.
  if (overlays != nullptr) overlays->gatherCollisionOverlays(m_frameOverlays);
  // Flags are reset instead of clearing the map, which keeps its nodes for the keys that return
  // each frame.
  for (auto& entry : m_seen) entry.second = false;
  m_touched.clear();

  for (auto& areaEntry : m_viewAreas) {
    // Keys of an inactive group are never marked as seen, so switching a group off removes its
    // proxies at the next update.
    if (areaEntry.second.active == 0) continue;
    const int32_t groupId = areaEntry.first;
    auto group = m_groupLayers.find(groupId);
    if (group == m_groupLayers.end()) continue;
    for (auto& layer : group->second) {
      const LayerKey& key = layer.first;
      auto found = m_frameOverlays.find(key.layerId);
      if (found == m_frameOverlays.end() || !found->second) continue;
      CollisionOverlaySource& overlay = *found->second;
      const OverlayCollisionProxyKey proxyKey{groupId, key.layerId, key.itemCategory, key.markerIndex};
      auto proxy = m_layerProxies.find(proxyKey);
      if (proxy == m_layerProxies.end()) {
        std::shared_ptr<CollisionItemProxy> made = createProxy(overlay.overlayType());
        // Nothing is stored for a type without a proxy, so creation is tried again on the next
        // frame.
        if (!made) continue;
        proxy = m_layerProxies.emplace(proxyKey, std::move(made)).first;
      }
      m_seen[proxyKey] = true;
      // m_touched collects over the whole frame; this index marks where the current proxy's items
      // begin. If earlier proxies appended 3 items and this one appends 2, only indexes 3 and 4
      // are handled below.
      const size_t first = m_touched.size();
      proxy->second->fillCollisionItem(overlay, layer.second, m_touched, level);
      for (size_t i = first; i < m_touched.size(); ++i) {
        if (overlays != nullptr) {
          overlays->clearItemChangeMarks(overlay, m_touched[i]);
        } else {
          overlay.clearItemChange(m_touched[i]);
        }
      }
    }
  }

  // Proxies of keys not met this frame go with their items.
  for (auto it = m_layerProxies.begin(); it != m_layerProxies.end();) {
    auto seen = m_seen.find(it->first);
    if (seen != m_seen.end() && seen->second) {
      ++it;
      continue;
    }
    // Copied before the erase, which destroys the key it is read from.
    const int32_t groupId = it->first.groupId;
    it = m_layerProxies.erase(it);
    if (CollisionViewArea* area = findViewArea(groupId)) area->dirty = 1;
  }
  // Forgets flags whose proxy is gone; otherwise m_seen would keep growing with each key ever met.
  for (auto it = m_seen.begin(); it != m_seen.end();) {
    if (m_layerProxies.count(it->first) == 0) {
      it = m_seen.erase(it);
    } else {
      ++it;
    }
  }
  // No overlay pointer is carried over to the next frame.
  m_frameOverlays.clear();
}

// The flag tells whether the base call already reached onCollisionResult, so one delivery is
// queued exactly once, with or without listeners.
void OverlayCollisionMediator::dispatchCollisionResult(const std::vector<collision::MapCollisionResult>& results) {
  m_queuedInDispatch = false;
  collision::MapCollisionMediator::dispatchCollisionResult(results);
  // The base queues only when nobody listens; the overlay results are
  // always queued for the logic thread.
  if (!m_queuedInDispatch) onCollisionResult(results);
  m_queuedInDispatch = false;
}

// Overridden to record the queuing; dispatchCollisionResult reads the flag right after the base
// call.
void OverlayCollisionMediator::onCollisionResult(const ResultVector& results) {
  m_queuedInDispatch = true;
  CollisionBaseMediator::onCollisionResult(results);
}

void OverlayCollisionMediator::doProcessCollisionResult(const ResultVector& results, MapPreframeDataSource* preframe) {
  (void)preframe;
  if (results.empty()) return;
  // Groups the results by key while order remembers first appearance, as the hash map has no
  // stable order. Results for A, B, A give A one call with two results, then B one call.
  std::unordered_map<OverlayCollisionProxyKey, ResultVector, ProxyKeyHash> byKey;
  std::vector<OverlayCollisionProxyKey> order;
  for (const collision::MapCollisionResult& r : results) {
    const OverlayCollisionProxyKey key{static_cast<int32_t>(r.identity.groupId),
                                       static_cast<int32_t>(r.identity.layerId), r.identity.flagWord,
                                       r.identity.keyWord};
    ResultVector& list = byKey[key];
    if (list.empty()) order.push_back(key);
    list.push_back(r);
  }
  CollisionOverlayFacet* overlays = facet();
  for (const OverlayCollisionProxyKey& key : order) {
    auto proxy = m_layerProxies.find(key);
    // Results can arrive after their proxy was dropped by updateLevel or removeGroupDef; they are
    // discarded.
    if (proxy == m_layerProxies.end() || overlays == nullptr) continue;
    // The proxy may go while it applies (a result handler that changes
    // the overlay); it stays alive for the call.
    std::shared_ptr<CollisionItemProxy> held = proxy->second;
    CollisionOverlaySourcePtr overlay = overlays->findCollisionOverlay(key.layerId);
    if (overlay) held->applyResults(*overlay, byKey[key]);
  }
}

// Looks up without inserting, so asking for an unknown group creates no area.
const CollisionViewArea* OverlayCollisionMediator::findViewArea(int32_t groupId) const {
  auto it = m_viewAreas.find(groupId);
  return it != m_viewAreas.end() ? &it->second : nullptr;
}

CollisionViewArea* OverlayCollisionMediator::findViewArea(int32_t groupId) {
  auto it = m_viewAreas.find(groupId);
  return it != m_viewAreas.end() ? &it->second : nullptr;
}

CollisionItemProxy* OverlayCollisionMediator::findProxy(const OverlayCollisionProxyKey& key) const {
  auto it = m_layerProxies.find(key);
  return it != m_layerProxies.end() ? it->second.get() : nullptr;
}

void OverlayCollisionMediator::SetViewFilter(const MapOverlayViewFilterList& areas) {
  collision::CollisionViewFilterTable table;
  for (const MapOverlayViewFilterArea& area : areas) {
    collision::CollisionRectI rect;
    rect.left = area.left;
    rect.top = area.top;
    rect.right = area.right;
    rect.bottom = area.bottom;
    // Areas with the same id collapse into the last one listed.
    table[area.id] = rect;
  }
  setViewFilters(table);
}

void OverlayCollisionMediator::RemoveViewFilter(const MapOverlayViewIdList& viewIds) {
  const std::list<std::string> ids(viewIds.begin(), viewIds.end());
  removeViewFilters(ids);
}

void OverlayCollisionMediator::ClearViewFilter() { clearViewFilters(); }

// The table is keyed by layer id alone. Group 1 with layers 5 and 6 and group 2 with layer 5 give
// two entries, 5 and 6. Unknown groups add nothing, and the table is handed on even when empty.
void OverlayCollisionMediator::SetScreenBound(const MapOverlayGroupIdSet& groupIds,
                                              const collision::CollisionRectI& rect) {
  collision::CollisionLimitRectTable table;
  for (int32_t groupId : groupIds) {
    auto group = m_groupLayers.find(groupId);
    if (group == m_groupLayers.end()) continue;
    for (const auto& entry : group->second) table[static_cast<uint32_t>(entry.first.layerId)] = rect;
  }
  setWorldLimitRects(table);
}

}  // namespace veld
