// The map camera control of a map view: turns the view's posture (centre,
// zoom level, pitch, rotation, projection centre, viewport) into the render
// engine's camera. It owns two map-core cameras of which one is current,
// keeps the posture values in its parameter block, derives scale, field of
// view, pitch limit, camera distance, near and far planes, the far horizon
// point, the sky row and the visible map bounds from the per-level tables of
// the view's engine parameters, and rebuilds the render camera's matrices.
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
#include "render/math/math.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class StateMachine;
}  // namespace vitrel

// World width in level-20 units and the largest centre coordinate.
inline constexpr double kCamWorldSize = 268435456.0;
inline constexpr double kCamWorldMax = 268435455.0;
inline constexpr double kCamEarthRadius = 6378137.0;

// A rectangle in world units (left, top, right, bottom).
struct CamWorldRect {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

// Four world corners (x, y) of a visible area.
struct CamCorners {
  double x[4] = {0.0, 0.0, 0.0, 0.0};
  double y[4] = {0.0, 0.0, 0.0, 0.0};
};

// A screen rectangle in pixels: origin and size.
struct CamScreenRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// An int16 viewport (left, top, width, height).
struct CamViewport {
  int16_t left = 0;
  int16_t top = 0;
  int16_t width = 1;
  int16_t height = 1;
};

// Per orientation (0 landscape, 1 portrait): the sky-row pitch limits of
// levels 14.. (landscape) or 15.. (portrait) and the values they were built
// for.
struct CamPitchCache {
  static constexpr int32_t kEntries = 20;
  float ny = -1.0f;
  int32_t navigationClass = -1;  // 1 when kIntStateMapState was a navigation state, 0 else
  uint64_t tableToken = 0;
  float fov[kEntries];
  float pitch[kEntries];
  CamPitchCache() { reset(); }
  void reset() {
    for (int32_t i = 0; i < kEntries; ++i) {
      fov[i] = -1.0f;
      pitch[i] = -1.0f;
    }
  }
};

// The posture values of a control and what it derives from them.
struct CameraControlParam {
  // zoom
  float zoomLevel = 1.0f;
  float previousZoomLevel = 1.0f;
  float logicalZoomScale = 1.0f;  // device scale x map zoom scale
  float pixelsPerUnit = 1.0f;     // screen pixels per world unit at zoomLevel
  float pixelUnit = 1.0f;         // world units per pixel at the projection-centre row
  // centre: world, geographic (degrees, metres), earth-centred (metres)
  vitrel::Vector3d center{0, 0, 0};
  vitrel::Vector3d centerLonLat{0, 0, 0};
  vitrel::Vector3d centerEcef{0, 0, 0};
  // screen
  CamViewport viewport;        // pixel viewport
  CamViewport groundViewport;  // its top lowered to the sky row
  CamViewport scaledViewport;
  int32_t windowWidth = 0;
  int32_t windowHeight = 0;
  uint32_t scaledWindowWidth = 0;
  uint32_t scaledWindowHeight = 0;
  // projection centre: fraction of the width from the left, of the height
  // from the bottom
  float nx = 0.5f;
  float ny = 0.5f;
  // naked-eye horizontal offsets of the left and right eye
  float nakeEyeLeftOffset = -0.016f;
  float nakeEyeRightOffset = 0.016f;
  // angles
  float aspectRatio = 1.0f;
  float fieldOfView = 45.0f;
  float pitch = 0.0f;
  float rollAngle = 0.0f;
  // distances
  double farDistance = 1.0;
  double horizonDistance = 1.0;
  double cameraDistance = 0.0;
  // far point (world)
  vitrel::Vector3d farPoint{0, 0, 0};
  // sky
  float skyPointX = 0.0f;
  float computedSkyHeight = 0.0f;  // pixels from the top
  float winSkyHeight = -1.0f;      // host-set sky height, -1 none
  // flags
  bool skyVisible = false;
  bool highPitch = false;
  bool forceCentredProjection = false;
  bool dynamicScale = false;
  // planes
  double nearPlane = 0.0;
  double farPlane = 0.0;
  // naked-eye state
  bool nakeEyeEnabled = false;
  int32_t nakeEyeState = 0;  // 0 off, 1 left eye, other > 0 right eye
  int32_t nakeEyeParam = 2;
  // tilt overshoot: maximum pitch x 1.02 while set
  bool tiltOvershoot = false;
  // limits
  int8_t maxZoomLevel = 20;
  int8_t minZoomLevel = 3;
  // read by label and overlay culling through the posture
  float heightThreshold = 1.0f;
};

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
  virtual float getPitchForSkyRow(float startPitch, float level);
  // Clamps the zoom, keeps the centre inside the world, sets the target.
  virtual void setCenter(const vitrel::Vector3d& point, float zoom);
  virtual void setZoomLevel(float level);
  virtual void setPitch(float angle);
  virtual void setRollAngle(float angle);
  virtual void setAspectRatio(float ratio);
  virtual void onGestureBegin() {}
  virtual void onGestureEnd() {}
  virtual void lonLatToP20(double lon, double lat, double& x, double& y) const;
  virtual void p20ToLonLat(double x, double y, double& lon, double& lat) const;
  // The centre that keeps the world point under the screen anchor (ax, ay)
  // in place when the zoom (or rotation) changes; `centre` unchanged when
  // ax <= 0 and ay <= 0.
  virtual vitrel::Vector3d zoomAroundScreenPoint(const vitrel::Vector3d& centre, float level, float ax, float ay);
  virtual vitrel::Vector3d rotateAroundScreenPoint(const vitrel::Vector3d& centre, float angle, float ax,
                                                   float ay);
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
  // Zoom at which the world rectangle fits w x h pixels at `scale`.
  float CalculateMapZoomerGeo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w, int32_t h, float scale);
  // Zoom that fits a world rectangle into a screen rectangle (flag 1 the
  // larger ratio, 2 the smaller, 3 weighted, other the mean).
  float GetZoomInRect(const CamWorldRect& viewRect, const CamWorldRect& mapRect, int32_t flag);
  // Zoom at which the world point lies on the top row of the screen rect.
  float GetZoomInRect(const CamWorldRect& viewRect, int32_t pointX, int32_t pointY);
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
  const float* getBoundFactors() const { return m_boundFactors; }
  // Screen row of the far point at the maximum zoom with that level's
  // built-in pitch limit.
  float getSkyRowAtMaxZoom() const;
  // Screen offsets of the two world points of kValueStateScreenPoints; false
  // (zeros) when it does not hold them.
  bool getValue1ScreenRect(float out[4]);

  // Level tables.
  // World units per pixel at an integer level (kValueStateLevelScales or the
  // built-in scale).
  double unitsPerPixel(int32_t level) const;
  // Interpolated units per pixel at a fractional level and scale.
  double unitsPerPixelAt(float level, float scale) const;
  // Fractional zoom at which one pixel covers `units` at `scale`, clamped to
  // the zoom limits.
  float zoomForUnitsPerPixel(double units, float scale) const;

  // Takes the other control's parameter block (posture values, screen,
  // limits, flags) as it is.
  void copyParamFrom(const CZvMapCameraControl& other);
  // fieldOfView := the table value at the render camera's zoom.
  void refreshFieldOfView();
  // fieldOfView := the table value at zoomLevel (also on the render camera),
  // nothing else.
  void updateFieldOfView();
  // Previous zoom level of the parameter block and the render camera.
  void setPreviousZoomLevel(float level);
  // Geographic form of the centre (degrees, metres) as given.
  void setCenterLonLat(const vitrel::Vector3d& lonLat) { m_param.centerLonLat = lonLat; }

  // Posture values.
  const CameraControlParam& param() const { return m_param; }
  float getZoomLevel() const { return m_param.zoomLevel; }
  float getPitch() const { return m_param.pitch; }
  float getRollAngle() const { return m_param.rollAngle; }
  const vitrel::Vector3d& getCenter() const { return m_param.center; }
  const vitrel::Vector3d& getCenterLonLat() const { return m_param.centerLonLat; }
  const vitrel::Vector3d& getCenterEcef() const { return m_param.centerEcef; }
  float getFieldOfView() const { return m_param.fieldOfView; }
  double getCameraDistance() const { return m_param.cameraDistance; }
  float getLogicalZoomScale() const { return m_param.logicalZoomScale; }
  int32_t getMaxZoomLevel() const { return m_param.maxZoomLevel; }
  int32_t getMinZoomLevel() const { return m_param.minZoomLevel; }
  float getWinSkyHeight() const { return m_param.winSkyHeight; }
  float getComputedSkyHeight() const { return m_param.computedSkyHeight; }
  bool isSkyVisible() const { return m_param.skyVisible; }
  bool isHighPitch() const { return m_param.highPitch; }
  const vitrel::Vector3d& getFarPoint() const { return m_param.farPoint; }
  float getHeightThreshold() const { return m_param.heightThreshold; }
  void setHeightThreshold(float value) { m_param.heightThreshold = value; }
  void getProjectionCenter(float& nx, float& ny) const {
    nx = m_param.nx;
    ny = m_param.ny;
  }
  // Fractions (x from the left, y from the bottom).
  void setProjectionCenter(float nx, float ny);
  const CamViewport& getViewport() const { return m_param.viewport; }
  const CamViewport& getGroundViewport() const { return m_param.groundViewport; }
  int32_t getWindowWidth() const { return m_param.windowWidth; }
  int32_t getWindowHeight() const { return m_param.windowHeight; }
  // World rectangle and corners of a bound variant: screen type 3 or 6,
  // 5, or any other.
  const CamWorldRect& getViewBound(int32_t screenType) const;
  const CamCorners& getViewCorners(int32_t screenType) const;
  // The four bound variants and the corner rays (near, far, middle) of the
  // last updateViewBounds.
  const CamWorldRect& getBoundVariant(int32_t index) const { return m_bounds[index & 3]; }
  const vitrel::Vector3d* getCornerRays() const { return m_cornerRays; }
  // A bound variant in degrees: left/right the west/east longitude,
  // top/bottom the north/south latitude.
  const CamWorldRect& getBoundVariantLonLat(int32_t index) const { return m_boundsLonLat[index & 3]; }
  // A private copy made by cloneControl (a what-if computation).
  bool isDetachedCopy() const { return m_detachedCopy; }

  bool isForceCentredProjection() const { return m_param.forceCentredProjection; }
  void setForceCentredProjection(bool on) { m_param.forceCentredProjection = on; }
  bool isDynamicScale() const { return m_param.dynamicScale; }
  void setDynamicScale(bool on) { m_param.dynamicScale = on; }
  bool isTiltOvershoot() const { return m_param.tiltOvershoot; }
  void setTiltOvershoot(bool on) { m_param.tiltOvershoot = on; }
  void setNakeEyeEnabled(bool on) { m_param.nakeEyeEnabled = on; }
  void setNakeEyeState(int32_t state, int32_t param) {
    m_param.nakeEyeState = state;
    m_param.nakeEyeParam = param;
  }
  void setNakeEyeOffsets(float left, float right) {
    m_param.nakeEyeLeftOffset = left;
    m_param.nakeEyeRightOffset = right;
  }
  bool isFarFromEye() const { return m_farFromEye; }
  void setFarFromEye(bool on) { m_farFromEye = on; }

  vitrel::Framework* getFramework() const { return m_framework; }
  // The current render camera (null before bindFramework).
  maco::MapCoreCamera* getRenderCamera() const { return m_cameras[m_cameraIndex].Get(); }
  // Copies of the render camera's matrices from the last updateMatrices.
  const vitrel::Matrix4x4f& getViewMatrix() const { return m_view; }
  const vitrel::Matrix4x4f& getProjectionMatrix() const { return m_proj; }
  const vitrel::Matrix4x4f& getViewProjMatrix() const { return m_viewProj; }
  const vitrel::Matrix4x4f& getInvViewProjMatrix() const { return m_invViewProj; }
  const CamPitchCache& getPitchCache(int32_t portrait) const { return m_pitchCache[portrait ? 1 : 0]; }
  // Level-table token: changes whenever the framework's per-level tables
  // are replaced (kept by the control for the pitch cache).
  uint64_t getLevelTableToken() const;

  // Coordinate forms of a world point.
  static vitrel::Vector3d WorldToLonLat(const vitrel::Vector3d& world);
  static vitrel::Vector3d LonLatToEcef(const vitrel::Vector3d& lonLat);
  static vitrel::Vector3d EcefToLonLat(const vitrel::Vector3d& ecef);
  static vitrel::Vector3d LonLatToWorld(const vitrel::Vector3d& lonLat);

 protected:
  // The first step of setCenter: `zoom`, kept within the zoom limits, goes
  // to the render camera and the parameters. Returns `point` with each axis
  // that is not finite taken from the current centre.
  vitrel::Vector3d takeZoomAndCenter(const vitrel::Vector3d& point, float zoom);
  // A new control of this kind (unbound).
  virtual CZvMapCameraControl* createSameKind() const;
  // Landscape when the viewport is wider than tall.
  bool isLandscape() const { return m_param.viewport.width > m_param.viewport.height; }
  // Column `column` of a per-level table at level clamp(level); 0 when
  // missing or short.
  float tableEntry(int32_t valueId, int32_t level, int32_t column) const;
  float interpolatedTable(int32_t valueId, float level, int32_t column) const;
  // Pitch limit of one integer level without the sky-row rule: the table
  // when kIntStatePitchMode is 2 or the level >= 16, else the projection-centre
  // rule.
  float builtInPitchLimit(int32_t level) const;
  // Pitch limit of one integer level with the sky-row cache.
  float pitchLimitOfLevel(int32_t level);
  float pitchThreshold() const { return (m_param.ny + 0.25f) / 0.75f * 40.0f; }
  // The horizontal unit direction from the render camera's eye to its target
  // (unnormalised when the camera looks straight down).
  vitrel::Vector3d viewDirectionOnGround();
  // The far point of the live view: the table's far point, moved ahead to
  // where a flat camera's far plane meets the ground when it falls short of
  // that. The sky row, the far plane and the ground viewport follow it.
  vitrel::Vector3d computeVisibleFarPoint();
  vitrel::StateMachine* stateMachine() const;
  // Pushes viewport, field of view and aspect into the render camera.
  void pushScreenToCamera();
  void copyMatricesFromCamera();
  // Projects a screen point onto the plane z = groundZ (world); false when
  // the ray misses it.
  bool groundPoint(float sx, float sy, double groundZ, vitrel::Vector3d& out);
  vitrel::Vector3d aroundScreenPoint(const vitrel::Vector3d& centre, float value, float ax, float ay, bool zoom);

  CameraControlParam m_param;
  vitrel::Framework* m_framework = nullptr;
  vitrel::SmartPtr<maco::MapCoreCamera> m_cameras[2];
  int32_t m_cameraIndex = 0;
  CamWorldRect m_bounds[4];
  CamCorners m_corners[4];
  CamWorldRect m_boundsLonLat[4];
  // Per corner: points at the heights -100 and 3000 and their average.
  vitrel::Vector3d m_cornerRays[12];
  vitrel::Matrix4x4f m_view;
  vitrel::Matrix4x4f m_proj;
  vitrel::Matrix4x4f m_viewProj;
  vitrel::Matrix4x4f m_invViewProj;
  float m_boundFactors[4] = {1.0f, 1.8f, 1.3f, 1.3f};
  CamPitchCache m_pitchCache[2];
  bool m_farFromEye = true;
  bool m_detachedCopy = false;
};
