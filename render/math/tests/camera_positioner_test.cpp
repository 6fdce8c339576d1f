/*
 * Places a CameraPositioner in orbit around a target and checks the resulting eye, forward
 * direction and angles, then that eye and target move as one and that a clone carries the full
 * state. SetOrbit takes the target, three angles in radians and the distance from target to eye.
 */
#include "render/math/camera_positioner.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>

namespace {

using vitrel::CameraPositioner;
using vitrel::Vector3d;
using vitrel::Vector3f;

constexpr double kHalfPi = 1.5707963267948966;

TEST(CameraPositionerTest, OrbitPlacesTheEyeBehindTheTarget) {
  CameraPositioner positioner;
  // First angle pi/2: straight down from above the target.
  positioner.SetOrbit(Vector3d(5, 6, 7), Vector3d(kHalfPi, 0, 0), 10.0f);
  EXPECT_NEAR(5.0, positioner.GetEye().x, 1e-9);
  EXPECT_NEAR(6.0, positioner.GetEye().y, 1e-9);
  EXPECT_NEAR(17.0, positioner.GetEye().z, 1e-9);
  EXPECT_NEAR(-1.0, positioner.GetForward().z, 1e-12);
  EXPECT_FLOAT_EQ(static_cast<float>(kHalfPi), positioner.GetFirstAngle());

  // First angle 0: level, the eye south of the target (+y); a third angle
  // of pi/2 turns that to the west (-x).
  positioner.SetOrbit(Vector3d(0, 0, 0), Vector3d(0, 0, kHalfPi), 4.0f);
  EXPECT_NEAR(-4.0, positioner.GetEye().x, 1e-9);
  // Rounding pi/2 to float shifts it by about 4.4e-8, which at distance 4 would move the eye by
  // about 1.75e-7. The 1e-9 limit therefore needs the angles kept in double until the eye is
  // computed.
  EXPECT_NEAR(0.0, positioner.GetEye().y, 1e-9);
  EXPECT_NEAR(0.0, positioner.GetEye().z, 1e-9);
  EXPECT_FLOAT_EQ(static_cast<float>(kHalfPi), positioner.GetThirdAngle());
}

TEST(CameraPositionerTest, TargetAndEyeMoveTogether) {
  CameraPositioner positioner;
  positioner.SetOrbit(Vector3d(0, 0, 0), Vector3d(kHalfPi / 2, 0, 0), 2.0f);
  // The offset is read back rather than computed, so this test checks only that moving one end
  // keeps it, not its value.
  const Vector3d offset = positioner.GetEye() - positioner.GetTarget();
  positioner.SetTarget(Vector3d(100, 200, 3));
  EXPECT_NEAR(100 + offset.x, positioner.GetEye().x, 1e-9);
  EXPECT_NEAR(200 + offset.y, positioner.GetEye().y, 1e-9);
  EXPECT_NEAR(3 + offset.z, positioner.GetEye().z, 1e-9);
  positioner.SetEye(Vector3d(0, 0, 0));
  EXPECT_NEAR(-offset.x, positioner.GetTarget().x, 1e-9);
  EXPECT_NEAR(-offset.z, positioner.GetTarget().z, 1e-9);
}

TEST(CameraPositionerTest, CloneCopiesFarValueAndMatrix) {
  CameraPositioner positioner;
  positioner.SetOrbit(Vector3d(1, 2, 3), Vector3f(0.3f, 0.1f, 1.2f), 9.0f);
  positioner.SetFarValue(-9.0f);
  std::unique_ptr<vitrel::CameraPoseBase> copy(positioner.Clone());
  // The cast gives null if Clone returns some other pose type, and the assertion then stops the
  // test before the pointer is used.
  const CameraPositioner* clone = dynamic_cast<const CameraPositioner*>(copy.get());
  ASSERT_NE(nullptr, clone);
  EXPECT_EQ(-9.0f, clone->GetFarValue());
  EXPECT_DOUBLE_EQ(positioner.GetEye().x, clone->GetEye().x);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(positioner.GetMatrix()[i], clone->GetMatrix()[i]) << i;
  EXPECT_FLOAT_EQ(0.1f, clone->GetMiddleAngle());
}

}  // namespace
