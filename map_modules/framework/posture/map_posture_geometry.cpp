/*
 * Works out zoom levels and ground distances for the posture's camera, and moves that camera
 * around a chosen screen point. Longitudes and latitudes given for a target or a rectangle are
 * turned into P20 world units first. Calculations that need another target or level run on a clone
 * of the camera set, so the live camera is left alone. The anchored operations change the live
 * camera, and those for zoom and heading also limit the new centre to the movable area. Without a
 * camera the zoom and distance calculations return 0 and the anchored operations do nothing.
 */
#include "map_modules/framework/posture/map_posture_geometry.h"

#include <float.h>
#include <math.h>
#include <stdio.h>

#include <memory>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_camera_pose_steps.h"
#include "map_modules/camera/zv_camera_zoom_fitting.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/framework/posture/map_posture_controls.h"
#include "map_modules/framework/posture/map_posture_movable_area.h"
#include "map_modules/framework/posture/map_posture_projection.h"
#include "map_modules/framework/posture/map_posture_queries.h"
#include "map_modules/framework/posture/map_posture_state.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"

// Information lines of the posture: only while the posture log is on.
#define POSTURE_GEOMETRY_LOGI(tag, ...)                                                                  \
  do {                                                                                                   \
    if (m_state.logOn()) ::veld::MapLogPrint(::veld::kMapLogInfo, tag, __func__, __LINE__, __VA_ARGS__); \
  } while (0)

