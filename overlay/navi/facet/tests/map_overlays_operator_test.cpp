// The overlays facet of a view: priority order, add and remove with their
// messages, look-ups, hide groups, themes, shutdown and the focus overlay.
#include <gtest/gtest.h>

#include <vector>

#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace veld {
namespace {

using overlay_test::CountingMapView;
using overlay_test::MakeSquareItem;

// Runs the overlays facet against a counting view: overlays are made through the facet, then
// added, sorted, hidden, themed and released, and the results are read from the facet, the items,
// the view's render counter and the business operator's message count. SetUp builds a new view,
// creates its facets and only then fetches the overlays facet from it, so no test inherits
// another's overlays. make sets a priority, which decides the place in the facet's list, and a
// fresh guid, which look-ups, event rules and hide groups use as their key. The exposure test also
// works with settings and a clock that lie outside the fixture.
class OverlaysFacetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_view = vitrel::MakeSmart<CountingMapView>(9);
    m_view->createFacets();
    m_facet = GetMapOverlaysOperator(m_view.Get());
    // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
    // m_facet without a check.
    ASSERT_TRUE(m_facet);
  }
  // Hosts give their overlays guids of their own (a new overlay has 0).
  MapOverlayWrap make(int32_t layer, int32_t sub, int32_t type = kMapOverlayTypeDefault) {
    // Creating already puts the overlay into the facet's store, whether or not it is added to the
    // ordered list later.
    MapOverlayWrap overlay = m_facet->createOverlay(type, true);
    overlay->setOverlayPriority(layer, sub);
    // Incremented before use, so the first overlay of a test gets guid 101.
    overlay->setGuid(++m_lastGuid);
    return overlay;
  }
  // Reading the count does not reset it, so the tests compare running totals.
  int32_t sent77() { return GetMapBusinessDataOperator(m_view.Get())->getSentCount(kBusinessOverlayChanged); }

  vitrel::SmartPtr<CountingMapView> m_view;
  // Declared after the view and therefore released before it, as members are destroyed in reverse
  // order.
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> m_facet;
  int64_t m_lastGuid = 100;
};

TEST_F(OverlaysFacetTest, AddingKeepsAscendingPriorityBehindEqualOnes) {
  MapOverlayWrap first = make(1000, 5);
  MapOverlayWrap low = make(500, 1);
  MapOverlayWrap second = make(1000, 5);
  // The layers arrive as 1000, 500, 1000: the second overlay has to go in front of the first, and
  // the third behind its equal.
  for (auto* o : {&first, &low, &second}) m_facet->addOverlay(*o);
  ASSERT_EQ(m_facet->getOverlayCount(), 3);
  EXPECT_EQ(m_facet->getOverlayAt(0), low);
  EXPECT_EQ(m_facet->getOverlayAt(1), first);
  EXPECT_EQ(m_facet->getOverlayAt(2), second);
  EXPECT_FALSE(m_facet->getOverlayAt(-1));
  EXPECT_FALSE(m_facet->getOverlayAt(3));

  // A priority changed in place is put right by sortOverlays (stably).
  low->setOverlayPriority(2000, 0);
  m_facet->sortOverlays();
  EXPECT_EQ(m_facet->getOverlayAt(0), first);
  EXPECT_EQ(m_facet->getOverlayAt(1), second);
  EXPECT_EQ(m_facet->getOverlayAt(2), low);
}

TEST_F(OverlaysFacetTest, AddingTwiceKeepsOneEntryAndOneRenderRequest) {
  MapOverlayWrap low = make(80, 0);
  MapOverlayWrap high = make(81, 0);
  m_facet->addOverlay(low);
  m_facet->addOverlay(low);
  // An empty handle is ignored; it adds no entry, no render request and no message.
  m_facet->addOverlay(MapOverlayWrap());
  EXPECT_EQ(m_facet->getOverlayCount(), 1);
  EXPECT_EQ(m_view->renderCount(kRenderReasonOverlayChanged), 1);
  EXPECT_EQ(sent77(), 1);  // layer 80 posts message 77
  m_facet->addOverlay(high);
  EXPECT_EQ(sent77(), 1);  // layer 81 does not
  // Four calls gave two requests: the repeated overlay and the empty handle asked for none.
  EXPECT_EQ(m_view->renderCount(kRenderReasonOverlayChanged), 2);
  // The overlay took the view and the facet's mutex.
  EXPECT_EQ(low->getImpl()->getMapView(), m_view.Get());
  EXPECT_EQ(low->getImpl()->getLock(), m_facet->getOverlaysMutexShared().get());
}

