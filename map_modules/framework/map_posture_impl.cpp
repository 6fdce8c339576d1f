/*
 * Keeps the camera values of a map view in one MapPostureValues struct and converts screen pixels
 * to world coordinates. Setters write straight into that struct, and those that touch the zoom
 * level or its limits finish with clampZoom. Anchored zoom and rotation run a plain setter between
 * two screenToWorld calls and shift the map centre by the difference. A snapshot copies the whole
 * struct between postures, while the framework, view and animation source stay with each object.
 */
#include "map_modules/framework/map_posture_impl.h"

#include <math.h>

#include "qtk/geo_converter.h"

namespace veld {

namespace {

constexpr double kPostureDegToRad = 3.14159265358979323846 / 180.0;

// World units per screen pixel at a zoom level (1 at level 20).
double PostureUnitsPerPixel(float zoom) { return pow(2.0, 20.0 - static_cast<double>(zoom)); }

}  // namespace

CMapPostureImpl::CMapPostureImpl() {}

CMapPostureImpl::CMapPostureImpl(vitrel::Framework* framework, bool animation) : m_animation(animation) {
  init(framework);
}

CMapPostureImpl::~CMapPostureImpl() {}

bool CMapPostureImpl::init(vitrel::Framework* framework) {
  m_framework = framework;
  return framework != nullptr;
}

void CMapPostureImpl::changeSceneType(uint32_t type) {
  if (type == kPostureSceneNormal || type == kPostureSceneRealCity || type == kPostureSceneIndoor) {
    m_values.sceneType = type;
  }
}

bool CMapPostureImpl::getMapCenter(double& x, double& y, double& z) const {
  if (!hasCamera()) return false;
  x = m_values.centerX;
  y = m_values.centerY;
  z = m_values.centerZ;
  return true;
}

void CMapPostureImpl::setMapCenter(double x, double y, double z) {
  m_values.centerX = x;
  m_values.centerY = y;
  m_values.centerZ = z;
}

void CMapPostureImpl::setMapCenterByLonLat(double longitude, double latitude, double height) {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  LonLatToPixel20WithHeight(longitude, latitude, height, x, y, z);
  setMapCenter(x, y, z);
}

void CMapPostureImpl::getScreenSize(float& width, float& height) const {
  width = m_values.screenWidth;
  height = m_values.screenHeight;
}

void CMapPostureImpl::setScreenSize(float width, float height) {
  m_values.screenWidth = width;
  m_values.screenHeight = height;
}

void CMapPostureImpl::getProjectionCenter(float& x, float& y) const {
  // The fallback is computed on each read, so it follows later screen size changes, while a centre
  // that was set stays at its pixels.
  if (m_values.projectionCenterSet) {
    x = m_values.projectionCenterX;
    y = m_values.projectionCenterY;
  } else {
    x = m_values.screenWidth * 0.5f;
    y = m_values.screenHeight * 0.5f;
  }
}

void CMapPostureImpl::screenToWorld(double sx, double sy, double& wx, double& wy) const {
  float px = 0.0f;
  float py = 0.0f;
  getProjectionCenter(px, py);
  const double scale = PostureUnitsPerPixel(m_values.zoomLevel);
  // The pixel offset is scaled to world units, then rotated by the map angle and added to the map
  // centre. At zoom 19 and angle 90, a point 10 pixels right of the projection centre gives dx =
  // 20 and dy = 0, and lands 20 units from the map centre along y.
  const double dx = (sx - px) * scale;
  const double dy = (sy - py) * scale;
  const double a = m_values.mapAngle * kPostureDegToRad;
  const double c = cos(a);
  const double s = sin(a);
  wx = m_values.centerX + dx * c - dy * s;
  wy = m_values.centerY + dx * s + dy * c;
}

void CMapPostureImpl::clampZoom() {
  // The minimum is applied last, so it wins if the limits cross: level 10 with maximum 5 and
  // minimum 8 becomes 5, then 8.
  if (m_values.zoomLevel > m_values.maxZoomLevel) m_values.zoomLevel = m_values.maxZoomLevel;
  if (m_values.zoomLevel < m_values.minZoomLevel) m_values.zoomLevel = m_values.minZoomLevel;
}

void CMapPostureImpl::setZoomLevel(float level) {
  // Both comparisons in clampZoom are false for NaN, so it would pass the clamp and reach the map
  // centre through screenToWorld.
  if (isnan(level)) return;
  m_values.zoomLevel = level;
  clampZoom();
}

void CMapPostureImpl::setPitchAngle(float pitch) {
  if (isnan(pitch)) return;
  m_values.pitch = pitch;
}

void CMapPostureImpl::setRollAngle(float angle) {
  if (!isfinite(angle)) return;
  float a = fmodf(angle, 360.0f);
  // fmodf keeps the sign of its input: -90 stays -90 and becomes 270 here, while 725 is already 5.
  if (a < 0.0f) a += 360.0f;
  // Adding 360 to a tiny negative such as -0.000001 rounds to exactly 360 in float, which is
  // outside the half-open range.
  if (a >= 360.0f) a = 0.0f;
  m_values.mapAngle = a;
}

void CMapPostureImpl::setMaxZoomLevel(float level) {
  if (isnan(level)) return;
  m_values.maxZoomLevel = level;
  clampZoom();
}

void CMapPostureImpl::setMinZoomLevel(float level) {
  if (isnan(level)) return;
  m_values.minZoomLevel = level;
  clampZoom();
}

void CMapPostureImpl::setMaxMinZoomLevel(float maxLevel, float minLevel) {
  // A NaN in either argument leaves both limits unchanged. Otherwise both are stored before the
  // one clamp, which sees the final pair.
  if (isnan(maxLevel) || isnan(minLevel)) return;
  m_values.maxZoomLevel = maxLevel;
  m_values.minZoomLevel = minLevel;
  clampZoom();
}

void CMapPostureImpl::setProjectionCenter(float x, float y) {
  m_values.projectionCenterX = x;
  m_values.projectionCenterY = y;
  m_values.projectionCenterSet = true;
}

void CMapPostureImpl::setProjectionCenterPercent(float x, float y) {
  // The fractions become pixels at once, so the screen size has to be set first: 0.5 of a width of
  // 1080 stores 540, and a later resize does not change it.
  setProjectionCenter(x * m_values.screenWidth, y * m_values.screenHeight);
}

void CMapPostureImpl::setMovableArea(const MapPostureRect& area, int32_t coordinateType) {
  m_values.movableArea = area;
  m_values.movableAreaType = coordinateType;
}

void CMapPostureImpl::setNakeEyeProjectCenter(float a, float b, float c, float d) {
  m_values.nakeEyeCenter[0] = a;
  m_values.nakeEyeCenter[1] = b;
  m_values.nakeEyeCenter[2] = c;
  m_values.nakeEyeCenter[3] = d;
}

void CMapPostureImpl::setKeepingAnchor(void (CMapPostureImpl::*setter)(float), float value, float x, float y) {
  double before_x = 0.0;
  double before_y = 0.0;
  screenToWorld(x, y, before_x, before_y);
  (this->*setter)(value);
  double after_x = 0.0;
  double after_y = 0.0;
  screenToWorld(x, y, after_x, after_y);
  // Measuring after the setter accounts for clamping or a refused value, where the shift is
  // smaller or zero. Going from zoom 19 to 18 at angle 0, a point 100 pixels right of the
  // projection centre moves from 200 to 400 units off the map centre, so the centre shifts by
  // -200.
  m_values.centerX += before_x - after_x;
  m_values.centerY += before_y - after_y;
}

void CMapPostureImpl::SetZoomerWithAnchor(float zoom, float x, float y) {
  setKeepingAnchor(&CMapPostureImpl::setZoomLevel, zoom, x, y);
}

void CMapPostureImpl::SetHeadingWithAnchor(float angle, float x, float y) {
  setKeepingAnchor(&CMapPostureImpl::setRollAngle, angle, x, y);
}

void CMapPostureImpl::OnGestureEnd() {
  // An end without a matching begin leaves the depth at zero.
  if (m_values.gestureDepth > 0) --m_values.gestureDepth;
}

void CMapPostureImpl::handleTouch(const void* touch) {
  if (touch != nullptr) ++m_touchCount;
}

void CMapPostureImpl::syncAnimAttr() {
  // The source is a plain pointer, so it must outlive this posture or be detached by setting null.
  if (m_animationSource == nullptr || m_animationSource == this) return;
  const MapPostureValues& a = m_animationSource->values();
  // Zoom level, zoom limits and projection centre are not taken over and keep this posture's
  // values.
  m_values.centerX = a.centerX;
  m_values.centerY = a.centerY;
  m_values.centerZ = a.centerZ;
  m_values.pitch = a.pitch;
  m_values.yaw = a.yaw;
  m_values.mapAngle = a.mapAngle;
}

void CMapPostureImpl::applyPostureSnapshot(const CMapPostureImpl& snapshot, bool keepFlags) {
  if (&snapshot == this) return;
  // Saved first because the struct assignment below overwrites the flags as well.
  const int32_t flags = m_values.changeFlags;
  m_values = snapshot.m_values;
  if (keepFlags) m_values.changeFlags = flags;
}

}  // namespace veld
