// The map camera control of a map view: turns the view's posture (centre,
// zoom level, pitch, rotation, projection centre, viewport) into the render
// engine's camera. It owns two map-core cameras of which one is current,
// keeps the posture values in its parameter block, derives scale, field of
// view, pitch limit, camera distance, near and far planes, the far horizon
// point, the sky row and the visible map bounds from the per-level tables of
// the view's engine parameters, and rebuilds the render camera's matrices.
//
// The control's operations are its interface; the work is done by its parts:
// the level tables and framework link (zv_camera_level_tables.h), the pitch
// limits with the sky-row cache (zv_camera_pitch_limits.h), the per-frame
// derivation steps (zv_camera_pose_steps.h), the screen side
// (zv_camera_screen_space.h), the visible bounds (zv_camera_view_bounds.h),
// the matrix copies (zv_camera_view_matrices.h) and the zoom rules
// (zv_camera_zoom_fitting.h).
//
// World coordinates are level-20 units (the world is 2^28 units wide, y
// grows southwards); angles are degrees; pixels are viewport pixels. Camera
// operations never request a frame; they only mark the render camera
// changed. A control is used by one thread at a time (the view's logic
// thread, or the owner of a private clone).
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/camera/map_core_camera.h"
#include "map_modules/camera/zv_camera_geo.h"
#include "map_modules/camera/zv_camera_level_tables.h"
#include "map_modules/camera/zv_camera_pitch_limits.h"
#include "map_modules/camera/zv_camera_types.h"
#include "map_modules/camera/zv_camera_view_bounds.h"
#include "map_modules/camera/zv_camera_view_matrices.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

class CZvMapCameraControl : public vitrel::RefCounted {
 public:
  CZvMapCameraControl();
  ~CZvMapCameraControl() override;
  CZvMapCameraControl(const CZvMapCameraControl&) = delete;
  CZvMapCameraControl& operator=(const CZvMapCameraControl&) = delete;

  // Hands view and projection centre to the render camera.
  virtual void Update(CameraControlParam& param);
  // A new control of the same kind bound to the same framework with this
  // one's state (the caller holds the creation reference).
  virtual CZvMapCameraControl* cloneControl() const;
  // Copies parameter block, bounds, matrices, limits, framework and render
  // camera state; resets a pitch cache built for another level table or
  // navigation class.
  virtual void copyFrom(const CZvMapCameraControl& other);
  // Creates the two render cameras and makes the first current.
  virtual void bindFramework(vitrel::Framework* framework);
  // applyZoomLimits, updateDistance, updateFarPoint, updateMatrices(with
  // high pitch), updateSky, updateViewBounds, then the map-core updates.
  virtual void recalculate();
  // Re-applies the centre at the current zoom, then distance, matrices
  // (without far point) and view bounds.
  virtual void refresh();
  virtual void applyZoomLimits();
  virtual void updateDistance();
  virtual void updateFarPoint();
  virtual void updateMatrices(bool withFar);
  virtual void updateSky();
  virtual void updateViewBounds(float skyRow);
  // 1 / unitsPerPixelAt(render camera zoom).
  virtual float getPixelsPerUnit() const;
  virtual float getPixelsPerUnitAtLevel(float level) const;
  virtual float getMaxPitchAtLevel(float level);
  virtual float getFieldOfViewAtLevel(float level) const;
  virtual double getFarValueAtLevel(float level) const;
  // The level table's far point, ahead of the target by the far value less
  // the ground behind it under the bottom screen edge (behind the target for
  // a short far value); the pitch limits are measured with it.
  virtual vitrel::Vector3d computeFarPoint();
  virtual void setNearFar(double far);
  // Clamps the zoom, keeps the centre inside the world, sets the target.
  virtual void setCenter(const vitrel::Vector3d& point, float zoom);
  virtual void setZoomLevel(float level);
  virtual void setPitch(float angle);
  virtual void setRollAngle(float angle);
  virtual void setAspectRatio(float ratio);
  virtual void onGestureBegin() {}
  virtual void onGestureEnd() {}
  // The centre that keeps the world point under the screen anchor (ax, ay)
  // in place when the zoom (or rotation) changes; `centre` unchanged when
  // ax <= 0 and ay <= 0.
  virtual vitrel::Vector3d zoomAroundScreenPoint(const vitrel::Vector3d& centre, float level, float ax, float ay);
  virtual vitrel::Vector3d rotateAroundScreenPoint(const vitrel::Vector3d& centre, float angle, float ax, float ay);
  // World rectangle (and its four corners) covering a screen rectangle.
  virtual CamWorldRect getBoundOfScreenRect(const CamScreenRect& rect, CamCorners* corners);
  // setCenter(render camera target, render camera zoom).
  virtual void reapplyCenter();
  virtual void setTarget(double x, double y, double z);
  virtual vitrel::Vector3d getTarget() const;
  virtual void SetMaxZoomLevel(float level);
  virtual void SetMinZoomLevel(float level);
  virtual void setMaxMinZoomLevel(float maxLevel, float minLevel);
  // World units per pixel along a screen row.
  virtual double getUnitsPerPixelAtRow(float row);
  // Screen point to world (false: no ground under the point; `out`
  // unchanged) and world to screen (false: behind the eye), both in double
  // precision.
  virtual bool screenToWorld(float sx, float sy, vitrel::Vector3d& out);
  virtual bool worldToScreen(const vitrel::Vector3d& world, vitrel::Vector3f& out);
  // Box test against the view (globe only; the map control answers false).
  virtual bool boxInView(int32_t mode, const vitrel::Vector3d& boxMin, const vitrel::Vector3d& boxMax) const;

