/*
 * Runs the trip intersect checker against a small route snapshot drawn in screen pixels and
 * projected through a linear camera. Each query follows the same path: a snapshot goes into a
 * TripRouteContext, setPassData hands that context and the camera to the checker, and the query
 * then answers from this pass data. The checker's corridor cache is meant to survive from one pass
 * to the next, so the cache test reads the build counters after each step and depends on the order
 * of its steps. The last test calls the polyline simplifier directly, with no checker or camera.
 */
#include "collision/offset/map_collision_trip_intersect_checker.h"

#include <gtest/gtest.h>

#include <memory>

#include "collision/offset/tests/trip_offset_test_support.h"

namespace veld {
namespace {

using collision::MapCollisionPointD;
using trip_testing::LinearMapState;
using trip_testing::rect;

// The ids must differ from one another and from -1, which is kTripNoRouteId and stands for a role
// that is not filled.
constexpr int32_t kMain = 7, kOther = 8, kSpecial = 9;

// A route up the screen at x 540 (from y 3000 to -500) and an other route
// across it at y 1000; the special item is a short line at y 2000.
TripRouteSnapshotPtr makeRoutes(const LinearMapState& map, int32_t mapState = 0) {
  auto routes = std::make_shared<TripRouteSnapshot>();
  auto line = [&](int32_t id, int32_t type, std::vector<std::pair<double, double>> points, int32_t width) {
    TripRouteItem item;
    item.id = id;
    item.overlayItemType = type;
    TripRouteLine l;
    // Routes are stored in world coordinates, while the corridor comes back as longitude and
    // latitude.
    for (auto [x, y] : points) l.points.push_back(map.world(x, y));
    l.width = width;
    item.lines.push_back(l);
    routes->items.push_back(item);
  };
  std::vector<std::pair<double, double>> main;
  // A point every 50 pixels gives 71 points on one straight line, so the corridor test has inner
  // points to fold away.
  for (int y = 3000; y >= -500; y -= 50) main.push_back({540, y});
  line(kMain, kTripRouteItemTypeRoute, main, 80);
  line(kOther, kTripRouteItemTypePolyline, {{0, 1000}, {1080, 1000}}, 20);
  line(kSpecial, kTripRouteItemTypeSpecial, {{400, 2000}, {700, 2000}}, 10);
  routes->mapState = mapState;
  return routes;
}

class IntersectCheckerTest : public ::testing::Test {
 protected:
  // Passes the addresses of the context and the map, so both are kept alive until the queries of
  // that pass are done. The third argument is world units per pixel, 2 with the default camera.
  void pass(const TripRouteContext& context, float zoom = 16.0f) {
    checker->setPassData(1.0f, zoom, static_cast<float>(map.k), &context, &map);
  }
  LinearMapState map;
  vitrel::SmartPtr<MapCollisionTripIntersectChecker> checker = vitrel::MakeSmart<MapCollisionTripIntersectChecker>();
};

TEST_F(IntersectCheckerTest, RouteTestsFollowTheRoles) {
  const TripRouteSnapshotPtr routes = makeRoutes(map);
  {
    TripRouteContext none(-1, -1, {}, routes, rect(0, 1080, 0, 2340));
    pass(none);
    // Starts at -1 so that the check below shows a miss leaves the area unwritten.
    double area = -1.0;
    EXPECT_FALSE(checker->isRouteIntersect(rect(500, 600, 500, 600), area, true));
    EXPECT_FALSE(checker->isSpecialItemIntersect(rect(500, 600, 1950, 2050), area));
    EXPECT_EQ(-1.0, area);
  }
  // The -1 among the other routes matches no item; it must neither produce a hit nor stop kOther
  // from being found.
  TripRouteContext context(kSpecial, kMain, {kOther, -1}, routes, rect(0, 1080, 0, 2340));
  pass(context);
  struct Case {
    const char* what;
    TripRect r;
    // Passed as the last argument of isRouteIntersect: false leaves the main route out, so the
    // same rectangle at y 500 to 600 hits with true and misses with false, as the other route runs
    // at y 1000.
    bool main;
    bool hit;
  } cases[] = {
      {"on the main route", rect(500, 600, 500, 600), true, true},
      {"beside the main route", rect(600, 700, 500, 600), true, false},
      {"main route not asked: the other route decides", rect(500, 600, 500, 600), false, false},
      {"on the other route", rect(100, 200, 950, 1050), false, true},
  };
  for (const Case& c : cases) {
    double area = 0.0;
    EXPECT_EQ(c.hit, checker->isRouteIntersect(c.r, area, c.main)) << c.what;
    if (c.hit) {
      EXPECT_GT(area, 0.0) << c.what;
    }
  }
  double area = 0.0;
  EXPECT_TRUE(checker->isSpecialItemIntersect(rect(500, 600, 1950, 2050), area));
  // The rectangle lies on the main route but far from y 2000: other routes do not count as the
  // special item.
  EXPECT_FALSE(checker->isSpecialItemIntersect(rect(500, 600, 500, 600), area));
  checker->clearContext();
  // The rectangle that hit above now misses, since no routes are left to test.
  EXPECT_FALSE(checker->isRouteIntersect(rect(500, 600, 500, 600), area, true));

  // In the corridor-service map state the main route is not tested itself.
  const TripRouteSnapshotPtr service = makeRoutes(map, kTripMapStateCorridorService);
  TripRouteContext serviceContext(kSpecial, kMain, {kOther}, service, rect(0, 1080, 0, 2340));
  pass(serviceContext);
  EXPECT_FALSE(checker->isRouteIntersect(rect(500, 600, 500, 600), area, true));
  // Asking for the main route does not switch off the other routes, which still answer in this map
  // state.
  EXPECT_TRUE(checker->isRouteIntersect(rect(100, 200, 950, 1050), area, true));
}

TEST_F(IntersectCheckerTest, TheCorridorFollowsTheRouteAtHalfItsWidth) {
  TripRouteContext context(-1, kMain, {}, makeRoutes(map), rect(0, 1080, 0, 2340));
  pass(context);
  std::vector<MapCollisionPointD> left, right;
  ASSERT_TRUE(checker->buildRouteCorridor(left, right));
  ASSERT_FALSE(left.empty());
  ASSERT_EQ(left.size(), right.size());
  // Collinear points fold into one segment; the route runs up the screen, so
  // its left side lies at smaller x.
  EXPECT_EQ(2u, left.size());
  float lx = 0, ly = 0, rx = 0, ry = 0;
  // Projected back to pixels, so that the sides can be compared with the route's x of 540: 540 -
  // 20 = 520 and 540 + 20 = 560.
  ASSERT_TRUE(map.lonLatToScreen(left[0].x, left[0].y, 0, &lx, &ly));
  ASSERT_TRUE(map.lonLatToScreen(right[0].x, right[0].y, 0, &rx, &ry));
  // Half-width: world units per pixel x (80 / 2) x 0.5, i.e. 20 pixels.
  EXPECT_NEAR(520.0f, lx, 0.5f);
  EXPECT_NEAR(560.0f, rx, 0.5f);
}

TEST_F(IntersectCheckerTest, TheCorridorCacheOutlivesPansInsideItsBounds) {
  const TripRouteSnapshotPtr routes = makeRoutes(map);
  TripRouteContext context(-1, kMain, {}, routes, rect(0, 1080, 0, 2340));
  std::vector<MapCollisionPointD> left, right;
  pass(context);
  ASSERT_TRUE(checker->buildRouteCorridor(left, right));
  EXPECT_EQ(1u, checker->rawBuilds());
  EXPECT_EQ(1u, checker->simplifyRuns());

  // Pans within the expanded bounds at one zoom keep the polylines.
  for (double dy : {200.0, -300.0, 500.0}) {
    // Copied afresh from the fixture's map, so each pan is measured from the first camera and they
    // do not add up. With k = 2, a dy of 200 shifts the origin by 400 world units.
    LinearMapState moved = map;
    moved.originY += dy * map.k;
    checker->setPassData(1.0f, 16.0f, static_cast<float>(map.k), &context, &moved);
    ASSERT_TRUE(checker->buildRouteCorridor(left, right));
  }
  EXPECT_EQ(1u, checker->rawBuilds());
  EXPECT_EQ(1u, checker->simplifyRuns());

  // Leaving them, or a zoom change of more than 3, rebuilds.
  LinearMapState far = map;
  // The route's y of 3000 to -500 becomes -17000 to -20500, far outside the view.
  far.originY += 20000 * map.k;
  checker->setPassData(1.0f, 16.0f, static_cast<float>(map.k), &context, &far);
  checker->buildRouteCorridor(left, right);
  EXPECT_EQ(2u, checker->rawBuilds());
  // 19.5 - 16 = 3.5, just over the span of kTripCacheZoomSpan.
  pass(context, 19.5f);
  checker->buildRouteCorridor(left, right);
  EXPECT_EQ(3u, checker->rawBuilds());
  // A new tolerance simplifies again without a rebuild.
  checker->setPassData(1.0f, 19.5f, static_cast<float>(map.k * 3), &context, &map);
  checker->buildRouteCorridor(left, right);
  EXPECT_EQ(3u, checker->rawBuilds());
  // Three raw builds simplified once each, and the tripled units per pixel added a fourth run on
  // the kept raw polylines.
  EXPECT_EQ(4u, checker->simplifyRuns());

  // A vanished route item resets the cache.
  auto empty = std::make_shared<TripRouteSnapshot>();
  TripRouteContext gone(-1, kMain, {}, empty, rect(0, 1080, 0, 2340));
  // The context still names kMain, but its snapshot holds no item with that id.
  pass(gone);
  EXPECT_FALSE(checker->buildRouteCorridor(left, right));
  EXPECT_FALSE(checker->cacheValid());
}

TEST(TripSimplify, DouglasPeuckerDropsWhatLiesWithinTheTolerance) {
  struct Case {
    const char* what;
    std::vector<MapCollisionPointD> in;
    double tolerance;
    // Counts the end points too. The bump of 3 over a chord along y 0 exceeds the tolerance of 1
    // and stays, giving 3, while the bump of 0.5 goes, giving 2.
    size_t kept;
  } cases[] = {
      {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 0.5, 2},
      {"a bump above the tolerance", {{0, 0, 0}, {5, 3, 0}, {10, 0, 0}}, 1.0, 3},
      {"a bump below it", {{0, 0, 0}, {5, 0.5, 0}, {10, 0, 0}}, 1.0, 2},
      {"a bump in height counts", {{0, 0, 0}, {5, 0, 4}, {10, 0, 0}}, 1.0, 3},
      {"tolerance 0 keeps all but repeats", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0.0, 3},
      {"two points stay", {{0, 0, 0}, {9, 9, 0}}, 100.0, 2},
      {"a closed loop measures from its start", {{0, 0, 0}, {10, 0, 0}, {0, 0.0001, 0}}, 1.0, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kept, tripSimplifyPolyline(c.in, c.tolerance).size()) << c.what;
}

}  // namespace
}  // namespace veld
