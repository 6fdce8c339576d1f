// The map-state object over a working camera (a posture with a camera set of
// its own) and without any posture.
#include "engine/map_state_accessor.h"

#include <gtest/gtest.h>
#include <math.h>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/posture/tests/map_posture_rig.h"

namespace orvo_app {
namespace {

// Test positions are given as offsets from this point, which keeps them in the world units of the
// rig's camera.
constexpr double kAccessorMiddle = veld::maptest::MapPostureRig::kWorldMiddle;

// A null posture is an accepted state of the accessor, not an error: reads give fixed values and
// operations that report success answer false. The view entry relies on this once its view is
// gone.
TEST(MapStateAccessorTest, WithoutAPostureEveryOperationAnswersItsDefault) {
  MapStateAccessor state(static_cast<veld::IMapPosture*>(nullptr));
  EXPECT_EQ(nullptr, state.posture());
  // With no camera to convert by, the screen point comes back unchanged. Both inputs are exact in
  // float, so the widened values can be compared exactly.
  const MapStatePoint p = state.screenToWorld(12.5f, -3.0f);
  EXPECT_DOUBLE_EQ(12.5, p.x);
  EXPECT_DOUBLE_EQ(-3.0, p.y);
  EXPECT_FLOAT_EQ(0.0f, state.getSkyHeight());
  // The fallback zoom is 3 here, whatever rectangle is passed.
  EXPECT_FLOAT_EQ(3.0f, state.calculateMapZoomer(1, 2, 3, 4));
  // About 60 degrees in radians, which tells the fallback apart from the 45 degrees of the rig's
  // camera.
  EXPECT_FLOAT_EQ(1.047198f, state.fieldOfView());
  EXPECT_FLOAT_EQ(1.0f, state.calMapZoomScalefactor(100, 100, 12.0f));
  EXPECT_FALSE(state.setMapCenterByLonLat(MapStateLonLat{116.0, 39.0}));
  const double rect[4] = {0.0, 0.0, 1000.0, 1000.0};
  EXPECT_FLOAT_EQ(0.0f, state.fitZoom(100, 100, rect));
  // The starting value -1 shows that a failed fit leaves the caller's zoom as it was.
  float zoom = -1.0f;
  double cx = -1.0, cy = -1.0;
  EXPECT_FALSE(state.fitBounds(100, 100, 0, 0, 0, 0, rect, &zoom, &cx, &cy));
  EXPECT_FLOAT_EQ(-1.0f, zoom);
  // visibleBounds reports no success, so outputs that still hold 7 are the sign that nothing was
  // written.
  double x = 7.0, y = 7.0, w = 7.0, h = 7.0;
  state.visibleBounds(x, y, w, h);
  EXPECT_EQ(7.0, x);
  EXPECT_EQ(7.0, h);
  // The matrix caches start as the identity and stay so.
  const float* a = state.cacheMatrixA();
  const float* b = state.cacheMatrixB();
  for (int i = 0; i < 16; ++i) {
    // In a 4x4 matrix of 16 floats the diagonal lies at 0, 5, 10 and 15, the indexes divisible by
    // 5.
    EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, a[i]) << i;
    EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, b[i]) << i;
  }
}

// The test framework builds a new fixture for each test, so camera changes made in one do not
// reach the next.
class MapStateAccessorRigTest : public ::testing::Test {
 protected:
  veld::maptest::MapPostureRig rig_{800, 600};
};

TEST_F(MapStateAccessorRigTest, ForwardsCameraReadsAndWritesToThePosture) {
  MapStateAccessor state(&rig_.posture());
  state.setMapZoomer(12.5f);
  state.setCameraDegree(30.0f);
  state.setMapAngle(45.0f);
  state.setMapCenter(kAccessorMiddle + 1000.0, kAccessorMiddle - 500.0);
  // Recalculation follows the four setters and precedes the conversions, so reads and conversions
  // below see one finished camera.
  state.recalculate();
  EXPECT_FLOAT_EQ(12.5f, rig_->getZoomLevel());
  EXPECT_FLOAT_EQ(rig_->getZoomLevel(), state.getMapZoomer());
  // Pitch and angle are compared with what the posture reports, not with 30 and 45. The check is
  // about forwarding and leaves the posture free to adjust its input.
  EXPECT_FLOAT_EQ(rig_->getPitchAngle(), state.getCameraDegree());
  EXPECT_FLOAT_EQ(rig_->getRollAngle(), state.getMapAngle());
  const MapStatePoint centre = state.getMapCenter();
  EXPECT_NEAR(kAccessorMiddle + 1000.0, centre.x, 1.0);
  EXPECT_NEAR(kAccessorMiddle - 500.0, centre.y, 1.0);

  // Screen to world and back lands on the same pixel.
  const MapStatePoint world = state.screenToWorld(200.0f, 400.0f);
  const MapStatePoint screen = state.p20ToScreenPoint(world.x, world.y, 0.0);
  EXPECT_NEAR(200.0, screen.x, 0.5);
  // Half a pixel leaves room for rounding in two conversions through a tilted and turned camera.
  EXPECT_NEAR(400.0, screen.y, 0.5);
  EXPECT_FLOAT_EQ(rig_->getPixelUnitLength(10.0f), state.getGLUnitWithWin(10));
}

