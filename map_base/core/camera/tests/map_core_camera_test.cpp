#include "map_base/core/camera/map_core_camera.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

namespace {

using maco::IntPoint3;
using maco::MapCoreCamera;
using vitrel::Vector3d;

constexpr double kPi = 3.14159265358979323846;

TEST(MapCoreCameraOrbitTest, OrbitAnglesRoundTripAndPlaceTheEye) {
  MapCoreCamera camera;
  camera.SetTargetPoint(Vector3d(1000, 2000, 0));
  camera.SetOrbit(30.0f, 40.0f, 0.0f, 500.0f);
  EXPECT_NEAR(40.0f, camera.GetOrbitPitchDegrees(), 1e-4f);
  EXPECT_NEAR(30.0f, camera.GetOrbitRotationDegrees(), 1e-4f);
  EXPECT_NEAR(0.0f, camera.GetOrbitMiddleDegrees(), 1e-6f);
  EXPECT_FLOAT_EQ(500.0f, camera.GetCameraDistance());

  // Heading 30 degrees clockwise from north (y grows southward): the eye
  // stands behind the target, south-west of it, raised by the tilt.
  const double h = 30.0 * kPi / 180.0;
  const double p = 40.0 * kPi / 180.0;
  const Vector3d& eye = camera.GetEyeWorld();
  EXPECT_NEAR(1000.0 - sin(h) * 500.0 * sin(p), eye.x, 1e-3);
  EXPECT_NEAR(2000.0 + cos(h) * 500.0 * sin(p), eye.y, 1e-3);
  EXPECT_NEAR(500.0 * cos(p), eye.z, 1e-3);
  // The up vector leans towards the heading.
  EXPECT_NEAR(sin(h) * cos(p), camera.GetUpVector().x, 1e-6);
  EXPECT_NEAR(-cos(h) * cos(p), camera.GetUpVector().y, 1e-6);
  EXPECT_NEAR(sin(p), camera.GetUpVector().z, 1e-6);
}

TEST(MapCoreCameraOrbitTest, TargetMovesWithTheEyeOffsetAndFarValueIsKept) {
  MapCoreCamera camera;
  camera.SetOrbit(0.0f, 0.0f, 0.0f, -800.0f, 800.0f);
  EXPECT_FLOAT_EQ(-800.0f, camera.GetPositioner().GetFarValue());
  EXPECT_NEAR(800.0, camera.GetEyeWorld().z, 1e-6);
  camera.SetTargetPoint(Vector3d(10, 20, 5));
  EXPECT_DOUBLE_EQ(10.0, camera.GetTargetPoint().x);
  EXPECT_NEAR(10.0, camera.GetEyeWorld().x, 1e-6);
  EXPECT_NEAR(20.0, camera.GetEyeWorld().y, 1e-6);
  EXPECT_NEAR(805.0, camera.GetEyeWorld().z, 1e-6);
  // The target is the camera's local origin.
  EXPECT_DOUBLE_EQ(20.0, camera.GetOrigin().y);
}

TEST(MapCoreCameraOrbitTest, WorldToLocalWrapsAroundTheWorld) {
  MapCoreCamera camera;
  camera.SetTargetPoint(Vector3d(0, 100, 50));
  struct Case {
    double x;
    float expected;
  };
  const Case cases[] = {
      {134217728.0 + 10.0, -134217728.0f + 10.0f},
      {-134217728.0 - 10.0, 134217728.0f - 10.0f},
      {12345.0, 12345.0f},
      {-134217728.0, -134217728.0f},
      {268435456.0 + 7.0, 7.0f},
  };
  for (const Case& c : cases) {
    vitrel::Vector3f local = camera.WorldToLocal(c.x, 300.0, 9.0);
    EXPECT_FLOAT_EQ(c.expected, local.x) << c.x;
    EXPECT_FLOAT_EQ(200.0f, local.y);
    // The height stays a world height.
    EXPECT_FLOAT_EQ(9.0f, local.z);
  }
}

// A camera over (100000, 100000) tilted 40 degrees looking north, square
// view of 45 degrees, with the pyramids built the way the camera control
// builds them after an update.
class MapCoreCameraPyramidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera_.SetFieldOfView(static_cast<float>(kPi / 4.0));
    camera_.SetAspect(1.0f);
    camera_.SetNear(100.0f);
    camera_.SetFar(8000.0f);
    camera_.SetTargetPoint(Vector3d(100000, 100000, 0));
    camera_.SetOrbit(0.0f, 40.0f, 0.0f, -kDistance, kDistance);
    camera_.UpdateDerived(0.0);
  }

  static IntPoint3 P(double x, double y, double z) {
    return IntPoint3{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z)};
  }

  static constexpr float kDistance = 1000.0f;
  MapCoreCamera camera_;
};

