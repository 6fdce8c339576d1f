/*
 * Checks the settings and measures that the offset algorithm takes from its base class: view
 * rectangle, filters, route checkers and direction defaults. The fixture gives the base a view of
 * 1000 by 2000, and the expected ratios follow from rectangles mostly 100 wide and 100 high. Route
 * questions go through the base to a list of checkers, replaced here by table-driven ones that
 * count how often they are asked. Several tests change the base step by step, so their later
 * expectations depend on the calls before them.
 */
#include "collision/offset/map_collision_algorithm_base.h"

#include <gtest/gtest.h>

#include "collision/offset/tests/trip_offset_test_support.h"

namespace veld {
namespace {

using trip_testing::rect;

// Answers from a table and counts the questions.
class TableChecker : public IMapCollisionTripChecker {
 public:
  TableChecker(bool answer, double area) : m_answer(answer), m_area(area) {}
  bool isRouteIntersect(const TripRect&, double& area, bool) override {
    ++asked;
    // The area is written only on a yes, so a checker that answers no leaves the caller's value
    // alone.
    if (m_answer) area = m_area;
    return m_answer;
  }
  bool isSpecialItemIntersect(const TripRect&, double& area) override {
    ++asked;
    // Half the area keeps the two questions apart: the same checker gives 0.25 for the route and
    // 0.125 for special items.
    if (m_answer) area = m_area / 2;
    return m_answer;
  }
  bool buildRouteCorridor(std::vector<collision::MapCollisionPointD>& left,
                          std::vector<collision::MapCollisionPointD>& right) override {
    // The points are appended, not assigned, so the size of the list shows how many checkers were
    // asked to build.
    left.push_back({1, 2, 0});
    right.push_back({3, 4, 0});
    return true;
  }
  int asked = 0;

