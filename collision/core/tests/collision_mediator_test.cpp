/*
 * Drives a mediator against a real collision system and checks that its registry, the scene's
 * runtimes and the proxy table stay in step. Reference counts are the main tool: a registered item
 * carries one reference for the registry and one for its runtime, so the tests note the count
 * beforehand and compare it after each change. The scene is read straight after each call, which
 * relies on the collision thread running tasks inline while it is not enabled. A mediator must be
 * attached to a system before definitions or items are given to it, as the detached cases show.
 */
#include "collision/core/collision_mediator.h"

#include <gtest/gtest.h>

#include "collision/core/collision_system.h"
#include "collision/core/tests/collision_test_support.h"
#include "render/math/camera.h"

namespace veld {
namespace collision {
namespace {

using testing::makePointItem;

// Counts its deliveries and opens the protected changes to the tests.
class TestMediator : public MapCollisionMediator {
 public:
  // Reached when no listener is registered; otherwise the results go to the listeners and these
  // two values stay as they were.
  void onCollisionResult(const std::vector<MapCollisionResult>& results) override {
    ++deliveries;
    lastSize = results.size();
  }
  vitrel::SmartPtr<vitrel::Camera> cameraCopy() const override { return camera; }
  using MapCollisionMediator::clearViewFilters;
  using MapCollisionMediator::fillItemsFromProxies;
  using MapCollisionMediator::forgetProxies;
  using MapCollisionMediator::registerProxies;
  using MapCollisionMediator::removeViewFilters;
  using MapCollisionMediator::setViewFilters;
  using MapCollisionMediator::setWorldLimitRects;
  int deliveries = 0;
  size_t lastSize = 0;
  // Empty until a test sets it; cameraCopy hands it out, and the proxies must be given this same
  // camera.
  vitrel::SmartPtr<vitrel::Camera> camera;
};

class CountingListener : public IMapCollisionListener {
 public:
  void onCollisionResult(const std::vector<MapCollisionResult>&) override {
    // Counted before the callback, so the call is recorded even when the callback takes this
    // listener off the list.
    ++calls;
    // An empty std::function would throw if called, and most listeners here have no callback.
    if (onCall) onCall();
  }
  int calls = 0;
  std::function<void()> onCall;
};

class KeyProxy : public MapCollisionItemProxy {
 public:
  explicit KeyProxy(uint64_t id) : m_id(id) {}
  // Gives no item on purpose: such a proxy can be known to the mediator just by its id.
  ICollisionItemPtr fillCollisionItem(const vitrel::Camera*) override { return ICollisionItemPtr(); }
  void fillItemIdRecord(MapCollisionIdentity& record) const override {
    record.groupId = kCollisionGlobalGroupId;
    record.layerId = 0xDFFFFFFFu;
    record.itemId = m_id;
  }
  uint32_t getLayerId() const override { return 0xDFFFFFFFu; }
  uint64_t getItemId() const override { return m_id; }

 private:
  uint64_t m_id;
};

// A label proxy that hands out the item it is given (or none) and keeps the
// id of the last one, as a label proxy keeps its label's id.
class ItemProxy : public MapCollisionItemProxy {
 public:
  ICollisionItemPtr fillCollisionItem(const vitrel::Camera* c) override {
    // Counts requests, so a test can tell a proxy that was asked and had nothing from one that was
    // not asked.
    ++fills;
    camera = c;
    return item;
  }
  // Fills in the id alone and leaves the record's group and layer as the caller set them.
  void fillItemIdRecord(MapCollisionIdentity& record) const override { record.itemId = itemId; }
  uint32_t getLayerId() const override { return 0xDFFFFFFFu; }
  uint64_t getItemId() const override { return itemId; }

