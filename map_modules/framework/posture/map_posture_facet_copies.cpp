/*
 * Keeps a working copy and a frame copy beside the view's posture and moves state between them
 * under one lock. newCopy makes a posture with or without a camera set, and syncPosture then
 * carries the rest of the state across, in whichever direction the caller names. The hooks change
 * the view's posture first, recalculate it and only then sync the working copy. The reads answer
 * from working(), which may swap in a new copy on the way, so its result is fetched anew per call
 * rather than kept.
 */
#include "map_modules/framework/posture/map_posture_facet_copies.h"

#include <math.h>

#include <algorithm>
#include <vector>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/framework/posture/map_posture_impl.h"

namespace veld {

namespace {

bool PostureHasCamera(const CMapPostureImpl* posture) {
  return posture != nullptr && posture->state().camera() != nullptr;
}

}  // namespace

// The initialiser list sets the view and its posture before the body runs, because newCopy reads
// both. The lock is created last: nothing here takes it, as no other thread can reach the object
// yet. With a null view posture both syncs return at once and the copies stay detached.
PostureFacetCopies::PostureFacetCopies(const void* facet, IMapView* view, CMapPostureImpl* viewPosture)
    : m_facet(facet), m_viewPosture(viewPosture), m_mapView(view) {
  m_workingPosture = newCopy();
  m_framePosture = newCopy();
  syncPosture(m_viewPosture, working());
  syncPosture(m_viewPosture, m_framePosture.Get());
  m_lock = std::make_unique<qtk::Mutex>();
}

PostureFacetCopies::~PostureFacetCopies() {
  m_workingPosture = nullptr;
  m_framePosture = nullptr;
  m_lock.reset();
}

// Clones the camera set when the view's posture has one, else makes a posture flagged as detached.
// The other state still has to come from syncPosture or copyFrom.
vitrel::SmartPtr<CMapPostureImpl> PostureFacetCopies::newCopy() const {
  if (m_viewPosture != nullptr && m_viewPosture->state().cameraSet != nullptr) {
    return vitrel::MakeSmart<CMapPostureImpl>(m_mapView, m_viewPosture->state().cloneCameraSet());
  }
  return vitrel::MakeSmart<CMapPostureImpl>(m_mapView, kPostureFlagDetached);
}

// Const, yet it may replace the mutable working copy: this happens while the copy lacks a camera
// and the view's posture has one. The replacement is synced at once, and a pointer from an earlier
// call may then no longer be valid.
CMapPostureImpl* PostureFacetCopies::working() const {
  if (!PostureHasCamera(m_workingPosture.Get()) && PostureHasCamera(m_viewPosture)) {
    m_workingPosture = newCopy();
    syncPosture(m_viewPosture, m_workingPosture.Get());
  }
  return m_workingPosture.Get();
}

// Unlike working(), this does not sync the new copy; cloneMapPostureInner fills the frame copy
// right after the call.
void PostureFacetCopies::ensureFrameHasCamera() {
  if (!PostureHasCamera(m_framePosture.Get()) && PostureHasCamera(m_viewPosture)) {
    m_framePosture = newCopy();
  }
}

bool PostureFacetCopies::logOn() const { return m_mapView == nullptr || m_mapView->getViewLogFlag(); }

int32_t PostureFacetCopies::engineId() const { return m_mapView != nullptr ? m_mapView->getEngineId() : 0; }

// Takes no lock itself. It runs both ways: from the view to a copy, and from a processed frame to
// the view.
void PostureFacetCopies::syncPosture(const CMapPostureImpl* source, CMapPostureImpl* target) {
  if (source == nullptr || target == nullptr) return;
  // The state copy takes the camera set, movable area, screen adapter and
  // scene type; the adapter and the option word also go through the
  // posture's interface, which the view's posture answers.
  target->state().copyFrom(&source->state(), false);
  target->setMapScreenAdapterParam(*source->getMapScreenAdapterParam());
  target->setPostureFlags(source->getPostureFlags());
}

// ---------------------------------------------------------------------------
// The view's posture at once

void PostureFacetCopies::cameraPointHook(double x, double y, bool geographic, int32_t a, int32_t b) {
  // Held over all three steps, so no other holder of the lock sees the view changed and the
  // working copy stale. recalculate() locks again, which relies on the mutex being recursive.
  qtk::AutoLock lock(m_lock.get());
  if (m_viewPosture == nullptr) return;
  m_viewPosture->cameraPointHook(x, y, geographic, a, b);
  recalculate();
  syncPosture(m_viewPosture, working());
}

void PostureFacetCopies::cameraHook() {
  qtk::AutoLock lock(m_lock.get());
  if (m_viewPosture == nullptr) return;
  m_viewPosture->cameraHook();
  recalculate();
  syncPosture(m_viewPosture, working());
}

void PostureFacetCopies::recalculate() {
  qtk::AutoLock lock(m_lock.get());
  if (m_viewPosture != nullptr) m_viewPosture->recalculate();
}

// ---------------------------------------------------------------------------
// The facet's own reads

float PostureFacetCopies::workingZoomLevel() const {
  qtk::AutoLock lock(m_lock.get());
  return working()->getZoomLevel();
}

// Finds the zoom level at which the box between two points fits the scaled window. With a maximum
// level of 20, a 1000 x 500 window at scale 1 and a box of 4000 x 1000, the spans per pixel are 4
// and 2, the axis levels 18 and 19, and the result 18.
float PostureFacetCopies::calculateMapZoomerGeo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                                                int32_t height, float mapZoomScale) const {
  qtk::AutoLock lock(m_lock.get());
  const float current = working()->getZoomLevel();
  const int32_t w = static_cast<int32_t>(static_cast<float>(width) * mapZoomScale);
  const int32_t h = static_cast<int32_t>(static_cast<float>(height) * mapZoomScale);
  // A window that truncates to zero pixels or two equal points give nothing to fit, so the current
  // zoom is returned.
  if (w == 0 || h == 0 || (x1 == x2 && y1 == y2)) return current;
  const float maxLevel = working()->getMaxZoomLevel();
  const float minLevel = working()->getMinZoomLevel();
  const float spanY = fabsf(static_cast<float>(y2) - static_cast<float>(y1)) / static_cast<float>(h);
  const float spanX = fabsf(static_cast<float>(x2) - static_cast<float>(x1)) / static_cast<float>(w);
  // A span of 0 gives an infinite level on its axis.
  const float zy = maxLevel - logf(spanY) / 0.693147f;
  // Dividing by 0.693147 (ln 2) makes the logarithm base 2: doubling the span per pixel costs one
  // level.
  const float zx = maxLevel - logf(spanX) / 0.693147f;
  // The smaller level fits both axes; an infinite level from a zero span loses to the finite one.
  float z = std::min(zx, zy);
  z = std::max(z, minLevel);
  z = std::min(z, maxLevel);
  // Rounds to one decimal: 17.26 becomes 173.1, is cut to 173 and returned as 17.3.
  return static_cast<float>(static_cast<int32_t>(z * 10.0f + 0.5f)) / 10.0f;
}