TEST_F(MapCoreCameraPyramidTest, FootprintPyramidKeepsTheNearGroundAroundTheTarget) {
  // Around the target, and between the target and the ground below the eye.
  EXPECT_EQ(1, camera_.TestBoxPyramidC(P(99990, 99990, 0), P(100010, 100010, 10)));
  EXPECT_EQ(1, camera_.TestBoxPyramidC(P(99990, 100300, 0), P(100010, 100320, 10)));
  // Far ahead (north) of the target and far to the side.
  EXPECT_EQ(0, camera_.TestBoxPyramidC(P(99990, 90000, 0), P(100010, 90020, 10)));
  EXPECT_EQ(0, camera_.TestBoxPyramidC(P(110000, 100300, 0), P(110020, 100320, 10)));
}

TEST_F(MapCoreCameraPyramidTest, NearPyramidsStartAtTheEye) {
  const Vector3d& eye = camera_.GetEyeWorld();
  const IntPoint3 lo = P(eye.x - 1, eye.y - 1, eye.z - 1);
  const IntPoint3 hi = P(eye.x + 1, eye.y + 1, eye.z + 1);
  EXPECT_EQ(1, camera_.TestBoxPyramidA(lo, hi));
  EXPECT_EQ(1, camera_.TestBoxPyramidB(lo, hi));
  // Beside the lower middle of the view, a third of the way to the target:
  // in A; B is only 100 units wide.
  const Vector3d to_target = camera_.GetTargetPoint() - eye;
  const Vector3d third = eye + to_target * (1.0 / 3.0);
  EXPECT_EQ(1,
            camera_.TestBoxPyramidA(P(third.x - 1, third.y + 5, third.z - 20), P(third.x + 1, third.y + 10, third.z)));
  EXPECT_EQ(
      0, camera_.TestBoxPyramidB(P(third.x + 150, third.y + 5, third.z - 20), P(third.x + 160, third.y + 10, third.z)));
  // Behind the eye.
  EXPECT_EQ(0, camera_.TestBoxPyramidA(P(eye.x - 5, eye.y + 500, eye.z - 5), P(eye.x + 5, eye.y + 510, eye.z + 5)));
}

TEST_F(MapCoreCameraPyramidTest, CloneCopiesPosePyramidsAndFarValue) {
  vitrel::SmartPtr<MapCoreCamera> copy = camera_.Clone();
  EXPECT_DOUBLE_EQ(camera_.GetEyeWorld().x, copy->GetEyeWorld().x);
  EXPECT_DOUBLE_EQ(camera_.GetEyeWorld().y, copy->GetEyeWorld().y);
  EXPECT_FLOAT_EQ(-kDistance, copy->GetPositioner().GetFarValue());
  EXPECT_NEAR(40.0f, copy->GetOrbitPitchDegrees(), 1e-4f);
  EXPECT_EQ(0, memcmp(&camera_.GetPyramidC(), &copy->GetPyramidC(), sizeof(maco::ViewPyramid)));
  EXPECT_EQ(1, copy->TestBoxPyramidC(P(99990, 99990, 0), P(100010, 100010, 10)));
  EXPECT_EQ(0, copy->TestBoxPyramidC(P(99990, 90000, 0), P(100010, 90020, 10)));
}

