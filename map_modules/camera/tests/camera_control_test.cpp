// The map camera control: zoom limits, centre clamping, level tables, pitch
// limits with the sky-row cache, the render camera it drives (screen/world
// round trips, change flags), sky and bounds, fitting and anchored zoom.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/camera/zv_camera_pitch_limits.h"
#include "map_modules/camera/zv_camera_screen_space.h"
#include "map_modules/camera/zv_camera_zoom_fitting.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "qtk/geo_converter.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"

namespace {

constexpr double kCamTestUnitsPerScale = 0.13862751;

// A framework with the standard engine parameters and a bound control of
// 800 x 600 pixels centred on the world.
class CameraControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_framework.GetStateMachine()->SetupEntries();
    m_control = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(new CZvMapCameraControl());
    m_control->bindFramework(&m_framework);
    m_control->setWindowSize(800, 600, 2.0f);
    m_control->setViewport(0, 0, 800, 600, 2.0f);
    m_control->setAspectRatio(800.0f / 600.0f);
    m_control->setCenter(vitrel::Vector3d(134217728.0, 134217728.0, 0.0), 12.0f);
    m_control->recalculate();
  }

  vitrel::StateMachine* sm() { return m_framework.GetStateMachine(); }

  // Fractions (x from the left, y from the bottom).
  void setProjectionCenter(float nx, float ny) {
    m_control->mutableParam().nx = nx;
    m_control->mutableParam().ny = ny;
  }
  void setNakeEyeState(int32_t state, int32_t param) {
    m_control->mutableParam().nakeEyeState = state;
    m_control->mutableParam().nakeEyeParam = param;
  }

  // Per-level table of (max pitch, fov, far) for levels 0..20.
  void setLevelTable(int32_t id, float pitch, float fov, float far) {
    std::vector<float> data;
    for (int32_t i = 0; i <= 20; ++i) {
      data.push_back(pitch);
      data.push_back(fov);
      data.push_back(far);
    }
    setFloats(id, data);
  }
  void setFloats(int32_t id, const std::vector<float>& data) {
    vitrel::Value v;
    ASSERT_TRUE(v.SetBytes(data.data(), static_cast<uint32_t>(data.size() * sizeof(float)), 9));
    sm()->SetValue(id, v);
  }

  vitrel::Framework m_framework;
  vitrel::SmartPtr<CZvMapCameraControl> m_control;
};

TEST_F(CameraControlTest, ZoomLimitsClampIntoOneToTwentyAndAgainstEachOther) {
  struct Case {
    float max;  // applied first (NAN: skip)
    float min;  // applied second (NAN: skip)
    int32_t expectMax;
    int32_t expectMin;
  };
  const Case cases[] = {
      {25.0f, NAN, 20, 3},     // above the range
      {2.0f, NAN, 3, 3},       // below the current minimum
      {NAN, 0.0f, 20, 1},      // below the range
      {17.0f, 18.0f, 17, 17},  // above the current maximum
      {17.9f, NAN, 17, 3},     // truncated
      {NAN, 4.5f, 20, 4},
  };
  for (const Case& c : cases) {
    vitrel::SmartPtr<CZvMapCameraControl> control =
        vitrel::SmartPtr<CZvMapCameraControl>::Adopt(new CZvMapCameraControl());
    if (!isnan(c.max)) control->SetMaxZoomLevel(c.max);
    if (!isnan(c.min)) control->SetMinZoomLevel(c.min);
    EXPECT_EQ(control->param().maxZoomLevel, c.expectMax) << c.max << " " << c.min;
    EXPECT_EQ(control->param().minZoomLevel, c.expectMin) << c.max << " " << c.min;
  }
  // The pair form applies only a minimum not above the maximum.
  m_control->setMaxMinZoomLevel(10.0f, 15.0f);
  EXPECT_EQ(m_control->param().maxZoomLevel, 20);
  EXPECT_EQ(m_control->param().minZoomLevel, 3);
  m_control->setMaxMinZoomLevel(15.0f, 10.0f);
  EXPECT_EQ(m_control->param().maxZoomLevel, 15);
  EXPECT_EQ(m_control->param().minZoomLevel, 10);
  // A zoom outside the limits is clamped by setCenter.
  m_control->setCenter(m_control->param().center, 18.0f);
  EXPECT_FLOAT_EQ(m_control->param().zoomLevel, 15.0f);
  EXPECT_FLOAT_EQ(m_control->getRenderCamera()->GetZoomLevel(), 15.0f);
}

TEST_F(CameraControlTest, SetCenterWrapsXAndKeepsTheViewInsideTheWorld) {
  double halfHeight = 0.5 * 600 / m_control->getPixelsPerUnit();
  struct Case {
    double x, y;
    double expectX, expectY;
  };
  const Case cases[] = {
      {-1.0, 134217728.0, 268435455.0, 134217728.0},           {268435456.0, 134217728.0, 0.0, 134217728.0},
      {268435456.0 * 2 + 5, 134217728.0, 5.0, 134217728.0},    {1000.0, 0.0, 1000.0, halfHeight},
      {1000.0, 268435456.0, 1000.0, 268435455.0 - halfHeight},
  };
  for (const Case& c : cases) {
    m_control->setCenter(vitrel::Vector3d(c.x, c.y, 0.0), 12.0f);
    EXPECT_DOUBLE_EQ(m_control->param().center.x, c.expectX) << c.x;
    EXPECT_NEAR(m_control->param().center.y, c.expectY, 1e-6) << c.y;
    EXPECT_DOUBLE_EQ(m_control->getRenderCamera()->GetTargetPoint().x, c.expectX);
  }
  // A viewport taller than the world at this scale pins y to the middle.
  m_control->setViewport(0, 0, 800, 30000, 1.0f);
  m_control->setCenter(vitrel::Vector3d(5.0, 10.0, 0.0), 1.0f);
  EXPECT_DOUBLE_EQ(m_control->param().center.y, 134217727.5);
}

