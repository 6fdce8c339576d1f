// The typed message queue of a map view. Producers on any thread queue
// counted messages; the view's logic thread hands them, in order, to the
// handler registered for each message's type once per culling step
// (dispatchPending). The overlays facet registers the handler of type 0.
//
// The consumer holds the queue lock only while it swaps the pending deque
// with its processing deque, so handlers run unlocked and may queue again:
// what they queue is handled by the next call.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace veld {

// A message of the view's queue; its type selects the handler.
class MapViewQueueMessage : public vitrel::RefCounted {
 public:
  explicit MapViewQueueMessage(int32_t type) : m_type(type) {}
  int32_t getType() const { return m_type; }

 private:
  int32_t m_type;
};

// Receives the messages of one type on the view's logic thread.
class MapViewQueueHandler : public vitrel::RefCounted {
 public:
  virtual void handleMessage(MapViewQueueMessage* message) = 0;
};

class CMapViewMessageQueue {
 public:
  CMapViewMessageQueue() = default;
  // Releases every handler and every message not yet handled.
  ~CMapViewMessageQueue();
  CMapViewMessageQueue(const CMapViewMessageQueue&) = delete;
  CMapViewMessageQueue& operator=(const CMapViewMessageQueue&) = delete;

  // Stores `handler` (with a reference of its own; null clears the entry)
  // for `type`; a type not below the table's length grows it to type + 4
  // entries. False, changing nothing, for a negative type.
  bool registerHandler(int32_t type, MapViewQueueHandler* handler);
  // Queues `message` (with a reference of its own). False for null.
  bool postMessage(MapViewQueueMessage* message);
  // Logic thread: hands every message queued before the call to its
  // handler and releases it. A message whose type has no handler is
  // released and logged, never dispatched. Returns the number handled.
  int32_t dispatchPending();

  size_t getHandlerTableSize() const;
  size_t getPendingCount() const;

 private:
  vitrel::SmartPtr<MapViewQueueHandler> handlerFor(int32_t type) const;

  mutable qtk::Mutex m_mutex;
  std::deque<vitrel::SmartPtr<MapViewQueueMessage>> m_pending;
  std::deque<vitrel::SmartPtr<MapViewQueueMessage>> m_processing;  // the logic thread's only
  std::vector<vitrel::SmartPtr<MapViewQueueHandler>> m_handlers;
};

}  // namespace veld
