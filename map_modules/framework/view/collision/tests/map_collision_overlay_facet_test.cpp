// The view's overlays as the overlay collision mediator reaches them: a
// defined layer finds its overlay by id and gets the proxy of its type; an
// overlay that leaves the view loses its proxy at the next frame update.
#include "map_modules/framework/view/collision/map_collision_overlay_facet.h"

#include <gtest/gtest.h>

#include "collision/core/collision_system.h"
#include "collision/core/tests/collision_system_support.h"
#include "collision/offset/tests/trip_offset_test_support.h"
#include "collision/offset/trip_offset_constants.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/collision/controller/collision_point_layer.h"
#include "map_modules/collision/controller/lane_collision_mediators.h"
#include "map_modules/collision/controller/map_collision_controller.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/render/map_overlay_texture_cache.h"
#include "overlay/core/tests/overlay_texture_test_support.h"
#include "overlay/line/map_lane_polyline_overlay_item.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/facet/overlay_collision_item_proxies.h"
#include "overlay/navi/facet/overlay_collision_sources.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/map_deepinfo_marker.h"
#include "overlay/route/items/map_route_overlay_item.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace facettest {

// The group id shared by the definitions, the proxy keys and the results of these tests. A result
// or key with another group would not reach the layers defined here.
constexpr int32_t kGroup = 31;

// Builds real overlays in a plain view and defines collision layers for them, the layer id being
// the overlay's guid. The proxies appear at the mediator's next updateLevel.
class CollisionOverlayFacetTest : public maptest::PlainMapViewTest {
 protected:
  // Makes an overlay with one item and adds it to the view. Guid and item are set first, so the
  // overlay enters the view complete. The item's own guid is left alone: a test that needs it sets
  // it or reads it back. Since the function returns a value, failures are recorded with EXPECT,
  // and the callers check the returned overlay.
  MapOverlayWrap addOverlay(int32_t type, uint64_t itemType, int64_t guid) {
    vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view_.Get());
    MapOverlayWrap overlay = facet->createOverlay(type, true);
    EXPECT_TRUE(overlay);
    if (!overlay) return overlay;
    overlay->setGuid(guid);
    MapOverlayItemWrap item = facet->createOverlayItem(itemType, 0, true);
    EXPECT_TRUE(item);
    if (item) overlay->addItem(std::vector<MapOverlayItemWrap>{item});
    facet->addOverlay(overlay);
    return overlay;
  }

  // Adds one layer to the group and switches the group on. It can be called again for the same
  // group, which then holds both layers. keyWord is left at its default, so the layer's proxy is
  // found with -1 as the last part of the key; the card tests set keyWord 0 and look it up with 0.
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
  MapCollisionController* controller = view_->parts().resources.getCollisionController();
  ASSERT_NE(controller, nullptr);
  OverlayCollisionMediator* mediator = controller->getOverlayMediator();
  ASSERT_NE(mediator, nullptr);

  MapOverlayWrap point = addOverlay(kMapOverlayTypePoint, kMapOverlayItemTypePoint, 501);
  MapOverlayWrap line = addOverlay(kMapOverlayTypePolyline, kMapOverlayItemTypePlainPolyline, 502);
  ASSERT_TRUE(point && line);
  // Guids are 64 bits wide and layer ids 32, hence the cast; the small guids used here fit.
  const int32_t pointId = static_cast<int32_t>(point->getGuid());
  const int32_t lineId = static_cast<int32_t>(line->getGuid());

  MapCollisionOverlayFacet facet(view_.Get());
  CollisionOverlaySourceMap gathered;
  // Gathering fills a map keyed by overlay id, while findCollisionOverlay looks up a single id and
  // gives null for one that no overlay has, such as 1502.
  facet.gatherCollisionOverlays(gathered);
  ASSERT_EQ(gathered.count(pointId), 1u);
  ASSERT_EQ(gathered.count(lineId), 1u);
  EXPECT_EQ(gathered[lineId]->overlayType(), kMapOverlayTypePolyline);
  EXPECT_NE(facet.findCollisionOverlay(lineId), nullptr);
  EXPECT_EQ(facet.findCollisionOverlay(lineId + 1000), nullptr);

  define(mediator, pointId);
  define(mediator, lineId);
  // This is the frame update that turns definitions into proxies: one for each of the two layers,
  // its class chosen by the type of the overlay found.
  mediator->updateLevel(14.0f);
  ASSERT_EQ(mediator->proxyCount(), 2u);
  EXPECT_NE(dynamic_cast<CollisionPointLayer*>(mediator->findProxy({kGroup, pointId, 0, -1})), nullptr);
  EXPECT_NE(dynamic_cast<LineOverlayCollisionItemProxy*>(mediator->findProxy({kGroup, lineId, 0, -1})), nullptr);

  // `line` still holds the overlay, so the object lives on. The proxy has to go because the
  // overlay left the view, not because it was destroyed.
  GetMapOverlaysOperator(view_.Get())->removeOverlay(line);
  // Cleared by hand, so that the 1 read after the update can come only from that update, which
  // marks the area dirty as it drops the proxy.
  mediator->findViewArea(kGroup)->dirty = 0;
  mediator->updateLevel(14.0f);
  EXPECT_EQ(mediator->proxyCount(), 1u);
  EXPECT_EQ(mediator->findProxy({kGroup, lineId, 0, -1}), nullptr);
  EXPECT_EQ(mediator->findViewArea(kGroup)->dirty, 1);

  // The test lets go of its overlays before the view that made them is released.
  point = nullptr;
  line = nullptr;
  ReleaseView();
}