TEST_F(CameraControlTest, CentreFormsFollowTheWorldCentre) {
  m_control->setCenter(vitrel::Vector3d(134217728.0, 134217728.0, 0.0), 12.0f);
  EXPECT_NEAR(m_control->param().centerLonLat.x, 0.0, 1e-9);
  EXPECT_NEAR(m_control->param().centerLonLat.y, 0.0, 1e-9);
  EXPECT_NEAR(m_control->param().centerEcef.y, 6378137.0, 1e-6);
  EXPECT_NEAR(m_control->param().centerEcef.x, 0.0, 1e-6);
  // A quarter of the world east and north.
  vitrel::Vector3d world = CamLonLatToWorld(vitrel::Vector3d(90.0, 45.0, 0.0));
  m_control->setCenter(world, 12.0f);
  EXPECT_NEAR(m_control->param().centerLonLat.x, 90.0, 1e-7);
  EXPECT_NEAR(m_control->param().centerLonLat.y, 45.0, 1e-7);
  vitrel::Vector3d back = CamEcefToLonLat(m_control->param().centerEcef);
  EXPECT_NEAR(back.x, 90.0, 1e-7);
  EXPECT_NEAR(back.y, 45.0, 1e-7);
  EXPECT_NEAR(back.z, 0.0, 1e-6);
}

TEST_F(CameraControlTest, UnitsPerPixelComeFromTheScaleListOrTheBuiltInTable) {
  EXPECT_DOUBLE_EQ(m_control->levelTables().unitsPerPixel(10), 7300 * kCamTestUnitsPerScale);
  EXPECT_DOUBLE_EQ(m_control->levelTables().unitsPerPixel(0), 7 * kCamTestUnitsPerScale);
  EXPECT_DOUBLE_EQ(m_control->levelTables().unitsPerPixel(25), 7 * kCamTestUnitsPerScale);
  EXPECT_NEAR(m_control->unitsPerPixelAt(10.5f, 2.0f), 2.0 * (7300 + 3600) / 2.0 * kCamTestUnitsPerScale, 1e-6);

  // A scale list replaces the built-in values; a zero entry falls back.
  std::vector<float> scales(23, 0.0f);
  scales[10] = 5000.0f;
  scales[11] = 2500.0f;
  setFloats(vitrel::kValueStateLevelScales, scales);
  EXPECT_DOUBLE_EQ(m_control->levelTables().unitsPerPixel(10), 5000 * kCamTestUnitsPerScale);
  EXPECT_DOUBLE_EQ(m_control->levelTables().unitsPerPixel(12), 1800 * kCamTestUnitsPerScale);
  // Levels past the list take its last entry (0 here: the built-in value).
  EXPECT_DOUBLE_EQ(m_control->levelTables().unitsPerPixel(40), 7 * kCamTestUnitsPerScale);
  scales[22] = 2.0f;
  setFloats(vitrel::kValueStateLevelScales, scales);
  EXPECT_DOUBLE_EQ(m_control->levelTables().unitsPerPixel(40), 2 * kCamTestUnitsPerScale);

  // The fractional zoom for a units value inverts the interpolation.
  double u = m_control->unitsPerPixelAt(10.25f, 1.0f);
  EXPECT_NEAR(m_control->levelTables().zoomForUnitsPerPixel(u, 1.0f, m_control->param()), 10.25f, 1e-4);
}

TEST_F(CameraControlTest, PitchLimitFollowsProjectionCentreTablesAndOvershoot) {
  // Centred projection: 40 degrees below level 16.
  EXPECT_FLOAT_EQ(m_control->getMaxPitchAtLevel(12.0f), 40.0f);
  EXPECT_FLOAT_EQ(m_control->getMaxPitchAtLevel(15.0f), 40.0f);
  // From level 16 the table decides (none: 0).
  EXPECT_FLOAT_EQ(m_control->getMaxPitchAtLevel(16.0f), 0.0f);
  setLevelTable(vitrel::kValueStateCamerasLandscape, 75.0f, 45.0f, 10000.0f);
  EXPECT_FLOAT_EQ(m_control->getMaxPitchAtLevel(17.0f), 75.0f);
  // Between 15 and 16 the two rules are interpolated.
  EXPECT_NEAR(m_control->getMaxPitchAtLevel(15.5f), (40.0f + 75.0f) / 2.0f, 1e-4);
  // kIntStatePitchMode = 2: the table at every level.
  sm()->SetInt(vitrel::kIntStatePitchMode, 2);
  EXPECT_FLOAT_EQ(m_control->getMaxPitchAtLevel(5.0f), 75.0f);
  sm()->SetInt(vitrel::kIntStatePitchMode, 0);
  // A lowered projection centre: int(1.05 / 0.75 * 40) = 56 below level 14.
  setProjectionCenter(0.5f, 0.8f);
  EXPECT_FLOAT_EQ(m_control->getMaxPitchAtLevel(12.0f), 56.0f);
  setProjectionCenter(0.5f, 0.5f);
  // Tilt overshoot.
  m_control->mutableParam().tiltOvershoot = true;
  EXPECT_FLOAT_EQ(m_control->getMaxPitchAtLevel(12.0f), 40.0f * 1.02f);
  m_control->mutableParam().tiltOvershoot = false;
  // Dynamic scale with kBoolStateDynamicPitch: the dynamic landscape and
  // portrait tables, a zero entry falls back.
  std::vector<float> dyn;
  for (int32_t i = 0; i <= 20; ++i) {
    dyn.push_back(i == 9 ? 0.0f : 30.0f);
    dyn.push_back(45.0f);
    dyn.push_back(1.0f);
  }
  setFloats(vitrel::kValueStateDynamicLandscape, dyn);
  m_control->mutableParam().dynamicScale = true;
  sm()->SetBool(vitrel::kBoolStateDynamicPitch, true);
  EXPECT_FLOAT_EQ(m_control->getMaxPitchAtLevel(12.0f), 30.0f);
  EXPECT_FLOAT_EQ(m_control->getMaxPitchAtLevel(9.0f), 75.0f * 1.0f + (30.0f - 75.0f) * 0.0f);
}

