/*
 * Holds a camera on an orbit: the eye stays distance_ away from the target in origin_, against
 * forward_. Setting an orbit or a frame writes the axes and forward_ first and then calls
 * PlaceEye, which reads origin_, forward_ and distance_; SetEye runs the same relation the other
 * way. The Y column of the matrix points to the eye, so forward_ is its negative, unlike
 * CameraPose, where Y itself is forward.
 */
#include "render/math/camera_positioner.h"

#include <math.h>
#include <string.h>

namespace vitrel {

CameraPositioner::CameraPositioner() {
  memset(matrix_, 0, sizeof matrix_);
  matrix_[0] = matrix_[5] = matrix_[10] = matrix_[15] = 1.0f;
  origin_ = Vector3d(0, 0, 0);
  // Agrees with the initial forward_ of (0, 0, -1) at distance 1; the base class starts from other
  // points.
  eye_ = Vector3d(0, 0, 1);
  distance_ = 1.0f;
}

void CameraPositioner::SetAxes(const Vector3d& x, const Vector3d& y, const Vector3d& z) {
  const Vector3d* axes[3] = {&x, &y, &z};
  for (int c = 0; c < 3; ++c) {
    matrix_[c * 4 + 0] = static_cast<float>(axes[c]->x);
    matrix_[c * 4 + 1] = static_cast<float>(axes[c]->y);
    matrix_[c * 4 + 2] = static_cast<float>(axes[c]->z);
    matrix_[c * 4 + 3] = 0.0f;
  }
  matrix_[12] = matrix_[13] = matrix_[14] = 0.0f;
  matrix_[15] = 1.0f;
}

void CameraPositioner::PlaceEye() {
  const double d = distance_;
  eye_ = Vector3d(origin_.x - forward_.x * d, origin_.y - forward_.y * d, origin_.z - forward_.z * d);
}

void CameraPositioner::SetOrbit(const Vector3d& target, const Vector3f& angles, float distance) {
  SetOrbit(target, Vector3d(angles.x, angles.y, angles.z), distance);
}

void CameraPositioner::SetOrbit(const Vector3d& target, const Vector3d& angles, float distance) {
  origin_ = target;
  angles_ = Vector3f(static_cast<float>(angles.x), static_cast<float>(angles.y), static_cast<float>(angles.z));
  distance_ = distance;
  const Quaterniond q = Quaterniond::FromEuler(angles.x, angles.y, angles.z);
  const Vector3d x = Quaterniond::Rotate(q, Vector3d(1, 0, 0));
  const Vector3d y = Quaterniond::Rotate(q, Vector3d(0, 1, 0));
  const Vector3d z = Quaterniond::Rotate(q, Vector3d(0, 0, 1));
  SetAxes(x, y, z);
  // Taken from the double axis and not from the float matrix, whose rounding could shift an eye
  // 1e7 away by about 0.3. Angles (pi/2, 0, 0) turn Y to (0, 0, 1), so distance 10 puts the eye 10
  // above the target.
  forward_ = Vector3d(-y.x, -y.y, -y.z);
  PlaceEye();
}

void CameraPositioner::SetTarget(const Vector3d& point) {
  origin_ = point;
  PlaceEye();
}

void CameraPositioner::SetFrame(const Vector3d& target, const Vector3d& right, const Vector3d& toEye,
                                const Vector3d& up, float distance) {
  origin_ = target;
  distance_ = distance;
  SetAxes(right, toEye, up);
  // toEye must have unit length, or the eye would lie at that length times the distance.
  forward_ = Vector3d(-toEye.x, -toEye.y, -toEye.z);
  PlaceEye();
}

void CameraPositioner::SetFromOriginOnSphere(const Vector3d& origin, const Vector3f& angles, float distance) {
  Vector3d n = origin;
  // An origin at the centre has no direction, so the Z axis is used.
  if (Vector3d::Normalize(n) <= 1e-8) n = Vector3d(0, 0, 1);
  // Local east and north at the origin, for the earth-centred frame
  // x = r cos(lat) sin(lon), y = r cos(lat) cos(lon), z = r sin(lat).
  Vector3d east(n.y, -n.x, 0.0);
  // On the Z axis n.x and n.y vanish and leave no east, so X is chosen.
  if (Vector3d::Normalize(east) <= 1e-8) east = Vector3d(1, 0, 0);
  Vector3d north = Vector3d::Cross(n, east);
  Vector3d::Normalize(north);
  // The third angle alone shapes the view; the other two are merely stored. At h = 0 up is north,
  // at pi/2 it is east.
  const double h = angles.z;
  const Vector3d up = north * cos(h) + east * sin(h);
  const Vector3d right = Vector3d::Cross(n, up);
  angles_ = angles;
  SetFrame(origin, right, n, up, distance);
}

void CameraPositioner::SetEye(const Vector3d& eye) {
  eye_ = eye;
  const double d = distance_;
  origin_ = Vector3d(eye.x + forward_.x * d, eye.y + forward_.y * d, eye.z + forward_.z * d);
}

void CameraPositioner::GetWorldMatrix(double out[16]) const {
  for (int i = 0; i < 16; ++i) out[i] = matrix_[i];
  out[12] = eye_.x;
  out[13] = eye_.y;
  out[14] = eye_.z;
}

CameraPoseBase* CameraPositioner::Clone() const {
  CameraPositioner* copy = new CameraPositioner();
  copy->Assign(this);
  return copy;
}

void CameraPositioner::Assign(const CameraPoseBase* other) {
  if (other == nullptr || other == this) return;
  CameraPoseBase::Assign(other);
  const CameraPositioner* positioner = dynamic_cast<const CameraPositioner*>(other);
  // Another pose class has set the base fields by now; the axes, forward_ and far_value_ stay as
  // they were.
  if (positioner == nullptr) return;
  forward_ = positioner->forward_;
  far_value_ = positioner->far_value_;
  memcpy(matrix_, positioner->matrix_, sizeof matrix_);
}

}  // namespace vitrel
