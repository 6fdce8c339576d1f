// The map-core render camera: a render camera whose pose is kept by its
// orbit positioner (target and eye in double precision, the target being the
// camera's local origin), with the map values the camera controls hand to
// the render engine (zoom levels, pixel unit, logical zoom scale, window
// sizes, scaled viewport), three view pyramids that cull tile boxes, a
// frustum record at a chosen distance, and a world-to-local conversion that
// wraps around the world. Every map-value setter stores only a change of
// more than 1e-8 and then marks the projection and matrices changed, so the
// matrices are rebuilt only when something moved.
//
// World units: x east, y south, z up; the world is 2^28 units wide.
#pragma once

#include <stdint.h>

#include "map_base/core/camera/view_pyramid.h"
#include "render/base/ref_counted.h"
#include "render/math/camera.h"
#include "render/math/camera_positioner.h"
#include "render/math/math.h"

namespace maco {

// Built-in map-core scale table: the units value of level 0..22 (7 for any
// other level).
int32_t ScaleValueOfLevel(int32_t level);

// Zoom level 1..21 whose scale-table value is the smallest one still above
// `units` (21 when `units` lies below every value of levels 1..21).
int32_t LevelForScaleValue(double units);

// Width of the world in world units, and half of it.
inline constexpr double kWorldWidthUnits = 268435456.0;
inline constexpr double kHalfWorldWidthUnits = 134217728.0;

class MapCoreCamera : public vitrel::Camera {
 public:
  // Left-handed camera (world x east, y south, z up) at target (0, 0, 0),
  // looking straight down from distance 1, with its orbit positioner
  // installed as the camera's positioner.
  MapCoreCamera();
  ~MapCoreCamera() override;
  MapCoreCamera(const MapCoreCamera&) = delete;
  MapCoreCamera& operator=(const MapCoreCamera&) = delete;

  // A new camera made by CopyFrom of this one.
  vitrel::SmartPtr<MapCoreCamera> Clone() const;
  // Copies the render camera state and, from another map-core camera, its
  // pose (eye, target, angles, distance, far value, matrix), map values,
  // pyramids with their boxes and frustum record.
  void CopyFrom(const vitrel::Camera& other) override;

  // The camera's local origin: its target.
  vitrel::Vector3d GetOrigin() const override { return positioner_->GetTarget(); }
  // (x - target x, y - target y, z), the first value wrapped into
  // [-2^27, 2^27) so that every world copy comes out beside the target.
  vitrel::Vector3f WorldToLocal(double x, double y, double z) const override;

  // Moves the target; the eye keeps its offset along the view direction.
  void SetTargetPoint(const vitrel::Vector3d& point);
  const vitrel::Vector3d& GetTargetPoint() const { return positioner_->GetTarget(); }
  const vitrel::Vector3d& GetEyeWorld() const { return positioner_->GetEye(); }
  const vitrel::Vector3f& GetUpVector() const { return up_vector_; }
  // Eye-to-target distance.
  float GetCameraDistance() const { return positioner_->GetDistance(); }
  const vitrel::CameraPositioner& GetPositioner() const { return *positioner_; }

  // Places the eye at `distance` around the current target: compass heading
  // `rotation` (degrees clockwise from north), tilted `pitch` degrees from
  // straight down, `middle` radians about the view's own axis (0 from the map
  // camera control). The positioner keeps the orbit angles
  // ((90 - pitch) pi/180, middle, rotation pi/180).
  void SetOrbit(float rotation, float pitch, float middle, float distance);
  // The same, also storing the positioner's far value (the camera control
  // passes the negated distance), from which the pyramids are built.
  void SetOrbit(float rotation, float pitch, float middle, float farValue, float distance);
  // Orbit angles back in degrees: the rotation and the pitch given to
  // SetOrbit, and the middle angle.
  float GetOrbitRotationDegrees() const;
  float GetOrbitPitchDegrees() const;
  float GetOrbitMiddleDegrees() const;
  // Places the eye at `distance` from an earth-centred target, looking at the
  // earth's centre (straight down) with compass heading `heading`.
  void SetOrbitOnSphere(float heading, float distance);
  // The view from the pose (eye and target relative to the local origin,
  // with the pose's up vector); nothing changes when the pose has not moved.
  void ApplyPoseToView();

  // Map values (setters skip changes of 1e-8 or less). The zoom level is the
  // first of them.
  void SetZoomLevel(float level);
  float GetZoomLevel() const { return zoom_level_; }
  void SetPreviousZoomLevel(float level);
  float GetPreviousZoomLevel() const { return previous_zoom_level_; }
  void SetPixelUnit(float unit);
  float GetPixelUnit() const { return pixel_unit_; }
  void SetLogicalZoomScale(float scale);
  float GetLogicalZoomScale() const { return logical_zoom_scale_; }
  void SetWindowSize(int32_t width, int32_t height);
  int32_t GetWindowWidth() const { return window_width_; }
  int32_t GetWindowHeight() const { return window_height_; }
  void SetScaledWindowSize(uint32_t width, uint32_t height);
  uint32_t GetScaledWindowWidth() const { return scaled_window_width_; }
  uint32_t GetScaledWindowHeight() const { return scaled_window_height_; }
  // Field of view in radians, the camera's own setter with the same rule.
  void SetFieldOfView(float radians) { SetFovy(radians); }

