// The map posture: validation and clamping of every request, the movable
// area, conversions between screen, world and geographic coordinates, the
// zoom-scale limit, clones, and the derived operations (anchored zoom,
// rotation and centring, zoom fitting, perspective coefficient, crossing
// edge, animation attribute sync).
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/components/animation_attribute.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/posture/tests/map_posture_rig.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

using maptest::MapLogCapture;
using maptest::MapPostureRig;

// 134217728 is half of the world's width of 268435456 units. The rig starts with its centre here
// in both x and y, far from the edges where x would wrap.
constexpr double kMid = MapPostureRig::kWorldMiddle;

// A failed ASSERT leaves only this helper, not the calling test, which then goes on with whatever
// x and y held before.
void Centre(CMapPostureImpl& p, double& x, double& y) {
  double z = 0.0;
  ASSERT_TRUE(p.getMapCenter(x, y, z));
}

// World point under a screen point.
void Ground(CMapPostureImpl& p, double sx, double sy, double& x, double& y) {
  // The conversion uses the camera as last computed, so callers run refreshCamera or recalculate
  // after changing the posture and before asking.
  ASSERT_TRUE(p.screenToP20(sx, sy, x, y)) << sx << "," << sy;
}

TEST(MapPostureImplTest, WithoutCameraSetEveryReadGivesItsDefault) {
  // Built without arguments, the posture has no camera set. The test fixes what callers get in
  // that state, since they may read a posture before a camera is bound.
  vitrel::SmartPtr<CMapPostureImpl> p = vitrel::MakeSmart<CMapPostureImpl>();
  EXPECT_EQ(p->getFacetId(), 16);
  EXPECT_EQ(p->getInterfaceId(), veld::kFacetPosture);
  // For zoom, pitch, roll and camera scale, -1 means that there is no camera. The zoom limits just
  // below still give their normal 20 and 3.
  EXPECT_EQ(p->getZoomLevel(), -1.0f);
  EXPECT_EQ(p->getMaxZoomLevel(), 20.0f);
  EXPECT_EQ(p->getMinZoomLevel(), 3.0f);
  EXPECT_EQ(p->getPitchAngle(), -1.0f);
  EXPECT_EQ(p->getRollAngle(), -1.0f);
  EXPECT_EQ(p->getCameraZoomScale(), -1.0f);
  EXPECT_EQ(p->getPixelUnitLengthAtRow(10.0f, 5.0f), -1.0f);
  // The form without a row answers 0, not the -1 of the form with a row.
  EXPECT_EQ(p->getPixelUnitLength(10.0f), 0.0f);
  EXPECT_EQ(p->getScreenLogicalScale(), 1.0f);
  EXPECT_EQ(MapPostureQueries(p->state()).getHeightThreshold(), 0.0f);
  // Starts from 7, a value no default uses, to show below that a failed read leaves its outputs
  // alone.
  double x = 7.0, y = 7.0, z = 7.0, w = 0.0, h = 0.0;
  EXPECT_FALSE(p->getMapCenter(x, y, z));
  EXPECT_FALSE(p->getMapBound(x, y, w, h, true));
  EXPECT_FALSE(p->screenToP20(1.0, 1.0, x, y));
  EXPECT_EQ(x, 7.0);
  // Without a camera the up vector is the y axis and the view matrix is the identity, so code that
  // multiplies by them still gets usable numbers.
  float up[3] = {};
  p->getCameraUpVector(up);
  EXPECT_EQ(up[1], 1.0f);
  float m[16] = {};
  p->getViewMatrix(m);
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_EQ(m[1], 0.0f);
  EXPECT_EQ(m[15], 1.0f);
  // Setters and derived operations do nothing.
  p->setZoomLevel(12.0f);
  p->setMapCenter(100.0, 100.0, 0.0);
  p->setPitchAngle(30.0f);
  p->SetZoomerWithAnchor(12.0f, 10.0f, 10.0f);
  p->animation().syncAnimAttr();
  EXPECT_EQ(p->getZoomLevel(), -1.0f);
  // The derived calculations answer 0 without a camera, unlike the -1 of the plain getters, so a
  // caller has to test for the value of the function it uses.
  EXPECT_EQ(p->getZoomInRect(MapPostureViewRect(), MapPostureRect(), 1, 1), 0.0f);
  EXPECT_EQ(p->getMetersPerPixel(1.0, 10.0f), 0.0);
  EXPECT_EQ(p->calculateZoomForDistance(0.0, 0.0, 100.0, 10.0), 0.0f);
  EXPECT_EQ(p->getCameraDistanceAtLevel(10.0f), 0.0);
  // Cloning works without a camera too, and the copy reports the same missing camera.
  vitrel::SmartPtr<IMapPosture> copy = vitrel::SmartPtr<IMapPosture>::Adopt(p->clone());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->getZoomLevel(), -1.0f);
}

TEST(MapPostureImplTest, RollAngleIsNormalisedAndNonFiniteInputOnlyLeavesANote) {
  MapPostureRig rig;
  // Angles are brought into the range from 0 up to but not including 360: 725 - 720 gives 5 and
  // -30 + 360 gives 330. The last case is the delicate one: -1e-9 + 360 rounds to exactly 360 in a
  // float, which has to come out as 0.
  const struct {
    float in;
    float out;
  } cases[] = {{-30.0f, 330.0f}, {725.0f, 5.0f}, {360.0f, 0.0f}, {-720.0f, 0.0f}, {359.5f, 359.5f}, {-1e-9f, 0.0f}};
  for (const auto& c : cases) {
    rig->setRollAngle(c.in);
    EXPECT_FLOAT_EQ(rig->getRollAngle(), c.out) << c.in;
  }
  rig->setRollAngle(45.0f);
  // Capturing starts after the valid calls, so the count of two below belongs to the two rejected
  // ones.
  MapLogCapture log;
  rig->setRollAngle(INFINITY);
  rig->setRollAngle(NAN);
  // The last valid angle survives both rejected calls.
  EXPECT_FLOAT_EQ(rig->getRollAngle(), 45.0f);
  EXPECT_EQ(log.Count("func:setRollAngle&lineno:"), 2);
  EXPECT_TRUE(log.Contains("RollAngle:inf"));
}

