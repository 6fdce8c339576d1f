// The observers of a map view (the host's listeners of view events).
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view/map_view_proxy.h"
#include "qtk/observer_list.h"

namespace vitrel {
class Variants;
}  // namespace vitrel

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
  // An event record of the view (the element collector's: the scene id and
  // a JSON text).
  virtual void onEventData(int32_t /*engineId*/, const vitrel::Variants& /*event*/) {}
};

// The view's observer list. Observers are added, removed and called from any
// thread (the logic thread, the GL thread, style-load and other worker
// threads). A notification calls each observer of a snapshot of the list on
// the notifying thread, without holding the list's lock (an observer may add,
// remove or notify from inside its call), and skips observers removed since
// the snapshot was taken. A removal returns only once no other thread is
// inside a call of the removed observer, so its owner may destroy it then.
class MapViewObserverMgr {
 public:
  MapViewObserverMgr() {}
  // Empties the list and waits until no other thread is inside a call of one
  // of its observers.
  ~MapViewObserverMgr() { VELD_LOGI("lifecycle", "[this=%p]~MapViewObserverMgr", this); }
  MapViewObserverMgr(const MapViewObserverMgr&) = delete;
  MapViewObserverMgr& operator=(const MapViewObserverMgr&) = delete;

  // Appends the observer; false for null and for a listed observer.
  bool addObserver(IMapViewObserver* observer) { return observer != nullptr && m_observers.addObserver(observer); }
  // Takes the observer out, then waits while another thread is inside a
  // call of it; from inside its own call it returns at once. Null is
  // ignored.
  void removeObserver(IMapViewObserver* observer) {
    if (observer != nullptr) m_observers.removeObserver(observer);
  }
  // Calls fn(observer) for each listed observer, in registration order, on
  // the calling thread (see the top of the class).
  template <class Fn>
  void notifyObservers(Fn&& fn) {
    m_observers.notify(std::forward<Fn>(fn));
  }
  // Appends the listed observers, in order, to `out`. A snapshot: any of
  // them may be removed and destroyed once it is taken, so observers are
  // called through notifyObservers, never through a snapshot.
  void getObservers(std::vector<IMapViewObserver*>* out) const {
    if (out != nullptr) m_observers.getObservers(out);
  }
  // Tells every observer the event record.
  void notifyEventData(int32_t engineId, const vitrel::Variants& event) {
    notifyObservers([engineId, &event](IMapViewObserver* observer) { observer->onEventData(engineId, event); });
  }
  // A camera animation of the view finished.
  // Placeholder: records the engine id and counts; tells no observer yet.
  void onAnimationFinished(int32_t engineId) {
    m_lastFinishedEngineId = engineId;
    ++m_animationsFinished;
  }
  int32_t getAnimationFinishedCount() const { return m_animationsFinished; }
  int32_t getLastFinishedEngineId() const { return m_lastFinishedEngineId; }

 private:
  qtk::SafeObserverList<IMapViewObserver> m_observers;
  int32_t m_animationsFinished = 0;
  int32_t m_lastFinishedEngineId = -1;
};

}  // namespace veld