  // --- non-virtual operations -------------------------------------------

  // logicalZoomScale := scale (also on the render camera).
  void SetScreenLogicalScale(float scale);
  // Host sky height: false (and none) outside [0, window height).
  bool SetWinSkyHight(float height);
  // Window size and its scaled form.
  void setWindowSize(int32_t width, int32_t height, float scale);
  // Pixel viewport (0, 0, width, height) and scaled viewport.
  void setViewport(int32_t left, int32_t top, int32_t width, int32_t height, float scale);
  // (left, top, right, bottom) of the render camera's viewport.
  CamWorldRect GetViewportRect() const;
  // Switches the current render camera (0 or 1), carrying its state.
  void selectRenderCamera(int32_t index);
  int32_t getRenderCameraIndex() const { return m_cameraIndex; }
  // The first up to four values become the bound factors (a first factor of
  // 0 becomes 1).
  void setBoundFactors(const std::vector<float>& factors);

  // Interpolated units per pixel at a fractional level and scale.
  double unitsPerPixelAt(float level, float scale) const;

  // The parameter block: posture values (read), and the same for the
  // setters of the posture, the camera set and the trial computations,
  // which write its fields directly (the next recalculation takes them).
  const CameraControlParam& param() const { return m_param; }
  CameraControlParam& mutableParam() { return m_param; }
  vitrel::Framework* getFramework() const { return m_tables.framework(); }
  // The level tables: units per pixel by level and their inverse; the zoom
  // fitting, screen space and pitch limits read them with the control.
  const CamLevelTables& levelTables() const { return m_tables; }
  // The current render camera.
  maco::MapCoreCamera* getRenderCamera() const { return m_cameras[m_cameraIndex].Get(); }
  // What the last recalculation derived: the visible bounds and corner
  // rays, the matrix copies; and the sky-row pitch caches.
  const CamViewBounds& viewBounds() const { return m_bounds; }
  const CamViewMatrices& matrices() const { return m_matrices; }
  const CamPitchLimits& pitchLimits() const { return m_pitchLimits; }
  // A private copy made by cloneControl (a what-if computation).
  bool isDetachedCopy() const { return m_detachedCopy; }

 protected:
  // A new control of this kind (unbound).
  virtual CZvMapCameraControl* createSameKind() const;

  CameraControlParam m_param;
  // The view framework (engine parameters, camera registry) and its tables.
  CamLevelTables m_tables;
  vitrel::SmartPtr<maco::MapCoreCamera> m_cameras[2];
  int32_t m_cameraIndex = 0;
  CamViewBounds m_bounds;
  CamViewMatrices m_matrices;
  CamPitchLimits m_pitchLimits;
  bool m_detachedCopy = false;
};