TEST(MapPostureImplTest, ItsLogLinesAndNotesNameThePostureItself) {
  MapPostureRig rig;
  char self[40];
  // The address is formatted with %p so that it can be matched against the log text. The rows add
  // an engine id only where the line has one; the scale line and the rejection note follow the
  // address directly.
  snprintf(self, sizeof self, "[this=%p]", static_cast<const void*>(&rig.posture()));
  vitrel::SmartPtr<AnimationAttribute> attrs[4];
  // The attributes have to exist before the rows run, because the zoom row drives the posture
  // through attrs[1].
  rig->createAnimAttributes(attrs);
  const struct {
    const char* line;  // what follows the posture's address
    std::function<void()> run;
  } rows[] = {
      {"[engineid=0]before zoom=", [&] { rig->setZoomLevel(12.0f); }},
      {"[engineid=0]MovableArea cancled", [&] { rig->setMovableArea(MapPostureRect(), kPostureCoordWorld); }},
      {"[engineid=0]camera heading with anchor invalid!", [&] { rig->SetHeadingWithAnchor(NAN, 1.0f, 1.0f); }},
      {"[engineid=0]zoom:13",
       [&] {
         // A value alone is not applied. The flag marks it as pending, and the sync then sets the
         // zoom and logs it.
         attrs[1]->setValue(13.0f);
         attrs[1]->setFlag(kAnimAttrFlagZoom);
         rig->animation().syncAnimAttr();
       }},
      {"[engineid=0]notify camera gesture begin!", [&] { rig->OnGestureBegin(); }},
      {"mapscale=1.25", [&] { rig->setMapZoomScale(1.25f); }},
      {"func:setRollAngle&lineno:", [&] { rig->setRollAngle(NAN); }},
  };
  // The rows share one rig and run in order. The rig starts at level 10, so the request for 12 in
  // the first row is a real change and not one that is ignored as too small.
  for (const auto& row : rows) {
    MapLogCapture log;
    row.run();
    EXPECT_TRUE(log.Contains(std::string(self) + row.line)) << row.line;
  }
}

TEST(MapPostureImplTest, PitchStaysWithinZeroAndTheSmallerOfTheLevelLimitAndEightyFive) {
  MapPostureRig rig;
  // Set before any pitch request, since the expected values below all depend on the table.
  rig.states()->SetInt(vitrel::kIntStatePitchMode, 2);  // the pitch limit comes from the level table
  struct Case {
    float tableLimit;
    float request;
    float expect;
  };
  const Case cases[] = {
      {60.0f, 90.0f, 60.0f},  // the level maximum
      {89.0f, 90.0f, 85.0f},  // never above 85
      {60.0f, 45.0f, 45.0f},
      {60.0f, -5.0f, 0.0f},
  };
  // The upper bound is the smaller of the table's limit and 85, so a limit of 89 gives 85 and a
  // limit of 60 gives 60. A negative request ends at 0.
  for (const Case& c : cases) {
    // Writes the same row for all levels, so the result does not depend on the level the rig is
    // at.
    rig.setLevelTable(vitrel::kValueStateCamerasLandscape, [&](int32_t) {
      return std::vector<float>{c.tableLimit, 45.0f, 1000.0f};
    });
    rig->setPitchAngle(c.request);
    EXPECT_FLOAT_EQ(rig->getPitchAngle(), c.expect) << c.tableLimit << " " << c.request;
  }
  MapLogCapture log;
  rig->setPitchAngle(NAN);
  // The last case left the pitch at 0, and the rejected NaN keeps it there.
  EXPECT_FLOAT_EQ(rig->getPitchAngle(), 0.0f);
  EXPECT_TRUE(log.Contains("func:setPitchAngle&lineno:"));
}

TEST(MapPostureImplTest, CentreIsWrappedIntoTheWorldAndRejectedInputNeverReachesTheCamera) {
  MapPostureRig rig;
  MapLogCapture log;
  // x = -1 is no valid world coordinate: a note, then the camera wraps it.
  rig->setMapCenter(-1.0, kMid, 0.0);
  double x = 0.0, y = 0.0;
  Centre(rig.posture(), x, y);
  // -1 + 268435456 = 268435455: x wraps around the world instead of stopping at its edge.
  EXPECT_DOUBLE_EQ(x, 268435455.0);
  EXPECT_DOUBLE_EQ(y, kMid);
  EXPECT_TRUE(log.Contains("func:setMapCenter&lineno:"));
  EXPECT_TRUE(log.Contains("(-1.000000,"));

  // A known valid centre that differs from the numbers in the rejected calls, so any part of them
  // getting through would show.
  rig->setMapCenter(1000.0, 2000000.0, 0.0);
  log.Clear();
  rig->setMapCenter(NAN, 5.0, 0.0);
  // Two finite coordinates are not enough; a height that is not finite rejects the whole call.
  rig->setMapCenter(5.0, 5.0, INFINITY);
  rig->setMapCenterByLonLat(NAN, 10.0, 0.0);
  Centre(rig.posture(), x, y);
  EXPECT_DOUBLE_EQ(x, 1000.0);
  EXPECT_DOUBLE_EQ(y, 2000000.0);
  // The & in the pattern keeps notes of setMapCenterByLonLat from being counted here. Both
  // setMapCenter calls are rejected, but only one note is expected under this name.
  EXPECT_EQ(log.Count("func:setMapCenter&"), 1);
  EXPECT_EQ(log.Count("func:setMapCenterByLonLat&"), 1);

  // Geographic centres go through the level-20 conversion.
  rig->setMapCenterByLonLat(116.4, 39.9, 0.0);
  double ex = 0.0, ey = 0.0;
  // The expected position comes from the converter itself, so the test checks that the setter uses
  // this conversion and not how exact the conversion is.
  LonLatToPixel20(116.4, 39.9, ex, ey);
  Centre(rig.posture(), x, y);
  EXPECT_NEAR(x, ex, 1.0);
  EXPECT_NEAR(y, ey, 1.0);
  double lon = 0.0, lat = 0.0, height = 0.0;
  // Reads the centre back as degrees, which closes the loop through both directions of the
  // conversion.
  ASSERT_TRUE(rig->getMapCenterLonLat(lon, lat, height));
  EXPECT_NEAR(lon, 116.4, 1e-5);
  EXPECT_NEAR(lat, 39.9, 1e-5);
}

