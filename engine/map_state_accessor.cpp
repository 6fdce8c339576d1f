/*
 * Turns camera questions about a map view into calls on one posture, and adds arithmetic of its
 * own for bounds, padded fitting, field of view and scale. The bounds operations meet in
 * boundsOver, which sends the corners of the area below the sky through screenToWorld;
 * getZoomInRect feeds that result to fitZoom. Setters act on the posture itself, whereas fitBounds
 * works on a clone. The object keeps the posture pointer, a flag telling whether it holds a
 * reference, and two matrix caches, and it takes no lock around them.
 */
#include "engine/map_state_accessor.h"

#include <math.h>

#include <algorithm>

#include "engine/orvo_engine_interfaces.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/framework/posture/map_posture_operator.h"

namespace orvo_app {

namespace {

// The diagonal of a 4x4 matrix stored in one run sits at indices 0, 5, 10 and 15, the multiples of
// 5.
void MapStateIdentity(float out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

}  // namespace

// The cast selects the interface constructor. Ownership stays off, so the facet must outlive the
// accessor, or releasePosture must be called before the facet goes.
MapStateAccessor::MapStateAccessor(veld::CMapPostureOperator* facet)
    : MapStateAccessor(static_cast<veld::IMapPosture*>(facet)) {}

MapStateAccessor::MapStateAccessor(veld::IMapPosture* posture) : m_posture(posture) {
  MapStateIdentity(m_matrixA);
  MapStateIdentity(m_matrixB);
}

std::unique_ptr<MapStateAccessor> MapStateAccessor::AdoptPosture(veld::IMapPosture* posture) {
  auto state = std::make_unique<MapStateAccessor>(posture);
  // The constructors leave ownership off, so it is switched on here; a null posture never counts
  // as owned.
  state->m_ownsPosture = posture != nullptr;
  return state;
}

MapStateAccessor::~MapStateAccessor() { releasePosture(); }

// The pointer is cleared before the reference is dropped and the flag afterwards, so a second
// call, such as the destructor's after an explicit one, releases nothing.
void MapStateAccessor::releasePosture() {
  veld::IMapPosture* posture = m_posture;
  m_posture = nullptr;
  if (m_ownsPosture && posture != nullptr) posture->Release();
  m_ownsPosture = false;
}

MapStatePoint MapStateAccessor::screenToWorld(float x, float y) const {
  MapStatePoint point;
  point.x = x;
  point.y = y;
  if (m_posture == nullptr) return point;
  double wx = 0.0;
  double wy = 0.0;
  m_posture->screenToP20(x, y, wx, wy);
  point.x = wx;
  point.y = wy;
  return point;
}

void MapStateAccessor::setMapCenter(double x, double y) {
  if (m_posture != nullptr) m_posture->setMapCenter(x, y, 0.0);
}

bool MapStateAccessor::setMapCenterByLonLat(const MapStateLonLat& position) {
  if (m_posture == nullptr) return false;
  m_posture->setMapCenterByLonLat(position.longitude, position.latitude, 0.0);
  return true;
}

void MapStateAccessor::visibleBounds(double& x, double& y, double& width, double& height) const {
  if (m_posture == nullptr) return;
  float w = 0.0f;
  float h = 0.0f;
  m_posture->getScreenSize(w, h);
  boundsOver(w, h, x, y, width, height);
}

void MapStateAccessor::getPixel20Bound(double& x, double& y, double& width, double& height, double screenWidth,
                                       double screenHeight) const {
  if (m_posture == nullptr) return;
  // The negated comparisons also catch NaN, which then falls back to the posture's own screen
  // size.
  if (!(screenWidth > 0.0) || !(screenHeight > 0.0)) {
    visibleBounds(x, y, width, height);
    return;
  }
  boundsOver(static_cast<float>(screenWidth), static_cast<float>(screenHeight), x, y, width, height);
}

// The upper edge is moved down to the sky row because a screen point in the sky meets no ground.
// With sky 100 on a 1080 x 1920 view the corners are (0, 100), (1080, 100), (1080, 1920) and (0,
// 1920), in that order around the quad.
OrvoQuad2D MapStateAccessor::quadBelowSky(float sky, float w, float h) const {
  const float corners[4][2] = {{0.0f, sky}, {w, sky}, {w, h}, {0.0f, h}};
  OrvoQuad2D quad;
  for (int i = 0; i < 4; ++i) {
    const MapStatePoint p = screenToWorld(corners[i][0], corners[i][1]);
    quad.points[i].x = p.x;
    quad.points[i].y = p.y;
  }
  return quad;
}

// Uses the posture without a test, so callers check it first. On a tilted or turned map the quad
// is no upright rectangle, and its bounding box can take in more of the world than the screen
// shows.
void MapStateAccessor::boundsOver(float w, float h, double& x, double& y, double& width, double& height) const {
  const OrvoRect2D bounds = BoundingRectOf(quadBelowSky(std::max(m_posture->getSkyHeight(), 0.0f), w, h));
  x = bounds.x;
  y = bounds.y;
  width = bounds.width;
  height = bounds.height;
}

float MapStateAccessor::getSkyHeight() const {
  if (m_posture == nullptr) return 0.0f;
  const float sky = m_posture->getSkyHeight();
  return sky < 0.0f ? 0.0f : sky;
}

// The qualified call bypasses virtual dispatch: a subclass that overrides only
// calculateMapZoomerAtRow does not change the answer given here.
float MapStateAccessor::calculateMapZoomer(int32_t a, int32_t b, int32_t c, int32_t d) {
  // Row 0: the parameter's default.
  return MapStateAccessor::calculateMapZoomerAtRow(a, b, c, d, 0);
}

float MapStateAccessor::calculateMapZoomerAtRow(int32_t a, int32_t b, int32_t c, int32_t d, int32_t screenY) {
  if (m_posture == nullptr) return kMapStateDefaultZoomer;
  veld::CalMapZoomerParam param;
  param.centerX = a;
  param.centerY = b;
  param.pointX = c;
  param.pointY = d;
  param.screenY = screenY;
  // Both points are read as world units, so positions in degrees have to be converted before the
  // call.
  param.coordType = veld::kPostureCoordWorld;
  return m_posture->calculateMapZoomer(param);
}

float MapStateAccessor::getZoomInRect(int32_t width, int32_t height) {
  if (m_posture == nullptr || width <= 0 || height <= 0) return 0.0f;
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
  visibleBounds(x, y, w, h);
  // visibleBounds gives an origin and a size while fitZoom takes edges: x 100 with w 50 becomes
  // left 100 and right 150.
  const double rect[4] = {x, y, x + w, y + h};
  return fitZoom(width, height, rect);
}

MapStatePoint MapStateAccessor::getMapCenter() const {
  MapStatePoint point;
  if (m_posture != nullptr) m_posture->getMapCenter(point.x, point.y);
  return point;
}

MapStatePoint MapStateAccessor::p20ToScreenPoint(double x, double y, double z) const {
  MapStatePoint point;
  if (m_posture == nullptr) return point;
  float sx = 0.0f;
  float sy = 0.0f;
  m_posture->p20ToScreen3D(x, y, z, sx, sy);
  point.x = sx;
  point.y = sy;
  return point;
}

float MapStateAccessor::getMapZoomer() const { return m_posture != nullptr ? m_posture->getZoomLevel() : 0.0f; }

void MapStateAccessor::setMapZoomer(float zoom) {
  if (m_posture != nullptr) m_posture->setZoomLevel(zoom);
}

float MapStateAccessor::getMaxZoomer() const { return m_posture != nullptr ? m_posture->getMaxZoomLevel() : 0.0f; }

float MapStateAccessor::getMinZoomer() const { return m_posture != nullptr ? m_posture->getMinZoomLevel() : 0.0f; }

void MapStateAccessor::setMapAngle(float angle) {
  if (m_posture != nullptr) m_posture->setRollAngle(angle);
}

float MapStateAccessor::getCameraDegree() const { return m_posture != nullptr ? m_posture->getPitchAngle() : 0.0f; }

float MapStateAccessor::getMapAngle() const { return m_posture != nullptr ? m_posture->getRollAngle() : 0.0f; }

void MapStateAccessor::setCameraDegree(float degree) {
  if (m_posture != nullptr) m_posture->setPitchAngle(degree);
}

void MapStateAccessor::recalculate() {
  if (m_posture != nullptr) m_posture->recalculate();
}

float MapStateAccessor::getGLUnitWithWin(int32_t pixels) const {
  return m_posture != nullptr ? m_posture->getPixelUnitLength(static_cast<float>(pixels)) : 0.0f;
}

// Without a posture the arguments keep the values they came with, so callers set them beforehand;
// getProjectionCenter behaves the same way.
void MapStateAccessor::getScreenSize(float& width, float& height) const {
  if (m_posture != nullptr) m_posture->getScreenSize(width, height);
}

void MapStateAccessor::getProjectionCenter(float& x, float& y) const {
  if (m_posture != nullptr) m_posture->getProjectionCenter(x, y);
}

void MapStateAccessor::setProjectionCenter(float x, float y) {
  if (m_posture != nullptr) m_posture->setProjectionCenter(x, y);
}

// The returned pointer aims into this object: it ends with the accessor, and the next call
// overwrites the same 16 floats.
const float* MapStateAccessor::cacheMatrixA() {
  if (m_posture != nullptr) m_posture->getViewMatrix(m_matrixA);
  return m_matrixA;
}

// Has a cache of its own, so a caller can hold both matrices at once.
const float* MapStateAccessor::cacheMatrixB() {
  if (m_posture != nullptr) m_posture->getProjectionMatrix(m_matrixB);
  return m_matrixB;
}

float MapStateAccessor::fitZoom(int32_t width, int32_t height, const double rect[4]) {
  if (m_posture == nullptr || rect == nullptr) return 0.0f;
  veld::MapPostureViewRect view;
  view.right = width;
  view.bottom = height;
  veld::MapPostureRect map;
  map.left = rect[0];
  map.top = rect[1];
  map.right = rect[2];
  map.bottom = rect[3];
  return m_posture->getZoomInRect(view, map, veld::kZoomInRectCalFlag0, veld::kPostureCoordWorld);
}

// Finds the zoom for the area left inside the paddings, then puts the middle of the rectangle at
// the middle of that area. The three outputs may each be null, and none is written when the answer
// is false.
bool MapStateAccessor::fitBounds(int32_t width, int32_t height, int32_t left, int32_t right, int32_t top,
                                 int32_t bottom, const double rect[4], float* zoom, double* centerX, double* centerY) {
  if (width <= 0 || height <= 0 || m_posture == nullptr || rect == nullptr) return false;
  // The computation runs on a copy: the view's camera is left alone.
  vitrel::SmartPtr<veld::IMapPosture> copy = vitrel::SmartPtr<veld::IMapPosture>::Adopt(m_posture->clone());
  if (copy.Get() == nullptr) return false;
  // 64-bit sums: paddings from the host may be anything.
  const int64_t innerWidth = std::max<int64_t>(int64_t{width} - left - right, 1);
  // Paddings larger than the view leave one pixel: height 100 with 80 above and 80 below gives
  // max(-60, 1) = 1.
  const int64_t innerHeight = std::max<int64_t>(int64_t{height} - top - bottom, 1);
  veld::MapPostureViewRect view;
  // Negative paddings can push the inner size past 32 bits: width 1000 with -2000000000 on both
  // sides gives 4000001000, which is cut to INT32_MAX.
  view.right = static_cast<int32_t>(std::min<int64_t>(innerWidth, INT32_MAX));
  view.bottom = static_cast<int32_t>(std::min<int64_t>(innerHeight, INT32_MAX));
  veld::MapPostureRect map;
  map.left = rect[0];
  map.top = rect[1];
  map.right = rect[2];
  map.bottom = rect[3];
  const float level = copy->getZoomInRect(view, map, veld::kZoomInRectCalFlag0, veld::kPostureCoordWorld);
  if (zoom != nullptr) *zoom = level;
  copy->setZoomLevel(level);
  // The middle of the inner area as a fraction of the view: width 1000 with left 200 and right 0
  // leaves 800, so (200 + 400) / 1000 = 0.6. The clamp keeps the point on the screen when the
  // paddings are extreme.
  const double fx = std::clamp((static_cast<double>(left) + static_cast<double>(innerWidth) / 2.0) / width, 0.0, 1.0);
  const double fy = std::clamp((static_cast<double>(top) + static_cast<double>(innerHeight) / 2.0) / height, 0.0, 1.0);
  copy->setProjectionCenterPercent(static_cast<float>(fx), static_cast<float>(fy));
  copy->setMapCenter((rect[0] + rect[2]) / 2.0, (rect[1] + rect[3]) / 2.0, 0.0);
  // Runs once zoom, projection centre and map centre are all set, so that the centre read back
  // below comes from the finished camera.
  copy->recalculate();
  double cx = 0.0;
  double cy = 0.0;
  copy->getMapCenter(cx, cy);
  if (centerX != nullptr) *centerX = cx;
  if (centerY != nullptr) *centerY = cy;
  return true;
}

float MapStateAccessor::fieldOfView() {
  if (m_posture == nullptr) return kMapStateDefaultFieldOfView;
  float projection[16];
  // Filled beforehand so that the entry read below is 1, not undefined, if the posture writes
  // nothing; the answer would then be 2 * atan(1), or 90 degrees.
  MapStateIdentity(projection);
  m_posture->getProjectionMatrix(projection);
  // Row 1, column 1 of the column-major matrix: the vertical scale.
  return 2.0f * atanf(1.0f / projection[5]);
}

float MapStateAccessor::calMapZoomScalefactor(int32_t /*width*/, int32_t /*height*/, float level) const {
  if (m_posture == nullptr) return 1.0f;
  // Each zoom level doubles the scale; the base scale is 1.0.
  return 1.0f * powf(2.0f, level - m_posture->getZoomLevel());
}

}  // namespace orvo_app
