#include "map_modules/framework/posture/map_posture_operator.h"

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "map_modules/business/map_message_builder.h"
#include "map_modules/business/map_message_factory.h"
#include "map_modules/business/map_message_functors.h"
#include "map_modules/business/map_message_manager.h"
#include "map_modules/business/map_view_facets.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_viewport_param.h"
#include "map_modules/framework/camera/zv_camera_control_set.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr char kPostureFacetTag[] = "maps";
constexpr float kPostureFacetMinLevel = 3.0f;
constexpr float kPostureFacetMaxLevel = 20.0f;
constexpr double kPostureFacetDiffEpsilon = 1e-8;
// Camera type of the views whose frame copy is not merged back.
constexpr int32_t kPostureFacetSkipCameraType = 4;

float PostureFacetClampLevel(float level) {
  return std::min(std::max(level, kPostureFacetMinLevel), kPostureFacetMaxLevel);
}

// Single-precision absolute difference above the threshold.
bool PostureFacetDiffers(double a, double b) {
  return fabsf(static_cast<float>(a) - static_cast<float>(b)) > kPostureFacetDiffEpsilon;
}

MsgDataPosture PostureFacetMessage(int32_t type, double v0 = 0.0, double v1 = 0.0, double v2 = 0.0,
                                   double v3 = 0.0) {
  MsgDataPosture data;
  data.setter = type;
  data.values[0] = v0;
  data.values[1] = v1;
  data.values[2] = v2;
  data.values[3] = v3;
  data.object = nullptr;
  return data;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

CMapPostureOperator::CMapPostureOperator(IMapView* view, CMapPostureImpl* viewPosture)
    : m_viewPosture(viewPosture), m_mapView(view) {
  m_workingPosture = newCopy();
  m_framePosture = newCopy();
  syncPosture(m_viewPosture, working());
  syncPosture(m_viewPosture, m_framePosture.Get());
  m_lock = std::make_unique<qtk::Mutex>();
}

CMapPostureOperator::~CMapPostureOperator() {
  m_workingPosture = nullptr;
  m_framePosture = nullptr;
  m_lock.reset();
}

vitrel::SmartPtr<CMapPostureImpl> CMapPostureOperator::newCopy() const {
  if (m_viewPosture != nullptr && m_viewPosture->getCameraSet() != nullptr) {
    return vitrel::MakeSmart<CMapPostureImpl>(m_mapView, m_viewPosture->cloneCameraSet());
  }
  return vitrel::MakeSmart<CMapPostureImpl>(m_mapView, kPostureFlagDetached);
}

CMapPostureImpl* CMapPostureOperator::working() const {
  // The view's camera set may be bound after the facet was made: the
  // working copy takes a camera of its own once the view's posture has one
  // (lock held).
  if (!m_workingPosture->hasCamera() && m_viewPosture != nullptr && m_viewPosture->hasCamera()) {
    m_workingPosture = newCopy();
    syncPosture(m_viewPosture, m_workingPosture.Get());
  }
  return m_workingPosture.Get();
}

void CMapPostureOperator::ensureFrameHasCamera() {
  if (!m_framePosture->hasCamera() && m_viewPosture != nullptr && m_viewPosture->hasCamera()) {
    m_framePosture = newCopy();
  }
}

bool CMapPostureOperator::logOn() const { return m_mapView == nullptr || m_mapView->getViewLogFlag(); }

int32_t CMapPostureOperator::engineId() const { return m_mapView != nullptr ? m_mapView->getEngineId() : 0; }

// ---------------------------------------------------------------------------
// Posting

bool CMapPostureOperator::postPostureMessage(const MsgDataPosture& data) {
  if (m_mapView == nullptr) return false;
  vitrel::SmartPtr<MapMessageBuilder> builder(m_mapView->getMessageBuilder());
  if (!builder) return false;
  std::unique_ptr<CMapPostureFuncMessage> message = builder->buildPostureFuncMessage(&data);
  if (message == nullptr) return false;
  vitrel::SmartPtr<CMapMessageManager> manager = GetMapMessageManager(m_mapView);
  if (!manager) return false;
  manager->add(std::move(message));
  manager = nullptr;
  m_mapView->RequireMapRender(kPostureFacetRenderReason);
  return true;
}

void CMapPostureOperator::syncPosture(const CMapPostureImpl* source, CMapPostureImpl* target) {
  if (source == nullptr || target == nullptr) return;
  target->copyPostureFrom(source, false);
  target->setMovableAreaRaw(source->getMovableArea());
  target->setMapScreenAdapterParam(*source->getMapScreenAdapterParam());
  target->setPostureFlags(source->getPostureFlags());
}

// ---------------------------------------------------------------------------
// Forwarded operations

#define POSTURE_FACET_FORWARD(call)   \
  qtk::AutoLock lock(m_lock.get()); \
  return working()->call

IMapPosture* CMapPostureOperator::clone() const { POSTURE_FACET_FORWARD(clone()); }
float CMapPostureOperator::getMaxZoomLevel() const { POSTURE_FACET_FORWARD(getMaxZoomLevel()); }
float CMapPostureOperator::getMinZoomLevel() const { POSTURE_FACET_FORWARD(getMinZoomLevel()); }
void CMapPostureOperator::getScreenSize(float& width, float& height) const {
  POSTURE_FACET_FORWARD(getScreenSize(width, height));
}
void CMapPostureOperator::getViewport(int32_t& left, int32_t& top, int32_t& width, int32_t& height) const {
  POSTURE_FACET_FORWARD(getViewport(left, top, width, height));
}
void CMapPostureOperator::getWindowSize(int32_t& width, int32_t& height) const {
  POSTURE_FACET_FORWARD(getWindowSize(width, height));
}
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
void CMapPostureOperator::getProjectionMatrix(float out[16]) { POSTURE_FACET_FORWARD(getProjectionMatrix(out)); }
void CMapPostureOperator::getViewProjectionMatrix(float out[16]) {
  POSTURE_FACET_FORWARD(getViewProjectionMatrix(out));
}
float CMapPostureOperator::getPixelUnit() const { POSTURE_FACET_FORWARD(getPixelUnit()); }
float CMapPostureOperator::getGlobalZoomScale() const { POSTURE_FACET_FORWARD(getGlobalZoomScale()); }
void CMapPostureOperator::getMaxMinZoomLevel(float& maxLevel, float& minLevel) const {
  POSTURE_FACET_FORWARD(getMaxMinZoomLevel(maxLevel, minLevel));
}
bool CMapPostureOperator::screenToP20(double sx, double sy, double& x, double& y) const {
  POSTURE_FACET_FORWARD(screenToP20(sx, sy, x, y));
}
bool CMapPostureOperator::p20ToScreen3D(double x, double y, double z, float& sx, float& sy) const {
  POSTURE_FACET_FORWARD(p20ToScreen3D(x, y, z, sx, sy));
}
bool CMapPostureOperator::p20ToScreen(double x, double y, bool isGeographic, float& sx, float& sy) const {
  POSTURE_FACET_FORWARD(p20ToScreen(x, y, isGeographic, sx, sy));
}
bool CMapPostureOperator::lonLatToScreen(double longitude, double latitude, double height, float& sx,
                                         float& sy) const {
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
void CMapPostureOperator::setCameraOption(double x, double y, double& longitude, double& latitude, bool wrap) const {
  POSTURE_FACET_FORWARD(setCameraOption(x, y, longitude, latitude, wrap));
}
float CMapPostureOperator::getMapZoomScale() const { POSTURE_FACET_FORWARD(getMapZoomScale()); }
int32_t CMapPostureOperator::getPostureFlags() const { POSTURE_FACET_FORWARD(getPostureFlags()); }
const void* CMapPostureOperator::getClassTag() const { POSTURE_FACET_FORWARD(getClassTag()); }
bool CMapPostureOperator::getCameraEcef(double out[3]) const { POSTURE_FACET_FORWARD(getCameraEcef(out)); }
bool CMapPostureOperator::worldToScreen(double x, double y, double z, float& sx, float& sy) const {
  POSTURE_FACET_FORWARD(worldToScreen(x, y, z, sx, sy));
}
void CMapPostureOperator::lonLatToP20(double longitude, double latitude, double& x, double& y) const {
  POSTURE_FACET_FORWARD(lonLatToP20(longitude, latitude, x, y));
}
void CMapPostureOperator::getCameraUpVector(float out[3]) const { POSTURE_FACET_FORWARD(getCameraUpVector(out)); }
bool CMapPostureOperator::p20ToSphere(double x, double y, double height, double out[3]) const {
  POSTURE_FACET_FORWARD(p20ToSphere(x, y, height, out));
}
void CMapPostureOperator::setPitchAngleByState(float angle) { POSTURE_FACET_FORWARD(setPitchAngleByState(angle)); }

#undef POSTURE_FACET_FORWARD

bool CMapPostureOperator::findCrossingEdge(const MapPosturePoint& point, const MapPosturePoint* points, int32_t count,
                                           MapPosturePoint& edgeStart, MapPosturePoint& edgeEnd, bool inWorld) const {
  // The list is copied for the call.
  std::vector<MapPosturePoint> copy;
  if (points != nullptr && count > 0) copy.assign(points, points + count);
  qtk::AutoLock lock(m_lock.get());
  return working()->findCrossingEdge(point, copy.empty() ? nullptr : copy.data(),
                                            static_cast<int32_t>(copy.size()), edgeStart, edgeEnd, inWorld);
}

const MapPostureRect& CMapPostureOperator::getMovableArea() const {
  thread_local MapPostureRect area;
  qtk::AutoLock lock(m_lock.get());
  area = working()->getMovableArea();
  return area;
}

const MapScreenAdapterParam* CMapPostureOperator::getMapScreenAdapterParam() const {
  thread_local MapScreenAdapterParam param;
  qtk::AutoLock lock(m_lock.get());
  param = m_screenAdapter;
  return &param;
}

void CMapPostureOperator::getScreenAdapter(MapScreenAdapter* out) {
  if (out == nullptr) return;
  qtk::AutoLock lock(m_lock.get());
  out->type = m_screenAdapter.screenType;
  out->x = m_screenAdapter.use_nx;
  out->y = m_screenAdapter.use_ny;
  out->width = m_screenAdapter.width;
  out->height = m_screenAdapter.height;
}

MapPostureRect CMapPostureOperator::getMapBound() const {
  MapPostureRect bound;
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
  if (!getMapBound(x, y, w, h, true)) return bound;
  bound.left = x;
  bound.top = y;
  bound.right = x + w;
  bound.bottom = y + h;
  return bound;
}

// ---------------------------------------------------------------------------
// Working copy only

void CMapPostureOperator::setChangedSize(int32_t width, int32_t height, float logicalScale) {
  if (logOn()) {
    VELD_LOGI(kPostureFacetTag, "[this=%p][engineid=%d][setChangedSize]: width=%f, height = %f",
              static_cast<void*>(this), engineId(), static_cast<double>(width), static_cast<double>(height));
  }
  qtk::AutoLock lock(m_lock.get());
  working()->setChangedSize(width, height, logicalScale);
}

void CMapPostureOperator::moveLonlatToViewPivot(double longitude, double latitude, float pivotX, float pivotY) {
  if (logOn()) {
    VELD_LOGI(kPostureFacetTag,
              "[this=%p][engineid=%d][MapPostureOperator: moveLonlatToViewPivot]:lon = %f, lat = %f, pivotLeft:%f, "
              "pivotTop:%f, this = %p",
              static_cast<void*>(this), engineId(), longitude, latitude, static_cast<double>(pivotX),
              static_cast<double>(pivotY), static_cast<void*>(this));
  }
  qtk::AutoLock lock(m_lock.get());
  working()->moveLonlatToViewPivot(longitude, latitude, pivotX, pivotY);
}

// ---------------------------------------------------------------------------
// Posted operations

void CMapPostureOperator::updatePosture(const CMapPostureImpl* source) {
  if (source == nullptr) return;
  IMapPosture* snapshot = nullptr;
  {
    qtk::AutoLock lock(m_lock.get());
    syncPosture(source, working());
    snapshot = source->clone();
  }
  MsgDataPosture data = PostureFacetMessage(MapViewPostureTypeUpdatePosture);
  // The message owns the clone; without a message it goes here.
  CMapPostureImpl* owned = static_cast<CMapPostureImpl*>(snapshot);
  data.object = owned;
  if (!postPostureMessage(data) && owned != nullptr) owned->Release();
}

bool CMapPostureOperator::setSkyHeight(float height) {
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeWinSkyHight, height));
  qtk::AutoLock lock(m_lock.get());
  return working()->setSkyHeight(height);
}