TEST(MapPostureImplTest, ZoomIsClampedAndAChangeOfAtMostOneMillionthIsIgnored) {
  MapPostureRig rig;
  // Out-of-range requests are clamped and not dropped: 25 ends at 20 and 1 ends at 3.
  rig->setZoomLevel(25.0f);
  EXPECT_EQ(rig->getZoomLevel(), 20.0f);
  rig->setZoomLevel(1.0f);
  EXPECT_EQ(rig->getZoomLevel(), 3.0f);
  rig->setZoomLevel(12.5f);
  EXPECT_EQ(rig->getZoomLevel(), 12.5f);
  // The requested zoom is kept apart from the camera's zoom, so both have to be looked at.
  EXPECT_EQ(rig->state().getRequestedZoom(), 12.5f);
  // Not even the requested zoom moves for a tiny change.
  rig->setZoomLevel(12.5000005f);
  EXPECT_EQ(rig->state().getRequestedZoom(), 12.5f);
  // Invalid values change nothing.
  const float invalid[] = {NAN, INFINITY, -INFINITY, 1e-40f};
  for (float v : invalid) {
    rig->setZoomLevel(v);
    EXPECT_EQ(rig->getZoomLevel(), 12.5f) << v;
  }
  // The pair form applies only a minimum not above the maximum.
  rig->setMaxMinZoomLevel(10.0f, 15.0f);
  float hi = 0.0f, lo = 0.0f;
  rig->getMaxMinZoomLevel(hi, lo);
  EXPECT_EQ(hi, 20.0f);
  EXPECT_EQ(lo, 3.0f);
  rig->setMaxMinZoomLevel(15.0f, 5.0f);
  rig->getMaxMinZoomLevel(hi, lo);
  EXPECT_EQ(hi, 15.0f);
  EXPECT_EQ(lo, 5.0f);
  // The new maximum of 15 now bounds the request.
  rig->setZoomLevel(18.0f);
  EXPECT_EQ(rig->getZoomLevel(), 15.0f);
}

TEST(MapPostureImplTest, PitchFollowsTheLevelLimitOnlyWithAutoFitAndOnlyFromTheLimit) {
  struct Case {
    bool autoFit;
    float startPitch;  // at level 10, whose limit is 40
    float expect;      // after zooming to level 14, whose limit is 60
  };
  const Case cases[] = {
      {true, 40.0f, 60.0f},   // at the old limit: follows the new one
      {true, 30.0f, 30.0f},   // below it: stays
      {false, 40.0f, 40.0f},  // without auto-fit: stays
  };
  for (const Case& c : cases) {
    // A rig of its own for each case, so neither the pitch nor the auto-fit setting carries over.
    MapPostureRig rig;
    rig.states()->SetInt(vitrel::kIntStatePitchMode, 2);
    rig.states()->SetBool(vitrel::kBoolStatePitchAutoFit, c.autoFit);
    // Installed before the pitch is set, because a request is checked against the limit of the
    // current level; the rig starts at level 10, where that is 40.
    rig.setLevelTable(vitrel::kValueStateCamerasLandscape, [](int32_t level) {
      return std::vector<float>{level <= 10 ? 40.0f : 60.0f, 45.0f, 1000.0f};
    });
    rig->setPitchAngle(c.startPitch);
    // Confirms the starting pitch was accepted unclamped. Otherwise a wrong start could pass for a
    // wrong reaction to the zoom.
    ASSERT_FLOAT_EQ(rig->getPitchAngle(), c.startPitch);
    // Crossing from level 10 to 14 raises the limit from 40 to 60. Only a pitch that stood exactly
    // at 40 with auto-fit on moves up with it.
    rig->setZoomLevel(14.0f);
    EXPECT_FLOAT_EQ(rig->getPitchAngle(), c.expect) << c.autoFit << " " << c.startPitch;
  }
  // Zooming out below a lower limit pulls the pitch down with or without
  // auto-fit.
  MapPostureRig rig;
  rig.states()->SetInt(vitrel::kIntStatePitchMode, 2);
  rig.setLevelTable(vitrel::kValueStateCamerasLandscape, [](int32_t level) {
    return std::vector<float>{level <= 10 ? 40.0f : 60.0f, 45.0f, 1000.0f};
  });
  // Level 14 has to come first: at the rig's starting level of 10 a pitch of 55 would be cut to 40
  // at once.
  rig->setZoomLevel(14.0f);
  rig->setPitchAngle(55.0f);
  // At level 8 the limit is 40, so the pitch of 55 is pulled down to it.
  rig->setZoomLevel(8.0f);
  EXPECT_FLOAT_EQ(rig->getPitchAngle(), 40.0f);
}

