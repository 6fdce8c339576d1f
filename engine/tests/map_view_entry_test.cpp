// The view entry over a bare view whose business-data facet records what the
// entry sends and whose posture facet runs on a working camera.
#include "engine/map_view_entry.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/map_state_accessor.h"
#include "engine/overlay_facade.h"
#include "engine/tests/view_entry_test_support.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/posture/tests/map_posture_rig.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_proxy.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace veld {
namespace {

using entrytest::Posted;

// A host proxy that tells when it is deleted.
class EntryTestProxy : public IMapViewProxy {
 public:
  // The flag belongs to the test and is written by the destructor, so it has to outlive the proxy.
  explicit EntryTestProxy(bool* deleted) : m_deleted(deleted) {}
  ~EntryTestProxy() override { *m_deleted = true; }

 private:
  bool* m_deleted;
};

std::vector<MapHidePoint> EntryTriangle() {
  return {MapHidePoint{1.0, 2.0, 0.0}, MapHidePoint{3.0, 4.0, 0.0}, MapHidePoint{5.0, 1.0, 0.0}};
}

class MapViewEntryTest : public ::testing::Test {
 protected:
  // The order matters: the facets need the view, and the entry is built last, over a view that
  // already has its business-data and posture facets.
  void SetUp() override {
    // Adopt takes over the reference that new created, so the fixture's pointer holds the view
    // without raising its count.
    view_ = vitrel::SmartPtr<CMapView>::Adopt(new CMapView(41));
    facets_.reset(new entrytest::RecordingFacets(view_.Get()));
    // The operator runs on the rig's posture, so zoom reads and writes in these tests go through
    // real camera state.
    posture_ = vitrel::SmartPtr<CMapPostureOperator>::Adopt(new CMapPostureOperator(view_.Get(), &rig_.posture()));
    view_->parts().facets.set(kFacetPosture, posture_.Get());
    entry_.reset(new MapViewEntry(41, view_.Get(), nullptr));
  }
  // Takes things down in reverse: the entry goes while its view and facets still exist, and the
  // posture slot is emptied before the fixture lets go of the operator.
  void TearDown() override {
    entry_.reset();
    facets_.reset();
    view_->parts().facets.set(kFacetPosture, nullptr);
    posture_ = nullptr;
    view_ = nullptr;
  }
  entrytest::RecordingBusinessFacet& business() { return *facets_->business; }

