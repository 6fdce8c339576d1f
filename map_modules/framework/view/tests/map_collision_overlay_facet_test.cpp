// The view's overlays as the overlay collision mediator reaches them: a
// defined layer finds its overlay by id and gets the proxy of its type; an
// overlay that leaves the view loses its proxy at the next frame update.
#include "map_modules/framework/view/map_collision_overlay_facet.h"

#include <gtest/gtest.h>

#include "collision/controller/collision_point_layer.h"
#include "collision/controller/lane_collision_mediators.h"
#include "collision/controller/map_collision_controller.h"
#include "map_modules/business/map_view_facets.h"
#include "map_modules/business/overlay/line/map_lane_polyline_overlay_item.h"
#include "map_modules/business/overlay/line/map_polyline_overlay_item.h"
#include "map_modules/business/overlay/map_base_overlay.h"
#include "map_modules/business/overlay/map_overlay_texture_cache.h"
#include "map_modules/business/overlay/map_overlay_type_codes.h"
#include "map_modules/business/overlay/map_overlays_operator_impl.h"
#include "map_modules/business/overlay/map_point_overlay_item.h"
#include "map_modules/business/overlay/overlay_collision_item_proxies.h"
#include "map_modules/business/overlay/overlay_collision_sources.h"
#include "map_modules/business/overlay/tests/overlay_texture_test_support.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace facettest {

// All layers the tests define go into this one group, so the layer id alone tells their proxies
// apart.
constexpr int32_t kGroup = 31;

// Gives each test the two halves of a collision setup: an overlay inside the view, and a layer
// definition in the mediator. The two meet only through the number they share, the overlay's guid
// being passed as the layer id.
class CollisionOverlayFacetTest : public maptest::PlainMapViewTest {
 protected:
  // Failures are reported with EXPECT because a fatal ASSERT may only stand in a function
  // returning void. The caller therefore has to check the returned overlay for null before using
  // it.
  MapOverlayWrap addOverlay(int32_t type, uint64_t itemType, int64_t guid) {
    vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view_.Get());
    MapOverlayWrap overlay = facet->createOverlay(type, true);
    EXPECT_TRUE(overlay);
    if (!overlay) return overlay;
    // This guid later serves as the layer id: an overlay added with 701 is the one that layer 701
    // finds.
    overlay->setGuid(guid);
    MapOverlayItemWrap item = facet->createOverlayItem(itemType, 0, true);
    EXPECT_TRUE(item);
    if (item) overlay->addItem(std::vector<MapOverlayItemWrap>{item});
    facet->addOverlay(overlay);
    return overlay;
  }

  // Adds one layer per call. Calling it twice with the same group is intended: the first test does
  // so for 501 and 502 and then expects a proxy for both.
  void define(OverlayCollisionMediator* mediator, int32_t layerId) {
    MapOverlayCollisionGroupDef group;
    group.groupId = kGroup;
    OverlayCollisionDefinition d;
    d.layer.layerId = static_cast<uint32_t>(layerId);
    d.layer.collisionSets = 0x2;
    mediator->addGroupDefinitions(group, {&d});
    mediator->updateGroupState(kGroup, true);
  }
};