// The pitch limit of an off-centre projection from level 16 and the sky row
// at the maximum zoom follow the table's far value alone: how far the live
// view reaches does not lower them. Values of a navigation device's table
// (1000 x 800, landscape), kept as they have been.
TEST_F(CameraControlTest, OffCentrePitchLimitAndMaxZoomSkyRowKeepTheirValues) {
  constexpr int32_t kWidth = 1000;
  constexpr int32_t kHeight = 800;
  constexpr float kTablePitch = 60.0f;
  constexpr float kTableFov = 45.0f;
  constexpr float kTableFar = 100.0f;
  constexpr float kPitchTolerance = 1e-3f;
  constexpr float kRowTolerance = 1e-2f;
  m_control->setWindowSize(kWidth, kHeight, 1.0f);
  m_control->setViewport(0, 0, kWidth, kHeight, 1.0f);
  m_control->setAspectRatio(static_cast<float>(kWidth) / kHeight);
  setLevelTable(vitrel::kValueStateCamerasLandscape, kTablePitch, kTableFov, kTableFar);
  struct Case {
    float ny;
    float level;
    float limit;
  };
  const Case cases[] = {
      {0.25f, 16.0f, 106.297157f}, {0.25f, 17.0f, 100.368179f}, {0.25f, 20.0f, 55.7217331f},
      {0.75f, 16.0f, 148.270569f}, {0.75f, 17.0f, 143.582138f}, {0.75f, 20.0f, 102.081757f},
  };
  for (const Case& c : cases) {
    setProjectionCenter(0.5f, c.ny);
    EXPECT_NEAR(m_control->getMaxPitchAtLevel(c.level), c.limit, kPitchTolerance) << c.ny << " " << c.level;
  }
  // A steep live view at a high level leaves the limits where they are.
  setProjectionCenter(0.5f, 0.25f);
  m_control->setCenter(m_control->param().center, 18.0f);
  m_control->setPitch(kTablePitch);
  m_control->recalculate();
  ASSERT_TRUE(m_control->param().highPitch);
  EXPECT_NEAR(CamPitchLimits::pitchForSkyRow(*m_control, kTablePitch, 16.0f), cases[0].limit, kPitchTolerance);
  EXPECT_NEAR(CamPitchLimits::skyRowAtMaxZoom(*m_control, m_control->levelTables()), 302.194244f, kRowTolerance);
}

TEST_F(CameraControlTest, RecalculateClampsThePitchToTheLevelLimit) {
  m_control->setPitch(90.0f);
  m_control->recalculate();
  EXPECT_FLOAT_EQ(m_control->param().pitch, 40.0f);
  setLevelTable(vitrel::kValueStateCamerasLandscape, 85.0f, 45.0f, 10000.0f);
  m_control->setCenter(m_control->param().center, 18.0f);
  m_control->setPitch(90.0f);
  m_control->recalculate();
  EXPECT_FLOAT_EQ(m_control->param().pitch, 85.0f);
  m_control->setPitch(-5.0f);
  EXPECT_FLOAT_EQ(m_control->param().pitch, 0.0f);
}

TEST_F(CameraControlTest, ScreenAndWorldRoundTripAcrossPoses) {
  struct Pose {
    float zoom, pitch, roll, nx, ny;
  };
  const Pose poses[] = {
      {12.0f, 0.0f, 0.0f, 0.5f, 0.5f},   {12.0f, 30.0f, 0.0f, 0.5f, 0.5f}, {17.0f, 35.0f, 330.0f, 0.5f, 0.5f},
      {15.3f, 20.0f, 45.0f, 0.3f, 0.7f}, {5.0f, 0.0f, 90.0f, 0.5f, 0.5f},  {19.5f, 39.0f, 180.0f, 0.6f, 0.4f},
  };
  const float screen[][2] = {{400, 300}, {10, 590}, {790, 400}, {200, 150}, {650, 500}};
  for (const Pose& p : poses) {
    setProjectionCenter(p.nx, p.ny);
    m_control->setCenter(vitrel::Vector3d(215000000.0, 99000000.0, 0.0), p.zoom);
    m_control->setPitch(p.pitch);
    m_control->setRollAngle(p.roll);
    m_control->recalculate();
    // The projection centre shows the map centre.
    vitrel::Vector3f s;
    ASSERT_TRUE(m_control->worldToScreen(m_control->param().center, s));
    EXPECT_NEAR(s.x, p.nx * 800, 0.05) << p.zoom << " " << p.pitch;
    EXPECT_NEAR(s.y, (1.0f - p.ny) * 600, 0.05) << p.zoom << " " << p.pitch;
    for (const auto& pt : screen) {
      vitrel::Vector3d w;
      ASSERT_TRUE(m_control->screenToWorld(pt[0], pt[1], w));
      vitrel::Vector3f back;
      ASSERT_TRUE(m_control->worldToScreen(w, back));
      EXPECT_NEAR(back.x, pt[0], 0.05);
      EXPECT_NEAR(back.y, pt[1], 0.05);
      vitrel::Vector3d again;
      ASSERT_TRUE(m_control->screenToWorld(back.x, back.y, again));
      EXPECT_NEAR(again.x, w.x, 1.0) << p.zoom << " " << p.pitch;
      EXPECT_NEAR(again.y, w.y, 1.0) << p.zoom << " " << p.pitch;
    }
  }
}

TEST_F(CameraControlTest, ScreenAxesFollowNorthAndHeading) {
  vitrel::Vector3d c = m_control->param().center;
  double step = 1.0 / m_control->getPixelsPerUnit() * 100.0;  // 100 pixels
  vitrel::Vector3f s;
  // Heading 0: north (smaller y) is up, east is right, 100 pixels away.
  ASSERT_TRUE(m_control->worldToScreen(vitrel::Vector3d(c.x, c.y - step, 0), s));
  EXPECT_NEAR(s.x, 400.0f, 0.05f);
  EXPECT_NEAR(s.y, 200.0f, 0.05f);
  ASSERT_TRUE(m_control->worldToScreen(vitrel::Vector3d(c.x + step, c.y, 0), s));
  EXPECT_NEAR(s.x, 500.0f, 0.05f);
  EXPECT_NEAR(s.y, 300.0f, 0.05f);
  // Heading 90: the camera looks east, so east is up.
  m_control->setRollAngle(90.0f);
  m_control->recalculate();
  ASSERT_TRUE(m_control->worldToScreen(vitrel::Vector3d(c.x + step, c.y, 0), s));
  EXPECT_NEAR(s.x, 400.0f, 0.05f);
  EXPECT_NEAR(s.y, 200.0f, 0.05f);
  // A tilted camera sees the north farther away: smaller than 100 pixels.
  m_control->setRollAngle(0.0f);
  m_control->setPitch(35.0f);
  m_control->recalculate();
  ASSERT_TRUE(m_control->worldToScreen(vitrel::Vector3d(c.x, c.y - step, 0), s));
  EXPECT_GT(s.y, 200.0f);
  EXPECT_LT(s.y, 300.0f);
}

