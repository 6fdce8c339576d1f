/*
 * Keeps the collision definitions of overlay groups and passes them on to the base mediator as
 * group, layer, view filter and limit rectangle settings. The tables are tied together by group id
 * and layer key: adding a group's definitions fills them, and removing a whole group clears its
 * entries again. The state switch of a group decides whether its view area is handed out to the
 * collector. Screen bounds reach only the layers of groups already defined, so the definitions
 * have to come first.
 */
#include "collision/controller/overlay_collision_mediator.h"

#include <algorithm>
#include <functional>
#include <list>

#include "collision/core/collision_log.h"
#include "collision/mediator/collision_mediator_constants.h"

namespace veld {

namespace {

constexpr char kOverlayMediatorName[] = "overlayMediator";
// Collision sets 1 and 4 make a layer active.
constexpr uint32_t kOverlayActiveCollisionSets = 0x12;
constexpr uint32_t kOverlayAllLayers = 0xFFFFFFFFu;
constexpr int32_t kOverlayAnyLayer = -1;
constexpr float kOverlayIntervalScale = 1000.0f;

}  // namespace

// Mixes the three key parts into one word: layer 1, category 2 and marker 3 give 0x100020003.
// Parts that overlap only make two keys share a bucket.
size_t OverlayCollisionMediator::LayerKeyHash::operator()(const LayerKey& key) const {
  const uint64_t a = static_cast<uint32_t>(key.layerId);
  const uint64_t b = key.itemCategory;
  // The cast keeps a marker index of -1 from spreading its sign over the upper half, where the
  // layer id sits.
  const uint64_t c = static_cast<uint32_t>(key.markerIndex);
  return std::hash<uint64_t>()((a << 32) ^ (b << 16) ^ c);
}

OverlayCollisionMediator::OverlayCollisionMediator(CollisionViewHost* view) : CollisionBaseMediator(view) {
  setKind(kCollisionMediatorKindOverlay);
  setName(kOverlayMediatorName);
  m_groupLayers.max_load_factor(1.0f);
  m_viewAreas.max_load_factor(1.0f);
  m_keyGroups.max_load_factor(1.0f);
}

OverlayCollisionMediator::~OverlayCollisionMediator() { leaveCollisionSystem(); }

// Passes the group on even when no layer definition is usable; false then means that no view area
// was written. Null entries and those with layer id -1 are skipped.
bool OverlayCollisionMediator::addGroupDefinitions(const MapOverlayCollisionGroupDef& group,
                                                   const std::vector<const OverlayCollisionDefinition*>& definitions) {
  collision::MapCollisionGroupDefinition core;
  core.groupId = static_cast<uint32_t>(group.groupId);
  core.secondWord = static_cast<uint32_t>(group.value);
  core.flag = group.flag;
  addGroupDefinition(core);
  auto& layers = m_groupLayers[group.groupId];
  bool taken = false;
  for (const OverlayCollisionDefinition* given : definitions) {
    if (given == nullptr || static_cast<int32_t>(given->layerId()) == -1) continue;
    // Works on a copy, so the caller's definition keeps its own group id and hook.
    OverlayCollisionDefinition definition = *given;
    definition.layer.groupId = static_cast<uint32_t>(group.groupId);
    if (group.hook != 0 && definition.hookFlag != 0) definition.hook = this;
    const LayerKey key{static_cast<int32_t>(definition.layer.layerId), definition.layer.flagWord,
                       definition.layer.keyWord};
    auto found = layers.find(key);
    if (found == layers.end()) {
      // The first definition of a layer starts at priority 0, whatever value the caller put in it.
      definition.layer.priority = 0.0f;
      found = layers.emplace(key, std::move(definition)).first;
    } else {
      // The new definition keeps the stored priority.
      definition.layer.priority = found->second.layer.priority;
      found->second = std::move(definition);
    }
    // Sent from the stored copy, so that the base gets the group id, hook and priority settled
    // above.
    addLayerDefinition(found->second.toLayerDefinition());
    std::vector<int32_t>& groups = m_keyGroups[key];
    // The search keeps a group listed once per key, however often its layer is defined again.
    if (std::find(groups.begin(), groups.end(), group.groupId) == groups.end()) groups.push_back(group.groupId);
    taken = true;
  }
  if (!taken) return false;
  // The active flag is left alone, so a group that is defined again stays switched on or off as
  // updateGroupState set it.
  CollisionViewArea& area = m_viewAreas[group.groupId];
  area.id = group.groupId;
  area.interval = static_cast<int32_t>(group.interval * kOverlayIntervalScale);
  area.groupValue = group.value;
  area.pairFirst = group.pair[0];
  area.margin = group.pair[1];
  area.flag = group.flag;
  area.dirty = 1;
  return true;
}

// Removes one layer key or, with layer id 0xFFFFFFFF, the whole group; unknown groups and keys
// change nothing. Removing the last key singly leaves the group's empty table and its view area in
// place, which only the whole-group form drops.
void OverlayCollisionMediator::removeGroupDef(int32_t groupId, uint32_t layerId, uint32_t itemCategory,
                                              int32_t markerIndex) {
  collision::CollisionLogPrint(8, collision::kCollisionLogTag, __func__, __LINE__,
                               "[this=%p]{\"groupId\":%d,\"layerId\":%d,\"itemCat\":%d,\"markerIdx\":%d}",
                               static_cast<void*>(this), groupId, static_cast<int32_t>(layerId),
                               static_cast<int32_t>(itemCategory), markerIndex);
  auto group = m_groupLayers.find(groupId);
  if (group == m_groupLayers.end()) return;
  // Leaves the group's own table untouched, because the loop below is still walking it; the
  // erasing follows afterwards.
  auto forgetKey = [this, groupId](const LayerKey& key) {
    removeLayerDefinition(static_cast<uint32_t>(groupId), static_cast<uint32_t>(key.layerId));
    auto users = m_keyGroups.find(key);
    if (users != m_keyGroups.end()) {
      users->second.erase(std::remove(users->second.begin(), users->second.end(), groupId), users->second.end());
      if (users->second.empty()) m_keyGroups.erase(users);
    }
    removeLayer(static_cast<uint32_t>(groupId), static_cast<uint32_t>(key.layerId));
  };
  if (layerId == kOverlayAllLayers) {
    for (const auto& entry : group->second) forgetKey(entry.first);
    removeGroupDefinition(static_cast<uint32_t>(groupId));
    m_viewAreas.erase(groupId);
    m_groupLayers.erase(group);
    return;
  }
  const LayerKey key{static_cast<int32_t>(layerId), itemCategory, markerIndex};
  auto layer = group->second.find(key);
  if (layer == group->second.end()) return;
  forgetKey(key);
  group->second.erase(layer);
}

void OverlayCollisionMediator::updateGroupState(int32_t groupId, bool active) {
  collision::CollisionLogPrint(8, collision::kCollisionLogTag, __func__, __LINE__,
                               "[this=%p]{\"groupId\":%d,\"isActive\":%d}", static_cast<void*>(this), groupId,
                               active ? 1 : 0);
  // Makes the area if the group has none yet, so a state that arrives before the definitions is
  // kept until they fill in the rest.
  CollisionViewArea& area = m_viewAreas[groupId];
  area.id = groupId;
  area.active = active ? 1 : 0;
}

// With layer id -1 any layer of the group will do; otherwise all three key parts must match.
// Collision sets 0x10 count as active, 0x04 do not, since 0x12 has only bits 1 and 4.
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
    if ((entry.second.layer.collisionSets & kOverlayActiveCollisionSets) != 0) return true;
  }
  return false;
}