namespace veld {

namespace {

constexpr char kPostureGeometryTag[] = "MapPosture";
constexpr double kPostureGeometryPi = 3.14159265358979323846;
constexpr double kPostureGeometryDegToRad = kPostureGeometryPi / 180.0;
// Latitude at which the square Web Mercator world ends; getMetersPerPixel and
// calculateZoomForDistance do not apply their cosine scale beyond it.
constexpr double kPostureGeometryMaxLatitude = 85.0511287798;
// Metres per world unit at the equator.
constexpr double kPostureGeometryMetresPerUnit = 0.14929107086948518;
// Divided by the world size below, this gives the same 0.149291 metres per unit as the constant
// above, so the three have to change together.
constexpr double kPostureGeometryEarthCircumference = 40075016.68557857;
constexpr double kPostureGeometryWorldSize = 268435456.0;

// A NaN fails both comparisons and comes back as NaN, so clamping does not replace a finite check.
float PostureGeometryClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Accepts zero and normal floats of either sign; NaN, infinities and subnormal values such as
// 1e-40 are refused.
bool PostureGeometryValidZoom(float level) { return isfinite(level) && (level == 0.0f || fabsf(level) >= FLT_MIN); }

// Segment [p, q] against segment [a, b]: true with the crossing point when
// both parameters lie in [0, 1]; parallel segments never cross.
bool PostureGeometryCross(const MapPosturePoint& p, const MapPosturePoint& q, const MapPosturePoint& a,
                          const MapPosturePoint& b, MapPosturePoint& hit) {
  const double rx = q.x - p.x;
  const double ry = q.y - p.y;
  const double sx = b.x - a.x;
  const double sy = b.y - a.y;
  // The determinant is 0 for parallel directions and for a segment of no length, and the test
  // below keeps it from becoming a divisor. Example: p (0,0), q (0,10), a (-5,4), b (5,4) give det
  // -100, t 0.4 and u 0.5, so the crossing is (0,4).
  const double det = rx * sy - ry * sx;
  if (fabs(det) <= 1e-8) return false;
  const double qx = a.x - p.x;
  const double qy = a.y - p.y;
  const double t = (qx * sy - qy * sx) / det;
  const double u = (qx * ry - qy * rx) / det;
  // Both ends count as part of a segment, so a line through a shared corner crosses both edges
  // that meet there. `hit` is written only on success.
  if (t < 0.0 || t > 1.0 || u < 0.0 || u > 1.0) return false;
  hit.x = p.x + t * rx;
  hit.y = p.y + t * ry;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Zoom fitting.

float MapPostureGeometry::getZoomInRect(const MapPostureViewRect& viewRect, const MapPostureRect& mapRect, int32_t flag,
                                        int32_t coordType) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return 0.0f;
  // Coordinates of another type are taken as world units already, so the copy stands unless the
  // corners are converted below.
  MapPostureRect world = mapRect;
  if (coordType == kPostureCoordLonLat) {
    m_projection.lonLatToP20(mapRect.left, mapRect.top, world.left, world.top);
    m_projection.lonLatToP20(mapRect.right, mapRect.bottom, world.right, world.bottom);
  }
  CamWorldRect view;
  view.left = viewRect.left;
  view.top = viewRect.top;
  view.right = viewRect.right;
  view.bottom = viewRect.bottom;
  CamWorldRect map;
  // The fitting gets whole world units: the fraction is cut off towards zero, so 1234.9 becomes
  // 1234. A corner value that is not finite becomes 0.
  map.left = isfinite(world.left) ? static_cast<double>(static_cast<int64_t>(world.left)) : 0.0;
  map.top = isfinite(world.top) ? static_cast<double>(static_cast<int64_t>(world.top)) : 0.0;
  map.right = isfinite(world.right) ? static_cast<double>(static_cast<int64_t>(world.right)) : 0.0;
  map.bottom = isfinite(world.bottom) ? static_cast<double>(static_cast<int64_t>(world.bottom)) : 0.0;
  const float zoom = CamZoomFitting::GetZoomInRect(*camera, camera->levelTables(), view, map, flag);
  POSTURE_GEOMETRY_LOGI(kPostureGeometryTag,
                        "[this=%p]zoomer=%f parmas: {viewRect:[%d %d %d %d], mapRect:[%f %f %f  %f], flag:%d "
                        "coordType:%d}",
                        m_state.owner, static_cast<double>(zoom), viewRect.left, viewRect.top, viewRect.right,
                        viewRect.bottom, map.left, map.top, map.right, map.bottom, flag, coordType);
  return zoom;
}

// Fits the zoom so that the given point and the centre span the screen from `screenY` down to
// where the centre is drawn. Returns 0 when a value is not finite or the centre has no screen
// position.
float MapPostureGeometry::calculateMapZoomer(const CalMapZoomerParam& param) const {
  if (m_state.cameraSet == nullptr) return 0.0f;
  vitrel::Vector3d centre(param.centerX, param.centerY, param.centerZ);
  double px = param.pointX;
  double py = param.pointY;
  if (param.coordType == kPostureCoordLonLat) {
    m_projection.lonLatToP20(param.centerX, param.centerY, centre.x, centre.y);
    m_projection.lonLatToP20(param.pointX, param.pointY, px, py);
  }
  if (!isfinite(centre.x) || !isfinite(centre.y) || !isfinite(centre.z) || !isfinite(px) || !isfinite(py) ||
      !isfinite(param.screenY)) {
    return 0.0f;
  }
  // The target and pitch are changed below only to measure, so this is done on a clone. `camera`
  // points into `set`, which therefore has to live until the last use of `camera`.
  std::unique_ptr<CZvCameraControlSet> set = m_state.cameraSet->clone();
  CZvMapCameraControl* camera = set ? set->current() : nullptr;
  if (camera == nullptr) return 0.0f;
  camera->setTarget(centre.x, centre.y, centre.z);
  camera->setPitch(0.0f);
  // The refresh has to follow the new target and pitch and come before the viewport and screen
  // position are read, as those are meant to describe the changed camera.
  camera->refresh();
  const CamWorldRect viewport = camera->GetViewportRect();
  vitrel::Vector3f screen;
  if (!camera->worldToScreen(centre, screen)) return 0.0f;
  CamWorldRect rect;
  rect.left = viewport.left;
  rect.right = viewport.right;
  // The height to fit runs from `screenY`, cut to a whole pixel, to the centre's screen y; the
  // width is the full viewport.
  rect.top = static_cast<double>(static_cast<int32_t>(param.screenY));
  rect.bottom = screen.y;
  // 2147483520 is the largest float below 2^31, so the clamped value still fits an int32_t; a
  // bound of 2147483647 would round up to 2^31 as a float and overflow the cast.
  const int32_t ix = static_cast<int32_t>(PostureGeometryClamp(static_cast<float>(px), -2147483520.0f, 2147483520.0f));
  const int32_t iy = static_cast<int32_t>(PostureGeometryClamp(static_cast<float>(py), -2147483520.0f, 2147483520.0f));
  const float zoom = CamZoomFitting::GetZoomInRect(*camera, camera->levelTables(), rect, ix, iy);
  POSTURE_GEOMETRY_LOGI(kPostureGeometryTag,
                        "[this=%p][engineid=%d]viewport=[%d,%d,%d,%d], center=[%f, %f, %f] pnt=[%f, %f] screenY=%d, "
                        "pith=%f, angle=%f, zoom=%f",
                        m_state.owner, m_state.engineId, static_cast<int32_t>(viewport.left),
                        static_cast<int32_t>(viewport.top), static_cast<int32_t>(viewport.right),
                        static_cast<int32_t>(viewport.bottom), centre.x, centre.y, centre.z, px, py,
                        static_cast<int32_t>(param.screenY), static_cast<double>(camera->param().pitch),
                        static_cast<double>(camera->param().rollAngle), static_cast<double>(zoom));
  return zoom;
}

float MapPostureGeometry::calculateMapZoomerGeo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                                                int32_t height, float mapZoomScale) const {
  // Uses the set's map camera rather than `m_state.camera()`, and hands the coordinates on without
  // converting them.
  CZvMapCameraControl* camera = m_state.cameraSet != nullptr ? m_state.cameraSet->mapCamera() : nullptr;
  if (camera == nullptr) return 0.0f;
  const float zoom = CamZoomFitting::CalculateMapZoomerGeo(*camera, camera->levelTables(), x1, y1, x2, y2, width,
                                                           height, mapZoomScale);
  POSTURE_GEOMETRY_LOGI(kPostureGeometryTag,
                        "[this=%p][engineid=%d]engineid=%d, x1 = %d, y1 = %d, x2 = %d, y2 = %d, w = %d, h = %d, "
                        "mapZoomScale = %f, destLevel = %f",
                        m_state.owner, m_state.engineId, m_state.engineId, x1, y1, x2, y2, width, height,
                        static_cast<double>(mapZoomScale), static_cast<double>(zoom));
  return zoom;
}

// Returns the ground length of `pixels` pixels at the camera's target, not of a single one. With
// 100 pixels, a pixel unit of 1 and a target at latitude 60, this is 100 * 1 * 0.5 * 0.149291,
// about 7.46 metres.
double MapPostureGeometry::getMetersPerPixel(double pixels, float level) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr || !isfinite(pixels)) return 0.0;
  vitrel::Vector3d target = camera->getTarget();
  double pixelUnit = camera->param().pixelUnit;
  // A level outside [1, 20], a NaN, or one within 1e-4 of the current level uses the live camera's
  // values and saves the clone.
  if (level >= 1.0f && level <= 20.0f && fabsf(level - camera->param().zoomLevel) > 1e-4f) {
    std::unique_ptr<CZvCameraControlSet> set = m_state.cameraSet->clone();
    CZvMapCameraControl* probe = set ? set->mapCamera() : nullptr;
    if (probe == nullptr) return 0.0;
    probe->setCenter(probe->getTarget(), level);
    // The pixel unit depends on the level just set, so it is read after the recalculation. Target
    // and unit are copied out because the clone ends with this block.
    probe->recalculate();
    target = probe->getTarget();
    pixelUnit = probe->param().pixelUnit;
  }
  double lon = 0.0;
  double lat = 0.0;
  veld::Pixel20ToLonLat(target.x, target.y, true, lon, lat);
  if (!isfinite(lat) || fabs(lat) > kPostureGeometryMaxLatitude) return 0.0;
  return pixels * pixelUnit * cos(lat * kPostureGeometryDegToRad) * kPostureGeometryMetresPerUnit;
}

