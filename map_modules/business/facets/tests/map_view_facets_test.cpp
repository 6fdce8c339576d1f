/*
 * Checks the table through which a view hands out its facets by id: which ids are filled, which
 * are refused, how references are counted and what follows when a facet sits under the wrong id.
 * The fixture makes a bare view and fills its table with createFacets(), and the tests then go
 * through the typed getters or the table itself. The getters return counted references, while the
 * table holds one reference for each entry. The last test sends business data through one of the
 * facets and follows it to the view's message manager.
 */
#include "map_modules/business/facets/map_view_facets.h"

#include <gtest/gtest.h>

#include <string>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_facet_counter.h"
#include "map_modules/business/facets/map_style_elements_operator_impl.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace veld {
namespace {

class MapViewFacetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_view = vitrel::MakeSmart<CMapView>(5);
    // Fills the table the getters read from. Several tests overwrite entries, so each one gets a
    // view of its own.
    m_view->createFacets();
  }
  vitrel::SmartPtr<CMapView> m_view;
};

TEST_F(MapViewFacetsTest, FacetSetAnswersItsIdsAndNothingElse) {
  vitrel::SmartPtr<OverlayTextureHandler> textures = vitrel::MakeSmart<OverlayTextureHandler>();
  ASSERT_TRUE(m_view->parts().facets.set(kFacetOverlayTextures, textures.Get()));  // as the device does

  // Every id of the table: which ones hold a facet after construction.
  for (int32_t id = 0; id < kMapFacetTableSize; ++id) {
    vitrel::SmartPtr<IInterfaceBase> facet = GetMapFacet(m_view.Get(), id);
    const bool present = id == 3 || id == 7 || id == 8 || (id >= 10 && id <= 15);  // 16: below
    EXPECT_EQ(present, facet != nullptr) << "id " << id;
    if (facet) {
      // A facet has to answer the id it is stored under; the typed getters end the process when
      // the two differ, as a later test shows.
      EXPECT_EQ(id, facet->getInterfaceId());
    }
  }
  // The posture facet (16) is the full view's own; a bare view has none
  // until one is put there.
  EXPECT_EQ(nullptr, GetMapPostureOperator(m_view.Get()).Get());
  // The operator is given the address of this local, and the view outlives the test body, so the
  // entry has to be taken out of the table before the scope ends.
  CMapPostureImpl posture;
  vitrel::SmartPtr<CMapPostureOperator> postureOperator =
      vitrel::MakeSmart<CMapPostureOperator>(m_view.Get(), &posture);
  ASSERT_TRUE(m_view->parts().facets.set(kFacetPosture, postureOperator.Get()));
  EXPECT_EQ(postureOperator, GetMapPostureOperator(m_view.Get()));

  EXPECT_NE(nullptr, GetMapStyleElementsOperator(m_view.Get()).Get());
  // The getter for business messages returns the object that was stored above as the overlay
  // textures: both names lead to one table entry.
  EXPECT_EQ(textures, GetMapBusinessMessageFacet(m_view.Get()));
  EXPECT_NE(nullptr, GetMapOverlaysOperator(m_view.Get()).Get());
  EXPECT_FALSE(GetMapOverlaysOperator(m_view.Get())->isShutDown());
  EXPECT_NE(nullptr, GetMapBusinessDataOperator(m_view.Get()).Get());
  EXPECT_NE(nullptr, GetMapViewStatesOperator(m_view.Get()).Get());
  EXPECT_NE(nullptr, GetMapAnimationsOperator(m_view.Get()).Get());
  EXPECT_EQ(m_view->getMessageManager(), GetMapMessageManager(m_view.Get()).Get());
  // Without a view the getter answers null, so callers may pass on a view pointer they have not
  // checked.
  EXPECT_EQ(nullptr, GetMapMessageManager(nullptr).Get());
  m_view->parts().facets.set(kFacetPosture, nullptr);  // `posture` ends here
  EXPECT_EQ(nullptr, GetMapPostureOperator(m_view.Get()).Get());
}

TEST_F(MapViewFacetsTest, IdsOutsideTheTableAreRefused) {
  // Covers the ids next to both ends of the table (0 to 16 are valid) and the limits of the type.
  // The smallest int is written as a subtraction because 2147483648 does not fit in an int.
  for (int32_t id : {-1, 17, 18, 1000, -2147483647 - 1, 2147483647}) {
    EXPECT_EQ(nullptr, m_view->getInterfaceInner(id)) << id;
    EXPECT_EQ(nullptr, GetMapFacet(m_view.Get(), id).Get()) << id;
    // The object passed is a valid one, so the refusal can only come from the id.
    EXPECT_FALSE(m_view->parts().facets.set(id, m_view->getMessageManager())) << id;
  }
  MapFacetTable table;
  // set() adds a reference of its own, while adopt() takes over the caller's. After a refusal the
  // caller therefore has nothing left to release.
  EXPECT_FALSE(table.adopt(17, new FacetId3()));  // refused and released (ASan: no leak)
  EXPECT_EQ(nullptr, table.peek(-1));
}

TEST_F(MapViewFacetsTest, MessageManagerIsHandedOutWithOneAddedReference) {
  CMapMessageManager* manager = m_view->getMessageManager();
  ASSERT_NE(nullptr, manager);
  // Counts are compared with this starting value and not with fixed numbers, since the view holds
  // references of its own.
  const int32_t before = manager->GetRefCount();
  {
    // The one added reference belongs to the returned smart pointer. Two getter calls make it
    // before + 2, and the end of the block takes both back.
    vitrel::SmartPtr<CMapMessageManager> held = GetMapMessageManager(m_view.Get());
    EXPECT_EQ(manager, held.Get());
    EXPECT_EQ(before + 1, manager->GetRefCount());
    vitrel::SmartPtr<CMapMessageManager> second = GetMapMessageManager(m_view.Get());
    EXPECT_EQ(before + 2, manager->GetRefCount());
  }
  EXPECT_EQ(before, manager->GetRefCount());
}