TEST_F(OverlaysFacetTest, WidgetOverlaysGetTheCallbacksEveryTimeTheyAreAdded) {
  int calls = 0;
  // The callbacks are set on the facet before any widget is added, because adding is what hands
  // them to the widget.
  m_facet->widgetHosting().setWidgetCallbacks([&](int32_t, void*) { ++calls; }, [&](int32_t, void*) { ++calls; });
  MapOverlayWrap widget = m_facet->createOverlay(kMapOverlayTypeWidget, true);
  m_facet->addOverlay(widget);
  m_facet->addOverlay(widget);
  auto* impl = static_cast<MapWidgetOverlay*>(widget->getImpl());
  EXPECT_TRUE(impl->hasCallbacks());
  // The second add hands the callbacks over again, although the list still holds a single entry.
  EXPECT_EQ(impl->getCallbackSetCount(), 2);
  EXPECT_EQ(m_facet->getOverlayCount(), 1);
}

TEST_F(OverlaysFacetTest, RemovingAnOverlayNeverAddedStillClearsAndAnnounces) {
  MapOverlayWrap stray = make(10, 0);
  // Rules are kept by guid, so one can exist for an overlay that is not in the list, and removal
  // has to drop it there too.
  m_facet->getEventProcessor().addEventRule(static_cast<uint64_t>(stray->getOverlayGuid()),
                                            {0, kEventTriggerClick, 1, 1});
  overlay_test::RecordingOverlayScene scene;
  m_view->scene = &scene;
  m_facet->removeOverlay(stray);
  // The view outlives this local scene, so the pointer is reset right after the call under test.
  m_view->scene = nullptr;
  EXPECT_EQ(m_facet->getEventProcessor().getRuleCount(static_cast<uint64_t>(stray->getOverlayGuid())), 0u);
  EXPECT_EQ(scene.purgeRequests, 1);
  EXPECT_EQ(sent77(), 1);
  EXPECT_EQ(m_view->renderCount(kRenderReasonOverlayChanged), 1);
  // The store keeps every created overlay; removal does not drop it.
  EXPECT_EQ(m_facet->getStoredOverlayCount(), 1u);
}

TEST_F(OverlaysFacetTest, FindsOverlaysAndGroupMembersByGuid) {
  MapOverlayWrap plain = make(1, 0);
  MapOverlayWrap group = make(1000, 0, kMapOverlayTypeGroup);
  MapOverlayWrap member = make(2, 0);  // created, never added itself
  // The member joins the group and not the facet, yet the look-up by guid below has to return it.
  static_cast<MapGroupOverlay*>(group->getImpl())->addOverlay(member);
  m_facet->addOverlay(plain);
  m_facet->addOverlay(group);
  EXPECT_EQ(m_facet->findOverlayByGuid(plain->getOverlayGuid()), plain);
  EXPECT_EQ(m_facet->findOverlayByGuid(group->getOverlayGuid()), group);
  EXPECT_EQ(m_facet->findOverlayByGuid(member->getOverlayGuid()), member);
  EXPECT_FALSE(m_facet->findOverlayByGuid(-5));
  EXPECT_TRUE(m_facet->hasOverlayOfType(kMapOverlayTypeGroup));
  EXPECT_FALSE(m_facet->hasOverlayOfType(kMapOverlayTypeRoute));
}

