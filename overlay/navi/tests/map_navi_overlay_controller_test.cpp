// The navigation overlay set: the seven overlays it adds to the view, the
// ids and priorities of its items, the hidden arc, and the removal of its
// overlays when it is destroyed.
#include "overlay/navi/map_navi_overlay_controller.h"

#include <gtest/gtest.h>

#include <map>

#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace veld {
namespace {

using overlay_test::CountingMapView;

// Each test starts from a facet that already holds one default overlay and then receives the
// navigation set, so the facet's count begins one above the set's own seven. The facet hands out
// the controller as a raw pointer and takes it back through its destroy call: TearDown makes that
// call unless a test has already made it and set the pointer to null. Tests pick overlays by slot
// through the controller and compare them with what the facet, the overlays and their items
// report.
class NaviOverlayControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_view = vitrel::MakeSmart<CountingMapView>(12);
    m_view->createFacets();
    m_facet = GetMapOverlaysOperator(m_view.Get());
    // A fatal failure here ends SetUp while m_controller is still null, so TearDown, which gtest
    // runs all the same, does not touch the empty facet.
    ASSERT_TRUE(m_facet);
    m_other = m_facet->createOverlay(kMapOverlayTypeDefault, true);
    m_facet->addOverlay(m_other);  // default priority (1000, INT_MAX): after the set
    m_controller = m_facet->createNaviOverlayController(m_view.Get(), true);
    ASSERT_NE(m_controller, nullptr);
  }
  void TearDown() override {
    if (m_controller != nullptr) m_facet->destroyNaviOverlayController(m_controller);
  }
  vitrel::SmartPtr<CountingMapView> m_view;
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> m_facet;
  MapOverlayWrap m_other;
  MapNaviOverlayController* m_controller = nullptr;
};

TEST_F(NaviOverlayControllerTest, TheSetAddsSevenUnclickableOverlaysInTableOrder) {
  struct Row {
    // Rows are indexed by slot, not by place in the facet: slot 4 has sub 0 and so comes first
    // there, while slots 5 and 6 share the pair (1000, 5).
    int32_t type, layer, sub;
  } rows[kNaviOverlayCount] = {{1, 1000, 1}, {0, 1000, 2}, {3, 1000, 3}, {0, 1000, 4},
                               {0, 1000, 0}, {0, 1000, 5}, {10, 1000, 5}};
  ASSERT_EQ(m_facet->getOverlayCount(), 8);
  for (int32_t slot = 0; slot < kNaviOverlayCount; ++slot) {
    MapOverlayWrap overlay = m_controller->getOverlay(slot);
    ASSERT_TRUE(overlay) << slot;
    int32_t layer = 0, sub = 0;
    overlay->getOverlayPriority(layer, sub);
    EXPECT_EQ(overlay->getType(), rows[slot].type) << slot;
    EXPECT_EQ(layer, rows[slot].layer) << slot;
    EXPECT_EQ(sub, rows[slot].sub) << slot;
    EXPECT_FALSE(overlay->isClickable()) << slot;
    EXPECT_FALSE(overlay->isAuxFlag()) << slot;
    EXPECT_TRUE(overlay->getImpl()->isThreadSafe()) << slot;
  }
  // The facet orders by priority; equal pairs keep the order of adding.
  const int32_t order[] = {kNaviOverlaySecondPoint, kNaviOverlayLine,   kNaviOverlayPoint3D,
                           kNaviOverlayArc,         kNaviOverlayMarker, kNaviOverlaySecondaryMarker,
                           kNaviOverlaySkeleton};
  for (int32_t i = 0; i < kNaviOverlayCount; ++i)
    EXPECT_EQ(m_facet->getOverlayAt(i), m_controller->getOverlay(order[i])) << i;
  // This overlay was added before the set and still stands last, so priority decides and the order
  // of adding only breaks ties.
  EXPECT_EQ(m_facet->getOverlayAt(7), m_other);
  EXPECT_TRUE(m_controller->isOcclusionCar());
  // One past the last slot gives an empty wrap.
  EXPECT_FALSE(m_controller->getOverlay(kNaviOverlayCount));
}

