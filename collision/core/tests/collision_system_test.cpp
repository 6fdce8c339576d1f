/*
 * Runs a collision system from its registry up to passes on a pool worker. The plain tests never
 * enable the thread, so execute finishes the pass before it returns and results can be checked at
 * once. The CollisionThreadTest fixture enables it, so execute only queues a pass and the tests
 * wait for deliveries or counters. There a gate task occupies the worker while a test queues work
 * and then stops or destroys something; the tasks that still run after the gate opens are the
 * result. A test must open the gate before it joins a thread that waits for the worker.
 */
#include "collision/core/collision_system.h"

#include <gtest/gtest.h>

#include <thread>

#include "collision/core/tests/collision_system_support.h"

namespace veld {
namespace collision {
namespace {

using testing::groupItem;
using testing::layerDefinition;
using testing::PoolFramework;
using testing::ResultMediator;
using testing::viewParam;
using testing::waitUntil;
using testing::WorkerGate;

// Keeps the parameter of every call.
class RecordingProxy : public MapCollisionProxy {
 public:
  // Stores copies, so a test can still read the values after execute has returned.
  void executeCollision(const MapCollisionParam& param, const LayerDefinitionMapMap&,
                        ICollisionItemPtrVector& items) override {
    params.push_back(param);
    itemCounts.push_back(items.size());
  }
  std::vector<MapCollisionParam> params;
  std::vector<size_t> itemCounts;
};

TEST(CollisionRegistryTest, SharedAndPrivateSystems) {
  // The first argument picks the kind: 0 and 2 both lead to the one shared system, whatever the
  // second argument is, and that system is not in the registry.
  MapCollisionSystem* shared = MapCollisionSystem::getCollisionSystem(0, 11);
  EXPECT_EQ(MapCollisionSystem::getCollisionSystem(2, 12), shared);
  EXPECT_FALSE(MapCollisionSystem::isRegistered(shared));
  // The shared system is never destroyed through the registry.
  MapCollisionSystem::destroyCollisionSystem(shared);
  EXPECT_EQ(MapCollisionSystem::getCollisionSystem(0, 13), shared);

  // Kinds 1 and 3 each make a new registered system with its own guid. Only kind 3 sets the type
  // flag, and the second argument becomes the owner id, 6 for b.
  MapCollisionSystem* a = MapCollisionSystem::getCollisionSystem(1, 5);
  MapCollisionSystem* b = MapCollisionSystem::getCollisionSystem(3, 6);
  ASSERT_NE(a, b);
  EXPECT_NE(a, shared);
  EXPECT_TRUE(MapCollisionSystem::isRegistered(a));
  EXPECT_TRUE(MapCollisionSystem::isRegistered(b));
  EXPECT_FALSE(a->impl()->typeFlag());
  EXPECT_TRUE(b->impl()->typeFlag());
  EXPECT_EQ(b->impl()->ownerId(), 6);
  EXPECT_NE(a->impl()->guid(), b->impl()->guid());

  MapCollisionSystem::destroyCollisionSystem(a);
  EXPECT_FALSE(MapCollisionSystem::isRegistered(a));
  // A second call only logs.
  MapCollisionSystem::destroyCollisionSystem(a);
  EXPECT_TRUE(MapCollisionSystem::isRegistered(b));
  MapCollisionSystem::destroyCollisionSystem(b);
  MapCollisionSystem::destroyCollisionSystem(nullptr);
}

TEST(CollisionSystemTest, FreshSystemState) {
  MapCollisionSystemImpl system(4, true);
  EXPECT_TRUE(system.fullSizeGlyphBoxes());
  EXPECT_EQ(system.previousLevel(), 0.0f);
  ASSERT_EQ(system.guards().size(), 1u);
  EXPECT_EQ(system.guards()[0]->holdTime(), 2000);
  EXPECT_FALSE(system.collisionThread()->isThreadEnabled());
  // The setter must reach the owner record as well, since the flag is read back from there.
  system.setFullSizeGlyphBoxes(false);
  EXPECT_FALSE(system.ownerRecord()->fullSizeGlyphBoxes);

  CollisionTaskPtr task = makeCollisionTask(7, kCollisionTaskChanges, system.guid(), [] {});
  EXPECT_EQ(task->GetType(), 0x800000u);
  EXPECT_EQ(task->GetPriority(), 1);
  EXPECT_EQ(task->GetCategory(), 8u);
  EXPECT_EQ(task->tag, 1001);
  EXPECT_EQ(task->ownerGuid(), system.guid());
  // "collision-7-" is 12 characters long and carries the first argument, 7. What follows it is
  // left open; only the total length is bounded.
  EXPECT_EQ(task->name().compare(0, 12, "collision-7-"), 0);
  EXPECT_LT(task->name().size(), 50u);
}

TEST(CollisionSystemTest, BeforeTheThreadIsEnabledPassesRunInsideExecute) {
  MapCollisionSystemImpl system;
  ResultMediator mediator;
  system.addMediator(&mediator);
  mediator.addLayerDefinition(layerDefinition(1, 2, 1.0f));
  ICollisionItemPtrVector items{groupItem(1, 2, 7, 50, 50)};
  mediator.addCollisionItems(items);
  system.execute(viewParam(500, 500));
  EXPECT_EQ(mediator.deliveryCount(), 1);
  EXPECT_EQ(mediator.shown(7), 1);
  // A pass leaves its own level behind as the previous level, which is 0 in a fresh system.
  EXPECT_EQ(system.previousLevel(), 16.0f);
}

TEST(CollisionSystemTest, AnEmptyParameterGetsItsOwnEntryAndTheLargeView) {
  MapCollisionSystemImpl system;
  RecordingProxy proxy;
  system.addCollisionProxy(&proxy, 0);
  // No entry is added to p, so execute has to build one from its group id and area. The 300 x 200
  // view set here must not get through: it is replaced by 0 to 10000 on both axes.
  MapCollisionExecuteParam p;
  p.groupId = 42;
  p.area.left = -8;
  p.area.width = 116;
  p.viewRight = 300;
  p.viewBottom = 200;
  system.execute(p);
  ASSERT_EQ(proxy.params.size(), 1u);
  const MapCollisionParam& seen = proxy.params[0];
  ASSERT_EQ(seen.entries.size(), 1u);
  EXPECT_EQ(seen.entries[0].groupId, 42);
  EXPECT_EQ(seen.entries[0].area.left, -8.0f);
  EXPECT_EQ(seen.entries[0].area.width, 116.0f);
  EXPECT_FALSE(seen.entries[0].flag);
  EXPECT_EQ(seen.viewLeft, 0.0f);
  EXPECT_EQ(seen.viewTop, 0.0f);
  EXPECT_EQ(seen.viewRight, 10000.0f);
  EXPECT_EQ(seen.viewBottom, 10000.0f);
  // The pass wrote the previous level and pitch of the system.
  EXPECT_EQ(seen.previousLevel, 0.0f);

  // A parameter with entries goes as it is.
  MapCollisionExecuteParam q = viewParam(300, 200);
  q.entries[0].flag = true;
  system.execute(q);
  ASSERT_EQ(proxy.params.size(), 2u);
  EXPECT_EQ(proxy.params[1].viewRight, 300.0f);
  EXPECT_TRUE(proxy.params[1].entries[0].flag);
  // The first call had this field overwritten with the system's 0; here the value the parameter
  // came with must survive.
  EXPECT_EQ(proxy.params[1].previousLevel, -1.0f);
}

TEST(CollisionSystemTest, ProxyListsAndMediatorList) {
  MapCollisionSystemImpl system;
  RecordingProxy p, q;
  // Position 0 is the before list and 1 the after list; 2 belongs to neither, so that call adds
  // nothing. A proxy already in a list is not added to it again, but it may be in both lists.
  system.addCollisionProxy(&p, 0);
  system.addCollisionProxy(&p, 0);
  system.addCollisionProxy(&p, 2);
  system.addCollisionProxy(&q, 1);
  system.addCollisionProxy(&p, 1);
  EXPECT_EQ(system.beforeList(), (std::vector<MapCollisionProxy*>{&p}));
  EXPECT_EQ(system.afterList(), (std::vector<MapCollisionProxy*>{&q, &p}));
  // Removal touches only the list it names: p stays in the before list, and taking q out of a list
  // it was never in changes nothing.
  system.removeCollisionProxy(&p, 1);
  system.removeCollisionProxy(&q, 0);
  EXPECT_EQ(system.afterList(), (std::vector<MapCollisionProxy*>{&q}));
  EXPECT_EQ(system.beforeList().size(), 1u);

  ResultMediator m;
  system.addMediator(&m);
  system.addMediator(&m);
  EXPECT_EQ(system.mediators().size(), 1u);
  // The mediator has layer definitions while it is attached and null after removal, so whoever
  // uses the pointer must be ready for null.
  EXPECT_NE(m.getLayerDefinitions(), nullptr);
  system.removeMediator(&m);
  EXPECT_TRUE(system.mediators().empty());
  EXPECT_EQ(m.getLayerDefinitions(), nullptr);
}

TEST(CollisionSystemTest, TriggersMarkGroupStatesAndLetGoOfDeadSystems) {
  MapCollisionTrigger trigger;
  {
    MapCollisionSystem system(0, false);
    system.attachTrigger(&trigger);
    system.attachTrigger(nullptr);
    EXPECT_EQ(trigger.systemCount(), 1u);
    // The group's entry is made on demand.
    trigger.refreshGroup(31);
    ASSERT_EQ(system.impl()->scene()->groupStates().count(31), 1u);
    EXPECT_TRUE(system.impl()->scene()->groupStates().at(31).refresh);
    // Making a group active also creates its entry, but without the refresh mark. That shows the
    // mark found further down comes from refreshAll.
    system.impl()->setGroupActive(32, true);
    EXPECT_FALSE(system.impl()->scene()->groupStates().at(32).refresh);
    trigger.refreshAll();
    EXPECT_TRUE(system.impl()->scene()->groupStates().at(32).refresh);
    system.detachTrigger(&trigger);
    EXPECT_EQ(trigger.systemCount(), 0u);
    // Attached again so that the destructor at the end of the block has a link to undo.
    system.attachTrigger(&trigger);
  }
  // The destroyed system took its attachment back.
  EXPECT_EQ(trigger.systemCount(), 0u);
  // If the trigger still held the destroyed system, this call would reach into freed memory.
  trigger.refreshAll();
}

// Gives each test an enabled system with one mediator that holds item 7. The layer and the item
// are added before the thread is enabled, so they are not among the tasks a test queues behind its
// gate.
class CollisionThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system = std::make_unique<MapCollisionSystem>(0, false);
    system->setFramework(pool.framework());
    system->addMediator(&mediator);
    mediator.addLayerDefinition(layerDefinition(1, 2, 1.0f));
    ICollisionItemPtrVector items{groupItem(1, 2, 7, 50, 50)};
    mediator.addCollisionItems(items);
    system->setThreadEnabled(true);
  }
  // The order matters: destroying the system waits for the running task, so with the gate still
  // closed the reset would never return. This also covers a test that left early on a failed
  // assertion.
  void TearDown() override {
    gate.open();
    system.reset();
  }

