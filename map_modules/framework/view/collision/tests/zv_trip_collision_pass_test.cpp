// The route-aware proxy inside passes of the collision core: bubbles along
// a long route on a phone-sized view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "collision/core/collision_system.h"
#include "collision/core/tests/collision_system_support.h"
#include "collision/offset/tests/trip_bubble_support.h"
#include "collision/offset/tests/trip_offset_test_support.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_route.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/collision/map_view_collision_services.h"
#include "map_modules/framework/view/collision/tests/trip_route_scene_support.h"
#include "map_modules/framework/view/collision/zv_trip_collision_proxy.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/route/items/map_route_overlay_item.h"
#include "overlay/route/overlay/map_route_overlay.h"

namespace veld {
namespace {

using collision::ICollisionItemPtr;
using collision::ICollisionItemPtrVector;
using trip_testing::BubbleSpec;
using trip_testing::LinearMapState;
using trip_testing::makeBubble;

constexpr uint32_t kGroup = trip_testing::kSceneGroup, kBubbleLayer = trip_testing::kSceneBubbleLayer;

double routeX(double y) { return trip_testing::windingRouteX(y); }

class TripPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system.setSystemProxy(&map);
    system.addMediator(&mediator);
    trip_testing::addBubbleAndRouteLayers(mediator);
    proxy.setRouteSnapshot(trip_testing::makeWindingRoute(map));
    proxy.setCollisionAlgorithm(1);
    system.addCollisionProxy(&proxy, 0);

    // The route's own collision item names the main route.
    ICollisionItemPtrVector items{trip_testing::makeMainRouteItem()};
    // Eight bubbles at points on and beside the route, anchored at a lower
    // corner so they may go either side.
    for (uint64_t id = 1; id <= 8; ++id) {
      const double y = 250.0 + 240.0 * static_cast<double>(id);
      BubbleSpec s;
      s.id = id;
      s.group = kGroup;
      s.layer = kBubbleLayer;
      s.x = routeX(y) + (id % 2 == 0 ? 0.0 : 30.0);
      s.y = y;
      s.anchors = {{0.0f, 1.0f}, {1.0f, 1.0f}};
      s.width = 160;
      s.height = 60;
      ICollisionItemPtr bubble = makeBubble(s);
      const auto w = map.world(s.x, s.y);
      bubble->setProjectionMode(3);
      bubble->setWorldPosition(w.x, w.y, 0.0);
      items.push_back(bubble);
    }
    bubbles = items;
    mediator.addCollisionItems(items);
  }
  void TearDown() override { system.removeCollisionProxy(&proxy, 0); }

  void pass() { system.execute(collision::testing::viewParam(1080, 2340)); }

  LinearMapState map;
  collision::MapCollisionSystemImpl system;
  collision::testing::ResultMediator mediator;
  CZvTripCollisionProxy proxy{nullptr, nullptr};
  ICollisionItemPtrVector bubbles;
};

