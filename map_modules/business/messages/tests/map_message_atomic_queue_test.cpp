/*
 * Checks the message queue's order, limit, remove time, node recycling and link word layout
 * without competing threads. Messages write their id into a shared QueueRecord when they run and
 * again when they are destroyed, so a test can tell a message that ran from one that was dropped.
 * The record is declared before the queue in each test, because destroying the queue may still
 * delete messages that write to it. Tests that add messages first wait until the clock has passed
 * the queue's remove time, or those messages could be refused.
 */
#include "map_modules/business/messages/map_message_atomic_queue.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "platform/tests/wait_until.h"
#include "qtk/clock.h"
#include "render/base/engine_types.h"

namespace veld {
namespace {

// What happened to the messages of a test.
struct QueueRecord {
  // Ids in the order process was called; an id found in deleted but not here was dropped or
  // refused.
  std::vector<int> ran;
  std::vector<int> deleted;
};

class QueueTestMessage : public IMapMessage {
 public:
  // The result is what process will return, so a test can choose what each message contributes to
  // the queue's combined result.
  QueueTestMessage(int id, QueueRecord* record, bool result = true) : m_id(id), m_record(record), m_result(result) {}
  // Deletion is recorded here and not in process, which also catches messages that never ran.
  ~QueueTestMessage() override { m_record->deleted.push_back(m_id); }
  MapMessageType getType() const override { return MapMessageTypeGesture; }
  int32_t getSubCategory() const override { return -1; }
  int32_t getSubType() const override { return 0; }
  bool process(IMapViewPosture* /*posture*/) override {
    m_record->ran.push_back(m_id);
    return m_result;
  }