TEST(MapPostureImplTest, ProjectionCentreAcceptsTheWholeScreenAndTheAdapterReplacesTheInput) {
  MapPostureRig rig(800, 600);
  float x = 0.0f, y = 0.0f;
  // The right edge itself is accepted: 800 / 800 = 1. The y of 150 on a height of 600 gives 0.25.
  rig->setProjectionCenter(800.0f, 150.0f);
  rig->getProjectionCenterPercent(x, y);
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_FLOAT_EQ(y, 0.25f);
  rig->getProjectionCenter(x, y);
  EXPECT_FLOAT_EQ(x, 800.0f);
  EXPECT_FLOAT_EQ(y, 150.0f);
  // Off the screen: ignored.
  rig->setProjectionCenter(801.0f, 150.0f);
  rig->setProjectionCenter(400.0f, -1.0f);
  rig->getProjectionCenter(x, y);
  EXPECT_FLOAT_EQ(x, 800.0f);
  EXPECT_FLOAT_EQ(y, 150.0f);
  MapLogCapture log;
  rig->setProjectionCenter(NAN, 10.0f);
  EXPECT_TRUE(log.Contains("func:setProjectionCenter&lineno:"));

  // Fractions, y from the top.
  rig->setProjectionCenterPercent(0.25f, 0.75f);
  rig->getProjectionCenterPercent(x, y);
  EXPECT_FLOAT_EQ(x, 0.25f);
  EXPECT_FLOAT_EQ(y, 0.75f);
  // A fraction above 1 is refused and the former 0.25 stays.
  rig->setProjectionCenterPercent(1.5f, 0.5f);
  rig->getProjectionCenterPercent(x, y);
  EXPECT_FLOAT_EQ(x, 0.25f);

  // With a screen adapter its point and size replace the input.
  MapScreenAdapterParam adapter;
  adapter.screenType = 2;
  adapter.use_nx = 100.0f;
  adapter.use_ny = 50.0f;
  adapter.width = 200;
  adapter.height = 100;
  // A value in the reserved part shows that the record is kept whole and not only in the fields
  // the posture uses.
  adapter.reserved[3] = 77;
  rig->setMapScreenAdapterParam(adapter);
  EXPECT_EQ(rig->getMapScreenAdapterParam()->reserved[3], 77);
  // The arguments have no effect while the adapter is active, so this call and the fractional one
  // below both end at 0.5.
  rig->setProjectionCenter(1.0f, 1.0f);
  rig->getProjectionCenterPercent(x, y);
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FLOAT_EQ(y, 0.5f);
  rig->setProjectionCenterPercent(0.0f, 0.0f);
  rig->getProjectionCenterPercent(x, y);
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FLOAT_EQ(y, 0.5f);
}

TEST(MapPostureImplTest, ScreenAndWorldRoundTripWithinOneUnit) {
  MapPostureRig rig(800, 600);
  rig->setZoomLevel(15.0f);
  rig->setPitchAngle(30.0f);
  rig->setRollAngle(45.0f);
  // Moves the projection centre 100 pixels below the middle of the view. Together with pitch and
  // roll this makes an error in any one step of the conversion visible.
  rig->setProjectionCenter(400.0f, 400.0f);
  // The camera has to take in the changed posture before points are converted through it.
  rig->recalculate();
  // The centre itself and two points away from it on different sides, at unequal distances in x
  // and y.
  const double points[][2] = {{kMid, kMid}, {kMid + 3000.0, kMid - 2000.0}, {kMid - 5000.0, kMid + 1500.0}};
  for (const auto& p : points) {
    float sx = 0.0f, sy = 0.0f;
    ASSERT_TRUE(rig->p20ToScreen(p[0], p[1], false, sx, sy));
    double x = 0.0, y = 0.0;
    Ground(rig.posture(), sx, sy, x, y);
    EXPECT_NEAR(x, p[0], 1.0);
    EXPECT_NEAR(y, p[1], 1.0);
  }
  // Geographic input goes the same way.
  double lon = 0.0, lat = 0.0;
  // This trip starts from the screen, the reverse of the loop above, so the result is compared in
  // pixels with a tolerance of a twentieth of one.
  ASSERT_TRUE(rig->screenToLonLat(300.0, 350.0, lon, lat));
  float sx = 0.0f, sy = 0.0f;
  ASSERT_TRUE(rig->lonLatToScreen(lon, lat, sx, sy));
  EXPECT_NEAR(sx, 300.0f, 0.05f);
  EXPECT_NEAR(sy, 350.0f, 0.05f);
}

TEST(MapPostureImplTest, SwitchingToTheGlobeAndBackKeepsCentreAndZoom) {
  MapPostureRig rig;
  rig->setZoomLevel(8.0f);
  // Moved off the middle of the world, so a camera that merely fell back to the rig's starting
  // centre would be noticed.
  rig->setMapCenter(kMid + 100000.0, kMid - 50000.0, 0.0);
  rig->recalculate();
  // The switch selects another camera, type 3 here and type 0 for the normal scene. Centre and
  // zoom have to be carried across in both directions.
  rig->state().switchCameraScene(kPostureSceneIndoor);
  EXPECT_EQ(rig->state().getCurrentCameraType(), 3);
  EXPECT_EQ(rig->state().sceneType, static_cast<uint32_t>(kPostureSceneIndoor));
  rig->state().switchCameraScene(kPostureSceneNormal);
  EXPECT_EQ(rig->state().getCurrentCameraType(), 0);
  double x = 0.0, y = 0.0;
  Centre(rig.posture(), x, y);
  EXPECT_NEAR(x, kMid + 100000.0, 1.0);
  EXPECT_NEAR(y, kMid - 50000.0, 1.0);
  EXPECT_FLOAT_EQ(rig->getZoomLevel(), 8.0f);
  // Other scene types do nothing.
  rig->state().switchCameraScene(7);
  EXPECT_EQ(rig->state().sceneType, static_cast<uint32_t>(kPostureSceneNormal));
}

// The visible bound of the rig's view at its current posture.
MapPostureRect Bound(CMapPostureImpl& p) {
  // The bound is read from the camera, so it is refreshed first. getMapBound gives a corner and a
  // size; the result here is left, top, right and bottom, with y growing southwards and top
  // therefore the smaller value.
  p.refreshCamera();
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
  EXPECT_TRUE(p.getMapBound(x, y, w, h, true));
  return MapPostureRect{x, y, x + w, y + h};
}