void CMapPostureOperator::setMapCenter(double x, double y, double z) {
  {
    qtk::AutoLock lock(m_lock.get());
    working()->clampCenterToMovableArea(x, y);
  }
  if (logOn()) {
    VELD_LOGI(kPostureFacetTag,
              "[this=%p][engineid=%d][MapPostureOperator: setMapCenter]:x = %lf, y = %lf, z = %lf, this = %p",
              static_cast<void*>(this), engineId(), x, y, z, static_cast<void*>(this));
  }
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeMapCenter, x, y, z));
  qtk::AutoLock lock(m_lock.get());
  working()->setMapCenter(x, y, z);
}

void CMapPostureOperator::setMapCenterByLonLat(double longitude, double latitude, double height) {
  if (logOn()) {
    VELD_LOGI(kPostureFacetTag,
              "[this=%p][engineid=%d][MapPostureOperator: setMapCenterByLonLat]:nx = %lf, ny = %lf, nz = %lf, this = "
              "%p",
              static_cast<void*>(this), engineId(), longitude, latitude, height, static_cast<void*>(this));
  }
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeMapCenterLonLat, longitude, latitude, height));
  qtk::AutoLock lock(m_lock.get());
  working()->setMapCenterByLonLat(longitude, latitude, height);
}

void CMapPostureOperator::setProjectionCenter(float x, float y) {
  if (logOn()) {
    VELD_LOGI(kPostureFacetTag,
              "[this=%p][engineid=%d][MapPostureOperator: setProjectionCenter]:nx = %f, ny = %f, this = %p",
              static_cast<void*>(this), engineId(), static_cast<double>(x), static_cast<double>(y),
              static_cast<void*>(this));
  }
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeScreenCenter, x, y));
  qtk::AutoLock lock(m_lock.get());
  working()->setProjectionCenter(x, y);
}