TEST_F(TripPassTest, BubblesKeepOffTheRouteAndEachOther) {
  pass();
  ASSERT_EQ(9u, proxy.lastSelectedCount());
  MapCollisionTripOffsetAlgorithm& algorithm = *proxy.algorithm();
  CollisionPolygonChecker& corridor = algorithm.polygonChecker();
  std::vector<TripRect> placed;
  size_t shown = 0;
  for (uint64_t id = 1; id <= 8; ++id) {
    auto it = algorithm.lastResults().find(id);
    ASSERT_NE(it, algorithm.lastResults().end()) << id;
    const LastResult& r = it->second;
    if (!r.visible) continue;
    ++shown;
    // The placed rectangle: the slot's box moved by its offset.
    const auto* data = static_cast<collision::MapCollisionLineData*>(bubbles[id]->getTemplateData());
    EXPECT_TRUE(data->offsetResultSet);
    const bool left = r.anchor[0] > 0.5f;
    TripRect box;
    box.left = static_cast<int32_t>(r.screen[0]) - (left ? 160 : 0) + r.offset[0];
    box.right = box.left + 160;
    box.top = static_cast<int32_t>(r.screen[1]) - 60 + r.offset[1];
    box.bottom = box.top + 60;
    EXPECT_EQ(0.0f, corridor.getRouteCoveredArea(box)) << id;
    // Bubbles move sideways within the horizontal limits, upwards within
    // the vertical one.
    EXPECT_LE(std::abs(r.offset[0]), 25) << id;
    EXPECT_LE(std::abs(r.offset[1]), 65) << id;
    for (const TripRect& other : placed) EXPECT_FALSE(tripRectsOverlap(box, other)) << id;
    placed.push_back(box);
  }
  EXPECT_EQ(8u, shown);
  // Bubbles beside the route take the minimum sideways offset; those on it
  // move just past the corridor's edge (15 pixels from the line, more
  // where the route bends), to the right where they can, else to the left.
  struct Expected {
    uint64_t id;
    int32_t rectIndex;
    int32_t dx, dy;
  } table[] = {{1, 0, 15, 0}, {2, 0, 16, 0},  {3, 0, 15, 0}, {4, 1, -17, 0},
               {5, 0, 15, 0}, {6, 1, -15, 0}, {7, 0, 15, 0}, {8, 0, 18, 0}};
  for (const Expected& e : table) {
    const LastResult& r = algorithm.lastResults().at(e.id);
    EXPECT_TRUE(r.visible) << e.id;
    EXPECT_EQ(e.rectIndex, r.rectIndex) << e.id;
    EXPECT_EQ(e.dx, r.offset[0]) << e.id;
    EXPECT_EQ(e.dy, r.offset[1]) << e.id;
    EXPECT_EQ(1, mediator.shown(e.id)) << e.id;
  }
}

// A bubble that may show with no problem at all and cannot leave the route
// is hidden by the offset, and the core keeps it hidden.
TEST_F(TripPassTest, ABubbleTheOffsetHidesStaysHiddenInTheCore) {
  auto strict = trip_testing::offsetLayer(kTripCheckMainRoute);
  strict.groupId = kGroup;
  strict.layerId = 3;
  strict.priority = 3.0f;
  strict.collisionRule = 0;
  mediator.addLayerDefinition(strict);
  BubbleSpec s;
  s.id = 50;
  s.group = kGroup;
  s.layer = 3;
  s.anchors = {{0.5f, 1.0f}};
  const double y = 1500.0;
  ICollisionItemPtr bubble = makeBubble(s);
  const auto w = map.world(routeX(y), y);
  bubble->setProjectionMode(3);
  bubble->setWorldPosition(w.x, w.y, 0.0);
  ICollisionItemPtrVector items{bubble};
  mediator.addCollisionItems(items);
  pass();
  ASSERT_NE(proxy.algorithm()->lastResults().end(), proxy.algorithm()->lastResults().find(50));
  EXPECT_FALSE(proxy.algorithm()->lastResults().at(50).visible);
  EXPECT_EQ(0, mediator.shown(50));
  // Without the algorithm the core alone decides: nothing blocks it.
  proxy.setCollisionAlgorithm(0);
  pass();
  EXPECT_EQ(1, mediator.shown(50));
}

TEST_F(TripPassTest, AMovingCameraMakesNoBubbleJumpBackAndForth) {
  std::map<uint64_t, std::vector<std::pair<int32_t, bool>>> history;
  for (int step = 0; step < 5; ++step) {
    map.originY = 50000000.0 + step * 8.0 * map.k;
    map.originX = 100000000.0 + step * 3.0 * map.k;
    pass();
    for (uint64_t id = 1; id <= 8; ++id) {
      const LastResult& r = proxy.algorithm()->lastResults().at(id);
      history[id].push_back({r.rectIndex, r.visible});
    }
  }
  size_t visible = 0;
  for (const auto& [id, states] : history) visible += states.back().second ? 1 : 0;
  EXPECT_GE(visible, 6u);
  for (const auto& [id, states] : history) {
    // A bubble may change its placement once, but never returns to one it
    // left.
    for (size_t i = 2; i < states.size(); ++i) {
      const bool back = states[i] == states[i - 2] && states[i] != states[i - 1];
      EXPECT_FALSE(back) << "bubble " << id << " pass " << i;
    }
  }
}