 private:
  int m_id;
  // Not owned; it must outlive the message.
  QueueRecord* m_record;
  bool m_result;
};

// The queue drops a message created no later than its remove time, which
// the constructor and removeAll set to the clock's current microsecond: a
// test that creates messages right away waits for the next tick first.
void WaitPastRemoveTime(const MapMessageAtomicQueue& queue) {
  engine_test::WaitUntil([&] { return qtk::MonotonicMicros() > queue.removeTime(); });
}

// Both ends are included: QueueRange(0, 5) holds six ids. A last below first gives an empty list.
std::vector<int> QueueRange(int first, int last) {
  std::vector<int> ids;
  for (int i = first; i <= last; ++i) ids.push_back(i);
  return ids;
}

TEST(MapMessageAtomicQueueTest, RunsInOrderAndOrsResults) {
  QueueRecord record;
  CMapPostureImpl posture;
  MapMessageAtomicQueue queue(0, 1024);
  WaitPastRemoveTime(queue);
  EXPECT_TRUE(queue.empty());
  EXPECT_FALSE(queue.process(nullptr, &posture));  // empty: false

  EXPECT_TRUE(queue.add(std::make_unique<QueueTestMessage>(1, &record, false)));
  EXPECT_TRUE(queue.add(std::make_unique<QueueTestMessage>(2, &record, false)));
  EXPECT_EQ(2, queue.size());
  // Both messages ran, yet the result is false because neither returned true.
  EXPECT_FALSE(queue.process(nullptr, &posture));
  EXPECT_EQ(QueueRange(1, 2), record.ran);

  EXPECT_TRUE(queue.add(std::make_unique<QueueTestMessage>(3, &record, false)));
  EXPECT_TRUE(queue.add(std::make_unique<QueueTestMessage>(4, &record, true)));
  // One true among the results is enough: message 3 returns false, message 4 true.
  EXPECT_TRUE(queue.process(nullptr, &posture));
  EXPECT_EQ(QueueRange(1, 4), record.ran);
  // Messages are deleted in the order they ran, and none is left for the queue's destructor.
  EXPECT_EQ(QueueRange(1, 4), record.deleted);
  EXPECT_EQ(0, queue.size());
  EXPECT_TRUE(queue.empty());
}

TEST(MapMessageAtomicQueueTest, NullPostureKeepsMessagesAndNullMessageIsRefused) {
  QueueRecord record;
  {
    MapMessageAtomicQueue queue(0, 1024);
    WaitPastRemoveTime(queue);
    EXPECT_FALSE(queue.add(nullptr));
    EXPECT_TRUE(queue.add(std::make_unique<QueueTestMessage>(1, &record)));
    // Without a posture nothing is taken off the queue, so the message stays for a later call.
    EXPECT_FALSE(queue.process(nullptr, nullptr));
    EXPECT_EQ(1, queue.size());
    EXPECT_TRUE(record.ran.empty());
    EXPECT_TRUE(record.deleted.empty());
  }
  // Destruction deletes what is still queued, without running it.
  EXPECT_TRUE(record.ran.empty());
  EXPECT_EQ(std::vector<int>{1}, record.deleted);
}

TEST(MapMessageAtomicQueueTest, MessageCreatedAtOrBeforeRemoveTimeIsRefused) {
  maptest::MapLogCapture log;
  QueueRecord record;
  MapMessageAtomicQueue queue(0, 1024);
  WaitPastRemoveTime(queue);
  // Read once, so that the three create times below sit exactly at, before and after the same
  // boundary.
  const int64_t removeTime = queue.removeTime();

  auto equal = std::make_unique<QueueTestMessage>(1, &record);
  equal->setCreateTime(removeTime);
  EXPECT_FALSE(queue.add(std::move(equal)));
  auto older = std::make_unique<QueueTestMessage>(2, &record);
  older->setCreateTime(removeTime - 1);
  EXPECT_FALSE(queue.add(std::move(older)));
  auto newer = std::make_unique<QueueTestMessage>(3, &record);
  newer->setCreateTime(removeTime + 1);
  EXPECT_TRUE(queue.add(std::move(newer)));

  EXPECT_EQ((std::vector<int>{1, 2}), record.deleted);  // deleted at once
  EXPECT_EQ(1, queue.size());
  // One log line for each of the two refusals; the accepted message logs nothing.
  EXPECT_EQ(2, log.Count("[MapMessageQueue] createtime"));
}

TEST(MapMessageAtomicQueueTest, FullQueueDropsOldestFirst) {
  maptest::MapLogCapture log;
  QueueRecord record;
  CMapPostureImpl posture;
  MapMessageAtomicQueue queue(0, 1024);
  WaitPastRemoveTime(queue);
  // Ids 0 to 1023 fill the queue to its limit without a drop.
  for (int i = 0; i < 1024; ++i) ASSERT_TRUE(queue.add(std::make_unique<QueueTestMessage>(i, &record)));
  EXPECT_EQ(1024, queue.size());
  // Each of these six adds succeeds by dropping one old message, so the size stays at the limit.
  for (int i = 1024; i < 1030; ++i) {
    ASSERT_TRUE(queue.add(std::make_unique<QueueTestMessage>(i, &record)));
    EXPECT_EQ(1024, queue.size());
  }
  EXPECT_EQ(QueueRange(0, 5), record.deleted);  // the six oldest, in order
  EXPECT_TRUE(record.ran.empty());
  EXPECT_EQ(6, log.Count("remove message="));

  EXPECT_TRUE(queue.process(nullptr, &posture));
  // 1029 - 6 + 1 = 1024 messages survive, still in the order they were added.
  EXPECT_EQ(QueueRange(6, 1029), record.ran);
  EXPECT_EQ(0, queue.size());
}

TEST(MapMessageAtomicQueueTest, LimitOfOneKeepsNewestAndZeroHoldsNothing) {
  QueueRecord record;
  CMapPostureImpl posture;
  MapMessageAtomicQueue one(0, 1);
  WaitPastRemoveTime(one);
  // Message 1 pushes out 0 and message 2 pushes out 1.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(one.add(std::make_unique<QueueTestMessage>(i, &record)));
  EXPECT_EQ(1, one.size());
  EXPECT_TRUE(one.process(nullptr, &posture));
  EXPECT_EQ(std::vector<int>{2}, record.ran);

  MapMessageAtomicQueue none(0, 0);
  WaitPastRemoveTime(none);
  // With a limit of 0 the add fails, but the queue has taken the message and deletes it all the
  // same.
  EXPECT_FALSE(none.add(std::make_unique<QueueTestMessage>(7, &record)));
  EXPECT_EQ(0, none.size());
  // 0 and 1 were dropped by later adds, 2 was deleted after it ran, and 7 was refused.
  EXPECT_EQ((std::vector<int>{0, 1, 2, 7}), record.deleted);
}

TEST(MapMessageAtomicQueueTest, RemoveAllDropsQueuedAndInFlightMessages) {
  QueueRecord record;
  CMapPostureImpl posture;
  MapMessageAtomicQueue queue(0, 1024);
  WaitPastRemoveTime(queue);
  // Created before removeAll but added after it: an in-flight message.
  auto inFlight = std::make_unique<QueueTestMessage>(9, &record);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue.add(std::make_unique<QueueTestMessage>(i, &record)));
  // Puts the remove time that removeAll sets clearly later than the creation of the in-flight
  // message.
  qtk::SleepMillis(2);
  queue.removeAll();
  // removeAll has moved the remove time, so message 10 below needs a new wait to be accepted.
  WaitPastRemoveTime(queue);
  EXPECT_EQ(0, queue.size());
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(QueueRange(0, 2), record.deleted);
  EXPECT_FALSE(queue.add(std::move(inFlight)));