void CMapPostureOperator::setProjectionCenterPercent(float x, float y) {
  if (logOn()) {
    VELD_LOGI(kPostureFacetTag,
              "[this=%p][engineid=%d][MapPostureOperator: setProjectionCenterPercent]:nx = %f, ny = %f, this = %p",
              static_cast<void*>(this), engineId(), static_cast<double>(x), static_cast<double>(y),
              static_cast<void*>(this));
  }
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeScreenCenterPercent, x, y));
  qtk::AutoLock lock(m_lock.get());
  working()->setProjectionCenterPercent(x, y);
}

void CMapPostureOperator::setZoomLevel(float level) {
  if (logOn()) {
    VELD_LOGI(kPostureFacetTag, "[this=%p][engineid=%d]engineid=%d, fScale = %f, oldLevel = %f",
              static_cast<void*>(this), engineId(), engineId(), static_cast<double>(level),
              static_cast<double>(getZoomLevel()));
  }
  {
    qtk::AutoLock lock(m_lock.get());
    level = working()->limitZoomToMovableArea(level);
  }
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeZoomLevel, level));
  qtk::AutoLock lock(m_lock.get());
  working()->setZoomLevel(level);
}

void CMapPostureOperator::setMaxZoomLevel(float level) {
  if (logOn()) {
    VELD_LOGI(kPostureFacetTag, "[this=%p][engineid=%d][MapPostureOperator]:setMaxZoomLevel fScale = %f",
              static_cast<void*>(this), engineId(), static_cast<double>(level));
  }
  if (!(level > 0.0f)) return;
  level = PostureFacetClampLevel(level);
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeMaxZoomLevel, level));
  qtk::AutoLock lock(m_lock.get());
  working()->setMaxZoomLevel(level);
}

