/*
 * Checks that a projector built from a camera returns the same results as calling that camera
 * directly. Each test sends one input through both and compares the outputs bit by bit. The first
 * test covers a map camera, for which the projector reports the direct path, over several pitches
 * and in both directions between world and screen. The second covers a plain camera, which is not
 * direct, and a projector with no camera at all.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "labels/line/line_label_placement.h"
#include "labels/line/tests/line_label_test_camera.h"
#include "render/math/camera.h"

namespace {

using line_label_test::kTargetX;
using line_label_test::kTargetY;
using vitrel::Vector3d;
using vitrel::Vector3f;

// Bit equality: the projector must give the camera's own answers.
bool SameBits(float a, float b) { return memcmp(&a, &b, sizeof(a)) == 0; }
// Comparing bytes is stricter than ==: it tells 0.0 from -0.0, and it accepts two NaNs of the same
// pattern, which == would reject.
bool SameBits(double a, double b) { return memcmp(&a, &b, sizeof(a)) == 0; }

// A camera of the plain kind: the projector asks it.
class PlainCamera : public vitrel::Camera {};

TEST(LinePlacementProjectorTest, MapCameraAnswersAreTheCamerasToTheBit) {
  for (float pitch : {0.0f, 35.0f, 60.0f, 80.0f}) {
    maco::MapCoreCamera camera;
    line_label_test::SetUpCamera(camera, pitch);
    const veld::LinePlacementProjector projector(&camera);
    ASSERT_TRUE(projector.IsDirect());
    const Vector3d worlds[] = {
        {kTargetX, kTargetY, 0.0},
        {kTargetX + 123.4, kTargetY - 56.7, 0.0},
        {kTargetX - 400.0, kTargetY + 900.0, 12.0},
        // Far behind the eye (clipped) and far ahead.
        {kTargetX, kTargetY - 5000.0, 0.0},
        {kTargetX, kTargetY + 60000.0, 0.0},
        // A copy of the repeating world one width away.
        {kTargetX + maco::kWorldWidthUnits + 10.0, kTargetY + 20.0, 0.0},
        {kTargetX - maco::kWorldWidthUnits - 10.0, kTargetY + 20.0, 0.0},
    };
    // The outputs are compared whatever the return value, so for a rejected point the projector
    // must also leave the same x, y and z as the camera does.
    for (const Vector3d& w : worlds) {
      Vector3f expected;
      Vector3f got;
      const bool expectedOk = camera.WorldToScreen(expected, w, true);
      ASSERT_EQ(expectedOk, projector.WorldToScreen(got, w)) << pitch << " " << w.x << " " << w.y;
      EXPECT_TRUE(SameBits(expected.x, got.x) && SameBits(expected.y, got.y) && SameBits(expected.z, got.z))
          << pitch << " " << w.x << " " << w.y << ": " << expected.x << "," << expected.y << " vs " << got.x << ","
          << got.y;
    }
    const vitrel::Vector2f screens[] = {{256.0f, 256.0f}, {0.0f, 511.0f}, {511.0f, 300.5f}, {17.25f, 0.0f}};
    for (const vitrel::Vector2f& s : screens) {
      for (float altitude : {0.0f, 25.0f}) {
        Vector3d expected;
        Vector3d got;
        camera.ScreenToWorld(expected, s, altitude);
        projector.ScreenToWorld(got, s, altitude);
        EXPECT_TRUE(SameBits(expected.x, got.x) && SameBits(expected.y, got.y) && SameBits(expected.z, got.z))
            << pitch << " " << s.x << "," << s.y << " at " << altitude;
      }
    }
  }
}

TEST(LinePlacementProjectorTest, OtherCamerasAreAsked) {
  PlainCamera camera;
  vitrel::CameraViewport viewport;
  viewport.width = 200;
  viewport.height = 100;
  camera.SetViewport(viewport);
  const veld::LinePlacementProjector projector(&camera);
  // This must be false for the comparison below to exercise the path that asks the camera instead
  // of the direct one.
  EXPECT_FALSE(projector.IsDirect());
  const Vector3d w(0.25, -0.5, 0.5);
  Vector3f expected;
  Vector3f got;
  ASSERT_EQ(camera.WorldToScreen(expected, w, true), projector.WorldToScreen(got, w));
  EXPECT_TRUE(SameBits(expected.x, got.x) && SameBits(expected.y, got.y));

  // Without a camera nothing projects.
  const veld::LinePlacementProjector none(nullptr);
  // Only the return value is checked here; got still holds the result of the projection above.
  EXPECT_FALSE(none.WorldToScreen(got, w));
}

}  // namespace
