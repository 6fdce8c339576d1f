// The group overlay: member order, mixed item sorting with its over-100
// warning, visibility, hits and removal.
#include "overlay/core/map_group_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/overlay_kinds_test_support.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

using kinds_test::KindsTestView;
using kinds_test::LayoutLog;
using kinds_test::LoggedItem;
using kinds_test::MakeLogged;

// A fragment that the captured log is searched for; the limit and the current item count are
// matched by a separate string in the over-100 test.
constexpr char kWarning[] = "exceeded the maximum number of items";

// Gives each test an empty group attached to view_. Overlays made by member() are also kept in
// members_, so they can be cleaned up whether or not they are still in the group, and their items
// write to log_ when laid out.
class GroupOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    groupHandle_ = CreateOverlayByType(kMapOverlayTypeGroup, true);
    groupHandle_->setMapView(&view_);
    // Borrowed from groupHandle_, which keeps the group alive. The cast relies on the overlay
    // having been created with the group type.
    group_ = static_cast<MapGroupOverlayProxy*>(groupHandle_.Get());
  }
  void TearDown() override {
    // Members leave the group first, then each is emptied and detached, and the group lets go of
    // the view last. Clearing the items matters because they hold a pointer to log_, which is
    // destroyed before members_.
    group_->impl()->removeAllOverlays();
    for (auto& member : members_) {
      member->clearAll();
      member->setMapView(nullptr);
    }
    groupHandle_->setMapView(nullptr);
  }
  // A generic member with priority (layer, sub) and items of the given
  // priorities, named "<name><priority>".
  MapOverlayWrap member(int32_t layer, int32_t sub, const std::string& name = "",
                        const std::vector<int32_t>& priorities = {}) {
    MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeBase, true);
    overlay->setOverlayPriority(layer, sub);
    // The number serves as both name suffix and priority: name "a" with {3, 1} adds "a3" and then
    // "a1".
    for (int32_t p : priorities) overlay->addItem(MakeLogged<LoggedItem>(&log_, name + std::to_string(p), p));
    // Kept in creation order, so members_[i] names the same overlay however the group orders its
    // own list.
    members_.push_back(overlay);
    return overlay;
  }
  std::vector<std::pair<int32_t, int32_t>> memberPriorities() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < group_->getOverlayCount(); ++i) {
      int32_t layer = 0, sub = 0;
      group_->getOverlayAt(i)->getOverlayPriority(layer, sub);
      out.emplace_back(layer, sub);
    }
    return out;
  }

  // Declared first and so destroyed last, after the overlays that were given its address.
  KindsTestView view_;
  MapOverlayWrap groupHandle_;
  MapGroupOverlayProxy* group_ = nullptr;
  std::vector<MapOverlayWrap> members_;
  LayoutLog log_;
  vitrel::LayoutParameter layout_;
};

TEST_F(GroupOverlayTest, MembersAreKeptInPriorityOrderUnlessMixed) {
  using Pairs = std::vector<std::pair<int32_t, int32_t>>;
  // The list is built left to right, so members_ holds (60,5), (20,9), (60,1). The group compares
  // the layer first and the sub-priority second: 20 comes before 60, and within layer 60, 1 comes
  // before 5.
  for (auto& m : {member(60, 5), member(20, 9), member(60, 1)}) group_->addOverlay(m);
  EXPECT_EQ(memberPriorities(), (Pairs{{20, 9}, {60, 1}, {60, 5}}));
  // Adding a member twice is ignored; a member shares the group's view.
  group_->addOverlay(members_[0]);
  EXPECT_EQ(group_->getOverlayCount(), 3);
  EXPECT_EQ(members_[0]->getImpl()->getMapView(), &view_);

  group_->removeAllOverlays();
  group_->setMixedSort(true);
  // The handles in members_ outlive the removal, so the same overlays can be added again. With
  // mixed sort on, each goes to the end, giving the order of the calls.
  for (auto& m : members_) group_->addOverlay(m);
  EXPECT_EQ(memberPriorities(), (Pairs{{60, 5}, {20, 9}, {60, 1}}));
  // Re-sorting restores priority order; equal pairs keep their order.
  MapOverlayWrap equal = member(20, 9);
  // Goes in behind (60,1), as the list is still in adding order. The sort then moves both (20,9)
  // members to the front, with members_[1] still ahead of this one.
  group_->addOverlay(equal);
  group_->impl()->sortItems();
  EXPECT_EQ(memberPriorities(), (Pairs{{20, 9}, {20, 9}, {60, 1}, {60, 5}}));
  // The priorities of the two members are identical, so the handles are compared to show which
  // came first.
  EXPECT_EQ(group_->getOverlayAt(0), members_[1]);
  EXPECT_EQ(group_->getOverlayAt(1), equal);
  // With four members the valid indexes are 0 to 3; an index past either end gives an empty
  // handle.
  EXPECT_FALSE(group_->getOverlayAt(4));
  EXPECT_FALSE(group_->getOverlayAt(-1));
}

