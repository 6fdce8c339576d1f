// The orbit positioner of a camera: the camera transform that places the eye
// around a target point by three orbit angles and a distance. The angles
// (radians, about X, Y and Z) rotate the frame X (right), Y, Z (up); the
// rotated Y axis points from the target to the eye, so angles (pi/2, 0, 0)
// put the eye straight above the target, a smaller first angle tilts the
// view, and the third angle turns it about the vertical. The eye always
// lies `distance` behind the target along the forward vector (eye to
// target).
#pragma once

#include "render/math/camera_pose.h"
#include "render/math/math.h"

namespace vitrel {

class CameraPositioner : public CameraPoseBase {
 public:
  // Target (0, 0, 0), eye (0, 0, 1), looking down, distance 1, far value 0,
  // identity matrix.
  CameraPositioner();
  ~CameraPositioner() override {}

  // Stores target, angles and distance and places the eye behind the target
  // along the direction the angles give.
  void SetOrbit(const Vector3d& target, const Vector3f& angles, float distance);
  // The same from angles in double precision (kept as floats; the eye is
  // placed from the exact angles).
  void SetOrbit(const Vector3d& target, const Vector3d& angles, float distance);
  // target := point; eye := point - distance * forward.
  void SetTarget(const Vector3d& point);
  // A frame given by its axes: `toEye` from the target to the eye, `up` the
  // view's up. The angles are left as they are.
  void SetFrame(const Vector3d& target, const Vector3d& right, const Vector3d& toEye, const Vector3d& up,
                float distance);

  // CameraPoseBase: the origin is the target.
  void SetFromOriginAngles(const Vector3d& origin, const Vector3f& angles, float distance) override {
    SetOrbit(origin, angles, distance);
  }
  // Looks at the sphere's centre from above `origin`; the third angle turns
  // the view clockwise from the local north.
  void SetFromOriginOnSphere(const Vector3d& origin, const Vector3f& angles, float distance) override;
  void SetOrigin(const Vector3d& origin) override { SetTarget(origin); }
  // Keeps orientation and distance: the target follows the eye.
  void SetEye(const Vector3d& eye) override;

  Vector3f GetAxisX() const override { return Vector3f(matrix_[0], matrix_[1], matrix_[2]); }
  Vector3f GetAxisY() const override { return Vector3f(matrix_[4], matrix_[5], matrix_[6]); }
  Vector3f GetAxisZ() const override { return Vector3f(matrix_[8], matrix_[9], matrix_[10]); }
  // Orientation with the eye as translation.
  void GetWorldMatrix(double out[16]) const override;
  CameraPoseBase* Clone() const override;
  // Also copies forward vector, far value and matrix from a positioner.
  void Assign(const CameraPoseBase* other) override;

  const Vector3d& GetTarget() const { return origin_; }
  // Unit vector from the eye to the target.
  const Vector3d& GetForward() const { return forward_; }
  // The first, middle and third orbit angle (radians).
  float GetFirstAngle() const { return angles_.x; }
  float GetMiddleAngle() const { return angles_.y; }
  float GetThirdAngle() const { return angles_.z; }
  // A depth value its owner keeps with the pose (the map camera's pyramids
  // are built from it).
  float GetFarValue() const { return far_value_; }
  void SetFarValue(float value) { far_value_ = value; }
  // Column-major orientation: columns right, to-eye, up, (0, 0, 0, 1).
  const float* GetMatrix() const { return matrix_; }

 private:
  void SetAxes(const Vector3d& x, const Vector3d& y, const Vector3d& z);
  void PlaceEye();

  Vector3d forward_{0, 0, -1};
  float far_value_ = 0.0f;
  float matrix_[16];
};

}  // namespace vitrel
