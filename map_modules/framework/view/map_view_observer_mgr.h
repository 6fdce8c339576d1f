// The observers of a map view (the host's listeners of view events) and the
// view's observer manager, through which the engine tells them what happens
// in the view.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/view/map_view_proxy.h"
#include "map_modules/framework/view_framework/binders/orvo_binder_events.h"
#include "qtk/lock.h"
#include "qtk/observer_list.h"

namespace vitrel {
class Framework;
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

// The theme request a download status is about.
struct MapThemeResInfo {
  std::string themeId;
  int32_t requestId = 0;
  int32_t status = 0;
};

// The viewport size after a swap with a changed viewport.
struct MapViewportSize {
  int32_t width = 0;
  int32_t height = 0;
};

// Render type of onMapRenderSync after which the viewport is compared.
inline constexpr int32_t kRenderTypeViewportCheck = 3;
// Render type of onMapRender after which the view's element collector
// completes its frame.
inline constexpr int32_t kRenderTypeRenderComplete = 13;
// Draw-order key of the render command that carries onMapRender to the GL
// thread (onMapRenderSync).
inline constexpr int64_t kMapRenderSyncCommandKey = 240001;

// The sub-POIs of a label the view's selector picked.
struct MapSubPoiSelection {
  int32_t kind = 0;
  std::vector<int64_t> ids;
};

// A listener of view events. Every notice has a default that does nothing.
class IMapViewObserver {
 public:
  virtual ~IMapViewObserver() {}
  // The target the observer reports to (null: none). The default leaves its
  // old target first (the target's onObserverDetached), so an observer is
  // listed by one manager at a time.
  virtual void setObserverTarget(IMapObserverTarget* target) {
    qtk::AutoLock lock(m_targetMutex);
    IMapObserverTarget* old = m_target;
    m_target = target;
    if (old != nullptr && old != target) old->onObserverDetached(this);
  }
  virtual void onIndoorActivity(int32_t /*engineId*/, const MapIndoorEvent& /*event*/) {}
  virtual void onMapClick(int32_t /*engineId*/, const MapClickResult& /*result*/) {}
  // The tap messages of a long press (POI, overlay or blank, as onMapClick).
  virtual void onMapLongPress(int32_t /*engineId*/, const MapClickResult& /*result*/) {}
  // A gesture event: the values engine id and gesture code (0 move, 1
  // scale, 2 rotate, 3 tilt, 5 click, 6 long press).
  virtual void onGestureEvent(int32_t /*engineId*/, const qtk::shared_ptr<vitrel::Variants>& /*event*/) {}
  // The view's selector picked a label with these sub-POIs.
  virtual void onSubPoisSelected(int32_t /*engineId*/, const MapSubPoiSelection& /*selection*/) {}
  virtual void onMapRender(int32_t /*engineId*/, int32_t /*stage*/) {}
  // A map event (10001: the static-mode flag changed, with the flag).
  virtual void onMapEvent(int32_t /*engineId*/, int32_t /*event*/, int32_t /*value*/) {}
  // A style resource failed to load: code 1..10 (0 for others) and name.
  virtual void onStyleError(int32_t /*engineId*/, int32_t /*code*/, const std::string& /*name*/) {}
  // An event record of the view (the element collector's: the scene id and
  // a JSON text).
  virtual void onEventData(int32_t /*engineId*/, const vitrel::Variants& /*event*/) {}
  // A value of the map core.
  virtual void onMapValue(int32_t /*engineId*/, int32_t /*value*/) {}
  // The view's observer manager is going away.
  virtual void onMapViewDestroyed(int32_t /*engineId*/) {}
  virtual void onRenderAllComplete(int32_t /*engineId*/, int64_t /*value*/) {}
  // The view's camera animations finished.
  virtual void onAnimationFinished(int32_t /*engineId*/) {}
  // The GL side's twin of onMapRender.
  virtual void onMapRenderSync(int32_t /*engineId*/, int32_t /*renderType*/) {}
  // A business event of the map core (scenic, indoor, parking).
  virtual void onBusinessEvent(int32_t /*engineId*/, const MapBusinessEvent& /*event*/) {}
  // The visible indoor buildings, one record per POI id.
  virtual void onVisibleIndoorBuildings(int32_t /*engineId*/, const std::vector<MapIndoorRecord>& /*buildings*/) {}
  virtual void onThemeResourceDownloadStatus(int32_t /*engineId*/, const MapThemeResInfo& /*info*/) {}
  virtual void onMapViewPortChangedAndAfterSwapbuffers(int32_t /*engineId*/, const MapViewportSize& /*size*/) {}
  // A card marker of overlay layer `layerId` could not take the anchor
  // direction the collision pass chose for item `guid`: the host may give
  // it an icon for `direction` (icon `iconId` is the current one).
  virtual void onAnchorDirection(int32_t /*engineId*/, int32_t /*layerId*/, int32_t /*guid*/, int32_t /*direction*/,
                                 int32_t /*iconId*/) {}

 private:
  qtk::Mutex m_targetMutex;
  IMapObserverTarget* m_target = nullptr;  // guarded by m_targetMutex
};

// The view's observer list. Observers are added, removed and called from any
// thread (the logic thread, the GL thread, style-load and other worker
// threads). A notification calls each observer of a snapshot of the list on
// the notifying thread, without holding the list's lock (an observer may add,
// remove or notify from inside its call), and skips observers removed since
// the snapshot was taken. A removal returns only once no other thread is
// inside a call of the removed observer, so its owner may destroy it then.
// An observer is listed by one manager at a time: adding it here takes it out
// of the manager it was listed with.
class MapViewObserverMgr : public IMapObserverTarget, public IMapCoreEventSink {
 public:
  // Reads the view's viewport (x, y, width, height); false: none.
  using ViewportReader = std::function<bool(int16_t out[4])>;