TEST_F(GroupOverlayTest, MixedSortLaysOutTheItemsOfAllMembersByPriority) {
  group_->setMixedSort(true);
  group_->addOverlay(member(10, 0, "a", {3, 1}));
  // The lower layer would put this member first in a sorted group. Mixed sort keeps it second,
  // which is why "a1" is expected before "b1" although both have priority 1.
  group_->addOverlay(member(5, 0, "b", {2, 1}));
  groupHandle_->getImpl()->Layout(&layout_);
  // Equal priorities keep member order, then item order.
  EXPECT_EQ(log_, (LayoutLog{"a1", "b1", "b2", "a3"}));

  // Without mixed sort the members lay out one after the other, in the
  // order they hold (switching the mode does not re-sort them), and the
  // group draws none of its own items.
  log_.clear();
  // Logs as "own", so its absence from the expected order below shows that the group skipped it.
  MapOverlayItemWrap own = MakeLogged<LoggedItem>(&log_, "own", 0);
  ASSERT_TRUE(groupHandle_->addItem(own));
  group_->setMixedSort(false);
  groupHandle_->getImpl()->Layout(&layout_);
  // Within a member the items still go by priority: "a1" precedes "a3" although 3 was added first.
  EXPECT_EQ(log_, (LayoutLog{"a1", "a3", "b1", "b2"}));
  // TearDown clears the members but not the group's own items, so the item pointing to log_ is
  // dropped here.
  groupHandle_->clearAll();
}

TEST_F(GroupOverlayTest, TheFocusPassTakesOnlyFocusedItems) {
  group_->setMixedSort(true);
  MapOverlayWrap a = member(10, 0, "a", {3, 1});
  group_->addOverlay(a);
  MapOverlayItemWrap focused;
  // Looked up by code because the item's index depends on how the member orders its items, not on
  // the order they were added.
  for (int32_t i = 0; i < a->getItemCount(); ++i)
    if (a->getItem(i)->getItemCode() == 3) focused = a->getItem(i);
  ASSERT_TRUE(focused);
  a->setFocus(focused);
  groupHandle_->getImpl()->Layout(&layout_);
  // The normal pass leaves the focused "a3" out, so the two passes together lay out each item
  // once.
  EXPECT_EQ(log_, (LayoutLog{"a1"}));
  // The focus pass lays the focused item out, though the generic member's
  // by-index step would skip it.
  log_.clear();
  group_->impl()->layoutFocusedItem(&layout_);
  EXPECT_EQ(log_, (LayoutLog{"a3"}));
}

TEST_F(GroupOverlayTest, MoreThan100ItemsWarnOncePerLayoutAndAreAllLaidOut) {
  maptest::MapLogCapture capture(true);
  group_->setMixedSort(true);
  // Exactly at the limit: 100 items give no warning, and the one added later makes 101 and does.
  std::vector<int32_t> priorities(100, 1);
  MapOverlayWrap first = member(10, 0, "x", priorities);
  group_->addOverlay(first);
  groupHandle_->getImpl()->Layout(&layout_);
  EXPECT_EQ(log_.size(), 100u);
  EXPECT_EQ(capture.Count(kWarning), 0);

  // Added last and in a higher layer, but its item priority 0 is below the 1 of the others, so
  // "y0" must come first among the 101.
  group_->addOverlay(member(20, 0, "y", {0}));
  log_.clear();
  groupHandle_->getImpl()->Layout(&layout_);
  EXPECT_EQ(log_.size(), 101u);
  EXPECT_EQ(log_.front(), "y0");
  EXPECT_EQ(capture.Count(kWarning), 1);
  EXPECT_EQ(capture.Count("map/overlay.mixsort.group: "), 1);
  EXPECT_EQ(capture.Count("maxItems:100, curItems:101"), 1);
  // The log is not cleared before this pass, so it grows from 101 to 202 entries, and the warning
  // count rises to 2 because each layout over the limit warns again.
  groupHandle_->getImpl()->Layout(&layout_);
  EXPECT_EQ(capture.Count(kWarning), 2);
  EXPECT_EQ(log_.size(), 202u);
}

