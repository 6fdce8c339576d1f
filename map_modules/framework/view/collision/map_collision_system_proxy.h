// The collision system proxy of a map view: a camera control of its own, a
// copy of the view's, through which the collision thread projects positions
// to the screen and back. The controller keeps the copy in step with the
// view (syncCamera, logic thread); each pass works on a clone made from the
// copy, so the collision thread never reads the view.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "collision/mediator/collision_view_host.h"
#include "render/base/ref_counted.h"

class CZvMapCameraControl;

namespace veld {
class IMapView;
}  // namespace veld

class MapCollisionSystemProxy : public veld::ViewCollisionSystemProxy {
 public:
  // Clones the current camera control of the view's user parameters; the
  // camera stays null without a view, user parameters or camera control.
  explicit MapCollisionSystemProxy(veld::IMapView* view);
  ~MapCollisionSystemProxy() override;
  MapCollisionSystemProxy(const MapCollisionSystemProxy&) = delete;
  MapCollisionSystemProxy& operator=(const MapCollisionSystemProxy&) = delete;

  // A proxy for the same view with a copy of this one's camera control.
  std::unique_ptr<veld::collision::MapCollisionSystemProxy> clone() const override;
  // Degrees to screen pixels; (-9999999, -9999999) stands for the world
  // origin. Valid when the projected x is above -5000.
  bool lonLatToScreen(double lon, double lat, double altitude, float* sx, float* sy) const override;
  bool screenToLonLat(int32_t x, int32_t y, double* lon, double* lat) const override;
  // In the globe view also refuses points beyond the camera's depth limit.
  bool worldToScreenChecked(double x, double y, double z, float* sx, float* sy) const override;
  bool worldToScreen(double x, double y, double z, float* sx, float* sy) const override;
  bool screenToWorld(int32_t x, int32_t y, double* wx, double* wy) const override;
  // Also reads whether the view shows the globe (boolean engine parameter
  // 55) for the projections of the collision thread. Without a camera
  // control of its own the proxy takes a clone of `source`.
  void syncCamera(float zoomLevel, const CZvMapCameraControl& source) override;
  float cameraScale() const override;
  vitrel::Camera* camera() const override;

  veld::IMapView* getView() const { return m_view; }
  bool isGlobeView() const { return m_globe.load(); }

 private:
  MapCollisionSystemProxy(veld::IMapView* view, vitrel::SmartPtr<CZvMapCameraControl> control, bool globe);
  void adopt(vitrel::SmartPtr<CZvMapCameraControl> control);
  // The camera's projection with the x wrapped around its centre; false
  // behind the eye. Called with the lock held.
  bool projectLocked(double x, double y, double z, bool globe, float* sx, float* sy, float* depth) const;

  veld::IMapView* m_view;
  mutable std::mutex m_mutex;
  vitrel::SmartPtr<CZvMapCameraControl> m_cameraControl;
  vitrel::Camera* m_camera = nullptr;
  std::atomic<bool> m_globe{false};
  // The last converted world position and projected point.
  mutable double m_scratch[3] = {0.0, 0.0, 0.0};
  mutable float m_projectedX = 0.0f;
  mutable int32_t m_projectedY = 0;
};
