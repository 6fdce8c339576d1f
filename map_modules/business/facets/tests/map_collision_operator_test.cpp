/*
 * Checks the collision facet, the conversion of filter points and the registration of the filter
 * and collision message functors. The facet is built without a view, and what it creates is handed
 * back to it through the matching destroy method, since the caller owns each object. The point
 * test converts a record in place and compares it with the converter's own results. The last test
 * fills a functor table and looks up each expected type.
 */
#include <gtest/gtest.h>

#include "collision/core/collision_mediator.h"
#include "collision/core/collision_system.h"
#include "map_modules/business/facets/map_collision_operator_impl.h"
#include "map_modules/business/map_filter_collision_functors.h"
#include "map_modules/business/messages/map_message_functors.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

TEST(MapCollisionOperator, AnswersIdSevenAndMakesObjectsTheCallerReleases) {
  vitrel::SmartPtr<CMapCollisionOperator> facet = vitrel::MakeSmart<CMapCollisionOperator>(nullptr);
  EXPECT_EQ(7, facet->getId());
  EXPECT_EQ(kFacetCollision, facet->getInterfaceId());

  // Kind 1 never hands out the shared system: two calls, two systems.
  collision::MapCollisionSystem* a = facet->createCollisionSystem(nullptr);
  collision::MapCollisionSystem* b = facet->createCollisionSystem(nullptr);
  // Stops the test on null before the systems are used and destroyed below.
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_NE(a, b);
  EXPECT_TRUE(collision::MapCollisionSystem::isRegistered(a));
  facet->destroyCollisionSystem(a);
  facet->destroyCollisionSystem(b);
  // Only the pointer value is passed on; the object is gone and must not be used through it.
  EXPECT_FALSE(collision::MapCollisionSystem::isRegistered(a));

  collision::MapCollisionMediator* mediator = facet->createMediator();
  ASSERT_NE(nullptr, mediator);
  facet->destroyMediator(mediator);
  CollisionWorkContext* context = facet->createWorkContext();
  ASSERT_NE(nullptr, context);
  int entry = 0;
  context->addEntry(&entry);
  // Taking the entries also empties the context: the first call yields the one added, the second
  // yields none.
  EXPECT_EQ(1u, context->takeEntries().size());
  EXPECT_TRUE(context->takeEntries().empty());
  facet->destroyWorkContext(context);

  // Null is accepted by every release.
  facet->destroyCollisionSystem(nullptr);
  facet->destroyMediator(nullptr);
  facet->destroyWorkContext(nullptr);
  facet->destroyItem(nullptr);
}

// The second argument of createItem becomes the item type and is independent of the kind, which
// selects whether an item is made at all.
TEST(MapCollisionOperator, ItemsOfTheCoreKindsOnly) {
  vitrel::SmartPtr<CMapCollisionOperator> facet = vitrel::MakeSmart<CMapCollisionOperator>(nullptr);
  for (int32_t kind : {1, 3, 7, 8, 35, 64}) {
    collision::MapCollisionItem* item = facet->createItem(kind, 0x40u);
    ASSERT_NE(nullptr, item) << kind;
    EXPECT_EQ(0x40u, item->getItemType()) << kind;
    facet->destroyItem(item);  // ASan: the caller's reference was the last
  }
  // Covers the gaps between the accepted kinds as well as values beyond both ends. The result is
  // null, so there is nothing to release.
  for (int32_t kind : {0, 2, 4, 9, 65, -1}) EXPECT_EQ(nullptr, facet->createItem(kind, 1)) << kind;
}

TEST(PoiFilterPoints, OnlyPointsAwayFromTheAxesAreConvertedAndTheRestZeroed) {
  PoiFilterRecord record;
  record.points[0] = {0.0, 39.9, 100.0};
  record.points[1] = {116.4, 39.9, 100.0};
  // The latitude is not exactly zero but close enough to count as on the axis, so the whole point
  // is cleared, its height of 7 included.
  record.points[2] = {116.4, 5e-9, 7.0};
  record.points[3] = {-73.98, -40.7, -50.0};
  // Works in place: afterwards lon and lat hold pixel coordinates instead of degrees.
  ConvertPoiFilterPoints(&record);
  const PoiFilterPoint zero;
  for (int i : {0, 2}) {
    EXPECT_EQ(zero.lon, record.points[i].lon) << i;
    EXPECT_EQ(zero.lat, record.points[i].lat) << i;
    EXPECT_EQ(zero.z, record.points[i].z) << i;
  }
  double x = 0.0, y = 0.0;
  LonLatToPixel20(116.4, 39.9, x, y);
  // Exact equality is intended, as the same converter with the same input must give the same
  // value.
  EXPECT_EQ(x, record.points[1].lon);
  EXPECT_EQ(y, record.points[1].lat);
  // The height is multiplied by 0.01 and the factor, so 100 gives the factor itself.
  EXPECT_DOUBLE_EQ(6.698324203491211, record.points[1].z);
  LonLatToPixel20(-73.98, -40.7, x, y);
  EXPECT_EQ(x, record.points[3].lon);
  // The sign is kept: -50 becomes about -3.349. The factor is the same as for the point at
  // latitude 39.9, so it does not vary with latitude.
  EXPECT_DOUBLE_EQ(-50.0 * 0.01 * 6.698324203491211, record.points[3].z);
}