TEST_F(OverlaysFacetTest, HideGroupsHideAndShowWhatNoOtherGroupHolds) {
  MapOverlayWrap a = make(1, 0);
  MapOverlayWrap b = make(2, 0);
  MapOverlayItemWrap itemA = MakeSquareItem(0, 0);
  MapOverlayItemWrap itemB = MakeSquareItem(0, 0);
  a->addItem(itemA);
  b->addItem(itemB);
  const uint64_t ga = static_cast<uint64_t>(a->getOverlayGuid());
  const uint64_t gb = static_cast<uint64_t>(b->getOverlayGuid());
  // The groups are filled before either overlay is added, so a guid may be registered ahead of its
  // overlay. Group 7 holds both overlays and group 8 only b, which puts b in two groups.
  m_facet->hideGroups().addHideGroupOverlays(7, {ga, gb});
  m_facet->hideGroups().addHideGroupOverlays(8, {gb});
  // Overlays of an enabled group are hidden as they are added.
  m_facet->addOverlay(a);
  m_facet->addOverlay(b);
  // Hiding an overlay shows on its items: their display flag turns false.
  EXPECT_FALSE(itemA->isItemDisplay());
  EXPECT_FALSE(itemB->isItemDisplay());
  OverlayHideGroupEntry entry;
  ASSERT_TRUE(m_facet->hideGroups().getHideGroupEntry(gb, entry));
  EXPECT_TRUE(entry.enabled);

  // Deleting group 7 shows a again; b stays hidden under group 8.
  m_facet->hideGroups().removeHideGroupOverlay(7, 0xFFFFFFFFull);
  // The guid 0xFFFFFFFF in the call above drops the whole group. A member's own guid, as used for
  // group 8 at the end, drops that member alone.
  EXPECT_FALSE(m_facet->hideGroups().hasHideGroup(7));
  EXPECT_TRUE(itemA->isItemDisplay());
  EXPECT_FALSE(itemB->isItemDisplay());
  EXPECT_FALSE(m_facet->hideGroups().isOverlayHidden(ga));
  EXPECT_TRUE(m_facet->hideGroups().isOverlayHidden(gb));
  // With group 7 gone no group holds a any more, so there is no entry to fill and the call answers
  // false.
  EXPECT_FALSE(m_facet->hideGroups().getHideGroupEntry(ga, entry));

  // Disabling the last group that holds b shows it again; enabling it
  // again changes nothing until b is added anew.
  m_facet->hideGroups().setHideGroupEnabled(8, false);
  EXPECT_TRUE(itemB->isItemDisplay());
  EXPECT_FALSE(m_facet->hideGroups().isOverlayHidden(gb));
  m_facet->hideGroups().setHideGroupEnabled(8, true);
  // isOverlayHidden answers from the groups alone, so it can be true while the items of b are
  // still displayed.
  EXPECT_TRUE(m_facet->hideGroups().isOverlayHidden(gb));

  // Removing one guid from a group only drops it from the set.
  m_facet->hideGroups().removeHideGroupOverlay(8, gb);
  // The group stays although its last member has left; only deleting it as a whole makes
  // hasHideGroup answer false.
  EXPECT_TRUE(m_facet->hideGroups().hasHideGroup(8));
  EXPECT_FALSE(m_facet->hideGroups().isOverlayHidden(gb));
}

TEST_F(OverlaysFacetTest, ThemeChangesReachTheItemsOnlyWhenTheyDiffer) {
  // Counts the theme calls and keeps the last arguments as one string, for example night:2. The
  // inherited constructors let the proxy template build it from a priority and a lock flag.
  class ThemedItem : public overlay_test::SquareItem {
   public:
    using SquareItem::SquareItem;
    void updateTheme(const std::string& theme, int32_t mode) override {
      ++updates;
      last = theme + ":" + std::to_string(mode);
    }
    int updates = 0;
    std::string last;
  };
  auto item = vitrel::MakeSmart<MapOverlayItemProxyOf<ThemedItem>>(0, true);
  MapOverlayWrap overlay = make(1, 0);
  overlay->addItem(item);
  m_facet->addOverlay(overlay);
  m_facet->updateOverlaysTheme("night", 2);
  EXPECT_EQ(item->impl()->updates, 1);
  EXPECT_EQ(item->impl()->last, "night:2");
  m_facet->updateOverlaysTheme("night", 2);  // the view has it already
  // Still 1: a theme whose name and mode both match the current ones does not reach the items.
  EXPECT_EQ(item->impl()->updates, 1);
  std::string theme;
  int32_t mode = 0;
  m_view->getCurrentTheme(&theme, &mode);
  EXPECT_EQ(theme, "night");
  EXPECT_EQ(mode, 2);
}

