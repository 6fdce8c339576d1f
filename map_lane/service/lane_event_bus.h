// The lane engine's process-wide publish and subscribe table: subscribers
// register for an event id, a publisher passes an id and one untyped
// argument, and every subscriber of that id is called at once on the
// publisher's thread.
//
// Threads: any thread may publish, subscribe or unsubscribe. Publishers run
// together (shared lock); subscription changes are exclusive. A listener
// runs under the shared lock: it must not subscribe or unsubscribe from
// inside onLaneEvent, and an object unsubscribes before it is destroyed.
#pragma once

#include <stdint.h>

#include <unordered_map>
#include <unordered_set>

#include "qtk/lock.h"

namespace lane {

// Event ids and their arguments.
// A pointer to a bool: the cloud style resources are ready (published when
// the lane scene updates its cloud style state, and replayed when it
// starts).
inline constexpr int32_t kLaneEventCloudStyleReady = 6;
// A pointer to a bool: the lane render style is available (published when
// the lane scene asks for its style).
inline constexpr int32_t kLaneEventStyleAvailable = 8;
// The lane service event every lane render object subscribes to while it
// lives: a pointer to an int32 value.
inline constexpr int32_t kLaneEventServiceState = 27;

class LaneEventListener {
 public:
  virtual ~LaneEventListener() = default;
  virtual void onLaneEvent(int32_t eventId, const void* argument) = 0;
};

class LaneEventBus {
 public:
  // The process-wide bus, made on first use.
  static LaneEventBus& instance();

  LaneEventBus();
  ~LaneEventBus();
  LaneEventBus(const LaneEventBus&) = delete;
  LaneEventBus& operator=(const LaneEventBus&) = delete;

  // A null listener is ignored; a listener is held once per id.
  void subscribe(int32_t eventId, LaneEventListener* listener);
  // Ids or listeners that are not registered change nothing; an id leaves
  // the table with its last listener.
  void unsubscribe(int32_t eventId, LaneEventListener* listener);
  // Calls every listener of `eventId` with (eventId, argument), in no
  // defined order.
  void publish(int32_t eventId, const void* argument);

  // The number of listeners of `eventId`, and whether the table holds it.
  size_t listenerCount(int32_t eventId);
  bool hasEvent(int32_t eventId);

 private:
  std::unordered_map<int32_t, std::unordered_set<LaneEventListener*>> m_subscriptions;
  qtk::RWLock m_lock;
};

}  // namespace lane
