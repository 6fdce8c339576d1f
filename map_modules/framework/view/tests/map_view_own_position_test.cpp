// The own-position overlay on two maps of the test view: once the 3D model
// is set and the position started, each map's framework runs and the model
// replaces the 2D arrow on both.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/map_gps_overlay.h"
#include "overlay/navi/map_gps_overlay_constants.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

// A namespace of its own: the view tests build as one unity source.
namespace own_position_view {
namespace {

using namespace veld;

// Builds two independent maps, each with its own resources, view, overlay operator and position
// overlay, and brings each to the state in which the 3D model should show. Visibility is checked
// after both maps are complete, so setting up the second must not disturb the first. Teardown then
// takes each map apart from the overlay inwards to the view.
constexpr int32_t kOwnPositionEngine = 61;
constexpr int32_t kOwnPositionSide = 256;

// A missing item counts as not shown, so a false result means either absent or hidden.
bool Shown(MapGPSOverlay* gps, int32_t id) {
  MapOverlayItemWrap item = gps->getInner()->getItem(id);
  return item && item->getImpl()->isItemVisible();
}

TEST(MapViewOwnPositionTest, TheThreeDModelReplacesTheArrowOnBothMaps) {
  struct Map {
    // Declared first so that it is destroyed last: the view is created with a pointer to these
    // resources.
    MapViewResourceManager resources;
    vitrel::SmartPtr<MapBaseViewImpl> view;
    vitrel::SmartPtr<CMapOverlaysOperatorImpl> overlays;
    MapOverlayWrap overlay;
    MapGPSOverlay* gps = nullptr;
  };
  std::vector<std::unique_ptr<Map>> maps;
  for (int32_t i = 0; i < 2; ++i) {
    auto map = std::make_unique<Map>();
    map->view = maptest::MakeTestView(
        maptest::SameThreadViewInit(kOwnPositionEngine + i, 0, kOwnPositionSide, kOwnPositionSide), &map->resources);
    ASSERT_TRUE(map->view->isUsable());
    CMapView& view = map->view->getMapView();
    ASSERT_NE(nullptr, view.GetMapEnv());
    EXPECT_EQ(vitrel::kFrameworkRunning, view.GetMapEnv()->GetLifeState()) << "map " << i;
    map->overlays = GetMapOverlaysOperator(&view);
    ASSERT_TRUE(map->overlays);
    map->overlay = CreateOverlayByType(kMapOverlayTypeGPS, false);
    ASSERT_TRUE(map->overlay);
    map->overlays->addOverlay(map->overlay);
    map->gps = dynamic_cast<MapGPSOverlay*>(map->overlay->getImpl());
    ASSERT_NE(nullptr, map->gps);
    map->gps->setSkeletonResource({"https://res.example/car.zip", 3});
    vitrel::StateMachine* states = view.getStateMachine();
    // Both state flags and the position are set before Layout, whose outcome the checks below
    // read.
    states->SetBool(kGpsStateBool3D, true);
    states->SetBool(kGpsStateBoolStartFinished, true);
    GPSPostionState position;
    position.x = 116.4;
    position.y = 39.9;
    map->gps->setPostionState(position, kOverlayCoordLonLat);
    map->gps->Layout(nullptr);
    // Moving the unique_ptr leaves the Map at its address, so the view's pointer to the resources
    // stays valid.
    maps.push_back(std::move(map));
  }
  for (size_t i = 0; i < maps.size(); ++i) {
    EXPECT_TRUE(Shown(maps[i]->gps, kGpsItemSkeleton)) << "map " << i;
    EXPECT_FALSE(Shown(maps[i]->gps, kGpsItemArrow)) << "map " << i;
  }
  for (auto& map : maps) {
    // The overlay leaves its operator while the view still exists; references are then dropped in
    // the order overlay, operator, view.
    map->overlays->removeOverlay(map->overlay);
    map->overlay = MapOverlayWrap();
    map->overlays = nullptr;
    map->view = nullptr;
  }
}

}  // namespace
}  // namespace own_position_view
