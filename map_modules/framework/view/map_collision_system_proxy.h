// The collision system's proxy of a map view.
#pragma once

#include "map_modules/base_api/map_thread_message_proxy.h"

// Placeholder: an empty object; no collision system behind it yet.
class MapCollisionSystemProxy {
 public:
  MapCollisionSystemProxy() {}
  ~MapCollisionSystemProxy() { VELD_LOGI("lifecycle", "[this=%p]~MapCollisionSystemProxy", this); }
  MapCollisionSystemProxy(const MapCollisionSystemProxy&) = delete;
  MapCollisionSystemProxy& operator=(const MapCollisionSystemProxy&) = delete;
};
