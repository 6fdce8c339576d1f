/*
 * Turns each event of a map view into one call per registered observer, made on the thread that
 * reported it and timed by fanOut. A render notice takes a second path: onMapRender first tells
 * the observers, then queues a MapRenderSyncCommand, which brings the same render type back
 * through onMapRenderSync on the GL thread. Command and manager share a SyncTarget, whose mutex
 * decides whether a late command still finds a manager. Listing and target change together:
 * addObserver and removeObserver edit the list first and then the observer's target, and an
 * observer that changes target by itself comes back through onObserverDetached.
 */
#include "map_modules/framework/view/map_view_observer_mgr.h"

#include "map_base/core/node/render_object_commiter.h"
#include "qtk/clock.h"
#include "render/scene/renderer.h"

namespace veld {

namespace {

constexpr char kObserverThemeTag[] = "theme";
constexpr char kObserverLogTag[] = "maps";
// A fan-out that takes longer is logged.
constexpr int64_t kObserverSlowFanOutMillis = 100;

}  // namespace

// The render command of onMapRender: its render step hands the render type
// to the manager's onMapRenderSync on the GL thread.
class MapRenderSyncCommand : public vitrel::Renderer {
 public:
  MapRenderSyncCommand(std::shared_ptr<MapViewObserverMgr::SyncTarget> target, int32_t engineId, int32_t renderType)
      : m_target(std::move(target)), m_engineId(engineId), m_renderType(renderType) {}
  void Render(vitrel::RenderDrawParameter* /*parameter*/) override {
    // Held for the whole call, so the destructor can't finish while observers are being told. An
    // observer must therefore not destroy the manager from inside onMapRenderSync.
    qtk::AutoLock lock(&m_target->mutex);
    if (m_target->manager != nullptr) m_target->manager->onMapRenderSync(m_engineId, m_renderType);
  }