void CMapPostureOperator::setMinZoomLevel(float level) {
  if (logOn()) {
    VELD_LOGI(kPostureFacetTag, "[this=%p][engineid=%d][MapPostureOperator]:setMinZoomLevel scale = %f",
              static_cast<void*>(this), engineId(), static_cast<double>(level));
  }
  if (!(level > 0.0f)) return;
  level = PostureFacetClampLevel(level);
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeMinZoomLevel, level));
  qtk::AutoLock lock(m_lock.get());
  working()->setMinZoomLevel(level);
}

void CMapPostureOperator::setMovableArea(const MapPostureRect& area, int32_t coordType) {
  MsgDataPosture data =
      PostureFacetMessage(MapViewPostureTypeMovableArea, area.left, area.top, area.right, area.bottom);
  // The coordinate type travels in the extra word, so that the view reads
  // the rectangle as the caller meant it (0: longitude / latitude).
  data.object = reinterpret_cast<void*>(static_cast<intptr_t>(coordType));
  postPostureMessage(data);
  qtk::AutoLock lock(m_lock.get());
  working()->setMovableArea(area, coordType);
}

void CMapPostureOperator::setCameraSwitch(bool on) {
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeCameraSwitch, on ? 1.0 : 0.0));
  qtk::AutoLock lock(m_lock.get());
  working()->setCameraSwitch(on);
}

