// The zoom rules of a map camera control: its zoom limits, the zoom that
// fits a world rectangle into a screen size or a screen rectangle, the zoom
// that puts a world point on a screen rectangle's top row, and the centre
// that keeps a screen anchor over the same world point while the zoom or
// the rotation changes (measured on a private copy of the control).
#pragma once

#include <stdint.h>

#include "map_modules/camera/zv_camera_types.h"

class CZvMapCameraControl;
class CamLevelTables;

class CamZoomFitting {
 public:
  // maxZoomLevel := level within [1, 20] and not below the minimum.
  static void SetMaxZoomLevel(CZvMapCameraControl& control, float level);
  // minZoomLevel := level within [1, 20] and not above the maximum.
  static void SetMinZoomLevel(CZvMapCameraControl& control, float level);
  // Bisection over the zoom for the world rectangle (x1, y1)-(x2, y2) on
  // w x h pixels at `scale`.
  static float CalculateMapZoomerGeo(const CZvMapCameraControl& control, const CamLevelTables& tables, int32_t x1,
                                     int32_t y1, int32_t x2, int32_t y2, int32_t w, int32_t h, float scale);
  // Zoom that fits a world rectangle, rotated with the map, into a screen
  // rectangle (flag 1 the larger ratio, 2 the smaller, 3 weighted, other
  // the mean).
  static float GetZoomInRect(CZvMapCameraControl& control, const CamLevelTables& tables, const CamWorldRect& viewRect,
                             const CamWorldRect& mapRect, int32_t flag);
  // Zoom at which the world point lies on the top row of the screen rect.
  static float GetZoomInRect(CZvMapCameraControl& control, const CamLevelTables& tables, const CamWorldRect& viewRect,
                             int32_t pointX, int32_t pointY);
  // The centre that keeps the world point under the screen anchor (ax, ay)
  // in place when the zoom (`zoom`) or the rotation changes to `value`;
  // `centre` unchanged when ax <= 0 and ay <= 0.
  static vitrel::Vector3d aroundScreenPoint(CZvMapCameraControl& control, const vitrel::Vector3d& centre, float value,
                                            float ax, float ay, bool zoom);
};
