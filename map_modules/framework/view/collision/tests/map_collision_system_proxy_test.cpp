// The view's collision system proxy: projections through its own camera
// copy, the world wrap, the "no coordinate" origin, the off-screen limit,
// clones that keep their camera, and a proxy without a camera.
#include "map_modules/framework/view/collision/map_collision_system_proxy.h"

#include <gtest/gtest.h>
#include <math.h>

#include "map_modules/camera/zv_camera_geo.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

// The side of the square world in level-20 pixels: 256 * 2^20 = 2^28. As a power of two it keeps
// its half and its whole multiples exact in a double.
constexpr double kWorld = 268435456.0;

// For the tests with a synced proxy, m_control is the reference: the proxy takes its camera from
// it, and the proxy's screen results are compared with what the control itself projects.
class MapCollisionSystemProxyTest : public ::testing::Test {
 protected:
  // Window and viewport are both 800 by 600, which puts the screen centre at (400, 300), the pixel
  // the back projections start from. The state entries are set up before the control is bound to
  // the framework.
  void SetUp() override {
    m_framework.GetStateMachine()->SetupEntries();
    m_control = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(new CZvMapCameraControl());
    m_control->bindFramework(&m_framework);
    m_control->setWindowSize(800, 600, 1.0f);
    m_control->setViewport(0, 0, 800, 600, 1.0f);
    m_control->setAspectRatio(800.0f / 600.0f);
    centre(kWorld / 2, kWorld / 2, 12.0f);
  }
  // Moves the reference view alone. A proxy holds its own camera copy, so syncCamera has to follow
  // before the two can be compared.
  void centre(double x, double y, float level) {
    m_control->setCenter(vitrel::Vector3d(x, y, 0.0), level);
    m_control->recalculate();
  }
  // The view's own projection of a world point.
  bool viewProjects(double x, double y, float* sx, float* sy) {
    vitrel::Vector3f s;
    if (!m_control->worldToScreen(vitrel::Vector3d(x, y, 0.0), s)) return false;
    *sx = s.x;
    *sy = s.y;
    return true;
  }

  // Declared before m_control and so destroyed after it: the control was bound to this framework
  // by plain pointer.
  vitrel::Framework m_framework;
  vitrel::SmartPtr<CZvMapCameraControl> m_control;
};

TEST_F(MapCollisionSystemProxyTest, WithoutACameraEveryConversionFailsAndLeavesItsOutputs) {
  MapCollisionSystemProxy proxy(nullptr);
  EXPECT_EQ(nullptr, proxy.camera());
  EXPECT_FLOAT_EQ(1.0f, proxy.cameraScale());
  // The outputs start with distinct values, 7, 8, 1 and 2, so a conversion that wrote to one of
  // them before failing would show in the checks below.
  float sx = 7.0f, sy = 8.0f;
  double a = 1.0, b = 2.0;
  EXPECT_FALSE(proxy.lonLatToScreen(116.0, 39.0, 0.0, &sx, &sy));
  EXPECT_FALSE(proxy.worldToScreen(1.0, 2.0, 0.0, &sx, &sy));
  EXPECT_FALSE(proxy.worldToScreenChecked(1.0, 2.0, 0.0, &sx, &sy));
  EXPECT_FALSE(proxy.screenToWorld(1, 2, &a, &b));
  EXPECT_FALSE(proxy.screenToLonLat(1, 2, &a, &b));
  EXPECT_FLOAT_EQ(7.0f, sx);
  EXPECT_FLOAT_EQ(8.0f, sy);
  EXPECT_DOUBLE_EQ(1.0, a);
  EXPECT_DOUBLE_EQ(2.0, b);
  std::unique_ptr<veld::collision::MapCollisionSystemProxy> clone = proxy.clone();
  ASSERT_NE(nullptr, clone);
  EXPECT_FALSE(clone->worldToScreen(1.0, 2.0, 0.0, &sx, &sy));
}

