// The overlay collision mediator: group definitions, their view areas and
// layers, the per-key proxies that a frame update makes and drops, and the
// way results reach the proxies.
#include <gtest/gtest.h>
#include <math.h>

#include "collision/core/map_collision_proxy.h"
#include "map_modules/collision/controller/collision_point_layer.h"
#include "map_modules/collision/controller/overlay_collision_constants.h"
#include "map_modules/collision/controller/tests/overlay_collision_test_support.h"

namespace veld {
namespace overlaymediatortest {

using namespace overlaytest;

constexpr int32_t kGroup = 5;
constexpr int32_t kLayer = 100;

// The mediator is built with the address of the view, so the view is declared first: it is
// constructed before the mediator and destroyed after it.
class OverlayMediatorTest : public ::testing::Test {
 protected:
  OverlayMediatorTest() : mediator(&view) { view.facet.textures[7] = CollisionIconTexture{24, 24, 0.5f, 1.0f}; }

  // Defines the group with the given definitions and activates it.
  void define(const std::vector<OverlayCollisionDefinition>& definitions, bool active = true) {
    // These pointers lead into the caller's vector, which is a temporary in the braced calls
    // below. Tests that look up a definition afterwards therefore depend on the mediator holding
    // its own copy.
    std::vector<const OverlayCollisionDefinition*> list;
    for (const auto& d : definitions) list.push_back(&d);
    mediator.addGroupDefinitions(makeGroup(kGroup), list);
    if (active) mediator.updateGroupState(kGroup, true);
  }

  // Puts a one-item overlay into the facet under the layer id, where the next updateLevel finds
  // it. A test that clears the facet's overlays can keep the returned pointer to go on inspecting
  // the items.
  std::shared_ptr<FakePointOverlay> addPointOverlay(int32_t id, int32_t guid = 1) {
    auto overlay = std::make_shared<FakePointOverlay>();
    overlay->add(guid);
    view.facet.overlays[id] = overlay;
    return overlay;
  }

  FakeOverlayView view;
  RecordingOverlayMediator mediator;
};

TEST_F(OverlayMediatorTest, ADefinitionMakesTheGroupItsViewAreaAndItsLayer) {
  define({makeDefinition(kLayer), makeDefinition(-1)});

  EXPECT_EQ(mediator.groupCount(), 1u);
  EXPECT_EQ(mediator.layerCount(kGroup), 1u) << "a layer id of -1 is not taken";
  const CollisionViewArea* area = mediator.findViewArea(kGroup);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->id, kGroup);
  EXPECT_EQ(area->interval, 500);
  EXPECT_EQ(area->groupValue, 3);
  EXPECT_EQ(area->pairFirst, 11);
  EXPECT_EQ(area->margin, 40);
  // A new area starts dirty, so tests that watch for dirtying must first set the flag to 0.
  EXPECT_EQ(area->dirty, 1);
  ASSERT_EQ(mediator.calls.layerDefinitions.size(), 1u);
  EXPECT_EQ(mediator.calls.layerDefinitions[0].groupId, static_cast<uint32_t>(kGroup));
  EXPECT_EQ(view.facet.groupLayers[kGroup], std::vector<int32_t>{kLayer});
  EXPECT_TRUE(view.facet.activeGroups[kGroup]);
  EXPECT_NE(mediator.findDefinition(kGroup, kLayer, 0, -1), nullptr);
  // Same group and layer but a different third part: the lookup compares the whole key, not just
  // the layer id.
  EXPECT_EQ(mediator.findDefinition(kGroup, kLayer, 1, -1), nullptr);