TEST(MapPostureImplTest, MovableAreaIsCheckedAndKeepsTheCentreInsideIt) {
  MapPostureRig rig;
  // The checks below compare the area with the view's size at this level, so the zoom is fixed
  // before the bound is measured.
  rig->setZoomLevel(14.0f);
  rig->refreshCamera();
  const MapPostureRect b = Bound(rig.posture());
  const double w = b.right - b.left;
  const double h = b.bottom - b.top;
  ASSERT_GT(w, 0.0);
  ASSERT_GT(h, 0.0);
  // An area twice the view's size around the centre.
  const MapPostureRect area{kMid - w, kMid - h, kMid + w, kMid + h};

  // Invalid rectangles clear the area; one that does not cover the view too.
  struct Case {
    MapPostureRect rect;
    bool kept;
  };
  const Case cases[] = {
      {area, true},
      {MapPostureRect{0.0, area.top, area.right, area.bottom}, false},                  // one zero coordinate
      {MapPostureRect{area.right, area.top, area.left, area.bottom}, false},            // left > right
      {MapPostureRect{kMid - w / 4, kMid - h / 4, kMid + w / 4, kMid + h / 4}, false},  // inside the view
      {MapPostureRect{NAN, area.top, area.right, area.bottom}, false},
      {MapPostureRect(), false},  // cancels
  };
  for (const Case& c : cases) {
    // A valid area is set again before the case's rectangle, so a false result means this
    // rectangle removed it and not one from an earlier case.
    rig->setMovableArea(area, kPostureCoordWorld);
    rig->setMovableArea(c.rect, kPostureCoordWorld);
    // The rectangles with a zero or a NaN on the left still carry area.right. A mismatch for them
    // shows that the area was cleared and not replaced by the bad one.
    EXPECT_EQ(rig->getMovableArea().right == area.right, c.kept) << c.rect.left << " " << c.rect.right;
  }

  // A move out of the allowed centre rectangle stops at its edge.
  rig->setMovableArea(area, kPostureCoordWorld);
  struct Move {
    double dx, dy;
    double ex, ey;  // expected centre offset from the middle
  };
  // The area reaches w from the middle and the view needs w / 2 on either side of its centre. That
  // leaves the centre w - w / 2 = w / 2 to move, and h / 2 vertically.
  const double ax = w / 2.0;  // allowed centre offsets: +-w/2, +-h/2
  const double ay = h / 2.0;
  const Move moves[] = {
      {2 * w, 2 * h, ax, ay},       {2 * w, -2 * h, ax, -ay}, {-2 * w, 2 * h, -ax, ay},
      {-2 * w, -2 * h, -ax, -ay},   {2 * w, 0.0, 0.0, 0.0},  // exactly horizontal: stays where it was
      {w / 4, h / 4, w / 4, h / 4},                          // inside: taken as given
  };
  for (const Move& m : moves) {
    // Back to the middle before each move, because the result depends on where the move starts.
    // The exactly horizontal one stays at this start.
    rig->setMapCenter(kMid, kMid, 0.0);
    rig->setMapCenter(kMid + m.dx, kMid + m.dy, 0.0);
    double x = 0.0, y = 0.0;
    Centre(rig.posture(), x, y);
    EXPECT_NEAR(x - kMid, m.ex, 2.0) << m.dx << " " << m.dy;
    EXPECT_NEAR(y - kMid, m.ey, 2.0) << m.dx << " " << m.dy;
  }

  // Zooming out stops where the view still fits the area (one level: the
  // area is twice the view).
  rig->setMapCenter(kMid, kMid, 0.0);
  // One level out doubles the visible width. From 14 the view fills the area at 13, so the request
  // for 10 stops there.
  rig->setZoomLevel(10.0f);
  EXPECT_NEAR(rig->getZoomLevel(), 13.0f, 0.05f);

  // A geographic area is converted corner by corner.
  rig->setZoomLevel(14.0f);
  double west = 0.0, north = 0.0, east = 0.0, south = 0.0;
  // The corners are turned into degrees here, so the setter has to convert them back. Two world
  // units of tolerance cover the round trip.
  Pixel20ToLonLat(area.left, area.top, false, west, north);
  Pixel20ToLonLat(area.right, area.bottom, false, east, south);
  // Cancels the area that is still set, so the values read below can only come from the geographic
  // call.
  rig->setMovableArea(MapPostureRect(), kPostureCoordWorld);
  rig->setMovableArea(MapPostureRect{west, north, east, south}, kPostureCoordLonLat);
  EXPECT_NEAR(rig->getMovableArea().left, area.left, 2.0);
  EXPECT_NEAR(rig->getMovableArea().bottom, area.bottom, 2.0);
}

TEST(MapPostureImplTest, CloneIsDetachedAndCopyPostureFromCarriesTheCamera) {
  MapPostureRig rig;
  rig->setZoomLevel(12.0f);
  rig->setMapCenter(kMid + 500.0, kMid, 0.0);
  rig->setMapZoomScale(1.5f);
  MapScreenAdapterParam adapter;
  adapter.vx = 9;
  rig->setMapScreenAdapterParam(adapter);
  // clone() returns a reference that the caller owns. Adopt takes it over without counting it
  // twice.
  vitrel::SmartPtr<CMapPostureImpl> copy =
      vitrel::SmartPtr<CMapPostureImpl>::Adopt(static_cast<CMapPostureImpl*>(rig->clone()));
  ASSERT_TRUE(copy);
  // The clone needs a camera set of its own. With a shared one, the zoom of 16 below would also
  // move the original.
  ASSERT_NE(copy->state().cameraSet, rig->state().cameraSet);
  EXPECT_FALSE(copy->state().camera()->param().forceCentredProjection);
  EXPECT_EQ(copy->getZoomLevel(), 12.0f);
  // The scale and the adapter record are posture data outside the camera, so they are checked
  // separately.
  EXPECT_EQ(copy->getMapZoomScale(), rig->getMapZoomScale());
  EXPECT_EQ(copy->getMapScreenAdapterParam()->vx, 9);
  copy->setZoomLevel(16.0f);
  copy->setMapCenter(kMid, kMid + 700.0, 0.0);
  // The copy has gone to 16 while the original still shows 12.
  EXPECT_EQ(rig->getZoomLevel(), 12.0f);

  // The opposite direction: an existing posture takes over the values of another. After this call
  // with true, the original's camera has its projection forced to the centre, which the clone's
  // did not.
  rig->state().copyFrom(&copy->state(), true);
  EXPECT_EQ(rig->getZoomLevel(), 16.0f);
  EXPECT_TRUE(rig->state().camera()->param().forceCentredProjection);
  double x = 0.0, y = 0.0;
  Centre(rig.posture(), x, y);
  // The tolerance is far tighter than in the conversion tests because the centre is copied and
  // goes through no projection.
  EXPECT_NEAR(y, kMid + 700.0, 1e-6);
}