TEST_F(MapCollisionSystemProxyTest, ProjectsLikeTheViewAndWrapsAroundTheCentre) {
  MapCollisionSystemProxy proxy(nullptr);
  proxy.syncCamera(12.0f, *m_control);
  ASSERT_NE(nullptr, proxy.camera());

  const double x = kWorld / 2 + 3000.0;
  const double y = kWorld / 2 - 2000.0;
  float vx = 0, vy = 0;
  ASSERT_TRUE(viewProjects(x, y, &vx, &vy));
  // Whole worlds added to x must not move the point on screen. The factor 3 covers a point several
  // worlds away, which adding or subtracting a single world width would not bring back.
  for (double shift : {0.0, kWorld, -kWorld, 3 * kWorld}) {
    SCOPED_TRACE(shift);
    float sx = 0, sy = 0;
    EXPECT_TRUE(proxy.worldToScreenChecked(x + shift, y, 0.0, &sx, &sy));
    EXPECT_NEAR(vx, sx, 0.01f);
    EXPECT_NEAR(vy, sy, 0.01f);
  }
  float sx = 0, sy = 0;
  EXPECT_TRUE(proxy.worldToScreen(x, y, 0.0, &sx, &sy));
  EXPECT_NEAR(vx, sx, 0.5f);

  // Degrees go through level-20 world coordinates.
  const vitrel::Vector3d lonLat = CamWorldToLonLat(vitrel::Vector3d(x, y, 0.0));
  EXPECT_TRUE(proxy.lonLatToScreen(lonLat.x, lonLat.y, 0.0, &sx, &sy));
  EXPECT_NEAR(vx, sx, 0.05f);
  EXPECT_NEAR(vy, sy, 0.05f);

  // And back: the screen centre is the camera's centre.
  double wx = 0, wy = 0;
  ASSERT_TRUE(proxy.screenToWorld(400, 300, &wx, &wy));
  double lon = 0, lat = 0;
  ASSERT_TRUE(proxy.screenToLonLat(400, 300, &lon, &lat));
  const vitrel::Vector3d expected = CamWorldToLonLat(vitrel::Vector3d(wx, wy, 0.0));
  EXPECT_NEAR(expected.x, lon, 1e-9);
  EXPECT_NEAR(expected.y, lat, 1e-9);
  EXPECT_GE(lon, -180.0);
  EXPECT_LE(lon, 180.0);
}

TEST_F(MapCollisionSystemProxyTest, NoCoordinateProjectsFromTheWorldOrigin) {
  centre(2000.0, 2000.0, 16.0f);
  MapCollisionSystemProxy proxy(nullptr);
  proxy.syncCamera(16.0f, *m_control);
  float vx = 0, vy = 0;
  ASSERT_TRUE(viewProjects(0.0, 0.0, &vx, &vy));
  float sx = 0, sy = 0;
  EXPECT_TRUE(proxy.lonLatToScreen(-9999999.0, -9999999.0, 0.0, &sx, &sy));
  EXPECT_NEAR(vx, sx, 0.05f);
  EXPECT_NEAR(vy, sy, 0.05f);
}

TEST_F(MapCollisionSystemProxyTest, PointsAtOrLeftOfMinus5000AreOffScreen) {
  MapCollisionSystemProxy proxy(nullptr);
  proxy.syncCamera(12.0f, *m_control);
  // At level 12 a pixel is about 16 world units: 80000 units left of the
  // centre lies some 5000 pixels left of the screen.
  float sx = 0, sy = 0;
  const double y = kWorld / 2;
  double far = kWorld / 2;
  float vx = 0, vy = 0;
  // Steps left until the view puts the point at -5000 or beyond. far is then the first tried x
  // past the limit, and far + 8192 lies two steps back, where the view still gave more than -5000.
  do {
    far -= 4096.0;
    ASSERT_TRUE(viewProjects(far, y, &vx, &vy));
  } while (vx > -5000.0f);
  EXPECT_FALSE(proxy.worldToScreenChecked(far, y, 0.0, &sx, &sy));
  // The refused point still has its screen x written, unlike with a proxy that has no camera,
  // which leaves its outputs alone.
  EXPECT_FLOAT_EQ(vx, sx);
  EXPECT_TRUE(proxy.worldToScreenChecked(far + 8192.0, y, 0.0, &sx, &sy));
}

// A pass's clone keeps the camera it was made with while the view's proxy
// follows the view.
TEST_F(MapCollisionSystemProxyTest, ClonesKeepTheirCameraWhenTheProxyIsSyncedAgain) {
  MapCollisionSystemProxy proxy(nullptr);
  proxy.syncCamera(12.0f, *m_control);
  std::unique_ptr<veld::collision::MapCollisionSystemProxy> clone = proxy.clone();
  const double x = kWorld / 2 + 1000.0;
  float before = 0, sy = 0;
  ASSERT_TRUE(clone->worldToScreenChecked(x, kWorld / 2, 0.0, &before, &sy));

  centre(kWorld / 2 + 20000.0, kWorld / 2, 13.0f);
  proxy.syncCamera(13.0f, *m_control);
  float moved = 0, clonedAgain = 0;
  ASSERT_TRUE(proxy.worldToScreenChecked(x, kWorld / 2, 0.0, &moved, &sy));
  ASSERT_TRUE(clone->worldToScreenChecked(x, kWorld / 2, 0.0, &clonedAgain, &sy));
  EXPECT_FLOAT_EQ(before, clonedAgain);
  float vx = 0, vy = 0;
  ASSERT_TRUE(viewProjects(x, kWorld / 2, &vx, &vy));
  EXPECT_NEAR(vx, moved, 0.01f);
  // Shows that the sync really changed the proxy's camera. Without it, the clone's unchanged
  // position would prove nothing about the two being separate.
  EXPECT_GT(fabs(moved - before), 10.0f);
}

}  // namespace
