// The host's proxy of a map view and the view's side of it, which forwards
// view events to the host proxy.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

class CMapView;
struct MapViewInitParam;

// One POI of a click.
struct MapClickPoi {
  std::string id;
  std::string name;
  double x = 0.0;
  double y = 0.0;
};

// Kinds of a click result.
inline constexpr int32_t kMapClickBlank = 4;
inline constexpr int32_t kMapClickPois = 24;

// What a click on the map hit.
struct MapClickResult {
  int32_t kind = 0;
  // The clicked point of a blank-map click.
  double x = 0.0;
  double y = 0.0;
  // The POIs of a POI click.
  std::vector<MapClickPoi> pois;
};

// The indoor building a view reports.
struct MapIndoorBuilding {
  std::string name;
  std::string id;
  std::string floorName;
  float value1 = 0.0f;
  std::string text4;
  std::string text5;
  std::vector<int32_t> floors;
  std::vector<std::string> floorNames;
  std::vector<std::string> floorAliases;
  std::vector<int32_t> floorIds;
  float value2 = 0.0f;
};

// Indoor activity of a view; only type 2 (building activity) carries a
// building, which may still be missing.
inline constexpr int32_t kMapIndoorBuildingActivity = 2;
struct MapIndoorEvent {
  int32_t type = 0;
  const MapIndoorBuilding* building = nullptr;
};

// The host side of a view. Every operation has a default that does nothing
// and answers false.
class IMapViewProxy {
 public:
  virtual ~IMapViewProxy() {}
  // The view finished its initialisation with these parameters.
  virtual void onInitParam(const MapViewInitParam& /*param*/) {}

  // Glyph rasters and glyph widths of `count` UTF-16 units, written to
  // `out`; false: none.
  virtual bool requireCharBitmap(int32_t /*engineId*/, const uint16_t* /*chars*/, int32_t /*count*/,
                                 int32_t /*fontSize*/, std::vector<uint8_t>* /*out*/) {
    return false;
  }
  virtual bool requireCharsWidths(int32_t /*engineId*/, const uint16_t* /*chars*/, int32_t /*count*/,
                                  int32_t /*fontSize*/, std::vector<uint8_t>* /*out*/) {
    return false;
  }
  // The named resource of the host, written to `out`; false: none.
  virtual bool requireMapResource(int32_t /*engineId*/, const char* /*name*/, std::vector<uint8_t>* /*out*/) {
    return false;
  }
  virtual void cancelRequireMapData(int32_t /*engineId*/, const char* /*key*/) {}
  // View events.
  virtual void onMapClick(int32_t /*engineId*/, const MapClickResult& /*result*/) {}
  virtual void onMapRender(int32_t /*engineId*/, int32_t /*stage*/) {}
  virtual void onIndoorActivity(int32_t /*engineId*/, const MapIndoorEvent& /*event*/) {}
};

// Placeholder: holds the host proxy for the view; forwards no event yet.
class MapViewProxyImpl {
 public:
  explicit MapViewProxyImpl(CMapView* view) : m_view(view) {}
  ~MapViewProxyImpl() { VELD_LOGI("lifecycle", "[this=%p]~MapViewProxyImpl", this); }
  MapViewProxyImpl(const MapViewProxyImpl&) = delete;
  MapViewProxyImpl& operator=(const MapViewProxyImpl&) = delete;

  void setProxy(IMapViewProxy* proxy) { m_proxy = proxy; }
  IMapViewProxy* getProxy() const { return m_proxy; }
  // Stops forwarding (the view is going away).
  void shutdown() { m_proxy = nullptr; }
  CMapView* getView() const { return m_view; }

 private:
  CMapView* m_view;
  IMapViewProxy* m_proxy = nullptr;
};

}  // namespace veld
