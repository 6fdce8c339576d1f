// The observers of a map view (the host's listeners of view events).
#pragma once

#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view/map_view_proxy.h"

namespace veld {

class IMapViewObserver;

// What an observer reports to; told when the observer moves on to another
// target.
class IMapObserverTarget {
 public:
  virtual ~IMapObserverTarget() {}
  virtual void onObserverDetached(IMapViewObserver* observer) = 0;
};

// A listener of view events. Every operation has a default that does
// nothing.
class IMapViewObserver {
 public:
  virtual ~IMapViewObserver() {}
  // The target the observer reports to (null: none).
  virtual void setObserverTarget(IMapObserverTarget* /*target*/) {}
  virtual void onIndoorActivity(int32_t /*engineId*/, const MapIndoorEvent& /*event*/) {}
  virtual void onMapClick(int32_t /*engineId*/, const MapClickResult& /*result*/) {}
  virtual void onMapRender(int32_t /*engineId*/, int32_t /*stage*/) {}
  // A map event (10001: the static-mode flag changed, with the flag).
  virtual void onMapEvent(int32_t /*engineId*/, int32_t /*event*/, int32_t /*value*/) {}
  // A style resource failed to load: code 1..10 (0 for others) and name.
  virtual void onStyleError(int32_t /*engineId*/, int32_t /*code*/, const std::string& /*name*/) {}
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
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
      m_observers.push_back(observer);
  }
  void removeObserver(IMapViewObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
  }
  // A camera animation of the view finished.
  // Placeholder: records the engine id and counts; tells no observer yet.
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