  // World point to screen pixels (x, y from the viewport's top-left, z the
  // depth), computed in double precision from the pose and the projection.
  // With `clip` a point outside the depth range gives (-10000, -10000,
  // -10000) and false; without it a point behind the eye does.
  bool WorldToScreenPoint(const vitrel::Vector3d& world, vitrel::Vector3f& out, bool clip);
  // Screen pixel to the world point where its ray meets the plane z =
  // `ground_z` (world). False, leaving `out` unchanged, when the ray runs
  // parallel to the plane or meets it behind the eye.
  bool ScreenToGround(float sx, float sy, double ground_z, vitrel::Vector3d& out);
  // The ray of a screen pixel in world coordinates (double precision): the
  // eye and the unit direction through the pixel.
  void ScreenRay(float sx, float sy, vitrel::Vector3d& origin, vitrel::Vector3d& direction);
  // Screen offset of a world point from the projection centre (pixels).
  vitrel::Vector2f WorldToScreenDelta(const vitrel::Vector3d& world);

  // The view pyramids (valid after UpdateDerived or the Build calls, in the
  // order A, B, C). A: the near third of the view's lower half; B: a narrow
  // wedge down the lower middle to the far value; C: the ground footprint of
  // the view's bottom edge around the target.
  void BuildPyramidA();
  void BuildPyramidB();
  void BuildPyramidC();
  // 1 when the box is inside or crosses the pyramid, 0 outside.
  int32_t TestBoxPyramidA(const IntPoint3& boxMin, const IntPoint3& boxMax) const;
  int32_t TestBoxPyramidB(const IntPoint3& boxMin, const IntPoint3& boxMax) const;
  int32_t TestBoxPyramidC(const IntPoint3& boxMin, const IntPoint3& boxMax) const;
  const ViewPyramid& GetPyramidA() const { return pyramid_a_.pyramid; }
  const ViewPyramid& GetPyramidB() const { return pyramid_b_.pyramid; }
  const ViewPyramid& GetPyramidC() const { return pyramid_c_.pyramid; }

  // The frustum of this camera moved to `distance` from its target, kept in
  // the frustum record with the distance.
  void FrustumAtDistance(double distance);
  const vitrel::Frustum& GetDistanceFrustum() const { return distance_frustum_; }
  double GetDistanceFrustumDistance() const { return distance_frustum_distance_; }

  // Map-core updates after a recalculation: the matrices, the frustum and
  // the pyramids A, B and C are brought up to date and `value` (the
  // control's height threshold) kept for the map-core culling.
  void UpdateDerived(double value);
  double GetDerivedValue() const { return derived_value_; }

 private:
  struct PyramidRecord {
    ViewPyramid pyramid;
    vitrel::Vector3d boxMin{0, 0, 0};
    vitrel::Vector3d boxMax{0, 0, 0};
  };

  void MarkChanged();
  void UpdateAxes();
  // Up vector of the positioner's frame.
  void TakeUpVectorFromPositioner();

  // Owned by the base camera (its positioner attachment).
  vitrel::CameraPositioner* positioner_;
  vitrel::Vector3f up_vector_{0, -1, 0};
  // Forward, right and up axes of the pose (double precision), kept up to
  // date by the pose setters.
  vitrel::Vector3d axis_forward_{0, 0, -1};
  vitrel::Vector3d axis_right_{1, 0, 0};
  vitrel::Vector3d axis_up_{0, -1, 0};
  // The pose last handed to the view (relative to the target).
  vitrel::Vector3f view_eye_{0, 0, 0};
  vitrel::Vector3f view_up_{0, 0, 0};
  bool view_valid_ = false;
  float zoom_level_ = 1.0f;
  float previous_zoom_level_ = 1.0f;
  float pixel_unit_ = 1.0f;
  float logical_zoom_scale_ = 1.0f;
  int32_t window_width_ = 1;
  int32_t window_height_ = 1;
  uint32_t scaled_window_width_ = 1;
  uint32_t scaled_window_height_ = 1;
  double derived_value_ = 0.0;
  PyramidRecord pyramid_a_;
  PyramidRecord pyramid_b_;
  PyramidRecord pyramid_c_;
  vitrel::Frustum distance_frustum_;
  double distance_frustum_distance_ = 0.0;
};

// Copies of a camera taken every frame (a frame's snapshot for its readers,
// on any thread), kept for the later frames: a copy that nobody else holds
// any more is copied over, and answers as a fresh Clone does. A copy is held
// by the frame that took it and its readers for a frame or two: four.
// Logic thread.
class MapCoreCameraCopies {
 public:
  static constexpr int kKept = 4;

  // A copy of `camera` of the caller's own until it lets it go.
  vitrel::SmartPtr<MapCoreCamera> CopyOf(const MapCoreCamera& camera);

 private:
  vitrel::SmartPtr<MapCoreCamera> kept_[kKept];
  int next_ = 0;
};

// A camera of its own with the state of `camera`: a map-core camera's
// Clone, any other render camera copied into a new render camera (its
// attachment stays behind).
vitrel::SmartPtr<vitrel::Camera> CloneRenderCamera(const vitrel::Camera& camera);

}  // namespace maco
