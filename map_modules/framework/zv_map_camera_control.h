// The camera-control block of a map view, created with the view.
#pragma once

#include "map_modules/framework/map_thread_message_proxy.h"

class CZvMapCameraControl {
 public:
  CZvMapCameraControl() {}
  ~CZvMapCameraControl() { VELD_LOGI("lifecycle", "[this=%p]~CZvMapCameraControl", this); }
  CZvMapCameraControl(const CZvMapCameraControl&) = delete;
  CZvMapCameraControl& operator=(const CZvMapCameraControl&) = delete;
};