float MapPostureGeometry::calculateZoomForDistance(double longitude, double latitude, double distance,
                                                   double pixelLength) const {
  // The inverse of getMetersPerPixel, with the scale taken at the given latitude. At latitude 60,
  // 149.291 metres are 149.291 / (0.5 * 0.149291) = 2000 units; over 500 pixels the level tables
  // are asked for 4 units per pixel. The longitude has no influence, since Mercator scale varies
  // with latitude alone.
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr || pixelLength == 0.0 || !isfinite(pixelLength) || !isfinite(distance)) return 0.0f;
  (void)longitude;
  // Stays 0 for a latitude that is not finite or lies beyond the limit, and the tables are then
  // asked for 0 units per pixel.
  double units = 0.0;
  if (isfinite(latitude) && fabs(latitude) <= kPostureGeometryMaxLatitude) {
    units = distance / (cos(latitude * kPostureGeometryDegToRad) * kPostureGeometryMetresPerUnit);
  }
  return camera->levelTables().zoomForUnitsPerPixel(units / pixelLength, camera->param().logicalZoomScale,
                                                    camera->param());
}

double MapPostureGeometry::getCameraDistanceAtLevel(float level) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr || !isfinite(level)) return 0.0;
  // Both values are read-only queries of the level tables: no clone needed.
  const double fov = camera->getFieldOfViewAtLevel(level) * kPostureGeometryDegToRad;
  // Focal length in pixels: half the viewport height over the tangent of half the field of view. A
  // height of 1000 and 90 degrees give 500; at 2 pixels per unit the camera distance is 250 units.
  const double focal = (camera->param().viewport.height / 2.0) / tan(fov / 2.0);
  const double pixelsPerUnit = camera->getPixelsPerUnitAtLevel(level);
  // Written as a negated comparison so that a NaN scale is refused together with zero and negative
  // ones.
  if (!(pixelsPerUnit > 0.0) || !isfinite(focal)) return 0.0;
  return focal / pixelsPerUnit;
}

