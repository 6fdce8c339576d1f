// The map-core render camera: a render camera that keeps its pose in world
// coordinates (target and eye in double precision, the target being the
// camera's local origin) and the map values the camera controls hand to the
// render engine (zoom levels, pixel unit, logical zoom scale, window sizes,
// scaled viewport). Every setter stores only a change of more than 1e-8 and
// then marks the projection and matrices changed, so the matrices are
// rebuilt only when something moved.
#pragma once

#include <stdint.h>

#include "render/math/camera.h"
#include "render/math/math.h"

namespace maco {

// Built-in map-core scale table: the units value of level 0..22 (7 for any
// other level).
int32_t ScaleValueOfLevel(int32_t level);

// Zoom level 1..21 whose scale-table value is the smallest one still above
// `units` (21 when `units` lies below every value of levels 1..21).
int32_t LevelForScaleValue(double units);

class MapCoreCamera : public vitrel::Camera {
 public:
  // Left-handed camera (world x east, y south, z up) at target (0, 0, 0),
  // looking straight down from distance 1.
  MapCoreCamera();
  ~MapCoreCamera() override;
  MapCoreCamera(const MapCoreCamera&) = delete;
  MapCoreCamera& operator=(const MapCoreCamera&) = delete;

  // Copies the render camera state and, from another map-core camera, its
  // pose and map values too.
  void CopyFrom(const vitrel::Camera& other) override;

  // The camera's local origin: its target.
  vitrel::Vector3d GetOrigin() const override { return target_; }

  // Moves the target; the eye keeps its offset from the target.
  void SetTarget(const vitrel::Vector3d& target);
  const vitrel::Vector3d& GetTarget() const { return target_; }
  const vitrel::Vector3d& GetEyeWorld() const { return eye_world_; }
  const vitrel::Vector3f& GetUpVector() const { return up_vector_; }
  // Eye-to-target distance.
  float GetCameraDistance() const { return distance_; }

  // Places the eye at `distance` from the target: looking along compass
  // heading `heading` (degrees clockwise from north, y south), tilted by
  // `pitch` degrees from straight down. `roll` and `near_distance` are
  // accepted for the map-core signature and not used.
  void SetOrbit(float heading, float pitch, float roll, float near_distance, float distance);
  // Places the eye at `distance` from an earth-centred target, looking at the
  // earth's centre-ward normal (straight down) with compass heading `heading`.
  void SetOrbitOnSphere(float heading, float distance);
  // The view from the pose (eye and target relative to the local origin,
  // with the pose's up vector); nothing changes when the pose has not moved.
  void ApplyPoseToView();

  // Map values (setters skip changes of 1e-8 or less).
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

  // Map-core updates after a recalculation: the matrices and frustum are
  // brought up to date and `value` (the control's height threshold) kept for
  // the map-core culling.
  void UpdateDerived(double value);
  double GetDerivedValue() const { return derived_value_; }

 private:
  void MarkChanged();
  // Forward, right and up axes of the pose (double precision), kept
  // up to date by the pose setters.
  void PoseAxes(vitrel::Vector3d& forward, vitrel::Vector3d& right, vitrel::Vector3d& up) const {
    forward = axis_forward_;
    right = axis_right_;
    up = axis_up_;
  }
  void UpdateAxes();

  vitrel::Vector3d target_{0, 0, 0};
  vitrel::Vector3d eye_world_{0, 0, 1};
  vitrel::Vector3f up_vector_{0, -1, 0};
  vitrel::Vector3d axis_forward_{0, 0, -1};
  vitrel::Vector3d axis_right_{1, 0, 0};
  vitrel::Vector3d axis_up_{0, -1, 0};
  // The pose last handed to the view (relative to the target).
  vitrel::Vector3f view_eye_{0, 0, 0};
  vitrel::Vector3f view_up_{0, 0, 0};
  bool view_valid_ = false;
  float distance_ = 1.0f;
  float zoom_level_ = 1.0f;
  float previous_zoom_level_ = 1.0f;
  float pixel_unit_ = 1.0f;
  float logical_zoom_scale_ = 1.0f;
  int32_t window_width_ = 1;
  int32_t window_height_ = 1;
  uint32_t scaled_window_width_ = 1;
  uint32_t scaled_window_height_ = 1;
  double derived_value_ = 0.0;
};

}  // namespace maco