TEST_F(MapViewFacetsTest, FacetAnsweringAnotherIdIsFatal) {
  // A view-states facet (13) put under the business-data id (12).
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> states = vitrel::MakeSmart<CMapViewStatesOperatorImpl>(m_view.Get());
  // The table stores the facet without comparing ids; the mismatch comes out only when the entry
  // is looked up.
  m_view->parts().facets.set(kFacetBusinessData, states.Get());
  // EXPECT_DEATH runs the call in a child process, so the test goes on afterwards with the view
  // intact. The brackets are escaped because the text is a regular expression.
  EXPECT_DEATH(GetMapBusinessDataOperator(m_view.Get()), "IDType\\[12\\] answers id 13");
  EXPECT_DEATH(GetMapFacet(m_view.Get(), kFacetBusinessData), "answers id 13");
  // The right id still answers.
  EXPECT_NE(nullptr, GetMapViewStatesOperator(m_view.Get()).Get());
}

TEST_F(MapViewFacetsTest, FacetTableKeepsOneReferencePerEntry) {
  vitrel::SmartPtr<FacetId3> counter = vitrel::MakeSmart<FacetId3>();
  const int32_t alone = counter->GetRefCount();
  {
    MapFacetTable table;
    EXPECT_TRUE(table.set(kFacetCollision, counter.Get()));
    EXPECT_EQ(alone + 1, counter->GetRefCount());
    EXPECT_TRUE(table.set(kFacetCollision, counter.Get()));  // same facet again: unchanged
    EXPECT_EQ(alone + 1, counter->GetRefCount());
    // get() returns a counted reference and peek() a bare pointer, so the peek() below leaves the
    // count alone.
    vitrel::SmartPtr<IInterfaceBase> got = table.get(kFacetCollision);
    EXPECT_EQ(alone + 2, counter->GetRefCount());
    EXPECT_EQ(counter.Get(), table.peek(kFacetCollision));
    table.release(kFacetCollision);
    EXPECT_EQ(nullptr, table.get(kFacetCollision).Get());
    // The table's reference is gone; the one left over is held by `got` until the block ends.
    EXPECT_EQ(alone + 1, counter->GetRefCount());
    table.set(kFacetCounter3, counter.Get());
    table.set(kFacetCollision, counter.Get());
    // The argument names the entry to keep: the other one is emptied and the collision entry
    // stays.
    table.releaseAll(kFacetCollision);
    EXPECT_EQ(nullptr, table.peek(kFacetCounter3));
    EXPECT_NE(nullptr, table.peek(kFacetCollision));
  }
  // The table still held the collision entry when it went out of scope, so its destructor has to
  // give that reference back.
  EXPECT_EQ(alone, counter->GetRefCount());
}

TEST_F(MapViewFacetsTest, BusinessDataFacetOfABareViewRunsHandlersButMakesNoMessages) {
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> data = GetMapBusinessDataOperator(m_view.Get());
  ASSERT_NE(nullptr, data.Get());
  CMapMessageManager* manager = m_view->getMessageManager();
  SetMapModeState state;
  state.state = MapModeState{2, 1, 4, 0};
  state.force = 1;
  // A bare view has no message builder of its own: no message can be made.
  EXPECT_EQ(-1, data->sendBusinessMessage(MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE, &state));
  // A send is counted when it is tried, even though it returned -1.
  EXPECT_EQ(1, data->getSentCount(MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE));

  vitrel::SmartPtr<MapMessageBuilder> builder = vitrel::MakeSmart<MapMessageBuilder>(m_view.Get());
  MapMessageFactory* factory = new MapMessageFactory();
  builder->setFactory(factory);
  // The builder needs its factory first, and the manager is then given both. The sends below still
  // return -1 on this bare view.
  manager->bindFactory(builder.Get(), factory);

  EXPECT_EQ(-1, data->sendBusinessMessage(MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE, &state));
  EXPECT_EQ(-1, data->sendBusinessMessage(MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE, nullptr));
  // The failed send with a null payload counts as well: one before the builder was bound and two
  // after it.
  EXPECT_EQ(3, data->getSentCount(MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE));
  SetMapModeState taken;
  IMapBusinessDataObserver* listener = nullptr;
  // None of the three sends left a state with the manager to be picked up.
  EXPECT_FALSE(manager->takeMapModeState(&taken, &listener));

  // The base-map refresh is a handler of the manager, not a message.
  EXPECT_EQ(0, data->sendBusinessMessage(MAP_BUSINESSDATA_REFRESH_BASEMAP, nullptr));
  EXPECT_TRUE(manager->getBusinessObject(kBusinessRefreshRequest)->isPending());
  // An unknown message number is refused with -1, the same answer as for a message that cannot be
  // made.
  EXPECT_EQ(-1, data->sendBusinessMessage(12345, &state));
  EXPECT_EQ(0, data->getSentCount(28));

  // Without a framework no business value is kept: nothing is written.
  MapParameter kept;
  // A marker value: finding -9 again shows that get() left the output alone when it answered
  // false.
  kept.value1 = -9;
  EXPECT_FALSE(data->get(MAP_BUSINESSDATA_MAPMODE_SATELLITE, nullptr, &kept));
  EXPECT_EQ(-9, kept.value1);
}

}  // namespace
}  // namespace veld
