// The thread-safe route overlay under concurrent use: the host moves the
// car, switches the selected route and clears the route while the logic
// thread lays the overlay out under the view's overlay mutex, as the
// overlay scene does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "overlay/route/overlay/map_route_overlay.h"
#include "overlay/route/overlay/tests/route_overlay_test_support.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

using route_overlay_test::TrafficRecord;

// Segment indexes in the car tests are taken modulo kRoutePoints - 1, so they run from 0 to 48 and
// the point after the chosen one always exists.
constexpr int32_t kRoutePoints = 50;

class RouteOverlayMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = vitrel::MakeSmart<point_test::PointTestView>();
    view_->createFacets();
    facet_ = GetMapOverlaysOperator(view_.Get());
    wrap_ = facet_->createOverlay(kMapOverlayTypeRoute, true);
    facet_->addOverlay(wrap_);
    // The cast is unchecked, so it must match the overlay type passed to createOverlay above.
    route_ = static_cast<MapRouteOverlay*>(wrap_->getImpl());
    look_.routeTexture = 3;
    look_.lineWidth = 8;
  }
  // Runs after the test body, which has joined its threads by then, so no layout is in progress
  // when the overlay is removed.
  void TearDown() override { facet_->removeOverlay(wrap_); }

  // The route, and two thread-safe colour items along it.
  void AddRoute() {
    route_->addRouteItem(0, &look_, 1, 1, TrafficRecord(kRoutePoints), nullptr, nullptr);
    const double cx = view_->posture.cx;
    const double cy = view_->posture.cy;
    for (int32_t k = 0; k < 2; ++k) {
      auto item = vitrel::MakeSmart<MapRouteOverlayItemProxy>(0, true, true);
      const Coord3D<double> points[] = {{cx - 200, cy + k * 20, 0}, {cx, cy + 40, 0}, {cx + 200, cy + k * 20, 0}};
      // Distances follow x alone, 200 per segment. For k = 0 the drawn segment also rises 40, so
      // its real length is about 204.
      const float dists[] = {0.0f, 200.0f, 400.0f};
      const int32_t colors[] = {static_cast<int32_t>(0xFFFF0000u), static_cast<int32_t>(0xFF00FF00u),
                                static_cast<int32_t>(0xFF0000FFu)};
      item->impl()->Points().setPointsTotalNum(3);
      item->impl()->setPoints(points, 3, kOverlayCoordWorld20);
      item->impl()->set2DPointDistance(dists, 3);
      item->impl()->colors().setColors(colors, colors, 3);
      item->impl()->setWidths(8, 10);
      route_->addItemInner(item);
    }
  }
  // Lays the overlay out until `done` and at least three frames ran.
  std::thread Reader(std::atomic<int>& writersLeft, std::atomic<int>& frames) {
    // The lambda holds both counters by reference and outlives this call, so the caller must keep
    // them alive until it has joined the returned thread.
    return std::thread([&] {
      vitrel::LayoutParameter layout;
      // The frame condition keeps the loop going when the writers finish early, so the tests can
      // rely on three frames whatever the scheduling.
      while (writersLeft.load() > 0 || frames.load() < 3) {
        // Only the layout runs under this lock. The writer threads call the route without taking
        // it, so their calls can overlap a layout.
        facet_->lockOverlays();
        route_->Layout(&layout);
        facet_->unlockOverlays();
        frames.fetch_add(1);
      }
    });
  }

  vitrel::SmartPtr<point_test::PointTestView> view_;
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet_;
  MapOverlayWrap wrap_;
  MapRouteOverlay* route_ = nullptr;
  RouteOverlayParam look_;
};

TEST_F(RouteOverlayMtTest, CarPositionsAndSelectChangesDuringLayout) {
  AddRoute();
  std::atomic<int> writersLeft{2};
  std::atomic<int> frames{0};
  std::thread reader = Reader(writersLeft, frames);
  std::thread car([&] {
    for (int round = 0; round < 400; ++round) {
      // The fraction cycles through 0, 0.25, 0.5 and 0.75. The two periods, 49 and 4, make segment
      // and fraction change together each round.
      route_->setCar2DPosition(static_cast<uint32_t>(round % (kRoutePoints - 1)), 0.25f * (round % 4));
      route_->setCar3DPosition(0, 0.5f);
    }
    // Counted down after the last call, so the reader keeps laying out for as long as this thread
    // writes.
    writersLeft.fetch_sub(1);
  });
  std::thread select([&] {
    for (int round = 0; round < 400; ++round) {
      route_->setSelectStatus(round % 2 == 0);
      route_->setLineWidthScale(1.0f + 0.1f * (round % 3));
      route_->setShowArrow(round % 2 == 1);
    }
    writersLeft.fetch_sub(1);
  });
  car.join();
  select.join();
  reader.join();
  EXPECT_GE(frames.load(), 3);
  // The last car position reached every item.
  const float expected = route_->inner()->distances2D()[399 % (kRoutePoints - 1)] +
                         0.75f * (route_->inner()->distances2D()[399 % (kRoutePoints - 1) + 1] -
                                  route_->inner()->distances2D()[399 % (kRoutePoints - 1)]);
  for (MapRouteOverlayItem* item : route_->routeItems()) EXPECT_FLOAT_EQ(item->getSplit2DPosition(), expected);
}

TEST_F(RouteOverlayMtTest, ClearAllAndNewRoutesDuringLayout) {
  AddRoute();
  std::atomic<int> writersLeft{1};
  std::atomic<int> frames{0};
  std::thread reader = Reader(writersLeft, frames);
  std::thread host([&] {
    for (int round = 0; round < 100; ++round) {
      route_->clearAll();
      AddRoute();
      route_->setCar2DPosition(1, 0.5f);
    }
    // Each round ends with a filled route, so this last clear is what brings the item count to 0.
    route_->clearAll();
    writersLeft.fetch_sub(1);
  });
  host.join();
  reader.join();
  EXPECT_EQ(route_->getItemCount(), 0);
  EXPECT_GE(frames.load(), 3);
}

}  // namespace
}  // namespace veld