// A kept copy taken over for another view answers as a fresh clone of it;
// a copy still held is not taken over.
TEST_F(MapCoreCameraPyramidTest, AKeptCopyAnswersAsAFreshCloneAndAHeldOneStays) {
  maco::MapCoreCameraCopies copies;
  vitrel::SmartPtr<MapCoreCamera> first = copies.CopyOf(camera_);
  MapCoreCamera* kept = first.Get();
  first.Reset();
  // Another view: moved, turned, another projection.
  camera_.SetTargetPoint(Vector3d(250000, 90000, 0));
  camera_.SetOrbit(75.0f, 20.0f, 0.0f, -2.0f * kDistance, 2.0f * kDistance);
  camera_.SetFieldOfView(0.6f);
  camera_.SetFar(12000.0f);
  camera_.UpdateDerived(0.0);
  vitrel::SmartPtr<MapCoreCamera> again = copies.CopyOf(camera_);
  EXPECT_EQ(again.Get(), kept);
  vitrel::SmartPtr<MapCoreCamera> fresh = camera_.Clone();
  again->UpdateMatrices();
  fresh->UpdateMatrices();
  EXPECT_EQ(0, memcmp(again->GetViewProjMatrix().m, fresh->GetViewProjMatrix().m, sizeof fresh->GetViewProjMatrix().m));
  EXPECT_EQ(0, memcmp(again->GetFrustum().planes, fresh->GetFrustum().planes, sizeof fresh->GetFrustum().planes));
  EXPECT_EQ(0, memcmp(&again->GetPyramidC(), &fresh->GetPyramidC(), sizeof(maco::ViewPyramid)));
  EXPECT_DOUBLE_EQ(again->GetOrigin().x, fresh->GetOrigin().x);
  EXPECT_DOUBLE_EQ(again->GetEyeWorld().y, fresh->GetEyeWorld().y);
  EXPECT_FLOAT_EQ(again->GetPositioner().GetFarValue(), fresh->GetPositioner().GetFarValue());
  EXPECT_FLOAT_EQ(again->GetOrbitPitchDegrees(), fresh->GetOrbitPitchDegrees());
  EXPECT_FLOAT_EQ(again->GetFar(), 12000.0f);
  EXPECT_EQ(again->TestBoxPyramidC(P(249990, 89990, 0), P(250010, 90010, 10)),
            fresh->TestBoxPyramidC(P(249990, 89990, 0), P(250010, 90010, 10)));

  // Held (a reader on another thread): the next copy is another camera, and
  // the held one keeps its view.
  const double held_x = again->GetOrigin().x;
  camera_.SetTargetPoint(Vector3d(10, 20, 0));
  vitrel::SmartPtr<MapCoreCamera> other = copies.CopyOf(camera_);
  EXPECT_NE(other.Get(), again.Get());
  EXPECT_DOUBLE_EQ(again->GetOrigin().x, held_x);
  EXPECT_DOUBLE_EQ(other->GetOrigin().x, 10.0);
}

TEST_F(MapCoreCameraPyramidTest, FrustumAtDistanceMovesTheEyeOnly) {
  camera_.FrustumAtDistance(kDistance);
  EXPECT_EQ(
      0, memcmp(camera_.GetFrustum().planes, camera_.GetDistanceFrustum().planes, sizeof camera_.GetFrustum().planes));
  EXPECT_DOUBLE_EQ(kDistance, camera_.GetDistanceFrustumDistance());

  camera_.FrustumAtDistance(4.0 * kDistance);
  EXPECT_DOUBLE_EQ(4.0 * kDistance, camera_.GetDistanceFrustumDistance());
  // The camera itself did not move.
  EXPECT_FLOAT_EQ(kDistance, camera_.GetCameraDistance());
  // Seen from four times as far, a point 3000 units north of the target is
  // inside the far frustum's side planes but the near-plane test of the
  // near frustum moved back: the planes differ.
  EXPECT_NE(
      0, memcmp(camera_.GetFrustum().planes, camera_.GetDistanceFrustum().planes, sizeof camera_.GetFrustum().planes));
}

}  // namespace
