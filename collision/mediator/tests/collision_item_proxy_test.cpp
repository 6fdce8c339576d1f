/*
 * Checks how an overlay's items become collision items and how results travel back. A fake overlay
 * supplies the items, the proxy under test compares them with what it has registered, and a
 * recording mediator keeps the batches it is sent, so the assertions read those batches by call
 * index. The definition belongs to the test and carries state from one update to the next (its
 * computed priority and whether the overlay took part), which is why a test reuses one definition
 * across its calls. The mediator has to outlive the proxy, because the proxy's destructor still
 * sends removals.
 */
#include "collision/mediator/collision_item_proxy.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include <algorithm>

#include "collision/mediator/collision_mediator_constants.h"
#include "collision/mediator/tests/mediator_test_support.h"

namespace veld {
namespace {

using collision::ICollisionItemPtr;
using collision::MapCollisionItem;
using testing::FakeOverlay;
using testing::FakeOverlayItem;
using testing::RecordingMediator;
using testing::resultFor;

// Group and layer differ, so an identity with the two swapped fails the checks that read both.
constexpr uint32_t kGroup = 41;
constexpr uint32_t kLayer = 7;

OverlayCollisionDefinition makeDefinition() {
  OverlayCollisionDefinition d;
  d.layer.groupId = kGroup;
  d.layer.layerId = kLayer;
  return d;
}

FakeOverlayItem item(int32_t id) {
  FakeOverlayItem i;
  i.id = id;
  return i;
}

// Sorted, so the tests fix which ids a batch holds but not their order. A call index past the
// recorded batches throws from at(), hence the size assertions ahead of most uses.
std::vector<uint64_t> addedIds(const RecordingMediator& m, size_t call) {
  std::vector<uint64_t> ids;
  for (const ICollisionItemPtr& i : m.added.at(call)) ids.push_back(i->getIdentity().itemId);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<uint64_t> removedIds(const RecordingMediator& m, size_t call) {
  std::vector<uint64_t> ids;
  for (const collision::MapCollisionIdentity& i : m.removed.at(call)) ids.push_back(i.itemId);
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(CollisionItemProxyTest, PriorityFromTheOverlayCollisionLevel) {
  struct Case {
    bool hasLevel;
    int32_t level;
    float priority;
  };
  // The rows fit 299 + level below 120 and 290 + level from 120 on: 119 gives 418, while 120 drops
  // back to 410, the same as having no level. The step at 120 is deliberate in the table, so the
  // priority does not rise evenly with the level.
  const Case cases[] = {{false, 0, 410.0f}, {true, 120, 410.0f}, {true, 119, 418.0f},
                        {true, 90, 389.0f}, {true, 130, 420.0f}, {true, 0, 299.0f}};
  RecordingMediator m;
  CollisionItemProxy proxy(&m);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    FakeOverlay overlay;
    overlay.hasLevel = c.hasLevel;
    overlay.level = c.level;
    overlay.secondary = 5;
    // Start values that no row expects. With hasLevel false the fake leaves its outputs untouched,
    // so the 410 and the 0 must come from the proxy itself.
    float p = 0.0f;
    int32_t s = -1;
    proxy.definitionPriority(overlay, p, s);
    EXPECT_FLOAT_EQ(c.priority, p);
    EXPECT_EQ(c.hasLevel ? 5 : 0, s);
  }
}

TEST(CollisionItemProxyTest, ItemsOfTypeEightGoAheadOfTheirLayer) {
  RecordingMediator m;
  CollisionItemProxy proxy(&m);
  MapCollisionItem plain(kCollisionOverlayPointTemplate, 1);
  MapCollisionItem boosted(kCollisionOverlayPointTemplate, kCollisionBoostedItemType);
  proxy.setItemOrder(plain, 410.75f, 3);
  proxy.setItemOrder(boosted, 410.75f, 3);
  // The item's priority is an integer: 410.75 loses its fraction, and the boosted type then lies
  // 65535 above the plain one.
  EXPECT_EQ(410, plain.getPriority());
  EXPECT_EQ(410 + 65535, boosted.getPriority());

  // Priorities past int32 saturate instead of overflowing the conversion.
  proxy.setItemOrder(boosted, 3.4028235e38f, 0);
  EXPECT_EQ(INT32_MAX, boosted.getPriority());
  struct Case {
    float priority;
    int32_t expected;
  };
  // 2147483648 is 2^31, one past INT32_MAX, and converting it, or NaN, with a bare cast is
  // undefined in C++. 2147483520 is the largest float below 2^31 and must pass through exactly.
  // -7.9 gives -7, so the conversion truncates towards zero and does not floor.
  for (const Case& c : {Case{2147483648.0f, INT32_MAX}, Case{-3.0e38f, INT32_MIN}, Case{NAN, 0}, Case{-7.9f, -7},
                        Case{2147483520.0f, 2147483520}}) {
    EXPECT_EQ(c.expected, CollisionItemProxy::toItemPriority(c.priority)) << c.priority;
  }
}

// The overlay-point proxy over a fake overlay: the first update registers
// the taking items, an unchanged one does nothing, changes re-create and
// removals unregister.
TEST(CollisionItemProxyTest, UpdatesKeepTheRegisteredItemsInStepWithTheOverlay) {
  RecordingMediator m;
  FakeOverlay overlay;
  overlay.hasLevel = true;
  overlay.level = 100;
  overlay.secondary = 500;
  overlay.items = {item(1), item(2), item(3)};
  // Item 2 stays in the overlay but opts out, so just 1 and 3 are expected below.
  overlay.items[1].takesPart = false;
  OverlayCollisionDefinition d = makeDefinition();
  {
    // The inner scope ends the proxy before the mediator, so the removal sent by its destructor
    // can be checked afterwards.
    OverlayPointCollisionItemProxy proxy(&m);
    std::vector<int32_t> touched;
    proxy.fillCollisionItem(overlay, d, touched, 16.0f);
    // p + s / 1000, re-added once.
    EXPECT_FLOAT_EQ(399.5f, d.layer.priority);
    ASSERT_EQ(1u, m.layerDefinitions.size());
    EXPECT_FLOAT_EQ(399.5f, m.layerDefinitions[0].priority);
    ASSERT_EQ(1u, m.added.size());
    EXPECT_EQ((std::vector<uint64_t>{1, 3}), addedIds(m, 0));
    // The layer keeps the fraction, the item does not: 399.5 becomes 399.
    EXPECT_EQ(399, m.added[0][0]->getPriority());
    EXPECT_EQ((std::vector<int32_t>{1, 3}), touched);
    EXPECT_EQ((std::vector<uint32_t>{kGroup}), m.dirtyGroups);
    EXPECT_TRUE(m.removed.empty());

    // Unchanged: nothing sent, nothing dirty.
    touched.clear();
    proxy.fillCollisionItem(overlay, d, touched, 16.0f);
    EXPECT_EQ(1u, m.layerDefinitions.size());
    EXPECT_EQ(1u, m.added.size());
    EXPECT_TRUE(m.removed.empty());
    EXPECT_EQ(1u, m.dirtyGroups.size());
    EXPECT_TRUE(touched.empty());

    // Item 3 changed, item 1 went: 3 is re-created and 1 removed.
    overlay.items.erase(overlay.items.begin());
    // After the erase the overlay holds items 2 and 3, so index 1 is item 3.
    overlay.items[1].changed = true;
    proxy.fillCollisionItem(overlay, d, touched, 16.0f);
    ASSERT_EQ(2u, m.added.size());
    EXPECT_EQ((std::vector<uint64_t>{3}), addedIds(m, 1));
    ASSERT_EQ(1u, m.removed.size());
    EXPECT_EQ((std::vector<uint64_t>{1}), removedIds(m, 0));
    // A removal carries the full identity, since an item id is qualified by its group and layer.
    EXPECT_EQ(kGroup, m.removed[0][0].groupId);
    EXPECT_EQ(kLayer, m.removed[0][0].layerId);
    // This update both added and removed, yet the group was marked dirty just once more.
    EXPECT_EQ(2u, m.dirtyGroups.size());

    // Only removals.
    overlay.items.clear();
    proxy.fillCollisionItem(overlay, d, touched, 16.0f);
    EXPECT_EQ(2u, m.added.size());
    ASSERT_EQ(2u, m.removed.size());
    EXPECT_EQ((std::vector<uint64_t>{3}), removedIds(m, 1));
    EXPECT_EQ(3u, m.dirtyGroups.size());
    // Removing items one by one leaves the group and layer entries in place with nothing in them,
    // unlike the case where the whole overlay leaves.
    EXPECT_TRUE(proxy.registeredItems().at(kGroup).at(kLayer).empty());

    // Registers one more item so that the destructor has something to remove.
    overlay.items = {item(8)};
    proxy.fillCollisionItem(overlay, d, touched, 16.0f);
  }
  // The proxy went: its last item is removed.
  ASSERT_EQ(3u, m.removed.size());
  EXPECT_EQ((std::vector<uint64_t>{8}), removedIds(m, 2));
}

TEST(CollisionItemProxyTest, IdRestrictionSkipsOtherItems) {
  RecordingMediator m;
  FakeOverlay overlay;
  overlay.items = {item(1), item(2), item(3)};
  OverlayCollisionDefinition d = makeDefinition();
  // Id 9 is not in the overlay and has no effect. Items 1 and 3 take part but are not listed, so
  // they are skipped.
  d.idRestriction = {2, 9};
  OverlayPointCollisionItemProxy proxy(&m);
  std::vector<int32_t> touched;
  proxy.fillCollisionItem(overlay, d, touched, 16.0f);
  ASSERT_EQ(1u, m.added.size());
  EXPECT_EQ((std::vector<uint64_t>{2}), addedIds(m, 0));
}

// An overlay that stops taking part loses its items, unless its definition
// mode is 32 or 128; a change of the answer recomputes the priority.
TEST(CollisionItemProxyTest, OverlayLeavingCollisionLosesItsItemsUnlessTheModeKeepsThem) {
  struct Case {
    int32_t mode;
    bool keeps;
  };
  for (const Case& c : {Case{0, false}, Case{32, true}, Case{128, true}, Case{64, false}}) {
    SCOPED_TRACE(c.mode);
    RecordingMediator m;
    FakeOverlay overlay;
    overlay.items = {item(1), item(2)};
    OverlayCollisionDefinition d = makeDefinition();
    d.mode = c.mode;
    OverlayPointCollisionItemProxy proxy(&m);
    std::vector<int32_t> touched;
    proxy.fillCollisionItem(overlay, d, touched, 16.0f);
    ASSERT_EQ(1u, m.layerDefinitions.size());

    overlay.takesPart = false;
    proxy.fillCollisionItem(overlay, d, touched, 16.0f);
    // The second definition is sent because the overlay's answer changed. Had takesPart stayed
    // true, the update would have sent nothing, as in the test of unchanged overlays.
    EXPECT_EQ(2u, m.layerDefinitions.size());
    // The definition remembers the last answer, which is what the next update compares with.
    EXPECT_EQ(0, d.takesPart);
    if (c.keeps) {
      EXPECT_TRUE(m.removed.empty());
      // Both items stay registered although the overlay no longer takes part.
      EXPECT_EQ(2u, proxy.registeredItems().at(kGroup).at(kLayer).size());
    } else {
      ASSERT_EQ(1u, m.removed.size());
      EXPECT_EQ((std::vector<uint64_t>{1, 2}), removedIds(m, 0));
      // The group entry itself goes here, not just the items below it.
      EXPECT_TRUE(proxy.registeredItems().empty());
      EXPECT_EQ(2u, m.dirtyGroups.size());
    }
  }
}

// The base proxy creates nothing, so there is no batch and no touched id, yet it can still pass
// results on to the overlay.
TEST(CollisionItemProxyTest, BaseProxyMakesNoItemsAndAppliesVisibility) {
  RecordingMediator m;
  FakeOverlay overlay;
  overlay.items = {item(1)};
  OverlayCollisionDefinition d = makeDefinition();
  CollisionItemProxy proxy(&m);
  std::vector<int32_t> touched;
  proxy.fillCollisionItem(overlay, d, touched, 16.0f);
  EXPECT_TRUE(m.added.empty());
  EXPECT_TRUE(touched.empty());

  // The second id has 5 in its upper 32 bits. The overlay is keyed by the lower 32 bits, so the
  // result must arrive at item 2.
  proxy.applyResults(overlay, {resultFor(1, false), resultFor((5ull << 32) | 2, true)});
  EXPECT_FALSE(overlay.visibility.at(1));
  EXPECT_TRUE(overlay.visibility.at(2));
  // The base proxy reports visibility alone; the whole result goes out through the overlay-point
  // proxy.
  EXPECT_TRUE(overlay.wholeResults.empty());
}

TEST(CollisionItemProxyTest, OverlayPointItems) {
  RecordingMediator m;
  FakeOverlay overlay;
  overlay.items = {item(4), item(5)};
  overlay.items[0].slots = 2;
  // An invisible item still gets a collision item, but with its template data disabled.
  overlay.items[1].visible = false;
  overlay.items[1].slots = 1;
  OverlayCollisionDefinition d = makeDefinition();
  d.rectMode = kCollisionRectModeMarkSlots;
  OverlayPointCollisionItemProxy proxy(&m);

  bool changed = false;
  ICollisionItemPtr a = proxy.createCollisionItem(overlay, 0, d, 4, changed);
  ASSERT_TRUE(a);
  EXPECT_TRUE(changed);
  EXPECT_EQ(kCollisionOverlayPointTemplate, a->getTemplateType());
  EXPECT_EQ(kCollisionOverlayPointItemType, a->getItemType());
  // The identity joins the definition's group and layer with the id passed in, plus the fixed
  // words -1 and 0.
  const collision::MapCollisionIdentity id = a->getIdentity();
  EXPECT_EQ(kGroup, id.groupId);
  EXPECT_EQ(kLayer, id.layerId);
  EXPECT_EQ(4u, id.itemId);
  EXPECT_EQ(-1, id.keyWord);
  EXPECT_EQ(0u, id.flagWord);
  EXPECT_TRUE(a->getTemplateData()->enabled);
  // Two parts, as the fake sized the list from slots; the proxy then marks them because of the
  // rectangle mode.
  const collision::MapCollisionCandidateList* slots = a->getCandidateList(true);
  ASSERT_EQ(2u, slots->size());
  for (const collision::MapCollisionCandidatePart& s : *slots) EXPECT_EQ(1, s.byte);

  ICollisionItemPtr b = proxy.createCollisionItem(overlay, 1, d, 5, changed);
  EXPECT_FALSE(b->getTemplateData()->enabled);

  // Without rectangle mode 1 the slots stay unmarked.
  d.rectMode = 0;
  ICollisionItemPtr c = proxy.createCollisionItem(overlay, 0, d, 4, changed);
  EXPECT_EQ(0, (*c->getCandidateList(true))[0].byte);

  // An item that cannot fill reports no change.
  overlay.items[0].fills = false;
  proxy.createCollisionItem(overlay, 0, d, 4, changed);
  EXPECT_FALSE(changed);

  // The third argument is the state. The overlay stores it from the whole result, which shows that
  // this proxy does not reduce a result to its visibility.
  proxy.applyResults(overlay, {resultFor(4, true, 4)});
  EXPECT_EQ(4, overlay.wholeResults.at(4));
}

}  // namespace
}  // namespace veld
