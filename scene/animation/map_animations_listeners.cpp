/*
 * Calls the registered listeners without holding the lock, so a callback may itself add or clear.
 * notify() works from a copy; before each call it checks under the lock that the listener is still
 * registered and records the call for its thread. clear() empties the list, then waits until other
 * threads have no such record.
 */
#include "scene/animation/map_animations_listeners.h"

#include "map_modules/base_api/message_thread_factory.h"

namespace veld {

uint64_t MapAnimationsThreadId() {
  orvo_app::IMessageThreadFactory* factory = orvo_app::GetMessageThreadFactory();
  return factory != nullptr ? factory->currentThreadId() : orvo_app::CurrentKernelThreadId();
}

bool MapAnimationsListenerList::add(MapAnimationsListener* listener) {
  if (listener == nullptr) return false;
  qtk::AutoLock lock(m_mutex);
  for (MapAnimationsListener* known : m_listeners) {
    if (known == listener) return false;
  }
  m_listeners.push_back(listener);
  return true;
}

void MapAnimationsListenerList::leave(uint64_t thread) {
  if (m_calling.erase(thread) != 0) m_mutex.Broadcast();
}

void MapAnimationsListenerList::notify(const std::string& name, int32_t state, void* userData) {
  const uint64_t thread = MapAnimationsThreadId();
  std::vector<MapAnimationsListener*> copy;
  {
    qtk::AutoLock lock(m_mutex);
    copy = m_listeners;
  }
  for (MapAnimationsListener* listener : copy) {
    bool live = false;
    {
      qtk::AutoLock lock(m_mutex);
      // Dropping the previous record before the next callback lets a waiting clear() go on without
      // sitting through the rest of the copy.
      leave(thread);
      for (MapAnimationsListener* known : m_listeners) {
        if (known == listener) live = true;
      }
      if (live) m_calling[thread] = listener;
    }
    if (live) listener->onMapAnimationsState(name, state, userData);
  }
  qtk::AutoLock lock(m_mutex);
  leave(thread);
}

void MapAnimationsListenerList::clear() {
  const uint64_t thread = MapAnimationsThreadId();
  qtk::AutoLock lock(m_mutex);
  m_listeners.clear();
  // Any leave() wakes this wait, so the records are looked through again each time.
  while (true) {
    bool other = false;
    for (const auto& entry : m_calling) {
      if (entry.first != thread) other = true;
    }
    if (!other) break;
    m_mutex.Wait();
  }
}

size_t MapAnimationsListenerList::size() {
  qtk::AutoLock lock(m_mutex);
  return m_listeners.size();
}

}  // namespace veld