TEST_F(CameraControlTest, RenderCameraChangesOnlyWhenAValueMoves) {
  maco::MapCoreCamera* cam = m_control->getRenderCamera();
  EXPECT_EQ(cam->GetFlags(), 0);
  vitrel::Matrix4x4f before = cam->GetViewProjMatrix();
  // Same values again: nothing marked.
  m_control->applyZoomLimits();
  m_control->updateDistance();
  m_control->setNearFar(0.0);
  m_control->Update(const_cast<CameraControlParam&>(m_control->param()));
  cam->SetZoomLevel(cam->GetZoomLevel());
  cam->SetPixelUnit(cam->GetPixelUnit() + 1e-9f);
  EXPECT_EQ(cam->GetFlags(), 0);
  // A real change marks projection and matrices.
  cam->SetZoomLevel(cam->GetZoomLevel() + 0.01f);
  EXPECT_EQ(cam->GetFlags() & 0x110, 0x110);
  m_control->setRollAngle(10.0f);
  m_control->recalculate();
  EXPECT_NE(memcmp(before.m, cam->GetViewProjMatrix().m, sizeof before.m), 0);
}

TEST_F(CameraControlTest, ProjectionCentreNakeEyeAndForcedCentre) {
  maco::MapCoreCamera* cam = m_control->getRenderCamera();
  setProjectionCenter(0.4f, 0.6f);
  m_control->recalculate();
  EXPECT_FLOAT_EQ(cam->GetProjectionCenter().x, 0.4f);
  EXPECT_FLOAT_EQ(cam->GetProjectionCenter().y, 0.6f);
  veld::maptest::MapLogCapture log;
  m_control->mutableParam().nakeEyeEnabled = true;
  setNakeEyeState(1, 2);
  m_control->recalculate();
  EXPECT_FLOAT_EQ(cam->GetProjectionCenter().x, 0.4f - 0.016f);
  setNakeEyeState(2, 2);
  m_control->recalculate();
  EXPECT_FLOAT_EQ(cam->GetProjectionCenter().x, 0.4f + 0.016f);
  EXPECT_TRUE(log.Contains("isNakeEye:1,m_NakeEyeState:2"));
  m_control->mutableParam().forceCentredProjection = true;
  m_control->recalculate();
  EXPECT_FLOAT_EQ(cam->GetProjectionCenter().x, 0.5f);
  EXPECT_FLOAT_EQ(cam->GetProjectionCenter().y, 0.5f);
}

TEST_F(CameraControlTest, HostSkyHeightAndPublishedSkyRow) {
  EXPECT_FALSE(m_control->SetWinSkyHight(600.0f));  // the window height itself
  EXPECT_FLOAT_EQ(m_control->param().winSkyHeight, -1.0f);
  EXPECT_FALSE(m_control->SetWinSkyHight(-0.5f));
  EXPECT_FALSE(m_control->SetWinSkyHight(NAN));
  EXPECT_TRUE(m_control->SetWinSkyHight(0.0f));
  EXPECT_TRUE(m_control->SetWinSkyHight(120.0f));
  m_control->recalculate();
  EXPECT_FLOAT_EQ(sm()->GetFloat(vitrel::kFloatStateSkyHeight), 120.0f);
  EXPECT_FALSE(m_control->SetWinSkyHight(700.0f));
  m_control->recalculate();
  EXPECT_FLOAT_EQ(sm()->GetFloat(vitrel::kFloatStateSkyHeight), m_control->param().computedSkyHeight);
}

TEST_F(CameraControlTest, HighPitchShowsTheSkyAndLowersTheGroundViewport) {
  setLevelTable(vitrel::kValueStateCamerasLandscape, 80.0f, 45.0f, 3000.0f);
  m_control->setCenter(m_control->param().center, 18.0f);
  m_control->setPitch(80.0f);
  m_control->recalculate();
  EXPECT_TRUE(m_control->param().highPitch);
  EXPECT_TRUE(m_control->param().skyVisible);
  float row = m_control->param().computedSkyHeight;
  EXPECT_GT(row, 0.0f);
  EXPECT_LT(row, 300.0f);
  EXPECT_EQ(m_control->param().groundViewport.top, static_cast<int16_t>(row));
  EXPECT_EQ(m_control->param().groundViewport.top + m_control->param().groundViewport.height, 600);
  // The far point is the far value ahead of the centre, on the sky row.
  vitrel::Vector3f s;
  ASSERT_TRUE(m_control->worldToScreen(m_control->param().farPoint, s));
  EXPECT_NEAR(s.y, row, 0.5f);
  EXPECT_LT(m_control->param().farPoint.y, m_control->param().center.y);  // north of the centre
  // Variant 0 spans from the sky row to the bottom and covers the centre;
  // the others start lower on the screen (top row x bound factor) and end
  // on the same bottom row.
  const CamWorldRect& b0 = m_control->viewBounds().getBoundVariant(0);
  EXPECT_LE(b0.left, m_control->param().center.x);
  EXPECT_GE(b0.right, m_control->param().center.x);
  EXPECT_LE(b0.top, m_control->param().center.y);
  EXPECT_GE(b0.bottom, m_control->param().center.y);
  for (int32_t i = 1; i < 4; ++i) {
    const CamWorldRect& b = m_control->viewBounds().getBoundVariant(i);
    EXPECT_GT(b.top, b0.top) << i;
    EXPECT_DOUBLE_EQ(b.bottom, b0.bottom) << i;
  }
  vitrel::Vector3d rowPoint;
  ASSERT_TRUE(m_control->screenToWorld(400.0f, m_control->param().groundViewport.top * 1.8f, rowPoint));
  EXPECT_NEAR(m_control->viewBounds().getBoundVariant(1).top, rowPoint.y, 1.0);
  // Low pitch: no sky, horizon at four camera distances.
  m_control->setPitch(10.0f);
  m_control->recalculate();
  EXPECT_FALSE(m_control->param().skyVisible);
  EXPECT_FLOAT_EQ(m_control->param().computedSkyHeight, 0.0f);
  EXPECT_DOUBLE_EQ(m_control->param().horizonDistance, 4.0 * m_control->param().cameraDistance);
}