// Follows a point item both ways: its icon's texture gives the collision item a size, and a pass's
// result switches the item's display.
TEST_F(CollisionOverlayFacetTest, PointItemsCollideByTheirIconAndResultsSetTheirDisplay) {
  ASSERT_TRUE(MakeView(65));
  MapCollisionController* controller = view_->parts().resources.getCollisionController();
  ASSERT_NE(controller, nullptr);
  OverlayCollisionMediator* mediator = controller->getOverlayMediator();
  constexpr int32_t kIcon = 77;
  // The view's texture facet, as the device sets it.
  vitrel::testing_support::BareRenderSystem renderSystem;
  // The cache is made by a callback that captures renderSystem by reference, so renderSystem is
  // declared first and outlives the handler.
  auto textures = vitrel::MakeSmart<OverlayTextureHandler>(
      [&renderSystem](uint32_t capacity) {
        return std::unique_ptr<IMapOverLayTextureCache>(new CMapOverLayTextureCache(&renderSystem, capacity));
      },
      65);
  ASSERT_TRUE(view_->parts().facets.set(kFacetOverlayTextures, textures.Get()));
  const std::vector<uint8_t> pixels = overlaytest::MakeRgba(8, 6);
  OverlayTextureParam param = overlaytest::RgbaParam(kIcon, pixels, 8, 6);
  ASSERT_EQ(textures->createTexture(kIcon, param), kIcon);
  CollisionIconTexture found;
  // The size comes from the texture registered under the icon id, here the 8 x 6 image made above.
  ASSERT_TRUE(MapCollisionOverlayFacet(view_.Get()).findIconTexture(kIcon, found));
  EXPECT_EQ(found.width, 8);
  EXPECT_EQ(found.height, 6);

  MapOverlayWrap overlay = addOverlay(kMapOverlayTypePoint, kMapOverlayItemTypePoint, 601);
  ASSERT_TRUE(overlay);
  MapOverlayItemWrap item = overlay->getItemAt(0);
  auto* point = dynamic_cast<MapPointOverlayItem*>(ItemImpl(item));
  ASSERT_NE(point, nullptr);
  // Set before the layer is defined, because the collision item made by updateLevel is registered
  // under this guid.
  point->setGuid(9);
  PointIconParam icon;
  icon.layers[0].textureId = kIcon;
  point->iconLayers().setIconParam(icon);
  Coord3D<double> at;
  at.x = 116.4;
  at.y = 39.9;
  point->setPosition(at, kOverlayCoordLonLat, false);

  // The source shows the item through the point item interface.
  PointOverlayCollisionSource source(overlay, true);
  IMapPointOverlayItem* seen = source.getItemByGuid(9);
  ASSERT_NE(seen, nullptr);
  // Lookup by guid and lookup by index lead to the same object; a guid that no item has gives
  // null.
  EXPECT_EQ(seen, source.pointItemAt(0));
  EXPECT_EQ(source.getItemByGuid(10), nullptr);
  MapPointIconInfo info;
  seen->getIconInfo(info);
  EXPECT_EQ(info.iconId, kIcon);
  EXPECT_FALSE(seen->hasMarker(0, false));

  define(mediator, 601);
  mediator->updateLevel(14.0f);
  ASSERT_NE(dynamic_cast<CollisionPointLayer*>(mediator->findProxy({kGroup, 601, 0, -1})), nullptr);
  // Nested by group, then layer, then a set of item ids: 31, 601, 9 for this icon.
  const CollisionRegisteredItems& registered = mediator->findProxy({kGroup, 601, 0, -1})->registeredItems();
  ASSERT_EQ(registered.count(kGroup), 1u);
  EXPECT_EQ(registered.at(kGroup).at(601).count(9u), 1u) << "the icon item of guid 9";

  // The identity has to name the proxy's group, layer and keyWord as well as the item's guid,
  // since that is how the mediator finds whom the result is for.
  collision::MapCollisionResult hidden;
  hidden.identity.groupId = kGroup;
  hidden.identity.layerId = 601;
  hidden.identity.itemId = 9;
  hidden.identity.keyWord = -1;
  hidden.shown = false;
  mediator->doProcessCollisionResult({hidden}, nullptr);
  EXPECT_FALSE(point->isItemDisplay());
  // The same result is sent again with the flag turned, so `hidden` now stands for a shown item.
  // Both directions are checked because an item that was hidden must also come back.
  hidden.shown = true;
  mediator->doProcessCollisionResult({hidden}, nullptr);
  EXPECT_TRUE(point->isItemDisplay());

  item = nullptr;
  overlay = nullptr;
  ReleaseView();
  // Let go after the view, whose facet table was given this handler as a raw pointer.
  textures = nullptr;
}

