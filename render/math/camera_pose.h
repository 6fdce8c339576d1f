// Camera pose objects: the eye and origin (target) of a camera in double
// precision, its orientation as three angles and as float axes, and the
// eye-to-origin distance. Every setter keeps origin = eye + forward *
// distance, where forward is the pose's Y axis.
#pragma once

#include "render/math/math.h"

namespace vitrel {

// Abstract interface with default behaviour.
class CameraPoseBase {
 public:
  CameraPoseBase() = default;
  virtual ~CameraPoseBase() {}

  virtual void SetFromEyeAngles(const Vector3d& /*eye*/, const Vector3f& /*angles*/, float /*distance*/) {}
  virtual void SetFromEyeQuaternion(const Vector3d& /*eye*/, float /*x*/, float /*y*/, float /*z*/, float /*w*/,
                                    float /*distance*/) {}
  virtual void SetFromEyeAxes(const Vector3d& /*eye*/, const Vector3f& /*axis_x*/, const Vector3f& /*axis_y*/,
                              const Vector3f& /*axis_z*/, float /*distance*/) {}
  virtual void SetFromOriginAngles(const Vector3d& /*origin*/, const Vector3f& /*angles*/, float /*distance*/) {}
  virtual void SetFromOriginAxes(const Vector3d& /*origin*/, const Vector3f& /*axis_x*/, const Vector3f& /*axis_y*/,
                                 const Vector3f& /*axis_z*/, float /*distance*/) {}
  // Origin on a sphere around (0, 0, 0): angles relative to the local
  // east-north-up frame at the origin.
  virtual void SetFromOriginOnSphere(const Vector3d& origin, const Vector3f& angles, float distance) = 0;
  // Base: copy the point. Pose: keep orientation and distance and move the
  // other end along the forward axis.
  virtual void SetEye(const Vector3d& eye) { eye_ = eye; }
  virtual void SetOrigin(const Vector3d& origin) { origin_ = origin; }

  virtual float GetAngleZ() const { return angles_.z; }
  virtual float GetAngleX() const { return angles_.x; }
  virtual float GetAngleY() const { return angles_.y; }
  // Base: the unit vectors.
  virtual Vector3f GetAxisX() const { return Vector3f(1, 0, 0); }
  virtual Vector3f GetAxisY() const { return Vector3f(0, 1, 0); }
  virtual Vector3f GetAxisZ() const { return Vector3f(0, 0, 1); }
  // Orientation with the eye as translation (base: nothing written).
  virtual void GetWorldMatrix(double /*out*/[16]) const {}
  // A new copy owned by the caller (base: null).
  virtual CameraPoseBase* Clone() const { return nullptr; }
  // Copies eye, origin, angles and distance; null does nothing.
  virtual void Assign(const CameraPoseBase* other);

  const Vector3d& GetEye() const { return eye_; }
  const Vector3d& GetOrigin() const { return origin_; }
  const Vector3f& GetAngles() const { return angles_; }
  float GetDistance() const { return distance_; }

 protected:
  Vector3d eye_{0, 0, 0};
  Vector3d origin_{0, 1, 0};
  Vector3f angles_{0, 0, 0};  // about X, about Y, about Z
  float distance_ = 1.0f;
};

// The pose with its orientation matrix: column-major, columns X, Y
// (forward), Z (up) and (0, 0, 0, 1); identity after construction.
class CameraPose : public CameraPoseBase {
 public:
  CameraPose();
  ~CameraPose() override {}

  void SetFromEyeAngles(const Vector3d& eye, const Vector3f& angles, float distance) override;
  void SetFromEyeQuaternion(const Vector3d& eye, float x, float y, float z, float w, float distance) override;
  void SetFromEyeAxes(const Vector3d& eye, const Vector3f& axis_x, const Vector3f& axis_y, const Vector3f& axis_z,
                      float distance) override;
  void SetFromOriginAngles(const Vector3d& origin, const Vector3f& angles, float distance) override;
  void SetFromOriginAxes(const Vector3d& origin, const Vector3f& axis_x, const Vector3f& axis_y, const Vector3f& axis_z,
                         float distance) override;
  void SetFromOriginOnSphere(const Vector3d& origin, const Vector3f& angles, float distance) override;
  void SetEye(const Vector3d& eye) override;
  void SetOrigin(const Vector3d& origin) override;

  Vector3f GetAxisX() const override { return Vector3f(matrix_[0], matrix_[1], matrix_[2]); }
  Vector3f GetAxisY() const override { return Vector3f(matrix_[4], matrix_[5], matrix_[6]); }
  Vector3f GetAxisZ() const override { return Vector3f(matrix_[8], matrix_[9], matrix_[10]); }
  void GetWorldMatrix(double out[16]) const override;
  CameraPoseBase* Clone() const override;
  // Also copies the orientation matrix when `other` is a CameraPose.
  void Assign(const CameraPoseBase* other) override;

  const float* GetOrientationMatrix() const { return matrix_; }

 private:
  void SetAxes(const Vector3f& axis_x, const Vector3f& axis_y, const Vector3f& axis_z);
  void OrientFromAngles(const Vector3f& angles);
  void OrientFromQuaternion(float x, float y, float z, float w);
  void AnglesFromQuaternion(double x, double y, double z, double w);
  void OrientFromAxes(const Vector3f& axis_x, const Vector3f& axis_y, const Vector3f& axis_z);

  float matrix_[16];
};

}  // namespace vitrel