// The view corners are the visible ground: the camera's own screen-to-world
// conversion of the screen's corners, or, when the far limit cuts the ground
// below the top of the screen, of the horizon row's ends and the bottom
// corners. The horizon row is found here from the camera's conversions
// alone: the highest row whose ground point lies within the far plane.
TEST_F(CameraControlTest, ViewCornersCoverTheGroundUpToTheHorizon) {
  // A device's camera table: the steepest pitch, field of view and horizon
  // far value of its configuration defaults, at every level.
  constexpr float kMaxPitch = 65.0f;
  constexpr float kFov = 60.0f;
  constexpr float kHorizonFar = 40.0f;
  constexpr float kZoom = 16.5f;
  constexpr float kWidth = 800.0f;
  constexpr float kHeight = 600.0f;
  // The view corners start on the whole row the sky row falls in.
  constexpr float kRowTolerance = 1.01f;
  constexpr float kColumnTolerance = 0.05f;
  constexpr int32_t kRefineSteps = 40;
  setLevelTable(vitrel::kValueStateCamerasLandscape, kMaxPitch, kFov, kHorizonFar);
  struct Case {
    float pitch;
    float roll;
  };
  const Case cases[] = {
      {0.0f, 0.0f},      {30.0f, 0.0f},   {50.0f, 0.0f},       {60.0f, 0.0f},
      {kMaxPitch, 0.0f}, {60.0f, 135.0f}, {kMaxPitch, 250.0f},
  };
  for (const Case& c : cases) {
    m_control->setCenter(vitrel::Vector3d(134217728.0, 134217728.0, 0.0), kZoom);
    m_control->setPitch(c.pitch);
    m_control->setRollAngle(c.roll);
    m_control->recalculate();
    ASSERT_FLOAT_EQ(m_control->param().pitch, c.pitch);
    // Whether the ground under a screen row lies within the far plane.
    const auto visible = [this](float row) {
      vitrel::Vector3d ground;
      vitrel::Vector3f back;
      return m_control->screenToWorld(kWidth / 2, row, ground) && m_control->worldToScreen(ground, back) &&
             back.z <= 1.0f;
    };
    float horizon = 0.0f;
    if (!visible(0.0f)) {
      float above = 0.0f;
      float below = kHeight;
      ASSERT_TRUE(visible(below)) << c.pitch;
      for (int32_t i = 0; i < kRefineSteps; ++i) {
        const float mid = (above + below) / 2;
        (visible(mid) ? below : above) = mid;
      }
      horizon = below;
    }
    // A top row that looks level or up has no ground; the far limit ends it
    // lower.
    if (c.pitch + kFov / 2 >= 90.0f) {
      EXPECT_GT(horizon, 0.0f) << c.pitch;
    }
    const float centreRow = kHeight / 2;
    EXPECT_LT(horizon, centreRow) << "the ground ends before the centre at pitch " << c.pitch;
    EXPECT_EQ(m_control->param().skyVisible, horizon > 0.0f) << c.pitch << " " << horizon;
    // A steep camera sees at least as far as a flat one.
    EXPECT_GE(m_control->param().farPlane, 4.0 * m_control->param().cameraDistance * (1.0 - 1e-6)) << c.pitch;

    const CamCorners& corners = m_control->viewBounds().getViewCorners(0);
    const float expectX[4] = {0.0f, kWidth, kWidth, 0.0f};
    const float expectY[4] = {horizon, horizon, kHeight, kHeight};
    for (int32_t i = 0; i < 4; ++i) {
      vitrel::Vector3f at;
      ASSERT_TRUE(m_control->worldToScreen(vitrel::Vector3d(corners.x[i], corners.y[i], 0.0), at)) << i;
      EXPECT_NEAR(at.x, expectX[i], kColumnTolerance) << "pitch " << c.pitch << " roll " << c.roll << " corner " << i;
      EXPECT_NEAR(at.y, expectY[i], kRowTolerance) << "pitch " << c.pitch << " roll " << c.roll << " corner " << i;
    }
  }
}

// The ground quad lies under the ground viewport's corners; the sky quad
// stands upright on its far edge and reaches up to the viewport's top
// corners, so that it covers the sky band from the top of the view down to
// the horizon.
TEST_F(CameraControlTest, SkyQuadStandsOnTheGroundQuadsFarEdgeUpToTheViewsTop) {
  setLevelTable(vitrel::kValueStateCamerasLandscape, 65.0f, 60.0f, 40.0f);
  constexpr float kWidth = 800.0f;
  constexpr float kHeight = 600.0f;
  constexpr float kPixelTolerance = 0.05f;
  struct Case {
    float pitch;
    float roll;
  };
  const Case cases[] = {{0.0f, 0.0f}, {30.0f, 40.0f}, {60.0f, 0.0f}, {65.0f, 0.0f}, {65.0f, 250.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " roll " << c.roll);
    m_control->setCenter(vitrel::Vector3d(134217728.0, 134217728.0, 0.0), 16.5f);
    m_control->setPitch(c.pitch);
    m_control->setRollAngle(c.roll);
    m_control->recalculate();
    const CamViewport& gv = m_control->param().groundViewport;
    const vitrel::Vector3d* ground = m_control->viewBounds().getGroundQuad();
    const float groundX[4] = {0.0f, kWidth, 0.0f, kWidth};
    const float groundY[4] = {static_cast<float>(gv.top), static_cast<float>(gv.top), kHeight, kHeight};
    for (int32_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_DOUBLE_EQ(ground[i].z, 0.0);
      vitrel::Vector3f at;
      ASSERT_TRUE(m_control->worldToScreen(ground[i], at));
      EXPECT_NEAR(at.x, groundX[i], kPixelTolerance);
      EXPECT_NEAR(at.y, groundY[i], kPixelTolerance);
    }
    if (!m_control->param().skyVisible) continue;
    EXPECT_GT(gv.top, 0);
    const vitrel::Vector3d* sky = m_control->viewBounds().getSkyQuad();
    const vitrel::Vector3d edge = ground[1] - ground[0];
    vitrel::Vector3d normal = vitrel::Vector3d::Cross(edge, vitrel::Vector3d(0.0, 0.0, 1.0));
    vitrel::Vector3d::Normalize(normal);
    for (int32_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(vitrel::Vector3d::Equals(sky[2 + i], ground[i], 1e-9));
      EXPECT_GT(sky[i].z, 0.0);
      // Upright: the top corners lie in the vertical plane of the far edge.
      EXPECT_NEAR(vitrel::Vector3d::Dot(sky[i] - ground[0], normal), 0.0,
                  1e-6 * sqrt(vitrel::Vector3d::Dot(edge, edge)));
      vitrel::Vector3f at;
      ASSERT_TRUE(m_control->worldToScreen(sky[i], at));
      EXPECT_NEAR(at.x, i == 0 ? 0.0f : kWidth, kPixelTolerance);
      EXPECT_NEAR(at.y, 0.0f, kPixelTolerance);
    }
  }
}

