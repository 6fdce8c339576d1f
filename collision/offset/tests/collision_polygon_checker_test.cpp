/*
 * Checks the route polygon geometry against a straight vertical corridor whose edges can be worked
 * out by hand. Each test gives the checker a map state and a screen rectangle, then passes the
 * corridor's two sides to resetRoutePolygon, and only then asks its questions. The questions go to
 * horizontal bands cut from the polygon, for points, covered area and sideways offsets, or to its
 * outline, for directions and leader lines. Further tests cover a corridor with an open end, an
 * empty screen or side, and a sky line that blanks the upper bands.
 */
#include "collision/offset/collision_polygon_checker.h"

#include <gtest/gtest.h>

#include "collision/offset/tests/trip_offset_test_support.h"

namespace veld {
namespace {

using trip_testing::LinearMapState;
using trip_testing::rect;
using trip_testing::verticalCorridor;

// A corridor from x 500 to 580 running up a 1080 x 2340 screen.
class PolygonCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    checker.setMapState(&map);
    // The helper takes left, right, top, bottom, so the two x values come first.
    checker.setScreenRect(rect(0, 1080, 0, 2340));
    const auto sides = verticalCorridor(map, 540, 40, 2400, -100);
    checker.resetRoutePolygon(sides.left, sides.right, 1);
  }
  LinearMapState map;
  CollisionPolygonChecker checker;
};

TEST_F(PolygonCheckerTest, BandsCoverTheCorridorAndNothingElse) {
  // 2340 rows in 234 bands make 10 rows a band, so band 100 starts at row 1000 and y 2339 falls
  // into the last one, 233.
  EXPECT_EQ(234, checker.bandCount());
  const auto& band = checker.bandIntervals(100);
  ASSERT_EQ(1u, band.size());
  EXPECT_NEAR(500, band[0].lo, 1);
  EXPECT_NEAR(580, band[0].hi, 1);
  struct Case {
    double x, y;
    bool inside;
  } cases[] = {{540, 1000, true},
               {501, 50, true},
               {499, 1000, false},
               {581, 1000, false},
               {540, 2339, true},
               // The first band lies at the sky line (height 0) and is empty.
               {540, 5, false}};
  for (const Case& c : cases) EXPECT_EQ(c.inside, checker.isPointInRoute(c.x, c.y)) << c.x << "," << c.y;
  // The queries above share one build; a count above 1 would mean that bands are rebuilt between
  // questions about the same corridor.
  EXPECT_EQ(1u, checker.buildCount());
}

TEST_F(PolygonCheckerTest, CoveredAreaCountsTheBandsUnderTheRectangle) {
  struct Case {
    TripRect r;
    float area;
  } cases[] = {
      {rect(400, 700, 1000, 1100), 80.0f * 100.0f},  // the whole width, ten bands
      {rect(560, 700, 1000, 1100), 20.0f * 100.0f},  // partly
      {rect(600, 700, 1000, 1100), 0.0f},            // beside it
      {rect(400, 700, 1005, 1100), 80.0f * 95.0f},   // the first band counts from the top edge
  };
  // The tolerance of 80 is one row of the full corridor width. It still separates the last case,
  // 80 x 95 = 7600, from ten whole bands, 8000.
  for (const Case& c : cases) EXPECT_NEAR(c.area, checker.getRouteCoveredArea(c.r), 80.0f) << c.r.left;
}

TEST_F(PolygonCheckerTest, SidewaysOffsetsClearTheCorridor) {
  struct Case {
    const char* what;
    TripRect r;
    int32_t minX, maxX;
    bool isLeft;
    int32_t offset;
  } cases[] = {
      {"right of it, moving right", rect(600, 700, 1000, 1050), 0, 100, false, 0},
      {"overlapping, moving left: its right edge ends at the gap's end", rect(450, 560, 1000, 1050), 0, 200, true,
       500 - 560},
      {"overlapping, moving left, not enough room", rect(450, 560, 1000, 1050), 0, 20, true, -20},
      {"overlapping, moving right, room enough", rect(520, 620, 1000, 1050), 0, 100, false, 60},
      {"overlapping, moving right, not enough room", rect(520, 620, 1000, 1050), 0, 30, false, 30},
      {"left of it, moving left by at least minX", rect(300, 400, 1000, 1050), 15, 25, true, -15},
  };
  // When there is room, the offset brings the near edge to the corridor's edge: 500 - 560 = -60 to
  // the left, 580 - 520 = 60 to the right. When there is not, it stops at maxX, as with -20 and
  // 30. A rectangle that is already clear still moves by minX, hence -15 in the last case and 0 in
  // the first.
  for (const Case& c : cases) {
    float area = -1.0f;
    bool crosses = true;
    const int32_t dx = checker.getOffsetXTryNotIntersectWithRoute(c.r, 0, (c.r.left + c.r.right) / 2, c.r.bottom,
                                                                  c.minX, c.maxX, c.isLeft, area, crosses);
    EXPECT_NEAR(c.offset, dx, 1) << c.what;
    // The cases limited to 30 or less skip this check, since two of them still overlap the route.
    // One pixel of rounding over 50 rows leaves an area of 50, which the tolerance of 60 admits.
    if (c.maxX > 30) {
      EXPECT_NEAR(0.0f, area, 60.0f) << c.what;
    }
  }
}

