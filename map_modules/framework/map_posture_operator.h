// The posture facet of a map view (facet id 16): the view's current posture
// behind a lock, read from any thread and replaced once per logic frame. The
// logic frame takes a working copy (cloneMapPostureInner), applies its
// messages, gestures and animations to the copy and hands it back
// (updatePostureInner).
#pragma once

#include <stdint.h>

#include "map_modules/business/interface_base.h"
#include "map_modules/framework/map_posture_impl.h"
#include "qtk/lock.h"

namespace veld {

class CMapView;
struct MapViewportParam;

inline constexpr int32_t kFacetIdPosture = 16;

class CMapPostureOperator : public IInterfaceBase {
 public:
  // `posture` is the view's posture (not owned).
  CMapPostureOperator(CMapView* view, CMapPostureImpl* posture);
  ~CMapPostureOperator() override;

  int32_t getInterfaceId() const override { return kFacetIdPosture; }

  CMapView* getView() const { return m_view; }
  // The view's current posture (operation 3).
  CMapPostureImpl* getMapPosture() const { return m_posture; }

  // Logic thread: the working copy of the current posture for this frame.
  CMapPostureImpl* cloneMapPostureInner();
  // Logic thread: takes the processed posture as the current one.
  void updatePostureInner(const CMapPostureImpl* posture);

  // Sets the viewport of the posture (screen size from its width and height;
  // `scale` is the viewport scale, kept for later reads).
  void setViewport(const MapViewportParam* viewport, float scale);
  float getViewportScale() const;
  void setPitchAngle(float pitch);
  // Operation 34.
  void setProjectionCenter(float x, float y);

  // Reads of the current posture (any thread).
  bool getMapCenterLonLat(double& longitude, double& latitude) const;
  // Window point (pixels) to longitude and latitude in degrees.
  bool screenToLonLat(float x, float y, double& longitude, double& latitude) const;
  float getMaxZoomLevel() const;
  float getMinZoomLevel() const;
  float getZoomLevel() const;
  float getRollAngle() const;
  float getYawAngle() const;
  float getPitchAngle() const;
  void getProjectionCenter(float& x, float& y) const;
  MapPostureRect getMovableArea() const;
  // The world rectangle the screen covers at the current zoom (no pitch).
  MapPostureRect getMapBound() const;
  bool getMapCenter(double& x, double& y, double& z) const;

 private:
  CMapView* m_view;
  CMapPostureImpl* m_posture;
  CMapPostureImpl m_working;
  float m_viewportScale = 1.0f;
  mutable qtk::Mutex m_lock;
};

}  // namespace veld