// The view's own route (or polyline) overlay feeds the view's route-aware
// proxy: before a pass the view's collision services hand the overlay's
// lines over, so bubbles on the drawn route move off it. Until they are handed over the
// corridor is empty and the bubbles stay on the route.
class TripViewRouteTest : public maptest::PlainMapViewTest {
 protected:
  static constexpr int32_t kRowStep = 5;
  static constexpr double kLineHalfWidth = 8.0;

  // The bubbles of TripPassTest: on the route and just beside it.
  ICollisionItemPtrVector bubbles(const LinearMapState& map) {
    ICollisionItemPtrVector items{trip_testing::makeMainRouteItem()};
    for (uint64_t id = 1; id <= 8; ++id) {
      const double y = 250.0 + 240.0 * static_cast<double>(id);
      BubbleSpec s;
      s.id = id;
      s.group = kGroup;
      s.layer = kBubbleLayer;
      s.x = routeX(y) + (id % 2 == 0 ? 0.0 : 30.0);
      s.y = y;
      s.anchors = {{0.0f, 1.0f}, {1.0f, 1.0f}};
      s.width = 160;
      s.height = 60;
      ICollisionItemPtr bubble = makeBubble(s);
      const auto w = map.world(s.x, s.y);
      bubble->setProjectionMode(3);
      bubble->setWorldPosition(w.x, w.y, 0.0);
      items.push_back(bubble);
    }
    return items;
  }

  // Of the last pass: the shown bubbles whose placed box crosses the
  // route's centre line, those whose box covers part of the corridor, and
  // the corridor's covered bands.
  static void coverage(CZvTripCollisionProxy& proxy, size_t& onRoute, size_t& inCorridor, size_t& bands) {
    MapCollisionTripOffsetAlgorithm& algorithm = *proxy.algorithm();
    CollisionPolygonChecker& corridor = algorithm.polygonChecker();
    bands = 0;
    for (int32_t b = 0; b < corridor.bandCount(); ++b) bands += corridor.bandIntervals(b).empty() ? 0 : 1;
    onRoute = 0;
    inCorridor = 0;
    for (uint64_t id = 1; id <= 8; ++id) {
      auto found = algorithm.lastResults().find(id);
      if (found == algorithm.lastResults().end() || !found->second.visible) continue;
      const LastResult& r = found->second;
      const bool left = r.anchor[0] > 0.5f;
      TripRect box;
      box.left = static_cast<int32_t>(r.screen[0]) - (left ? 160 : 0) + r.offset[0];
      box.right = box.left + 160;
      box.top = static_cast<int32_t>(r.screen[1]) - 60 + r.offset[1];
      box.bottom = box.top + 60;
      // The route's centre line, a little narrower than its corridor, row
      // by row through the box.
      bool crosses = false;
      for (int32_t y = box.top; y < box.bottom && !crosses; y += kRowStep) {
        const double rx = routeX(y);
        crosses = box.right > rx - kLineHalfWidth && box.left < rx + kLineHalfWidth;
      }
      if (crosses) ++onRoute;
      if (corridor.getRouteCoveredArea(box) > 0.0f) ++inCorridor;
    }
  }
};