  MapViewObserverMgr();
  // Tells every observer the view is going away, lets each go (its
  // setObserverTarget(null)) and waits until no other thread is inside a
  // call of one of them.
  ~MapViewObserverMgr() override;
  MapViewObserverMgr(const MapViewObserverMgr&) = delete;
  MapViewObserverMgr& operator=(const MapViewObserverMgr&) = delete;

  // The engine id of the destruction notice.
  void setEngineId(int32_t engineId) { m_engineId = engineId; }
  void setViewportReader(ViewportReader reader) { m_viewportReader = std::move(reader); }
  // The view's render framework (not owned; null: onMapRender queues no
  // render command) and what render type 13 completes (the view's element
  // collector).
  void setFramework(vitrel::Framework* framework) { m_framework = framework; }
  void setRenderCompleteHook(std::function<void()> hook) { m_renderComplete = std::move(hook); }

  // Appends the observer and makes this its target; false for null and for
  // a listed observer (its target is then left alone).
  bool addObserver(IMapViewObserver* observer);
  // Takes the observer out, then waits while another thread is inside a
  // call of it; from inside its own call it returns at once. A listed
  // observer then loses this target. Null is ignored.
  void removeObserver(IMapViewObserver* observer);
  bool hasObserver(IMapViewObserver* observer) const { return m_observers.Contains(observer); }
  // Calls fn(observer) for each listed observer, in registration order, on
  // the calling thread (see the top of the class).
  template <class Fn>
  void notifyObservers(Fn&& fn) {
    m_observers.NotifyAll(std::forward<Fn>(fn));
  }
  // Appends the listed observers, in order, to `out`. A snapshot: any of
  // them may be removed and destroyed once it is taken, so observers are
  // called through notifyObservers, never through a snapshot.
  void getObservers(std::vector<IMapViewObserver*>* out) const {
    if (out == nullptr) return;
    const std::vector<IMapViewObserver*> snapshot = m_observers.Snapshot();
    out->insert(out->end(), snapshot.begin(), snapshot.end());
  }
  // Tells every observer the event record.
  void notifyEventData(int32_t engineId, const vitrel::Variants& event) {
    notifyObservers([engineId, &event](IMapViewObserver* observer) { observer->onEventData(engineId, event); });
  }
  // The view's camera animations finished: tells every observer.
  void onAnimationFinished(int32_t engineId) {
    notifyObservers([engineId](IMapViewObserver* observer) { observer->onAnimationFinished(engineId); });
  }

  // ---- fan-outs ----
  // Fans out, then queues a render command that calls onMapRenderSync with
  // the render type on the GL thread when the frame is drawn (a command
  // that runs after the manager went calls nothing).
  void onMapRender(int32_t engineId, int32_t renderType) override;
  void onMapValue(int32_t engineId, int32_t value) override;
  // An indoor business event is also told as the building activity
  // (onIndoorActivity) of the record's building.
  void onBusinessEvent(int32_t engineId, const MapBusinessEvent& event) override;
  void onVisibleIndoorBuildings(int32_t engineId, const std::vector<MapIndoorRecord>& buildings) override;
  void onRenderAllComplete(int32_t engineId, int64_t value);
  // Render type 3 first compares the view's viewport with the last one.
  void onMapRenderSync(int32_t engineId, int32_t renderType);
  void onThemeResourceDownloadStatus(int32_t engineId, const MapThemeResInfo& info);
  void onMapViewPortChangedAndAfterSwapbuffers(int32_t engineId, const MapViewportSize& size);

  // Whether the last onMapRenderSync of type 3 saw another viewport.
  bool isViewportChanged() const { return m_viewportChanged; }
  void getLastViewport(int16_t out[4]) const {
    for (int i = 0; i < 4; ++i) out[i] = m_lastViewport[i];
  }

  // The building the host hears of for an indoor record.
  static MapIndoorBuilding indoorBuildingOf(const MapIndoorRecord& record);

  // ---- IMapObserverTarget ----
  void onObserverDetached(IMapViewObserver* observer) override;

 private:
  friend class MapRenderSyncCommand;
  // Fans `fn` out and logs a fan-out slower than kObserverSlowFanOutMillis.
  template <class Fn>
  void fanOut(const char* what, Fn&& fn);

  qtk::ObserverList<IMapViewObserver> m_observers;
  int32_t m_engineId = 0;
  vitrel::Framework* m_framework = nullptr;
  std::function<void()> m_renderComplete;
  // What queued render commands call; the manager empties it when it goes.
  struct SyncTarget {
    qtk::Mutex mutex;
    MapViewObserverMgr* manager = nullptr;  // guarded by mutex
  };
  std::shared_ptr<SyncTarget> m_syncTarget = std::make_shared<SyncTarget>();
  ViewportReader m_viewportReader;
  // Written and read by the GL thread's onMapRenderSync only.
  int16_t m_lastViewport[4] = {0, 0, 1, 1};
  bool m_viewportChanged = false;
};

}  // namespace veld
