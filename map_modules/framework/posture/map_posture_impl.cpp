/*
 * Puts the posture interface in front of a group of parts that all work on one m_state, so a
 * change requested through one part is seen by later reads through another. Reads go to m_queries,
 * coordinate conversions to m_projection and plain camera changes to m_controls. Changes that must
 * hold a screen point in place go to m_geometry, which is itself built on m_controls. The work
 * done here is construction, teardown, cloning and taking a snapshot, where the order of calls
 * matters: parts first, then the camera set, then values copied from another posture.
 */
#include "map_modules/framework/posture/map_posture_impl.h"

#include <stdlib.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"

namespace veld {

namespace {

// The one record getClassTag answers.
const int32_t kPostureImplClassTag = 0x5057;

}  // namespace

// ---------------------------------------------------------------------------
// Construction and copies.

CMapPostureImpl::CMapPostureImpl(IMapView* view, int32_t flags)
    : m_state(this),
      m_projection(m_state),
      m_queries(m_state),
      m_area(m_state, m_queries, m_projection),
      m_controls(m_state, m_area),
      m_geometry(m_state, m_queries, m_projection, m_area, m_controls),
      m_animation(m_state, m_controls, m_geometry),
      m_record(m_state, m_queries) {
  // Runs in the body because m_state received `this` before the other parts existed; by now every
  // part is constructed and can be reached through that pointer. It is also called for a null
  // view, so a bare posture takes the same path with nullptr and flags 0.
  m_state.bindView(view, flags);
}

// Delegates to the default constructor, so the parts are wired up and bindView(nullptr, 0) has
// already run when the body starts. Only then are the real view and the camera set put in place,
// replacing that empty binding. Ownership of the set moves into m_state.
CMapPostureImpl::CMapPostureImpl(IMapView* view, std::unique_ptr<CZvCameraControlSet> cameraSet) : CMapPostureImpl() {
  m_state.useOwnCameraSet(view, std::move(cameraSet));
}

CMapPostureImpl::~CMapPostureImpl() {
  // The camera set goes before the animation part is reset, so whatever reset() does has to manage
  // without it. After this body the members are destroyed in reverse order of declaration:
  // m_record first and m_state last, which keeps the state alive for the parts that refer to it.
  m_state.releaseCameraSet();
  m_animation.reset();
}

// Builds the copy in two steps: the constructor gives it the same view but its own clone of the
// camera set, then takeCloneOf brings over the remaining state. Requests made on the copy
// therefore act on its own set. Unlike applyPostureSnapshot, this does not call m_record.takeFrom,
// so the copy's frame record is the newly constructed one.
IMapPosture* CMapPostureImpl::clone() const {
  // A counted object: the caller adopts its first reference.
  CMapPostureImpl* copy = new CMapPostureImpl(m_state.view, m_state.cloneCameraSet());
  // Must follow construction, since the constructor binds an empty posture first and then sets the
  // view and camera set; values copied earlier would have no finished object to land in.
  copy->m_state.takeCloneOf(m_state);
  return copy;
}

void CMapPostureImpl::applyPostureSnapshot(const IMapViewPosture& snapshot, bool keepFlags) {
  // The tags are compared by address, not by the number stored behind them. This check is what
  // makes the static_cast below valid: with an object of another class the cast would read
  // unrelated memory as m_state and m_record, so the process stops instead.
  if (snapshot.getClassTag() != &kPostureImplClassTag) {
    VELD_LOGE(kPostureTag, "posture snapshot of another class: %p", static_cast<const void*>(&snapshot));
    abort();
  }
  const CMapPostureImpl& source = static_cast<const CMapPostureImpl&>(snapshot);
  // Taking a snapshot of itself changes nothing, and returning here spares both parts from copying
  // out of the object they are writing to. The tag check comes first, as the cast is needed for
  // the comparison.
  if (&source == this) return;
  m_state.takeSnapshot(source.m_state);
  // keepFlags concerns only the frame record; the state above is taken over whatever its value.
  m_record.takeFrom(source.m_record, keepFlags);
}

// The constant has internal linkage and static storage, so its address is the same for each
// posture of this class and differs from that of any other object. Changing its value would not
// affect the check; returning a copy's address would break it.
const void* CMapPostureImpl::getClassTag() const { return &kPostureImplClassTag; }

// ---------------------------------------------------------------------------
// The shared state: view, camera set, notes.

IMapView* CMapPostureImpl::getOwnerView() const { return m_state.view; }
vitrel::Framework* CMapPostureImpl::getFramework() const { return m_state.getFramework(); }
void CMapPostureImpl::setScreenAdapter(const MapScreenAdapter& adapter) {
  // The setter replaces the whole stored parameter record, so the adapter is first turned into a
  // complete one by screenAdapterWith.
  setMapScreenAdapterParam(m_state.screenAdapterWith(adapter));
}

// ---------------------------------------------------------------------------
// Read-outs.

float CMapPostureImpl::getMaxZoomLevel() const { return m_queries.getMaxZoomLevel(); }
float CMapPostureImpl::getMinZoomLevel() const { return m_queries.getMinZoomLevel(); }
// The maximum comes first, as in setMaxMinZoomLevel. Both are float references, so swapped
// arguments compile without complaint.
void CMapPostureImpl::getMaxMinZoomLevel(float& maxLevel, float& minLevel) const {
  maxLevel = m_queries.getMaxZoomLevel();
  minLevel = m_queries.getMinZoomLevel();
}
void CMapPostureImpl::getScreenSize(float& width, float& height) const { m_queries.getScreenSize(width, height); }
void CMapPostureImpl::getViewport(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const {
  m_queries.getViewport(left, top, width, height);
}
void CMapPostureImpl::getWindowSize(int32_t& width, int32_t& height) const { m_queries.getWindowSize(width, height); }
bool CMapPostureImpl::getMapBound(double& x, double& y, double& width, double& height, bool inWorld) const {
  return m_queries.getMapBound(x, y, width, height, inWorld);
}
bool CMapPostureImpl::getMapCenter(double& x, double& y) const {
  // Receives the height that this overload leaves out; the result is that of the three-value
  // version.
  double z = 0.0;
  return m_queries.getMapCenter(x, y, z);
}
bool CMapPostureImpl::getMapCenter(double& x, double& y, double& z) const { return m_queries.getMapCenter(x, y, z); }
bool CMapPostureImpl::getMapCenterLonLat(double& longitude, double& latitude, double& height) const {
  return m_queries.getMapCenterLonLat(longitude, latitude, height);
}
void CMapPostureImpl::getProjectionCenter(float& x, float& y) const { m_queries.getProjectionCenter(x, y); }
void CMapPostureImpl::getProjectionCenterPercent(float& x, float& y) const {
  m_queries.getProjectionCenterPercent(x, y);
}
float CMapPostureImpl::getZoomLevel() const { return m_queries.getZoomLevel(); }
float CMapPostureImpl::getCameraZoomScale() const { return m_queries.getCameraZoomScale(); }
float CMapPostureImpl::getPitchAngle() const { return m_queries.getPitchAngle(); }
float CMapPostureImpl::getRollAngle() const { return m_queries.getRollAngle(); }
float CMapPostureImpl::getSkyHeight() const { return m_queries.getSkyHeight(); }
float CMapPostureImpl::getScreenLogicalScale() const { return m_queries.getScreenLogicalScale(); }
void CMapPostureImpl::getViewMatrix(float out[16]) const { m_queries.getViewMatrix(out); }
void CMapPostureImpl::getProjectionMatrix(float out[16]) { m_queries.getProjectionMatrix(out); }
void CMapPostureImpl::getViewProjectionMatrix(float out[16]) { m_queries.getViewProjectionMatrix(out); }
float CMapPostureImpl::getPixelUnit() const { return m_queries.getPixelUnit(); }
float CMapPostureImpl::getGlobalZoomScale() const { return m_queries.getGlobalZoomScale(); }
float CMapPostureImpl::getPixelUnitLength(float pixels) const { return m_queries.getPixelUnitLength(pixels); }
// Under a pitched perspective camera a pixel covers a different length from one screen row to the
// next, hence the row argument that getPixelUnitLength does without.
float CMapPostureImpl::getPixelUnitLengthAtRow(float pixels, float row) const {
  return m_queries.getPixelUnitLengthAtRow(pixels, row);
}
double CMapPostureImpl::getCameraDistance() const { return m_queries.getCameraDistance(); }
float CMapPostureImpl::getFieldOfViewAtCurrentZoom() const { return m_queries.getFieldOfViewAtCurrentZoom(); }
float CMapPostureImpl::getMaxPitchAtCurrentZoom() const { return m_queries.getMaxPitchAtCurrentZoom(); }

// ---------------------------------------------------------------------------
// Conversions.

bool CMapPostureImpl::screenToP20(double sx, double sy, double& x, double& y) const {
  return m_projection.screenToP20(sx, sy, x, y);
}
// The same conversion as screenToP20 with the success result dropped. Callers that must notice a
// failed conversion should use screenToP20.
void CMapPostureImpl::screenToWorld(double sx, double sy, double& wx, double& wy) const {
  m_projection.screenToP20(sx, sy, wx, wy);
}
bool CMapPostureImpl::screenToLonLat(double sx, double sy, double& longitude, double& latitude) const {
  return m_projection.screenToLonLat(sx, sy, longitude, latitude);
}
bool CMapPostureImpl::p20ToScreen3D(double x, double y, double z, float& sx, float& sy) const {
  return m_projection.p20ToScreen3D(x, y, z, sx, sy);
}
bool CMapPostureImpl::p20ToScreen(double x, double y, bool isGeographic, float& sx, float& sy) const {
  return m_projection.p20ToScreen(x, y, isGeographic, sx, sy);
}
bool CMapPostureImpl::lonLatToScreen(double longitude, double latitude, double height, float& sx, float& sy) const {
  return m_projection.lonLatToScreen(longitude, latitude, height, sx, sy);
}
bool CMapPostureImpl::lonLatToScreen(double longitude, double latitude, float& sx, float& sy) const {
  // Without a height the point is placed at height 0.0, so for a raised point the result can
  // differ from that of the overload above.
  return m_projection.lonLatToScreen(longitude, latitude, 0.0, sx, sy);
}
bool CMapPostureImpl::worldToScreen(double x, double y, double z, float& sx, float& sy) const {
  return m_projection.worldToScreen(x, y, z, sx, sy);
}
void CMapPostureImpl::lonLatToP20(double longitude, double latitude, double& x, double& y) const {
  m_projection.lonLatToP20(longitude, latitude, x, y);
}
// Belongs to the conversions in spite of its name: x and y go in, longitude and latitude come back
// through the references, and m_controls is not involved.
void CMapPostureImpl::setCameraOption(double x, double y, double& longitude, double& latitude, bool wrap) const {
  m_projection.setCameraOption(x, y, longitude, latitude, wrap);
}
bool CMapPostureImpl::getCameraEcef(double out[3]) const { return m_projection.getCameraEcef(out); }
void CMapPostureImpl::getCameraUpVector(float out[3]) const { m_projection.getCameraUpVector(out); }

// ---------------------------------------------------------------------------
// Movable area.

void CMapPostureImpl::setMovableArea(const MapPostureRect& area, int32_t coordType) {
  // m_controls was built on this same m_area, so the camera requests keep to the rectangle stored
  // here. coordType tells which coordinates the rectangle is given in.
  m_area.setMovableArea(area, coordType);
}

// ---------------------------------------------------------------------------
// Camera requests.

void CMapPostureImpl::setMapCenter(double x, double y, double z) { m_controls.setMapCenter(x, y, z); }
void CMapPostureImpl::setMapCenterByLonLat(double longitude, double latitude, double height) {
  m_controls.setMapCenterByLonLat(longitude, latitude, height);
}
void CMapPostureImpl::setZoomLevel(float level) { m_controls.setZoomLevel(level); }
void CMapPostureImpl::setMaxZoomLevel(float level) { m_controls.setMaxZoomLevel(level); }
void CMapPostureImpl::setMinZoomLevel(float level) { m_controls.setMinZoomLevel(level); }
void CMapPostureImpl::setMaxMinZoomLevel(float maxLevel, float minLevel) {
  m_controls.setMaxMinZoomLevel(maxLevel, minLevel);
}
void CMapPostureImpl::setRollAngle(float angle) { m_controls.setRollAngle(angle); }
void CMapPostureImpl::setPitchAngle(float angle) { m_controls.setPitchAngle(angle); }
void CMapPostureImpl::setPitchAngleByState(float angle) { m_controls.setPitchAngleByState(angle); }
void CMapPostureImpl::setProjectionCenter(float x, float y) { m_controls.setProjectionCenter(x, y); }
void CMapPostureImpl::setProjectionCenterPercent(float x, float y) { m_controls.setProjectionCenterPercent(x, y); }
bool CMapPostureImpl::setSkyHeight(float height) { return m_controls.setSkyHeight(height); }
void CMapPostureImpl::setChangedSize(int32_t width, int32_t height, float logicalScale) {
  m_controls.setChangedSize(width, height, logicalScale);
}
void CMapPostureImpl::recalculate() { m_controls.recalculate(); }
void CMapPostureImpl::cameraPointHook(double x, double y, bool geographic, int32_t a, int32_t b) {
  // Goes to the projection part, unlike its neighbours, which are requests to m_controls.
  m_projection.cameraPointHook(x, y, geographic, a, b);
}
// Goes through m_controls so that the zoom-scale rules apply. getMapZoomScale reads
// m_state.mapZoomScale directly, and writing that field directly would bypass the rules.
void CMapPostureImpl::setMapZoomScale(float scale) { m_controls.setMapZoomScale(scale); }

// ---------------------------------------------------------------------------
// Derived geometry.

float CMapPostureImpl::getZoomInRect(const MapPostureViewRect& viewRect, const MapPostureRect& mapRect, int32_t flag,
                                     int32_t coordType) {
  // This call and the others up to getCameraDistanceAtLevel are not const in the interface, but
  // the geometry methods behind them are: they work out a value and leave the visible camera as it
  // was.
  return m_geometry.getZoomInRect(viewRect, mapRect, flag, coordType);
}
float CMapPostureImpl::calculateMapZoomer(const CalMapZoomerParam& param) {
  return m_geometry.calculateMapZoomer(param);
}
float CMapPostureImpl::calculateMapZoomerGeo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                                             int32_t height, float mapZoomScale) {
  return m_geometry.calculateMapZoomerGeo(x1, y1, x2, y2, width, height, mapZoomScale);
}
double CMapPostureImpl::getMetersPerPixel(double pixels, float level) {
  return m_geometry.getMetersPerPixel(pixels, level);
}
float CMapPostureImpl::calculateZoomForDistance(double longitude, double latitude, double distance,
                                                double pixelLength) {
  return m_geometry.calculateZoomForDistance(longitude, latitude, distance, pixelLength);
}
double CMapPostureImpl::getCameraDistanceAtLevel(float level) { return m_geometry.getCameraDistanceAtLevel(level); }
// From here to moveLonlatToViewPivot the calls do move the visible camera. A plain setZoomLevel
// does not take an anchor, so the map point under a finger could slide away; this one keeps it
// under (x, y).
void CMapPostureImpl::SetZoomerWithAnchor(float zoom, float x, float y) { m_geometry.SetZoomerWithAnchor(zoom, x, y); }
void CMapPostureImpl::SetHeadingWithAnchor(float angle, float x, float y) {
  m_geometry.SetHeadingWithAnchor(angle, x, y);
}
// The pivot is a fraction, not a pixel position: in a viewport of 1000 by 600, (0.5, 0.75) means
// 500 pixels along the width and 450 along the height.
void CMapPostureImpl::moveLonlatToViewPivot(double longitude, double latitude, float pivotX, float pivotY) {
  m_geometry.moveLonlatToViewPivot(longitude, latitude, pivotX, pivotY);
}
// In both pairs the far value precedes the near one, and all are floats, so a swapped pair goes
// unnoticed by the compiler. `point` decays to a pointer and must lead to three floats.
float CMapPostureImpl::GetForeshorteningCoef(const float point[3], float farCoef, float nearCoef, float farDistance,
                                             float nearDistance, float adjust) const {
  return m_geometry.GetForeshorteningCoef(point, farCoef, nearCoef, farDistance, nearDistance, adjust);
}
// `points` carries no length of its own, so count must not exceed the number of elements behind
// it. The edge found is handed back through edgeStart and edgeEnd.
bool CMapPostureImpl::findCrossingEdge(const MapPosturePoint& point, const MapPosturePoint* points, int32_t count,
                                       MapPosturePoint& edgeStart, MapPosturePoint& edgeEnd, bool inWorld) const {
  return m_geometry.findCrossingEdge(point, points, count, edgeStart, edgeEnd, inWorld);
}

// ---------------------------------------------------------------------------
// Animation attributes.

void CMapPostureImpl::createAnimAttributes(vitrel::SmartPtr<AnimationAttribute> out[4]) {
  // The size in the parameter is not enforced, as the array decays to a pointer: the caller has to
  // provide four slots.
  m_animation.createAnimAttributes(out);
}

// ---------------------------------------------------------------------------
// Frame bookkeeping.

void CMapPostureImpl::setCameraSwitch(bool on) { m_record.setCameraSwitch(on); }
void CMapPostureImpl::setNakeEyeProjectionCenterPercent(float a, float b, float c, float d) {
  // Kept in the frame record, whereas setProjectionCenterPercent is a request to m_controls.
  m_record.setNakeEyeProjectionCenterPercent(a, b, c, d);
}
void CMapPostureImpl::OnGestureBegin() { m_record.OnGestureBegin(); }
void CMapPostureImpl::OnGestureEnd() { m_record.OnGestureEnd(); }
// The pointer is passed on untyped; this class neither looks into the touch nor keeps it.
void CMapPostureImpl::handleTouch(const void* touch) { m_record.handleTouch(touch); }
void CMapPostureImpl::refreshCamera() { m_record.refreshCamera(); }

}  // namespace veld
