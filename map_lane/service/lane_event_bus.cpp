/*
 * Keeps a table from event id to a set of listener pointers, guarded by one read-write lock.
 * Subscribing and unsubscribing take the lock for writing, while publishing and the two queries
 * take it for reading, so a running publish keeps subscription changes waiting until its last
 * listener has returned.
 */
#include "map_lane/service/lane_event_bus.h"

namespace lane {

LaneEventBus& LaneEventBus::instance() {
  static LaneEventBus bus;
  return bus;
}

LaneEventBus::LaneEventBus() {
  m_subscriptions.max_load_factor(1.0f);
  qtk::RWLockInit(&m_lock);
}

LaneEventBus::~LaneEventBus() { qtk::RWLockDestroy(&m_lock); }

void LaneEventBus::subscribe(int32_t eventId, LaneEventListener* listener) {
  if (listener == nullptr) return;
  qtk::RWLockWriteGuard guard(&m_lock);
  std::unordered_set<LaneEventListener*>& listeners = m_subscriptions[eventId];
  listeners.max_load_factor(1.0f);
  listeners.insert(listener);
}

void LaneEventBus::unsubscribe(int32_t eventId, LaneEventListener* listener) {
  if (listener == nullptr) return;
  qtk::RWLockWriteGuard guard(&m_lock);
  auto it = m_subscriptions.find(eventId);
  if (it == m_subscriptions.end()) return;
  it->second.erase(listener);
  // Dropping the emptied set keeps hasEvent true only for ids that have a listener: once the sole
  // listener of id 27 leaves, 27 is gone from the table.
  if (it->second.empty()) m_subscriptions.erase(it);
}

void LaneEventBus::publish(int32_t eventId, const void* argument) {
  qtk::RWLockReadGuard guard(&m_lock);
  auto it = m_subscriptions.find(eventId);
  if (it == m_subscriptions.end()) return;
  for (LaneEventListener* listener : it->second) listener->onLaneEvent(eventId, argument);
}

size_t LaneEventBus::listenerCount(int32_t eventId) {
  qtk::RWLockReadGuard guard(&m_lock);
  auto it = m_subscriptions.find(eventId);
  return it != m_subscriptions.end() ? it->second.size() : 0;
}

bool LaneEventBus::hasEvent(int32_t eventId) {
  qtk::RWLockReadGuard guard(&m_lock);
  return m_subscriptions.count(eventId) != 0;
}

}  // namespace lane
