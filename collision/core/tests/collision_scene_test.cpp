/*
 * Checks the bookkeeping of CollisionSceneData without running a collision pass: definitions go
 * in, items are added or removed, and the runtimes, priority list, active keys and item flags are
 * read back. Each test builds its own scene, so no state passes from one to the next. Order
 * matters within a test, because a definition creates the runtime that items join, and an item
 * added before it is dropped. Reference counts show whether a runtime still holds an item.
 */
#include "collision/core/collision_scene.h"

#include <gtest/gtest.h>

#include "collision/core/tests/collision_test_support.h"

namespace veld {
namespace collision {
namespace {

using testing::makePointItem;

// Key word, collision sets, result type and enabled flag keep their defaults; a test that needs
// other values changes the returned copy before adding it.
MapCollisionLayerDefinition sceneLayerDef(uint32_t groupId, uint32_t layerId, float priority, int32_t rule = 0) {
  MapCollisionLayerDefinition d;
  d.groupId = groupId;
  d.layerId = layerId;
  d.priority = priority;
  d.collisionRule = rule;
  return d;
}

// All items get the same box, which is harmless here since nothing is collided. The key word is
// -1, so tests of definitions per key word call setIdentity again. Priority is set a second time
// because makePointItem takes no sub-priority.
ICollisionItemPtr sceneItem(uint32_t groupId, uint32_t layerId, uint64_t id, int32_t priority = 0, int32_t sub = -1,
                            uint32_t itemType = 1) {
  ICollisionItemPtr it = makePointItem(id, 10, 10, 4, 4, priority, itemType);
  it->setIdentity(groupId, layerId, id, -1, 0);
  it->setPriority(priority, sub);
  return it;
}

// Keeps the list's own order, so comparing the result checks both which runtimes are listed and
// where they stand.
std::vector<uint32_t> listedKeys(const CollisionSceneData& scene) {
  std::vector<uint32_t> keys;
  for (const CollisionLayerRuntime* rt : scene.priorityList()) keys.push_back(rt->key);
  return keys;
}

TEST(CollisionSceneTest, GroupsSharingALayerShareOneRuntimeUntilTheLastLeaves) {
  CollisionSceneData scene;
  MapCollisionGroupDefinition g1, g2;
  g1.groupId = 1;
  g2.groupId = 2;
  scene.addGroupDefinition(g1);
  scene.addGroupDefinition(g2);
  scene.addLayerDefinition(sceneLayerDef(1, 7, 2.0f));
  scene.addLayerDefinition(sceneLayerDef(2, 7, 2.0f));
  // The runtime's key is the layer id, 7, which is why the definitions of groups 1 and 2 meet in
  // one runtime.
  CollisionLayerRuntime* rt = scene.runtime(7);
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->groupIds.size(), 2u);
  EXPECT_EQ(scene.priorityList().size(), 1u);

  ICollisionItemPtr a = sceneItem(1, 7, 100);
  ICollisionItemPtr b = sceneItem(2, 7, 200);
  scene.addItem(a, true);
  scene.addItem(b, true);
  ASSERT_EQ(rt->items.size(), 2u);
  // Taken after both adds, so it counts the runtime's reference as well as the test's own. A later
  // drop by exactly one is then the runtime letting go.
  const int32_t held = a->GetRefCount();

  scene.removeGroupDefinition(1);
  // The same pointer is required, not just some runtime: rebuilding it would lose the items. Item
  // a stays too, although its own group's definition has just been removed.
  ASSERT_EQ(scene.runtime(7), rt);
  EXPECT_EQ(rt->items.size(), 2u);
  EXPECT_EQ(a->GetRefCount(), held);

