/*
 * Routes calls on a view's posture facet to the part that does the work. Camera queries take the
 * lock and ask the working copy; setters go to m_writer, apart from setPitchAngleByState; calls
 * that act on the view's posture at once, and a few reads, go to m_copies. The writer and the
 * frame side are built on the same m_copies object, hence on the same postures and the same lock.
 * A query holds the lock for that one call, so values read by separate calls can straddle a write
 * from another thread.
 */
#include "map_modules/framework/posture/map_posture_operator.h"

#include "map_modules/business/facets/map_view_facets.h"
#include "qtk/lock.h"

namespace veld {

// ---------------------------------------------------------------------------
// Construction

CMapPostureOperator::CMapPostureOperator(IMapView* view, CMapPostureImpl* viewPosture)
    : m_copies(this, view, viewPosture), m_writer(m_copies, this), m_frameSync(m_copies) {}

// Members are destroyed in reverse order of declaration, m_frameSync and m_writer before m_copies,
// so the copies outlive the two parts that refer to them. Construction needs the same order, so
// m_copies has to stay declared first.
CMapPostureOperator::~CMapPostureOperator() = default;

// ---------------------------------------------------------------------------
// Forwarded operations: the working copy's answer, under the lock

#define POSTURE_FACET_FORWARD(call)    \
  qtk::AutoLock lock(m_copies.lock()); \
  return m_copies.working()->call

// The clone is made of the working copy, not of this facet, so it carries values the host has set
// and no frame has applied yet. The macro declares the lock and returns, so it must be the last
// statement of a body.
IMapPosture* CMapPostureOperator::clone() const { POSTURE_FACET_FORWARD(clone()); }
float CMapPostureOperator::getMaxZoomLevel() const { POSTURE_FACET_FORWARD(getMaxZoomLevel()); }
float CMapPostureOperator::getMinZoomLevel() const { POSTURE_FACET_FORWARD(getMinZoomLevel()); }
// The macro's return also serves void methods, since the forwarded call is void too. The output
// references are filled while the lock is held.
void CMapPostureOperator::getScreenSize(float& width, float& height) const {
  POSTURE_FACET_FORWARD(getScreenSize(width, height));
}
void CMapPostureOperator::getViewport(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const {
  POSTURE_FACET_FORWARD(getViewport(left, top, width, height));
}
void CMapPostureOperator::getWindowSize(int32_t& width, int32_t& height) const {
  POSTURE_FACET_FORWARD(getWindowSize(width, height));
}
// One lock covers all four outputs, so position and size belong to the same camera state.
bool CMapPostureOperator::getMapBound(double& x, double& y, double& width, double& height, bool inWorld) const {
  POSTURE_FACET_FORWARD(getMapBound(x, y, width, height, inWorld));
}
bool CMapPostureOperator::getMapCenter(double& x, double& y) const { POSTURE_FACET_FORWARD(getMapCenter(x, y)); }
bool CMapPostureOperator::getMapCenter(double& x, double& y, double& z) const {
  POSTURE_FACET_FORWARD(getMapCenter(x, y, z));
}
bool CMapPostureOperator::getMapCenterLonLat(double& longitude, double& latitude, double& height) const {
  POSTURE_FACET_FORWARD(getMapCenterLonLat(longitude, latitude, height));
}
void CMapPostureOperator::getProjectionCenter(float& x, float& y) const {
  POSTURE_FACET_FORWARD(getProjectionCenter(x, y));
}
void CMapPostureOperator::getProjectionCenterPercent(float& x, float& y) const {
  POSTURE_FACET_FORWARD(getProjectionCenterPercent(x, y));
}
float CMapPostureOperator::getZoomLevel() const { POSTURE_FACET_FORWARD(getZoomLevel()); }
float CMapPostureOperator::getCameraZoomScale() const { POSTURE_FACET_FORWARD(getCameraZoomScale()); }
float CMapPostureOperator::getPitchAngle() const { POSTURE_FACET_FORWARD(getPitchAngle()); }
float CMapPostureOperator::getRollAngle() const { POSTURE_FACET_FORWARD(getRollAngle()); }
float CMapPostureOperator::getSkyHeight() const { POSTURE_FACET_FORWARD(getSkyHeight()); }
float CMapPostureOperator::getScreenLogicalScale() const { POSTURE_FACET_FORWARD(getScreenLogicalScale()); }
void CMapPostureOperator::getViewMatrix(float out[16]) const { POSTURE_FACET_FORWARD(getViewMatrix(out)); }
// A non-const call may change the working copy, so the lock here protects other readers as well.
void CMapPostureOperator::getProjectionMatrix(float out[16]) { POSTURE_FACET_FORWARD(getProjectionMatrix(out)); }
// Asks for the combined matrix in one call. Fetching the view and projection matrices separately
// would leave a gap between two locks in which another thread could move the camera.
void CMapPostureOperator::getViewProjectionMatrix(float out[16]) {
  POSTURE_FACET_FORWARD(getViewProjectionMatrix(out));
}
float CMapPostureOperator::getPixelUnit() const { POSTURE_FACET_FORWARD(getPixelUnit()); }
float CMapPostureOperator::getGlobalZoomScale() const { POSTURE_FACET_FORWARD(getGlobalZoomScale()); }
// Both limits come out under one lock. Calling getMaxZoomLevel and then getMinZoomLevel could pair
// an old maximum with a new minimum if setMaxMinZoomLevel runs in between.
void CMapPostureOperator::getMaxMinZoomLevel(float& maxLevel, float& minLevel) const {
  POSTURE_FACET_FORWARD(getMaxMinZoomLevel(maxLevel, minLevel));
}
// The conversion uses the working copy's camera, which can be ahead of the view's posture while a
// write waits for its frame.
bool CMapPostureOperator::screenToP20(double sx, double sy, double& x, double& y) const {
  POSTURE_FACET_FORWARD(screenToP20(sx, sy, x, y));
}
bool CMapPostureOperator::p20ToScreen3D(double x, double y, double z, float& sx, float& sy) const {
  POSTURE_FACET_FORWARD(p20ToScreen3D(x, y, z, sx, sy));
}
bool CMapPostureOperator::p20ToScreen(double x, double y, bool isGeographic, float& sx, float& sy) const {
  POSTURE_FACET_FORWARD(p20ToScreen(x, y, isGeographic, sx, sy));
}
bool CMapPostureOperator::lonLatToScreen(double longitude, double latitude, double height, float& sx, float& sy) const {
  POSTURE_FACET_FORWARD(lonLatToScreen(longitude, latitude, height, sx, sy));
}
bool CMapPostureOperator::lonLatToScreen(double longitude, double latitude, float& sx, float& sy) const {
  POSTURE_FACET_FORWARD(lonLatToScreen(longitude, latitude, sx, sy));
}
bool CMapPostureOperator::screenToLonLat(double sx, double sy, double& longitude, double& latitude) const {
  POSTURE_FACET_FORWARD(screenToLonLat(sx, sy, longitude, latitude));
}
float CMapPostureOperator::getPixelUnitLength(float pixels) const { POSTURE_FACET_FORWARD(getPixelUnitLength(pixels)); }
float CMapPostureOperator::getPixelUnitLengthAtRow(float pixels, float row) const {
  POSTURE_FACET_FORWARD(getPixelUnitLengthAtRow(pixels, row));
}
// The facet hands the level back and posts nothing from here; moving the map takes a separate
// setZoomLevel.
float CMapPostureOperator::getZoomInRect(const MapPostureViewRect& viewRect, const MapPostureRect& mapRect,
                                         int32_t flag, int32_t coordType) {
  POSTURE_FACET_FORWARD(getZoomInRect(viewRect, mapRect, flag, coordType));
}
float CMapPostureOperator::calculateMapZoomer(const CalMapZoomerParam& param) {
  POSTURE_FACET_FORWARD(calculateMapZoomer(param));
}
double CMapPostureOperator::getMetersPerPixel(double pixels, float level) {
  POSTURE_FACET_FORWARD(getMetersPerPixel(pixels, level));
}
float CMapPostureOperator::calculateZoomForDistance(double longitude, double latitude, double distance,
                                                    double pixelLength) {
  POSTURE_FACET_FORWARD(calculateZoomForDistance(longitude, latitude, distance, pixelLength));
}
double CMapPostureOperator::getCameraDistanceAtLevel(float level) {
  POSTURE_FACET_FORWARD(getCameraDistanceAtLevel(level));
}
double CMapPostureOperator::getCameraDistance() const { POSTURE_FACET_FORWARD(getCameraDistance()); }
float CMapPostureOperator::getFieldOfViewAtCurrentZoom() const { POSTURE_FACET_FORWARD(getFieldOfViewAtCurrentZoom()); }
float CMapPostureOperator::getMaxPitchAtCurrentZoom() const { POSTURE_FACET_FORWARD(getMaxPitchAtCurrentZoom()); }
// Stands among the reads because it is const and fills longitude and latitude from x and y.
void CMapPostureOperator::setCameraOption(double x, double y, double& longitude, double& latitude, bool wrap) const {
  POSTURE_FACET_FORWARD(setCameraOption(x, y, longitude, latitude, wrap));
}
float CMapPostureOperator::getMapZoomScale() const { POSTURE_FACET_FORWARD(getMapZoomScale()); }
int32_t CMapPostureOperator::getPostureFlags() const { POSTURE_FACET_FORWARD(getPostureFlags()); }
// The tag is the working copy's, so a caller that compares tags sees the posture behind the facet,
// not the facet class.
const void* CMapPostureOperator::getClassTag() const { POSTURE_FACET_FORWARD(getClassTag()); }
bool CMapPostureOperator::getCameraEcef(double out[3]) const { POSTURE_FACET_FORWARD(getCameraEcef(out)); }
bool CMapPostureOperator::worldToScreen(double x, double y, double z, float& sx, float& sy) const {
  POSTURE_FACET_FORWARD(worldToScreen(x, y, z, sx, sy));
}
void CMapPostureOperator::lonLatToP20(double longitude, double latitude, double& x, double& y) const {
  POSTURE_FACET_FORWARD(lonLatToP20(longitude, latitude, x, y));
}
void CMapPostureOperator::getCameraUpVector(float out[3]) const { POSTURE_FACET_FORWARD(getCameraUpVector(out)); }
// Works through a projection object built over the working copy's state, so the lock is taken by
// hand in place of the macro. The object lives within the return statement and is gone before the
// lock is released.
bool CMapPostureOperator::p20ToSphere(double x, double y, double height, double out[3]) const {
  qtk::AutoLock lock(m_copies.lock());
  return MapPostureProjection(m_copies.working()->state()).p20ToSphere(x, y, height, out);
}
// Goes straight to the working copy, whereas setPitchAngle goes through m_writer.
void CMapPostureOperator::setPitchAngleByState(float angle) { POSTURE_FACET_FORWARD(setPitchAngleByState(angle)); }

#undef POSTURE_FACET_FORWARD

// ---------------------------------------------------------------------------
// Reads the facet copies or computes itself

bool CMapPostureOperator::findCrossingEdge(const MapPosturePoint& point, const MapPosturePoint* points, int32_t count,
                                           MapPosturePoint& edgeStart, MapPosturePoint& edgeEnd, bool inWorld) const {
  return m_copies.findCrossingEdge(point, points, count, edgeStart, edgeEnd, inWorld);
}
// A reference forwarded by the macro would point into the working copy after the lock is released,
// and another thread could change the rectangle while it is being read. That is why m_copies
// supplies it.
const MapPostureRect& CMapPostureOperator::getMovableArea() const { return m_copies.getMovableArea(); }
// Goes to m_copies, whereas calculateMapZoomer asks the working copy under the lock.
float CMapPostureOperator::calculateMapZoomerGeo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                                                 int32_t height, float mapZoomScale) {
  return m_copies.calculateMapZoomerGeo(x1, y1, x2, y2, width, height, mapZoomScale);
}
// Gives the rectangle as edges, while the five-argument overload gives a corner with width and
// height. A bound with x 100 and width 200 reads here as left 100 and right 300.
MapPostureRect CMapPostureOperator::getMapBound() const { return m_copies.getMapBound(); }
// A pointer into shared data would outlive the lock, as with getMovableArea, so the writer answers
// with the calling thread's copy.
const MapScreenAdapterParam* CMapPostureOperator::getMapScreenAdapterParam() const {
  return m_writer.getMapScreenAdapterParam();
}
void CMapPostureOperator::getScreenAdapter(MapScreenAdapter* out) { m_writer.getScreenAdapter(out); }

// ---------------------------------------------------------------------------
// Writes

void CMapPostureOperator::updatePosture(const CMapPostureImpl* source) { m_writer.updatePosture(source); }
// No lock is taken here or in the setters below. The lock is recursive, so holding it at this
// level would keep it held while m_writer posts a message, and posting has to happen outside it.
void CMapPostureOperator::setChangedSize(int32_t width, int32_t height, float logicalScale) {
  m_writer.setChangedSize(width, height, logicalScale);
}
void CMapPostureOperator::moveLonlatToViewPivot(double longitude, double latitude, float pivotX, float pivotY) {
  m_writer.moveLonlatToViewPivot(longitude, latitude, pivotX, pivotY);
}
bool CMapPostureOperator::setSkyHeight(float height) { return m_writer.setSkyHeight(height); }
void CMapPostureOperator::setMapCenter(double x, double y, double z) { m_writer.setMapCenter(x, y, z); }
void CMapPostureOperator::setMapCenterByLonLat(double longitude, double latitude, double height) {
  m_writer.setMapCenterByLonLat(longitude, latitude, height);
}
void CMapPostureOperator::setProjectionCenter(float x, float y) { m_writer.setProjectionCenter(x, y); }
void CMapPostureOperator::setProjectionCenterPercent(float x, float y) { m_writer.setProjectionCenterPercent(x, y); }
void CMapPostureOperator::setZoomLevel(float level) { m_writer.setZoomLevel(level); }
void CMapPostureOperator::setMaxZoomLevel(float level) { m_writer.setMaxZoomLevel(level); }
void CMapPostureOperator::setMinZoomLevel(float level) { m_writer.setMinZoomLevel(level); }
// coordType tells whether the edges are degrees or world coordinates.
// MapPostureMovableArea::setMovableArea shows the checks an area has to pass.
void CMapPostureOperator::setMovableArea(const MapPostureRect& area, int32_t coordType) {
  m_writer.setMovableArea(area, coordType);
}
void CMapPostureOperator::setCameraSwitch(bool on) { m_writer.setCameraSwitch(on); }
// Passing both limits in one call lets the writer treat them as a pair; two separate setters leave
// a moment with one new and one old limit.
void CMapPostureOperator::setMaxMinZoomLevel(float maxLevel, float minLevel) {
  m_writer.setMaxMinZoomLevel(maxLevel, minLevel);
}
void CMapPostureOperator::setRollAngle(float angle) { m_writer.setRollAngle(angle); }
void CMapPostureOperator::setPitchAngle(float angle) { m_writer.setPitchAngle(angle); }
void CMapPostureOperator::setNakeEyeProjectionCenterPercent(float a, float b, float c, float d) {
  m_writer.setNakeEyeProjectionCenterPercent(a, b, c, d);
}
void CMapPostureOperator::setMapZoomScale(float scale) { m_writer.setMapZoomScale(scale); }
void CMapPostureOperator::setMapScreenAdapterParam(const MapScreenAdapterParam& param) {
  m_writer.setMapScreenAdapterParam(param);
}

// ---------------------------------------------------------------------------
// The view's posture at once

void CMapPostureOperator::cameraPointHook(double x, double y, bool geographic, int32_t a, int32_t b) {
  // m_copies takes this hook, cameraHook and recalculate in place of m_writer, because they must
  // not wait for the next logic frame. Locking is left to m_copies.
  m_copies.cameraPointHook(x, y, geographic, a, b);
}
void CMapPostureOperator::cameraHook() { m_copies.cameraHook(); }
void CMapPostureOperator::recalculate() { m_copies.recalculate(); }

// kFacetPosture picks the facet and the template argument gives the type it is returned as, so the
// two have to belong together. Hold the returned pointer for as long as the facet is in use, since
// it carries the reference.
vitrel::SmartPtr<CMapPostureOperator> GetMapPostureOperator(IMapView* view) {
  return GetTypedMapFacet<CMapPostureOperator>(view, kFacetPosture);
}

}  // namespace veld