TEST_F(TripViewRouteTest, TheViewsRouteAndPolylineOverlaysReachThePassAndBubblesKeepOffThem) {
  ASSERT_TRUE(MakeView(93));
  CZvTripCollisionProxy* proxy = view_->parts().resources.getTripCollisionProxy();
  MapViewCollisionServices* services = view_->parts().resources.getCollisionServices();
  ASSERT_NE(proxy, nullptr);
  ASSERT_NE(services, nullptr);
  LinearMapState map;

  vitrel::SmartPtr<CMapOverlaysOperatorImpl> overlays = GetMapOverlaysOperator(view_.Get());
  std::vector<Coord3D<double>> points;
  for (int32_t i = 0; i < trip_testing::kSceneRoutePoints; ++i) {
    const double y = 2600.0 - i * (3000.0 / trip_testing::kSceneRoutePoints);
    const auto w = map.world(routeX(y), y);
    Coord3D<double> p;
    p.x = w.x;
    p.y = w.y;
    points.push_back(p);
  }
  // The host's route as a route overlay's route line, or as a plain
  // polyline; either way one line 60 wide along the winding route, under
  // the id its collision layer names.
  const struct {
    const char* name;
    int32_t overlayType;
    bool route;
  } kinds[] = {{"route overlay", kMapOverlayTypeRoute, true}, {"polyline overlay", kMapOverlayTypePolyline, false}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    MapOverlayWrap overlay = overlays->createOverlay(kind.overlayType, true);
    ASSERT_TRUE(overlay);
    overlay->setGuid(trip_testing::kSceneRouteId);
    MapOverlayItemWrap item = kind.route
                                  ? MapOverlayItemWrap(vitrel::MakeSmart<MapRouteOverlayItemProxy>(1, false, true))
                                  : overlays->createOverlayItem(kMapOverlayItemTypePlainPolyline, 0, true);
    auto* line = dynamic_cast<MapPolylineOverlayItem*>(ItemImpl(item));
    ASSERT_NE(line, nullptr);
    line->setPoints(points.data(), static_cast<int32_t>(points.size()), kOverlayCoordWorld20);
    line->setWidths(60, 0);
    overlay->addItem(std::vector<MapOverlayItemWrap>{item});
    overlays->addOverlay(overlay);

    collision::MapCollisionSystemImpl system;
    collision::testing::ResultMediator mediator;
    system.setSystemProxy(&map);
    system.addMediator(&mediator);
    trip_testing::addBubbleAndRouteLayers(mediator);
    system.addCollisionProxy(proxy, 0);
    ICollisionItemPtrVector items = bubbles(map);
    mediator.addCollisionItems(items);

    // The offset is off: nothing is handed over.
    proxy->setCollisionAlgorithm(0);
    services->publishRouteSnapshot();
    proxy->setCollisionAlgorithm(1);
    system.execute(collision::testing::viewParam(1080, 2340));
    size_t onRoute = 0, inCorridor = 0, bands = 0;
    coverage(*proxy, onRoute, inCorridor, bands);
    EXPECT_EQ(0u, bands) << "no route lines reached the pass";
    EXPECT_GE(onRoute, 2u) << "the bubbles on the route stay there";

    // The offset on: the view's route reaches the pass.
    services->publishRouteSnapshot();
    system.execute(collision::testing::viewParam(1080, 2340));
    coverage(*proxy, onRoute, inCorridor, bands);
    EXPECT_GT(bands, 100u);
    // The view's proxy keeps the view's sideways limit: a bubble may end
    // touching the corridor's edge, never over the line itself.
    EXPECT_EQ(0u, onRoute);
    EXPECT_LE(inCorridor, 2u);
    for (uint64_t id = 1; id <= 8; ++id) EXPECT_EQ(1, mediator.shown(id)) << id;

    // The route leaves the view: the next hand-over empties the corridor.
    overlays->removeOverlay(overlay);
    services->publishRouteSnapshot();
    system.execute(collision::testing::viewParam(1080, 2340));
    coverage(*proxy, onRoute, inCorridor, bands);
    EXPECT_EQ(0u, bands);

    system.removeCollisionProxy(proxy, 0);
  }
  proxy->setCollisionAlgorithm(0);
  overlays = nullptr;
  ReleaseView();
}

