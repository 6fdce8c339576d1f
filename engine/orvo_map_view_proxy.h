// The host side of one map view: the view and its observers reach the
// engine's callback object (the host bridge) through it. The controller hub
// makes one for every view it creates; the view's entry owns it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_proxy.h"
#include "qtk/lock.h"

class IOrvoEngineCallback;

struct ClickedPoiInfo;
struct IndoorActivityInfo;

// The records the host receives for view events.
ClickedPoiInfo OrvoClickedPoi(const veld::MapClickPoi& poi);
IndoorActivityInfo OrvoIndoorActivityInfo(const veld::MapIndoorBuilding& building);

class OrvoMapViewProxy : public veld::IMapViewProxy, public veld::IMapViewObserver {
 public:
  // `callback` (not owned) may be null: every forward then does nothing and
  // answers false.
  explicit OrvoMapViewProxy(IOrvoEngineCallback* callback);
  ~OrvoMapViewProxy() override;
  OrvoMapViewProxy(const OrvoMapViewProxy&) = delete;
  OrvoMapViewProxy& operator=(const OrvoMapViewProxy&) = delete;

  IOrvoEngineCallback* getEngineCallback() const { return m_callback; }
  // The interface the view's observer list takes.
  veld::IMapViewObserver* observer() { return this; }
  veld::IMapObserverTarget* observerTarget() const;

  // --- view proxy ---------------------------------------------------------
  bool requireCharBitmap(int32_t engineId, const uint16_t* chars, int32_t count, int32_t fontSize,
                         std::vector<uint8_t>* out) override;
  bool requireCharsWidths(int32_t engineId, const uint16_t* chars, int32_t count, int32_t fontSize,
                          std::vector<uint8_t>* out) override;
  // The host reads a copy of the name that lives for the call, in a request
  // of kind and variant 0.
  bool requireMapResource(int32_t engineId, const char* name, std::vector<uint8_t>* out) override;
  void cancelRequireMapData(int32_t engineId, const char* key) override;

  // --- view proxy and observer ----------------------------------------------
  // Blank-map clicks go on as their point, POI clicks as their list; other
  // kinds are ignored.
  void onMapClick(int32_t engineId, const veld::MapClickResult& result) override;
  void onMapRender(int32_t engineId, int32_t stage) override;
  // Only building activity (type 2) goes on, with a copy of its building
  // made for the call (none when the event has none).
  void onIndoorActivity(int32_t engineId, const veld::MapIndoorEvent& event) override;

  // --- observer ---------------------------------------------------------------
  // Under the proxy's lock: an earlier target is told that the observer
  // left it, then `target` is kept.
  void setObserverTarget(veld::IMapObserverTarget* target) override;

 private:
  IOrvoEngineCallback* const m_callback;
  mutable qtk::Mutex m_mutex;
  veld::IMapObserverTarget* m_target = nullptr;  // guarded by m_mutex
};