  ICollisionItemPtr item;
  // Kept apart from the item, so the id is still there after the item is taken away and the
  // mediator can find what to unregister.
  uint64_t itemId = 0;
  const vitrel::Camera* camera = nullptr;
  int fills = 0;
};

std::shared_ptr<ItemProxy> labelProxy(uint64_t id, bool withItem) {
  auto proxy = std::make_shared<ItemProxy>();
  proxy->itemId = id;
  if (withItem) {
    proxy->item = makePointItem(id, 10, 10, 4, 4);
    // The item's layer and id must match what the proxy reports, since the mediator looks up the
    // earlier item by them.
    proxy->item->setIdentity(kCollisionGlobalGroupId, 0xDFFFFFFFu, id, -1, 0);
  }
  return proxy;
}

MapCollisionLayerDefinition mediatorLayerDef(uint32_t groupId, uint32_t layerId) {
  MapCollisionLayerDefinition d;
  d.groupId = groupId;
  d.layerId = layerId;
  d.priority = 1.0f;
  return d;
}

// Two calls with the same arguments give two separate objects with one identity, which is what the
// tests on keeping and replacing a stored item are built on.
ICollisionItemPtr mediatorItem(uint32_t groupId, uint32_t layerId, uint64_t id, int32_t priority = 0) {
  ICollisionItemPtr it = makePointItem(id, 10, 10, 4, 4, priority);
  it->setIdentity(groupId, layerId, id, -1, 0);
  return it;
}

class CollisionMediatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Attached before the definition is added, because a mediator without a system drops
    // definitions; without this layer the scene would have no runtime for key 2.
    mediator.setCollisionSystem(&system);
    mediator.addLayerDefinition(mediatorLayerDef(1, 2));
  }
  // Dereferences the runtime without a test, so the layer must still be defined. Tests that expect
  // a runtime to be gone ask the scene directly.
  const std::vector<ICollisionItemPtr>& runtimeItems(uint32_t key = 2) { return system.scene()->runtime(key)->items; }

