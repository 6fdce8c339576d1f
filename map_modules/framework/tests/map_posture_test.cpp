// The posture of a map view and its facet.
#include "map_modules/framework/map_posture_impl.h"

#include <gtest/gtest.h>

#include "map_modules/framework/map_posture_operator.h"
#include "map_modules/framework/map_viewport_param.h"

namespace veld {
namespace {

// Angles are brought into the range from 0 up to but not including 360: -90 + 360 = 270, 725 - 720
// = 5, and both 360 and -720 become 0. A zoom outside the limits is clamped, not refused.
TEST(MapPostureTest, RollAngleIsNormalisedAndZoomStaysWithinItsLimits) {
  CMapPostureImpl posture;
  const struct {
    float in;
    float out;
  } angles[] = {{0.0f, 0.0f}, {359.5f, 359.5f}, {360.0f, 0.0f}, {-90.0f, 270.0f}, {725.0f, 5.0f}, {-720.0f, 0.0f}};
  for (const auto& a : angles) {
    posture.setRollAngle(a.in);
    EXPECT_FLOAT_EQ(posture.getMapAngle(), a.out) << a.in;
  }
  EXPECT_EQ(posture.getMaxZoomLevel(), 20.0f);
  EXPECT_EQ(posture.getMinZoomLevel(), 3.0f);
  posture.setZoomLevel(25.0f);
  EXPECT_EQ(posture.getZoomLevel(), 20.0f);
  posture.setZoomLevel(1.0f);
  EXPECT_EQ(posture.getZoomLevel(), 3.0f);
  posture.setZoomLevel(15.0f);
  posture.setMaxZoomLevel(12.0f);  // a tighter limit pulls the zoom in
  EXPECT_EQ(posture.getZoomLevel(), 12.0f);
  // The maximum comes first. The zoom was 12 from the step before, so the new minimum lifts it to
  // 14.
  posture.setMaxMinZoomLevel(18.0f, 14.0f);
  EXPECT_EQ(posture.getZoomLevel(), 14.0f);
}

TEST(MapPostureTest, OperatorHandsOutAWorkingCopyAndTakesItBack) {
  CMapPostureImpl viewPosture;
  vitrel::SmartPtr<CMapPostureOperator> facet =
      vitrel::MakeSmart<CMapPostureOperator>(nullptr, &viewPosture);
  EXPECT_EQ(facet->getInterfaceId(), 16);
  MapViewportParam viewport;
  viewport.width = 640;
  viewport.height = 480;
  facet->setViewport(&viewport, 2.0f);
  facet->setProjectionCenter(320.0f, 300.0f);

  CMapPostureImpl* work = facet->cloneMapPostureInner();
  ASSERT_NE(work, nullptr);
  ASSERT_NE(work, &viewPosture);
  float w = 0.0f, h = 0.0f;
  work->getScreenSize(w, h);
  // The size is the viewport's own 640 by 480; the 2.0 passed with it does not scale it.
  EXPECT_EQ(w, 640.0f);
  EXPECT_EQ(h, 480.0f);
  work->setMapCenter(1000.0, 2000.0, 0.0);
  work->setZoomLevel(16.0f);
  // Until it is handed back the view's posture is unchanged.
  double x = 0.0, y = 0.0, z = 0.0;
  facet->getMapCenter(x, y, z);
  EXPECT_EQ(x, 0.0);
  // Hands the working copy back; the test neither uses nor deletes it afterwards.
  facet->updatePostureInner(work);
  facet->getMapCenter(x, y, z);
  EXPECT_EQ(x, 1000.0);
  EXPECT_EQ(y, 2000.0);
  EXPECT_EQ(facet->getZoomLevel(), 16.0f);
  float px = 0.0f, py = 0.0f;
  // The copy was cloned after the projection centre was set, so the centre survives the round
  // trip.
  facet->getProjectionCenter(px, py);
  EXPECT_EQ(py, 300.0f);
  // The screen at zoom 16 spans 16 world units per pixel around the
  // projection centre.
  MapPostureRect bound = facet->getMapBound();
  // That gives 1000 - 5120 = -4120 on the left. The bottom edge lies 480 - 300 = 180 pixels below
  // the centre, so it is 2000 + 2880 = 4880: world y grows down the screen.
  EXPECT_DOUBLE_EQ(bound.left, 1000.0 - 320.0 * 16.0);
  EXPECT_DOUBLE_EQ(bound.bottom, 2000.0 + 180.0 * 16.0);
}

}  // namespace
}  // namespace veld
