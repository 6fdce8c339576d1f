// The screen side of a map camera control: window and viewport set-up (with
// their scaled forms) and their transfer to the render camera, the
// viewport rectangle, world units per pixel along a screen row, and the
// screen offsets of the two world points of kValueStateScreenPoints.
#pragma once

#include <stdint.h>

#include "map_modules/camera/zv_camera_types.h"

namespace maco {
class MapCoreCamera;
}

class CZvMapCameraControl;
class CamLevelTables;

class CamScreenSpace {
 public:
  // Pushes viewport, scaled viewport, field of view, aspect, logical zoom
  // scale and zoom into the render camera.
  static void pushScreenToCamera(const CameraControlParam& param, maco::MapCoreCamera& camera);
  // Window size (also in the render camera) and its scaled form.
  static void setWindowSize(CZvMapCameraControl& control, int32_t width, int32_t height, float scale);
  // Pixel viewport (0, 0, width, height), at least 1 x 1, and the scaled
  // viewport; both go to the render camera.
  static void setViewport(CZvMapCameraControl& control, int32_t left, int32_t top, int32_t width, int32_t height,
                          float scale);
  // (left, top, right, bottom) of the camera's viewport.
  static CamWorldRect GetViewportRect(const maco::MapCoreCamera& camera);
  // World length of one pixel along a screen row on the flat map; the units
  // per pixel of the render camera's zoom when the row has no ground.
  static double getUnitsPerPixelAtRow(CZvMapCameraControl& control, const CamLevelTables& tables, float row);
  // Screen offsets of the two world points of kValueStateScreenPoints; false
  // (zeros) when it does not hold them.
  static bool getValue1ScreenRect(CZvMapCameraControl& control, const CamLevelTables& tables, float out[4]);
};