TEST(MapPostureImplTest, MapZoomScaleScalesTheCameraAndIsCappedAtTheWorldWidth) {
  MapPostureRig rig;
  // Measured before any scale is set, so the product below shows that the map scale multiplies the
  // camera's own scale.
  const float base = rig->getCameraZoomScale();
  rig->setMapZoomScale(1.5f);
  EXPECT_FLOAT_EQ(rig->getMapZoomScale(), 1.5f);
  EXPECT_FLOAT_EQ(rig->getCameraZoomScale(), base * 1.5f);
  EXPECT_GT(rig->getGlobalZoomScale(), 0.0f);
  // Ignored: not positive, or no change.
  rig->setMapZoomScale(-1.0f);
  // Zero is refused like the negative value, and the 1.5 stays.
  rig->setMapZoomScale(0.0f);
  EXPECT_FLOAT_EQ(rig->getMapZoomScale(), 1.5f);
  // Far too large: capped so that at level 3 the window spans at most 85 %
  // of the world.
  const float limit = rig->controls().JudgeZoomScale();
  ASSERT_GT(limit, 0.0f);
  rig->setMapZoomScale(limit * 10.0f);
  // The tolerance is a thousandth of the limit itself, so it fits whatever size the limit has.
  EXPECT_NEAR(rig->getMapZoomScale(), limit, limit * 1e-3f);
}

// ---------------------------------------------------------------------------
// Derived operations.

