/*
 * Checks, with gtest, how CMapViewMessageQueue keeps handlers by message type, holds references
 * and dispatches in posting order. A test handler writes down the tags it receives, so order and
 * omissions show in one vector. Reference counts are read against kRefCountBias, which is the
 * count while the test's own smart pointer is the sole owner; each reference the queue holds adds
 * one.
 */
#include "map_modules/business/messages/map_view_message_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace veld {
namespace {

// The type selects the handler entry, while the tag tells apart messages of the same type.
class ViewQueueTestMessage : public MapViewQueueMessage {
 public:
  ViewQueueTestMessage(int32_t type, int32_t tag) : MapViewQueueMessage(type), tag(tag) {}
  const int32_t tag;
};

// Records the tags it handles; optionally queues one more message from
// inside the dispatch.
class ViewQueueTestHandler : public MapViewQueueHandler {
 public:
  void handleMessage(MapViewQueueMessage* message) override {
    // The cast is unchecked, so a queue using this handler must be given ViewQueueTestMessage
    // objects.
    seen.push_back(static_cast<ViewQueueTestMessage*>(message)->tag);
    if (requeue != nullptr) {
      CMapViewMessageQueue* queue = requeue;
      // Cleared before posting, so just one extra message is made; otherwise handling tag 99 would
      // queue another 99.
      requeue = nullptr;
      // The temporary smart pointer dies with this statement, so the message survives only through
      // the queue's own reference.
      queue->postMessage(vitrel::MakeSmart<ViewQueueTestMessage>(0, 99).Get());
    }
  }
  std::vector<int32_t> seen;
  CMapViewMessageQueue* requeue = nullptr;
};

TEST(MapViewMessageQueueTest, RegisteringGrowsTheTableAndRefusesNegativeTypes) {
  CMapViewMessageQueue queue;
  auto handler = vitrel::MakeSmart<ViewQueueTestHandler>();
  EXPECT_TRUE(queue.registerHandler(0, handler.Get()));
  EXPECT_EQ(queue.getHandlerTableSize(), 4u);
  EXPECT_EQ(handler->GetRefCount(), vitrel::kRefCountBias + 1);  // the table's reference
  EXPECT_TRUE(queue.registerHandler(3, handler.Get()));
  EXPECT_EQ(queue.getHandlerTableSize(), 4u);  // index 3 fits
  EXPECT_TRUE(queue.registerHandler(4, handler.Get()));
  // Index 4 is the first one past a table of four (0 to 3), and the table doubles.
  EXPECT_EQ(queue.getHandlerTableSize(), 8u);
  EXPECT_FALSE(queue.registerHandler(-1, handler.Get()));
  EXPECT_EQ(queue.getHandlerTableSize(), 8u);
  // Registering the same handler again keeps one reference per entry.
  EXPECT_TRUE(queue.registerHandler(0, handler.Get()));
  // Entries 0, 3 and 4 hold the handler, hence three references.
  EXPECT_EQ(handler->GetRefCount(), vitrel::kRefCountBias + 3);
  // A null handler is accepted and empties entry 0, which drops one reference.
  EXPECT_TRUE(queue.registerHandler(0, nullptr));
  EXPECT_EQ(handler->GetRefCount(), vitrel::kRefCountBias + 2);
}

TEST(MapViewMessageQueueTest, MessagesQueuedDuringADispatchRunInTheNextCall) {
  CMapViewMessageQueue queue;
  auto handler = vitrel::MakeSmart<ViewQueueTestHandler>();
  queue.registerHandler(0, handler.Get());
  handler->requeue = &queue;
  queue.postMessage(vitrel::MakeSmart<ViewQueueTestMessage>(0, 1).Get());
  queue.postMessage(vitrel::MakeSmart<ViewQueueTestMessage>(0, 2).Get());
  // Tag 99 is posted while tag 1 is handled, yet the count is 2: the call covers what was pending
  // when it began.
  EXPECT_EQ(queue.dispatchPending(), 2);
  EXPECT_EQ(handler->seen, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(queue.getPendingCount(), 1u);
  EXPECT_EQ(queue.dispatchPending(), 1);
  EXPECT_EQ(handler->seen, (std::vector<int32_t>{1, 2, 99}));
  EXPECT_EQ(queue.dispatchPending(), 0);
}

TEST(MapViewMessageQueueTest, AMessageWithoutHandlerIsReleasedNotDispatched) {
  CMapViewMessageQueue queue;
  auto handler = vitrel::MakeSmart<ViewQueueTestHandler>();
  queue.registerHandler(1, handler.Get());
  auto orphan = vitrel::MakeSmart<ViewQueueTestMessage>(0, 7);   // type 0: no handler
  auto beyond = vitrel::MakeSmart<ViewQueueTestMessage>(40, 8);  // past the table
  auto handled = vitrel::MakeSmart<ViewQueueTestMessage>(1, 9);
  EXPECT_FALSE(queue.postMessage(nullptr));
  queue.postMessage(orphan.Get());
  queue.postMessage(beyond.Get());
  queue.postMessage(handled.Get());
  EXPECT_EQ(orphan->GetRefCount(), vitrel::kRefCountBias + 1);
  // Three messages leave the queue, but the result counts just the one that reached a handler.
  EXPECT_EQ(queue.dispatchPending(), 1);
  EXPECT_EQ(handler->seen, (std::vector<int32_t>{9}));
  // The queue let go of every message, handled or not.
  EXPECT_EQ(orphan->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_EQ(beyond->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_EQ(handled->GetRefCount(), vitrel::kRefCountBias);
}

TEST(MapViewMessageQueueTest, DestructionReleasesHandlersAndPendingMessages) {
  auto handler = vitrel::MakeSmart<ViewQueueTestHandler>();
  auto message = vitrel::MakeSmart<ViewQueueTestMessage>(0, 1);
  {
    // The inner scope destroys the queue while the test still owns both objects, so their counts
    // can be read afterwards.
    CMapViewMessageQueue queue;
    queue.registerHandler(0, handler.Get());
    queue.postMessage(message.Get());
  }
  EXPECT_EQ(handler->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_EQ(message->GetRefCount(), vitrel::kRefCountBias);
  // The pending message was dropped by the destructor, not delivered.
  EXPECT_TRUE(handler->seen.empty());
}

}  // namespace
}  // namespace veld