bool PostureFacetCopies::findCrossingEdge(const MapPosturePoint& point, const MapPosturePoint* points, int32_t count,
                                          MapPosturePoint& edgeStart, MapPosturePoint& edgeEnd, bool inWorld) const {
  std::vector<MapPosturePoint> copy;
  // A null list or a count of zero or less leaves the vector empty, which is passed on as null
  // with count 0.
  if (points != nullptr && count > 0) copy.assign(points, points + count);
  qtk::AutoLock lock(m_lock.get());
  return working()->findCrossingEdge(point, copy.empty() ? nullptr : copy.data(), static_cast<int32_t>(copy.size()),
                                     edgeStart, edgeEnd, inWorld);
}

// The returned reference points to a per-thread variable shared by all objects of this class, so
// the next call on the same thread overwrites it. Copy the rectangle to keep it.
const MapPostureRect& PostureFacetCopies::getMovableArea() const {
  thread_local MapPostureRect area;
  qtk::AutoLock lock(m_lock.get());
  area = working()->getMovableArea();
  return area;
}

MapPostureRect PostureFacetCopies::getMapBound() const {
  MapPostureRect bound;
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
  qtk::AutoLock lock(m_lock.get());
  // The posture reports an origin and a size, turned into edges below: x 100 and width 400 give
  // left 100 and right 500.
  if (!working()->getMapBound(x, y, w, h, true)) return bound;
  bound.left = x;
  bound.top = y;
  bound.right = x + w;
  bound.bottom = y + h;
  return bound;
}

}  // namespace veld