// ---------------------------------------------------------------------------
// Anchored operations.

void MapPostureGeometry::SetZoomerWithAnchor(float zoom, float x, float y) {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr || !PostureGeometryValidZoom(zoom)) return;
  if (!isfinite(x) || !isfinite(y)) return;
  const float oldZoom = camera->param().zoomLevel;
  // Compared before any limiting; a request equal to the current level leaves the recorded
  // requested zoom unchanged too.
  if (fabsf(oldZoom - zoom) <= 1e-6f) return;
  // Records the level as asked for, before the movable area and the level range cut it. With a
  // range of 3 to 20, a request for 22 is recorded as 22 while the camera gets at most 20.
  m_state.cameraSet->setRequestedZoom(zoom);
  const bool pitchAutoFit = m_state.readBool(vitrel::kBoolStatePitchAutoFit);
  zoom = m_area.limitZoomToMovableArea(zoom);
  // Kept from before the zoom, because fitPitchAfterZoom below needs the pitch and level the
  // change started from.
  const float oldPitch = camera->param().pitch;
  POSTURE_GEOMETRY_LOGI(kPostureGeometryTag,
                        "[this=%p][engineid=%d]before camera zoomer %f with anchor: [%lf, %lf] pitch %lf, "
                        "pitchAutoFit=%d",
                        m_state.owner, m_state.engineId, static_cast<double>(zoom), static_cast<double>(x),
                        static_cast<double>(y), static_cast<double>(oldPitch), pitchAutoFit ? 1 : 0);
  const float lo = static_cast<float>(camera->param().minZoomLevel);
  const float hi = static_cast<float>(camera->param().maxZoomLevel);
  const float previous = PostureGeometryClamp(oldZoom, lo, hi);
  CamPoseSteps::setPreviousZoomLevel(*camera, previous);
  // The range has the last word: it is applied after the movable area limit, so the level stays
  // within it even when that limit gives a value outside.
  zoom = PostureGeometryClamp(zoom, lo, hi);
  const vitrel::Vector3d target = camera->getTarget();
  // Has to run before setZoomLevel: the new level is passed as an argument while the camera still
  // holds the old one, and the resulting centre is applied only at the end.
  vitrel::Vector3d centre = camera->zoomAroundScreenPoint(target, zoom, x, y);
  camera->setZoomLevel(zoom);
  // The field of view is updated for the new level before the pitch is fitted.
  CamPoseSteps::updateFieldOfView(*camera);
  m_controls.fitPitchAfterZoom(oldPitch, previous, pitchAutoFit);
  POSTURE_GEOMETRY_LOGI(kPostureGeometryTag, "[this=%p][engineid=%d]after camera zoomer %f pitch %lf", m_state.owner,
                        m_state.engineId, static_cast<double>(camera->param().zoomLevel),
                        static_cast<double>(camera->param().pitch));
  // When no usable centre was found, the zoom still takes effect, around the old target.
  if (!isfinite(centre.x) || !isfinite(centre.y)) centre = target;
  m_area.clampCenterToMovableArea(centre.x, centre.y);
  // The height stays that of the old target; only x and y come from the anchor calculation.
  camera->setTarget(centre.x, centre.y, target.z);
  camera->reapplyCenter();
}