void CMapPostureOperator::setMaxMinZoomLevel(float maxLevel, float minLevel) {
  maxLevel = PostureFacetClampLevel(maxLevel);
  minLevel = PostureFacetClampLevel(minLevel);
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeMaxMinZoomLevel, maxLevel, minLevel));
  qtk::AutoLock lock(m_lock.get());
  if (logOn()) {
    VELD_LOGI(kPostureFacetTag, "[this=%p][engineid=%d][MapPostureOperator]:setMaxMinZoomLevel[%f, %f]",
              static_cast<void*>(this), engineId(), static_cast<double>(maxLevel), static_cast<double>(minLevel));
  }
  working()->setMaxMinZoomLevel(maxLevel, minLevel);
}

void CMapPostureOperator::setRollAngle(float angle) {
  if (logOn()) {
    VELD_LOGI(kPostureFacetTag, "[this=%p][engineid=%d][MapPostureOperator]:fangle = %f, this = %p",
              static_cast<void*>(this), engineId(), static_cast<double>(angle), static_cast<void*>(this));
  }
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeMapAngle, angle));
  qtk::AutoLock lock(m_lock.get());
  working()->setRollAngle(angle);
}

void CMapPostureOperator::setPitchAngle(float angle) {
  if (logOn()) {
    VELD_LOGI(kPostureFacetTag, "[this=%p][engineid=%d][MapPostureOperator]:fangle = %f, this = %p",
              static_cast<void*>(this), engineId(), static_cast<double>(angle), static_cast<void*>(this));
  }
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeCameraAngle, angle));
  qtk::AutoLock lock(m_lock.get());
  working()->setPitchAngle(angle);
}

