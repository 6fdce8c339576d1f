/*
 * Drives the trip collision proxy through its public calls and checks three things: when a pass
 * runs at all, which items a pass selects, and whether host settings arrive in the algorithm. The
 * fixture shares one map state, one set of layer definitions and one proxy between the steps of a
 * test, so the order of steps matters. Selection is read back from lastSelectedCount(), settings
 * from the algorithm's own getters.
 */
#include "map_modules/framework/view/collision/zv_trip_collision_proxy.h"

#include <gtest/gtest.h>

#include <memory>

#include "collision/offset/tests/trip_bubble_support.h"
#include "collision/offset/tests/trip_offset_test_support.h"

namespace veld {
namespace {

using collision::ICollisionItemPtrVector;
using trip_testing::BubbleSpec;
using trip_testing::LinearMapState;
using trip_testing::makeBubble;
using trip_testing::rect;

class TripProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { trip_testing::addLayer(defs, 1, 2, trip_testing::offsetLayer()); }
  // The default zoom of 16 lies inside the 1 to 20 range and below the 17 to 20 range used by the
  // selection cases.
  void pass(ICollisionItemPtrVector& items, float level = 16.0f) {
    proxy.executeCollision(trip_testing::passParam(&map, 1080.0f, 2340.0f, level), defs, items);
  }
  LinearMapState map;
  collision::LayerDefinitionMapMap defs;
  // The proxy's constructor ignores both pointers, so null is enough here.
  CZvTripCollisionProxy proxy{nullptr, nullptr};
};

TEST_F(TripProxyTest, WithoutAnAlgorithmValueThePassTouchesNothing) {
  BubbleSpec s;
  s.x = 200;
  s.y = 1200;
  ICollisionItemPtrVector items{makeBubble(s)};
  EXPECT_FALSE(proxy.isActive());
  pass(items);
  EXPECT_FALSE(items[0]->getTemplateData()->offsetResultSet);
  EXPECT_EQ(0u, proxy.lastSelectedCount());
  proxy.setCollisionAlgorithm(1);
  EXPECT_TRUE(proxy.isActive());
  pass(items);
  EXPECT_TRUE(items[0]->getTemplateData()->offsetResultSet);
  // A view that goes stops the passes first.
  proxy.setReady(false);
  EXPECT_FALSE(proxy.isActive());
  // The previous pass left the flag true; without this reset the last check could not tell a
  // skipped pass from one that ran.
  items[0]->getTemplateData()->offsetResultSet = false;
  pass(items);
  EXPECT_FALSE(items[0]->getTemplateData()->offsetResultSet);
}

TEST_F(TripProxyTest, SelectionByTypeZoomAndPosition) {
  proxy.setCollisionAlgorithm(1);
  struct Case {
    const char* what;
    uint32_t itemType;
    double x;
    float minLevel, maxLevel;
    bool pinned;
    bool selected;
  } cases[] = {
      {"a bubble", kTripItemBubble, 200, 1, 20, false, true},
      {"a fixed point", kTripItemFixedPoint, 200, 1, 20, false, true},
      {"a bubble outside its zoom range", kTripItemBubble, 200, 17, 20, false, false},
      {"a pinned bubble outside its zoom range", kTripItemBubble, 200, 17, 20, true, true},
      {"a bubble at x 0", kTripItemBubble, 0, 1, 20, false, false},
      {"an item of another type", 0x1, 200, 1, 20, false, false},
      {"a main route line with an anchor", kTripItemMainRoute, 200, 1, 20, false, true},
  };
  for (const Case& c : cases) {
    BubbleSpec s;
    s.x = c.x;
    s.y = 1200;
    s.itemType = c.itemType;
    s.pinned = c.pinned;
    // Each case gets a fresh item, so no result of an earlier pass carries over.
    ICollisionItemPtrVector items{makeBubble(s)};
    items[0]->setLevelRange(c.minLevel, c.maxLevel);
    pass(items);
    EXPECT_EQ(c.selected ? 1u : 0u, proxy.lastSelectedCount()) << c.what;
  }
}

TEST_F(TripProxyTest, TheHostsSettingsReachTheAlgorithm) {
  // The arguments are left, right, top, bottom: left and right are both 0 here, so the rectangle
  // has no width and is invalid.
  proxy.setViewRect(rect(0, 0, 0, 100));
  EXPECT_FALSE(proxy.algorithm()->getViewRect().isValid());
  proxy.setViewRect(rect(10, 1000, 20, 2000));
  EXPECT_EQ(1000, proxy.algorithm()->getViewRect().right);

  MapOverlayDirectionConfigValues config;
  // The values are all different, so a radius of 2 matches the entry at index 1.
  for (int i = 0; i < 7; ++i) config.values[i] = i + 1;
  config.flag = 1;
  proxy.setDirectionConfig(config);
  EXPECT_EQ(2, proxy.algorithm()->getDirectionConfig().radius());
  EXPECT_EQ(1, proxy.algorithm()->getDirectionConfig().overrideAll);

  proxy.setViewOffset(0.5f);
  EXPECT_FLOAT_EQ(0.5f, proxy.algorithm()->getViewOffset());

  MapOverlayViewFilterList filters(1);
  filters[0].id = "f";
  // Four different edges make a swapped pair show up in the checks below.
  filters[0].left = 1;
  filters[0].right = 2;
  filters[0].top = 3;
  filters[0].bottom = 4;
  proxy.setViewFilters(filters);
  ASSERT_EQ(1u, proxy.algorithm()->getViewFilters().size());
  EXPECT_EQ(2, proxy.algorithm()->getViewFilters()[0].rect.right);
  EXPECT_EQ(3, proxy.algorithm()->getViewFilters()[0].rect.top);
  proxy.removeViewFilters({"f"});
  EXPECT_TRUE(proxy.algorithm()->getViewFilters().empty());

  std::vector<MapCollisionMapArea> areas(1);
  areas[0].id = "m";
  areas[0].points = {{116.0, 39.0, 0.0}};
  proxy.setMapAreaFilters(areas);
  ASSERT_EQ(1u, proxy.algorithm()->getMapAreaFilters().size());
  EXPECT_DOUBLE_EQ(116.0, proxy.algorithm()->getMapAreaFilters()[0].points[0].x);
  proxy.clearMapAreaFilters();
  EXPECT_TRUE(proxy.algorithm()->getMapAreaFilters().empty());
  // The one checker is the one the proxy's constructor added; setting and clearing filters leaves
  // it in place.
  EXPECT_EQ(1u, proxy.algorithm()->checkerCount());
}

}  // namespace
}  // namespace veld