void MapPostureGeometry::SetHeadingWithAnchor(float angle, float x, float y) {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return;
  if (!isfinite(angle) || !isfinite(x) || !isfinite(y)) {
    POSTURE_GEOMETRY_LOGI(kPostureGeometryTag, "[this=%p][engineid=%d]camera heading with anchor invalid!",
                          m_state.owner, m_state.engineId);
    return;
  }
  POSTURE_GEOMETRY_LOGI(kPostureGeometryTag, "[this=%p][engineid=%d]camera heading with anchor: [%f, %lf, %lf]",
                        m_state.owner, m_state.engineId, static_cast<double>(angle), static_cast<double>(x),
                        static_cast<double>(y));
  // Brings the angle into [0, 360). fmodf keeps the sign, so -90 stays -90 and becomes 270 by the
  // addition, while 450 becomes 90. A tiny negative angle such as -1e-9 rounds to exactly 360 when
  // 360 is added, which the last test turns into 0.
  float a = fmodf(angle, 360.0f);
  if (a < 0.0f) a += 360.0f;
  if (a >= 360.0f) a = 0.0f;
  const vitrel::Vector3d target = camera->getTarget();
  // As with zoom, the new centre is worked out while the camera still has its old heading, so this
  // comes before setRollAngle.
  vitrel::Vector3d centre = camera->rotateAroundScreenPoint(target, a, x, y);
  camera->setRollAngle(a);
  if (!isfinite(centre.x) || !isfinite(centre.y)) centre = target;
  m_area.clampCenterToMovableArea(centre.x, centre.y);
  camera->setTarget(centre.x, centre.y, centre.z);
  camera->reapplyCenter();
}

void MapPostureGeometry::SetMapCenterWithAnchor(double x, double y, double z, float anchorX, float anchorY) {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return;
  const float width = camera->param().viewport.width;
  const float height = camera->param().viewport.height;
  // The anchor is in pixels and may lie on the viewport border. The negated form also refuses a
  // NaN, which fails each comparison.
  if (!(anchorX >= 0.0f && anchorY >= 0.0f && anchorX <= width && anchorY <= height)) {
    POSTURE_GEOMETRY_LOGI(kPostureGeometryTag, "[this=%p][engineid=%d]posture: invalid view pivot: x = %f, y = %f",
                          m_state.owner, m_state.engineId, static_cast<double>(anchorX), static_cast<double>(anchorY));
    return;
  }
  if (!isfinite(x) || !isfinite(y) || !isfinite(z)) return;
  // The forced centred projection is switched off while the anchor is projected, and the camera is
  // updated so that screenToWorld works with the changed parameter. The old setting is put back on
  // both paths, whether or not the anchor meets the ground.
  const bool forced = camera->param().forceCentredProjection;
  camera->mutableParam().forceCentredProjection = false;
  camera->Update(const_cast<CameraControlParam&>(camera->param()));
  vitrel::Vector3d ground;
  if (camera->screenToWorld(anchorX, anchorY, ground)) {
    const vitrel::Vector3d target = camera->getTarget();
    // Shifts the target by the distance between the wanted point and the ground now under the
    // anchor. With target x 1000, ground 1200 and a wanted x of 1500, the target moves to 1300.
    // When the anchor has no ground point, the target and its height stay as they are. The movable
    // area is not applied here.
    camera->setTarget(target.x + x - ground.x, target.y + y - ground.y, z);
  }
  camera->mutableParam().forceCentredProjection = forced;
  camera->Update(const_cast<CameraControlParam&>(camera->param()));
}

