// Initialisation parameters of a map view, handed to it at creation and kept
// as a copy for its whole life.
#pragma once

#include <stdint.h>

#include <string>

#include "map_base/core/param/map_mode_state.h"

namespace veld {

struct MapViewInitParam {
  // The view has an irregular shape (composited through its HUD target).
  bool supportIrregularShape = false;
  bool mainView = false;
  // Report the init time of the view to the behaviour log.
  bool reportInitTime = false;
  // Further switches of the host, read by the default map profile.
  bool laterFlag1 = false;
  bool laterFlag2 = false;
  bool laterFlag3 = false;
  // Number of cached tiles the host asks for (logged as "cachecount").
  float cachecount = 0.0f;
  int32_t engineId = 0;
  int32_t deviceId = -1;
  // Initial viewport and screen size in pixels.
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  // Host thread ids of the device's GL and logic executors.
  uint64_t glThreadId = 0;
  uint64_t logicThreadId = 0;
  // JSON text with extended settings ("needSmartMap", ...); may be empty.
  std::string extendConfig;
  // Name of the resource directory.
  std::string resPath;
  // Task worker threads of the view's framework (the framework clamps it).
  int32_t taskThreadCount = 4;
  bool secondScreen = false;
  // The map mode state the view starts with.
  MapModeState initModeState;
  // Render mode of the view (2: a car display).
  int32_t renderMode = 0;
};

}  // namespace veld