  // A message that got in before the remove time moved but is processed
  // after it is dropped at processing time.
  auto owned = std::make_unique<QueueTestMessage>(10, &record);
  // The queue takes ownership in add; this plain pointer stays valid until process deletes the
  // message.
  QueueTestMessage* late = owned.get();
  ASSERT_TRUE(queue.add(std::move(owned)));
  // A create time equal to the remove time already counts as too old, so process must delete the
  // message without running it.
  late->setCreateTime(queue.removeTime());
  EXPECT_FALSE(queue.process(nullptr, &posture));
  EXPECT_TRUE(record.ran.empty());
  EXPECT_EQ((std::vector<int>{0, 1, 2, 9, 10}), record.deleted);
}

TEST(MapMessageAtomicQueueTest, NodesAreRecycledThroughThePool) {
  QueueRecord record;
  CMapPostureImpl posture;
  MapMessageAtomicQueue queue(0, 1024);
  WaitPastRemoveTime(queue);
  EXPECT_EQ(0, queue.pooledNodeCount());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(queue.add(std::make_unique<QueueTestMessage>(i, &record)));
  EXPECT_EQ(0, queue.pooledNodeCount());  // 1 sentinel + 5 fresh nodes
  queue.process(nullptr, &posture);
  // Six nodes were allocated; one is the sentinel, the other five are spare.
  EXPECT_EQ(5, queue.pooledNodeCount());
  // Three of the five spare nodes are used again before any new one is made, which leaves 2.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue.add(std::make_unique<QueueTestMessage>(i, &record)));
  EXPECT_EQ(2, queue.pooledNodeCount());
  std::unique_ptr<IMapMessage> message;
  // The caller gets the message while a node goes back to the pool: 2 + 1 = 3.
  ASSERT_TRUE(queue.pop(message));
  message.reset();
  EXPECT_EQ(3, queue.pooledNodeCount());
}

// Messages keep their order across the node storage's segments (64 nodes,
// then 128, 256, ...), the first time nodes are made and when they are
// recycled.
TEST(MapMessageAtomicQueueTest, KeepsOrderAcrossNodeStorageSegments) {
  // The first six segments hold 64 + 128 + 256 + 512 + 1024 + 2048 = 4032 nodes, too few for 5001,
  // so the seventh is reached.
  constexpr int kMessages = 5000;  // 1 sentinel + 5000 nodes: seven segments
  QueueRecord record;
  CMapPostureImpl posture;
  MapMessageAtomicQueue queue(0, kMessages);
  WaitPastRemoveTime(queue);
  // Round 0 makes the nodes, round 1 runs on the recycled ones.
  for (int round = 0; round < 2; ++round) {
    record.ran.clear();
    for (int i = 0; i < kMessages; ++i) ASSERT_TRUE(queue.add(std::make_unique<QueueTestMessage>(i, &record)));
    // Holds in both rounds: the second one uses up exactly the 5000 nodes the first left spare.
    EXPECT_EQ(0, queue.pooledNodeCount());
    EXPECT_TRUE(queue.process(nullptr, &posture));
    EXPECT_EQ(QueueRange(0, kMessages - 1), record.ran) << "round " << round;
    EXPECT_EQ(kMessages, queue.pooledNodeCount());
  }
}

TEST(MapMessageAtomicQueueTest, LinkWordsCarryIndexAndTag) {
  using Q = MapMessageAtomicQueue;
  const Q::LinkWord word = Q::linkOf(0x89ABCDEFu, 0x12345678u);
  // The tag fills the upper 32 bits and the index the lower 32.
  EXPECT_EQ(0x1234567889ABCDEFull, word);
  EXPECT_EQ(0x89ABCDEFu, Q::indexOf(word));
  EXPECT_EQ(0x12345678u, Q::tagOf(word));
  EXPECT_EQ(0x12345679u, Q::nextTagOf(word));
  // The tag wraps from 2^32 - 1 to 0 without touching the index.
  const Q::LinkWord last = Q::linkOf(0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_EQ(0u, Q::nextTagOf(last));
  EXPECT_EQ(0xFFFFFFFFu, Q::indexOf(Q::linkOf(Q::indexOf(last), Q::nextTagOf(last))));
  // The marker for no node survives packing with a tag other than zero, so an empty link can carry
  // a tag too.
  EXPECT_EQ(Q::kNoNode, Q::indexOf(Q::linkOf(Q::kNoNode, 7u)));
}

}  // namespace
}  // namespace veld