// Appends to the list without clearing it. The pointers lead into m_viewAreas and end with the
// removal of their group.
void OverlayCollisionMediator::collectViewAreas(std::vector<CollisionViewArea*>* areas) {
  if (areas == nullptr) return;
  for (auto& entry : m_viewAreas) {
    if (entry.second.active != 0) areas->push_back(&entry.second);
  }
}

void OverlayCollisionMediator::updateLevel(float level) { (void)level; }

const CollisionViewArea* OverlayCollisionMediator::findViewArea(int32_t groupId) const {
  auto it = m_viewAreas.find(groupId);
  return it != m_viewAreas.end() ? &it->second : nullptr;
}

void OverlayCollisionMediator::SetViewFilter(const MapOverlayViewFilterList& areas) {
  collision::CollisionViewFilterTable table;
  for (const MapOverlayViewFilterArea& area : areas) {
    collision::CollisionRectI rect;
    rect.left = area.left;
    rect.top = area.top;
    rect.right = area.right;
    rect.bottom = area.bottom;
    // Of several areas with the same id, the last one in the list wins.
    table[area.id] = rect;
  }
  setViewFilters(table);
}

void OverlayCollisionMediator::RemoveViewFilter(const MapOverlayViewIdList& viewIds) {
  const std::list<std::string> ids(viewIds.begin(), viewIds.end());
  removeViewFilters(ids);
}

void OverlayCollisionMediator::ClearViewFilter() { clearViewFilters(); }

void OverlayCollisionMediator::SetScreenBound(const MapOverlayGroupIdSet& groupIds,
                                              const collision::CollisionRectI& rect) {
  // Keyed by layer id alone, so keys that differ only in category or marker share one rectangle.
  // If no group is known, an empty table is passed on.
  collision::CollisionLimitRectTable table;
  for (int32_t groupId : groupIds) {
    auto group = m_groupLayers.find(groupId);
    if (group == m_groupLayers.end()) continue;
    for (const auto& entry : group->second) table[static_cast<uint32_t>(entry.first.layerId)] = rect;
  }
  setWorldLimitRects(table);
}

}  // namespace veld