TEST_F(CollisionOverlayFacetTest, DefinedLayersFindTheirOverlaysAndProxiesFollowThem) {
  ASSERT_TRUE(MakeView(64));
  MapCollisionController* controller = view_->getResources().getCollisionController();
  ASSERT_NE(controller, nullptr);
  OverlayCollisionMediator* mediator = controller->getOverlayMediator();
  ASSERT_NE(mediator, nullptr);

  MapOverlayWrap point = addOverlay(kMapOverlayTypePoint, kMapOverlayItemTypePoint, 501);
  MapOverlayWrap line = addOverlay(kMapOverlayTypePolyline, kMapOverlayItemTypePlainPolyline, 502);
  ASSERT_TRUE(point && line);
  // Guids are 64-bit and layer ids 32-bit, so test guids must stay within the int32_t range to
  // survive the cast.
  const int32_t pointId = static_cast<int32_t>(point->getGuid());
  const int32_t lineId = static_cast<int32_t>(line->getGuid());

  MapCollisionOverlayFacet facet(view_.Get());
  CollisionOverlaySourceMap gathered;
  facet.gatherCollisionOverlays(gathered);
  ASSERT_EQ(gathered.count(pointId), 1u);
  // Has to be fatal: if the id were missing, operator[] below would insert an empty entry and the
  // call through it would dereference null.
  ASSERT_EQ(gathered.count(lineId), 1u);
  EXPECT_EQ(gathered[lineId]->overlayType(), kMapOverlayTypePolyline);
  EXPECT_NE(facet.findCollisionOverlay(lineId), nullptr);
  // 502 + 1000 gives 1502, an id no overlay in this view carries, so the lookup must answer null.
  EXPECT_EQ(facet.findCollisionOverlay(lineId + 1000), nullptr);

  define(mediator, pointId);
  define(mediator, lineId);
  // Proxies are counted only after this update, which runs once both layers are defined.
  mediator->updateLevel(14.0f);
  ASSERT_EQ(mediator->proxyCount(), 2u);
  EXPECT_NE(dynamic_cast<CollisionPointLayer*>(mediator->findProxy({kGroup, pointId, 0, -1})), nullptr);
  EXPECT_NE(dynamic_cast<LineOverlayCollisionItemProxy*>(mediator->findProxy({kGroup, lineId, 0, -1})), nullptr);

  GetMapOverlaysOperator(view_.Get())->removeOverlay(line);
  // Cleared by hand so that the final check proves something: a dirty value of 1 can then only
  // come from the update that drops the line's proxy, not from the earlier definitions.
  mediator->findViewArea(kGroup)->dirty = 0;
  mediator->updateLevel(14.0f);
  EXPECT_EQ(mediator->proxyCount(), 1u);
  EXPECT_EQ(mediator->findProxy({kGroup, lineId, 0, -1}), nullptr);
  EXPECT_EQ(mediator->findViewArea(kGroup)->dirty, 1);

  // The test's own handles go first, so that they don't keep the overlays alive past the view.
  point = nullptr;
  line = nullptr;
  ReleaseView();
}

// Follows one point item in both directions: its icon texture and guid lead to a registered
// collision item, and a collision result carrying the same ids changes the item's display state.
TEST_F(CollisionOverlayFacetTest, PointItemsCollideByTheirIconAndResultsSetTheirDisplay) {
  ASSERT_TRUE(MakeView(65));
  MapCollisionController* controller = view_->getResources().getCollisionController();
  ASSERT_NE(controller, nullptr);
  OverlayCollisionMediator* mediator = controller->getOverlayMediator();
  constexpr int32_t kIcon = 77;
  // The view's texture facet, as the device sets it.
  vitrel::testing_support::BareRenderSystem renderSystem;
  // The factory captures renderSystem by reference, so the render system must outlive this
  // handler. Declaring it first ensures that, since locals are destroyed in reverse order.
  auto textures = vitrel::MakeSmart<OverlayTextureHandler>(
      [&renderSystem](uint32_t capacity) {
        return std::unique_ptr<IMapOverLayTextureCache>(new CMapOverLayTextureCache(&renderSystem, capacity));
      },
      65);
  ASSERT_TRUE(view_->setFacet(kFacetOverlayTextures, textures.Get()));
  // Width and height differ on purpose: with 8 by 6, swapped dimensions would fail the checks
  // below.
  const std::vector<uint8_t> pixels = overlaytest::MakeRgba(8, 6);
  OverlayTextureParam param = overlaytest::RgbaParam(kIcon, pixels, 8, 6);
  ASSERT_EQ(textures->createTexture(kIcon, param), kIcon);
  CollisionIconTexture found;
  ASSERT_TRUE(MapCollisionOverlayFacet(view_.Get()).findIconTexture(kIcon, found));
  EXPECT_EQ(found.width, 8);
  EXPECT_EQ(found.height, 6);

  MapOverlayWrap overlay = addOverlay(kMapOverlayTypePoint, kMapOverlayItemTypePoint, 601);
  ASSERT_TRUE(overlay);
  MapOverlayItemWrap item = overlay->getItemAt(0);
  auto* point = dynamic_cast<MapPointOverlayItem*>(ItemImpl(item));
  ASSERT_NE(point, nullptr);
  point->setGuid(9);
  PointIconParam icon;
  icon.layers[0].textureId = kIcon;
  point->setIconParam(icon);
  Coord3D<double> at;
  at.x = 116.4;
  at.y = 39.9;
  point->setPosition(at, kOverlayCoordLonLat, false);

  // The source shows the item through the point item interface.
  PointOverlayCollisionSource source(overlay, true);
  IMapPointOverlayItem* seen = source.getItemByGuid(9);
  ASSERT_NE(seen, nullptr);
  // Lookup by guid and by index must yield the very same object, not merely an equal one.
  EXPECT_EQ(seen, source.pointItemAt(0));
  EXPECT_EQ(source.getItemByGuid(10), nullptr);
  MapPointIconInfo info;
  seen->getIconInfo(info);
  EXPECT_EQ(info.iconId, kIcon);
  EXPECT_FALSE(seen->hasMarker(0, false));

  define(mediator, 601);
  mediator->updateLevel(14.0f);
  ASSERT_NE(dynamic_cast<CollisionPointLayer*>(mediator->findProxy({kGroup, 601, 0, -1})), nullptr);
  const CollisionRegisteredItems& registered = mediator->findProxy({kGroup, 601, 0, -1})->registeredItems();
  ASSERT_EQ(registered.count(kGroup), 1u);
  // Registered items nest by group, then layer, then item guid: here 31, 601, 9.
  EXPECT_EQ(registered.at(kGroup).at(601).count(9u), 1u) << "the icon item of guid 9";

  // The identity must name the registered item exactly (group 31, layer 601, item 9) for the
  // result to reach the point.
  collision::MapCollisionResult hidden;
  hidden.identity.groupId = kGroup;
  hidden.identity.layerId = 601;
  hidden.identity.itemId = 9;
  hidden.identity.keyWord = -1;
  hidden.shown = false;
  mediator->doProcessCollisionResult({hidden}, nullptr);
  EXPECT_FALSE(point->isItemDisplay());
  // Only the flag changes and the identity stays, so the same item is shown again. Each call
  // builds its list from a copy, so reusing the variable is fine despite its name.
  hidden.shown = true;
  mediator->doProcessCollisionResult({hidden}, nullptr);
  EXPECT_TRUE(point->isItemDisplay());

  item = nullptr;
  overlay = nullptr;
  ReleaseView();
  // Released after the view, which was handed this handler as a plain pointer.
  textures = nullptr;
}