  WorkerGate gate;
  PoolFramework pool;
  ResultMediator mediator;
  std::unique_ptr<MapCollisionSystem> system;
};

TEST_F(CollisionThreadTest, PassesRunOnTheCollisionWorker) {
  std::atomic<std::thread::id> ranOn{};
  system->impl()->addCollisionProxy(nullptr, 2);
  system->execute(viewParam(500, 500));
  ASSERT_TRUE(mediator.waitDeliveries(1));
  EXPECT_EQ(mediator.shown(7), 1);
  // The default thread id belongs to no running thread, so a changed value tells that the probe
  // has run. The wait is also needed because the probe refers to a local variable.
  CollisionTaskPtr probe = makeCollisionTask(1, kCollisionTaskItems, 0, [&] { ranOn = std::this_thread::get_id(); });
  ASSERT_TRUE(system->impl()->collisionThread()->addTask(probe));
  ASSERT_TRUE(waitUntil([&] { return ranOn.load() != std::thread::id(); }));
  EXPECT_NE(ranOn.load(), std::this_thread::get_id());
}

TEST_F(CollisionThreadTest, StoppingDeletesTheQueuedPassAndRefusesLaterOnes) {
  ASSERT_TRUE(gate.block(pool.proxy()));
  // Read while the gate holds the worker. Of the pass and the group change queued next, only the
  // change survives the stop, so the counter must end at exactly one more; a pass that ran too
  // would make it two.
  const uint64_t ranBefore = system->impl()->collisionThread()->tasksRun();
  system->execute(viewParam(500, 500));
  // A change queued before the stop stays and runs.
  system->setGroupActive(77, true);
  system->stopThread();
  system->execute(viewParam(500, 500));
  EXPECT_EQ(system->impl()->collisionThread()->tasksRefused(), 1u);
  gate.open();
  ASSERT_TRUE(waitUntil([&] { return system->impl()->collisionThread()->tasksRun() == ranBefore + 1; }));
  EXPECT_EQ(mediator.deliveryCount(), 0);
  EXPECT_EQ(system->impl()->scene()->groupStates().count(77), 1u);
}

TEST_F(CollisionThreadTest, DestroyingASystemDeletesItsQueuedTasksAndWaitsForTheRunningOne) {
  ASSERT_TRUE(gate.block(pool.proxy()));
  std::atomic<int> ran{0};
  CollisionThread* thread = system->impl()->collisionThread();
  ASSERT_TRUE(thread->addTask(makeCollisionTask(1, kCollisionTaskItems, system->impl()->guid(), [&] { ++ran; })));
  system->execute(viewParam(500, 500));
  ICollisionItemPtr late = groupItem(1, 2, 8, 50, 50);
  // The count while only this pointer holds the item. It must come back to this value once the
  // queued task has been deleted, or the item would leak.
  const int32_t alone = late->GetRefCount();
  ICollisionItemPtrVector items{late};
  mediator.addCollisionItems(items);
  EXPECT_GT(late->GetRefCount(), alone);
  std::atomic<bool> destroyed{false};
  // The reset needs its own thread: it blocks until the gate's task ends, and on the test's thread
  // it would keep gate.open from being reached.
  std::thread destroyer([&] {
    system.reset();
    destroyed = true;
  });
  // The queued tasks go at once; the gate's task is still running, and the
  // destruction waits for it.
  ASSERT_TRUE(waitUntil(
      [&] { return !pool.proxy()->IsTaskExist(zrc::kTaskUnionAll, kCollisionTaskType, zrc::kTaskStatusWaiting, -1); }));
  EXPECT_FALSE(destroyed.load());
  gate.open();
  destroyer.join();
  // Zero shows that the queued tasks were dropped and not run off by the destructor.
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(mediator.deliveryCount(), 0);
  // The mediator's queued item task went with its items.
  EXPECT_EQ(late->GetRefCount(), alone);
  EXPECT_EQ(mediator.getLayerDefinitions(), nullptr);
  EXPECT_FALSE(pool.proxy()->IsTaskExist(zrc::kTaskUnionAll, kCollisionTaskType, zrc::kTaskUnionAll, -1));
}

TEST_F(CollisionThreadTest, ADestroyedMediatorsQueuedChangesNeverRun) {
  auto doomed = std::make_unique<ResultMediator>();
  system->addMediator(doomed.get());
  ASSERT_TRUE(gate.block(pool.proxy()));
  doomed->addLayerDefinition(layerDefinition(5, 6, 1.0f));
  system->execute(viewParam(500, 500));
  // Read before the destroyer starts, because the mediator may be gone at any moment after that.
  const int64_t guid = doomed->getMediatorGuid();
  std::thread destroyer([&] { doomed.reset(); });
  ASSERT_TRUE(waitUntil([&] {
    // Asks for the mediator's guid only. The system's own pass is still waiting behind the gate,
    // and a search for any owner, as with -1, would keep finding it.
    return !pool.proxy()->IsTaskExist(zrc::kTaskUnionAll, kCollisionTaskType, zrc::kTaskStatusWaiting, guid);
  }));
  gate.open();
  destroyer.join();
  // The pass belongs to the system, so it outlives the mediator and still serves the one that is
  // left, without layer 5.
  ASSERT_TRUE(mediator.waitDeliveries(1));
  EXPECT_EQ(system->impl()->scene()->layerDefinitions().count(5), 0u);
  EXPECT_EQ(system->impl()->mediators().size(), 1u);
}

}  // namespace
}  // namespace collision
}  // namespace veld
