// The observers of a map view (the host's listeners of view events).
#pragma once

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "map_modules/framework/map_thread_message_proxy.h"

namespace veld {

class IMapViewObserver {
 public:
  virtual ~IMapViewObserver() {}
};

class MapViewObserverMgr {
 public:
  MapViewObserverMgr() {}
  ~MapViewObserverMgr() { VELD_LOGI("lifecycle", "[this=%p]~MapViewObserverMgr", this); }
  MapViewObserverMgr(const MapViewObserverMgr&) = delete;
  MapViewObserverMgr& operator=(const MapViewObserverMgr&) = delete;

  // Null and a listed observer are ignored.
  void addObserver(IMapViewObserver* observer) {
    if (observer == nullptr) return;
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) m_observers.push_back(observer);
  }
  void removeObserver(IMapViewObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
  }
  // A camera animation of the view finished.
  void onAnimationFinished(int32_t engineId) {
    m_lastFinishedEngineId = engineId;
    ++m_animationsFinished;
  }
  int32_t getAnimationFinishedCount() const { return m_animationsFinished; }
  int32_t getLastFinishedEngineId() const { return m_lastFinishedEngineId; }
  // The first element of the list (null when empty) and the count.
  IMapViewObserver* const* getObservers(int32_t* count) const {
    if (count != nullptr) *count = static_cast<int32_t>(m_observers.size());
    return m_observers.empty() ? nullptr : m_observers.data();
  }

 private:
  std::vector<IMapViewObserver*> m_observers;
  int32_t m_animationsFinished = 0;
  int32_t m_lastFinishedEngineId = -1;
};

}  // namespace veld