void CMapPostureOperator::setNakeEyeProjectionCenterPercent(float a, float b, float c, float d) {
  if (logOn()) {
    VELD_LOGI(kPostureFacetTag,
              "[this=%p][engineid=%d]leftEyeWitdhFactor = %f, leftEyeHeightFactor = %f rightEyeWitdhFactor = %f, "
              "rightEyeHeightFactor = %f",
              static_cast<void*>(this), engineId(), static_cast<double>(a), static_cast<double>(b),
              static_cast<double>(c), static_cast<double>(d));
  }
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeNakeEyeProjectCenter, a, b, c, d));
  qtk::AutoLock lock(m_lock.get());
  working()->setNakeEyeProjectionCenterPercent(a, b, c, d);
}

void CMapPostureOperator::setMapZoomScale(float scale) {
  postPostureMessage(PostureFacetMessage(MapViewPostureTypeMapZoomScale, scale));
  qtk::AutoLock lock(m_lock.get());
  working()->setMapZoomScaleInner(scale);
}

void CMapPostureOperator::setMapScreenAdapterParam(const MapScreenAdapterParam& param) {
  if (logOn()) {
    VELD_LOGI(kPostureFacetTag,
              "[this=%p][engineid=%d][MapPostureOperator]:type = %d, x = %f, y = %f, vx = %d, vy = %d, width:%d, "
              "height:%d",
              static_cast<void*>(this), engineId(), param.screenType, static_cast<double>(param.use_nx),
              static_cast<double>(param.use_ny), param.vx, param.vy, param.width, param.height);
  }
  {
    qtk::AutoLock lock(m_lock.get());
    m_screenAdapter = param;
    if (m_viewPosture != nullptr) m_viewPosture->setMapScreenAdapterParam(m_screenAdapter);
  }
  MsgDataPosture data = PostureFacetMessage(MapViewPostureTypeScreenAdapter);
  data.object = static_cast<IMapScreenAdapterSource*>(this);
  postPostureMessage(data);
  qtk::AutoLock lock(m_lock.get());
  working()->setMapScreenAdapterParam(m_screenAdapter);
}

// ---------------------------------------------------------------------------
// The view's posture at once

void CMapPostureOperator::cameraPointHook(double x, double y, bool geographic, int32_t a, int32_t b) {
  qtk::AutoLock lock(m_lock.get());
  if (m_viewPosture == nullptr) return;
  m_viewPosture->cameraPointHook(x, y, geographic, a, b);
  recalculate();
  syncPosture(m_viewPosture, working());
}

void CMapPostureOperator::cameraHook() {
  qtk::AutoLock lock(m_lock.get());
  if (m_viewPosture == nullptr) return;
  m_viewPosture->cameraHook();
  recalculate();
  syncPosture(m_viewPosture, working());
}

void CMapPostureOperator::recalculate() {
  qtk::AutoLock lock(m_lock.get());
  if (m_viewPosture != nullptr) m_viewPosture->recalculate();
}

// ---------------------------------------------------------------------------
// calculateMapZoomerGeo

float CMapPostureOperator::calculateMapZoomerGeo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                                                 int32_t height, float mapZoomScale) {
  qtk::AutoLock lock(m_lock.get());
  const float current = working()->getZoomLevel();
  const int32_t w = static_cast<int32_t>(static_cast<float>(width) * mapZoomScale);
  const int32_t h = static_cast<int32_t>(static_cast<float>(height) * mapZoomScale);
  if (w == 0 || h == 0 || (x1 == x2 && y1 == y2)) return current;
  const float maxLevel = getMaxZoomLevel();
  const float minLevel = getMinZoomLevel();
  const float spanY = fabsf(static_cast<float>(y2) - static_cast<float>(y1)) / static_cast<float>(h);
  const float spanX = fabsf(static_cast<float>(x2) - static_cast<float>(x1)) / static_cast<float>(w);
  // A span of 0 gives an infinite level on its axis.
  const float zy = maxLevel - logf(spanY) / 0.693147f;
  const float zx = maxLevel - logf(spanX) / 0.693147f;
  float z = std::min(zx, zy);
  z = std::max(z, minLevel);
  z = std::min(z, maxLevel);
  return static_cast<float>(static_cast<int32_t>(z * 10.0f + 0.5f)) / 10.0f;
}

