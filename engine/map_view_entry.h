// The view entry of one engine id: what the controller hub keeps for each
// map view it created. It holds a reference to the view, the host proxy of
// the view, the view's map-state object (over the view's posture facet) and
// the buildings the host has hidden on the view.
//
// The hub makes the entry and keeps it in its view-entry map; the engine
// object tells it to detach and release when the view goes away and then
// deletes it. The hidden-building services run on the engine's logic
// thread and take no lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/param/building_hiding.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_proxy.h"
#include "render/base/ref_counted.h"

namespace orvo_app {
class MapStateAccessor;
class OverlayWrapper;
}  // namespace orvo_app

// A gesture the host hands to a view as a gesture message: `type` is the
// gesture type of the message (move, scale, rotate, tilt 0-3, click 5, long
// press 6, begin 7, end 8; type 4 has none), the other fields become the
// message's values. The SDK's single tap is {5, 1.0, x, y, 0}: a click at
// (value2, value3) with tolerance value4.
struct OrvoGestureTapRecord {
  int32_t type = 0;
  float value1 = 0.0f;
  float value2 = 0.0f;
  float value3 = 0.0f;
  float value4 = 0.0f;
  int32_t userData = 0;
};

// A POI filter as the host hands it; posted whole as business data 11.
struct OrvoPoiFilterRecord {
  int32_t filterType = 0;
  // The filter's area: four points, longitude then latitude each.
  double area[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::string keyword;
};

// The arrow overlay's values as the host hands them: one float, six ints in
// the host's order, the points with x and y interleaved, one flag.
struct OrvoArrowOverlayOptions {
  float value = 0.0f;
  int32_t values[6] = {0, 0, 0, 0, 0, 0};
  std::vector<int32_t> points;
  bool flag = false;
};

namespace veld {

// The buildings-hidden business data (MsgDataBuildingsHidden) hides the
// buildings inside a polygon (kind 1, answered with the hiding's
// identifier) and shows them again (kind 3 with the value 0); style data
// (8) and the indoor building (18) are the business data's records too
// (map_business_data_types.h).

class MapViewEntry {
 public:
  // Keeps a reference of its own to `view` (null for a creation that
  // failed) and takes over `proxy` (may be null), which it deletes when it
  // is deleted. The map-state object is made over the view's posture facet.
  MapViewEntry(int32_t engineId, CMapView* view, IMapViewProxy* proxy);
  ~MapViewEntry();
  MapViewEntry(const MapViewEntry&) = delete;
  MapViewEntry& operator=(const MapViewEntry&) = delete;

  int32_t getEngineId() const { return m_engineId; }
  // The view (no new reference); null without one or once released.
  CMapView* getView() const { return m_view.Get(); }
  // A new reference to the view for the caller; empty without one.
  vitrel::SmartPtr<CMapView> viewRef() const { return m_view; }
  IMapViewProxy* getProxy() const { return m_proxy.get(); }
  // The view's map-state object; never null while the entry lives (it
  // answers defaults without a posture or once released).
  orvo_app::MapStateAccessor* getMapState() const { return m_mapState.get(); }

  // The view stops calling the entry's proxy.
  void detach();
  // Drops the view and the posture facet; the map-state object forgets its
  // posture. The entry answers as one without a view afterwards.
  void release();

  // A new map-state object over a detached copy of the view's camera,
  // which the caller owns (deleting it gives the copy back); null without a
  // view or posture facet.
  std::unique_ptr<orvo_app::MapStateAccessor> newMapState() const;
  // Copies the camera of `state` into the view's posture; false without a
  // view, or when `state` holds no posture.
  bool setMapState(const orvo_app::MapStateAccessor* state);
  // The view's posture facet (new reference); empty without one.
  vitrel::SmartPtr<CMapPostureOperator> postureFacet() const;

  // Hides the buildings inside `polygon` (at least three points): the hide
  // handle under which they are stored, or -1 when none were hidden (the
  // handle counter is not advanced then).
  int32_t hideBuildings(const std::vector<MapHidePoint>& polygon);
  // Shows again every building stored under `handle`, in stored order, and
  // forgets the handle; nothing for an unknown handle.
  void showBuildings(int32_t handle);
  int32_t nextHideHandle() const { return m_nextHideHandle; }
  const std::map<int32_t, std::vector<MapBuildingId>>& hiddenBuildings() const { return m_hiddenBuildings; }

  // An overlay of `kind` (1 polyline, 4 turn arrow, 5 vector junction
  // view, 16 route) on the view's overlays facet, with the kind's default
  // priority level (the arrow's by the view's map mode); the caller owns
  // it. Null for any other kind or without a view.
  orvo_app::OverlayWrapper* createOverlay(int32_t kind);
  // The view's map mode (first value of business data 27); 0 when it cannot
  // be read.
  int32_t mapMode() const;
  // The next texture id of the view (1, 2, ...).
  int32_t nextTextureId() { return ++m_lastTextureId; }

  // Has the view write the quadtree names of its visible tiles for the
  // layer type `key` (1: the standard map) into `buffer`: a count byte, then
  // for each tile a length byte, its digits and a 0 byte. True when the view
  // wrote its list (a count of 0 when it shows no tile of that kind); false,
  // with the buffer cleared, for a null buffer, a zero capacity, no view or a
  // view without its framework.
  bool queryView(uint8_t* buffer, size_t capacity, int32_t key);

 private:
  int32_t m_engineId;
  vitrel::SmartPtr<CMapView> m_view;
  std::unique_ptr<IMapViewProxy> m_proxy;
  vitrel::SmartPtr<CMapPostureOperator> m_postureFacet;
  std::unique_ptr<orvo_app::MapStateAccessor> m_mapState;
  int32_t m_nextHideHandle = 0;
  int32_t m_lastTextureId = 0;
  std::map<int32_t, std::vector<MapBuildingId>> m_hiddenBuildings;
};

}  // namespace veld