TEST_F(CameraControlTest, TopDownBoundsAndUnitsPerPixel) {
  double upp = 1.0 / m_control->getPixelsPerUnit();
  EXPECT_NEAR(m_control->param().pixelUnit, upp, upp * 1e-3);
  const CamWorldRect& b = m_control->viewBounds().getViewBound(0);
  EXPECT_NEAR(b.right - b.left, 800 * upp, 800 * upp * 1e-3);
  EXPECT_NEAR(b.bottom - b.top, 600 * upp, 600 * upp * 1e-3);
  EXPECT_NEAR((b.left + b.right) / 2, m_control->param().center.x, 1.0);
  // The same bound in degrees.
  double west = 0.0;
  double north = 0.0;
  veld::Pixel20ToLonLat(b.left, b.top, false, west, north);
  EXPECT_DOUBLE_EQ(m_control->viewBounds().getBoundVariantLonLat(0).left, west);
  EXPECT_DOUBLE_EQ(m_control->viewBounds().getBoundVariantLonLat(0).top, north);
  EXPECT_LT(m_control->viewBounds().getBoundVariantLonLat(0).bottom, north);
  CamWorldRect vp = m_control->GetViewportRect();
  EXPECT_DOUBLE_EQ(vp.right, 800.0);
  EXPECT_DOUBLE_EQ(vp.bottom, 600.0);
  // Scaled viewport and window.
  EXPECT_EQ(m_control->param().scaledViewport.width, 1600);
  EXPECT_EQ(m_control->param().scaledWindowHeight, 1200u);
  // Degenerate viewports become 1 pixel.
  m_control->setViewport(0, 0, 1, 0, 0.0f);
  EXPECT_EQ(m_control->param().viewport.width, 1);
  EXPECT_EQ(m_control->param().viewport.height, 1);
  EXPECT_EQ(m_control->param().scaledViewport.width, 1);
}

TEST_F(CameraControlTest, SkyRowPitchIsCachedPerOrientationAndReset) {
  setLevelTable(vitrel::kValueStateCamerasLandscape, 70.0f, 45.0f, 3000.0f);
  setProjectionCenter(0.5f, 0.75f);
  float first = m_control->getMaxPitchAtLevel(17.0f);
  const CamPitchCache& cache = m_control->pitchLimits().cache(0);
  EXPECT_GE(cache.pitch[3], 0.0f);  // level 17 = index 3
  EXPECT_FLOAT_EQ(cache.pitch[3], first);
  EXPECT_FLOAT_EQ(cache.fov[3], 45.0f);
  EXPECT_FLOAT_EQ(cache.pitch[0], -1.0f);
  // The same query answers from the cache.
  EXPECT_FLOAT_EQ(m_control->getMaxPitchAtLevel(17.0f), first);
  // A navigation map state resets it; so does another level table.
  sm()->SetInt(vitrel::kIntStateMapState, 4);
  m_control->getMaxPitchAtLevel(14.0f);
  EXPECT_FLOAT_EQ(cache.pitch[3], -1.0f);
  EXPECT_GE(cache.pitch[0], 0.0f);
  setLevelTable(vitrel::kValueStateCamerasLandscape, 70.0f, 50.0f, 3000.0f);
  m_control->getMaxPitchAtLevel(17.0f);
  EXPECT_FLOAT_EQ(cache.pitch[0], -1.0f);
  EXPECT_FLOAT_EQ(cache.fov[3], 50.0f);
  // Portrait uses its own cache.
  EXPECT_FLOAT_EQ(m_control->pitchLimits().cache(1).pitch[2], -1.0f);
}

