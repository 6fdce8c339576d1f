#include "OrvoCommon/style/sdk_map_state.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>

namespace orvo_common {
namespace {

// A state with a 1080 x 1920 viewport at zoom 15 over (1000, 2000).
SdkMapState MadeState() {
  SdkMapState state;
  state.setViewport(1080, 1920);
  state.setMapCenter(1000.7, 2000.2);
  state.setMapZoomer(15.0f);
  return state;
}

TEST(SdkMapStateTest, ZoomLimitsAndTheCameraMovingOnlyOnceAZoomIsSet) {
  SdkMapState state;
  EXPECT_EQ(state.eyeHeight(), kSdkEyeHeightUnset);
  state.setViewport(1080, 1920);
  EXPECT_EQ(state.scale(), kSdkViewportScale);
  EXPECT_NEAR(state.baseDistance(), 960.0 / tan(M_PI / 6.0) / 2.0, 1e-3);
  EXPECT_EQ(state.eyeHeight(), kSdkEyeHeightUnset);  // no camera move yet
  struct {
    float asked;
    float zoom;
  } zooms[] = {{25.0f, 20.0f}, {1.0f, 3.0f}, {12.5f, 12.5f}};
  for (const auto& z : zooms) {
    state.setMapZoomer(z.asked);
    SdkMapStateValues values;
    EXPECT_EQ(state.getMapState(&values), z.zoom);
    EXPECT_EQ(values.zoom, z.zoom);
  }
  EXPECT_NEAR(state.eyeHeight(), state.baseDistance() * exp2(20.0 - 12.5), 1e-2);
  const float eye = state.eyeHeight();
  state.setViewport(540, 960);  // now the camera follows the viewport
  EXPECT_NEAR(state.eyeHeight(), eye / 2.0f, 1e-2);
  EXPECT_NEAR(state.getGLUnitWithWin(4.0f), exp2(7.5) * 2.0, 1e-3);
}

TEST(SdkMapStateTest, TiltIsClampedInTheCameraAndTheCentreMapsBothWays) {
  SdkMapState state = MadeState();
  SdkMapStateValues values;
  state.getMapState(&values);
  EXPECT_EQ(values.centreX, 1000);
  EXPECT_EQ(values.centreY, 2000);
  // Straight down: the eye above the centre at the eye height, up is +y.
  EXPECT_NEAR(state.camera().eye()[0], 0.0f, 1e-3);
  EXPECT_NEAR(state.camera().eye()[1], 0.0f, 1e-3);
  EXPECT_NEAR(state.camera().eye()[2], state.eyeHeight(), 1e-1);
  EXPECT_EQ(state.camera().up()[1], 1.0f);
  double x = 0.0;
  double y = 0.0;
  state.screenToP20Point(540.0f, 960.0f, &x, &y);
  EXPECT_NEAR(x, 1000.0, 0.5);
  EXPECT_NEAR(y, 2000.0, 0.5);
  float sx = 0.0f;
  float sy = 0.0f;
  state.p20ToScreenPoint(1000.0, 2000.0, 0.0, &sx, &sy);
  EXPECT_NEAR(sx, 540.0f, 0.5f);
  EXPECT_NEAR(sy, 960.0f, 0.5f);
  // A point a P20 unit to the east lies right of the centre, to the south below.
  state.p20ToScreenPoint(1000.0 + state.getGLUnitWithWin(100.0f), 2000.0, 0.0, &sx, &sy);
  EXPECT_NEAR(sx, 640.0f, 1.0f);

  state.setCameraDegree(120.0f);
  state.getMapState(&values);
  EXPECT_EQ(values.cameraDegree, 120.0f);
  EXPECT_EQ(state.camera().tilt(), 89.0f);
  state.setCameraDegree(40.0f);
  int32_t row = -1;
  int32_t height = 0;
  state.getSkyHeight(&row, &height);
  EXPECT_EQ(height, 1920);
  EXPECT_GE(row, 0);
  EXPECT_LT(row, 960);  // the horizon of a 40-degree tilt is above the centre

  std::unique_ptr<SdkMapState> copy = state.clone();
  copy->getMapState(&values);
  EXPECT_EQ(values.centreX, 1000);
  EXPECT_EQ(values.cameraDegree, 40.0f);
  EXPECT_EQ(copy->eyeHeight(), kSdkEyeHeightUnset);
  copy->p20ToScreenPoint(1000.0, 2000.0, 0.0, &sx, &sy);
  EXPECT_NEAR(sx, 540.0f, 0.5f);

  SdkMapState none;
  none.screenToP20Point(10.0f, 10.0f, &x, &y);  // no viewport: the centre, not NaN
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
}

TEST(SdkPlaneGeometryTest, RectanglesPolygonsAndIntersections) {
  const PlaneRect a{0, 0, 10, 10};
  EXPECT_TRUE(rectsOverlap(a, {10, 10, 5, 5}));  // touching counts
  EXPECT_FALSE(rectsOverlap(a, {10.5, 0, 5, 5}));
  EXPECT_TRUE(rectContains(a, 10, 0));
  EXPECT_FALSE(rectContains(a, 10.1, 0));
  PlaneRect inset = rectInset(a, 2, 3);
  EXPECT_EQ(inset.x, 2);
  EXPECT_EQ(inset.h, 4);
  PlaneRect both = rectUnion(a, {-5, 5, 2, 20});
  EXPECT_EQ(both.x, -5);
  EXPECT_EQ(both.w, 15);
  EXPECT_EQ(both.h, 25);

  const double square[] = {0, 0, 10, 0, 10, 10, 0, 10};
  EXPECT_TRUE(pointInPolygon(square, 4, 5, 5));
  EXPECT_FALSE(pointInPolygon(square, 4, 15, 5));
  EXPECT_FALSE(pointInPolygon(square, 2, 5, 0));

  double x = -1;
  double y = -1;
  EXPECT_FALSE(lineIntersection({0, 0, 10, 10}, {0, 1, 10, 11}, &x, &y));  // parallel
  // A vertical and a horizontal segment meet at (x1, y3) exactly.
  ASSERT_TRUE(lineIntersection({0.1, -3.3, 0.1, 7.7}, {-2.2, 0.3, 9.9, 0.3}, &x, &y));
  EXPECT_EQ(x, 0.1);
  EXPECT_EQ(y, 0.3);
  ASSERT_TRUE(lineIntersection({0, 0, 4, 4}, {0, 4, 4, 0}, &x, &y));
  EXPECT_DOUBLE_EQ(x, 2);
  EXPECT_DOUBLE_EQ(y, 2);
  EXPECT_TRUE(segmentsIntersect({0, 0, 4, 4}, {0, 4, 4, 0}, &x, &y));
  EXPECT_FALSE(segmentsIntersect({0, 0, 1, 1}, {0, 4, 4, 0}, &x, &y));  // the lines meet past the first
}

}  // namespace
}  // namespace orvo_common
