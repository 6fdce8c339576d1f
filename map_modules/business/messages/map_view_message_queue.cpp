/*
 * Keeps a table of handlers indexed by message type and a list of waiting messages, both guarded
 * by one mutex. A dispatch call takes the whole waiting list in a single swap, then looks up a
 * handler per message, taking the lock again for each lookup. A type that is negative or beyond
 * the table simply has no handler.
 */
#include "map_modules/business/messages/map_view_message_queue.h"

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

namespace {
constexpr const char* kQueueTag = "maps";
// Extra entries a growing handler table gets beyond the new type.
constexpr size_t kHandlerTableSlack = 4;
}  // namespace

CMapViewMessageQueue::~CMapViewMessageQueue() {
  qtk::AutoLock lock(m_mutex);
  m_handlers.clear();
  m_pending.clear();
  m_processing.clear();
}

bool CMapViewMessageQueue::registerHandler(int32_t type, MapViewQueueHandler* handler) {
  if (type < 0) {
    VELD_LOGE(kQueueTag, "[this=%p]registerHandler refuses type %d", static_cast<void*>(this), type);
    return false;
  }
  qtk::AutoLock lock(m_mutex);
  const size_t index = static_cast<size_t>(type);
  // Type 0 on an empty table gives 4 entries, type 4 then gives 8; entries between registered
  // types stay null.
  if (index >= m_handlers.size()) m_handlers.resize(index + kHandlerTableSlack);
  // Assigning the same object keeps its reference as it is.
  if (m_handlers[index].Get() != handler) m_handlers[index] = vitrel::SmartPtr<MapViewQueueHandler>(handler);
  return true;
}

bool CMapViewMessageQueue::postMessage(MapViewQueueMessage* message) {
  if (message == nullptr) return false;
  qtk::AutoLock lock(m_mutex);
  m_pending.emplace_back(message);
  return true;
}

// Returns a counted pointer, so the handler stays alive while it runs even if another thread
// replaces its entry meanwhile.
vitrel::SmartPtr<MapViewQueueHandler> CMapViewMessageQueue::handlerFor(int32_t type) const {
  qtk::AutoLock lock(m_mutex);
  if (type < 0 || static_cast<size_t>(type) >= m_handlers.size()) return nullptr;
  return m_handlers[static_cast<size_t>(type)];
}

int32_t CMapViewMessageQueue::dispatchPending() {
  {
    qtk::AutoLock lock(m_mutex);
    m_pending.swap(m_processing);
  }
  int32_t handled = 0;
  while (!m_processing.empty()) {
    // Moved out before the pop, so the message lives until this iteration ends.
    vitrel::SmartPtr<MapViewQueueMessage> message = std::move(m_processing.front());
    m_processing.pop_front();
    vitrel::SmartPtr<MapViewQueueHandler> handler = handlerFor(message->getType());
    if (!handler) {
      VELD_LOGE(kQueueTag, "[this=%p]no handler for message type %d, dropped", static_cast<void*>(this),
                message->getType());
      continue;
    }
    handler->handleMessage(message.Get());
    ++handled;
  }
  return handled;
}

size_t CMapViewMessageQueue::getHandlerTableSize() const {
  qtk::AutoLock lock(m_mutex);
  return m_handlers.size();
}

size_t CMapViewMessageQueue::getPendingCount() const {
  qtk::AutoLock lock(m_mutex);
  return m_pending.size();
}

}  // namespace veld
