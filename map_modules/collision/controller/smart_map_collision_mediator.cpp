/*
 * Diffs the components of a smart-map scene against the keys known from earlier syncs and turns
 * the difference into collision items and removals. The sync stamps the keys in m_sceneKeys and
 * fills m_pendingAdds and m_pendingRemovals; the refresh then drains both, so a sync alone changes
 * nothing in the collision system. m_registered holds the components whose item was made and
 * routes results back to them by id. A card's results are kept in the frame's tile records and
 * seed its next item.
 */
#include "map_modules/collision/controller/smart_map_collision_mediator.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "collision/core/collision_item.h"
#include "collision/mediator/collision_mediator_constants.h"
#include "collision/preframe/map_preframe_data_source.h"
#include "collision/smartmap/placemark_group_component.h"
#include "collision/smartmap/standard_card_collision_fill.h"
#include "map_modules/collision/controller/smart_map_collision_constants.h"
#include "map_modules/components/map_standard_card_component.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

constexpr char kSmartMediatorName[] = "smartMediator";

// The frame's tile record under a component's position, or null.
MapPreframeTileRecord* tileAt(MapPreframeDataSource* preframe, const MapComponent& component) {
  if (preframe == nullptr) return nullptr;
  double lon = 0.0, lat = 0.0, height = 0.0;
  component.getPosition(lon, lat, height);
  double x = 0.0, y = 0.0, z = 0.0;
  LonLatToP20(lon, lat, height, kPreframeWorldLevel, x, y, z);
  return preframe->findTileAtWorld(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

// The key a component is tracked by: its placemark data's item key, else
// the placemark id of its map data item (the scenes' components carry only
// that); empty when it has neither.
const std::string& ItemKeyOf(const MapComponent& component) {
  // Static because the function returns a reference: a local empty string would be gone when the
  // caller reads it.
  static const std::string kNoKey;
  // Placemark data wins as soon as it exists, even with an empty key; the map data item is asked
  // only without it.
  if (const PlacemarkData* data = component.getPlacemarkData()) return data->getItemKey();
  if (const MapData* item = component.getData()) return item->placemarkId;
  return kNoKey;
}

// Names a card's cell in a tile record. makeItem reads and doProcessCollisionResult writes under
// this key, so both must take it from here.
uint64_t keyIdOf(const MapComponent& component) {
  const PlacemarkData* data = component.getPlacemarkData();
  return data != nullptr ? data->getKeyId() : 0;
}

// A standard card's result as the card takes it: its parts as (id, value)
// pairs and whether it was shown.
StandardCardCollisionState StandardCardResult(const collision::MapCollisionResult& result) {
  StandardCardCollisionState state;
  for (const auto& part : result.primaryParts) state.mainPairs.emplace_back(part.resultId, part.resultWord);
  for (const auto& part : result.secondaryParts) state.secondaryPairs.emplace_back(part.resultId, part.resultWord);
  state.visible = result.shown;
  return state;
}

}  // namespace

SmartMapCollisionMediator::SmartMapCollisionMediator(CollisionViewHost* view) : CollisionBaseMediator(view) {
  setKind(kCollisionMediatorKindSmart);
  setName(kSmartMediatorName);
  m_sceneKeys.max_load_factor(1.0f);
}

SmartMapCollisionMediator::~SmartMapCollisionMediator() {
  leaveCollisionSystem();
  removeAllSmartItems();
}

uint64_t SmartMapCollisionMediator::collisionIdOf(const std::string& itemKey) {
  return static_cast<uint64_t>(std::hash<std::string>()(itemKey));
}

// Skips null entries, which registerPair leaves behind for a known key whose item was never made;
// the map's size would count them too.
size_t SmartMapCollisionMediator::registeredCount() const {
  size_t n = 0;
  for (const auto& entry : m_registered) {
    if (entry.second) ++n;
  }
  return n;
}

MapComponent* SmartMapCollisionMediator::registeredComponent(uint64_t id) const {
  auto found = m_registered.find(id);
  return found != m_registered.end() ? found->second.get() : nullptr;
}

vitrel::Framework* SmartMapCollisionMediator::framework() const {
  return getView() != nullptr ? getView()->collisionFramework() : nullptr;
}

void SmartMapCollisionMediator::onDefinitionHook() {
  collision::MapCollisionLayerDefinition d;
  d.groupId = kSmartMapGroupId;
  d.layerId = kSmartMapLayerId;
  d.collisionRule = kSmartMapCollisionRule;
  d.laneItemType = kSmartMapLayerItemType;
  d.collisionSets = kSmartMapCollisionSets;
  d.resultType = kSmartMapResultType;
  d.enabled = kSmartMapLayerEnabled;
  addLayerDefinition(d);
}

bool SmartMapCollisionMediator::syncSmartComponents() {
  SmartMapComponentSource* source = getView() != nullptr ? getView()->smartMapComponentSource() : nullptr;
  // Returns before the pending lists are touched, so work queued by an earlier sync survives.
  if (source == nullptr) return false;
  source->prepareComponents();
  // Additions are worked out afresh, since registerPair queues again whatever still has no item.
  // m_pendingRemovals is kept: its keys are already gone from the tables, so dropping the list
  // would leave their items in the collision system.
  m_pendingAdds.clear();
  m_groups.clear();
  source->fillComponents(kSmartMapSceneGroupKey, m_groups);
  diffScene(kSmartMapSceneIndex, m_groups);
  // Frees the scratch's shared pointers, which would otherwise keep gone components alive until
  // the next sync.
  m_groups.clear();
  return true;
}

// Works by mark and sweep: the first loop stamps each group and key it registers with this sync's
// number, the second drops what carries an older stamp. The number starts at 1, so a fresh entry's
// 0 does not count as seen.
void SmartMapCollisionMediator::diffScene(int32_t sceneIndex, const MapComponentGroups& groups) {
  SceneTable& scene = m_sceneKeys[sceneIndex];
  const uint64_t sync = ++m_syncCount;
  m_seenIds.clear();

  for (const auto& group : groups) {
    GroupTable& table = scene[group.first];
    table.seen = sync;
    for (const std::shared_ptr<MapComponent>& component : group.second) {
      if (!component) continue;
      const std::string& itemKey = ItemKeyOf(*component);
      if (component->getKind() != kComponentKindPlacemarkGroup) {
        // A component without a key cannot be told from another one.
        if (!itemKey.empty()) registerPair(table, component, itemKey);
        continue;
      }
      // The cast checks the real type behind the kind number. A group that fails it registers no
      // children, so the sweep below removes the ones it had.
      const auto* placemarks = dynamic_cast<const PlacemarkGroupComponent*>(component.get());
      if (placemarks == nullptr) continue;
      int32_t index = 0;
      for (const std::shared_ptr<MapComponent>& child : placemarks->getChildren()) {
        if (!child) continue;
        // The index skips null children: with group key k, the children a, null, b get k0 and k1.
        // If a leaves, b moves to k0 and registerPair queues it there as a changed component,
        // while k1 is swept.
        registerPair(table, child, itemKey + std::to_string(index));
        ++index;
      }
    }
  }

  bool seenSorted = false;
  for (auto group = scene.begin(); group != scene.end();) {
    GroupTable& table = group->second;
    if (table.seen == sync) {
      for (auto item = table.items.begin(); item != table.items.end();) {
        if (item->second.seen == sync) {
          ++item;
          continue;
        }
        // A key missing from a group that is still present goes at once. If another group took it
        // up as new, registerPair has queued an addition, and the refresh removes first, so the
        // item comes back.
        appendRemoval(item->second.id);
        item = table.items.erase(item);
      }
      ++group;
      continue;
    }
    // Sorting is put off until a group has gone, and done once for all such groups; the binary
    // search needs the order.
    if (!seenSorted) {
      std::sort(m_seenIds.begin(), m_seenIds.end());
      seenSorted = true;
    }
    for (const auto& item : table.items) {
      // Ids still seen under another group key keep their item: when group g1 is replaced by g2
      // with the same item key, no removal is queued for it.
      if (!std::binary_search(m_seenIds.begin(), m_seenIds.end(), item.second.id)) appendRemoval(item.second.id);
    }
    group = scene.erase(group);
  }
}

void SmartMapCollisionMediator::registerPair(GroupTable& table, const std::shared_ptr<MapComponent>& component,
                                             const std::string& itemKey) {
  auto found = table.items.find(itemKey);
  uint64_t id = 0;
  if (found != table.items.end()) {
    id = found->second.id;
    std::shared_ptr<MapComponent>& registered = m_registered[id];
    // A component is queued when it replaced the registered one, when no item was made yet
    // (operator[] then gave null, which differs from it), or when its content is ready. The
    // comparison comes first, so isContentReady is called only on a non-null pointer.
    if (registered != component || registered->isContentReady()) m_pendingAdds[id] = component;
    found->second.seen = m_syncCount;
  } else {
    id = collisionIdOf(itemKey);
    ItemKeyEntry& entry = table.items[itemKey];
    entry.id = id;
    entry.seen = m_syncCount;
    m_pendingAdds[id] = component;
  }
  m_seenIds.push_back(id);
}

void SmartMapCollisionMediator::appendRemoval(uint64_t id) {
  collision::MapCollisionIdentity removal;
  removal.groupId = kSmartMapGroupId;
  removal.layerId = kSmartMapLayerId;
  removal.itemId = id;
  removal.keyWord = kCollisionProxyMarkerIndex;
  m_pendingRemovals.push_back(removal);
}

bool SmartMapCollisionMediator::refreshSmartItems(MapPreframeDataSource* preframe) {
  bool called = false;
  // Removals go first. A key that left in one sync and came back in the next is in both lists; the
  // other order would erase the component just registered and remove its new item.
  if (!m_pendingRemovals.empty()) {
    setDirty(true);
    removeCollisionItems(m_pendingRemovals);
    for (const collision::MapCollisionIdentity& removal : m_pendingRemovals) m_registered.erase(removal.itemId);
    m_pendingRemovals.clear();
    called = true;
  }
  if (!m_pendingAdds.empty()) {
    collision::ICollisionItemPtrVector items;
    items.reserve(m_pendingAdds.size());
    for (const auto& entry : m_pendingAdds) {
      if (collision::ICollisionItemPtr item = makeItem(entry.first, entry.second, preframe)) {
        items.push_back(std::move(item));
      }
    }
    // Failed components are dropped here too. No retry list is needed, because the next sync
    // queues a component that has no registration.
    m_pendingAdds.clear();
    if (!items.empty()) {
      setDirty(true);
      addCollisionItems(items);
      called = true;
    }
  }
  return called;
}

collision::ICollisionItemPtr SmartMapCollisionMediator::makeItem(uint64_t id,
                                                                 const std::shared_ptr<MapComponent>& component,
                                                                 MapPreframeDataSource* preframe) {
  if (!component) return collision::ICollisionItemPtr();
  vitrel::Framework* env = framework();
  const int32_t type = component->getKind();
  if (type == kComponentKindStandardCard) {
    auto* card = static_cast<MapStandardCardComponent*>(component.get());
    if (!card->isCollisionReady(env, isInLevelRange())) return collision::ICollisionItemPtr();
    auto item = vitrel::MakeSmart<collision::MapCollisionItem>(kSmartMapPointTemplate, kSmartMapItemType);
    item->setIdentity(kSmartMapGroupId, kSmartMapLayerId, id, kCollisionProxyMarkerIndex, kCollisionProxyItemCategory);
    if (MapPreframeTileRecord* tile = tileAt(preframe, *card)) {
      auto previous = tile->cards.find(keyIdOf(*card));
      // The item starts from the card's previous outcome.
      if (previous != tile->cards.end() && previous->second.valid != 0) {
        item->setPreferredPlacements(previous->second.value, previous->second.first, previous->second.second);
      }
    }
    // Sized by the label's card boxes: none yet (the card still builds)
    // makes no item, and the card is asked again at the next sync.
    if (!FillStandardCardCollision(*card, *item, env)) return collision::ICollisionItemPtr();
    // Registered only after the fill succeeded: an early entry would make registerPair take the
    // card as done and not queue it again unless its content is ready.
    m_registered[id] = component;
    card->setAutoPop(false);
    return item;
  }
  const int32_t templateType = type == kComponentKindLine ? kSmartMapLineTemplate : kSmartMapPointTemplate;
  auto item = vitrel::MakeSmart<collision::MapCollisionItem>(templateType, kSmartMapItemType);
  item->setIdentity(kSmartMapGroupId, kSmartMapLayerId, id, kCollisionProxyMarkerIndex, kCollisionProxyItemCategory);
  if (!component->fillCollisionItems(item.Get(), env, false)) return collision::ICollisionItemPtr();
  m_registered[id] = component;
  return item;
}

void SmartMapCollisionMediator::doProcessCollisionResult(const ResultVector& results, MapPreframeDataSource* preframe) {
  for (const collision::MapCollisionResult& result : results) {
    if (result.state == kSmartMapIgnoredResultState) continue;
    auto found = m_registered.find(result.identity.itemId);
    // Drops results for ids removed since, and for the null entries registerPair can create.
    if (found == m_registered.end() || !found->second) continue;
    MapComponent* component = found->second.get();
    if (component->getKind() == kComponentKindStandardCard) {
      auto* card = static_cast<MapStandardCardComponent*>(component);
      card->takeCollisionResult(StandardCardResult(result));
      if (BaseLabelItem* label = card->getLabelItem()) {
        applyItemResult(label, result.shown, result.state, kSmartMapCardLabelValue);
      }
      if (MapPreframeTileRecord* tile = tileAt(preframe, *card)) {
        // Creates the cell on the first result. Hidden outcomes are stored too: makeItem looks at
        // valid, not at visible, before it reuses the three words.
        MapPreviousCardResult& cell = tile->cards[keyIdOf(*card)];
        cell.value = result.anchorWord;
        cell.first = result.secondWord;
        cell.second = result.thirdWord;
        cell.visible = result.shown ? 1 : 0;
        cell.valid = 1;
      }
    }
    component->onCollisionResult(result, result.placementId);
  }
}

void SmartMapCollisionMediator::removeAllSmartItems() {
  collision::CollisionItemIdVector removals;
  // Walks the key tables and not m_registered, so ids whose item was never made are listed too.
  for (const auto& scene : m_sceneKeys) {
    for (const auto& group : scene.second) {
      for (const auto& item : group.second.items) {
        collision::MapCollisionIdentity removal;
        removal.groupId = kSmartMapGroupId;
        removal.layerId = kSmartMapLayerId;
        removal.itemId = item.second.id;
        removal.keyWord = kCollisionProxyMarkerIndex;
        removals.push_back(removal);
      }
    }
  }
  if (!removals.empty()) {
    removeCollisionItems(removals);
    for (const collision::MapCollisionIdentity& removal : removals) m_registered.erase(removal.itemId);
  }
  // With the tables empty, the next sync takes every key as new and queues it.
  m_sceneKeys.clear();
}

}  // namespace veld