// A point item's card marker is its collision marker: the card's layout
// variants are its direction placements (a centred one keeps its 0.5), a
// placement switches the card, and a pass's result (the slot's offset kept
// negated) moves the card to the chosen direction at the chosen offset.
TEST_F(CollisionOverlayFacetTest, CardMarkersAreCollisionMarkersWithTheirDirectionVariants) {
  ASSERT_TRUE(MakeView(67));
  OverlayCollisionMediator* mediator = view_->parts().resources.getCollisionController()->getOverlayMediator();
  MapOverlayWrap overlay = addOverlay(kMapOverlayTypePoint, kMapOverlayItemTypePoint, 801);
  ASSERT_TRUE(overlay);
  auto* point = dynamic_cast<MapPointOverlayItem*>(ItemImpl(overlay->getItemAt(0)));
  ASSERT_NE(point, nullptr);
  Coord3D<double> at;
  at.x = 116.4;
  at.y = 39.9;
  point->setPosition(at, kOverlayCoordLonLat, false);
  // No guid was set here, so the one the item already has is read and used as the item id further
  // down.
  const int32_t guid = point->getGuid();

  // Asked before a card exists: the marker query has to answer no without creating a card as a
  // side effect, which the count of 0 confirms.
  PointOverlayCollisionSource bare(overlay, true);
  IMapPointOverlayItem* seen = bare.getItemByGuid(guid);
  ASSERT_NE(seen, nullptr);
  EXPECT_FALSE(seen->hasMarker(0, false)) << "no card yet";
  EXPECT_EQ(point->cardMarkers().getCardMarkerCount(0), 0u) << "a query makes no card";

  CardMarkerInfo info;
  info.xml = "<div style='width:128px;height:32px'/>";
  info.anchorX = 0.5f;
  info.anchorY = 1.0f;
  // Code, then anchor x and y. Codes 1 and 7 come back as directions with these anchors, while 12
  // is a layout of the card that is not offered to the collision pass.
  const struct {
    int32_t code;
    float x, y;
  } variants[] = {{1, 1.0f, 1.0f}, {7, 0.5f, 1.0f}, {12, 0.5f, 0.5f}};
  for (const auto& v : variants) {
    CardLayoutVariant variant;
    variant.xml = info.xml;
    variant.anchorX = v.x;
    variant.anchorY = v.y;
    info.variants[v.code] = variant;
  }
  point->cardMarkers().setCardMarkerInfos(std::vector<CardMarkerInfo>{info}, 1.0f, 0);

  // A new source is made once the card is set, and the item is looked up again through it.
  PointOverlayCollisionSource source(overlay, true);
  seen = source.getItemByGuid(guid);
  ASSERT_NE(seen, nullptr);
  // The first argument is the marker's index and the second selects the focus set. The card was
  // given as the single entry of the normal set, so index 1 and the focus set are both empty.
  EXPECT_TRUE(seen->hasMarker(0, false));
  EXPECT_FALSE(seen->hasMarker(1, false));
  EXPECT_FALSE(seen->hasMarker(0, true)) << "the focus set has no card";
  EXPECT_TRUE(seen->isMarkerVisible(0, false));
  MapMarkerAnchorInfo anchorInfo;
  ASSERT_TRUE(seen->getMarkerAnchorInfo(0, false, anchorInfo));
  EXPECT_FLOAT_EQ(anchorInfo.anchorX, 0.5f);
  EXPECT_FLOAT_EQ(anchorInfo.anchorY, 1.0f);
  EXPECT_GT(anchorInfo.width, 0u) << "the card's box";
  EXPECT_GT(anchorInfo.height, 0u);
  EXPECT_EQ(anchorInfo.kind, kPointCardAnchorKindFinal) << "a card with a size is final";
  MapMarkerDirectionMap directions;
  ASSERT_TRUE(seen->getMarkerDirections(0, false, directions));
  ASSERT_EQ(directions.size(), 2u) << "code 12 names no direction";
  EXPECT_FLOAT_EQ(directions.at(1).x, 1.0f);
  EXPECT_FLOAT_EQ(directions.at(7).x, 0.5f);
  EXPECT_FLOAT_EQ(directions.at(7).y, 1.0f);

  const int32_t moved[2] = {-15, 4};
  // Accepted because the card has a variant for code 1. Set directly like this, the offset reads
  // back with its signs unchanged, unlike one that comes from a pass.
  EXPECT_TRUE(seen->setMarkerPlacement(0, false, {}, 1, moved, false));
  int32_t direction = 0;
  int32_t offset[2] = {0, 0};
  ASSERT_TRUE(seen->getMarkerPlacement(0, false, direction, offset));
  EXPECT_EQ(direction, 1);
  EXPECT_EQ(offset[0], -15);
  EXPECT_EQ(offset[1], 4);
  // A refused placement is reported by the return value. The card stays at direction 1.
  EXPECT_FALSE(seen->setMarkerPlacement(0, false, {}, 4, moved, false)) << "the card has no variant for 4";
  // The second argument is the new state and the third again selects the focus set. Visibility
  // under collision is kept per marker, and is set both ways here.
  seen->setMarkerCollisionVisible(0, false, false, true);
  EXPECT_FALSE(seen->isMarkerCollisionVisible(0, false));
  seen->setMarkerCollisionVisible(0, true, false, true);
  EXPECT_TRUE(seen->isMarkerCollisionVisible(0, false));

  // Through the point layer: a bubble layer on marker 0 with the card's
  // two directions.
  MapOverlayCollisionGroupDef group;
  group.groupId = kGroup;
  OverlayCollisionDefinition d;
  d.layer.layerId = 801;
  d.layer.keyWord = 0;
  d.layer.collisionSets = 0x10;
  d.layer.laneItemType = kTripItemBubble;
  // The order counts: a pass names its choice by position in this list, so position 0 is direction
  // 7 and position 1 is direction 1.
  d.anchors = {ItemAnchor{7, 0, 0, 0, 0}, ItemAnchor{1, 0, 0, 0, 0}};
  mediator->addGroupDefinitions(group, {&d});
  mediator->updateGroupState(kGroup, true);
  mediator->updateLevel(14.0f);
  // The last key part is now the layer's keyWord, 0, and not the -1 of the icon layers.
  const CollisionItemProxy* layer = mediator->findProxy({kGroup, 801, 0, 0});
  ASSERT_NE(dynamic_cast<const CollisionPointLayer*>(layer), nullptr);
  ASSERT_EQ(layer->registeredItems().count(kGroup), 1u);
  EXPECT_EQ(layer->registeredItems().at(kGroup).at(801).count(static_cast<uint32_t>(guid)), 1u)
      << "the card's collision item";

  collision::MapCollisionResult placed;
  placed.identity.groupId = kGroup;
  placed.identity.layerId = 801;
  placed.identity.itemId = static_cast<uint32_t>(guid);
  placed.identity.keyWord = 0;
  placed.shown = true;
  collision::MapCollisionPartResult slot;
  // An index into the layer's anchors, not a direction code: slot 1 picks anchors[1], which holds
  // direction 1.
  slot.slot = 1;
  collision::MapCollisionGlyphSource rect;
  // Becomes -25 on the marker. The card stood at direction 1 with offset -15, 4 from the direct
  // call, so the new offset shows that the pass's result was applied.
  rect.offsetX = 25;
  rect.offsetY = 0;
  slot.glyphs.push_back(rect);
  placed.primaryParts.push_back(slot);
  mediator->doProcessCollisionResult({placed}, nullptr);
  ASSERT_TRUE(seen->getMarkerPlacement(0, false, direction, offset));
  EXPECT_EQ(direction, 1) << "anchor 1 of the layer";
  EXPECT_EQ(offset[0], -25) << "the stored offset read back negated";

  overlay = nullptr;
  ReleaseView();
}