// Both points lie 20 pixels outside the corridor, at 480 beside the edge at 500 and at 600 beside
// the edge at 580, so the nearer side decides the answer.
TEST_F(PolygonCheckerTest, DirectionNearFollowsTheOutline) {
  // Both sides run vertically: up along the left side, down along the
  // right one.
  EXPECT_EQ(CollisionPolygonChecker::kUp, checker.getRouteDirectionNear(480, 1000));
  EXPECT_EQ(CollisionPolygonChecker::kDown, checker.getRouteDirectionNear(600, 1000));
}

TEST_F(PolygonCheckerTest, LeaderLinesAcrossAClosedCorridorCross) {
  EXPECT_TRUE(checker.isLineIntersectWithPolygon(400, 1000, 700, 1000));
  EXPECT_FALSE(checker.isLineIntersectWithPolygon(600, 1000, 700, 900));
}

// The corridor's far end lies behind the camera: the polygon is open at the
// top. A leader line over only the left side does not cross it unless it
// also crosses the closing edge of the right side.
// Two passes stamped with the same millisecond keep their own bands.
TEST_F(PolygonCheckerTest, PassesWithinOneMillisecondDoNotShareBands) {
  // This query puts the first corridor's bands to use before the reset. The second reset repeats
  // stamp 1 with a corridor from 160 to 240, so bands reused by stamp alone would still report x
  // 540 as inside.
  ASSERT_TRUE(checker.isPointInRoute(540, 1000));
  const auto moved = verticalCorridor(map, 200, 40, 2400, -100);
  checker.resetRoutePolygon(moved.left, moved.right, 1);
  EXPECT_FALSE(checker.isPointInRoute(540, 1000));
  EXPECT_TRUE(checker.isPointInRoute(200, 1000));
}

TEST(PolygonCheckerOpenEnd, OneSideOfAnOpenCorridorIsNoCrossing) {
  LinearMapState map;
  // The corridor runs up to y 100, past the horizon at 150, which is what leaves its upper end
  // open.
  map.horizon = 150.0;
  CollisionPolygonChecker checker;
  checker.setMapState(&map);
  checker.setScreenRect(rect(0, 1080, 0, 2340));
  const auto sides = verticalCorridor(map, 540, 40, 2400, 100, 23);
  checker.resetRoutePolygon(sides.left, sides.right, 1);
  struct Case {
    const char* what;
    double x1, y1, x2, y2;
    bool crosses;
  } cases[] = {
      {"over the left side only, low down", 400, 1000, 540, 1000, false},
      {"over both sides", 400, 1000, 700, 1000, true},
      {"beside the corridor", 600, 1000, 700, 1000, false},
      {"across the open end", 400, 100, 700, 100, true},
      {"into the open end over its right closing edge only", 540, 100, 700, 100, false},
  };
  // One edge passed is no crossing, two are: from 400 to 540 the line passes just the edge at 500,
  // from 400 to 700 also the one at 580. The same count holds at y 100, above the horizon.
  for (const Case& c : cases)
    EXPECT_EQ(c.crosses, checker.isLineIntersectWithPolygon(c.x1, c.y1, c.x2, c.y2)) << c.what;
}

TEST(PolygonCheckerEmpty, NoSidesOrNoScreenMeansNoRoute) {
  LinearMapState map;
  CollisionPolygonChecker checker;
  checker.setMapState(&map);
  // Top equals bottom, so the screen has no rows to cut into bands, although the corridor itself
  // is valid.
  checker.setScreenRect(rect(0, 1080, 0, 0));
  const auto sides = verticalCorridor(map, 540, 40, 2400, -100);
  checker.resetRoutePolygon(sides.left, sides.right, 1);
  EXPECT_EQ(0, checker.bandCount());
  EXPECT_FALSE(checker.isPointInRoute(540, 0));
  EXPECT_EQ(0.0f, checker.getRouteCoveredArea(rect(0, 1080, 0, 100)));

  checker.setScreenRect(rect(0, 1080, 0, 2340));
  // The screen is usable again, so the missing left side alone has to make the route empty.
  checker.resetRoutePolygon({}, sides.right, 2);
  EXPECT_FALSE(checker.isPointInRoute(540, 1000));
  EXPECT_FALSE(checker.isLineIntersectWithPolygon(0, 1000, 1080, 1000));
}

TEST(PolygonCheckerSky, BandsAboveTheSkyAreEmpty) {
  LinearMapState map;
  CollisionPolygonChecker checker;
  checker.setMapState(&map, 300.0f);
  checker.setScreenRect(rect(0, 1080, 0, 2340));
  const auto sides = verticalCorridor(map, 540, 40, 2400, -100);
  checker.resetRoutePolygon(sides.left, sides.right, 1);
  EXPECT_FALSE(checker.isPointInRoute(540, 295));
  // With the sky line at 300, the band from 300 to 310 that begins on it is empty too; the first
  // filled band is the next one, which holds y 315.
  EXPECT_FALSE(checker.isPointInRoute(540, 305));
  EXPECT_TRUE(checker.isPointInRoute(540, 315));
}

}  // namespace
}  // namespace veld
