// The collision controller of a map view with its proxies and listeners
// (both declared by the collision core).
#pragma once

#include <algorithm>
#include <vector>

#include "collision/core/map_collision_proxy.h"
#include "map_modules/base_api/map_thread_message_proxy.h"

// Placeholder: keeps lists of proxies and listeners and a stop flag; resolves
// no collisions yet.
class MapCollisionController {
 public:
  MapCollisionController() {}
  ~MapCollisionController() { VELD_LOGI("lifecycle", "[this=%p]~MapCollisionController", this); }
  MapCollisionController(const MapCollisionController&) = delete;
  MapCollisionController& operator=(const MapCollisionController&) = delete;

  void addProxy(MapCollisionProxy* proxy) { addOnce(&m_proxies, proxy); }
  void removeProxy(MapCollisionProxy* proxy) { removeAll(&m_proxies, proxy); }
  bool hasProxy(MapCollisionProxy* proxy) const {
    return std::find(m_proxies.begin(), m_proxies.end(), proxy) != m_proxies.end();
  }
  void addListener(IMapCollisionListener* listener) { addOnce(&m_listeners, listener); }
  void removeListener(IMapCollisionListener* listener) { removeAll(&m_listeners, listener); }
  size_t getListenerCount() const { return m_listeners.size(); }
  void stop() { m_stopped = true; }
  bool isStopped() const { return m_stopped; }

 private:
  template <class T>
  static void addOnce(std::vector<T*>* list, T* item) {
    if (item != nullptr && std::find(list->begin(), list->end(), item) == list->end()) list->push_back(item);
  }
  template <class T>
  static void removeAll(std::vector<T*>* list, T* item) {
    list->erase(std::remove(list->begin(), list->end(), item), list->end());
  }
  std::vector<MapCollisionProxy*> m_proxies;
  std::vector<IMapCollisionListener*> m_listeners;
  bool m_stopped = false;
};
