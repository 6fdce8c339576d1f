#include "map_modules/framework/view/animation/map_json_timeline_overlays.h"

#include <gtest/gtest.h>

#include <vector>

#include "overlay/core/overlay_animation_constants.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"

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

TEST(MapJsonTimelineOverlaysTest, PointItemsStartTypedAnimationsAndComeBackAsTheyWere) {
  vitrel::SmartPtr<overlay_test::CountingMapView> view = vitrel::MakeSmart<overlay_test::CountingMapView>(9);
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  MapOverlayWrap point = facet->createOverlay(kTimelineOverlayPoint, true);
  ASSERT_TRUE(point);
  point->setGuid(41);
  facet->addOverlay(point);
  auto item = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPointOverlayItem>>(0, true);
  ASSERT_TRUE(point->addItemInner(item));
  item->impl()->setPosition({1000.0, 2000.0, 0.0}, kOverlayCoordWorld20, false);
  item->impl()->setScale(1.5, 1.5, 1.5);

  MapJsonTimelineOverlays overlays(facet);
  OverlayOptions entry;
  entry.overlayGuid = 41;
  entry.itemGuid = static_cast<uint32_t>(item->getGuid());
  entry.duration = 400.0f;
  ASSERT_TRUE(overlays.hasItem(41, entry.itemGuid));

  std::vector<uint32_t> ids;
  entry.animationType = kPresetScaleUp;
  EXPECT_TRUE(overlays.startEntryAnimation(entry, kTimelineSourceKind, &ids));
  EXPECT_EQ(1u, ids.size());
  entry.animationType = 4;
  EXPECT_FALSE(overlays.startEntryAnimation(entry, kTimelineSourceKind, &ids));
  EXPECT_EQ(1u, ids.size());

  TimelineItemState state;
  ASSERT_TRUE(overlays.itemState(entry, &state));
  EXPECT_FLOAT_EQ(1.5f, state.scale);
  EXPECT_EQ(2000, state.position[1]);
  // The step moves, shrinks and hides the item; the saved state brings it
  // back.
  item->impl()->setPosition({5.0, 6.0, 0.0}, kOverlayCoordWorld20, false);
  overlays.setItemScale(entry, 0.0f);
  overlays.setEntryVisible(entry, false);
  EXPECT_FALSE(overlays.isItemVisible(entry));
  overlays.restoreItemState(entry, state);
  EXPECT_TRUE(overlays.isItemVisible(entry));
  double sx = 0, sy = 0, sz = 0;
  item->impl()->getScale(sx, sy, sz);
  EXPECT_DOUBLE_EQ(1.5, sx);
  Coord3D<double> at;
  item->impl()->getPosition(at, kOverlayCoordWorld20, false);
  EXPECT_DOUBLE_EQ(1000.0, at.x);
  EXPECT_DOUBLE_EQ(2000.0, at.y);

  overlays.hideOverlay(41);
  EXPECT_FALSE(point->isVisible());
  // An entry without item has no state.
  OverlayOptions missing = entry;
  missing.itemGuid = entry.itemGuid + 100;
  EXPECT_FALSE(overlays.itemState(missing, &state));
  EXPECT_FALSE(overlays.isItemVisible(missing));
  item->impl()->setOwner(nullptr);
}

// Type 11 moves the item along the first line of the entry's reference
// overlay; without a usable line it starts nothing.
TEST(MapJsonTimelineOverlaysTest, PathMovesFollowTheFirstLineOfTheReferenceOverlay) {
  vitrel::SmartPtr<overlay_test::CountingMapView> view = vitrel::MakeSmart<overlay_test::CountingMapView>(9);
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  MapOverlayWrap point = facet->createOverlay(kTimelineOverlayPoint, true);
  ASSERT_TRUE(point);
  point->setGuid(41);
  facet->addOverlay(point);
  auto item = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPointOverlayItem>>(0, true);
  ASSERT_TRUE(point->addItemInner(item));
  // Two line overlays: one with a line of three points, one with a single
  // point.
  std::vector<MapOverlayItemWrap> lineItems;
  const Coord3D<double> three[] = {{1000.0, 1000.0, 0.0}, {2000.0, 1000.0, 0.0}, {2000.0, 3000.0, 0.0}};
  for (int64_t guid : {51, 52}) {
    MapOverlayWrap line = facet->createOverlay(kTimelineOverlayPolyline, true);
    ASSERT_TRUE(line);
    line->setGuid(guid);
    facet->addOverlay(line);
    auto polyline = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPolylineOverlayItem>>(0, true);
    ASSERT_TRUE(line->addItemInner(polyline));
    polyline->impl()->setPoints(three, guid == 51 ? 3 : 1, kOverlayCoordWorld20);
    lineItems.push_back(polyline);
  }

  MapJsonTimelineOverlays overlays(facet);
  struct Case {
    int64_t reference;
    bool starts;
  };
  const Case cases[] = {{0, false}, {41, false}, {52, false}, {99, false}, {51, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    item->setAnimationForce(OverlayAnimationWrap());
    item->setItemVisible(false);
    OverlayOptions entry;
    entry.overlayGuid = 41;
    entry.itemGuid = static_cast<uint32_t>(item->getGuid());
    entry.animationType = kTimelineAnimationPathMove;
    entry.referenceOverlayGuid = c.reference;
    entry.duration = 600.0f;
    std::vector<uint32_t> ids;
    EXPECT_EQ(c.starts, overlays.startEntryAnimation(entry, kTimelineSourceKind, &ids));
    EXPECT_EQ(c.starts ? 1u : 0u, ids.size());
    EXPECT_EQ(c.starts, static_cast<bool>(item->getAnimation())) << "the item runs the move";
    // With a reference (usable or not) the item is shown.
    EXPECT_EQ(c.reference != 0, item->isItemVisible());
  }
  item->setAnimationForce(OverlayAnimationWrap());
  item->impl()->setOwner(nullptr);
  for (MapOverlayItemWrap& line : lineItems) line->getImpl()->setOwner(nullptr);
}

}  // namespace
}  // namespace veld
