/*
 * Keeps the eye, origin, angles and axis matrix of a camera pose in step. The compound setters
 * write the orientation first, then distance_, and last the point they were given, because SetEye
 * and SetOrigin read the Y axis and the distance to derive the other point. The sphere setter
 * builds its axes in a frame local to the origin and computes the eye itself. Points are double
 * and axes float, so steps along an axis are worked out in double.
 */
#include "render/math/camera_pose.h"

#include <math.h>
#include <string.h>

namespace vitrel {

namespace {

Vector3d PoseAlong(const Vector3d& start, const Vector3f& axis, float distance) {
  // The product is formed in double, so a step from a far-off start keeps its small digits. A
  // negative distance steps backwards.
  return Vector3d(start.x + static_cast<double>(axis.x) * distance, start.y + static_cast<double>(axis.y) * distance,
                  start.z + static_cast<double>(axis.z) * distance);
}

Vector3f PoseToFloat(const Vector3d& v) {
  return Vector3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

}  // namespace

void CameraPoseBase::Assign(const CameraPoseBase* other) {
  if (other == nullptr || other == this) return;
  eye_ = other->eye_;
  origin_ = other->origin_;
  angles_ = other->angles_;
  distance_ = other->distance_;
}

// ---------------------------------------------------------------------------

CameraPose::CameraPose() {
  memset(matrix_, 0, sizeof matrix_);
  matrix_[0] = matrix_[5] = matrix_[10] = matrix_[15] = 1.0f;
}

void CameraPose::SetAxes(const Vector3f& ax, const Vector3f& ay, const Vector3f& az) {
  const Vector3f* axes[3] = {&ax, &ay, &az};
  for (int c = 0; c < 3; ++c) {
    matrix_[c * 4 + 0] = axes[c]->x;
    matrix_[c * 4 + 1] = axes[c]->y;
    matrix_[c * 4 + 2] = axes[c]->z;
    matrix_[c * 4 + 3] = 0.0f;
  }
  matrix_[12] = matrix_[13] = matrix_[14] = 0.0f;
  matrix_[15] = 1.0f;
}

void CameraPose::OrientFromAngles(const Vector3f& angles) {
  angles_ = angles;
  if (angles.x == 0.0f && angles.y == 0.0f && angles.z == 0.0f) {
    SetAxes(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    return;
  }
  Quaterniond q = Quaterniond::FromEuler(angles.x, angles.y, angles.z);
  SetAxes(PoseToFloat(Quaterniond::Rotate(q, Vector3d(1, 0, 0))),
          PoseToFloat(Quaterniond::Rotate(q, Vector3d(0, 1, 0))),
          PoseToFloat(Quaterniond::Rotate(q, Vector3d(0, 0, 1))));
}

void CameraPose::AnglesFromQuaternion(double x, double y, double z, double w) {
  // t is half the sine of the Z angle. Past 0.4999, within about 1.15 degrees of a quarter turn,
  // the X and Y turns share one axis and cannot be told apart, so X becomes 0 and Y takes the
  // whole turn. In between, a quarter turn about X, x = w = 0.7071, gives t = 0 and atan2(1, 0),
  // an X angle of pi/2.
  double t = x * y + z * w;
  if (t > 0.4999) {
    angles_ = Vector3f(0.0f, static_cast<float>(2 * atan2(x, w)), Mathf::kPi / 2);
  } else if (t < -0.4999) {
    angles_ = Vector3f(0.0f, static_cast<float>(-2 * atan2(x, w)), -Mathf::kPi / 2);
  } else {
    angles_.x = static_cast<float>(atan2(2 * x * w - 2 * y * z, 1 - 2 * x * x - 2 * z * z));
    angles_.y = static_cast<float>(atan2(2 * y * w - 2 * x * z, 1 - 2 * y * y - 2 * z * z));
    angles_.z = Mathf::asin_(static_cast<float>(2 * t));
  }
}

void CameraPose::OrientFromQuaternion(float x, float y, float z, float w) {
  // Just below and above 1 the floats lie further apart than 1e-8, so the last test needs w to
  // equal 1. A quaternion taking the other branch must have unit length, since Rotate does not
  // normalise it.
  if (fabsf(x) <= 1e-8f && fabsf(y) <= 1e-8f && fabsf(z) <= 1e-8f && fabsf(1.0f - w) <= 1e-8f) {
    SetAxes(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
  } else {
    Quaternionf q{x, y, z, w};
    SetAxes(Quaternionf::Rotate(q, Vector3f(1, 0, 0)), Quaternionf::Rotate(q, Vector3f(0, 1, 0)),
            Quaternionf::Rotate(q, Vector3f(0, 0, 1)));
  }
  AnglesFromQuaternion(x, y, z, w);
}

void CameraPose::OrientFromAxes(const Vector3f& ax, const Vector3f& ay, const Vector3f& az) {
  // The axes are stored as given, so they must be perpendicular unit vectors with X cross Y equal
  // to Z for the recovered angles to describe the same turn.
  SetAxes(ax, ay, az);
  Quaternionf q = Quaternionf::FromAxes(ax, ay, az);
  AnglesFromQuaternion(q.x, q.y, q.z, q.w);
}

void CameraPose::SetFromEyeAngles(const Vector3d& eye, const Vector3f& angles, float distance) {
  OrientFromAngles(angles);
  distance_ = distance;
  // This has to come last: SetEye steps from the eye along the new Y axis by the new distance. Eye
  // (0, 0, 10) with zero angles and distance 5 gives the origin (0, 5, 10).
  SetEye(eye);
}

void CameraPose::SetFromEyeQuaternion(const Vector3d& eye, float x, float y, float z, float w, float distance) {
  OrientFromQuaternion(x, y, z, w);
  distance_ = distance;
  SetEye(eye);
}

void CameraPose::SetFromEyeAxes(const Vector3d& eye, const Vector3f& ax, const Vector3f& ay, const Vector3f& az,
                                float distance) {
  OrientFromAxes(ax, ay, az);
  distance_ = distance;
  SetEye(eye);
}

void CameraPose::SetFromOriginAngles(const Vector3d& origin, const Vector3f& angles, float distance) {
  OrientFromAngles(angles);
  distance_ = distance;
  SetOrigin(origin);
}

void CameraPose::SetFromOriginAxes(const Vector3d& origin, const Vector3f& ax, const Vector3f& ay, const Vector3f& az,
                                   float distance) {
  OrientFromAxes(ax, ay, az);
  distance_ = distance;
  SetOrigin(origin);
}

// The angles stay relative to the local frame, so angles_ alone does not reproduce matrix_ here.
// Angles (-pi/2, 0, 0) turn forward straight down: origin (10, 0, 0) and distance 2 put the eye at
// (12, 0, 0).
void CameraPose::SetFromOriginOnSphere(const Vector3d& origin, const Vector3f& angles, float distance) {
  origin_ = origin;
  distance_ = distance;
  angles_ = angles;

  // Local east-north-up frame at the origin.
  Vector3d up = origin;
  Vector3d::Normalize(up);
  Vector3d east = Vector3d::Cross(up, Vector3d(0, 0, 1));
  // Within about 1e-5 radians of the Z axis the first product is too short to give a direction, so
  // Y stands in for Z.
  if (Vector3d::Dot(east, east) < 1e-10) east = Vector3d::Cross(up, Vector3d(0, 1, 0));
  Vector3d::Normalize(east);
  Vector3d north = Vector3d::Cross(up, east);

  Quaterniond q = Quaterniond::FromEuler(angles.x, angles.y, angles.z);
  Vector3d f = Quaterniond::Rotate(q, Vector3d(0, 1, 0));
  Vector3d u = Quaterniond::Rotate(q, Vector3d(0, 0, 1));
  Vector3d forward = east * f.x + north * f.y + up * f.z;
  Vector3d top = east * u.x + north * u.y + up * u.z;
  Vector3f axis_y = PoseToFloat(forward);
  Vector3f axis_z = PoseToFloat(top);
  Vector3f axis_x = Vector3f::Cross(axis_y, axis_z);
  SetAxes(axis_x, axis_y, axis_z);
  eye_ = PoseAlong(origin_, axis_y, -distance_);
}

void CameraPose::SetEye(const Vector3d& eye) {
  eye_ = eye;
  origin_ = PoseAlong(eye_, GetAxisY(), distance_);
}

void CameraPose::SetOrigin(const Vector3d& origin) {
  origin_ = origin;
  eye_ = PoseAlong(origin_, GetAxisY(), -distance_);
}

void CameraPose::GetWorldMatrix(double out[16]) const {
  for (int i = 0; i < 16; ++i) out[i] = matrix_[i];
  // The translation comes from the double eye, because above 4194304 a float moves in steps of at
  // least 0.5.
  out[12] = eye_.x;
  out[13] = eye_.y;
  out[14] = eye_.z;
  out[15] = 1.0;
}

CameraPoseBase* CameraPose::Clone() const {
  CameraPose* copy = new CameraPose();
  copy->Assign(this);
  return copy;
}

void CameraPose::Assign(const CameraPoseBase* other) {
  if (other == nullptr || other == this) return;
  CameraPoseBase::Assign(other);
  // A pose of another class gives just the base fields, and matrix_ keeps its former axes.
  if (const CameraPose* pose = dynamic_cast<const CameraPose*>(other)) memcpy(matrix_, pose->matrix_, sizeof matrix_);
}

}  // namespace vitrel
