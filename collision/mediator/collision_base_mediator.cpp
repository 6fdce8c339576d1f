/*
 * Carries collision results from the collision thread to the logic thread through a queue under
 * one mutex. A delivery is appended and may request a render; a later frame step drains or drops
 * the whole queue under the same lock. In the other direction, the logic thread publishes the
 * view's map state through an atomic, which decides whether a delivery requests that render.
 */
#include "collision/mediator/collision_base_mediator.h"

#include <math.h>

#include "collision/core/collision_log.h"
#include "collision/mediator/collision_mediator_constants.h"

namespace veld {

namespace {

// The map state copy before the logic thread first wrote one: a state in
// which deliveries ask for no render.
constexpr int32_t kNoMapStateYet = -1;

}  // namespace

CollisionBaseMediator::CollisionBaseMediator(CollisionViewHost* view)
    : m_kind(kCollisionMediatorKindUnset), m_view(view), m_mapState(kNoMapStateYet) {
  // With a null view the copy stays at -1, which rendersInMapState rejects.
  refreshMapState();
}

CollisionBaseMediator::~CollisionBaseMediator() {
  // Results arrive through the override above: no pass may deliver to a
  // half-destroyed mediator.
  leaveCollisionSystem();
}

bool CollisionBaseMediator::rendersInMapState(int32_t mapState) {
  return mapState == kCollisionRenderStateDefault || mapState == kCollisionRenderStateTen ||
         (mapState >= kCollisionRenderStateRangeFirst && mapState <= kCollisionRenderStateRangeLast);
}

void CollisionBaseMediator::onCollisionResult(const ResultVector& results) {
  COLLISION_LOGI("[this=%p]collisionTrace resultSize: %zu", static_cast<void*>(this), results.size());
  noteDelivery();
  if (results.empty()) return;
  std::lock_guard<std::recursive_mutex> lock(m_pendingMutex);
  m_pending.push_back(results);
  // The delivery is queued before the render is requested, so the frame that follows finds it.
  if (m_view != nullptr && rendersInMapState(m_mapState.load())) {
    m_view->requireMapRender(kCollisionResultRenderReason);
  }
}

void CollisionBaseMediator::markGroupDirty(uint32_t groupId) {
  (void)groupId;
  setDirty(true);
}

void CollisionBaseMediator::refreshMapState() {
  if (m_view == nullptr) return;
  m_mapState.store(m_view->getMapModeTimeState().mapState);
}

void CollisionBaseMediator::processPendingResults(MapPreframeDataSource* preframe, bool& busy) {
  refreshMapState();
  // Held through the loop and the clear: a delivery arriving meanwhile waits and cannot be cleared
  // unprocessed. Slow work in doProcessCollisionResult therefore blocks the collision thread.
  std::lock_guard<std::recursive_mutex> lock(m_pendingMutex);
  // The frame statistics of the result counts (504 overlays, 506 labels)
  // record nothing.
  for (const ResultVector& delivery : m_pending) doProcessCollisionResult(delivery, preframe);
  if (!m_pending.empty()) {
    busy = false;
    m_pending.clear();
  }
}

void CollisionBaseMediator::discardPendingResults(bool& busy) {
  refreshMapState();
  std::lock_guard<std::recursive_mutex> lock(m_pendingMutex);
  if (!m_pending.empty()) {
    busy = false;
    m_pending.clear();
  }
}

void CollisionBaseMediator::updateLevelRange() {
  if (m_view == nullptr) return;
  refreshMapState();
  CollisionLevelRange range;
  if (!m_view->getCollisionLevelRange(&range)) {
    m_inLevelRange.store(false);
    return;
  }
  // Both ends are inclusive after flooring: a camera at 15.9 counts as 15 and still lies in a
  // range whose maxLevel is 15.
  const float level = floorf(m_view->getCameraLevel());
  m_inLevelRange.store(level >= range.minLevel && level <= range.maxLevel);
}

size_t CollisionBaseMediator::pendingDeliveryCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_pendingMutex);
  return m_pending.size();
}

}  // namespace veld
