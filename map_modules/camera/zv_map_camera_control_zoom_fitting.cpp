// The zoom rules of CZvMapCameraControl (CamZoomFitting,
// zv_camera_zoom_fitting.h), read off the control they work on; the class is
// declared below the control, its body built on it.
#include <math.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_camera_level_tables.h"
#include "map_modules/camera/zv_camera_zoom_fitting.h"
#include "map_modules/camera/zv_map_camera_control.h"

namespace {

constexpr char kZoomFittingLogTag[] = "MapCamera";
constexpr double kZoomFittingDegToRad = 0.017453292519943295;

}  // namespace

// Clamps to 1..20, then lifts the result to the current minimum so that the range cannot invert.
// The cast drops the fraction, 17.9 becoming 17; the minimum is a whole number, so that cannot
// fall below it.
void CamZoomFitting::SetMaxZoomLevel(CZvMapCameraControl& control, float level) {
  CameraControlParam& param = control.mutableParam();
  float t = fminf(fmaxf(level, 1.0f), 20.0f);
  t = fminf(fmaxf(t, static_cast<float>(param.minZoomLevel)), 20.0f);
  VELD_LOGI(kZoomFittingLogTag, "[this=%p]fLevel=%f, tmpLevel=%f, minmax=[%d, %d], curMin=%d", &control, level, t, 1,
            20, param.minZoomLevel);
  param.maxZoomLevel = static_cast<int8_t>(t);
}

// The mirror of SetMaxZoomLevel: a level of 15 with a maximum of 12 is stored as 12. To move a
// range from 3..10 to 12..18, the maximum has to be set first, or the new minimum stops at 10.
void CamZoomFitting::SetMinZoomLevel(CZvMapCameraControl& control, float level) {
  CameraControlParam& param = control.mutableParam();
  float t = fminf(fmaxf(level, 1.0f), 20.0f);
  t = fminf(t, static_cast<float>(param.maxZoomLevel));
  VELD_LOGI(kZoomFittingLogTag, "[this=%p]fLevel=%f, tmpLevel=%f, minmax=[%d, %d], curMax=%d", &control, level, t, 1,
            20, param.maxZoomLevel);
  param.minZoomLevel = static_cast<int8_t>(t);
}

// Bisects levels 3 to 20 for the one whose units per pixel fit the box into w by h pixels. It
// relies on units per pixel falling as the level rises.
float CamZoomFitting::CalculateMapZoomerGeo(const CZvMapCameraControl& control, const CamLevelTables& tables,
                                            int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w, int32_t h,
                                            float scale) {
  const float fallbackLevel = control.param().zoomLevel;
  double width = w > 0 ? w : 1;
  double height = h > 0 ? h : 1;
  // The axis that needs more units per pixel decides, with 18 percent of room added: 2160 units
  // over 1080 pixels ask for 2.36. The casts come before the subtraction, so far apart int32
  // coordinates do not overflow.
  double g = fmax(fabs(static_cast<double>(x2) - x1) / width, fabs(static_cast<double>(y2) - y1) / height) * 1.1800001;
  // Values from g up to 2 percent above it are accepted as a hit.
  double l = g * 1.02;
  double low = 3.0;
  double high = 20.0;
  double zoom = 11.5;
  bool hit = false;
  int32_t iter = 0;
  double m = 0.0;
  // Twelve halvings shrink the 17 levels to about 0.004, so without a hit the last midpoint is
  // still close and is returned. A box with no extent has g = 0 and, with positive table values,
  // drives the search towards 20.
  for (iter = 0; iter < 12; ++iter) {
    m = tables.unitsPerPixelAt(static_cast<float>(zoom), scale, fallbackLevel);
    // More units per pixel than wanted means the map is too coarse, so the search goes on in the
    // upper half: 11.5 is followed by 15.75, otherwise by 7.25.
    if (l < m) {
      low = zoom;
    } else {
      high = zoom;
    }
    if (g <= m && m <= l) {
      hit = true;
      break;
    }
    zoom = (low + high) / 2.0;
  }
  double diff = g > 0.0 ? (m - g) / g : 0.0;
  VELD_LOGI(kZoomFittingLogTag,
            "[this=%p]x1 = %d, y1 = %d, x2 = %d, y2 = %d, w = %d, h = %d, mapZoomScale = %f, hit = %d, iterCount = "
            "%d, relativeDiff = %f, resultZoom = %f",
            &control, x1, y1, x2, y2, w, h, scale, hit ? 1 : 0, iter, diff, zoom);
  return static_cast<float>(zoom);
}