  // Declared first and so destroyed last, because the posture operator is built on the address of
  // the rig's posture.
  maptest::MapPostureRig rig_{800, 600};
  vitrel::SmartPtr<CMapView> view_;
  std::unique_ptr<entrytest::RecordingFacets> facets_;
  vitrel::SmartPtr<CMapPostureOperator> posture_;
  std::unique_ptr<MapViewEntry> entry_;
};

TEST_F(MapViewEntryTest, HideStoresTheAnsweredBuildingsUnderConsecutiveHandles) {
  // Nothing hidden: -1, and the counter stays.
  EXPECT_EQ(-1, entry_->hideBuildings(EntryTriangle()));
  // The hide request is still sent when the answer is empty, but a call that hides nothing uses up
  // no handle.
  EXPECT_EQ(0, entry_->nextHideHandle());
  ASSERT_EQ(1u, business().posts.size());
  EXPECT_EQ((Posted{122, "hide,1000,9,3"}), business().posts[0]);
  ASSERT_EQ(1u, business().hidePolygons.size());
  // Sampling x of the second point and y of the third would reveal swapped axes or a changed point
  // order.
  EXPECT_DOUBLE_EQ(3.0, business().hidePolygons[0][1].x);
  EXPECT_DOUBLE_EQ(1.0, business().hidePolygons[0][2].y);

  // The counter moves once per successful call, not per building: two ids go under handle 0, the
  // next single id under handle 1, and the counter then stands at 2.
  business().hideAnswer = {MapBuildingId{10, 11}, MapBuildingId{20, 21}};
  EXPECT_EQ(0, entry_->hideBuildings(EntryTriangle()));
  business().hideAnswer = {MapBuildingId{30, 31}};
  EXPECT_EQ(1, entry_->hideBuildings(EntryTriangle()));
  EXPECT_EQ(2, entry_->nextHideHandle());
  ASSERT_EQ(2u, entry_->hiddenBuildings().size());
  EXPECT_EQ(2u, entry_->hiddenBuildings().at(0).size());

  // Showing handle 0 sends one show request (value 0) per hiding, in
  // stored order, for the hiding's id, and forgets only that handle.
  business().posts.clear();
  entry_->showBuildings(0);
  // The request carries the first number of each stored pair: 10 and 20 are sent, 11 and 21 are
  // not.
  const std::vector<Posted> shown = {{122, "show,0,10"}, {122, "show,0,20"}};
  EXPECT_EQ(shown, business().posts);
  EXPECT_EQ(0u, entry_->hiddenBuildings().count(0));
  EXPECT_EQ(1u, entry_->hiddenBuildings().count(1));

  // Unknown or already shown handles send nothing.
  business().posts.clear();
  // 0 was shown just above, 7 was not handed out, and -1 is what a failed hide answers, so a
  // caller may pass that answer on without effect.
  for (int32_t handle : {0, 7, -1}) entry_->showBuildings(handle);
  EXPECT_TRUE(business().posts.empty());
}

TEST_F(MapViewEntryTest, NewMapStateIsADetachedCopyThatSetMapStateCopiesBack) {
  const float zoomBefore = posture_->getZoomLevel();
  std::unique_ptr<orvo_app::MapStateAccessor> copy(entry_->newMapState());
  ASSERT_NE(nullptr, copy);
  ASSERT_NE(nullptr, copy->posture());
  // Different addresses show that the copy has a posture of its own. Sharing one would make the
  // zoom change below move the live view.
  EXPECT_NE(static_cast<IMapPosture*>(posture_.Get()), copy->posture());
  EXPECT_FLOAT_EQ(zoomBefore, copy->getMapZoomer());

  copy->setMapZoomer(zoomBefore + 2.5f);
  copy->recalculate();
  EXPECT_FLOAT_EQ(zoomBefore, posture_->getZoomLevel());  // the view's camera is untouched

  ASSERT_TRUE(entry_->setMapState(copy.get()));
  // Values are copied into the view's existing posture, which stays the same object, so the
  // entry's own state object reads the new zoom at once.
  EXPECT_FLOAT_EQ(zoomBefore + 2.5f, posture_->getZoomLevel());
  EXPECT_FLOAT_EQ(zoomBefore + 2.5f, entry_->getMapState()->getMapZoomer());

  // A state without a posture copies nothing.
  orvo_app::MapStateAccessor empty(static_cast<IMapPosture*>(nullptr));
  EXPECT_FALSE(entry_->setMapState(&empty));
  EXPECT_FALSE(entry_->setMapState(nullptr));
}

// Follows the entry through its whole end: detach unhooks the proxy from the view, release gives
// up the view, and the destructor deletes the proxy.
TEST_F(MapViewEntryTest, DetachAndReleaseLeaveAnEntryThatAnswersDefaults) {
  bool deleted = false;
  auto* proxy = new EntryTestProxy(&deleted);
  // The view must hold the same proxy as the entry, because detach leaves a different one in
  // place.
  view_->setMapViewProxy(proxy);
  // Baseline count: the entry adds one reference when it is built and returns it in release, not
  // in its destructor.
  const int32_t viewRefs = view_->GetRefCount();
  auto* entry = new MapViewEntry(42, view_.Get(), proxy);
  EXPECT_EQ(viewRefs + 1, view_->GetRefCount());
  EXPECT_EQ(42, entry->getEngineId());
  orvo_app::MapStateAccessor* state = entry->getMapState();
  ASSERT_NE(nullptr, state);
  EXPECT_EQ(static_cast<IMapPosture*>(posture_.Get()), state->posture());

  entry->detach();
  EXPECT_EQ(nullptr, view_->getMapViewProxy());
  entry->release();
  EXPECT_EQ(viewRefs, view_->GetRefCount());
  EXPECT_EQ(nullptr, entry->getView());
  // The map state object stays for holders of it, without a posture.
  EXPECT_EQ(state, entry->getMapState());
  EXPECT_EQ(nullptr, state->posture());
  EXPECT_FLOAT_EQ(1.047198f, state->fieldOfView());
  EXPECT_EQ(-1, entry->hideBuildings(EntryTriangle()));
  EXPECT_EQ(nullptr, entry->newMapState().get());
  uint8_t buffer[16];
  EXPECT_FALSE(entry->queryView(buffer, sizeof buffer, 1));
  // Neither detach nor release may delete the proxy; it lives as long as the entry object.
  EXPECT_FALSE(deleted);
  delete entry;
  EXPECT_TRUE(deleted);  // the entry owned the proxy
}

TEST_F(MapViewEntryTest, DetachKeepsAProxyThatIsNotTheEntrys) {
  bool deleted = false;
  EntryTestProxy other(&deleted);
  view_->setMapViewProxy(&other);
  // The fixture's entry was built with a null proxy, so the one set on the view is foreign to it
  // and must stay.
  entry_->detach();
  EXPECT_EQ(&other, view_->getMapViewProxy());
  // The proxy is a local of this test while the view lives until TearDown, so the view must drop
  // the pointer first.
  view_->setMapViewProxy(nullptr);
}

// An entry with a null view still has a state object, so callers can use getMapState without a
// null check. The calls without a result must simply return.
TEST(MapViewEntryNoViewTest, AFailedCreationEntryHasNoViewAndDefaultState) {
  MapViewEntry entry(0, nullptr, nullptr);
  EXPECT_EQ(nullptr, entry.getView());
  ASSERT_NE(nullptr, entry.getMapState());
  EXPECT_EQ(nullptr, entry.getMapState()->posture());
  EXPECT_EQ(-1, entry.hideBuildings(EntryTriangle()));
  EXPECT_EQ(nullptr, entry.createOverlay(1));
  EXPECT_EQ(0, entry.mapMode());
  entry.showBuildings(0);
  entry.detach();
  entry.release();
}

// A view without its framework has no tile list to give: the query fails
// (an empty list would claim the view shows no tiles) and leaves a cleared
// buffer.
TEST_F(MapViewEntryTest, QueryViewOfAViewWithoutFrameworkFailsAndMapModeReadsBusinessData27) {
  uint8_t buffer[8];
  // The fill pattern differs from zero, so the comparison below proves that the failing query
  // cleared all 8 bytes.
  memset(buffer, 0xAB, sizeof buffer);
  EXPECT_FALSE(entry_->queryView(buffer, sizeof buffer, 1));
  EXPECT_EQ(std::vector<uint8_t>(sizeof buffer, 0), std::vector<uint8_t>(buffer, buffer + sizeof buffer));
  // A null buffer or a size of 0 is refused as well, whatever the other argument says.
  EXPECT_FALSE(entry_->queryView(nullptr, 4096, 1));
  EXPECT_FALSE(entry_->queryView(buffer, 0, 1));

  business().modeWords[0] = 6;
  EXPECT_EQ(6, entry_->mapMode());
}

TEST_F(MapViewEntryTest, CreateOverlayGivesEachKindItsDefaultPriorityLevel) {
  // The fixture sets up no overlays facet, so this test adds its own for createOverlay to work
  // with.
  auto overlays = vitrel::SmartPtr<CMapOverlaysOperatorImpl>::Adopt(new CMapOverlaysOperatorImpl(view_.Get()));
  view_->parts().facets.set(kFacetOverlays, overlays.Get());
  struct Case {
    int32_t kind;
    int32_t mapMode;
    int32_t row;  // of the priority level table
  };
  // Kind 4 is the one whose row depends on the map mode: modes 3, 6 and 12 give row 4, while 0 and
  // 7 give row 9. The other kinds are tried in mode 0.
  const Case cases[] = {{1, 0, 7}, {16, 0, 12}, {5, 0, 20}, {4, 0, 9}, {4, 3, 4}, {4, 6, 4}, {4, 12, 4}, {4, 7, 9}};
  for (const Case& c : cases) {
    // The mode is set before the overlay is created, because its priority is already read from the
    // new overlay below.
    business().modeWords[0] = c.mapMode;
    std::unique_ptr<orvo_app::OverlayWrapper> wrapper(entry_->createOverlay(c.kind));
    ASSERT_NE(nullptr, wrapper) << c.kind;
    EXPECT_EQ(c.kind, wrapper->getType()) << c.kind;
    ASSERT_NE(nullptr, wrapper->handle());
    ASSERT_NE(nullptr, wrapper->handle()->overlay());
    // The wanted values start at -1 and the read ones at 0, so values left unwritten on both sides
    // could not pass as equal.
    int32_t layer = 0, sub = 0, wantLayer = -1, wantSub = -1;
    wrapper->handle()->overlay()->Attributes().getOverlayPriority(layer, sub);
    // The expected pair is looked up in the table by row, so this test fixes the choice of row and
    // not the numbers stored there.
    ASSERT_TRUE(orvo_app::GetOverlayPriorityLevel(c.row, &wantLayer, &wantSub));
    EXPECT_EQ(wantLayer, layer) << c.kind << " mode " << c.mapMode;
    EXPECT_EQ(wantSub, sub) << c.kind << " mode " << c.mapMode;
  }
  // Kinds without an overlay give null instead of a wrapper, including values next to valid ones
  // such as 3 and 17.
  for (int32_t kind : {0, 2, 3, 17, -1}) EXPECT_EQ(nullptr, entry_->createOverlay(kind)) << kind;
  // The slot is emptied before the local pointer gives up its reference, since the view is still
  // used in TearDown.
  view_->parts().facets.set(kFacetOverlays, nullptr);
}

}  // namespace
}  // namespace veld