TEST(MapPostureGeometryTest, AnchoredZoomAndHeadingKeepTheAnchorOnItsMapPoint) {
  MapPostureRig rig(800, 600);
  rig->setZoomLevel(12.0f);
  rig->refreshCamera();
  double wx = 0.0, wy = 0.0;
  // Remembers the map point under an anchor away from the middle. At the middle, a plain zoom
  // without any anchor would pass as well.
  Ground(rig.posture(), 200.0, 150.0, wx, wy);

  rig->SetZoomerWithAnchor(14.0f, 200.0f, 150.0f);
  EXPECT_FLOAT_EQ(rig->getZoomLevel(), 14.0f);
  // The zoom moved the centre as well, so the camera is refreshed before the same pixel is looked
  // up again.
  rig->refreshCamera();
  double x = 0.0, y = 0.0;
  Ground(rig.posture(), 200.0, 150.0, x, y);
  EXPECT_NEAR(x, wx, 1.0);
  EXPECT_NEAR(y, wy, 1.0);

  // -90 is normalised to 270 as in the plain setter, and the turn has to leave the same map point
  // under the anchor.
  rig->SetHeadingWithAnchor(-90.0f, 200.0f, 150.0f);
  EXPECT_FLOAT_EQ(rig->getRollAngle(), 270.0f);
  rig->refreshCamera();
  Ground(rig.posture(), 200.0, 150.0, x, y);
  EXPECT_NEAR(x, wx, 1.0);
  EXPECT_NEAR(y, wy, 1.0);

  // Anchor (0, 0): zoom about the current centre.
  double cx = 0.0, cy = 0.0;
  // Taken after the turn, because the anchored operations above have moved the centre.
  Centre(rig.posture(), cx, cy);
  // Here (0, 0) stands for no anchor and not for the top left pixel. The centre therefore has to
  // stay where it is, which it would not if the corner were held.
  rig->SetZoomerWithAnchor(15.0f, 0.0f, 0.0f);
  Centre(rig.posture(), x, y);
  EXPECT_NEAR(x, cx, 1e-6);
  EXPECT_NEAR(y, cy, 1e-6);

  // Invalid input changes nothing.
  rig->SetHeadingWithAnchor(NAN, 1.0f, 1.0f);
  rig->SetZoomerWithAnchor(INFINITY, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(rig->getRollAngle(), 270.0f);
  EXPECT_FLOAT_EQ(rig->getZoomLevel(), 15.0f);
}

TEST(MapPostureGeometryTest, CentreWithAnchorPutsThePointUnderThePivotInsideTheViewport) {
  MapPostureRig rig(800, 600);
  rig->setZoomLevel(13.0f);
  rig->setPitchAngle(20.0f);
  rig->refreshCamera();
  struct Case {
    float ax, ay;
    bool accepted;
  };
  // The right and the bottom edge belong to the viewport: 800 and 600 are accepted, while 801, -1
  // and NaN are not.
  const Case cases[] = {{800.0f, 300.0f, true},
                        {0.0f, 600.0f, true},
                        {801.0f, 300.0f, false},
                        {-1.0f, 300.0f, false},
                        {NAN, 300.0f, false}};
  for (const Case& c : cases) {
    // Starts from the middle, so a refused call can be recognised by a centre that has not moved.
    rig->setMapCenter(kMid, kMid, 0.0);
    rig->refreshCamera();
    // Offsets that differ in size and sign, so swapped or mirrored axes would fail.
    const double px = kMid + 1234.0;
    const double py = kMid - 987.0;
    rig->geometry().SetMapCenterWithAnchor(px, py, 0.0, c.ax, c.ay);
    double x = 0.0, y = 0.0;
    if (c.accepted) {
      // The camera is brought up to date first; the point under the pivot is then looked up
      // through it.
      rig->recalculate();
      Ground(rig.posture(), c.ax, c.ay, x, y);
      EXPECT_NEAR(x, px, 1.0) << c.ax << "," << c.ay;
      EXPECT_NEAR(y, py, 1.0) << c.ax << "," << c.ay;
    } else {
      Centre(rig.posture(), x, y);
      // Compared exactly, since a refused anchor must not touch the centre at all.
      EXPECT_EQ(x, kMid) << c.ax;
      EXPECT_EQ(y, kMid) << c.ax;
    }
  }
  // The view pivot form takes fractions of the viewport.
  const struct {
    float px;
    bool accepted;
  } pivots[] = {{1.0f, true}, {1.0001f, false}};
  for (const auto& c : pivots) {
    rig->setMapCenter(kMid, kMid, 0.0);
    rig->refreshCamera();
    // The pivot is a fraction here, so 1.0 is still the right edge and 1.0001 is already outside.
    // The check only asks whether the centre moved, not where it went.
    rig->moveLonlatToViewPivot(0.01, 0.02, c.px, 0.5f);
    double x = 0.0, y = 0.0;
    Centre(rig.posture(), x, y);
    EXPECT_EQ(x != kMid, c.accepted) << c.px;
  }
}

TEST(MapPostureGeometryTest, ZoomFittingAgreesWithTheCurrentView) {
  MapPostureRig rig(800, 600);
  rig->setZoomLevel(12.0f);
  rig->refreshCamera();
  // The visible bound fits the viewport at the current zoom.
  const MapPostureRect b = Bound(rig.posture());
  const MapPostureViewRect view{0, 0, 800, 600};
  EXPECT_NEAR(rig->getZoomInRect(view, b, 1, kPostureCoordWorld), 12.0f, 0.05f);

  // The point shown on row 100 is shown there at the current zoom.
  double px = 0.0, py = 0.0;
  Ground(rig.posture(), 400.0, 100.0, px, py);
  // Describes a centre, a second point and the screen row that point should appear on. The point
  // was read from row 100 at level 12, so 12 has to come out.
  CalMapZoomerParam param;
  param.centerX = kMid;
  param.centerY = kMid;
  param.pointX = px;
  param.pointY = py;
  param.screenY = 100.0;
  param.coordType = kPostureCoordWorld;
  EXPECT_NEAR(rig->calculateMapZoomer(param), 12.0f, 0.05f);

  // Distance in metres and metres per pixel are inverse to each other, and
  // a what-if level leaves the visible camera alone.
  const double metres = rig->getMetersPerPixel(100.0, 15.0f);
  // Level 15 was only asked about. The posture itself must still be at 12, compared exactly.
  EXPECT_EQ(rig->getZoomLevel(), 12.0f);
  ASSERT_GT(metres, 0.0);
  // Feeding the length for level 15 back in with the same 100 has to return level 15.
  EXPECT_NEAR(rig->calculateZoomForDistance(0.0, 0.0, metres, 100.0), 15.0f, 0.05f);
  // A screen length of zero has no matching level and gives 0 instead of a division by zero.
  EXPECT_EQ(rig->calculateZoomForDistance(0.0, 0.0, metres, 0.0), 0.0f);
  // Halving the metres per pixel is one level further in.
  EXPECT_NEAR(rig->getMetersPerPixel(100.0, 12.0f) / rig->getMetersPerPixel(100.0, 13.0f), 2.0, 0.1);

  // The camera comes nearer to the ground as the level rises.
  EXPECT_GT(rig->getCameraDistanceAtLevel(10.0f), rig->getCameraDistanceAtLevel(11.0f));
}

TEST(MapPostureGeometryTest, ForeshorteningCoefficientRunsFromNearToFar) {
  MapPostureRig rig;
  rig->setZoomLevel(14.0f);
  // The middle of the world is a power of two and fits a float exactly, so no rounding moves the
  // point away from the centre.
  const float centre[3] = {static_cast<float>(kMid), static_cast<float>(kMid), 0.0f};
  // No pitch: 1.
  EXPECT_EQ(rig->GetForeshorteningCoef(centre, 0.5f, 2.0f, 1000.0f, 10.0f, 0.7f), 1.0f);
  // Equal coefficients or distances: the near coefficient.
  EXPECT_EQ(rig->GetForeshorteningCoef(centre, 2.0f, 2.0f, 1000.0f, 10.0f, 0.7f), 2.0f);
  EXPECT_EQ(rig->GetForeshorteningCoef(centre, 0.5f, 2.0f, 10.0f, 10.0f, 0.7f), 2.0f);

  rig->setPitchAngle(30.0f);
  rig->recalculate();
  // The centre lies at the camera distance (metres at the equator).
  const double d = rig->getCameraDistance() * 40075016.68557857 / 268435456.0;
  // The distance is in world units, and the equator's length in metres divided by the world's
  // width gives about 0.149 metres per unit. The thresholds below are built around this value so
  // that the centre falls just before, just behind or between them.
  const float dm = static_cast<float>(d);
  EXPECT_EQ(rig->GetForeshorteningCoef(centre, 0.5f, 2.0f, dm * 2.0f, dm * 1.001f, 0.7f), 2.0f);
  EXPECT_EQ(rig->GetForeshorteningCoef(centre, 0.5f, 2.0f, dm * 0.999f, dm * 0.5f, 0.7f), 0.5f);
  // The centre lies halfway between 0.5 dm and 1.5 dm, so the result is halfway between the
  // coefficients: (2.0 + 0.5) / 2 = 1.25. The two lines above place it just outside either end,
  // where the plain coefficient applies.
  EXPECT_NEAR(rig->GetForeshorteningCoef(centre, 0.5f, 2.0f, dm * 1.5f, dm * 0.5f, 0.7f), 1.25f, 0.01f);
}

TEST(MapPostureGeometryTest, CrossingEdgeTakesTheNearestEdgeBelowThePointOrTheLowestOne) {
  MapPostureRig rig(800, 600);
  rig->setZoomLevel(16.0f);
  rig->refreshCamera();
  const MapPosturePoint p{kMid, kMid};
  MapPosturePoint a, b;
  const MapPosturePoint two[] = {{kMid, kMid + 10.0}, {kMid + 10.0, kMid + 10.0}};
  // Two points do not make a polygon, so there is no edge to report.
  EXPECT_FALSE(rig->findCrossingEdge(p, two, 2, a, b, true));

  // A square below the point (south, y larger): its top edge (index 0) is
  // the nearest crossing on the downward half-line.
  const MapPosturePoint below[] = {
      {kMid - 50.0, kMid + 40.0}, {kMid + 50.0, kMid + 40.0}, {kMid + 50.0, kMid + 90.0}, {kMid - 50.0, kMid + 90.0}};
  ASSERT_TRUE(rig->findCrossingEdge(p, below, 4, a, b, true));
  // The half-line meets the edge at +40 and the one at +90, and the nearer one wins. a and b are
  // that edge's start and end in the polygon's order.
  EXPECT_EQ(a.y, kMid + 40.0);
  EXPECT_EQ(b.x, kMid + 50.0);
  EXPECT_EQ(b.y, kMid + 40.0);

  // A polygon off to the side crosses nothing: the edge whose start lies
  // lowest on the screen.
  const MapPosturePoint side[] = {
      {kMid + 500.0, kMid - 30.0}, {kMid + 600.0, kMid + 60.0}, {kMid + 700.0, kMid - 10.0}};
  ASSERT_TRUE(rig->findCrossingEdge(p, side, 3, a, b, true));
  // The x values run from +500 to +700, so nothing lies straight below the point. The second
  // corner, at y +60, is furthest south and lowest on the screen, so the edge from it to the third
  // corner is returned.
  EXPECT_EQ(a.x, kMid + 600.0);
  EXPECT_EQ(b.x, kMid + 700.0);
}

TEST(MapPostureGeometryTest, SyncAppliesFlaggedAttributesOnceInTheirOrder) {
  MapPostureRig rig(800, 600);
  rig->setZoomLevel(12.0f);
  vitrel::SmartPtr<AnimationAttribute> attrs[4];
  rig->createAnimAttributes(attrs);
  ASSERT_TRUE(attrs[0] && attrs[1] && attrs[2] && attrs[3]);
  // The array positions have fixed keys. The test relies on them: 0 takes translation, roll and
  // pitch, 1 the zoom, 2 the projection centre and 3 the pivot.
  EXPECT_EQ(attrs[0]->getKey(), 2);
  EXPECT_EQ(attrs[1]->getKey(), 6);
  EXPECT_EQ(attrs[2]->getKey(), 7);
  EXPECT_EQ(attrs[3]->getKey(), 8);
  EXPECT_EQ(attrs[0]->getScale()[0], 1.0);
  // Asking again gives the same attributes.
  vitrel::SmartPtr<AnimationAttribute> again[4];
  // The posture keeps the attributes it made, so an animation that asks later drives the same
  // objects.
  rig->createAnimAttributes(again);
  EXPECT_EQ(again[2].Get(), attrs[2].Get());

  // Unflagged values are not applied.
  attrs[1]->setValue(17.0f);
  rig->animation().syncAnimAttr();
  EXPECT_EQ(rig->getZoomLevel(), 12.0f);

  // Without a pivot: plain setters.
  attrs[0]->setTranslation(kMid + 100.0, kMid + 200.0, 0.0);
  attrs[0]->setRoll(-30.0);
  attrs[0]->setPitch(20.0);
  // One attribute can carry several pending values; the flags are combined so that one sync
  // applies all three.
  attrs[0]->setFlag(kAnimAttrFlagTranslation | kAnimAttrFlagRoll | kAnimAttrFlagPitch);
  attrs[1]->setValue(13.0f);
  attrs[1]->setFlag(kAnimAttrFlagZoom);
  attrs[2]->setValuePair(400.0f, 450.0f);
  attrs[2]->setFlag(kAnimAttrFlagProjectionCenter);
  rig->animation().syncAnimAttr();
  double x = 0.0, y = 0.0;
  Centre(rig.posture(), x, y);
  EXPECT_NEAR(x, kMid + 100.0, 1e-6);
  EXPECT_NEAR(y, kMid + 200.0, 1e-6);
  // The roll of -30 goes through the normal setter and is read back as 330.
  EXPECT_FLOAT_EQ(rig->getRollAngle(), 330.0f);
  EXPECT_FLOAT_EQ(rig->getPitchAngle(), 20.0f);
  EXPECT_FLOAT_EQ(rig->getZoomLevel(), 13.0f);
  float px = 0.0f, py = 0.0f;
  rig->getProjectionCenter(px, py);
  EXPECT_FLOAT_EQ(py, 450.0f);
  // The sync clears the flags, so running it again does not repeat an old value over a newer one.
  for (const auto& attr : attrs) EXPECT_EQ(attr->getFlags(), 0);

  // With a pivot: the translation goes under the pivot, then the zoom keeps
  // it there.
  rig->setPitchAngle(0.0f);
  rig->setRollAngle(0.0f);
  rig->refreshCamera();
  // Flagging this attribute changes what the others mean: the translation names the map point to
  // put under this pixel and no longer the new centre.
  attrs[3]->setValuePair(200.0f, 100.0f);
  attrs[3]->setFlag(kAnimAttrFlagPivot);
  attrs[0]->setTranslation(kMid + 3000.0, kMid - 1000.0, 0.0);
  attrs[0]->setFlag(kAnimAttrFlagTranslation);
  attrs[1]->setValue(14.0f);
  attrs[1]->setFlag(kAnimAttrFlagZoom);
  rig->animation().syncAnimAttr();
  EXPECT_FLOAT_EQ(rig->getZoomLevel(), 14.0f);
  rig->recalculate();
  // A zoom about the view's centre would have doubled the point's distance from the middle of the
  // screen and taken it off this pixel.
  Ground(rig.posture(), 200.0, 100.0, x, y);
  EXPECT_NEAR(x, kMid + 3000.0, 1.0);
  EXPECT_NEAR(y, kMid - 1000.0, 1.0);
  // The pivot's flag is cleared too, so it holds for one sync only and has to be set again for the
  // next.
  for (const auto& attr : attrs) EXPECT_EQ(attr->getFlags(), 0);
}

}  // namespace
}  // namespace veld