// ---------------------------------------------------------------------------
// Frame operations

CMapPostureImpl* CMapPostureOperator::cloneMapPostureInner() {
  qtk::AutoLock lock(m_lock.get());
  ensureFrameHasCamera();
  CMapPostureImpl* frame = m_framePosture.Get();
  if (m_viewPosture == nullptr) return frame;
  frame->copyPostureFrom(m_viewPosture, true);
  frame->setMovableAreaRaw(m_viewPosture->getMovableArea());
  frame->setMapScreenAdapterParam(*m_viewPosture->getMapScreenAdapterParam());
  frame->setRequestedZoom(m_viewPosture->getRequestedZoom());
  // The frame bookkeeping the message functors read.
  if (frame->getFramework() == nullptr && m_viewPosture->getFramework() != nullptr) {
    frame->init(m_viewPosture->getFramework());
  }
  frame->setState(m_viewPosture->getState());
  frame->setMode(m_viewPosture->getMode());
  return frame;
}

bool CMapPostureOperator::diffPosture(const CMapPostureImpl* posture, PostureDiff* diff) const {
  const CMapPostureImpl* view = m_viewPosture;
  if (posture == nullptr || diff == nullptr || view == nullptr) return false;
  int32_t l = 0, t = 0, w = 0, h = 0, vl = 0, vt = 0, vw = 0, vh = 0;
  posture->getViewport(l, t, w, h);
  view->getViewport(vl, vt, vw, vh);
  diff->viewportLeft = static_cast<float>(l);
  diff->viewportTop = static_cast<float>(t);
  diff->viewportWidth = static_cast<float>(w);
  diff->viewportHeight = static_cast<float>(h);
  diff->viewportChanged =
      PostureFacetDiffers(l, vl) || PostureFacetDiffers(t, vt) || PostureFacetDiffers(w, vw) || PostureFacetDiffers(h, vh);

  diff->minZoomLevel = posture->getMinZoomLevel();
  diff->maxZoomLevel = posture->getMaxZoomLevel();
  diff->zoomLimitsChanged = PostureFacetDiffers(diff->minZoomLevel, view->getMinZoomLevel()) ||
                            PostureFacetDiffers(diff->maxZoomLevel, view->getMaxZoomLevel());

  diff->zoomLevel = posture->getRequestedZoom();
  diff->zoomChanged = PostureFacetDiffers(diff->zoomLevel, view->getZoomLevel());

  float px = 0.0f, py = 0.0f, vpx = 0.0f, vpy = 0.0f;
  posture->getProjectionCenterPercent(px, py);
  view->getProjectionCenterPercent(vpx, vpy);
  diff->projectionCenterX = px;
  diff->projectionCenterY = py;
  diff->projectionCenterChanged = PostureFacetDiffers(px, vpx) || PostureFacetDiffers(py, vpy);

  double cx = 0.0, cy = 0.0, cz = 0.0, vcx = 0.0, vcy = 0.0, vcz = 0.0;
  posture->getMapCenter(cx, cy, cz);
  view->getMapCenter(vcx, vcy, vcz);
  diff->centerX = cx;
  diff->centerY = cy;
  diff->centerZ = cz;
  diff->centerChanged = PostureFacetDiffers(cx, vcx) || PostureFacetDiffers(cy, vcy);

  diff->roll = posture->getRollAngle();
  diff->rollChanged = PostureFacetDiffers(diff->roll, view->getRollAngle());
  diff->pitch = posture->getPitchAngle();
  diff->pitchChanged = PostureFacetDiffers(diff->pitch, view->getPitchAngle());

  return diff->viewportChanged || diff->zoomLimitsChanged || diff->zoomChanged || diff->projectionCenterChanged ||
         diff->centerChanged || diff->rollChanged || diff->pitchChanged;
}