TEST_F(MapStateAccessorRigTest, SkyHeightIsNeverNegativeAndBoundsStartBelowTheSky) {
  MapStateAccessor state(&rig_.posture());
  float w = 0.0f, h = 0.0f;
  state.getScreenSize(w, h);
  ASSERT_FLOAT_EQ(800.0f, w);
  ASSERT_FLOAT_EQ(600.0f, h);

  for (float sky : {-1.0f, 0.0f, 120.0f}) {
    rig_->setSkyHeight(sky);
    // The stored height is read back, so the expectation follows the posture even if it does not
    // keep the value it was given. A stored -1 must read as 0 through the accessor.
    const float read = rig_->getSkyHeight();
    EXPECT_FLOAT_EQ(read < 0.0f ? 0.0f : read, state.getSkyHeight()) << sky;
    EXPECT_GE(state.getSkyHeight(), 0.0f);

    const float top = state.getSkyHeight();
    // The upper corners lie on the sky's lower edge instead of row 0, because the pixels above it
    // show no ground.
    const MapStatePoint corners[4] = {state.screenToWorld(0.0f, top), state.screenToWorld(w, top),
                                      state.screenToWorld(w, h), state.screenToWorld(0.0f, h)};
    // The expected bounds are the upright box around the four corners. Corners with x of 10, 40,
    // 35 and 15 give a left edge of 10 and a width of 30.
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const MapStatePoint& c : corners) {
      minX = fmin(minX, c.x);
      maxX = fmax(maxX, c.x);
      minY = fmin(minY, c.y);
      maxY = fmax(maxY, c.y);
    }
    double x = 0.0, y = 0.0, bw = 0.0, bh = 0.0;
    state.visibleBounds(x, y, bw, bh);
    EXPECT_DOUBLE_EQ(minX, x) << sky;
    EXPECT_DOUBLE_EQ(minY, y) << sky;
    EXPECT_DOUBLE_EQ(maxX - minX, bw) << sky;
    EXPECT_DOUBLE_EQ(maxY - minY, bh) << sky;
    // Two empty boxes would also agree, so the width must be positive as well.
    EXPECT_GT(bw, 0.0);
  }
}

TEST_F(MapStateAccessorRigTest, BoundsOverAGivenScreenSizeAndTheZoomThatFillsAView) {
  MapStateAccessor state(&rig_.posture());
  rig_->setZoomLevel(14.0f);
  rig_->recalculate();
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
  state.visibleBounds(x, y, w, h);
  // Without a usable size the posture's own screen is taken.
  for (double size : {0.0, -3.0}) {
    // One unusable dimension is enough for the fallback: the height of 600 is valid here. The
    // outputs start at 1 so that an untouched value would show.
    double bx = 1.0, by = 1.0, bw = 1.0, bh = 1.0;
    state.getPixel20Bound(bx, by, bw, bh, size, 600.0);
    EXPECT_DOUBLE_EQ(x, bx) << size;
    EXPECT_DOUBLE_EQ(h, bh) << size;
  }
  // The top-left quarter of the screen covers half the width and height.
  double qx = 0.0, qy = 0.0, qw = 0.0, qh = 0.0;
  state.getPixel20Bound(qx, qy, qw, qh, 400.0, 300.0);
  EXPECT_DOUBLE_EQ(x, qx);
  EXPECT_DOUBLE_EQ(y, qy);
  // The tolerance is one percent of the full width: for a width of 1000, results from 490 to 510
  // pass.
  EXPECT_NEAR(w / 2.0, qw, w * 0.01);
  EXPECT_NEAR(h / 2.0, qh, h * 0.01);

  // The visible rectangle fills a view twice as large one level deeper.
  const float same = state.getZoomInRect(800, 600);
  EXPECT_NEAR(14.0f, same, 0.1f);
  // One zoom level doubles the scale, so a view of 1600 by 1200 shows the same rectangle one level
  // above 800 by 600, for example 15 instead of 14.
  EXPECT_NEAR(same + 1.0f, state.getZoomInRect(1600, 1200), 0.05f);
  EXPECT_FLOAT_EQ(0.0f, state.getZoomInRect(0, 600));
  EXPECT_FLOAT_EQ(0.0f, state.getZoomInRect(800, -1));

  // Row 0 is the plain calculateMapZoomer.
  const int32_t m = static_cast<int32_t>(kAccessorMiddle);
  EXPECT_FLOAT_EQ(state.calculateMapZoomer(m, m, m + 2000, m - 3000),
                  state.calculateMapZoomerAtRow(m, m, m + 2000, m - 3000, 0));
  MapStateAccessor none(static_cast<veld::IMapPosture*>(nullptr));
  EXPECT_FLOAT_EQ(3.0f, none.calculateMapZoomerAtRow(1, 2, 3, 4, 5));
  EXPECT_FLOAT_EQ(0.0f, none.getZoomInRect(800, 600));
}

