// The postures a posture facet works on: the view's own posture (not
// owned), the facet's working copy that host reads answer from and host
// writes update at once, and the frame copy the view's logic frame
// processes; the recursive lock that guards both copies and every step of
// the facet that reaches the view's posture; and those steps themselves
// (camera hooks, recalculation) plus the facet's own computed reads.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_modules/base_api/i_map_posture.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace veld {

class IMapView;
class CMapPostureImpl;

class PostureFacetCopies {
 public:
  // `facet` is the facet's address for its log lines; `viewPosture` the
  // view's posture (not owned). Both copies start from the view's posture.
  PostureFacetCopies(const void* facet, IMapView* view, CMapPostureImpl* viewPosture);
  ~PostureFacetCopies();
  PostureFacetCopies(const PostureFacetCopies&) = delete;
  PostureFacetCopies& operator=(const PostureFacetCopies&) = delete;

  qtk::Mutex* lock() const { return m_lock.get(); }
  // The working copy (lock held). It takes a camera of its own once the
  // view's posture has one: the view's camera set may be bound after the
  // facet was made.
  CMapPostureImpl* working() const;
  // The frame copy (lock held).
  CMapPostureImpl* frame() const { return m_framePosture.Get(); }
  // The frame copy takes a camera of its own once the view's posture has
  // one (logic thread, lock held).
  void ensureFrameHasCamera();
  CMapPostureImpl* viewPosture() const { return m_viewPosture; }
  IMapView* view() const { return m_mapView; }
  const void* facet() const { return m_facet; }
  // The facet logs while the view log flag is on (always without a view).
  bool logOn() const;
  int32_t engineId() const;
  // Target takes source's camera set, movable area, screen adapter and
  // posture flags (the forced centred projection of its control cleared).
  static void syncPosture(const CMapPostureImpl* source, CMapPostureImpl* target);

  // The view's posture at once, then the working copy from it.
  void cameraPointHook(double x, double y, bool geographic, int32_t a, int32_t b);
  void cameraHook();
  // The view's posture's recalculate, under the lock.
  void recalculate();

  // Reads the facet computes or copies itself, under the lock.
  float workingZoomLevel() const;
  float calculateMapZoomerGeo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t height,
                              float mapZoomScale) const;
  // The list is copied for the call.
  bool findCrossingEdge(const MapPosturePoint& point, const MapPosturePoint* points, int32_t count,
                        MapPosturePoint& edgeStart, MapPosturePoint& edgeEnd, bool inWorld) const;
  // A copy taken under the lock, kept per calling thread.
  const MapPostureRect& getMovableArea() const;
  // The visible world rectangle of the working copy (left, top, right,
  // bottom); zeros when it cannot be read.
  MapPostureRect getMapBound() const;

 private:
  vitrel::SmartPtr<CMapPostureImpl> newCopy() const;

  const void* const m_facet;
  CMapPostureImpl* m_viewPosture;
  vitrel::SmartPtr<CMapPostureImpl> m_framePosture;
  IMapView* m_mapView;
  mutable vitrel::SmartPtr<CMapPostureImpl> m_workingPosture;
  std::unique_ptr<qtk::Mutex> m_lock;
};

}  // namespace veld