 private:
  bool m_answer;
  double m_area;
};

class AlgorithmBaseTest : public ::testing::Test {
 protected:
  void SetUp() override { base.setViewRect(rect(0, 1000, 0, 2000)); }
  MapCollisionAlgorithmBase base;
};

TEST_F(AlgorithmBaseTest, AnInvalidViewRectangleIsIgnored) {
  // The four rectangles have no width, no height, swapped sides and no size at all. The view from
  // SetUp has to survive each of them.
  for (const TripRect& r : {rect(10, 10, 0, 100), rect(0, 100, 50, 50), rect(100, 0, 0, 100), rect(0, 0, 0, 0)}) {
    base.setViewRect(r);
    EXPECT_EQ(1000, base.getViewRect().right);
    EXPECT_EQ(2000, base.getViewRect().bottom);
  }
  base.setViewRect(rect(5, 500, 6, 600));
  EXPECT_EQ(5, base.getViewRect().left);
  EXPECT_EQ(600, base.getViewRect().bottom);
}

TEST_F(AlgorithmBaseTest, ViewMeasures) {
  struct Case {
    const char* what;
    TripRect r;
    double x, y;
    bool inView;
    bool outReported;
    float outRatio;
  } cases[] = {
      {"inside", rect(100, 200, 100, 200), 150, 150, true, true, 0.0f},
      {"half out on the left", rect(-50, 50, 100, 200), 0, 150, true, true, 0.5f},
      {"touching the right edge, anchor on it", rect(1000, 1100, 100, 200), 1000, 150, true, true, 1.0f},
      {"touching the right edge, anchor beyond", rect(1000, 1100, 100, 200), 1001, 150, false, true, 1.0f},
      {"far outside", rect(3000, 3100, 100, 200), 3050, 150, false, true, 1.0f},
  };
  // The two measures are independent. For the rectangle touching the right edge the ratio is 1
  // either way, while the anchor decides whether it is in view: 1000 lies on the edge and counts
  // as inside, 1001 does not.
  for (const Case& c : cases) {
    EXPECT_EQ(c.inView, base.isRectInView(c.x, c.y, c.r)) << c.what;
    // The start value lies outside the range of a ratio, so a call that writes nothing fails the
    // comparison below.
    float ratio = -1.0f;
    EXPECT_EQ(c.outReported, base.getOutOfViewRatio(c.r, ratio)) << c.what;
    EXPECT_NEAR(c.outRatio, ratio, 1e-6) << c.what;
  }
}

TEST_F(AlgorithmBaseTest, ViewFiltersAreKeptByIdentityAndCoverageIsCapped) {
  TripViewFilter a{"a", "x", rect(0, 70, 0, 100)};
  TripViewFilter b{"b", "y", rect(30, 100, 0, 100)};
  base.setViewFilters({a, b});
  float coverage = 0.0f;
  // Two filters each covering 70 % cover it all.
  EXPECT_TRUE(base.getViewFilterCoverage(rect(0, 100, 0, 100), coverage));
  // The shares are added without removing the overlap from 30 to 70, so 0.7 + 0.7 = 1.4 is cut to
  // 1.
  EXPECT_FLOAT_EQ(1.0f, coverage);
  EXPECT_TRUE(base.getViewFilterCoverage(rect(80, 180, 0, 100), coverage));
  // Just the second filter reaches this rectangle, from 80 to 100, which is 20 of its 100 columns.
  EXPECT_FLOAT_EQ(0.2f, coverage);
  EXPECT_FALSE(base.getViewFilterCoverage(rect(500, 600, 0, 100), coverage));
  // Without a hit the coverage is reset to 0, unlike the route checks, which leave their ratio as
  // it was.
  EXPECT_FLOAT_EQ(0.0f, coverage);

  // The same identity again overwrites; an unknown identity removes nothing.
  a.rect = rect(900, 1000, 0, 100);
  a.extra = "z";
  base.setViewFilters({a});
  base.removeViewFilters({"nobody"});
  auto filters = base.getViewFilters();
  // Setting a list merges it by identity: the call named only "a", yet "b" is still there and "a"
  // keeps its first position.
  ASSERT_EQ(2u, filters.size());
  EXPECT_EQ("z", filters[0].extra);
  EXPECT_EQ(900, filters[0].rect.left);
  base.removeViewFilters({"a"});
  ASSERT_EQ(1u, base.getViewFilters().size());
  EXPECT_EQ("b", base.getViewFilters()[0].id);
  base.clearViewFilters();
  EXPECT_TRUE(base.getViewFilters().empty());

  TripMapArea area{"m", {{1, 2, 3}, {4, 5, 6}}};
  base.setMapAreaFilters({area});
  area.points = {{7, 8, 9}};
  base.setMapAreaFilters({area});
  ASSERT_EQ(1u, base.getMapAreaFilters().size());
  // The new points replace the old ones as a whole; merging them would give three.
  EXPECT_EQ(1u, base.getMapAreaFilters()[0].points.size());
  base.removeMapAreaFilters({"m"});
  EXPECT_TRUE(base.getMapAreaFilters().empty());
}

TEST_F(AlgorithmBaseTest, RouteChecksAskTheCheckersInOrder) {
  float ratio = 42.0f;
  // No checkers: false, the ratio untouched.
  EXPECT_FALSE(base.checkRouteIntersect(rect(0, 100, 0, 100), ratio, true));
  EXPECT_FALSE(base.checkSpecialItemIntersect(rect(0, 100, 0, 100), ratio));
  EXPECT_FLOAT_EQ(42.0f, ratio);

  auto no = vitrel::MakeSmart<TableChecker>(false, 0.0);
  auto yes = vitrel::MakeSmart<TableChecker>(true, 2500.0);
  auto late = vitrel::MakeSmart<TableChecker>(true, 9000.0);
  base.addChecker(TripCheckerPtr(no.Get()));
  base.addChecker(TripCheckerPtr(yes.Get()));
  base.addChecker(TripCheckerPtr(late.Get()));
  // An empty pointer is not added, so the count below stays at 3.
  base.addChecker(TripCheckerPtr());
  EXPECT_EQ(3u, base.checkerCount());
  EXPECT_TRUE(base.checkRouteIntersect(rect(0, 100, 0, 100), ratio, true));
  // The ratio is the reported area over the rectangle's own: 2500 / (100 x 100) = 0.25.
  EXPECT_FLOAT_EQ(0.25f, ratio);
  // The first yes ends the search, so the order of adding decides which area is reported.
  EXPECT_EQ(0, late->asked);
  EXPECT_TRUE(base.checkSpecialItemIntersect(rect(0, 100, 0, 100), ratio));
  EXPECT_FLOAT_EQ(0.125f, ratio);

  std::vector<collision::MapCollisionPointD> left, right;
  base.buildRoutePolygon(left, right);
  // Building the polygon does not stop at the first yes: the three checkers add one point each.
  EXPECT_EQ(3u, left.size());

  // The pointer is wrapped anew for this call, so removal matches the checker object itself. The
  // next yes then comes from the last checker, 9000 / 10000 = 0.9.
  base.removeChecker(TripCheckerPtr(yes.Get()));
  EXPECT_TRUE(base.checkRouteIntersect(rect(0, 100, 0, 100), ratio, true));
  EXPECT_FLOAT_EQ(0.9f, ratio);
}

TEST_F(AlgorithmBaseTest, DefaultsAndSettings) {
  const DirectionConfig d = base.getDirectionConfig();
  EXPECT_EQ(150, d.radius());
  EXPECT_EQ(15, d.minHorizontal());
  EXPECT_EQ(25, d.maxHorizontal());
  EXPECT_EQ(65, d.maxVertical());
  EXPECT_EQ(0, d.initialVertical());
  EXPECT_EQ(25, d.verticalLimit());
  EXPECT_EQ(0, d.overrideAll);
  EXPECT_EQ(0, base.getCollisionAlgorithm());
  base.setCollisionAlgorithm(1);
  base.setViewOffset(0.25f);
  EXPECT_EQ(1, base.getCollisionAlgorithm());
  EXPECT_FLOAT_EQ(0.25f, base.getViewOffset());
  // One shared group is enough, here 3, whatever its position in either list. An empty list shares
  // none.
  EXPECT_TRUE(base.hasCommonGroup({1, 2, 3}, {9, 3}));
  EXPECT_FALSE(base.hasCommonGroup({1, 2}, {}));
}

}  // namespace
}  // namespace veld