// A card marker that cannot take the direction the pass chose (the card has
// no variant for it) is told to the observers of its own view, once while
// the choice stays; the other map's observers hear nothing.
class AnchorDirectionObserver : public IMapViewObserver {
 public:
  // Keeps the arguments in their order, so that an event compares with one list: engine 70, layer
  // 802, the item's guid, direction 4, icon 55.
  void onAnchorDirection(int32_t engineId, int32_t layerId, int32_t guid, int32_t direction, int32_t iconId) override {
    events.push_back({engineId, layerId, guid, direction, iconId});
  }
  std::vector<std::vector<int32_t>> events;
};

TEST_F(CollisionOverlayFacetTest, ACardThatCannotTakeTheChosenDirectionTellsItsOwnViewsObservers) {
  // The other map, on a base view of its own.
  auto otherBase = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
  otherBase->GetFramework()->GetStateMachine()->SetupEntries();
  ASSERT_TRUE(otherBase->Init());
  MapViewInitParam otherParam;
  // Differs from the 70 of the view under test, so an event tells which map it came from.
  otherParam.engineId = 71;
  // Declared, like otherParam, before the view that is given its address, so both outlive that
  // view even when an ASSERT ends the test early.
  MapViewResourceManager otherResources;
  auto other = vitrel::SmartPtr<CMapView>::Adopt(
      new CMapView(otherBase.Get(), nullptr, &attr_, &otherParam, &otherResources, nullptr, nullptr, nullptr));
  ASSERT_TRUE(MakeView(70));
  AnchorDirectionObserver mine, theirs;
  ASSERT_TRUE(view_->parts().observerMgr->addObserver(&mine));
  ASSERT_TRUE(other->parts().observerMgr->addObserver(&theirs));
  // The observers leave their views whatever the test's outcome.
  struct Leave {
    // A failed ASSERT returns from the test at once, and the observers are locals. This guard is
    // declared after them and so is destroyed first, which takes them out of the managers while
    // they still exist.
    ~Leave() { now(); }
    // Can be called twice: the pointers are nulled after the first run, so the destructor does
    // nothing once the test has called it itself.
    void now() {
      if (a != nullptr) a->removeObserver(&m);
      if (b != nullptr) b->removeObserver(&t);
      a = b = nullptr;
    }
    // Borrowed from the two views. They must not be used once the views are gone, which is why the
    // test calls now() before it releases them.
    MapViewObserverMgr* a;
    MapViewObserverMgr* b;
    AnchorDirectionObserver& m;
    AnchorDirectionObserver& t;
  } leave{view_->parts().observerMgr.get(), other->parts().observerMgr.get(), mine, theirs};

  OverlayCollisionMediator* mediator = view_->parts().resources.getCollisionController()->getOverlayMediator();
  MapOverlayWrap overlay = addOverlay(kMapOverlayTypePoint, kMapOverlayItemTypePoint, 802);
  ASSERT_TRUE(overlay);
  auto* point = dynamic_cast<MapPointOverlayItem*>(ItemImpl(overlay->getItemAt(0)));
  ASSERT_NE(point, nullptr);
  constexpr int32_t kIcon = 55;
  // The icon is there for its id: the event reports 55 along with the direction that could not be
  // taken.
  PointIconParam icon;
  icon.layers[0].textureId = kIcon;
  point->iconLayers().setIconParam(icon);
  Coord3D<double> at;
  at.x = 116.4;
  at.y = 39.9;
  point->setPosition(at, kOverlayCoordLonLat, false);
  const int32_t guid = point->getGuid();
  CardMarkerInfo info;
  info.xml = "<div style='width:128px;height:32px'/>";
  info.anchorX = 0.5f;
  info.anchorY = 1.0f;
  // Just the directions 1 and 7, so that a request for 4 has nothing to match.
  for (int32_t code : {1, 7}) {
    CardLayoutVariant variant;
    variant.xml = info.xml;
    variant.anchorX = 0.5f;
    variant.anchorY = 1.0f;
    info.variants[code] = variant;
  }
  point->cardMarkers().setCardMarkerInfos(std::vector<CardMarkerInfo>{info}, 1.0f, 0);

  MapOverlayCollisionGroupDef group;
  group.groupId = kGroup;
  OverlayCollisionDefinition d;
  d.layer.layerId = 802;
  d.layer.keyWord = 0;
  d.layer.collisionSets = 0x10;
  d.layer.laneItemType = kTripItemBubble;
  // Anchor 1 asks for direction 4, which the card has no variant for.
  d.anchors = {ItemAnchor{7, 0, 0, 0, 0}, ItemAnchor{4, 0, 0, 0, 0}};
  mediator->addGroupDefinitions(group, {&d});
  mediator->updateGroupState(kGroup, true);
  mediator->updateLevel(14.0f);
  ASSERT_NE(mediator->findProxy({kGroup, 802, 0, 0}), nullptr);

  collision::MapCollisionResult placed;
  placed.identity.groupId = kGroup;
  placed.identity.layerId = 802;
  placed.identity.itemId = static_cast<uint32_t>(guid);
  placed.identity.keyWord = 0;
  placed.shown = true;
  collision::MapCollisionPartResult slot;
  // Picks anchors[1], direction 4. The mediator tries to place the card, the card refuses, and the
  // refusal is what the observers are told.
  slot.slot = 1;
  slot.glyphs.push_back(collision::MapCollisionGlyphSource());
  placed.primaryParts.push_back(slot);
  mediator->doProcessCollisionResult({placed}, nullptr);
  // An ASSERT, because the next line reads the first event and must not run on an empty list.
  ASSERT_EQ(mine.events.size(), 1u);
  EXPECT_EQ((std::vector<int32_t>{70, 802, guid, 4, kIcon}), mine.events[0]);
  EXPECT_TRUE(theirs.events.empty()) << "the other map's observers";
  // The identical result again: the choice has not changed, so the count stays at 1 although the
  // card refuses as before.
  mediator->doProcessCollisionResult({placed}, nullptr);
  EXPECT_EQ(mine.events.size(), 1u) << "the same choice is told once";

  // Done by hand here, since the views and the managers the guard points to are about to be
  // destroyed.
  leave.now();
  overlay = nullptr;
  ReleaseView();
  // The second view goes before the base view it was built on is shut down.
  other = nullptr;
  otherBase->Shutdown();
}