void CMapPostureOperator::reapplyPendingChanges(const PostureDiff& frame, const PostureDiff& pending) {
  CMapPostureImpl* working = this->working();
  if (pending.viewportChanged && !frame.viewportChanged) {
    MapPostureViewport viewport;
    viewport.left = static_cast<int32_t>(static_cast<uint32_t>(pending.viewportLeft));
    viewport.top = static_cast<int32_t>(static_cast<uint32_t>(pending.viewportTop));
    viewport.width = static_cast<int32_t>(static_cast<uint32_t>(pending.viewportWidth));
    viewport.height = static_cast<int32_t>(static_cast<uint32_t>(pending.viewportHeight));
    int32_t windowWidth = 0, windowHeight = 0;
    working->getWindowSize(windowWidth, windowHeight);
    const float scale = m_mapView != nullptr ? m_mapView->getScreenScale() : 1.0f;
    working->setMapViewport(viewport, windowWidth, windowHeight, scale);
  }
  if (pending.zoomLimitsChanged && !frame.zoomLimitsChanged) {
    working->setMaxMinZoomLevel(pending.maxZoomLevel, pending.minZoomLevel);
  }
  if (pending.projectionCenterChanged && !frame.projectionCenterChanged) {
    working->setProjectionCenterPercent(pending.projectionCenterX, pending.projectionCenterY);
  }
  if (pending.centerChanged && !frame.centerChanged) {
    working->setMapCenter(pending.centerX, pending.centerY, pending.centerZ);
  }
  if (pending.zoomChanged && !frame.zoomChanged) working->setZoomLevel(pending.zoomLevel);
  if (pending.pitchChanged && !frame.pitchChanged) working->setPitchAngle(pending.pitch);
  if (pending.rollChanged && !frame.rollChanged) working->setRollAngle(pending.roll);
}

void CMapPostureOperator::updatePostureInner(CMapPostureImpl* framePosture) {
  qtk::AutoLock lock(m_lock.get());
  if (m_viewPosture == nullptr || framePosture == nullptr) return;
  // What the frame changed against the view.
  PostureDiff frameDiff;
  diffPosture(framePosture, &frameDiff);
  // The view takes the frame.
  syncPosture(framePosture, m_viewPosture);
  m_viewPosture->setChangeFlags(framePosture->getChangeFlags());
  m_viewPosture->recalculate();
  if (m_viewPosture->getCurrentCameraType() == kPostureFacetSkipCameraType) return;
  // What the working copy holds that no frame has applied yet.
  PostureDiff pendingDiff;
  const bool pending = diffPosture(working(), &pendingDiff);
  // 5., 6.
  const int32_t viewType = m_viewPosture->getCurrentCameraType();
  const int32_t workingType = working()->getCurrentCameraType();
  syncPosture(m_viewPosture, working());
  // Observers of view event codes would hear of the sync here (boolean
  // engine parameter 320); the view's observer manager has no event codes.
  if (pending && viewType == workingType) reapplyPendingChanges(frameDiff, pendingDiff);
}

void CMapPostureOperator::setViewportAndSync(const MapViewportParam& viewport, float scale) {
  qtk::AutoLock lock(m_lock.get());
  if (m_viewPosture == nullptr) return;
  MapPostureViewport rect;
  rect.left = viewport.x;
  rect.top = viewport.y;
  rect.width = viewport.width;
  rect.height = viewport.height;
  m_viewPosture->setMapViewport(rect, viewport.screenWidth, viewport.screenHeight, scale);
  recalculate();
  syncPosture(m_viewPosture, working());
}

void CMapPostureOperator::syncWorkingFromView() {
  qtk::AutoLock lock(m_lock.get());
  if (m_viewPosture == nullptr) return;
  syncPosture(m_viewPosture, working());
}

vitrel::SmartPtr<CMapPostureOperator> GetMapPostureOperator(IMapView* view) {
  return GetTypedMapFacet<CMapPostureOperator>(view, kFacetPosture);
}

}  // namespace veld