// Turns the map rectangle into the screen's axes, measures units per pixel on each axis and asks
// the tables for the matching level. The flag chooses how the two axes are combined.
float CamZoomFitting::GetZoomInRect(CZvMapCameraControl& control, const CamLevelTables& tables,
                                    const CamWorldRect& viewRect, const CamWorldRect& mapRect, int32_t flag) {
  const CameraControlParam& param = control.param();
  double vw = viewRect.right - viewRect.left;
  double vh = viewRect.bottom - viewRect.top;
  // Written as negated comparisons so that NaN sizes are caught along with empty and inverted
  // ones.
  if (!(vw > 0.0) || !(vh > 0.0)) return param.zoomLevel;
  vitrel::Vector3d t = control.getTarget();
  double a = param.rollAngle * kZoomFittingDegToRad;
  double ca = cos(a);
  double sa = sin(a);
  const double cx[4] = {mapRect.left, mapRect.right, mapRect.right, mapRect.left};
  const double cy[4] = {mapRect.top, mapRect.top, mapRect.bottom, mapRect.bottom};
  double minX = 1e300;
  double maxX = -1e300;
  double minY = 1e300;
  double maxY = -1e300;
  for (int32_t i = 0; i < 4; ++i) {
    double dx = cx[i] - t.x;
    double dy = cy[i] - t.y;
    // Rotation about the target by the roll angle. The box around the turned corners is what has
    // to fit; at a roll of 90 degrees the rectangle's width and height trade places.
    double rx = dx * ca + dy * sa;
    double ry = -dx * sa + dy * ca;
    minX = fmin(minX, rx);
    maxX = fmax(maxX, rx);
    minY = fmin(minY, ry);
    maxY = fmax(maxY, ry);
  }
  double u = (maxX - minX) / vw;
  double v = (maxY - minY) / vh;
  double need = 0.0;
  // With u = 2 and v = 6: flag 1 gives 6, at which both axes fit; flag 2 gives 2, at which the
  // other axis overflows; flag 3 weighs the larger by k = 3 / (3 + 1) = 0.75 and gives 5; any
  // other flag gives the mean, 4.
  if (flag == 1) {
    need = fmax(u, v);
  } else if (flag == 2) {
    need = fmin(u, v);
  } else if (flag == 3) {
    double lo = fmin(u, v);
    double hi = fmax(u, v);
    // A lower value of about 0 would break the division, so the larger one then gets the full
    // weight.
    double k = fabs(lo) <= 1e-8 ? 1.0 : (hi / lo) / (hi / lo + 1.0);
    need = lo * (1.0 - k) + hi * k;
  } else {
    need = (u + v) / 2.0;
  }
  float zoom = tables.zoomForUnitsPerPixel(need, param.logicalZoomScale, param);
  VELD_LOGI(kZoomFittingLogTag, "[this=%p]fZoom=%f, minmax=[%d,%d]", &control, zoom, param.minZoomLevel,
            param.maxZoomLevel);
  return zoom;
}