// The overlay itself is of the plain type; only its item is a lane polyline, and that must be
// enough to get the lane proxy.
TEST_F(CollisionOverlayFacetTest, LaneOverlaysGiveTheirLanePolylinesAsLineItems) {
  ASSERT_TRUE(MakeView(66));
  OverlayCollisionMediator* mediator = view_->getResources().getCollisionController()->getOverlayMediator();
  MapOverlayWrap overlay = addOverlay(kMapOverlayTypePlain, kMapOverlayItemTypeLanePolyline, 701);
  ASSERT_TRUE(overlay);
  auto* lane = dynamic_cast<MapLanePolylineOverlayItem*>(ItemImpl(overlay->getItemAt(0)));
  ASSERT_NE(lane, nullptr);
  lane->setGuid(3);
  // A band of two rails of two vertices whose centre line runs from
  // (116.40, 39.90) to (116.41, 39.91).
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  LonLatToPixel20(116.40, 39.90, x0, y0);
  LonLatToPixel20(116.41, 39.91, x1, y1);
  LanePolylineVertexData band;
  // Subtracting in double before narrowing keeps the small difference exact enough; narrowing two
  // large coordinates first could round it away.
  const float dx = static_cast<float>(x1 - x0), dy = static_cast<float>(y1 - y0);
  // Vertices are offsets from the anchor, one rail after the other. The rails lie at y offsets -2
  // and +2, which average to 0, so the centre line runs from (0, 0) to (dx, dy). Texcoords and
  // distances need one entry for each of the four vertices, and the distances restart at 0 on the
  // second rail.
  band.positions = {{0.0f, -2.0f, 0.0f}, {dx, dy - 2.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {dx, dy + 2.0f, 0.0f}};
  band.texcoords.assign(4, {0.0f, 0.0f});
  band.distances = {0.0f, 1.0f, 0.0f, 1.0f};
  band.anchor[0] = x0;
  band.anchor[1] = y0;
  ASSERT_TRUE(lane->setLanePolylineVertexData(band));

  LaneOverlayCollisionSource source(overlay, true);
  EXPECT_NE(source.itemTypeCode(0) & kMapOverlayItemTypeLanePolyline, 0u);
  std::vector<collision::MapCollisionPointD> line;
  ASSERT_TRUE(source.itemLinePoints(0, line));
  // Four rail vertices collapse into two centre points, one per pair.
  EXPECT_EQ(line.size(), 2u);
  // The overlay holds one item, so index 1 is out of range and is refused by returning false.
  EXPECT_FALSE(source.itemLinePoints(1, line));

  define(mediator, 701);
  mediator->updateLevel(16.0f);
  CollisionItemProxy* proxy = mediator->findProxy({kGroup, 701, 0, -1});
  ASSERT_NE(dynamic_cast<LaneOverlayCollisionProxy*>(proxy), nullptr);
  ASSERT_EQ(proxy->registeredItems().count(kGroup), 1u);
  EXPECT_EQ(proxy->registeredItems().at(kGroup).at(701).count(3u), 1u);

  overlay = nullptr;
  ReleaseView();
}

}  // namespace facettest
}  // namespace veld
