// Selection of POIs and labels at a screen point of a map view.
#pragma once

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

class CMapView;

// Placeholder: keeps its view; selects nothing yet.
class MapViewSelector {
 public:
  explicit MapViewSelector(CMapView* view) : m_view(view) {}
  ~MapViewSelector() { VELD_LOGI("lifecycle", "[this=%p]~MapViewSelector", this); }
  MapViewSelector(const MapViewSelector&) = delete;
  MapViewSelector& operator=(const MapViewSelector&) = delete;

  CMapView* getView() const { return m_view; }

 private:
  CMapView* m_view;
};

}  // namespace veld