// Finds the level that brings the map point onto the view's top edge. It compares the point's
// distance from the target with the distance to that edge along the same line; any degenerate case
// returns the current level.
float CamZoomFitting::GetZoomInRect(CZvMapCameraControl& control, const CamLevelTables& tables,
                                    const CamWorldRect& viewRect, int32_t pointX, int32_t pointY) {
  const CameraControlParam& param = control.param();
  maco::MapCoreCamera* cam = control.getRenderCamera();
  vitrel::Vector3d t = control.getTarget();
  bool raise = param.skyVisible && param.pitch > 0.0f;
  float top = static_cast<float>(viewRect.top);
  if (raise && top < param.groundViewport.top) top = param.groundViewport.top;
  vitrel::Vector3d a;
  vitrel::Vector3d b;
  if (!cam->ScreenToGround(static_cast<float>(viewRect.left), top, 0.0, a) ||
      !cam->ScreenToGround(static_cast<float>(viewRect.right), top, 0.0, b)) {
    return param.zoomLevel;
  }
  // Line A + s (B - A) against line T + r (P - T).
  double px = pointX - t.x;
  double py = pointY - t.y;
  double ex = b.x - a.x;
  double ey = b.y - a.y;
  // The determinant vanishes when the two lines are parallel and also when the point is the target
  // itself, so both end in the return below.
  double det = ex * py - ey * px;
  if (fabs(det) <= 1e-8) return param.zoomLevel;
  // r tells where the edge cuts the line, as a fraction of the way to the point: 0.5 puts the edge
  // halfway there.
  double r = (ex * (a.y - t.y) - ey * (a.x - t.x)) / det;
  double xx = px * r;
  double xy = py * r;
  double distX = sqrt(xx * xx + xy * xy);
  double distP = sqrt(px * px + py * py);
  double scale = fabs(param.logicalZoomScale) > 1e-8 ? param.logicalZoomScale : 1.0;
  if (!(distX > 1e-12) || !(param.pixelsPerUnit > 0.0f)) return param.zoomLevel;
  // Today's units per pixel times the ratio of the distances: a point 200 away with the edge at
  // 100 doubles them. The logical scale is divided out here, which is why the table call below
  // passes 1.
  double c = (1.0 / param.pixelsPerUnit) * distP / distX / scale;
  float zoom = tables.zoomForUnitsPerPixel(c, 1.0f, param);
  VELD_LOGI(kZoomFittingLogTag, "[this=%p]fZoom=%f, minmax=[%d,%d]", &control, zoom, param.minZoomLevel,
            param.maxZoomLevel);
  return zoom;
}

// Works out the centre that keeps the map point under the screen anchor in place while the zoom or
// the roll changes. If a conversion fails, the given centre comes back unchanged.
vitrel::Vector3d CamZoomFitting::aroundScreenPoint(CZvMapCameraControl& control, const vitrel::Vector3d& centre,
                                                   float value, float ax, float ay, bool zoom) {
  // One positive coordinate is enough to count as an anchor; with neither there is nothing to hold
  // in place.
  if (!(ax > 0.0f) && !(ay > 0.0f)) return centre;
  // All trial moves run on a clone, so the control itself is not moved. The smart pointer takes
  // the clone over and releases it on each return path.
  vitrel::SmartPtr<CZvMapCameraControl> temp = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(control.cloneControl());
  const CameraControlParam& param = control.param();
  const CamViewport& vp = param.viewport;
  // Shifts the anchor by how far the projection centre is off the middle: nx 0.6 on a width of
  // 1000 moves it left by 100, and ny 0.6 on a height of 1000 moves it down by 100.
  float sx = ax + vp.width * (0.5f - param.nx);
  float sy = ay + vp.height * (param.ny - 0.5f);
  // The shifted anchor is relative to a centred projection.
  temp->mutableParam().forceCentredProjection = true;
  temp->setCenter(centre, temp->getRenderCamera()->GetZoomLevel());
  temp->recalculate();
  vitrel::Vector3d w;
  if (!temp->screenToWorld(sx, sy, w)) return centre;
  // The height comes from the centre, not from the point hit on the ground.
  w.z = centre.z;
  // The clone is now centred on the anchored point itself, so that w2 below measures how far the
  // anchor lies from the centre after the change.
  temp->setTarget(w.x, w.y, w.z);
  temp->mutableParam().center = w;
  if (zoom) {
    temp->setZoomLevel(value);
  } else {
    temp->setRollAngle(value);
  }
  temp->recalculate();
  vitrel::Vector3d w2;
  if (!temp->screenToWorld(sx, sy, w2)) return centre;
  // The centre has to lie as far before w as w2 lies beyond it, that is w - (w2 - w): with w.x =
  // 100 and w2.x = 130 it is 70.
  return vitrel::Vector3d(2.0 * w.x - w2.x, 2.0 * w.y - w2.y, temp->getTarget().z);
}