 private:
  // Shared ownership, because the command may still be queued after the manager is gone and needs
  // the mutex to find that out.
  std::shared_ptr<MapViewObserverMgr::SyncTarget> m_target;
  int32_t m_engineId;
  int32_t m_renderType;
};

// Private and defined in this source, so only code here can use it; callers elsewhere go through
// notifyObservers, which isn't timed.
template <class Fn>
void MapViewObserverMgr::fanOut(const char* what, Fn&& fn) {
  const int64_t start = qtk::MonotonicMillis();
  m_observers.NotifyAll(std::forward<Fn>(fn));
  // Observers run on the calling thread, so this is the time the notifying thread was held up by
  // all of them together. Exactly 100 ms is not logged, 101 ms is.
  const int64_t spent = qtk::MonotonicMillis() - start;
  if (spent > kObserverSlowFanOutMillis) {
    VELD_LOGW(kObserverLogTag, "[this=%p]%s took %lld ms", this, what, static_cast<long long>(spent));
  }
}

MapViewObserverMgr::MapViewObserverMgr() { m_syncTarget->manager = this; }

// The sync target is emptied before anything else, so no render command can start a fan-out while
// the list is being taken apart. The destruction notice goes out next, while the observers are
// still listed.
MapViewObserverMgr::~MapViewObserverMgr() {
  {
    // Waits for a render command inside its call; later ones call nothing.
    qtk::AutoLock lock(&m_syncTarget->mutex);
    m_syncTarget->manager = nullptr;
  }
  const int32_t engineId = m_engineId;
  fanOut("onMapViewDestroyed", [engineId](IMapViewObserver* o) { o->onMapViewDestroyed(engineId); });
  // Each observer leaves through its own target hand-over; an observer that
  // keeps no target is taken out here.
  for (IMapViewObserver* observer : m_observers.Snapshot()) {
    observer->setObserverTarget(nullptr);
    m_observers.Remove(observer);
  }
  // Waits until no other thread is inside a call of a listed observer.
  m_observers.Clear();
  VELD_LOGI("lifecycle", "[this=%p]~MapViewObserverMgr", this);
}

bool MapViewObserverMgr::addObserver(IMapViewObserver* observer) {
  // Add comes before the target change, so a refused observer keeps its target. One moving from
  // manager A to B is in B's list first; setObserverTarget then makes A drop it through
  // onObserverDetached, so for a moment both list it.
  if (observer == nullptr || !m_observers.Add(observer)) return false;
  observer->setObserverTarget(this);
  return true;
}

void MapViewObserverMgr::removeObserver(IMapViewObserver* observer) {
  if (observer == nullptr) return;
  // The observer's target hand-over comes back through onObserverDetached,
  // where the list no longer holds it.
  if (m_observers.Remove(observer)) observer->setObserverTarget(nullptr);
}

// Reached from inside the observer's setObserverTarget, so it only edits the list. Calling
// setObserverTarget from here would re-enter that method.
void MapViewObserverMgr::onObserverDetached(IMapViewObserver* observer) {
  if (observer != nullptr) m_observers.Remove(observer);
}

// The observers hear onMapRender before the command is queued, so the GL side's twin for the same
// render follows it. Without a framework there is no twin, but the completion hook below still
// runs.
void MapViewObserverMgr::onMapRender(int32_t engineId, int32_t renderType) {
  fanOut("onMapRender", [engineId, renderType](IMapViewObserver* o) { o->onMapRender(engineId, renderType); });
  if (m_framework != nullptr) {
    // The render queue holds the command's only lasting reference.
    vitrel::SmartPtr<MapRenderSyncCommand> command =
        vitrel::MakeSmart<MapRenderSyncCommand>(m_syncTarget, m_engineId, renderType);
    command->SetCommandToken(vitrel::CommandToken(kMapRenderSyncCommandKey));
    vitrel::RenderObjectCommiter commiter(m_framework);
    commiter.Commit(command.Get());
  }
  // Runs last, on the calling thread, once every observer has returned from onMapRender for this
  // render.
  if (renderType == kRenderTypeRenderComplete && m_renderComplete) m_renderComplete();
}

void MapViewObserverMgr::onMapValue(int32_t engineId, int32_t value) {
  fanOut("onMapValue", [engineId, value](IMapViewObserver* o) { o->onMapValue(engineId, value); });
}

// Some targets have neutral names: value1 takes the active floor index, value2 the zoom and text5
// the extra text.
MapIndoorBuilding MapViewObserverMgr::indoorBuildingOf(const MapIndoorRecord& record) {
  MapIndoorBuilding building;
  building.name = record.name;
  building.id = record.poiId;
  building.floorName = record.floorName;
  building.value1 = record.activeFloorIndex;
  building.text5 = record.extra;
  building.floors = record.floorIndexes;
  building.floorNames = record.floorNames;
  building.floorAliases = record.floorAliases;
  building.floorIds = record.floorIds;
  building.value2 = record.zoom;
  return building;
}

void MapViewObserverMgr::onBusinessEvent(int32_t engineId, const MapBusinessEvent& event) {
  // Capturing the event by reference works because the fan-out finishes before this method
  // returns; an observer that needs the data later must copy it.
  fanOut("onBusinessEvent", [engineId, &event](IMapViewObserver* o) { o->onBusinessEvent(engineId, event); });
  if (event.type != kBusinessEventIndoor) return;
  // The indoor event also reaches the observers as the building activity;
  // a closed building comes without a record and reaches them without one.
  MapIndoorBuilding building;
  // Will point at the local building above, so observers may use indoor.building only during their
  // call.
  MapIndoorEvent indoor;
  indoor.type = kMapIndoorBuildingActivity;
  // The cast is unchecked and relies on the type test above: an indoor event must carry a
  // MapIndoorRecord or null as its payload.
  if (const auto* record = static_cast<const MapIndoorRecord*>(event.payload)) {
    building = indoorBuildingOf(*record);
    indoor.building = &building;
  }
  fanOut("onIndoorActivity", [engineId, &indoor](IMapViewObserver* o) { o->onIndoorActivity(engineId, indoor); });
}

void MapViewObserverMgr::onVisibleIndoorBuildings(int32_t engineId, const std::vector<MapIndoorRecord>& buildings) {
  fanOut("onVisibleIndoorBuildings",
         [engineId, &buildings](IMapViewObserver* o) { o->onVisibleIndoorBuildings(engineId, buildings); });
}

void MapViewObserverMgr::onRenderAllComplete(int32_t engineId, int64_t value) {
  fanOut("onRenderAllComplete", [engineId, value](IMapViewObserver* o) { o->onRenderAllComplete(engineId, value); });
}

void MapViewObserverMgr::onMapRenderSync(int32_t engineId, int32_t renderType) {
  // Done ahead of the fan-out, so an observer that calls isViewportChanged or getLastViewport from
  // its onMapRenderSync gets the result of this very frame.
  if (renderType == kRenderTypeViewportCheck) {
    int16_t now[4] = {0, 0, 0, 0};
    bool changed = false;
    // Without a reader, or when it returns false, the viewport counts as unchanged and the last
    // one is kept for the next comparison.
    if (m_viewportReader && m_viewportReader(now)) {
      // One differing value is enough. Starting from 0,0,1,1, a first reading of 0,0,1080,1920
      // counts as changed and is stored; the same reading next time does not.
      for (int i = 0; i < 4; ++i) changed = changed || now[i] != m_lastViewport[i];
    }
    if (changed) {
      VELD_LOGI(kObserverLogTag, "[this=%p]engineid=%d, old(%d,%d,%d,%d), new(%d,%d,%d,%d)", this, engineId,
                m_lastViewport[0], m_lastViewport[1], m_lastViewport[2], m_lastViewport[3], now[0], now[1], now[2],
                now[3]);
      for (int i = 0; i < 4; ++i) m_lastViewport[i] = now[i];
    }
    // Overwritten by each viewport check, so a change is reported for one check only; other render
    // types leave the flag as it was.
    m_viewportChanged = changed;
  }
  fanOut("onMapRenderSync", [engineId, renderType](IMapViewObserver* o) { o->onMapRenderSync(engineId, renderType); });
}

void MapViewObserverMgr::onThemeResourceDownloadStatus(int32_t engineId, const MapThemeResInfo& info) {
  VELD_LOGI(kObserverThemeTag, "[this=%p]theme callback engineid=%d, themeId = %s, reqId = %d, status = %d", this,
            engineId, info.themeId.c_str(), info.requestId, info.status);
  fanOut("onThemeResourceDownloadStatus",
         [engineId, &info](IMapViewObserver* o) { o->onThemeResourceDownloadStatus(engineId, info); });
}

void MapViewObserverMgr::onMapViewPortChangedAndAfterSwapbuffers(int32_t engineId, const MapViewportSize& size) {
  VELD_LOGI(kObserverLogTag, "[this=%p]engineid=%d, width=%d height=%d", this, engineId, size.width, size.height);
  fanOut("onMapViewPortChangedAndAfterSwapbuffers",
         [engineId, &size](IMapViewObserver* o) { o->onMapViewPortChangedAndAfterSwapbuffers(engineId, size); });
}

}  // namespace veld