  scene.removeGroupDefinition(2);
  EXPECT_EQ(scene.runtime(7), nullptr);
  EXPECT_TRUE(scene.priorityList().empty());
  // The runtime's references are gone with it.
  EXPECT_EQ(a->GetRefCount(), held - 1);
  EXPECT_EQ(b->GetRefCount(), held - 1);
  // The layer definitions themselves stay.
  EXPECT_EQ(scene.layerDefinitions().at(1).count(7), 1u);
}

TEST(CollisionSceneTest, PriorityListOrdersRuntimesAndKeepsTheirPlace) {
  CollisionSceneData scene;
  scene.addLayerDefinition(sceneLayerDef(1, 5, 5.0f));
  scene.addLayerDefinition(sceneLayerDef(1, 3, 3.0f));
  scene.addLayerDefinition(sceneLayerDef(1, 4, 3.0f));
  // Higher priority comes first, and equal priorities keep their order of arrival: layers 3 and 4
  // both have 3.0, and 3 was added first.
  EXPECT_EQ(listedKeys(scene), (std::vector<uint32_t>{5, 3, 4}));

  // Priority 0, rule 0: a runtime that is never collided, until a positive
  // definition of its key arrives; rule 1 lets a zero priority in.
  scene.addLayerDefinition(sceneLayerDef(1, 9, 0.0f));
  ASSERT_NE(scene.runtime(9), nullptr);
  EXPECT_EQ(listedKeys(scene), (std::vector<uint32_t>{5, 3, 4}));
  scene.addLayerDefinition(sceneLayerDef(2, 9, 4.0f));
  // Key 9 now has priority 4.0 from group 2, so it enters between key 5 at 5.0 and key 3 at 3.0.
  EXPECT_EQ(listedKeys(scene), (std::vector<uint32_t>{5, 9, 3, 4}));
  scene.addLayerDefinition(sceneLayerDef(1, 11, 0.0f, 1));
  EXPECT_EQ(listedKeys(scene), (std::vector<uint32_t>{5, 9, 3, 4, 11}));

  // A listed runtime whose priority rises keeps its one place.
  scene.addLayerDefinition(sceneLayerDef(3, 4, 8.0f));
  // With 8.0, key 4 would lead a freshly sorted list. Only the stored priority changes, so the
  // list can't be assumed to be sorted by current priorities.
  EXPECT_EQ(listedKeys(scene), (std::vector<uint32_t>{5, 9, 3, 4, 11}));
  EXPECT_FLOAT_EQ(scene.runtime(4)->priority, 8.0f);
}

TEST(CollisionSceneTest, ItemsRunInCollisionOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> priorities;  // (priority, subPriority), ids 1, 2, ...
    std::vector<uint64_t> order;
  };
  // Ids follow the position in the list. In the first case id 3 leads with priority 3, then
  // sub-priority 5 puts id 2 before id 1. In the last case an unsigned comparison would wrongly
  // put -1 first.
  const Case cases[] = {
      {"priority then sub-priority", {{2, 0}, {2, 5}, {3, 0}}, {3, 2, 1}},
      {"equal keys by id", {{1, 0}, {1, 0}, {1, 0}}, {1, 2, 3}},
      {"signed", {{-1, 0}, {0, -3}, {0, 2}}, {3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scene per case, since the ids start again at 1.
    CollisionSceneData scene;
    scene.addLayerDefinition(sceneLayerDef(1, 2, 1.0f));
    std::vector<ICollisionItemPtr> items;
    for (size_t i = 0; i < c.priorities.size(); ++i) {
      items.push_back(sceneItem(1, 2, i + 1, c.priorities[i].first, c.priorities[i].second));
      scene.addItem(items.back(), true);
    }
    std::vector<uint64_t> order;
    for (const ICollisionItemPtr& it : scene.runtime(2)->items) order.push_back(it->getIdentity().itemId);
    EXPECT_EQ(order, c.order);
  }
}

TEST(CollisionSceneTest, OrderKeyPreferredAndLastVisibilityBreakTies) {
  CollisionSceneData scene;
  scene.addLayerDefinition(sceneLayerDef(1, 2, 1.0f));
  ICollisionItemPtr plain = sceneItem(1, 2, 1);
  ICollisionItemPtr seen = sceneItem(1, 2, 2);
  // This flag and the ones below are set before the items are added, so they are in place when the
  // runtime orders them.
  seen->getTemplateData()->activeShape->wasVisible = true;
  ICollisionItemPtr keyed = sceneItem(1, 2, 3);
  // Only the upper 32 bits are set: a key cut to its lower half would read as zero.
  keyed->setOrderKey(0xFFFFFFFF00000000ull);
  ICollisionItemPtr preferred = sceneItem(1, 2, 4);
  preferred->setPreferred(true);
  for (const ICollisionItemPtr& it : {plain, seen, keyed, preferred}) scene.addItem(it, true);
  std::vector<uint64_t> order;
  for (const ICollisionItemPtr& it : scene.runtime(2)->items) order.push_back(it->getIdentity().itemId);
  // Priorities are equal, so the ties decide: preferred, then order key, then visible last time.
  // Ordering by id alone would give exactly the reverse.
  EXPECT_EQ(order, (std::vector<uint64_t>{4, 3, 2, 1}));
}

// Groups 1 and 4 share the runtime of layer 2, so two different items can carry id 50 there. The
// first to arrive owns the id and the later one is flagged.
TEST(CollisionSceneTest, DuplicatesAndPlaceholdersOfOneId) {
  CollisionSceneData scene;
  scene.addLayerDefinition(sceneLayerDef(1, 2, 1.0f));
  scene.addLayerDefinition(sceneLayerDef(4, 2, 1.0f));
  ICollisionItemPtr first = sceneItem(1, 2, 50);
  ICollisionItemPtr second = sceneItem(4, 2, 50);
  scene.addItem(first, true);
  scene.addItem(second, true);
  EXPECT_FALSE(first->getTemplateData()->duplicate);
  EXPECT_TRUE(second->getTemplateData()->duplicate);
  // With two groups on the runtime the other item takes over the id.
  scene.removeItem(first, true);
  EXPECT_FALSE(second->getTemplateData()->duplicate);
  // The id stays recorded for the item that took it over, so a further item with id 50 would still
  // meet an owner.
  EXPECT_EQ(scene.runtime(2)->idsByLayer.at(2).count(50), 1u);
  scene.removeItem(second, true);
  // Removing the last item takes out the layer's whole entry, not only the id, so readers must not
  // expect an empty set there.
  EXPECT_EQ(scene.runtime(2)->idsByLayer.count(2), 0u);

  // A placeholder after the real item is suppressed; a real item after a
  // placeholder suppresses the placeholder.
  ICollisionItemPtr real = sceneItem(1, 2, 60);
  // Item type 32 makes this a placeholder; the group, layer and id are those of the real item.
  ICollisionItemPtr latePlaceholder = sceneItem(1, 2, 60, 0, -1, 32);
  scene.addItem(real, true);
  scene.addItem(latePlaceholder, true);
  EXPECT_TRUE(latePlaceholder->getTemplateData()->suppressResult);
  EXPECT_FALSE(real->getTemplateData()->suppressResult);

  ICollisionItemPtr placeholder = sceneItem(1, 2, 70, 0, -1, 32);
  ICollisionItemPtr lateReal = sceneItem(1, 2, 70);
  scene.addItem(placeholder, true);
  EXPECT_EQ(scene.runtime(2)->placeholders.count(70), 1u);
  scene.addItem(lateReal, true);
  EXPECT_TRUE(placeholder->getTemplateData()->suppressResult);
  EXPECT_FALSE(lateReal->getTemplateData()->suppressResult);
  // The real item also ends the placeholder's record, which is kept only while no real item has
  // that id.
  EXPECT_EQ(scene.runtime(2)->placeholders.count(70), 0u);
}

TEST(CollisionSceneTest, ItemsTakeTheirRuntimesDefinition) {
  CollisionSceneData scene;
  MapCollisionLayerDefinition keyed = sceneLayerDef(1, 2, 1.0f, 3);
  keyed.keyWord = 5;
  keyed.collisionSets = 0x12;
  scene.addLayerDefinition(keyed);
  // Same group and layer but another key word, so both definitions live side by side. The
  // collision sets are copied along, and the rule is what tells them apart below.
  MapCollisionLayerDefinition other = keyed;
  other.keyWord = 6;
  other.collisionRule = 0;
  scene.addLayerDefinition(other);

  ICollisionItemPtr k5 = sceneItem(1, 2, 1);
  k5->setIdentity(1, 2, 1, 5, 0);
  ICollisionItemPtr k6 = sceneItem(1, 2, 2);
  k6->setIdentity(1, 2, 2, 6, 0);
  ICollisionItemPtr own = sceneItem(1, 2, 3);
  own->setIdentity(1, 2, 3, 5, 0);
  own->setCollisionMask(0x4);
  ICollisionItemPtr unknown = sceneItem(1, 2, 4);
  // Key word 9 matches neither definition. The item is still added, but its shape has a null
  // layerDefinition, which readers of that field must allow for.
  unknown->setIdentity(1, 2, 4, 9, 0);
  for (const ICollisionItemPtr& it : {k5, k6, own, unknown}) scene.addItem(it, true);

  const CollisionShape* s5 = k5->getTemplateData()->activeShape;
  EXPECT_EQ(s5->collisionRule, 3);
  EXPECT_TRUE(s5->forcePlace);
  // An item without a mask of its own takes the layer's collision sets; the one that set 0x4 keeps
  // it.
  EXPECT_EQ(s5->collisionMask, 0x12u);
  EXPECT_EQ(k6->getTemplateData()->activeShape->collisionRule, 0);
  EXPECT_EQ(own->getTemplateData()->activeShape->collisionMask, 0x4u);
  EXPECT_EQ(unknown->getTemplateData()->activeShape->layerDefinition, nullptr);

  // The global group's runtime takes its definitions by layer id and links
  // with the layers whose sets name it.
  MapCollisionLayerDefinition g = sceneLayerDef(kCollisionGlobalGroupId, 0xDFFFFFFF, 9.0f);
  g.collisionRule = 1;
  scene.addLayerDefinition(g);
  // This runtime is keyed by the global group id, not by the layer id as the others are.
  CollisionLayerRuntime* global = scene.runtime(kCollisionGlobalGroupId);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->dispatcher->kind(), CollisionLayerDispatcher::kGlobal);
  scene.addLayerDefinition(sceneLayerDef(1, 8, 1.0f));
  MapCollisionLayerDefinition linked = sceneLayerDef(1, 10, 1.0f);
  linked.collisionSets = 0x2;
  scene.addLayerDefinition(linked);
  EXPECT_EQ(global->collidesWith.count(10), 1u);
  EXPECT_EQ(global->collidesWith.count(8), 0u);
  // The link is recorded on both sides. Layer 8 left its sets at the default and gets none.
  EXPECT_EQ(scene.runtime(10)->collidesWith.count(kCollisionGlobalGroupId), 1u);
  ICollisionItemPtr gi = sceneItem(kCollisionGlobalGroupId, 0xDFFFFFFF, 1);
  scene.addItem(gi, true);
  // The item's key word is -1, yet it gets rule 1, because the layer id alone picks the definition
  // here.
  EXPECT_EQ(gi->getTemplateData()->activeShape->collisionRule, 1);
}

// Layers link towards those with result type 1, whichever came first: 21 and 22 find 20 already
// there, while 20 and 21 gain 22 when it arrives. Layer 21 has no such type, so 22 does not link
// to it.
TEST(CollisionSceneTest, ResultTypeLinksTheLayersOfAGroup) {
  CollisionSceneData scene;
  MapCollisionLayerDefinition a = sceneLayerDef(1, 20, 1.0f);
  a.resultType = 1;
  scene.addLayerDefinition(a);
  scene.addLayerDefinition(sceneLayerDef(1, 21, 1.0f));
  MapCollisionLayerDefinition c = sceneLayerDef(1, 22, 1.0f);
  c.resultType = 1;
  scene.addLayerDefinition(c);
  EXPECT_EQ(scene.runtime(21)->collidesWith.count(20), 1u);
  EXPECT_EQ(scene.runtime(22)->collidesWith.count(20), 1u);
  EXPECT_EQ(scene.runtime(22)->collidesWith.count(21), 0u);
  EXPECT_EQ(scene.runtime(20)->collidesWith.count(22), 1u);
  EXPECT_EQ(scene.runtime(21)->collidesWith.count(22), 1u);
}

TEST(CollisionSceneTest, ActivationFollowsTheLayersEnabledFlag) {
  CollisionSceneData scene;
  scene.addLayerDefinition(sceneLayerDef(1, 2, 1.0f));
  MapCollisionLayerDefinition off = sceneLayerDef(1, 3, 1.0f);
  off.enabled = 0;
  scene.addLayerDefinition(off);
  scene.addLayerDefinition(sceneLayerDef(5, 2, 1.0f));
  // The table maps a layer key to the groups active on it, so one runtime stays active as long as
  // any group remains in its set.
  EXPECT_EQ(scene.activeKeys().at(2), (std::unordered_set<uint32_t>{1, 5}));
  EXPECT_EQ(scene.activeKeys().count(3), 0u);
  EXPECT_TRUE(scene.groupStates().at(1).active);

  scene.setGroupActive(1, false);
  EXPECT_FALSE(scene.groupStates().at(1).active);
  EXPECT_EQ(scene.activeKeys().at(2), (std::unordered_set<uint32_t>{5}));
  scene.setGroupActive(5, false);
  // Once the last group is inactive the key itself goes, so a lookup has to check for presence.
  EXPECT_EQ(scene.activeKeys().count(2), 0u);

  // A group none of whose definitions of a layer is enabled takes that
  // layer's key out of the table.
  MapCollisionLayerDefinition off2 = sceneLayerDef(6, 2, 1.0f);
  off2.enabled = 0;
  // Puts key 2 back first; without this the final count of zero would hold trivially.
  scene.setGroupActive(1, true);
  ASSERT_EQ(scene.activeKeys().count(2), 1u);
  scene.addLayerDefinition(off2);
  EXPECT_EQ(scene.activeKeys().count(2), 0u);

  scene.markGroupRefresh(6);
  EXPECT_TRUE(scene.groupStates().at(6).refresh);
  EXPECT_FALSE(scene.groupStates().at(1).refresh);
  scene.markAllRefresh();
  EXPECT_TRUE(scene.groupStates().at(1).refresh);
}

TEST(CollisionSceneTest, RemoveGroupTakesItsItemsOutOfTheirRuntimes) {
  CollisionSceneData scene;
  scene.addLayerDefinition(sceneLayerDef(1, 7, 1.0f));
  scene.addLayerDefinition(sceneLayerDef(2, 7, 1.0f));
  scene.addLayerDefinition(sceneLayerDef(1, 8, 1.0f));
  ICollisionItemPtr a = sceneItem(1, 7, 1);
  ICollisionItemPtr b = sceneItem(2, 7, 2);
  ICollisionItemPtr c = sceneItem(1, 8, 3);
  for (const ICollisionItemPtr& it : {a, b, c}) scene.addItem(it, true);
  const int32_t held = b->GetRefCount();

  // Unlike removeGroupDefinition, this takes out the group's items even where another group keeps
  // the runtime alive: layer 7 is left with b alone.
  scene.removeGroup(1);
  ASSERT_EQ(scene.runtime(7)->items.size(), 1u);
  EXPECT_EQ(scene.runtime(7)->items[0], b);
  EXPECT_TRUE(scene.runtime(8)->items.empty());
  EXPECT_EQ(a->GetRefCount(), held - 1);
  EXPECT_EQ(c->GetRefCount(), held - 1);
  // The id record goes with the item, so a later item with id 1 does not count as a duplicate.
  EXPECT_EQ(scene.runtime(7)->idsByLayer.at(7).count(1), 0u);
  // The definitions and runtimes stay.
  EXPECT_NE(scene.runtime(8), nullptr);
  EXPECT_EQ(scene.layerDefinitions().at(1).size(), 2u);
}

TEST(CollisionSceneTest, ItemsWithoutARuntimeOrAlreadyThereAreNotAdded) {
  CollisionSceneData scene;
  ICollisionItemPtr lost = sceneItem(1, 2, 1);
  // No runtime exists for layer 2 yet. The item is dropped rather than queued, so the definition
  // added below finds nothing to pick up.
  scene.addItem(lost, true);
  scene.addItem(ICollisionItemPtr(), true);
  scene.removeItem(ICollisionItemPtr(), true);
  scene.addLayerDefinition(sceneLayerDef(1, 2, 1.0f));
  EXPECT_TRUE(scene.runtime(2)->items.empty());

  ICollisionItemPtr it = sceneItem(1, 2, 1);
  scene.addItem(it, true);
  // Cleared by hand so that the check below proves the second add marks the geometry dirty again,
  // although it adds no second entry.
  it->getTemplateData()->geometryDirty = false;
  scene.addItem(it, false);
  EXPECT_EQ(scene.runtime(2)->items.size(), 1u);
  EXPECT_TRUE(it->getTemplateData()->geometryDirty);
  // Removing an item the runtime does not hold changes nothing.
  scene.removeItem(lost, true);
  // The item called lost has the same group, layer and id as the one held, so removal must go by
  // the object itself; going by identity would erase the id of the item still there.
  EXPECT_EQ(scene.runtime(2)->idsByLayer.at(2).count(1), 1u);
}

}  // namespace
}  // namespace collision
}  // namespace veld
