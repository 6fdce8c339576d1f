// The view's overlays as the overlay collision mediator reaches them: a
// defined layer finds its overlay by id and gets the proxy of its type; an
// overlay that leaves the view loses its proxy at the next frame update.
#include "map_modules/framework/view/map_collision_overlay_facet.h"

#include <gtest/gtest.h>

#include "collision/controller/collision_point_layer.h"
#include "collision/controller/map_collision_controller.h"
#include "map_modules/business/overlay/map_base_overlay.h"
#include "map_modules/business/overlay/map_overlay_type_codes.h"
#include "map_modules/business/overlay/map_overlays_operator_impl.h"
#include "map_modules/business/overlay/overlay_collision_item_proxies.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"

namespace veld {
namespace facettest {

constexpr int32_t kGroup = 31;

class CollisionOverlayFacetTest : public maptest::PlainMapViewTest {
 protected:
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
  const int32_t pointId = static_cast<int32_t>(point->getGuid());
  const int32_t lineId = static_cast<int32_t>(line->getGuid());

  MapCollisionOverlayFacet facet(view_.Get());
  CollisionOverlaySourceMap gathered;
  facet.gatherCollisionOverlays(gathered);
  ASSERT_EQ(gathered.count(pointId), 1u);
  ASSERT_EQ(gathered.count(lineId), 1u);
  EXPECT_EQ(gathered[lineId]->overlayType(), kMapOverlayTypePolyline);
  EXPECT_NE(facet.findCollisionOverlay(lineId), nullptr);
  EXPECT_EQ(facet.findCollisionOverlay(lineId + 1000), nullptr);

  define(mediator, pointId);
  define(mediator, lineId);
  mediator->updateLevel(14.0f);
  ASSERT_EQ(mediator->proxyCount(), 2u);
  EXPECT_NE(dynamic_cast<CollisionPointLayer*>(mediator->findProxy({kGroup, pointId, 0, -1})), nullptr);
  EXPECT_NE(dynamic_cast<LineOverlayCollisionItemProxy*>(mediator->findProxy({kGroup, lineId, 0, -1})), nullptr);

  GetMapOverlaysOperator(view_.Get())->removeOverlay(line);
  mediator->findViewArea(kGroup)->dirty = 0;
  mediator->updateLevel(14.0f);
  EXPECT_EQ(mediator->proxyCount(), 1u);
  EXPECT_EQ(mediator->findProxy({kGroup, lineId, 0, -1}), nullptr);
  EXPECT_EQ(mediator->findViewArea(kGroup)->dirty, 1);

  point = nullptr;
  line = nullptr;
  ReleaseView();
}

}  // namespace facettest
}  // namespace veld
