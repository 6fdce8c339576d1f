/*
 * Checks the base mediator on a single thread, calling in turn what the collision and logic
 * threads would call. Results go in through `onCollisionResult`, wait in a queue, and come out
 * through `processPendingResults` or are dropped by `discardPendingResults`. A fake view supplies
 * map state, level range and camera level and counts render requests, while the recording mediator
 * keeps the applied deliveries. The `busy` flag is set to true before a step, so a test can tell
 * whether the step cleared it.
 */
#include "collision/mediator/collision_base_mediator.h"

#include <gtest/gtest.h>

#include "collision/mediator/collision_mediator_constants.h"
#include "collision/mediator/tests/mediator_test_support.h"

namespace veld {
namespace {

using testing::FakeCollisionView;
using testing::RecordingMediator;
using testing::resultFor;

// A new mediator is outside the level range until `updateLevelRange` has run.
TEST(CollisionBaseMediatorTest, StartsWithoutKindNameOrFlags) {
  FakeCollisionView view;
  RecordingMediator m(&view);
  EXPECT_EQ(kCollisionMediatorKindUnset, m.getKind());
  EXPECT_TRUE(m.getName().empty());
  EXPECT_FALSE(m.isDirty());
  EXPECT_FALSE(m.isInLevelRange());
  EXPECT_EQ(0u, m.pendingDeliveryCount());
}

TEST(CollisionBaseMediatorTest, DeliveryAsksForRenderOnlyInTheRenderingMapStates) {
  struct Case {
    int32_t state;
    bool renders;
  };
  // The cases sit on the edges: 0 and 10 render but -1 and 11 do not, 1001 and 1998 render but
  // 1000 and 1999 do not. State 5 is an exception inside the lower range.
  const Case cases[] = {{5, false},   {1500, true}, {0, true},     {10, true},  {1000, false},
                        {1001, true}, {1998, true}, {1999, false}, {-1, false}, {11, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    FakeCollisionView view;
    // Set before the mediator is made, because its constructor takes the first copy of the state
    // and this test never refreshes it.
    view.mapState = c.state;
    RecordingMediator m(&view);
    m.onCollisionResult({resultFor(1)});
    EXPECT_EQ(c.renders ? 1 : 0, view.renders.load());
    if (c.renders) {
      EXPECT_EQ(kCollisionResultRenderReason, view.lastReason.load());
    }
    // The result is queued whether or not a render was asked for.
    EXPECT_EQ(1u, m.pendingDeliveryCount());
  }
}

// The collision thread reads the copy the logic thread made, never the view:
// a state change reaches deliveries only once the logic thread copied it.
TEST(CollisionBaseMediatorTest, DeliveryReadsTheMapStateCopyOfTheLogicThread) {
  FakeCollisionView view;
  view.mapState = 5;
  RecordingMediator m(&view);
  view.mapState = 1500;
  m.onCollisionResult({resultFor(1)});
  // The view already says 1500, but the delivery still goes by the 5 copied at construction.
  EXPECT_EQ(0, view.renders.load());
  EXPECT_EQ(5, m.mapStateCopy());

  m.refreshMapState();
  m.onCollisionResult({resultFor(2)});
  EXPECT_EQ(1, view.renders.load());

  // Every logic-thread step refreshes the copy too.
  view.mapState = 5;
  bool busy = true;
  m.processPendingResults(nullptr, busy);
  m.onCollisionResult({resultFor(3)});
  // The counter is cumulative: still 1 means the third delivery asked for nothing, as the step
  // before it had copied state 5.
  EXPECT_EQ(1, view.renders.load());
}

TEST(CollisionBaseMediatorTest, EmptyDeliveryIsCountedButNotQueued) {
  FakeCollisionView view;
  RecordingMediator m(&view);
  m.onCollisionResult({});
  EXPECT_EQ(1u, m.deliveryCount());
  EXPECT_EQ(0u, m.pendingDeliveryCount());
  EXPECT_EQ(0, view.renders.load());
  bool busy = true;
  m.processPendingResults(nullptr, busy);
  // An empty delivery gives the step nothing to apply, so `busy` stays as it was.
  EXPECT_TRUE(busy);
  EXPECT_TRUE(m.processed.empty());
}

// Deliveries are not merged: one step applies both, but as two separate batches, {1, 2} and then
// {3}.
TEST(CollisionBaseMediatorTest, QueuedDeliveriesAreAppliedInArrivalOrderInOneStep) {
  FakeCollisionView view;
  RecordingMediator m(&view);
  m.onCollisionResult({resultFor(1), resultFor(2)});
  m.onCollisionResult({resultFor(3)});
  EXPECT_TRUE(m.processed.empty());

  bool busy = true;
  m.processPendingResults(nullptr, busy);
  ASSERT_EQ(2u, m.processed.size());
  ASSERT_EQ(2u, m.processed[0].size());
  EXPECT_EQ(1u, m.processed[0][0].identity.itemId);
  EXPECT_EQ(2u, m.processed[0][1].identity.itemId);
  ASSERT_EQ(1u, m.processed[1].size());
  EXPECT_EQ(3u, m.processed[1][0].identity.itemId);
  EXPECT_FALSE(busy);
  EXPECT_EQ(0u, m.pendingDeliveryCount());

  // Nothing queued: nothing applied again, busy left alone.
  busy = true;
  m.processPendingResults(nullptr, busy);
  EXPECT_EQ(2u, m.processed.size());
  EXPECT_TRUE(busy);
}

// A null view is enough here, since queuing and discarding work without one.
TEST(CollisionBaseMediatorTest, DiscardDropsTheQueueAndClearsBusyOnlyWhenSomethingWasQueued) {
  RecordingMediator m(nullptr);
  bool busy = true;
  m.discardPendingResults(busy);
  EXPECT_TRUE(busy);

  m.onCollisionResult({resultFor(1)});
  m.discardPendingResults(busy);
  EXPECT_FALSE(busy);
  // Set again so that the check below proves the step found an empty queue rather than seeing the
  // value the discard left.
  busy = true;
  m.processPendingResults(nullptr, busy);
  EXPECT_TRUE(m.processed.empty());
  EXPECT_TRUE(busy);
}

// Without listeners the core's delivery reaches the queue.
TEST(CollisionBaseMediatorTest, CoreDeliveryWithoutListenersIsQueued) {
  // Enters through the core's dispatch call instead of calling `onCollisionResult` directly.
  RecordingMediator m(nullptr);
  m.dispatchCollisionResult({resultFor(7)});
  EXPECT_EQ(1u, m.pendingDeliveryCount());
}

// With a range of 12 to 14, level 11.99 counts as 11 and is outside, while 14.9 counts as 14 and
// is inside, so both ends are inclusive. Without a matching row the answer is false, even at level
// 13.
TEST(CollisionBaseMediatorTest, LevelRangeComparesTheIntegerCameraLevel) {
  struct Case {
    bool hasRow;
    float level;
    bool inRange;
  };
  const Case cases[] = {
      {true, 12.0f, true}, {true, 11.99f, false}, {true, 14.9f, true}, {true, 15.0f, false}, {false, 13.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    FakeCollisionView view;
    view.hasRange = c.hasRow;
    view.levelRange.minLevel = 12.0f;
    view.levelRange.maxLevel = 14.0f;
    view.cameraLevel = c.level;
    RecordingMediator m(&view);
    // A previous answer does not stick.
    view.cameraLevel = 13.0f;
    const bool hadRow = view.hasRange;
    // Forces a true answer first, so a false one afterwards must come from the second update and
    // not from the initial value.
    view.hasRange = true;
    m.updateLevelRange();
    EXPECT_TRUE(m.isInLevelRange());
    view.hasRange = hadRow;
    view.cameraLevel = c.level;
    m.updateLevelRange();
    EXPECT_EQ(c.inRange, m.isInLevelRange());
  }
}

// Stands in for an item: `applyItemResult` calls `ApplyCollisionResult` on whatever receiver type
// it is given. The caller passes three of the values, and the mediator adds `range` itself.
struct RecordingReceiver {
  void ApplyCollisionResult(bool v, int32_t k, bool range, int64_t value) {
    visible = v;
    kind = k;
    inRange = range;
    // The parameter hides the field of the same name, hence `this->`.
    this->value = value;
  }
  bool visible = false;
  int32_t kind = 0;
  bool inRange = false;
  int64_t value = 0;
};

TEST(CollisionBaseMediatorTest, ItemResultCarriesTheLevelRangeFlag) {
  FakeCollisionView view;
  view.hasRange = true;
  view.levelRange.minLevel = 3.0f;
  view.levelRange.maxLevel = 20.0f;
  view.cameraLevel = 10.5f;
  RecordingMediator m(&view);
  // Needed before applying: the flag handed to the item is the stored answer, here true because 10
  // lies between 3 and 20.
  m.updateLevelRange();
  RecordingReceiver item;
  EXPECT_TRUE(m.applyItemResult(&item, true, 4, 77));
  // A null receiver is reported as false. The cast gives the call a receiver type, which a bare
  // nullptr would not.
  EXPECT_FALSE(m.applyItemResult(static_cast<RecordingReceiver*>(nullptr), true, 4, 77));
  EXPECT_TRUE(item.visible);
  EXPECT_EQ(4, item.kind);
  EXPECT_TRUE(item.inRange);
  EXPECT_EQ(77, item.value);
}

TEST(CollisionBaseMediatorTest, BaseGroupDirtyMarksTheMediatorDirty) {
  // A subclass that overrides nothing, so the base class's own `markGroupDirty` is what runs.
  class Plain : public CollisionBaseMediator {
   public:
    Plain() : CollisionBaseMediator(nullptr) {}
  } m;
  m.markGroupDirty(9);
  EXPECT_TRUE(m.isDirty());
  m.setDirty(false);
  EXPECT_FALSE(m.isDirty());
}

}  // namespace
}  // namespace veld