// The corridor service the host's navigation installs in the view's user
// parameters: its sides reach the pass with every hand-over, none without
// a service or when it has none to give.
class FixtureCorridor : public TripCorridorService {
 public:
  bool getCorridorSides(std::vector<collision::MapCollisionPointD>& left,
                        std::vector<collision::MapCollisionPointD>& right) override {
    left = this->left;
    right = this->right;
    return answers;
  }
  std::vector<collision::MapCollisionPointD> left{{116.40, 39.90, 0.0}, {116.41, 39.91, 0.0}};
  std::vector<collision::MapCollisionPointD> right{{116.402, 39.90, 0.0}, {116.412, 39.91, 0.0}};
  bool answers = true;
};

TEST_F(TripViewRouteTest, TheInstalledCorridorServiceGivesTheSnapshotsSides) {
  ASSERT_TRUE(MakeView(94));
  CZvTripCollisionProxy* proxy = view_->parts().resources.getTripCollisionProxy();
  MapViewCollisionServices* services = view_->parts().resources.getCollisionServices();
  ASSERT_NE(proxy, nullptr);
  ASSERT_NE(services, nullptr);
  CZvViewServiceLinks& links = view_->parts().config.GetFrameworkEnv()->GetServiceLinks();
  proxy->setCollisionAlgorithm(1);
  FixtureCorridor corridor;
  struct Case {
    const char* what;
    TripCorridorService* service;
    bool answers;
    size_t sides;
  };
  const Case cases[] = {
      {"no service", nullptr, true, 0}, {"installed", &corridor, true, 2}, {"nothing to give", &corridor, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    corridor.answers = c.answers;
    links.SetCorridorService(c.service);
    services->publishRouteSnapshot();
    TripRouteSnapshotPtr routes = proxy->routeSnapshot();
    ASSERT_NE(routes, nullptr);
    ASSERT_EQ(c.sides, routes->serviceLeft.size());
    ASSERT_EQ(c.sides, routes->serviceRight.size());
    if (c.sides != 0) {
      EXPECT_DOUBLE_EQ(116.402, routes->serviceRight[0].x);
      EXPECT_DOUBLE_EQ(39.91, routes->serviceLeft[1].y);
    }
  }
  links.SetCorridorService(nullptr);
  proxy->setCollisionAlgorithm(0);
  ReleaseView();
}

// The fixture city's route, handed to the view's route overlay as the host
// hands it (the structured record, cut into its traffic stretches), on a
// phone-sized view that shows all of it: once the view hands the route over,
// the pass's corridor runs along the cut route.
TEST_F(TripViewRouteTest, TheFixtureRouteCutByTheRouteOverlayBecomesThePassCorridor) {
  ASSERT_TRUE(MakeView(94));
  CZvTripCollisionProxy* proxy = view_->parts().resources.getTripCollisionProxy();
  MapViewCollisionServices* services = view_->parts().resources.getCollisionServices();
  ASSERT_NE(proxy, nullptr);
  ASSERT_NE(services, nullptr);
  bmd::FixtureCity city(1);
  const bmd::FixtureRoute route = bmd::MakeFixtureRoute(city);
  ASSERT_GE(route.xs.size(), 16u);

  // The whole route on a 1080 x 2340 view, 100 pixels from every edge.
  constexpr double kScreenW = 1080.0, kScreenH = 2340.0, kMargin = 100.0;
  double minX = route.xs[0], maxX = minX, minY = route.ys[0], maxY = minY;
  for (size_t i = 0; i < route.xs.size(); ++i) {
    minX = std::min(minX, static_cast<double>(route.xs[i]));
    maxX = std::max(maxX, static_cast<double>(route.xs[i]));
    minY = std::min(minY, static_cast<double>(route.ys[i]));
    maxY = std::max(maxY, static_cast<double>(route.ys[i]));
  }
  const double k = std::max((maxX - minX) / (kScreenW - 2 * kMargin), (maxY - minY) / (kScreenH - 2 * kMargin));
  ASSERT_GT(k, 0.0);
  LinearMapState map(minX - kMargin * k, minY - kMargin * k, k);

  vitrel::SmartPtr<CMapOverlaysOperatorImpl> overlays = GetMapOverlaysOperator(view_.Get());
  MapOverlayWrap overlay = overlays->createOverlay(kMapOverlayTypeRoute, true);
  ASSERT_TRUE(overlay);
  overlay->setGuid(trip_testing::kSceneRouteId);
  overlays->addOverlay(overlay);
  auto* routeOverlay = dynamic_cast<MapRouteOverlay*>(OverlayImpl(overlay));
  ASSERT_NE(routeOverlay, nullptr);
  std::vector<RouteOverlayParam> looks(3);
  for (int32_t i = 0; i < 3; ++i) {
    looks[static_cast<size_t>(i)].routeTexture = bmd::kRouteStatusSmooth + i;
    looks[static_cast<size_t>(i)].lineWidth = 60;
    looks[static_cast<size_t>(i)].fillMarker = -1;
  }
  routeOverlay->addRouteItem(0, looks.data(), 3, 1, route.record, nullptr, nullptr);
  ASSERT_GT(overlay->getItemCount(), 0);

  collision::MapCollisionSystemImpl system;
  collision::testing::ResultMediator mediator;
  system.setSystemProxy(&map);
  system.addMediator(&mediator);
  trip_testing::addBubbleAndRouteLayers(mediator);
  system.addCollisionProxy(proxy, 0);
  // Eight bubbles anchored on route points spread along it.
  constexpr uint64_t kBubbles = 8;
  ICollisionItemPtrVector items{trip_testing::makeMainRouteItem()};
  for (uint64_t id = 1; id <= kBubbles; ++id) {
    const size_t at = static_cast<size_t>(id) * (route.xs.size() - 1) / (kBubbles + 1);
    BubbleSpec s;
    s.id = id;
    s.group = kGroup;
    s.layer = kBubbleLayer;
    s.x = (static_cast<double>(route.xs[at]) - map.originX) / k;
    s.y = (static_cast<double>(route.ys[at]) - map.originY) / k;
    s.anchors = {{0.0f, 1.0f}, {1.0f, 1.0f}};
    s.width = 160;
    s.height = 60;
    ICollisionItemPtr bubble = makeBubble(s);
    bubble->setProjectionMode(3);
    bubble->setWorldPosition(static_cast<double>(route.xs[at]), static_cast<double>(route.ys[at]), 0.0);
    items.push_back(bubble);
  }
  mediator.addCollisionItems(items);
  proxy->setCollisionAlgorithm(1);
  MapCollisionTripOffsetAlgorithm& algorithm = *proxy->algorithm();
  CollisionPolygonChecker& corridor = algorithm.polygonChecker();
  // Route points (screen) the corridor holds, and bubbles shown.
  auto measure = [&](size_t& held, size_t& shown) {
    held = 0;
    for (size_t i = 0; i < route.xs.size(); ++i) {
      const double x = (static_cast<double>(route.xs[i]) - map.originX) / k;
      const double y = (static_cast<double>(route.ys[i]) - map.originY) / k;
      if (corridor.isPointInRoute(x, y)) ++held;
    }
    shown = 0;
    for (uint64_t id = 1; id <= kBubbles; ++id) {
      auto found = algorithm.lastResults().find(id);
      if (found != algorithm.lastResults().end() && found->second.visible) ++shown;
    }
  };

  // Before the hand-over the pass knows the route's id but not its lines.
  system.execute(collision::testing::viewParam(1080, 2340));
  size_t held = 0, shown = 0;
  measure(held, shown);
  EXPECT_EQ(0u, held);
  EXPECT_EQ(kBubbles, shown);

  // After it the corridor runs along the whole cut route, below the sky
  // band at the top.
  services->publishRouteSnapshot();
  system.execute(collision::testing::viewParam(1080, 2340));
  measure(held, shown);
  EXPECT_GE(held, route.xs.size() * 9 / 10) << "of " << route.xs.size() << " route points";
  EXPECT_GE(shown, kBubbles / 2);

  system.removeCollisionProxy(proxy, 0);
  proxy->setCollisionAlgorithm(0);
  overlay = nullptr;
  overlays = nullptr;
  routeOverlay = nullptr;
  ReleaseView();
}

}  // namespace
}  // namespace veld