void MapPostureGeometry::moveLonlatToViewPivot(double longitude, double latitude, float pivotX, float pivotY) {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr) return;
  if (!(pivotX >= 0.0f && pivotX <= 1.0f && pivotY >= 0.0f && pivotY <= 1.0f)) {
    POSTURE_GEOMETRY_LOGI(kPostureGeometryTag, "[this=%p][engineid=%d]posture: invalid view pivot: x = %f, y = %f",
                          m_state.owner, m_state.engineId, static_cast<double>(pivotX), static_cast<double>(pivotY));
    return;
  }
  if (!isfinite(longitude) || !isfinite(latitude)) return;
  double x = 0.0;
  double y = 0.0;
  m_projection.lonLatToP20(longitude, latitude, x, y);
  // The pivot is a fraction of the viewport, whereas SetMapCenterWithAnchor expects pixels: (0.5,
  // 0.5) on 1080 by 1920 is (540, 960).
  const float ax = pivotX * camera->param().viewport.width;
  const float ay = pivotY * camera->param().viewport.height;
  POSTURE_GEOMETRY_LOGI(kPostureGeometryTag,
                        "[this=%p][engineid=%d]posture: move mapX = %f, mapY = %f, to ViewPivot(%f, %f)", m_state.owner,
                        m_state.engineId, x, y, static_cast<double>(pivotX), static_cast<double>(pivotY));
  SetMapCenterWithAnchor(x, y, 0.0, ax, ay);
}

// ---------------------------------------------------------------------------
// Perspective coefficient and crossing edge.

float MapPostureGeometry::GetForeshorteningCoef(const float point[3], float farCoef, float nearCoef, float farDistance,
                                                float nearDistance, float adjust) const {
  CZvMapCameraControl* camera = m_state.camera();
  if (camera == nullptr || point == nullptr) return 1.0f;
  // Equal coefficients leave nothing to interpolate, and equal distances would make the divisor of
  // the interpolation below zero.
  if (fabsf(nearCoef - farCoef) <= 1e-8f || fabsf(nearDistance - farDistance) <= 1e-8f) return nearCoef;
  double cx = 0.0, cy = 0.0, cz = 0.0;
  if (!m_queries.getMapCenter(cx, cy, cz)) return 1.0f;
  double lon = 0.0, lat = 0.0;
  veld::Pixel20ToLonLat(cx, cy, true, lon, lat);
  if (!isfinite(lat)) return 1.0f;
  const double pitch = camera->param().pitch * kPostureGeometryDegToRad;
  // An untilted camera has no foreshortening, so the coefficient is 1 whatever the other arguments
  // are.
  if (pitch <= 0.0) return 1.0f;
  const double dy = point[1] - cy;
  const double dx = point[0] - cx;
  const double alpha = camera->param().rollAngle * kPostureGeometryDegToRad;
  // Offset of the point from the map centre along the y axis turned by the roll angle; the
  // rotation is skipped when the angle is practically 0.
  const double u = fabs(alpha) <= 1e-8 ? dy : dy * cos(alpha) - dx * sin(alpha);
  const double v = fabs(camera->param().cameraDistance);
  // An `adjust` of 1 or more, or a NaN, is replaced by 0.7.
  const double k = adjust < 1.0f ? adjust : 0.7;
  // Distance from the camera, corrected for the tilt: a positive offset `u` shortens it and a
  // negative one lengthens it, more so the steeper the pitch.
  const double deno = v - k * u * sin(pitch);
  POSTURE_GEOMETRY_LOGI(kPostureGeometryTag,
                        "[this=%p][engineid=%d]deno:%.10f, adjustY * vitrel::Mathf::sin_(pitch):%.10f,"
                        "cameraToCenterDistance:%.10f, camera->GetPitch():%.10f",
                        m_state.owner, m_state.engineId, deno, k * u * sin(pitch), v,
                        static_cast<double>(camera->param().pitch));
  const double d =
      deno * cos(lat * kPostureGeometryDegToRad) * kPostureGeometryEarthCircumference / kPostureGeometryWorldSize;
  float coef = farCoef;
  // Up to `nearDistance` the near coefficient holds, from `farDistance` on the far one, with a
  // straight line between. For distances 100 and 300 and coefficients 1 and 0.5, a `d` of 200
  // gives 1 - 0.5 * 0.5 = 0.75.
  if (d <= nearDistance) {
    coef = nearCoef;
  } else if (d < farDistance) {
    coef = static_cast<float>(nearCoef - (d - nearDistance) / (farDistance - nearDistance) * (nearCoef - farCoef));
  }
  POSTURE_GEOMETRY_LOGI(kPostureGeometryTag, "[this=%p][engineid=%d]deno /= 8.7f:%.10f, coef:%.10f", m_state.owner,
                        m_state.engineId, d, static_cast<double>(coef));
  return coef;
}

