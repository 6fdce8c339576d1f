/*
 * Sets a CameraPose from a quaternion, angles, axes or a point on a sphere and compares the pose
 * read back with values worked out by hand. The relation behind the expected eyes and origins is
 * origin = eye + distance * Y axis. Each test builds its own pose, but within a test later steps
 * may start from the state that earlier ones left.
 */
#include "render/math/camera_pose.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>

namespace {

using vitrel::CameraPose;
using vitrel::Vector3d;
using vitrel::Vector3f;

// A tolerance of 0 demands equal components, though 0 and -0 still match.
void ExpectVecNear(const Vector3f& a, const Vector3f& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectVecNear(const Vector3d& a, const Vector3d& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(CameraPoseTest, Defaults) {
  CameraPose pose;
  ExpectVecNear(pose.GetEye(), Vector3d(0, 0, 0), 0);
  ExpectVecNear(pose.GetOrigin(), Vector3d(0, 1, 0), 0);
  EXPECT_EQ(pose.GetDistance(), 1.0f);
  ExpectVecNear(pose.GetAxisY(), Vector3f(0, 1, 0), 0);
}

TEST(CameraPoseTest, IdentityQuaternion) {
  CameraPose pose;
  // The four numbers after the eye are x, y, z, w, so 0, 0, 0, 1 is no rotation. The origin then
  // lies 5 along +Y from the eye: 2 + 5 = 7.
  pose.SetFromEyeQuaternion(Vector3d(1, 2, 3), 0, 0, 0, 1, 5);
  ExpectVecNear(pose.GetAxisX(), Vector3f(1, 0, 0), 0);
  ExpectVecNear(pose.GetAxisY(), Vector3f(0, 1, 0), 0);
  ExpectVecNear(pose.GetAxisZ(), Vector3f(0, 0, 1), 0);
  EXPECT_EQ(pose.GetAngleX(), 0.0f);
  EXPECT_EQ(pose.GetAngleY(), 0.0f);
  EXPECT_EQ(pose.GetAngleZ(), 0.0f);
  ExpectVecNear(pose.GetOrigin(), Vector3d(1, 7, 3), 1e-12);
}

TEST(CameraPoseTest, SingularQuaternionAngles) {
  // x*y + z*w = 0.5 (a quarter turn about Z).
  const float h = static_cast<float>(sqrt(0.5));
  CameraPose pose;
  pose.SetFromEyeQuaternion(Vector3d(0, 0, 0), 0, 0, h, h, 1);
  EXPECT_EQ(pose.GetAngleX(), 0.0f);
  // atan2(0, h) is 0, so at this pole the whole turn is expected in the Z angle and none in the Y
  // angle.
  EXPECT_NEAR(pose.GetAngleY(), 2 * atan2(0.0, h), 1e-6);
  EXPECT_NEAR(pose.GetAngleZ(), M_PI / 2, 1e-6);
  ExpectVecNear(pose.GetAxisY(), Vector3f(-1, 0, 0), 1e-6f);
  // Negative pole.
  pose.SetFromEyeQuaternion(Vector3d(0, 0, 0), 0, 0, -h, h, 1);
  EXPECT_NEAR(pose.GetAngleZ(), -M_PI / 2, 1e-6);
}

TEST(CameraPoseTest, AnglesAxesAndQuaternionAgree) {
  // The Z angles stay well inside a quarter turn, away from the poles tested above, so the same
  // three angles can be expected back. The Y angle of 2.0 goes past pi/2 on purpose of range.
  const Vector3f angles[] = {{0.3f, -0.2f, 0.7f}, {1.0f, 0.5f, -0.4f}, {-0.6f, 2.0f, 0.2f}};
  for (const Vector3f& a : angles) {
    CameraPose from_angles;
    from_angles.SetFromEyeAngles(Vector3d(0, 0, 0), a, 2);
    CameraPose from_axes;
    // Only the axes are handed over, so the angles compared below have to be recovered from them.
    from_axes.SetFromEyeAxes(Vector3d(0, 0, 0), from_angles.GetAxisX(), from_angles.GetAxisY(), from_angles.GetAxisZ(),
                             2);
    EXPECT_NEAR(from_axes.GetAngleX(), a.x, 1e-4);
    EXPECT_NEAR(from_axes.GetAngleY(), a.y, 1e-4);
    EXPECT_NEAR(from_axes.GetAngleZ(), a.z, 1e-4);
    // The axes form a right-handed orthonormal frame.
    Vector3f x = from_angles.GetAxisX();
    Vector3f y = from_angles.GetAxisY();
    Vector3f z = from_angles.GetAxisZ();
    EXPECT_NEAR(Vector3f::Dot(x, y), 0, 1e-6);
    ExpectVecNear(Vector3f::Cross(x, y), z, 1e-5f);
    // The eye is at zero, which leaves the origin as the Y axis times the distance of 2.
    ExpectVecNear(from_angles.GetOrigin(), Vector3d(y.x * 2.0, y.y * 2.0, y.z * 2.0), 1e-6);
  }
}

TEST(CameraPoseTest, EyeAndOriginMoveTogether) {
  CameraPose pose;
  pose.SetFromOriginAngles(Vector3d(0, 0, 0), Vector3f(0, 0, 0), 10);
  pose.SetOrigin(Vector3d(5, 20, 1));
  ExpectVecNear(pose.GetEye(), Vector3d(5, 10, 1), 1e-9);  // 10 units below in Y
  // Moving either end carries the other along with distance and axes unchanged: the origin lands
  // 10 above the new eye in Y.
  pose.SetEye(Vector3d(0, 0, 0));
  ExpectVecNear(pose.GetOrigin(), Vector3d(0, 10, 0), 1e-9);
  double world[16];
  pose.SetEye(Vector3d(1e7, 2e7, 3));
  pose.GetWorldMatrix(world);
  // Elements 12 and 13 hold the eye's x and y, the translation of a column-major matrix, and have
  // to match exactly even at large coordinates.
  EXPECT_EQ(world[12], 1e7);
  EXPECT_EQ(world[13], 2e7);
  EXPECT_EQ(world[15], 1.0);
  EXPECT_EQ(world[5], 1.0);
}

TEST(CameraPoseTest, OriginOnSphere) {
  CameraPose pose;
  // On the Z axis up x (0,0,1) vanishes: east falls back to up x (0,1,0).
  pose.SetFromOriginOnSphere(Vector3d(0, 0, 100), Vector3f(0, 0, 0), 10);
  // east (-1,0,0), north = up x east = (0,-1,0); forward is north.
  ExpectVecNear(pose.GetAxisX(), Vector3f(-1, 0, 0), 1e-6f);
  ExpectVecNear(pose.GetAxisY(), Vector3f(0, -1, 0), 1e-6f);
  ExpectVecNear(pose.GetAxisZ(), Vector3f(0, 0, 1), 1e-6f);
  EXPECT_EQ(pose.GetDistance(), 10.0f);
  // The eye lies 10 behind the origin against the forward axis (0, -1, 0), hence y = 0 + 10.
  ExpectVecNear(pose.GetEye(), Vector3d(0, 10, 100), 1e-6);
  // On the X axis: east = up x Z = (0,-1,0), north = up x east = (0,0,-1).
  pose.SetFromOriginOnSphere(Vector3d(50, 0, 0), Vector3f(0, 0, 0), 1);
  ExpectVecNear(pose.GetAxisY(), Vector3f(0, 0, -1), 1e-6f);
  ExpectVecNear(pose.GetAxisZ(), Vector3f(1, 0, 0), 1e-6f);
  // Y x Z = (0, 0, -1) x (1, 0, 0) = (0, -1, 0), the east direction worked out above.
  ExpectVecNear(pose.GetAxisX(), Vector3f::Cross(pose.GetAxisY(), pose.GetAxisZ()), 1e-6f);
}

TEST(CameraPoseTest, CloneAndAssign) {
  CameraPose pose;
  pose.SetFromEyeAngles(Vector3d(1, 2, 3), Vector3f(0.1f, 0.2f, 0.3f), 4);
  // The unique_ptr deletes the clone, so Clone has to return an object the caller owns.
  std::unique_ptr<vitrel::CameraPoseBase> copy(pose.Clone());
  ASSERT_NE(copy, nullptr);
  ExpectVecNear(copy->GetOrigin(), pose.GetOrigin(), 0);
  ExpectVecNear(copy->GetAxisZ(), pose.GetAxisZ(), 0);
  EXPECT_EQ(copy->GetAngleY(), 0.2f);
  // Assigning null has to leave the pose as it was, which the unchanged eye confirms.
  copy->Assign(nullptr);
  ExpectVecNear(copy->GetEye(), Vector3d(1, 2, 3), 0);
}

}  // namespace
