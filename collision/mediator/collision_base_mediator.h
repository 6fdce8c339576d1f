// The base of the view's collision mediators (overlays, labels, lanes, smart
// map): the owning view, the mediator kind, the dirty and level-range flags,
// and the locked queue of result deliveries. The collision thread queues each
// delivery (onCollisionResult); the controller's frame step hands the queue
// to the subclass on the logic thread (processPendingResults) or drops it
// (discardPendingResults).
//
// Threads: the view's map state that a delivery reads is a copy the logic
// thread keeps (refreshMapState, and every logic-thread operation below), so
// the collision thread never reads the view's facets.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "collision/core/collision_mediator.h"
#include "collision/core/collision_records.h"
#include "collision/mediator/collision_view_host.h"

namespace veld {

// The controller's per-frame index of the visible tiles' label records.
class MapPreframeDataSource;

class CollisionBaseMediator : public collision::MapCollisionMediator {
 public:
  using ResultVector = std::vector<collision::MapCollisionResult>;

  // `view` may be null (a mediator of no view: nothing is rendered, the
  // level range stays off).
  explicit CollisionBaseMediator(CollisionViewHost* view);
  ~CollisionBaseMediator() override;

  // Collision thread: queues a copy of a non-empty delivery and, in map
  // states 0, 10 and 1001..1998, asks the view to render (reason 202).
  void onCollisionResult(const ResultVector& results) override;

  // Called once after construction for kinds 2, 3 and 1.
  virtual void onDefinitionHook() {}
  virtual bool isDirty() const { return m_dirty.load(); }
  virtual void setDirty(bool dirty) { m_dirty.store(dirty); }
  // The host's POI collision attributes.
  virtual void setCollisionAttribute(int32_t state, int32_t type, int32_t size) {
    (void)state;
    (void)type;
    (void)size;
  }
  // Logic thread: one queued delivery.
  virtual void doProcessCollisionResult(const ResultVector& results, MapPreframeDataSource* preframe) {
    (void)results;
    (void)preframe;
  }
  // The items of `groupId` changed and its area must be collided again. The
  // base marks the mediator dirty; the overlay mediator marks the group's
  // view areas.
  virtual void markGroupDirty(uint32_t groupId);

  // Logic thread. Hands every queued delivery, in arrival order, to
  // doProcessCollisionResult; clears `busy` when anything was queued.
  void processPendingResults(MapPreframeDataSource* preframe, bool& busy);
  // Logic thread. Drops the queue; clears `busy` when anything was queued.
  void discardPendingResults(bool& busy);
  // Logic thread. Whether the camera's integer level lies in the user
  // parameters' collision level range of the current map mode and state
  // (off when no row matches or without a view).
  void updateLevelRange();
  // Logic thread. Copies the view's map mode, time and state for the
  // collision thread.
  void refreshMapState();
  // Forwards a result to a label or lane item (its
  // ApplyCollisionResult(visible, kind, in level range, value)) with this
  // mediator's level-range flag; false for a null item.
  template <class Item>
  bool applyItemResult(Item* item, bool visible, int32_t kind, int64_t value) const {
    if (item == nullptr) return false;
    item->ApplyCollisionResult(visible, kind, isInLevelRange(), value);
    return true;
  }

  int32_t getKind() const { return m_kind; }
  CollisionViewHost* getView() const { return m_view; }
  bool isInLevelRange() const { return m_inLevelRange.load(); }
  const std::string& getName() const { return m_name; }
  // The map state the collision thread last saw the logic thread copy.
  int32_t mapStateCopy() const { return m_mapState.load(); }
  size_t pendingDeliveryCount() const;
  // Deliveries seen since construction, empty ones included (any thread).
  uint64_t deliveryCount() const { return m_deliveries.load(); }

  // Whether a delivery in `mapState` asks for a render.
  static bool rendersInMapState(int32_t mapState);

 protected:
  // Subclass constructors set their kind and name.
  void setKind(int32_t kind) { m_kind = kind; }
  void setName(const std::string& name) { m_name = name; }
  // Counts a delivery; an override of onCollisionResult that does not call
  // the base calls it.
  void noteDelivery() { m_deliveries.fetch_add(1); }

 private:
  int32_t m_kind;
  CollisionViewHost* m_view;
  std::atomic<bool> m_dirty{false};
  std::atomic<bool> m_inLevelRange{false};
  std::string m_name;
  std::atomic<int32_t> m_mapState;
  std::atomic<uint64_t> m_deliveries{0};
  mutable std::recursive_mutex m_pendingMutex;
  std::vector<ResultVector> m_pending;
};

}  // namespace veld