  // The host's interval is kept in thousandths, saturated.
  const struct {
    float seconds;
    int32_t interval;
  } intervals[] = {{0.25f, 250}, {1e12f, INT32_MAX}, {-1e12f, INT32_MIN}, {NAN, 400000}};
  // The four rows define the same group again and again, so this also shows that a repeated
  // definition updates the interval of an existing area.
  for (const auto& c : intervals) {
    MapOverlayCollisionGroupDef g = makeGroup(kGroup + 1);
    g.interval = c.seconds;
    OverlayCollisionDefinition d = makeDefinition(kLayer);
    mediator.addGroupDefinitions(g, {&d});
    EXPECT_EQ(mediator.findViewArea(kGroup + 1)->interval, c.interval) << c.seconds;
  }
}

// The values 55 and 9 given to makeDefinition never show up as the stored priority: it is 0 for
// the new key, and the 321 written by hand survives the second define.
TEST_F(OverlayMediatorTest, TheSameLayerKeyAgainReplacesTheDefinitionAndKeepsItsPriority) {
  define({makeDefinition(kLayer, 0, -1, 55.0f)});
  // A new key starts from priority 0.
  ASSERT_NE(mediator.findDefinition(kGroup, kLayer, 0, -1), nullptr);
  EXPECT_FLOAT_EQ(mediator.findDefinition(kGroup, kLayer, 0, -1)->layer.priority, 0.0f);
  // findDefinition returns a pointer to the stored definition, so this write changes the
  // mediator's own state.
  mediator.findDefinition(kGroup, kLayer, 0, -1)->layer.priority = 321.0f;

  OverlayCollisionDefinition again = makeDefinition(kLayer, 0, -1, 9.0f);
  again.mode = 32;
  define({again});
  EXPECT_EQ(mediator.layerCount(kGroup), 1u);
  const OverlayCollisionDefinition* stored = mediator.findDefinition(kGroup, kLayer, 0, -1);
  ASSERT_NE(stored, nullptr);
  // The new mode proves that the rest of the definition was replaced and only the priority was
  // carried over.
  EXPECT_EQ(stored->mode, 32);
  EXPECT_FLOAT_EQ(stored->layer.priority, 321.0f);
}

TEST_F(OverlayMediatorTest, AVanishedOverlayLosesItsProxyAndItemsNextFrameAndDirtiesItsArea) {
  define({makeDefinition(kLayer)});
  addPointOverlay(kLayer, 42);
  mediator.updateLevel(14.0f);
  ASSERT_EQ(mediator.proxyCount(), 1u);
  ASSERT_EQ(mediator.calls.addedItemCount(), 1u);
  EXPECT_NE(dynamic_cast<CollisionPointLayer*>(mediator.findProxy({kGroup, kLayer, 0, -1})), nullptr);
  // Cleared by hand because the area is still dirty from its creation; otherwise the final check
  // for 1 would prove nothing.
  mediator.findViewArea(kGroup)->dirty = 0;

  // Nothing changed: no further calls, the area stays clean.
  mediator.updateLevel(14.0f);
  EXPECT_EQ(mediator.calls.added.size(), 1u);
  EXPECT_EQ(mediator.findViewArea(kGroup)->dirty, 0);

  // The pointer from addPointOverlay was not kept, so the test now holds no reference to the
  // overlay. The removal below still has to name item 42.
  view.facet.overlays.clear();
  mediator.updateLevel(14.0f);
  EXPECT_EQ(mediator.proxyCount(), 0u);
  ASSERT_EQ(mediator.calls.removed.size(), 1u);
  ASSERT_EQ(mediator.calls.removed[0].size(), 1u);
  EXPECT_EQ(mediator.calls.removed[0][0].itemId, 42u);
  EXPECT_EQ(mediator.findViewArea(kGroup)->dirty, 1);
}

TEST_F(OverlayMediatorTest, ProxiesFollowTheOverlayTypeAndInactiveGroupsAreSkipped) {
  // viewSide means that a proxy exists after one frame, askedFacet that the facet received a proxy
  // request. In the rows below exactly one of the two is true.
  struct Case {
    int32_t type;
    bool viewSide;
    bool askedFacet;
  };
  const Case cases[] = {
      {0, true, false},   // point layer
      {18, true, false},  // animated labels
      {27, true, false},  // lanes
      {1, false, true},   // the overlay model's line proxy
      {6, false, true},   // group
      {99, false, true},  // no proxy anywhere
  };
  for (const Case& c : cases) {
    // Each row gets a fresh view and mediator, so proxies and recorded requests from one type
    // cannot count towards the next.
    FakeOverlayView v;
    RecordingOverlayMediator m(&v);
    OverlayCollisionDefinition d = makeDefinition(kLayer);
    m.addGroupDefinitions(makeGroup(kGroup), {&d});
    m.updateGroupState(kGroup, true);
    auto overlay = std::make_shared<FakePointOverlay>();
    overlay->type = c.type;
    v.facet.overlays[kLayer] = overlay;
    m.updateLevel(12.0f);
    // For types 1, 6 and 99 the facet is asked but no proxy results here, so the count stays 0.
    EXPECT_EQ(m.proxyCount(), c.viewSide ? 1u : 0u) << "type " << c.type;
    EXPECT_EQ(!v.facet.proxyRequests.empty(), c.askedFacet) << "type " << c.type;
  }

  // A group that is not active gets no proxies.
  define({makeDefinition(kLayer)}, false);
  addPointOverlay(kLayer);
  mediator.updateLevel(12.0f);
  EXPECT_EQ(mediator.proxyCount(), 0u);
}

TEST_F(OverlayMediatorTest, RemovingKeysAndGroupsForgetsTheirProxiesAndTellsTheFacet) {
  define({makeDefinition(kLayer), makeDefinition(kLayer + 1)});
  addPointOverlay(kLayer);
  addPointOverlay(kLayer + 1, 2);
  mediator.updateLevel(12.0f);
  ASSERT_EQ(mediator.proxyCount(), 2u);

  // A group never defined: only the log line.
  const size_t before = mediator.calls.total();
  // The unknown group must leave both the recorded calls and the facet's list untouched, which is
  // why the total is taken just before.
  mediator.removeGroupDef(77, 0xFFFFFFFFu, 0, -1);
  EXPECT_EQ(mediator.calls.total(), before);
  EXPECT_TRUE(view.facet.removedLayers.empty());

  // Removal by key acts at once: the proxy is dropped and its item removed inside this call, with
  // no updateLevel in between.
  mediator.removeGroupDef(kGroup, kLayer, 0, -1);
  EXPECT_EQ(mediator.layerCount(kGroup), 1u);
  EXPECT_EQ(mediator.proxyCount(), 1u);
  EXPECT_EQ(mediator.calls.removedItemCount(), 1u) << "the forgotten proxy removed its item";
  ASSERT_EQ(view.facet.removedLayers.size(), 1u);

  // A layer id of 0xFFFFFFFF, the bits of -1, stands for all layers of the group. With the last
  // layer gone, the group and its view area go too.
  mediator.removeGroupDef(kGroup, 0xFFFFFFFFu, 0, -1);
  EXPECT_EQ(mediator.groupCount(), 0u);
  EXPECT_EQ(mediator.proxyCount(), 0u);
  EXPECT_EQ(mediator.findViewArea(kGroup), nullptr);
  // The recorders add up over both calls: one entry from the removal by key and one from the
  // removal of the whole group.
  EXPECT_EQ(mediator.calls.removedDefinitions.size(), 2u);
  EXPECT_EQ(mediator.calls.removedLayers.size(), 2u);
}

TEST_F(OverlayMediatorTest, ActiveLayerTestAndSharedKeysDirtyEachOther) {
  OverlayCollisionDefinition passive = makeDefinition(kLayer + 1);
  passive.layer.collisionSets = 0x1;
  define({makeDefinition(kLayer), passive});
  // A layer id of -1 asks about any layer of the group. It is true here because of kLayer alone,
  // as the passive layer fails its own test two lines on.
  EXPECT_TRUE(mediator.hasActiveLayer(kGroup, -1, 0, -1));
  EXPECT_TRUE(mediator.hasActiveLayer(kGroup, kLayer, 0, -1));
  EXPECT_FALSE(mediator.hasActiveLayer(kGroup, kLayer + 1, 0, -1));
  EXPECT_FALSE(mediator.hasActiveLayer(kGroup + 1, -1, 0, -1));

  // A second group using the same key turns dirty with the first.
  OverlayCollisionDefinition shared = makeDefinition(kLayer);
  mediator.addGroupDefinitions(makeGroup(kGroup + 1), {&shared});
  OverlayCollisionDefinition alone = makeDefinition(kLayer + 5);
  mediator.addGroupDefinitions(makeGroup(kGroup + 2), {&alone});
  // New areas start dirty, so all three are cleared to make the effect of markGroupDirty visible.
  for (int32_t g : {kGroup, kGroup + 1, kGroup + 2}) mediator.findViewArea(g)->dirty = 0;
  // Groups 5 and 6 both hold the key (100, 0, -1), so marking 5 marks 6 as well, although 6 was
  // never activated. Group 7 holds only layer 105 and stays at 0.
  mediator.markGroupDirty(kGroup);
  EXPECT_EQ(mediator.findViewArea(kGroup)->dirty, 1);
  EXPECT_EQ(mediator.findViewArea(kGroup + 1)->dirty, 1);
  EXPECT_EQ(mediator.findViewArea(kGroup + 2)->dirty, 0);
}

TEST_F(OverlayMediatorTest, ResultsReachTheProxyOfTheirKeyWithItsOverlay) {
  define({makeDefinition(kLayer)});
  auto overlay = addPointOverlay(kLayer, 42);
  // Makes the proxy that the results are looked up by; without it the hit would be skipped just
  // like the stray.
  mediator.updateLevel(12.0f);

  collision::MapCollisionResult hit;
  hit.identity.groupId = kGroup;
  hit.identity.layerId = kLayer;
  hit.identity.itemId = 42;
  hit.identity.keyWord = -1;
  hit.shown = true;
  collision::MapCollisionResult stray = hit;
  stray.identity.layerId = kLayer + 9;  // no proxy: skipped
  // The stray comes first on purpose: a result without a proxy must not stop those after it in the
  // same batch.
  mediator.doProcessCollisionResult({stray, hit}, nullptr);
  EXPECT_TRUE(overlay->items[0]->collisionVisible);
  EXPECT_EQ(overlay->items[0]->collisionVisibleCalls, 1);

  // The overlay went between the pass and its results: nothing applies.
  view.facet.overlays.clear();
  hit.shown = false;
  // No updateLevel has run since the overlay was cleared, so the proxy has not yet been dropped by
  // a frame update. The item must keep its earlier true, checked through the pointer held by the
  // test.
  mediator.doProcessCollisionResult({hit}, nullptr);
  EXPECT_TRUE(overlay->items[0]->collisionVisible);
}

// Plain counters are enough, since dispatch and checks share one thread here. One counts calls,
// the other sums the results they carried.
class CountingListener : public collision::IMapCollisionListener {
 public:
  void onCollisionResult(const std::vector<collision::MapCollisionResult>& results) override {
    calls += 1;
    count += results.size();
  }
  int calls = 0;
  size_t count = 0;
};

TEST_F(OverlayMediatorTest, DeliveriesAreQueuedWithAndWithoutListeners) {
  std::vector<collision::MapCollisionResult> results(2);
  mediator.dispatchCollisionResult(results);
  // The two results form one delivery: the queue counts dispatches, not single results.
  EXPECT_EQ(mediator.pendingDeliveryCount(), 1u);

  CountingListener listener;
  mediator.addResultListener(&listener);
  mediator.dispatchCollisionResult(results);
  // The listener is called during the dispatch itself, before any pending results are processed.
  EXPECT_EQ(listener.calls, 1);
  EXPECT_EQ(mediator.pendingDeliveryCount(), 2u) << "listeners do not take the results away";
  // The listener is local to this test body while the mediator belongs to the fixture and outlives
  // it, so it is unregistered before it goes out of scope.
  mediator.removeResultListener(&listener);
}

}  // namespace overlaymediatortest
}  // namespace veld
