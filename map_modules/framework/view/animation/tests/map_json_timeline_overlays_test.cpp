#include "map_modules/framework/view/animation/map_json_timeline_overlays.h"

#include <gtest/gtest.h>

#include <vector>

#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace veld {
namespace {

TEST(MapJsonTimelineOverlaysTest, OverlaysAreFoundByGuidAndShownForTheirEntries) {
  vitrel::SmartPtr<overlay_test::CountingMapView> view = vitrel::MakeSmart<overlay_test::CountingMapView>(9);
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  MapOverlayWrap point = facet->createOverlay(kTimelineOverlayPoint, true);
  ASSERT_TRUE(point);
  point->setGuid(41);
  point->setVisible(false);
  facet->addOverlay(point);

  MapJsonTimelineOverlays overlays(facet);
  int32_t type = -1;
  ASSERT_TRUE(overlays.overlayType(41, &type));
  EXPECT_EQ(kTimelineOverlayPoint, type);
  EXPECT_FALSE(overlays.overlayType(42, &type));
  EXPECT_FALSE(overlays.hasItem(41, 1));
  EXPECT_FALSE(overlays.hasItem(42, 1));

  OverlayOptions entry;
  entry.overlayGuid = 41;
  entry.itemGuid = 1;
  entry.animationType = 4;
  overlays.setEntryVisible(entry, true);
  EXPECT_TRUE(point->isVisible());
  // Hiding an entry hides its item only, not the overlay's other items.
  overlays.setEntryVisible(entry, false);
  EXPECT_TRUE(point->isVisible());
  std::vector<uint32_t> ids;
  EXPECT_FALSE(overlays.startEntryAnimation(entry, kTimelineSourceKind, &ids));
  EXPECT_TRUE(ids.empty());

  // Without a facet nothing is found.
  MapJsonTimelineOverlays none(nullptr);
  EXPECT_FALSE(none.overlayType(41, &type));
  overlays.setEntryVisible(entry, true);
}

}  // namespace
}  // namespace veld