bool MapPostureGeometry::findCrossingEdge(const MapPosturePoint& point, const MapPosturePoint* points, int32_t count,
                                          MapPosturePoint& edgeStart, MapPosturePoint& edgeEnd, bool inWorld) const {
  // The points are read as a closed polygon, so fewer than three are refused. On a false return
  // neither edge output has been written.
  if (points == nullptr || count < 3) return false;
  float w = 0.0f, h = 0.0f;
  m_queries.getScreenSize(w, h);
  MapPosturePoint c;
  MapPosturePoint b;
  // The screen centre and the middle of the bottom border give the direction that points down the
  // screen, expressed in map coordinates.
  if (!m_projection.screenToP20(w / 2.0, h / 2.0, c.x, c.y) || !m_projection.screenToP20(w / 2.0, h, b.x, b.y)) {
    return false;
  }
  if (!inWorld) {
    m_projection.setCameraOption(c.x, c.y, c.x, c.y, true);
    m_projection.setCameraOption(b.x, b.y, b.x, b.y, true);
  }
  // The vector spans half the screen height, and the probes run one such length down and up from
  // the point. An edge farther away is not crossed.
  const MapPosturePoint down{b.x - c.x, b.y - c.y};
  const MapPosturePoint sPlus{point.x + down.x, point.y + down.y};
  const MapPosturePoint sMinus{point.x - down.x, point.y - down.y};

  bool recorded = false;
  int32_t bestRecorded = 0;
  double bestKey = 0.0;
  int32_t lowest = 0;
  float lowestY = -FLT_MAX;
  float sx = 0.0f, sy = 0.0f;
  // Starts the fallback at the first point. If that one has no screen position, `lowestY` stays at
  // -FLT_MAX and the first point that has one takes over.
  if (m_projection.p20ToScreen(points[0].x, points[0].y, !inWorld, sx, sy)) lowestY = sy;
  for (int32_t i = 0; i < count; ++i) {
    const MapPosturePoint& a = points[i];
    const MapPosturePoint& e = points[(i + 1) % count];
    MapPosturePoint hit;
    double key = 0.0;
    bool crossed = false;
    // The key is the signed distance to the crossing, positive down the screen and negative up. An
    // edge that both probes meet counts as a downward crossing.
    if (PostureGeometryCross(point, sPlus, a, e, hit)) {
      key = hypot(hit.x - point.x, hit.y - point.y);
      crossed = true;
    } else if (PostureGeometryCross(point, sMinus, a, e, hit)) {
      key = -hypot(hit.x - point.x, hit.y - point.y);
      crossed = true;
    }
    if (crossed) {
      // The smallest key wins, so an upward crossing beats a downward one and the farthest upward
      // beats a nearer one: 30 down, 10 up and 25 up give 30, -10 and -25, and the last is taken.
      // On a tie the earlier edge stays.
      if (!recorded || key < bestKey) {
        bestKey = key;
        bestRecorded = i;
      }
      // From the first crossing on, the search for the lowest point is skipped, since its result
      // is used only when no edge was crossed.
      recorded = true;
    } else if (!recorded && m_projection.p20ToScreen(a.x, a.y, !inWorld, sx, sy) && sy > lowestY) {
      lowestY = sy;
      lowest = i;
    }
  }
  // Without a crossing, the edge that starts at the point lowest on the screen is returned; the
  // modulo closes the polygon from the last point to the first.
  const int32_t chosen = recorded ? bestRecorded : lowest;
  edgeStart = points[chosen];
  edgeEnd = points[(chosen + 1) % count];
  return true;
}

}  // namespace veld

#undef POSTURE_GEOMETRY_LOGI