TEST_F(OverlaysFacetTest, AfterShutdownNothingIsCreatedOrAdded) {
  // Made before the shutdown, so the handle itself is valid and what gets refused later is the
  // add.
  MapOverlayWrap early = make(1, 0);
  m_facet->shutdownOverlays();
  EXPECT_FALSE(m_facet->createOverlay(kMapOverlayTypeDefault, true));
  EXPECT_FALSE(m_facet->createOverlayItem(kMapOverlayItemTypePoint, 0, true));
  m_facet->addOverlay(early);
  EXPECT_EQ(m_facet->getOverlayCount(), 0);
}

TEST_F(OverlaysFacetTest, UnknownTypesGiveEmptyHandlesThatAreNotStored) {
  EXPECT_FALSE(m_facet->createOverlay(-1, true));
  EXPECT_FALSE(m_facet->createOverlay(kMapOverlayTypeLast + 1, true));
  EXPECT_FALSE(m_facet->createOverlayItem(0x3, 0, true));  // not one kind's bit
  EXPECT_FALSE(m_facet->createOverlayItem(0x4, 0, true));  // a bit no kind has
  // The empty handles of the two failed createOverlay calls must not count as stored overlays.
  EXPECT_EQ(m_facet->getStoredOverlayCount(), 0u);
  MapOverlayItemWrap point = m_facet->createOverlayItem(kMapOverlayItemTypePoint, 4, false);
  ASSERT_TRUE(point);
  EXPECT_EQ(point->getItemType(), kMapOverlayItemTypePoint);
  EXPECT_EQ(point->getItemCode(), 4);
}

TEST_F(OverlaysFacetTest, TheFocusOverlayIsCreatedOnceAndKeptInPlace) {
  MapOverlayWrap a = make(100, 0);
  MapOverlayWrap b = make(300, 0);
  m_facet->addOverlay(a);
  m_facet->addOverlay(b);
  // Called twice on purpose: the count of 3 below, two added overlays and one own, shows that the
  // second call lists no further overlay.
  m_facet->ensureOwnOverlay();
  m_facet->ensureOwnOverlay();
  MapOverlayWrap focus = m_facet->getOwnOverlay();
  ASSERT_TRUE(focus);
  EXPECT_EQ(focus->getType(), kMapOverlayTypeBase);  // the store overlay answers 28
  EXPECT_EQ(m_facet->getOverlayCount(), 3);
  EXPECT_EQ(m_facet->getOverlayAt(2), focus);  // default priority 1000
  // Layer 200 lies between 100 and 300, so the own overlay moves from index 2 to index 1.
  m_facet->insertOwnOverlaySorted(200, 0);
  EXPECT_EQ(m_facet->getOverlayAt(1), focus);
  int32_t layer = 0, sub = 0;
  m_facet->getOwnOverlayPriority(layer, sub);
  EXPECT_EQ(std::make_pair(layer, sub), std::make_pair(200, 0));
  // The facet has given its own overlay a list of overlays to walk; without a list that kind lays
  // nothing out.
  EXPECT_EQ(static_cast<MapStoreOverlay*>(focus->getImpl())->getOverlayArray() != nullptr, true);
}

TEST_F(OverlaysFacetTest, RemovingAListenerClearsItFromEveryItem) {
  overlay_test::RecordingListener listener, other;
  MapOverlayWrap overlay = make(1, 0);
  MapOverlayItemWrap mine = MakeSquareItem(0, 0);
  MapOverlayItemWrap theirs = MakeSquareItem(0, 0);
  overlay->addItem(mine);
  overlay->addItem(theirs);
  OverlayItemListenerParam p;
  p.listener = &listener;
  mine->setItemListener(p);
  p.listener = &other;
  theirs->setItemListener(p);
  m_facet->addOverlay(overlay);
  // Removal goes by the listener's address, so a neighbour in the same overlay with another
  // listener keeps it.
  m_facet->removeItemListener(&listener);
  EXPECT_EQ(mine->Listeners().getItemListener(), nullptr);
  EXPECT_EQ(theirs->Listeners().getItemListener(), &other);
}

