// The listeners of a JSON animation controller and the list that calls them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "qtk/lock.h"

namespace veld {

// Identity of the calling thread as the view's posts see it.
uint64_t MapAnimationsThreadId();

// The host's listener.
class MapAnimationsListener {
 public:
  virtual ~MapAnimationsListener() = default;
  virtual void onMapAnimationsState(const std::string& name, int32_t state, void* userData) = 0;
};

// Listeners that may be removed while another thread calls them: once
// clear() returns, no other thread is inside a callback of a removed
// listener; a thread clearing from its own callback does not wait for
// itself.
class MapAnimationsListenerList {
 public:
  bool add(MapAnimationsListener* listener);
  void notify(const std::string& name, int32_t state, void* userData);
  void clear();
  size_t size();

 private:
  // Drops this thread's calling entry; the caller holds the lock.
  void leave(uint64_t thread);

  std::vector<MapAnimationsListener*> m_listeners;
  qtk::Mutex m_mutex;  // guards both members; its condition wakes clear()
  std::unordered_map<uint64_t, MapAnimationsListener*> m_calling;
};

}  // namespace veld
