// Is to write a map view's mode state as text for diagnostics.
// Placeholder: keeps its view; writes nothing yet.
#pragma once

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

class CMapView;

class MapViewStateDumper {
 public:
  explicit MapViewStateDumper(CMapView* view) : m_view(view) {}
  ~MapViewStateDumper() { VELD_LOGI("lifecycle", "[this=%p]~MapViewStateDumper", this); }
  MapViewStateDumper(const MapViewStateDumper&) = delete;
  MapViewStateDumper& operator=(const MapViewStateDumper&) = delete;

  CMapView* getView() const { return m_view; }

 private:
  CMapView* m_view;
};

}  // namespace veld