TEST_F(MapStateAccessorRigTest, MatricesAreCachedPerAccessorAndFieldOfViewComesFromTheProjection) {
  MapStateAccessor first(&rig_.posture());
  MapStateAccessor second(&rig_.posture());
  float view[16];
  float projection[16];
  rig_->getViewMatrix(view);
  rig_->getProjectionMatrix(projection);
  const float* a = first.cacheMatrixA();
  const float* b = first.cacheMatrixB();
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(view[i], a[i]) << i;
    EXPECT_FLOAT_EQ(projection[i], b[i]) << i;
  }
  // Another accessor's cache is its own.
  EXPECT_NE(a, second.cacheMatrixA());
  EXPECT_NE(b, second.cacheMatrixB());

  // Vertical field of view: 2 atan(1 / m[1][1]); the rig's camera has 45
  // degrees at every level.
  EXPECT_NEAR(2.0 * atan(1.0 / projection[5]), first.fieldOfView(), 1e-5);
  EXPECT_NEAR(45.0 * M_PI / 180.0, first.fieldOfView(), 0.02);
}

TEST_F(MapStateAccessorRigTest, FitBoundsWorksOnACopyAndKeepsAnInnerSizeOfAtLeastOne) {
  MapStateAccessor state(&rig_.posture());
  const double half = 40000.0;
  const double rect[4] = {kAccessorMiddle - half, kAccessorMiddle - half, kAccessorMiddle + half,
                          kAccessorMiddle + half};
  const float before = rig_->getZoomLevel();

  float zoom = 0.0f;
  double cx = 0.0, cy = 0.0;
  ASSERT_TRUE(state.fitBounds(800, 600, 100, 100, 50, 50, rect, &zoom, &cx, &cy));
  // The paddings come off in pairs: 800 - 100 - 100 = 600 wide and 600 - 50 - 50 = 500 high. Both
  // pairs are even, so the centre stays at the middle of the rectangle.
  EXPECT_FLOAT_EQ(state.fitZoom(600, 500, rect), zoom);
  EXPECT_NEAR(kAccessorMiddle, cx, 2.0);
  EXPECT_NEAR(kAccessorMiddle, cy, 2.0);
  EXPECT_FLOAT_EQ(before, rig_->getZoomLevel());  // the view's camera is untouched

  // Paddings wider than the view: an inner width of 1 pixel.
  float narrow = 0.0f;
  ASSERT_TRUE(state.fitBounds(800, 600, 500, 400, 0, 0, rect, &narrow, &cx, &cy));
  // 800 - 500 - 400 is -100, which is raised to 1, while the height keeps its 600. Less room means
  // a lower zoom.
  EXPECT_FLOAT_EQ(state.fitZoom(1, 600, rect), narrow);
  EXPECT_LT(narrow, zoom);

  // Extreme paddings from the host do not overflow.
  ASSERT_TRUE(state.fitBounds(800, 600, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, rect, &narrow, &cx, &cy));

  // The lower limit of 1 applies to the inner size only. A view whose own width or height is not
  // positive is refused.
  for (int32_t size : {0, -5}) {
    EXPECT_FALSE(state.fitBounds(size, 600, 0, 0, 0, 0, rect, &zoom, &cx, &cy)) << size;
    EXPECT_FALSE(state.fitBounds(800, size, 0, 0, 0, 0, rect, &zoom, &cx, &cy)) << size;
  }
}

TEST_F(MapStateAccessorRigTest, AnAdoptedPostureIsReleasedOnceWithTheAccessor) {
  veld::IMapPosture* copy = rig_->clone();
  ASSERT_NE(nullptr, copy);
  // Without this extra reference the count could not be read after the accessor lets go of the
  // posture.
  copy->AddRef();  // the test's own reference, to watch the count
  const int32_t held = copy->GetRefCount();
  // Adopting takes over the reference that clone handed out and adds none. If held is 2, releasing
  // the posture leaves 1, the test's own.
  std::unique_ptr<MapStateAccessor> state = MapStateAccessor::AdoptPosture(copy);
  EXPECT_EQ(copy, state->posture());
  EXPECT_TRUE(state->ownsPosture());
  state->releasePosture();
  EXPECT_FALSE(state->ownsPosture());
  EXPECT_EQ(nullptr, state->posture());
  EXPECT_EQ(held - 1, copy->GetRefCount());
  state.reset();  // nothing released twice
  EXPECT_EQ(held - 1, copy->GetRefCount());
  copy->Release();

  // A plain accessor never releases its posture.
  const int32_t facetRefs = rig_->GetRefCount();
  {
    // The inner scope ends this accessor before the count is read again.
    MapStateAccessor plain(&rig_.posture());
    EXPECT_FALSE(plain.ownsPosture());
  }
  EXPECT_EQ(facetRefs, rig_->GetRefCount());
}

}  // namespace
}  // namespace orvo_app