  // Declared before the mediator and so destroyed after it, which keeps the mediator's pointer to
  // the system valid to the end.
  MapCollisionSystemImpl system;
  TestMediator mediator;
};

TEST_F(CollisionMediatorTest, RegisteringTwiceKeepsOneEntryAndReference) {
  ICollisionItemPtr a = mediatorItem(1, 2, 7);
  const int32_t alone = a->GetRefCount();
  mediator.registerCollisionItem(a.Get());
  // One reference for the registry, one for the runtime.
  EXPECT_EQ(a->GetRefCount(), alone + 2);
  // Cleared by hand so that the second registration has something visible to do: the flag is true
  // again afterwards only if the scene was told about the item.
  a->getTemplateData()->geometryDirty = false;
  mediator.registerCollisionItem(a.Get());
  EXPECT_EQ(a->GetRefCount(), alone + 2);
  EXPECT_EQ(mediator.getCollisionItems().at(1).at(2).size(), 1u);
  EXPECT_EQ(runtimeItems().size(), 1u);
  // The scene was told the item is not new: it only re-prepared it.
  EXPECT_TRUE(a->getTemplateData()->geometryDirty);
  EXPECT_EQ(mediator.findCollisionItem(1, 2, 7), a.Get());
  EXPECT_EQ(a->getTemplateData()->ownerSystem, system.ownerRecord());
}

TEST_F(CollisionMediatorTest, SameIdsAndSortKeysKeepTheStoredItem) {
  ICollisionItemPtr stored = mediatorItem(1, 2, 7, 3);
  ICollisionItemPtr fresh = mediatorItem(1, 2, 7, 3);
  fresh->setUserWord(99);
  const int32_t alone = fresh->GetRefCount();
  mediator.registerCollisionItem(stored.Get());
  // The fresh object has the same identity and sort keys, so it just passes its user word, 99, to
  // the stored item and is let go, with its count back to where it started.
  mediator.registerCollisionItem(fresh.Get());
  EXPECT_EQ(fresh->GetRefCount(), alone);
  EXPECT_EQ(mediator.findCollisionItem(1, 2, 7), stored.Get());
  EXPECT_EQ(stored->getTemplateData()->userWord, 99u);
  ASSERT_EQ(runtimeItems().size(), 1u);
  EXPECT_EQ(runtimeItems()[0], stored);
}

TEST_F(CollisionMediatorTest, ChangedSortKeysReplaceTheStoredItemAfterCopyState) {
  struct Case {
    const char* name;
    void (*change)(MapCollisionItem&);
  };
  // Each change alters one thing that decides an item's order. The order inside a runtime depends
  // on these, so the new object has to take the old one's place instead of merely updating it.
  const Case cases[] = {
      {"priority", [](MapCollisionItem& i) { i.setPriority(4, -1); }},
      {"subPriority", [](MapCollisionItem& i) { i.setPriority(3, 2); }},
      {"orderKey", [](MapCollisionItem& i) { i.setOrderKey(5); }},
      {"preferred", [](MapCollisionItem& i) { i.setPreferred(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ICollisionItemPtr stored = mediatorItem(1, 2, 7, 3);
    // Stands for what the last pass left in the shape; the replacement has to inherit it, or it
    // would start as if it had not been visible before.
    stored->getTemplateData()->activeShape->wasVisible = true;
    const int32_t alone = stored->GetRefCount();
    mediator.registerCollisionItem(stored.Get());
    ICollisionItemPtr fresh = mediatorItem(1, 2, 7, 3);
    c.change(*fresh);
    mediator.registerCollisionItem(fresh.Get());
    EXPECT_EQ(mediator.findCollisionItem(1, 2, 7), fresh.Get());
    EXPECT_TRUE(fresh->getTemplateData()->activeShape->wasVisible);
    // The count was noted before registration, so returning to it shows that both the registry and
    // the runtime let go of the old item.
    EXPECT_EQ(stored->GetRefCount(), alone);
    ASSERT_EQ(runtimeItems().size(), 1u);
    EXPECT_EQ(runtimeItems()[0], fresh);
    // Must be false, because the old item left the runtime and the new one is the single holder of
    // this id.
    EXPECT_FALSE(fresh->getTemplateData()->duplicate);
    // All cases share the ids 1, 2 and 7, so each has to clear its item away before the next one
    // starts.
    mediator.unregisterCollisionItem(fresh.Get());
    EXPECT_TRUE(runtimeItems().empty());
  }
}

TEST_F(CollisionMediatorTest, ADifferentTemplateReplacesWithoutTakingState) {
  ICollisionItemPtr stored = mediatorItem(1, 2, 7, 3);
  stored->getTemplateData()->activeShape->wasVisible = true;
  mediator.registerCollisionItem(stored.Get());
  ICollisionItemPtr line = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplateLine, 1));
  line->setIdentity(1, 2, 7, -1, 0);
  // The same priority as the stored item, so the template type is the difference under test. A
  // line cannot take over a point's shape state, which is why wasVisible stays false.
  line->setPriority(3, -1);
  mediator.registerCollisionItem(line.Get());
  EXPECT_EQ(mediator.findCollisionItem(1, 2, 7), line.Get());
  EXPECT_FALSE(line->getTemplateData()->activeShape->wasVisible);
  ASSERT_EQ(runtimeItems().size(), 1u);
  EXPECT_EQ(runtimeItems()[0], line);
}

TEST_F(CollisionMediatorTest, ListenersTakeTheResultsInsteadOfTheMediator) {
  const std::vector<MapCollisionResult> results(3);
  CountingListener first, second;
  mediator.addResultListener(&first);
  mediator.addResultListener(&second);
  // Added a second time on purpose: one delivery must still call this listener once.
  mediator.addResultListener(&first);
  mediator.dispatchCollisionResult(results);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(mediator.deliveries, 0);

  // A listener may leave during a delivery (the lock is recursive).
  first.onCall = [&] { mediator.removeResultListener(&first); };
  second.onCall = [&] { mediator.removeResultListener(&second); };
  mediator.dispatchCollisionResult(results);
  mediator.dispatchCollisionResult(results);
  EXPECT_EQ(first.calls, 2);
  EXPECT_EQ(second.calls, 2);
  EXPECT_EQ(mediator.deliveries, 1);
  EXPECT_EQ(mediator.lastSize, 3u);
}

TEST_F(CollisionMediatorTest, ItemListsAndIdListsGoThroughTheThread) {
  ICollisionItemPtrVector list{mediatorItem(1, 2, 1), mediatorItem(1, 2, 2), mediatorItem(1, 2, 3)};
  // Holds its own reference, because the call below empties the list.
  const ICollisionItemPtr first = list[0];
  mediator.addCollisionItems(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(runtimeItems().size(), 3u);
  EXPECT_EQ(mediator.getCollisionItems().at(1).at(2).size(), 3u);

  const int32_t registered = first->GetRefCount();
  MapCollisionIdentity gone, unknown;
  gone.groupId = 1;
  gone.layerId = 2;
  gone.itemId = 1;
  unknown = gone;
  unknown.itemId = 44;
  mediator.removeCollisionItems({gone, unknown});
  // The registry and the runtime each give up a reference. The unknown id 44 is passed over and
  // does not stop the removal of the known one.
  EXPECT_EQ(first->GetRefCount(), registered - 2);
  EXPECT_EQ(mediator.findCollisionItem(1, 2, 1), nullptr);
  EXPECT_EQ(runtimeItems().size(), 2u);

  // Detached, nothing is posted and the caller's list stays.
  const uint64_t ran = system.collisionThread()->tasksRun();
  TestMediator detached;
  ICollisionItemPtrVector kept{mediatorItem(1, 2, 9)};
  detached.addCollisionItems(kept);
  detached.addLayerDefinition(mediatorLayerDef(1, 30));
  EXPECT_EQ(kept.size(), 1u);
  EXPECT_EQ(detached.getLayerDefinitions(), nullptr);
  // The list was emptied by the first call, so this is the empty case on an attached mediator.
  mediator.addCollisionItems(list);
  mediator.removeCollisionItems({});
  EXPECT_EQ(system.collisionThread()->tasksRun(), ran);
}

TEST_F(CollisionMediatorTest, RemovingDefinitionsLayersAndGroups) {
  mediator.addLayerDefinition(mediatorLayerDef(1, 3));
  ICollisionItemPtr a = mediatorItem(1, 2, 1), b = mediatorItem(1, 3, 2);
  // Also used for the second item further down, since both are built by the same helper and start
  // with equal counts.
  const int32_t alone = a->GetRefCount();
  mediator.registerCollisionItem(a.Get());
  mediator.registerCollisionItem(b.Get());

  // A group definition's removal leaves the registry alone.
  MapCollisionGroupDefinition g;
  g.groupId = 1;
  mediator.addGroupDefinition(g);
  ASSERT_NE(system.scene()->groupDefinition(1), nullptr);
  mediator.removeGroupDefinition(1);
  EXPECT_EQ(system.scene()->groupDefinition(1), nullptr);
  EXPECT_EQ(mediator.findCollisionItem(1, 2, 1), a.Get());

  // A layer definition's removal drops the layer's entry, not the group's.
  mediator.addLayerDefinition(mediatorLayerDef(1, 2));
  mediator.addLayerDefinition(mediatorLayerDef(1, 3));
  mediator.registerCollisionItem(a.Get());
  mediator.registerCollisionItem(b.Get());
  mediator.removeLayerDefinition(1, 3);
  EXPECT_EQ(mediator.getCollisionItems().at(1).count(3), 0u);
  // The group entry stays because layer 2 still holds an item in it.
  EXPECT_EQ(mediator.getCollisionItems().count(1), 1u);
  EXPECT_EQ(system.scene()->runtime(3), nullptr);
  EXPECT_EQ(b->GetRefCount(), alone);

  // Removing the group also takes its items out of their runtimes.
  mediator.removeGroup(1);
  EXPECT_EQ(mediator.getCollisionItems().count(1), 0u);
  EXPECT_TRUE(runtimeItems().empty());
  EXPECT_EQ(a->GetRefCount(), alone);

  mediator.registerCollisionItem(a.Get());
  mediator.removeLayer(1, 2);
  EXPECT_EQ(system.scene()->runtime(2), nullptr);
  EXPECT_EQ(a->GetRefCount(), alone);
}

TEST_F(CollisionMediatorTest, GroupActivationFiltersAndLimits) {
  // Activity is tracked per layer key, so switching off group 1 takes key 2 out of the active set
  // and switching it on brings it back.
  mediator.setGroupActive(1, false);
  EXPECT_EQ(system.scene()->activeKeys().count(2), 0u);
  mediator.setGroupActive(1, true);
  EXPECT_EQ(system.scene()->activeKeys().count(2), 1u);

  mediator.setViewFilters({{"a", {0, 0, 10, 10}}, {"b", {5, 5, 20, 20}}});
  // Filters are held by name, so removing one leaves the other untouched.
  mediator.removeViewFilters({"a"});
  EXPECT_EQ(system.viewFilters().size(), 1u);
  EXPECT_EQ(system.viewFilters().count("b"), 1u);
  mediator.clearViewFilters();
  EXPECT_TRUE(system.viewFilters().empty());

  // Only runtimes with a world take their limit.
  mediator.addLayerDefinition(mediatorLayerDef(1, 3));
  // Created by hand for layer 2, leaving layer 3 without a world. Setting the limits must fill the
  // first and must not create the second.
  system.scene()->runtime(2)->world = std::make_unique<CollisionWorld>();
  mediator.setWorldLimitRects({{2, {1, 2, 3, 4}}, {3, {5, 6, 7, 8}}});
  const CollisionRectI& limit = system.scene()->runtime(2)->world->limit;
  EXPECT_EQ(limit.left, 1);
  EXPECT_EQ(limit.bottom, 4);
  EXPECT_EQ(system.scene()->runtime(3)->world, nullptr);
}

TEST_F(CollisionMediatorTest, ScalesReachOnlyRegisteredItems) {
  ICollisionItemPtr a = mediatorItem(1, 2, 1);
  mediator.registerCollisionItem(a.Get());
  const float width = a->getPointData()->width;
  auto batch = std::make_shared<MapCollisionItemScaleBatch>();
  batch->groupId = 1;
  // Layer 9 has no registered items, so this batch matches nothing; the next one mixes the known
  // id 1 with the unknown 77, and the last is null. None of them may fail.
  batch->layerId = 9;
  batch->scales = {{1, 0.5f}};
  mediator.updateItemScales(batch);
  // The same shared batch is changed and sent again, which works because the previous call has
  // already finished with it on this thread.
  batch->layerId = 2;
  batch->scales = {{1, 0.5f}, {77, 2.0f}};
  mediator.updateItemScales(batch);
  mediator.updateItemScales(nullptr);
  // Point templates ignore the scale.
  EXPECT_EQ(a->getPointData()->width, width);
}

TEST_F(CollisionMediatorTest, ProxiesWithoutItemsAreRecordedAndForgotten) {
  // Three entries give two records, as the null one is skipped.
  mediator.registerProxies({std::make_shared<KeyProxy>(5), std::make_shared<KeyProxy>(6), nullptr});
  EXPECT_EQ(mediator.getProxyOnlyIds(), (std::unordered_set<uint64_t>{5, 6}));
  EXPECT_EQ(mediator.getProxyTable().size(), 2u);

  // The ids are nested by group and then by layer, and both levels must match what the proxies
  // reported.
  mediator.forgetProxies({{kCollisionGlobalGroupId, {{0xDFFFFFFFu, {5}}}}});
  EXPECT_EQ(mediator.getProxyOnlyIds(), (std::unordered_set<uint64_t>{6}));
  EXPECT_EQ(mediator.getProxyTable().count(5), 0u);

  // Removing ids that name no registered item still forgets their proxies.
  MapCollisionIdentity id;
  id.groupId = kCollisionGlobalGroupId;
  id.layerId = 0xDFFFFFFFu;
  id.itemId = 6;
  mediator.removeCollisionItems({id});
  EXPECT_TRUE(mediator.getProxyTable().empty());
}

TEST_F(CollisionMediatorTest, ProxiesFillTheirItemsForTheCamera) {
  // Without this definition the scene has no runtime for the proxies' items. That runtime is
  // looked up by the global group's id further down, not by the layer id.
  mediator.addLayerDefinition(mediatorLayerDef(kCollisionGlobalGroupId, 0xDFFFFFFFu));
  mediator.camera = vitrel::MakeSmart<vitrel::Camera>();
  auto a = labelProxy(11, true), b = labelProxy(12, true);
  // Has neither id nor item: it must be asked once and then left out of the table, which therefore
  // ends with two entries.
  auto idle = labelProxy(0, false);
  const int32_t alone = a->item->GetRefCount();
  mediator.fillItemsFromProxies({a, nullptr, b, idle});
  EXPECT_EQ(a->camera, mediator.camera.Get());
  EXPECT_EQ(idle->fills, 1);
  EXPECT_EQ(mediator.findCollisionItem(kCollisionGlobalGroupId, 0xDFFFFFFFu, 11), a->item.Get());
  EXPECT_EQ(mediator.findCollisionItem(kCollisionGlobalGroupId, 0xDFFFFFFFu, 12), b->item.Get());
  EXPECT_EQ(mediator.getProxyTable().at(11), a);
  EXPECT_EQ(mediator.getProxyTable().at(12), b);
  EXPECT_EQ(mediator.getProxyTable().size(), 2u);
  EXPECT_EQ(runtimeItems(kCollisionGlobalGroupId).size(), 2u);
  EXPECT_EQ(a->item->GetRefCount(), alone + 2);

  // The same item again keeps its one registry entry and reference; a proxy
  // that lost its item has the item it gave before unregistered.
  const ICollisionItemPtr lost = b->item;
  b->item = ICollisionItemPtr();
  // Proxy a hands out the same item, so nothing is added for it. Proxy b now gives none, and its
  // kept id 12 leads to the earlier item, which is taken out of both the registry and the runtime.
  mediator.fillItemsFromProxies({a, b});
  EXPECT_EQ(a->item->GetRefCount(), alone + 2);
  EXPECT_EQ(mediator.findCollisionItem(kCollisionGlobalGroupId, 0xDFFFFFFFu, 12), nullptr);
  EXPECT_EQ(lost->GetRefCount(), alone);
  ASSERT_EQ(runtimeItems(kCollisionGlobalGroupId).size(), 1u);
  EXPECT_EQ(runtimeItems(kCollisionGlobalGroupId)[0], a->item);

  // Detached, the proxies are not asked.
  TestMediator detached;
  auto unasked = labelProxy(13, true);
  detached.fillItemsFromProxies({unasked});
  EXPECT_EQ(unasked->fills, 0);
}

TEST(CollisionMediatorLifetimeTest, DestructionReleasesTheRegistryOnly) {
  // Declared outside the inner block so that the system and its scene outlive the mediator.
  MapCollisionSystemImpl system;
  ICollisionItemPtr a = mediatorItem(1, 2, 1);
  const int32_t alone = a->GetRefCount();
  {
    MapCollisionMediator mediator;
    // The temporary mediator draws its own guid, so two mediators can be told apart.
    EXPECT_NE(mediator.getMediatorGuid(), MapCollisionMediator().getMediatorGuid());
    mediator.setCollisionSystem(&system);
    mediator.addLayerDefinition(mediatorLayerDef(1, 2));
    mediator.registerCollisionItem(a.Get());
    EXPECT_EQ(a->GetRefCount(), alone + 2);
  }
  // The mediator's destructor gives back the registry's reference alone. The scene keeps its own,
  // so the item stays in the runtime with one count above the start.
  EXPECT_EQ(a->GetRefCount(), alone + 1);
  EXPECT_EQ(system.scene()->runtime(2)->items.size(), 1u);
}

}  // namespace
}  // namespace collision
}  // namespace veld