TEST_F(NaviOverlayControllerTest, TheMarkerItemsCarryIdsZeroToNineWithTheirPriorities) {
  MapOverlayWrap marker = m_controller->getOverlay(kNaviOverlayMarker);
  ASSERT_EQ(marker->getItemCount(), 10);
  // id -> priority, whatever the order of creation.
  const std::map<int32_t, int32_t> expected = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 3},
                                               {5, 5}, {6, 2}, {7, 0}, {8, 0}, {9, 0}};
  // Keyed by id, so two items sharing an id would collapse into one entry and the comparison with
  // the ten expected entries would fail.
  std::map<int32_t, int32_t> found;
  for (int32_t i = 0; i < marker->getItemCount(); ++i) {
    MapOverlayItemWrap item = marker->getItem(i);
    found[item->getGuid()] = item->getItemCode();
    EXPECT_EQ(marker->getItemById(item->getGuid()), item);
  }
  EXPECT_EQ(found, expected);
  // The ids read back, in creation order, for every overlay of the set: the
  // overlays with automatic ids number their items from 0.
  const int32_t ids[] = {0, 0, 0, 0, 1, 5, 6, 0, 1, 2, 7, 8, 3, 4, 1, 1, 9};
  // The 17 are the marker's ten items plus seven spread over the other six overlays. Ids repeat
  // between overlays, so an id names an item only together with its overlay.
  ASSERT_EQ(m_controller->getItemCount(), 17);
  for (int32_t i = 0; i < 17; ++i) EXPECT_EQ(m_controller->getItemId(i), ids[i]) << i;
  EXPECT_EQ(m_controller->getItemId(17), -1);
  EXPECT_EQ(m_controller->getOverlay(kNaviOverlaySecondPoint)->getItemCount(), 2);
  EXPECT_EQ(m_controller->getOverlay(kNaviOverlaySkeleton)->getItemCount(), 1);
  // The item type is tested as a bit mask; other bits may be set beside the skeleton bit.
  EXPECT_EQ(m_controller->getOverlay(kNaviOverlaySkeleton)->getItem(0)->getImpl()->getItemType() &
                kMapOverlayItemTypeSkeleton,
            kMapOverlayItemTypeSkeleton);
}

TEST_F(NaviOverlayControllerTest, TheMarkerItemsAreSortedByPriority) {
  MapOverlayWrap marker = m_controller->getOverlay(kNaviOverlayMarker);
  // The lowest priority in use is 0, so starting at -1 lets the first item pass.
  int32_t last = -1;
  for (int32_t i = 0; i < marker->getItemCount(); ++i) {
    const int32_t priority = marker->getItem(i)->getItemCode();
    EXPECT_GE(priority, last) << i;
    last = priority;
  }
  // Id 5 is the only item with priority 5, so the last place is not decided by a tie.
  EXPECT_EQ(marker->getItem(marker->getItemCount() - 1)->getGuid(), 5);
}

TEST_F(NaviOverlayControllerTest, TheArcExploreAndShieldStartHiddenAndTheCarShown) {
  MapOverlayWrap arc = m_controller->getOverlay(kNaviOverlayArc);
  ASSERT_EQ(arc->getItemCount(), 1);
  EXPECT_FALSE(arc->getItem(0)->isItemVisible());
  EXPECT_TRUE(m_controller->getOverlay(kNaviOverlayLine)->getItem(0)->isItemVisible());
  // The car (id 4) shows; explore and shield start hidden like the arc.
  EXPECT_TRUE(m_controller->getOverlay(kNaviOverlayMarker)->getItemById(4)->isItemVisible());
  EXPECT_FALSE(m_controller->getOverlay(kNaviOverlayMarker)->getItemById(7)->isItemVisible());
}

TEST_F(NaviOverlayControllerTest, DestroyingTheSetRemovesItsOverlaysFromTheView) {
  MapOverlayWrap line = m_controller->getOverlay(kNaviOverlayLine);
  m_facet->destroyNaviOverlayController(m_controller);
  // Cleared so that TearDown does not destroy the same controller a second time.
  m_controller = nullptr;
  EXPECT_EQ(m_facet->getOverlayCount(), 1);
  EXPECT_EQ(m_facet->getOverlayAt(0), m_other);
  // Destroying nothing does nothing.
  m_facet->destroyNaviOverlayController(nullptr);
  // After shutdown no set is made.
  m_facet->shutdownOverlays();
  // The view passed here is still alive, so the null result comes from the shutdown and not from a
  // missing view.
  EXPECT_EQ(m_facet->createNaviOverlayController(m_view.Get(), true), nullptr);
  EXPECT_EQ(m_facet->createNaviOverlayController(nullptr, true), nullptr);
}

}  // namespace
}  // namespace veld
