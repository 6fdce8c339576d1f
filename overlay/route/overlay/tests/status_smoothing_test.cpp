// Status smoothing by zoom grade: which stretches of alternating statuses
// 3 and 16 a grade replaces, and when a grade fails.
#include <gtest/gtest.h>

#include <vector>

#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/route/items/map_polyline3d.h"
#include "overlay/route/items/map_polyline3d_gradient_overlay_item.h"
#include "overlay/route/items/tests/route_items_test_support.h"
#include "overlay/route/tests/route_log_capture.h"

namespace veld {
namespace status_smoothing_test {
namespace {

using route_item_test::RouteTestView;

class StatusSmoothingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    overlay_->getImpl()->setMapView(&view_);
    item_ = vitrel::MakeSmart<MapPolyline3DGradientOverlayItem>(0, false, false);
    item_->setOwner(overlay_->getImpl());
  }
  void TearDown() override {
    item_->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
  }
  // Points along x at the distances `d` with statuses `s`.
  void Route(const std::vector<float>& d, const std::vector<int32_t>& s) {
    std::vector<Coord3D<double>> points;
    for (float v : d) points.push_back(route_item_test::Pixel(v, 0.0));
    const int32_t n = static_cast<int32_t>(points.size());
    item_->Points().setPointsTotalNum(n);
    item_->setPoints(points.data(), n, kOverlayCoordWorld20);
    item_->set2DPointDistance(d.data(), n);
    item_->colors().setStatus(s.data(), n);
  }
  // A grade of threshold `e` in place of the view's two.
  void Grade(int32_t e) {
    MapPolylineStatusProperty* p = item_->colors().statusProperty();
    p->addGrade(6, 9, e);
    p->setSmoothingReady(true);
  }
  std::vector<int32_t> GradeStatus(int32_t g, int32_t n) {
    const int32_t* s = item_->colors().statusProperty()->gradeStatus(g);
    return s ? std::vector<int32_t>(s, s + n) : std::vector<int32_t>();
  }

  RouteTestView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<MapPolyline3DGradientOverlayItem> item_;
};

// e = 1000, segments (status, length): (3, 1100) (16, 100) (3, G) (16, 100)
// (7, 50) (3, 10), then a final run of 16 over 1000.
void Example(float green, std::vector<float>& d, std::vector<int32_t>& s) {
  const float lengths[] = {1100, 100, green, 100, 50, 10, 1000};
  s = {3, 16, 3, 16, 7, 3, 16, 16};
  d = {0.0f};
  for (float l : lengths) d.push_back(d.back() + l);
}

TEST_F(StatusSmoothingTest, DominatedMixedStretchTakesTheRapidStatus) {
  routetest::RouteLogCapture log;
  std::vector<float> d;
  std::vector<int32_t> s;
  Example(50, d, s);
  Route(d, s);
  Grade(1000);
  ASSERT_TRUE(item_->makeSmoothColorGrade(0));
  // The three segments after the skipped first one become 16; the status-7
  // segment ends the stretch and the last status-3 segment, entered from
  // the idle state, is never pushed.
  EXPECT_EQ(GradeStatus(0, 8), (std::vector<int32_t>{3, 16, 16, 16, 7, 3, 16, 16}));
  EXPECT_TRUE(log.Contains("Type [4]"));
  EXPECT_TRUE(log.Contains("[1 - 4] - status:[16], rapidlen [200.0], greenlen [50.0]"));
  // The item's own statuses stay.
  EXPECT_EQ(item_->colors().statusProperty()->status().at(2), 3);
}

TEST_F(StatusSmoothingTest, UndecidedStretchKeepsItsStatuses) {
  routetest::RouteLogCapture log;
  std::vector<float> d;
  std::vector<int32_t> s;
  Example(100, d, s);
  Route(d, s);
  Grade(1000);
  ASSERT_TRUE(item_->makeSmoothColorGrade(0));
  EXPECT_EQ(GradeStatus(0, 8), s);
  EXPECT_TRUE(log.Contains("status:[-1], rapidlen [200.0], greenlen [100.0]"));
}

TEST_F(StatusSmoothingTest, GradeFailsForShortRoutesSingleStatusesAndMissingGrades) {
  routetest::RouteLogCapture log;
  // Shorter than 2e.
  Route({0, 1000, 1999}, {3, 16, 3});
  Grade(1000);
  EXPECT_FALSE(item_->makeSmoothColorGrade(0));
  // No such grade.
  EXPECT_FALSE(item_->makeSmoothColorGrade(5));
  // One status all along: no segment is recorded.
  Route({0, 1500, 3000}, {3, 3, 3});
  EXPECT_FALSE(item_->makeSmoothColorGrade(0));
  EXPECT_TRUE(log.Contains("pregrade status has only one record, no need to process!"));
  EXPECT_EQ(item_->colors().statusProperty()->gradeStatus(0), nullptr);
}

TEST_F(StatusSmoothingTest, RunOverTheViewsGradesStopsAtTheFirstFailure) {
  routetest::RouteLogCapture log;
  // A few hundred units: far shorter than twice 25 km.
  Route({0, 100, 200, 300}, {3, 16, 3, 16});
  item_->smoothingColor(&view_);
  MapPolylineStatusProperty* p = item_->colors().statusProperty();
  ASSERT_EQ(p->gradeCount(), 2);
  EXPECT_GT(p->gradeThreshold(0), 0);
  EXPECT_GT(p->gradeThreshold(1), p->gradeThreshold(0));
  EXPECT_TRUE(log.Contains("makeSmoothColorGrade[0] failure!"));
  EXPECT_FALSE(log.Contains("makeSmoothColorGrade[1]"));
}

TEST_F(StatusSmoothingTest, DistancesThatDoNotMatchThePointsSkipTheRun) {
  Route({0, 100, 200}, {3, 16, 3});
  const float two[] = {0, 100};
  item_->set2DPointDistance(two, 2);
  item_->smoothingColor(&view_);
  EXPECT_EQ(item_->colors().statusProperty()->gradeCount(), 0);
  item_->smoothingColor(nullptr);
  EXPECT_EQ(item_->colors().statusProperty()->gradeCount(), 0);
}

}  // namespace
}  // namespace status_smoothing_test
}  // namespace veld