TEST_F(CollisionOverlayFacetTest, LaneOverlaysGiveTheirLanePolylinesAsLineItems) {
  ASSERT_TRUE(MakeView(66));
  OverlayCollisionMediator* mediator = view_->parts().resources.getCollisionController()->getOverlayMediator();
  // The overlay is of the plain type and just its item is a lane polyline; the layer still has to
  // get the lane proxy checked below.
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
  // Vertices are kept as small offsets from the first point, which fit a float well, while the
  // large world coordinates stay in the band's double anchor.
  const float dx = static_cast<float>(x1 - x0), dy = static_cast<float>(y1 - y0);
  // First both vertices of one rail, then both of the other. The rails lie 2 units to either side
  // in y, so their midpoints run from (0, 0) to (dx, dy), which is the centre line.
  band.positions = {{0.0f, -2.0f, 0.0f}, {dx, dy - 2.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {dx, dy + 2.0f, 0.0f}};
  band.texcoords.assign(4, {0.0f, 0.0f});
  // One value per vertex in the same order, so the run from 0 to 1 starts again for the second
  // rail.
  band.distances = {0.0f, 1.0f, 0.0f, 1.0f};
  band.anchor[0] = x0;
  band.anchor[1] = y0;
  ASSERT_TRUE(lane->setLanePolylineVertexData(band));

  LaneOverlayCollisionSource source(overlay, true);
  // Tested as a bit, since the type code may carry other flags too.
  EXPECT_NE(source.itemTypeCode(0) & kMapOverlayItemTypeLanePolyline, 0u);
  std::vector<collision::MapCollisionPointD> line;
  ASSERT_TRUE(source.itemLinePoints(0, line));
  // The four vertices of the band come out as two points, one for each pair across the rails.
  // Index 1 is past the single item and gives false.
  EXPECT_EQ(line.size(), 2u);
  EXPECT_FALSE(source.itemLinePoints(1, line));

  define(mediator, 701);
  mediator->updateLevel(16.0f);
  CollisionItemProxy* proxy = mediator->findProxy({kGroup, 701, 0, -1});
  ASSERT_NE(dynamic_cast<LaneOverlayCollisionProxy*>(proxy), nullptr);
  ASSERT_EQ(proxy->registeredItems().count(kGroup), 1u);
  // The collision item is registered under the lane item's guid, 3.
  EXPECT_EQ(proxy->registeredItems().at(kGroup).at(701).count(3u), 1u);

  overlay = nullptr;
  ReleaseView();
}

// The view's polylines and route lines give line collision items with
// their own points, so that in a pass a label under the line gives way to
// it while one beside it shows.
TEST_F(CollisionOverlayFacetTest, PolylinesGiveLineItemsThatLabelsUnderThemGiveWayTo) {
  // Has two halves for each kind of line: first the view's own collision item is checked for type,
  // width and points, then its geometry is put into a separate collision system, where a pass
  // shows the effect on labels.
  ASSERT_TRUE(MakeView(67));
  OverlayCollisionMediator* mediator = view_->parts().resources.getCollisionController()->getOverlayMediator();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> overlays = GetMapOverlaysOperator(view_.Get());
  // One world unit a pixel, near enough to the world's origin that the
  // collision item's float points keep whole pixels.
  trip_testing::LinearMapState map(1.0e7, 2.0e7, 1.0);
  // Ids for the separate system of the second half; they have nothing to do with kGroup or the
  // overlays' guids.
  constexpr uint32_t kPassGroup = 1, kPassLayer = 2;
  constexpr float kLineY = 300.0f;
  // The line's drawn widths: its collision item covers the wider.
  constexpr int32_t kLineFill = 10, kLineBorder = 14;
  const struct {
    const char* name;
    int32_t overlayType;
    bool route;
    int32_t guid;
  } cases[] = {{"plain polyline", kMapOverlayTypePolyline, false, 811},
               {"route line", kMapOverlayTypeRoute, true, 812}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MapOverlayWrap overlay = overlays->createOverlay(c.overlayType, true);
    ASSERT_TRUE(overlay);
    overlay->setGuid(c.guid);
    // The route item's proxy is made directly, while the plain one comes from the operator. Both
    // lead to a MapPolylineOverlayItem, so the rest of the loop treats them alike.
    MapOverlayItemWrap item = c.route ? MapOverlayItemWrap(vitrel::MakeSmart<MapRouteOverlayItemProxy>(1, false, true))
                                      : overlays->createOverlayItem(kMapOverlayItemTypePlainPolyline, 0, true);
    auto* line = dynamic_cast<MapPolylineOverlayItem*>(ItemImpl(item));
    ASSERT_NE(line, nullptr);
    // Three points across the view along screen y 300.
    std::vector<Coord3D<double>> points;
    for (double x : {0.0, 500.0, 1000.0}) {
      // The points are computed backwards from the screen through the same map that later projects
      // them, so in the pass the line lies at y 300 again.
      const auto w = map.world(x, kLineY);
      Coord3D<double> p;
      p.x = w.x;
      p.y = w.y;
      points.push_back(p);
    }
    line->setPoints(points.data(), static_cast<int32_t>(points.size()), kOverlayCoordWorld20);
    line->setWidths(kLineFill, kLineBorder);
    overlay->addItem(std::vector<MapOverlayItemWrap>{item});
    overlays->addOverlay(overlay);

    define(mediator, c.guid);
    mediator->updateLevel(16.0f);
    CollisionItemProxy* proxy = mediator->findProxy({kGroup, c.guid, 0, -1});
    ASSERT_NE(dynamic_cast<LineOverlayCollisionItemProxy*>(proxy), nullptr);
    const CollisionRegisteredItems& registered = proxy->registeredItems();
    ASSERT_EQ(registered.count(kGroup), 1u) << "the line gives no collision item";
    ASSERT_EQ(registered.at(kGroup).count(c.guid), 1u);
    ASSERT_EQ(registered.at(kGroup).at(c.guid).size(), 1u);
    // The test gave the line item no id, so the one under which it was registered is read from the
    // set, which was just checked to hold exactly one.
    const uint64_t madeId = *registered.at(kGroup).at(c.guid).begin();
    collision::MapCollisionItem* made = mediator->findCollisionItem(kGroup, static_cast<uint32_t>(c.guid), madeId);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getTemplateType(), collision::kTemplatePolyline);
    const auto* data = dynamic_cast<const collision::MapCollisionPolylineData*>(made->getTemplateData());
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->polylines.size(), 1u);
    ASSERT_EQ(data->polylines[0].points.size(), points.size());
    // The border's 14, not the fill's 10.
    EXPECT_EQ(data->polylines[0].lineWidth, static_cast<float>(kLineBorder));
    // The collision item stores floats, so the double points are narrowed in the same way before
    // they are compared.
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_FLOAT_EQ(data->polylines[0].points[i].x, static_cast<float>(points[i].x)) << i;
      EXPECT_FLOAT_EQ(data->polylines[0].points[i].y, static_cast<float>(points[i].y)) << i;
    }

    // The pass: the line and two labels in one layer, the line first by
    // its priority; the line keeps the view item's points and projection.
    collision::MapCollisionSystemImpl system;
    collision::testing::ResultMediator results;
    system.setSystemProxy(&map);
    system.addMediator(&results);
    results.addLayerDefinition(collision::testing::layerDefinition(kPassGroup, kPassLayer, 1.0f));
    // A new item with id 50 and not the view's own, because it has to carry the group and layer of
    // this system. Projection mode, points and width are taken from the view's item, so its
    // geometry is what the pass tests.
    collision::ICollisionItemPtr blocker =
        vitrel::MakeSmart<collision::MapCollisionItem>(collision::kTemplatePolyline, 1u);
    blocker->setIdentity(kPassGroup, kPassLayer, 50, -1, 0);
    blocker->setPriority(5, -1);
    blocker->setProjectionMode(data->projectionMode);
    blocker->setLinePoints(data->polylines[0].points, static_cast<int32_t>(data->polylines[0].lineWidth));
    collision::ICollisionItemPtrVector items{
        blocker, collision::testing::groupItem(kPassGroup, kPassLayer, 1, 250.0f, kLineY),
        collision::testing::groupItem(kPassGroup, kPassLayer, 2, 250.0f, kLineY + 100.0f)};
    results.addCollisionItems(items);
    system.execute(collision::testing::viewParam(1000, 1000));
    // The line itself has to show, or the hidden label would say nothing about giving way to it.
    EXPECT_EQ(results.shown(50), 1);
    EXPECT_EQ(results.shown(1), 0) << "the label under the line gives way";
    EXPECT_EQ(results.shown(2), 1) << "the label beside the line shows";

    // Takes this round's line out of the view before the next kind is added.
    overlays->removeOverlay(overlay);
  }
  overlays = nullptr;
  ReleaseView();
}