TEST_F(CameraControlTest, FittingAZoomToRectangles) {
  // Identical corners never hit: the bisection ends at its last midpoint.
  veld::maptest::MapLogCapture log;
  float zoom = CamZoomFitting::CalculateMapZoomerGeo(*m_control, m_control->levelTables(), 1000, 1000, 1000, 1000, 800,
                                                     600, 1.0f);
  EXPECT_GT(zoom, 19.99f);
  EXPECT_LT(zoom, 20.0f);
  EXPECT_TRUE(log.Contains("hit = 0, iterCount = 12"));
  // A rectangle of 100 000 units fits 800 pixels within the 2 % band.
  zoom =
      CamZoomFitting::CalculateMapZoomerGeo(*m_control, m_control->levelTables(), 0, 0, 100000, 50000, 800, 600, 1.0f);
  double g = 100000.0 / 800 * 1.1800001;
  double m = m_control->unitsPerPixelAt(zoom, 1.0f);
  EXPECT_GE(m, g);
  EXPECT_LE(m, g * 1.02);
  EXPECT_TRUE(log.Contains("hit = 1"));
  // Zero sizes do not divide by zero.
  zoom = CamZoomFitting::CalculateMapZoomerGeo(*m_control, m_control->levelTables(), 0, 0, 100, 100, 0, 0, 1.0f);
  EXPECT_TRUE(isfinite(zoom));

  // A map rectangle exactly the view at level 12 gives 12 for the fitting
  // flags; a wide rectangle ranks max-ratio < weighted < min-ratio zooms.
  double upp = m_control->unitsPerPixelAt(12.0f, m_control->param().logicalZoomScale);
  vitrel::Vector3d c = m_control->param().center;
  CamWorldRect view{0, 0, 800, 600};
  CamWorldRect map{c.x - 400 * upp, c.y - 300 * upp, c.x + 400 * upp, c.y + 300 * upp};
  for (int32_t flag = 0; flag <= 3; ++flag)
    EXPECT_NEAR(CamZoomFitting::GetZoomInRect(*m_control, m_control->levelTables(), view, map, flag), 12.0f, 1e-3);
  CamWorldRect wide{c.x - 1600 * upp, c.y - 300 * upp, c.x + 1600 * upp, c.y + 300 * upp};
  float zMax = CamZoomFitting::GetZoomInRect(*m_control, m_control->levelTables(), view, wide, 1);
  float zWeighted = CamZoomFitting::GetZoomInRect(*m_control, m_control->levelTables(), view, wide, 3);
  float zMin = CamZoomFitting::GetZoomInRect(*m_control, m_control->levelTables(), view, wide, 2);
  EXPECT_LT(zMax, zWeighted);
  EXPECT_LT(zWeighted, zMin);
  EXPECT_NEAR(zMin, 12.0f, 1e-3);
  // Degenerate view rectangles keep the current zoom.
  EXPECT_FLOAT_EQ(
      CamZoomFitting::GetZoomInRect(*m_control, m_control->levelTables(), CamWorldRect{0, 0, 0, 0}, wide, 1),
      m_control->param().zoomLevel);

  // Point form: a point on the top row at the current zoom gives that zoom;
  // twice as far away needs one more doubling of units per pixel.
  double toTop = 300 * upp;
  float here = CamZoomFitting::GetZoomInRect(*m_control, m_control->levelTables(), view, static_cast<int32_t>(c.x),
                                             static_cast<int32_t>(c.y - toTop));
  EXPECT_NEAR(here, 12.0f, 0.01f);
  float farther = CamZoomFitting::GetZoomInRect(*m_control, m_control->levelTables(), view, static_cast<int32_t>(c.x),
                                                static_cast<int32_t>(c.y - 2 * toTop));
  EXPECT_LT(farther, here);
  // A point along the top row itself is parallel to it: the current zoom.
  EXPECT_FLOAT_EQ(CamZoomFitting::GetZoomInRect(*m_control, m_control->levelTables(), CamWorldRect{0, 300, 800, 600},
                                                static_cast<int32_t>(c.x + 1000), static_cast<int32_t>(c.y)),
                  m_control->param().zoomLevel);
}

TEST_F(CameraControlTest, AnchoredZoomAndRotationKeepTheAnchoredPoint) {
  m_control->setPitch(25.0f);
  m_control->setRollAngle(20.0f);
  setProjectionCenter(0.5f, 0.6f);
  m_control->recalculate();
  const float ax = 600.0f;
  const float ay = 420.0f;
  vitrel::Vector3d anchored;
  ASSERT_TRUE(m_control->screenToWorld(ax, ay, anchored));
  for (int32_t zoom = 0; zoom < 2; ++zoom) {
    vitrel::Vector3d centre = zoom ? m_control->zoomAroundScreenPoint(m_control->param().center, 13.5f, ax, ay)
                                   : m_control->rotateAroundScreenPoint(m_control->param().center, 75.0f, ax, ay);
    vitrel::SmartPtr<CZvMapCameraControl> check =
        vitrel::SmartPtr<CZvMapCameraControl>::Adopt(m_control->cloneControl());
    if (zoom) {
      check->setCenter(centre, 13.5f);
    } else {
      check->setRollAngle(75.0f);
      check->setCenter(centre, check->param().zoomLevel);
    }
    check->recalculate();
    vitrel::Vector3d now;
    ASSERT_TRUE(check->screenToWorld(ax, ay, now));
    double upp = 1.0 / check->getPixelsPerUnit();
    EXPECT_NEAR(now.x, anchored.x, upp) << zoom;
    EXPECT_NEAR(now.y, anchored.y, upp) << zoom;
  }
  // The original is untouched, and no anchor keeps the centre.
  EXPECT_FLOAT_EQ(m_control->param().zoomLevel, 12.0f);
  vitrel::Vector3d same = m_control->zoomAroundScreenPoint(vitrel::Vector3d(1, 2, 3), 14.0f, 0.0f, 0.0f);
  EXPECT_EQ(same.x, 1.0);
  EXPECT_EQ(same.y, 2.0);
}

TEST_F(CameraControlTest, CloneCopyAndRenderCameraSelection) {
  m_control->setPitch(30.0f);
  m_control->setRollAngle(45.0f);
  m_control->recalculate();
  vitrel::SmartPtr<CZvMapCameraControl> clone = vitrel::SmartPtr<CZvMapCameraControl>::Adopt(m_control->cloneControl());
  EXPECT_EQ(clone->getFramework(), &m_framework);
  EXPECT_NE(clone->getRenderCamera(), m_control->getRenderCamera());
  EXPECT_FLOAT_EQ(clone->param().pitch, 30.0f);
  EXPECT_EQ(
      memcmp(clone->matrices().getViewProjMatrix().m, m_control->matrices().getViewProjMatrix().m, sizeof(float) * 16),
      0);
  vitrel::Vector3d a;
  vitrel::Vector3d b;
  ASSERT_TRUE(clone->screenToWorld(100, 100, a));
  ASSERT_TRUE(m_control->screenToWorld(100, 100, b));
  EXPECT_DOUBLE_EQ(a.x, b.x);
  // Changing the clone leaves the original alone.
  clone->setCenter(vitrel::Vector3d(5000000, 5000000, 0), 8.0f);
  clone->recalculate();
  EXPECT_FLOAT_EQ(m_control->param().zoomLevel, 12.0f);
  EXPECT_DOUBLE_EQ(m_control->getRenderCamera()->GetTargetPoint().x, 134217728.0);
  // copyFrom brings it back.
  clone->copyFrom(*m_control);
  EXPECT_DOUBLE_EQ(clone->getRenderCamera()->GetTargetPoint().x, 134217728.0);

  // The second render camera takes over the state.
  maco::MapCoreCamera* first = m_control->getRenderCamera();
  m_control->selectRenderCamera(1);
  EXPECT_EQ(m_control->getRenderCameraIndex(), 1);
  EXPECT_NE(m_control->getRenderCamera(), first);
  EXPECT_DOUBLE_EQ(m_control->getRenderCamera()->GetTargetPoint().x, first->GetTargetPoint().x);
  EXPECT_EQ(memcmp(m_control->getRenderCamera()->GetViewMatrix().m, first->GetViewMatrix().m, sizeof(float) * 16), 0);
  m_control->selectRenderCamera(7);
  EXPECT_EQ(m_control->getRenderCameraIndex(), 1);

  // Private copies leave no lifecycle line; the view's controls do.
  veld::maptest::MapLogCapture log;
  EXPECT_TRUE(clone->isDetachedCopy());
  clone.Reset();
  EXPECT_FALSE(log.Contains("~CZvMapCameraControl"));
  m_control.Reset();
  EXPECT_TRUE(log.Contains("~CZvMapCameraControl"));
}

