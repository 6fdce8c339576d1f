// The collision item proxies: one per overlay layer definition, they turn
// the overlay's items into collision items, keep the mediator's items in
// step with them (adding new and changed ones, removing vanished ones), give
// the layer its priority and hand the pass results back to the items.
//
// Collision code never sees an overlay: it reaches one through
// CollisionOverlaySource, which the overlay model implements. Proxies that
// need an overlay kind's own operations derive from CollisionItemProxy on
// the overlay side.
//
// Threads: every operation runs on the view's logic thread.
#pragma once

#include <stdint.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "collision/core/collision_item.h"
#include "collision/core/collision_mediator.h"
#include "collision/core/collision_records.h"
#include "collision/mediator/overlay_collision_definition.h"

namespace veld {

class CollisionBaseMediator;

// An overlay as its collision item proxy sees it. Items are addressed by
// their index (0 .. itemCount() - 1) while a proxy fills, and by their
// 32-bit id when results come back.
class CollisionOverlaySource {
 public:
  virtual ~CollisionOverlaySource() {}
  // The overlay's type code.
  virtual int32_t overlayType() const = 0;
  // Whether the overlay currently takes part in collision.
  virtual bool takesPartInCollision() const = 0;
  // The overlay's collision level and secondary integer; both arrive
  // preset (120 and 0) and stay as they are when the overlay sets neither.
  virtual void getCollisionLevel(int32_t& level, int32_t& secondary) const = 0;
  virtual int32_t itemCount() const = 0;
  virtual bool itemTakesPart(int32_t index) const = 0;
  virtual int32_t itemId(int32_t index) const = 0;
  // Whether the item changed since its change marks were last cleared.
  virtual bool itemChanged(int32_t index) const = 0;
  virtual bool itemVisible(int32_t index) const = 0;
  // Lets the item fill its collision item; false when it cannot.
  virtual bool fillCollisionItem(int32_t index, const OverlayCollisionDefinition& definition,
                                 collision::MapCollisionItem& item) = 0;
  // Results, by item id; false when the overlay has no item of that id.
  virtual bool applyItemVisible(int32_t id, bool visible) = 0;
  virtual bool applyItemResult(int32_t id, const collision::MapCollisionResult& result) = 0;
  virtual void clearItemChange(int32_t id) = 0;
};

// Group id -> layer id -> the item keys a proxy registered.
using CollisionRegisteredItems =
    std::unordered_map<uint32_t, std::unordered_map<uint32_t, std::unordered_set<uint64_t>>>;

class CollisionItemProxy {
 public:
  // `mediator` owns the collision items; it outlives the proxy.
  explicit CollisionItemProxy(CollisionBaseMediator* mediator);
  // Removes every item the proxy registered from the mediator.
  virtual ~CollisionItemProxy();
  CollisionItemProxy(const CollisionItemProxy&) = delete;
  CollisionItemProxy& operator=(const CollisionItemProxy&) = delete;

  // One frame update for `overlay` and its layer definition: recomputes the
  // layer priority when the overlay's take-part answer changed (or none was
  // computed yet), then adds the new and changed items, removes the vanished
  // ones and marks the group dirty when anything changed. The ids of the
  // items it made collision items for are appended to `touchedItems`.
  virtual void fillCollisionItem(CollisionOverlaySource& overlay, OverlayCollisionDefinition& definition,
                                 std::vector<int32_t>& touchedItems, float level);
  // Hands each result to the overlay's item of the result's id: its
  // visibility.
  virtual void applyResults(CollisionOverlaySource& overlay, const std::vector<collision::MapCollisionResult>& results);
  // The collision item of the item at `index`, or null. `changed` reports
  // whether the item's collision geometry is usable; it starts true.
  virtual collision::ICollisionItemPtr createCollisionItem(CollisionOverlaySource& overlay, int32_t index,
                                                           const OverlayCollisionDefinition& definition, int32_t id,
                                                           bool& changed);
  // The overlay's taking items: new and changed ones become collision items
  // (appended to `newItems`, their ids to `touchedItems`); every taking id
  // goes into `newIds`.
  virtual void collectItems(CollisionOverlaySource& overlay, const OverlayCollisionDefinition& definition,
                            std::unordered_set<uint64_t>& newIds, collision::ICollisionItemPtrVector& newItems,
                            std::vector<int32_t>& touchedItems);
  // The layer's priority p and secondary integer q from the overlay's
  // collision level (p = level + 299 up to level 119, else level + 290).
  virtual void definitionPriority(CollisionOverlaySource& overlay, float& priority, int32_t& secondary);
  // The item's priority: the integer part of `priority` (raised by 65535
  // for collision item type 8) and `secondary`.
  virtual void setItemOrder(collision::MapCollisionItem& item, float priority, int32_t secondary);

  CollisionBaseMediator* getMediator() const { return m_mediator; }
  const CollisionRegisteredItems& registeredItems() const { return m_registered; }

  // The priority of level `level` (the base rule).
  static float priorityOfLevel(int32_t level);
  // The integer part of a priority, saturated into int32 (NaN gives 0).
  static int32_t toItemPriority(float priority);

 protected:
  // The item keys registered under the definition's group and layer; an
  // empty set when there are none.
  const std::unordered_set<uint64_t>& registeredKeys(const OverlayCollisionDefinition& definition) const;
  // Removal records of `keys` under the group and layer.
  static void appendRemovals(uint32_t groupId, uint32_t layerId, const std::unordered_set<uint64_t>& keys,
                             collision::CollisionItemIdVector& out);
  // Removes every registered item (one call) and forgets them all.
  void removeAllRegistered();

  CollisionBaseMediator* m_mediator;
  CollisionRegisteredItems m_registered;
};

// The proxy of overlays whose items fill point collision items themselves
// (the animated label overlay): template 3, item type 1; results go to the
// items whole.
class OverlayPointCollisionItemProxy : public CollisionItemProxy {
 public:
  using CollisionItemProxy::CollisionItemProxy;
  void applyResults(CollisionOverlaySource& overlay,
                    const std::vector<collision::MapCollisionResult>& results) override;
  collision::ICollisionItemPtr createCollisionItem(CollisionOverlaySource& overlay, int32_t index,
                                                   const OverlayCollisionDefinition& definition, int32_t id,
                                                   bool& changed) override;
};

}  // namespace veld
