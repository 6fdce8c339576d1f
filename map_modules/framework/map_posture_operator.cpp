/*
 * Serialises access to a view's posture with one lock, so that readers get values from a single
 * state. Each logic frame calls cloneMapPostureInner, changes the returned copy without holding
 * the lock, then passes it to updatePostureInner. The posture pointer is fixed at construction,
 * which is why methods test it for null before locking; without a posture, setters do nothing and
 * getters return defaults or false.
 */
#include "map_modules/framework/map_posture_operator.h"

#include "map_modules/framework/map_viewport_param.h"
#include "qtk/geo_converter.h"

namespace veld {

CMapPostureOperator::CMapPostureOperator(CMapView* view, CMapPostureImpl* posture)
    : m_view(view), m_posture(posture) {}

CMapPostureOperator::~CMapPostureOperator() {}

// Returns a member of this operator, so the caller must not delete it, and the next call
// overwrites its values.
CMapPostureImpl* CMapPostureOperator::cloneMapPostureInner() {
  if (m_posture == nullptr) return nullptr;
  qtk::AutoLock lock(m_lock);
  m_working.applyPostureSnapshot(*m_posture, false);
  // The snapshot carries only the values struct, so the framework and view have to be bound
  // separately.
  m_working.init(m_posture->getFramework());
  m_working.setView(m_posture->getView());
  return &m_working;
}

void CMapPostureOperator::updatePostureInner(const CMapPostureImpl* posture) {
  if (m_posture == nullptr || posture == nullptr) return;
  qtk::AutoLock lock(m_lock);
  // Replaces all values, change flags included, but leaves the framework and view of the current
  // posture as they are.
  m_posture->applyPostureSnapshot(*posture, false);
}

void CMapPostureOperator::setViewport(const MapViewportParam* viewport, float scale) {
  if (m_posture == nullptr || viewport == nullptr) return;
  qtk::AutoLock lock(m_lock);
  m_posture->setScreenSize(static_cast<float>(viewport->width), static_cast<float>(viewport->height));
  // The scale lives in the operator rather than in the posture values, so cloning and updating do
  // not touch it.
  m_viewportScale = scale;
}

float CMapPostureOperator::getViewportScale() const {
  qtk::AutoLock lock(m_lock);
  return m_viewportScale;
}

void CMapPostureOperator::setPitchAngle(float pitch) {
  if (m_posture == nullptr) return;
  qtk::AutoLock lock(m_lock);
  m_posture->setPitchAngle(pitch);
}

void CMapPostureOperator::setProjectionCenter(float x, float y) {
  if (m_posture == nullptr) return;
  qtk::AutoLock lock(m_lock);
  m_posture->setProjectionCenter(x, y);
}

bool CMapPostureOperator::getMapCenterLonLat(double& longitude, double& latitude) const {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  // getMapCenter takes the lock itself, so none is taken here, and the conversion runs on local
  // copies after it is released.
  if (!getMapCenter(x, y, z)) return false;
  Pixel20ToLonLat(x, y, true, longitude, latitude);
  return true;
}

bool CMapPostureOperator::screenToLonLat(float x, float y, double& longitude, double& latitude) const {
  if (m_posture == nullptr) return false;
  double wx = 0.0;
  double wy = 0.0;
  {
    // The lock covers just the posture read; the conversion below needs only the two local
    // results.
    qtk::AutoLock lock(m_lock);
    m_posture->screenToWorld(x, y, wx, wy);
  }
  Pixel20ToLonLat(wx, wy, true, longitude, latitude);
  return true;
}

float CMapPostureOperator::getMaxZoomLevel() const {
  // Without a posture the zoom limits fall back to 20 and 3, the same defaults as in
  // MapPostureValues.
  if (m_posture == nullptr) return 20.0f;
  qtk::AutoLock lock(m_lock);
  return m_posture->getMaxZoomLevel();
}

float CMapPostureOperator::getMinZoomLevel() const {
  if (m_posture == nullptr) return 3.0f;
  qtk::AutoLock lock(m_lock);
  return m_posture->getMinZoomLevel();
}

float CMapPostureOperator::getZoomLevel() const {
  if (m_posture == nullptr) return 0.0f;
  qtk::AutoLock lock(m_lock);
  return m_posture->getZoomLevel();
}

float CMapPostureOperator::getRollAngle() const {
  if (m_posture == nullptr) return 0.0f;
  qtk::AutoLock lock(m_lock);
  return m_posture->getMapAngle();
}

float CMapPostureOperator::getYawAngle() const {
  if (m_posture == nullptr) return 0.0f;
  qtk::AutoLock lock(m_lock);
  return m_posture->getYawAngle();
}

float CMapPostureOperator::getPitchAngle() const {
  if (m_posture == nullptr) return 0.0f;
  qtk::AutoLock lock(m_lock);
  return m_posture->getCameraPitch();
}

void CMapPostureOperator::getProjectionCenter(float& x, float& y) const {
  // Zeroed before the null test so the caller gets defined values even without a posture.
  x = 0.0f;
  y = 0.0f;
  if (m_posture == nullptr) return;
  qtk::AutoLock lock(m_lock);
  m_posture->getProjectionCenter(x, y);
}

MapPostureRect CMapPostureOperator::getMovableArea() const {
  if (m_posture == nullptr) return MapPostureRect();
  qtk::AutoLock lock(m_lock);
  // The posture returns a reference, and the result is copied from it before the lock is released.
  return m_posture->getMovableArea();
}

MapPostureRect CMapPostureOperator::getMapBound() const {
  MapPostureRect bound;
  if (m_posture == nullptr) return bound;
  qtk::AutoLock lock(m_lock);
  float w = 0.0f;
  float h = 0.0f;
  m_posture->getScreenSize(w, h);
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;
  m_posture->screenToWorld(0.0, 0.0, x0, y0);
  m_posture->screenToWorld(w, h, x1, y1);
  // Rotation can reverse the two corners, so each pair is sorted. At zoom 19, angle 0, map centre
  // (0, 0) and a 1000 by 800 screen with the default projection centre, the corners are (-1000,
  // -800) and (1000, 800); at 180 degrees they swap, and sorting gives the same rectangle.
  bound.left = x0 < x1 ? x0 : x1;
  bound.right = x0 < x1 ? x1 : x0;
  bound.top = y0 < y1 ? y0 : y1;
  bound.bottom = y0 < y1 ? y1 : y0;
  return bound;
}

bool CMapPostureOperator::getMapCenter(double& x, double& y, double& z) const {
  // On false the output arguments keep whatever the caller put in them.
  if (m_posture == nullptr) return false;
  qtk::AutoLock lock(m_lock);
  return m_posture->getMapCenter(x, y, z);
}

}  // namespace veld