// The collision groups' layers set, removed and activated are kept per
// group: repeats dropped, a removed last layer (or every layer) forgets the
// group, activity kept apart from the layers.
TEST(CollisionOverlayFacetGroupsTest, GroupLayersSetRemovedAndActivatedAreKept) {
  // Keeping the groups' layers needs no view, so a facet on a null view will do.
  MapCollisionOverlayFacet facet(nullptr);
  std::vector<int32_t> layers;
  bool active = false;
  // A group that was not set is reported by false.
  EXPECT_FALSE(facet.getGroupLayers(4, &layers, &active));
  // 11 comes twice and is kept at its first place, giving 11, 12, 13. A newly set group starts out
  // active, as the flag read below shows.
  facet.setGroupLayers(4, {11, 12, 11, 13});
  ASSERT_TRUE(facet.getGroupLayers(4, &layers, &active));
  EXPECT_EQ((std::vector<int32_t>{11, 12, 13}), layers);
  EXPECT_TRUE(active);
  // Switched off before a layer is removed, to show that the removal leaves the activity alone.
  facet.setGroupActive(4, false);
  facet.removeGroupLayer(4, 12);
  ASSERT_TRUE(facet.getGroupLayers(4, &layers, &active));
  EXPECT_EQ((std::vector<int32_t>{11, 13}), layers);
  EXPECT_FALSE(active);
  facet.setGroupLayers(4, {11});  // replaces the layers, keeps the activity
  ASSERT_TRUE(facet.getGroupLayers(4, &layers, &active));
  EXPECT_EQ((std::vector<int32_t>{11}), layers);
  EXPECT_FALSE(active);
  // 11 was the last layer, so the whole group is forgotten and the query gives false, as for a
  // group that was not set.
  facet.removeGroupLayer(4, 11);
  EXPECT_FALSE(facet.getGroupLayers(4, &layers, &active));
  facet.setGroupLayers(5, {1, 2});
  // This value stands for all layers of the group: neither 1 nor 2 is named, yet the group is
  // gone.
  facet.removeGroupLayer(5, 0xFFFFFFFFu);
  // The outputs may be null when the caller wants to know just whether the group exists.
  EXPECT_FALSE(facet.getGroupLayers(5, nullptr, nullptr));
}

}  // namespace facettest
}  // namespace veld