TEST_F(CameraControlTest, BoundFactorsAndScreenPointsValue) {
  m_control->setBoundFactors({0.0f, 2.0f});
  EXPECT_FLOAT_EQ(m_control->viewBounds().getBoundFactors()[0], 1.0f);
  EXPECT_FLOAT_EQ(m_control->viewBounds().getBoundFactors()[1], 2.0f);
  EXPECT_FLOAT_EQ(m_control->viewBounds().getBoundFactors()[2], 1.3f);
  m_control->setBoundFactors({1.1f, 1.2f, 1.4f, 1.5f, 9.0f});
  EXPECT_FLOAT_EQ(m_control->viewBounds().getBoundFactors()[3], 1.5f);

  float out[4] = {9, 9, 9, 9};
  EXPECT_FALSE(CamScreenSpace::getValue1ScreenRect(*m_control, m_control->levelTables(), out));
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  double upp = 1.0 / m_control->getPixelsPerUnit();
  vitrel::Vector3d c = m_control->param().center;
  double points[4] = {c.x + 50 * upp, c.y, c.x, c.y + 20 * upp};
  vitrel::Value v;
  ASSERT_TRUE(v.SetBytes(points, sizeof points, 30));
  sm()->SetValue(vitrel::kValueStateScreenPoints, v);
  ASSERT_TRUE(CamScreenSpace::getValue1ScreenRect(*m_control, m_control->levelTables(), out));
  EXPECT_NEAR(out[0], 50.0f, 0.05f);
  EXPECT_NEAR(out[1], 0.0f, 0.05f);
  EXPECT_NEAR(out[3], 20.0f, 0.05f);
  // Shorter than two points: refused.
  ASSERT_TRUE(v.SetBytes(points, 3 * sizeof(double), 30));
  sm()->SetValue(vitrel::kValueStateScreenPoints, v);
  EXPECT_FALSE(CamScreenSpace::getValue1ScreenRect(*m_control, m_control->levelTables(), out));
}

TEST_F(CameraControlTest, SkyRowAtMaxZoomUsesTheBuiltInPitch) {
  setLevelTable(vitrel::kValueStateCamerasLandscape, 80.0f, 45.0f, 3000.0f);
  // Built-in limit at level 20 (table) is 80 degrees: the far point shows
  // in the upper half of the screen.
  float row = CamPitchLimits::skyRowAtMaxZoom(*m_control, m_control->levelTables());
  EXPECT_GT(row, 0.0f);
  EXPECT_LT(row, 300.0f);
  // The control itself is unchanged.
  EXPECT_FLOAT_EQ(m_control->param().zoomLevel, 12.0f);
  EXPECT_FLOAT_EQ(m_control->param().pitch, 0.0f);
}

TEST_F(CameraControlTest, SkyRowAtMaxZoomOnAKeptCopyAnswersAsOnAFreshOne) {
  setLevelTable(vitrel::kValueStateCamerasLandscape, 80.0f, 45.0f, 3000.0f);
  struct Case {
    float ny;
    float level;
    float pitch;
  };
  // Views that differ in their projection centre, level and pitch, in turn
  // on the same kept copy.
  const Case cases[] = {{0.5f, 12.0f, 0.0f}, {0.25f, 18.0f, 30.0f}, {0.75f, 16.0f, 10.0f}, {0.5f, 12.0f, 0.0f}};
  vitrel::SmartPtr<CZvMapCameraControl> kept;
  for (const Case& c : cases) {
    setProjectionCenter(0.5f, c.ny);
    m_control->setCenter(m_control->param().center, c.level);
    m_control->setPitch(c.pitch);
    m_control->recalculate();
    const float fresh = CamPitchLimits::skyRowAtMaxZoom(*m_control, m_control->levelTables());
    EXPECT_EQ(CamPitchLimits::skyRowAtMaxZoom(*m_control, m_control->levelTables(), &kept), fresh)
        << c.ny << " " << c.level << " " << c.pitch;
    ASSERT_NE(kept, nullptr);
  }
}

TEST_F(CameraControlTest, ShortOrMissingTablesReadAsZero) {
  std::vector<float> shortTable = {60.0f, 45.0f};  // 8 bytes: shorter than one entry
  setFloats(vitrel::kValueStateCamerasLandscape, shortTable);
  EXPECT_FLOAT_EQ(m_control->getMaxPitchAtLevel(17.0f), 0.0f);
  // The field of view stays at its value without a table.
  EXPECT_FLOAT_EQ(m_control->getFieldOfViewAtLevel(12.0f), 45.0f);
  EXPECT_DOUBLE_EQ(m_control->getFarValueAtLevel(12.0f), 0.0);
  // One entry serves every level.
  setFloats(vitrel::kValueStateCamerasLandscape, {60.0f, 50.0f, 100.0f});
  EXPECT_FLOAT_EQ(m_control->getMaxPitchAtLevel(19.0f), 60.0f);
  EXPECT_FLOAT_EQ(m_control->getFieldOfViewAtLevel(3.0f), 50.0f);
  EXPECT_NEAR(m_control->getFarValueAtLevel(12.0f), 1.0 * 600 * 0.00852777 * 100.0, 1e-6);
}

}  // namespace