TEST_F(GroupOverlayTest, AHiddenGroupLaysOutNothingAndAnswersNoHits) {
  group_->setMixedSort(true);
  MapOverlayWrap a = member(10, 0, "a", {1});
  group_->addOverlay(a);
  MapOverlayWrap squares = member(20, 0);
  squares->addItem(overlay_test::MakeSquareItem(100, 100));
  group_->addOverlay(squares);
  std::vector<OverlayFocusInfo> hits;
  // Shows that the point is hit while the group is visible, so the miss further down comes from
  // hiding it.
  EXPECT_TRUE(groupHandle_->hitTest(kMapOverlayTypeBase, 100, 100, 5, hits));
  EXPECT_EQ(hits.size(), 1u);

  groupHandle_->setVisible(false);
  EXPECT_FALSE(a->isVisible());
  EXPECT_FALSE(squares->isVisible());
  // Even when a member shows itself again.
  squares->setVisible(true);
  hits.clear();
  EXPECT_FALSE(groupHandle_->hitTest(kMapOverlayTypeBase, 100, 100, 5, hits));
  EXPECT_TRUE(hits.empty());
  groupHandle_->getImpl()->Layout(&layout_);
  group_->impl()->layoutFocusedItem(&layout_);
  // No layout ran before the group was hidden, so an empty log covers both the normal and the
  // focus pass.
  EXPECT_TRUE(log_.empty());
}

TEST_F(GroupOverlayTest, HitsComeFromTheTopMemberFirstAndOnlyOfTheAskedType) {
  MapOverlayWrap low = member(10, 0);
  MapOverlayWrap high = member(20, 0);
  MapOverlayItemWrap lowItem = overlay_test::MakeSquareItem(100, 100);
  MapOverlayItemWrap highItem = overlay_test::MakeSquareItem(100, 100);
  low->addItem(lowItem);
  high->addItem(highItem);
  MapOverlayWrap point = CreateOverlayByType(kMapOverlayTypePoint, true);
  // Not made by member(), so it is registered by hand for TearDown to clear and detach.
  members_.push_back(point);
  // Added before the lower member, yet the group holds them as 10, 20. Both squares lie at the
  // same place, and hits are reported from the highest priority down.
  group_->addOverlay(high);
  group_->addOverlay(low);
  group_->addOverlay(point);
  std::vector<OverlayFocusInfo> hits;
  ASSERT_TRUE(groupHandle_->hitTest(kMapOverlayTypeBase, 100, 100, 5, hits));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].item, highItem);
  EXPECT_EQ(hits[1].item, lowItem);
  // Every hit carries the group's guid as its value.
  groupHandle_->setGuid(77);
  hits.clear();
  ASSERT_TRUE(groupHandle_->hitTest(kMapOverlayTypeBase, 100, 100, 5, hits));
  for (const OverlayFocusInfo& hit : hits) EXPECT_EQ(hit.userData, 77);

  // A nested group answers with its own members, topmost first with the
  // members of the outer group.
  MapOverlayWrap nested = CreateOverlayByType(kMapOverlayTypeGroup, true);
  members_.push_back(nested);
  nested->setOverlayPriority(30, 0);
  group_->removeOverlay(low);
  group_->addOverlay(nested);
  auto* inner = static_cast<MapGroupOverlayProxy*>(nested.Get());
  // Layer 1 is the lowest here, but it counts only inside the nested group. That group's own layer
  // 30 beats the 20 of the other member, so the inner item is hit first.
  MapOverlayWrap innerMember = member(1, 0);
  MapOverlayItemWrap innerItem = overlay_test::MakeSquareItem(100, 100);
  innerMember->addItem(innerItem);
  inner->addOverlay(innerMember);
  hits.clear();
  ASSERT_TRUE(groupHandle_->hitTest(kMapOverlayTypeBase, 100, 100, 5, hits));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].item, innerItem);
  EXPECT_EQ(hits[1].item, highItem);
  // TearDown empties the outer group alone, so the nested one has to release its member here.
  inner->removeAllOverlays();
  // An unclickable group answers nothing.
  groupHandle_->getImpl()->Attributes().setClickable(false);
  hits.clear();
  EXPECT_FALSE(groupHandle_->hitTest(kMapOverlayTypeBase, 100, 100, 5, hits));
}

TEST_F(GroupOverlayTest, RemovalClearsTheMemberOnlyWithoutMixedSort) {
  MapOverlayWrap a = member(10, 0, "a", {1, 2});
  MapOverlayWrap b = member(20, 0, "b", {1});
  group_->addOverlay(a);
  group_->addOverlay(b);
  EXPECT_EQ(group_->getOverlayById(static_cast<int32_t>(b->getOverlayGuid())), b);
  // An id that matches no member gives an empty handle.
  EXPECT_FALSE(group_->getOverlayById(-7));
  group_->removeOverlay(a);
  EXPECT_EQ(a->getItemCount(), 0);
  EXPECT_EQ(group_->getOverlayCount(), 1);

  group_->setMixedSort(true);
  // The mode at the time of removal decides: this member was added without mixed sort, but keeps
  // its one item because mixed sort is on now.
  group_->removeOverlayById(static_cast<int32_t>(b->getOverlayGuid()));
  EXPECT_EQ(group_->getOverlayCount(), 0);
  EXPECT_EQ(b->getItemCount(), 1);
  group_->removeOverlayById(static_cast<int32_t>(b->getOverlayGuid()));  // no member: nothing
}

}  // namespace
}  // namespace veld
