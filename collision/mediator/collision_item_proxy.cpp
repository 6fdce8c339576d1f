/*
 * Keeps a mediator's collision items in step with an overlay by comparing the item keys of this
 * frame with those registered in the last one. fillCollisionItem drives the update: it refreshes
 * the layer priority when needed, lets collectItems build items for new or changed keys, sends
 * additions and removals to the mediator, then stores the new key set. Results travel back by item
 * id through applyResults. Subclasses supply the actual items by overriding createCollisionItem.
 */
#include "collision/mediator/collision_item_proxy.h"

#include <math.h>
#include <stdint.h>

#include "collision/mediator/collision_base_mediator.h"
#include "collision/mediator/collision_mediator_constants.h"

namespace veld {

using collision::CollisionItemIdVector;
using collision::ICollisionItemPtr;
using collision::ICollisionItemPtrVector;
using collision::MapCollisionIdentity;
using collision::MapCollisionItem;
using collision::MapCollisionResult;

namespace {

// 2^31: floats at or beyond it have no int32 integer part.
constexpr float kItemPriorityCeiling = 2147483648.0f;

}  // namespace

CollisionItemProxy::CollisionItemProxy(CollisionBaseMediator* mediator) : m_mediator(mediator) {}

CollisionItemProxy::~CollisionItemProxy() { removeAllRegistered(); }

// Level 119 gives 119 + 299 = 418, level 120 gives 120 + 290 = 410.
float CollisionItemProxy::priorityOfLevel(int32_t level) {
  const int32_t offset =
      level <= kCollisionLowLevelLast ? kCollisionLowLevelPriorityOffset : kCollisionHighLevelPriorityOffset;
  return static_cast<float>(level + offset);
}

void CollisionItemProxy::appendRemovals(uint32_t groupId, uint32_t layerId, const std::unordered_set<uint64_t>& keys,
                                        CollisionItemIdVector& out) {
  for (uint64_t key : keys) {
    MapCollisionIdentity id;
    id.groupId = groupId;
    id.layerId = layerId;
    id.itemId = key;
    id.keyWord = kCollisionProxyMarkerIndex;
    id.flagWord = kCollisionProxyItemCategory;
    out.push_back(id);
  }
}

// Gathers the keys of every group and layer into one removal call. The bookkeeping is cleared even
// without a mediator.
void CollisionItemProxy::removeAllRegistered() {
  CollisionItemIdVector removals;
  for (const auto& group : m_registered) {
    for (const auto& layer : group.second) appendRemovals(group.first, layer.first, layer.second, removals);
  }
  if (!removals.empty() && m_mediator != nullptr) m_mediator->removeCollisionItems(removals);
  m_registered.clear();
}

void CollisionItemProxy::definitionPriority(CollisionOverlaySource& overlay, float& priority, int32_t& secondary) {
  // Preset because the overlay may leave both values untouched; it then gets level 120, priority
  // 410 and secondary 0.
  int32_t level = kCollisionDefaultOverlayLevel;
  secondary = 0;
  overlay.getCollisionLevel(level, secondary);
  priority = priorityOfLevel(level);
}

int32_t CollisionItemProxy::toItemPriority(float priority) {
  // Group priorities reach the largest float; the integer part saturates.
  if (isnan(priority)) return 0;
  // Saturating comes before the cast because converting a float outside the int32 range is
  // undefined behaviour in C++.
  if (priority >= kItemPriorityCeiling) return INT32_MAX;
  if (priority <= -kItemPriorityCeiling) return INT32_MIN;
  return static_cast<int32_t>(priority);
}

void CollisionItemProxy::setItemOrder(MapCollisionItem& item, float priority, int32_t secondary) {
  float x = priority;
  // The item type must already be set here, so the item is created before it is ordered. At layer
  // priority 410 a type 8 item gets 65945.
  if (item.getItemType() == kCollisionBoostedItemType) x += kCollisionBoostedItemPriority;
  item.setPriority(toItemPriority(x), secondary);
}

void CollisionItemProxy::fillCollisionItem(CollisionOverlaySource& overlay, OverlayCollisionDefinition& definition,
                                           std::vector<int32_t>& touchedItems, float level) {
  (void)level;
  const bool takesPart = overlay.takesPartInCollision();
  const double stored = fabs(static_cast<double>(definition.layer.priority));
  // A stored priority near 0 marks a definition that has not been computed yet; otherwise only a
  // flip of the take-part answer leads to a new computation.
  if (stored <= kCollisionPriorityEpsilon || takesPart != (definition.takesPart != 0)) {
    float p = 0.0f;
    int32_t s = 0;
    definitionPriority(overlay, p, s);
    definition.takesPart = takesPart ? 1 : 0;
    // Priority 410 with secondary 5 is stored as about 410.005. The divisor is a double, so the
    // fraction survives the division.
    definition.layer.priority = static_cast<float>(static_cast<double>(p) + s / kCollisionSecondaryDivisor);
    if (m_mediator != nullptr) m_mediator->addLayerDefinition(definition.toLayerDefinition());
  }

  const uint32_t groupId = definition.groupId();
  const uint32_t layerId = definition.layerId();
  // Drops the items of every group and layer this proxy registered, not just this definition's.
  // The two keep modes go on to the normal comparison, where each item's own take-part answer
  // decides.
  if (!takesPart && definition.mode != kCollisionModeKeepItemsA && definition.mode != kCollisionModeKeepItemsB) {
    removeAllRegistered();
    if (m_mediator != nullptr) m_mediator->markGroupDirty(groupId);
    return;
  }

  std::unordered_set<uint64_t> newIds;
  ICollisionItemPtrVector newItems;
  // Must run before the swap below, since it compares against the keys registered by the previous
  // update.
  collectItems(overlay, definition, newIds, newItems, touchedItems);

  std::unordered_set<uint64_t>& registered = m_registered[groupId][layerId];
  std::unordered_set<uint64_t> vanished;
  for (uint64_t key : registered) {
    // With 1, 2 and 3 registered and 2, 3 and 4 collected, only 1 has vanished.
    if (newIds.count(key) == 0) vanished.insert(key);
  }
  CollisionItemIdVector removals;
  appendRemovals(groupId, layerId, vanished, removals);

  // When nothing was added or removed, neither branch runs and the group is not marked dirty,
  // which spares it another collision pass.
  if (!newItems.empty()) {
    if (m_mediator != nullptr) {
      m_mediator->addCollisionItems(newItems);
      if (!removals.empty()) m_mediator->removeCollisionItems(removals);
      m_mediator->markGroupDirty(groupId);
    }
  } else if (!removals.empty() && m_mediator != nullptr) {
    m_mediator->removeCollisionItems(removals);
    m_mediator->markGroupDirty(groupId);
  }
  // The collected keys become the baseline for the next update; the old set is destroyed with
  // newIds.
  registered.swap(newIds);
}

const std::unordered_set<uint64_t>& CollisionItemProxy::registeredKeys(
    const OverlayCollisionDefinition& definition) const {
  // A static empty set gives the returned reference something lasting to point at. Looking up with
  // find also avoids creating empty entries.
  static const std::unordered_set<uint64_t> kNone;
  auto group = m_registered.find(definition.groupId());
  if (group == m_registered.end()) return kNone;
  auto layer = group->second.find(definition.layerId());
  return layer == group->second.end() ? kNone : layer->second;
}

void CollisionItemProxy::collectItems(CollisionOverlaySource& overlay, const OverlayCollisionDefinition& definition,
                                      std::unordered_set<uint64_t>& newIds, ICollisionItemPtrVector& newItems,
                                      std::vector<int32_t>& touchedItems) {
  float priority = 0.0f;
  int32_t secondary = 0;
  definitionPriority(overlay, priority, secondary);

  const std::unordered_set<uint64_t>& registered = registeredKeys(definition);

  const int32_t count = overlay.itemCount();
  for (int32_t i = 0; i < count; ++i) {
    // A skipped item never reaches newIds, so if it was registered, fillCollisionItem removes it.
    // The id restriction below works the same way.
    if (!overlay.itemTakesPart(i)) continue;
    const int32_t id = overlay.itemId(i);
    if (!definition.idRestriction.empty() && definition.idRestriction.count(id) == 0) continue;
    // Going through uint32_t prevents sign extension: id -1 becomes key 4294967295, which
    // applyResults turns back into -1.
    const uint64_t key = static_cast<uint32_t>(id);
    if (registered.count(key) == 0 || overlay.itemChanged(i)) {
      bool changed = true;
      ICollisionItemPtr item = createCollisionItem(overlay, i, definition, id, changed);
      // Without an item the key stays out of newIds: a changed item that yields null loses its
      // earlier registration.
      if (item) {
        setItemOrder(*item, priority, secondary);
        touchedItems.push_back(id);
        newItems.push_back(std::move(item));
        newIds.insert(key);
      }
    } else {
      // Registered and unchanged: the key is kept so the item does not count as vanished, and the
      // mediator's existing item stays as it is.
      newIds.insert(key);
    }
  }
}

ICollisionItemPtr CollisionItemProxy::createCollisionItem(CollisionOverlaySource& overlay, int32_t index,
                                                          const OverlayCollisionDefinition& definition, int32_t id,
                                                          bool& changed) {
  (void)overlay;
  (void)index;
  (void)definition;
  (void)id;
  // The base creates nothing, so a proxy that uses both this and the base collectItems registers
  // no items.
  changed = false;
  return ICollisionItemPtr();
}

void CollisionItemProxy::applyResults(CollisionOverlaySource& overlay, const std::vector<MapCollisionResult>& results) {
  for (const MapCollisionResult& r : results) {
    // The return value is ignored, so a result for an id the overlay no longer has is passed over.
    overlay.applyItemVisible(static_cast<int32_t>(r.identity.itemId & 0xFFFFFFFFu), r.shown);
  }
}

void OverlayPointCollisionItemProxy::applyResults(CollisionOverlaySource& overlay,
                                                  const std::vector<MapCollisionResult>& results) {
  for (const MapCollisionResult& r : results) {
    overlay.applyItemResult(static_cast<int32_t>(r.identity.itemId & 0xFFFFFFFFu), r);
  }
}

ICollisionItemPtr OverlayPointCollisionItemProxy::createCollisionItem(CollisionOverlaySource& overlay, int32_t index,
                                                                      const OverlayCollisionDefinition& definition,
                                                                      int32_t id, bool& changed) {
  ICollisionItemPtr item =
      vitrel::MakeSmart<MapCollisionItem>(kCollisionOverlayPointTemplate, kCollisionOverlayPointItemType);
  item->setIdentity(definition.groupId(), definition.layerId(), static_cast<uint32_t>(id), kCollisionProxyMarkerIndex,
                    kCollisionProxyItemCategory);
  changed = overlay.fillCollisionItem(index, definition, *item);
  // Runs after the overlay's fill, so slots added there are marked too.
  if (definition.rectMode == kCollisionRectModeMarkSlots) {
    collision::MapCollisionCandidateList* slots = item->getCandidateList(true);
    if (slots != nullptr) {
      for (collision::MapCollisionCandidatePart& slot : *slots) slot.byte = 1;
    }
  }
  item->setEnabled(overlay.itemVisible(index));
  return item;
}

}  // namespace veld