TEST_F(OverlaysFacetTest, ReleasingDetachesAndClearsEveryCreatedOverlay) {
  MapOverlayWrap kept = make(1, 0);
  MapOverlayItemWrap item = MakeSquareItem(0, 0);
  kept->addItem(item);
  m_facet->addOverlay(kept);
  // The handle kept here holds the overlay alive through the release, so its emptied state can be
  // checked afterwards.
  m_facet->releaseOverlays();
  EXPECT_EQ(m_facet->getOverlayCount(), 0);
  EXPECT_EQ(kept->getItemCount(), 0);
  EXPECT_EQ(kept->getImpl()->getMapView(), nullptr);
  // The overlay keeps the facet's mutex (a shared reference): the host may
  // still call it, and those calls must not run unlocked.
  EXPECT_NE(kept->getImpl()->getMutexShared(), nullptr);
  // The item's link to its overlay ends as well, so an item handle held outside has no owner left.
  EXPECT_FALSE(item->getOwner());
}

int64_t g_exposureNowMs = 0;
// The clock reads a global, so the test moves time by assignment and never has to sleep.
int64_t ExposureNow() { return g_exposureNowMs; }

TEST_F(OverlaysFacetTest, TheViewsExposureChannelLivesWithTheFacet) {
  OverlayExposureTracker* channel = m_facet->getExposureTracker();
  ASSERT_NE(channel, nullptr);
  // The channel is registered under the view, so code that knows only the view can find it.
  EXPECT_EQ(BehaviourTracker::FindOverlayChannel(m_view.Get()), channel);

  // An item of the view drawn past the threshold reports into it; a full
  // channel refuses the record and the item reports again next frame.
  ItemExposureSettings::SetClock(&ExposureNow);
  ItemExposureSettings::SetEnabled(true);
  ItemExposureSettings::SetThresholdMs(300);
  MapOverlayWrap overlay = make(1, 0);
  MapOverlayItemWrap item = MakeSquareItem(0, 0);
  overlay->addItem(item);
  m_facet->addOverlay(overlay);
  g_exposureNowMs = 0;
  item->getImpl()->Exposure().updateExposureAt(1, m_view.Get());
  // 400 ms after the first call at 0 is past the threshold of 300, so the next call queues one
  // record and marks the item as reported.
  g_exposureNowMs = 400;
  item->getImpl()->Exposure().updateExposureAt(2, m_view.Get());
  EXPECT_EQ(channel->getPendingCount(), 1u);
  EXPECT_TRUE(item->getImpl()->Exposure().getExposureState()->reported);
  // addRecord answers false once the channel is full, which ends the loop.
  while (channel->addRecord(std::make_unique<OverlayExposureRecord>())) {
  }
  // Without the reset the item would still count as reported from the first part, and the refusal
  // could not be seen.
  item->getImpl()->Exposure().getExposureState()->reset();
  item->getImpl()->Exposure().updateExposureAt(5, m_view.Get());
  // Again 400 ms pass, from 400 to 800, but the full channel refuses the record, so the item has
  // to stay unreported to try again.
  g_exposureNowMs = 800;
  item->getImpl()->Exposure().updateExposureAt(6, m_view.Get());
  EXPECT_FALSE(item->getImpl()->Exposure().getExposureState()->reported);
  ItemExposureSettings::SetEnabled(false);
  ItemExposureSettings::SetClock(nullptr);

  // A channel registered by someone else stays when the facet goes; ours
  // leaves with it.
  IMapView* view = m_view.Get();
  OverlayExposureTracker other;
  // Takes the place of the facet's own channel under the same view.
  BehaviourTracker::RegisterOverlayChannel(view, &other);
  m_facet->releaseOverlays();
  m_facet = nullptr;
  m_view = nullptr;
  // The test has given up its handles to the facet and the view; the raw pointer serves only as a
  // look-up key and is not dereferenced.
  EXPECT_EQ(BehaviourTracker::FindOverlayChannel(view), &other);
  // The other channel is a local object, so its registration is withdrawn before it goes out of
  // scope.
  BehaviourTracker::RegisterOverlayChannel(view, nullptr);
  auto second = vitrel::MakeSmart<CountingMapView>(10);
  second->createFacets();
  IMapView* secondView = second.Get();
  EXPECT_NE(BehaviourTracker::FindOverlayChannel(secondView), nullptr);
  // Dropping the view is enough: its facet goes with it and takes the channel's registration out.
  second = nullptr;
  EXPECT_EQ(BehaviourTracker::FindOverlayChannel(secondView), nullptr);
}

}  // namespace
}  // namespace veld
