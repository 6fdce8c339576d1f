// The configuration of a map view.
#pragma once

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

// Placeholder: holds nothing yet; the view keeps its configuration elsewhere.
class MapViewConfig {
 public:
  MapViewConfig() {}
  ~MapViewConfig() { VELD_LOGI("lifecycle", "[this=%p]~MapViewConfig", this); }
  MapViewConfig(const MapViewConfig&) = delete;
  MapViewConfig& operator=(const MapViewConfig&) = delete;
};

}  // namespace veld