TEST(FilterCollisionFunctors, EveryTypeHasItsFunctorInTheBusinessTable) {
  MapBuiltinFunctorRegistrar registrar;
  MapFunctorTable table;
  registrar.registerBusinessDataFunctors(nullptr, &table);
  // Pairs each type with its exact functor, so two registrations swapped with each other fail
  // although both keys exist. Extra entries in the table go unnoticed.
  const struct {
    int32_t type;
    MsgFunctor functor;
  } expected[] = {
      {MAP_BUSINESSDATA_ADD_POIFILTER, Add_PoiFilter_Msg_Functor},
      {MAP_BUSINESSDATA_ADD_POIFILTER_BY_GROUP, Add_PoiFilter_By_Group_Msg_Functor},
      {MAP_BUSINESSDATA_REMOVE_POIFILTER, Remove_PoiFilter_Msg_Functor},
      {MAP_BUSINESSDATA_REMOVE_POIFILTER_BY_GROUP, Remove_PoiFilter_By_Group_Msg_Functor},
      {MAP_BUSINESSDATA_CLEAR_POIFILTER, Clear_PoiFilter_Msg_Functor},
      {MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION, Set_Overlay_Collision_Definition_Msg_Functor},
      {MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION_BATCH, Set_Overlay_Collision_Definition_Batch_Msg_Functor},
      {MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION, Remove_Overlay_Collision_Definition_Msg_Functor},
      {MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION_BATCH,
       Remove_Overlay_Collision_Definition_Batch_Msg_Functor},
      {MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE, Set_Overlay_Collision_Group_Active_Msg_Functor},
      {MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE_BATCH, Set_Overlay_Collision_Group_Active_Batch_Msg_Functor},
      {MAP_BUSINESSDATA_SET_POI_COLLISION_ATTRIBUTE, Set_POI_Collision_Attribute_Msg_Functor},
      {MAP_BUSINESSDATA_SET_OVERLAY_VIEW_FILTER, Set_Overlay_Collision_View_Filter_Msg_functor},
      {MAP_BUSINESSDATA_REMOVE_OVERLAY_VIEW_FILTER, Remove_Overlay_Collision_View_Filter_Msg_functor},
      {MAP_BUSINESSDATA_CLEAR_OVERLAY_VIEW_FILTER, Clear_Overlay_Collision_View_Filter_Msg_functor},
      {MAP_BUSINESSDATA_SET_OVERLAY_SCREEN_BOUND, Set_Overlay_Collision_Screen_Bound_Msg_functor},
      {MAP_BUSINESSDATA_SET_OVERLAY_DIRECTION_CONFIG, Set_Overlay_Collision_Direction_Config_Msg_functor},
      {MAP_BUSINESSDATA_SET_OVERLAY_VIEW_OFFSET, Set_Overlay_Collision_View_Offset_Msg_functor},
      {MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_ALGORITHM, Set_Overlay_Collision_Algorithm},
      {MAP_BUSINESSDATA_SET_COLLISION_MAP_AREA_FILTER, Set_Overlay_Collision_Map_Area_Filter_Msg_Functor},
      {MAP_BUSINESSDATA_REMOVE_COLLISION_MAP_AREA_FILTER, Remove_Overlay_Collision_Map_Area_Filter_Msg_Functor},
      {MAP_BUSINESSDATA_CLEAR_COLLISION_MAP_AREA_FILTER, Clear_Overlay_Collision_Map_Area_Filter_Msg_Functor},
      {MAP_BUSINESSDATA_UPDATE_FILTER_RECT, Update_Filter_Rect_Msg_Functor},
  };
  for (const auto& e : expected) {
    auto it = table.find(e.type);
    // Has to stop the test here, because the next line reads through the iterator, which is not
    // allowed at the end of the table.
    ASSERT_NE(table.end(), it) << e.type;
    EXPECT_EQ(e.functor, it->second) << e.type;
  }
}

}  // namespace
}  // namespace veld
