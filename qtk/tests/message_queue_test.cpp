/*
 * Tests the message queue by posting numbered messages through a shared fixture and comparing the
 * ids that come out with the expected order. Posts go in through Enqueue and leave by TryDequeue,
 * by Next, by a removal or by Flush, while a recording observer and disposer note what the queue
 * reports on the way. Messages taken out are recycled by the helpers or by the test itself. The
 * 32-bit due-time arithmetic is tested apart, as a table of clock and due values without any
 * queue.
 */
#include "qtk/thread/message_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtk/clock.h"

namespace {

// Copies the values out of each callback instead of keeping the message pointer, because a
// discarded message is recycled. `discarded` and `discarded_due` grow together, so equal indexes
// describe the same message.
class RecordingObserver : public qtk::MessageQueue::Observer {
 public:
  void OnQueueIdle(uint32_t delayed_count) override { idle.push_back(delayed_count); }
  void OnMessageDiscarded(qtk::Message* msg, uint64_t due_time) override {
    discarded.push_back(msg->what);
    discarded_due.push_back(due_time);
  }
  std::vector<uint32_t> idle;
  std::vector<int32_t> discarded;
  std::vector<uint64_t> discarded_due;
};

// Logs one string per message: its id, then "r" if it is runnable and "d" if it is delayed.
// Message 5 flushed while delayed gives "5d".
class RecordingDisposer : public qtk::IMessageDisposer {
 public:
  void Dispose(qtk::Message* msg, bool is_runnable, bool is_delayed) override {
    log.push_back(std::to_string(msg->what) + (is_runnable ? "r" : "") + (is_delayed ? "d" : ""));
  }
  std::vector<std::string> log;
};

class MessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { queue_.SetObserver(&observer_); }

  // A `due` of 0 posts for immediate delivery. The queue holds the message afterwards, so the
  // returned pointer may be used only until the message is taken out or discarded.
  qtk::Message* Post(int32_t what, int32_t priority = qtk::kPriorityNormal, uint64_t due = 0) {
    qtk::Message* m = qtk::Message::Obtain();
    m->what = what;
    m->priority = priority;
    EXPECT_TRUE(queue_.Enqueue(m, due));
    return m;
  }
  // Ids of everything TryDequeue hands out now, recycling each.
  std::vector<int32_t> DrainNow() {
    std::vector<int32_t> ids;
    uint32_t wait = qtk::kWaitForever;
    uint64_t due = 0;
    // Ends at the first null, which also comes when only messages not yet due are left; those stay
    // in the queue.
    while (qtk::Message* m = queue_.TryDequeue(&wait, &due)) {
      ids.push_back(m->what);
      qtk::Message::Recycle(m);
    }
    return ids;
  }
  // Next blocks until there is something to deliver, so call this only when a message is queued or
  // will become due.
  int32_t NextId(uint64_t* due = nullptr) {
    uint64_t d = 0;
    qtk::Message* m = queue_.Next(&d);
    int32_t what = m->what;
    if (due != nullptr) *due = d;
    qtk::Message::Recycle(m);
    return what;
  }

  // Ids from Next up to (not including) a closing kSentinel message, so that
  // a wrongly discarded message shows as a difference rather than a hang.
  static constexpr int32_t kSentinel = 999999;
  std::vector<int32_t> IdsUntilSentinel() {
    std::vector<int32_t> ids;
    // The sentinel has normal priority and must be posted last, or ids queued behind it stay for
    // the next call. NextId has already recycled it when the loop stops.
    for (int32_t id = NextId(); id != kSentinel; id = NextId()) ids.push_back(id);
    return ids;
  }

  // Declared before the queue so that it is destroyed after it: the queue's destructor flushes and
  // may still report to the observer.
  RecordingObserver observer_;
  qtk::MessageQueue queue_{64};
};

TEST_F(MessageQueueTest, UrgentThenHighThenDueDelayedThenNormal) {
  for (int i = 0; i < 100; ++i) Post(i);
  Post(1000, qtk::kPriorityHigh);
  Post(2000, qtk::kPriorityUrgent);
  Post(3000, 3);  // served as normal
  // Already due: the earliest possible due times, equal due keeps order.
  Post(500, qtk::kPriorityNormal, 1);
  // Urgent priority gives a delayed message no lead: 501 is served after 500, which has the same
  // due time and was posted first.
  Post(501, qtk::kPriorityUrgent, 1);
  Post(499, qtk::kPriorityNormal, 2);
  // 100 plain posts plus the one with priority 3 make 101. Messages with a due time are counted
  // only by DelayedCount, so 501 does not raise the urgent count either.
  EXPECT_EQ(queue_.PendingNormal(), 101u);
  EXPECT_EQ(queue_.PendingHigh(), 1u);
  EXPECT_EQ(queue_.PendingUrgent(), 1u);
  uint64_t earliest = 0;
  EXPECT_EQ(queue_.DelayedCount(&earliest), 3u);
  EXPECT_EQ(earliest, 1u);

  std::vector<int32_t> want = {2000, 1000, 500, 501, 499};
  for (int i = 0; i < 100; ++i) want.push_back(i);
  want.push_back(3000);
  EXPECT_EQ(DrainNow(), want);
  EXPECT_EQ(queue_.PendingNormal() + queue_.PendingHigh() + queue_.PendingUrgent(), 0u);
  EXPECT_EQ(queue_.DelayedCount(nullptr), 0u);
}

TEST_F(MessageQueueTest, DelayedNotDueReportsWaitAndDueTime) {
  const uint64_t now = static_cast<uint64_t>(qtk::MonotonicMillis());
  Post(1, qtk::kPriorityNormal, now + 10000);
  uint32_t wait = qtk::kWaitForever;
  uint64_t due = 0;
  EXPECT_EQ(queue_.TryDequeue(&wait, &due), nullptr);
  EXPECT_LE(wait, 10000u);
  // The lower bound leaves a second for a slow run between reading the clock and asking the queue.
  EXPECT_GT(wait, 9000u);
  // Not due: immediate normal messages still pass.
  Post(2);
  wait = qtk::kWaitForever;
  qtk::Message* m = queue_.TryDequeue(&wait, &due);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->what, 2);
  qtk::Message::Recycle(m);
  // Without delayed messages the wait keeps its incoming value.
  qtk::MessageQueue empty(8);
  wait = 1234;
  EXPECT_EQ(empty.TryDequeue(&wait, &due), nullptr);
  EXPECT_EQ(wait, 1234u);
}

TEST_F(MessageQueueTest, NextSleepsUntilADelayedMessageIsDue) {
  const uint64_t start = static_cast<uint64_t>(qtk::MonotonicMillis());
  Post(9, qtk::kPriorityNormal, start + 80);
  uint64_t due = 0;
  EXPECT_EQ(NextId(&due), 9);
  EXPECT_EQ(due, start + 80);
  EXPECT_GE(static_cast<uint64_t>(qtk::MonotonicMillis()), start + 80);
  // Next must report idle before it sleeps, and the count it passes includes the message it is
  // waiting for.
  ASSERT_FALSE(observer_.idle.empty()) << "the queue went to sleep idle";
  EXPECT_EQ(observer_.idle.front(), 1u) << "one delayed message pending while idle";
}

TEST(MessageQueueDueTest, ThirtyTwoBitDifferencesAcrossTheWrap) {
  const uint64_t wrap = uint64_t{1} << 32;
  struct Case {
    uint64_t now, due;
    bool is_due;
    uint32_t wait;
  } cases[] = {
      {1000, 1000, true, 0},
      {1001, 1000, true, 0},
      {1000, 1500, false, 500},
      {wrap - 10, wrap + 10, false, 20},  // clock about to leave 32 bits
      {wrap + 10, wrap - 10, true, 0},
      {wrap + 10, wrap + 10, true, 0},
      {3 * wrap - 1, 3 * wrap + 99, false, 100},
      {0xFFFFFFF0u, 0x10u, false, 0x20},  // 32-bit due time computed past the wrap
  };
  // The difference is taken in 32 bits. In the last case 0x10 - 0xFFFFFFF0 wraps to 0x20, so the
  // message is due in 32 ms, although a plain 64-bit comparison would call it overdue.
  for (const Case& c : cases) {
    uint32_t wait = 0;
    EXPECT_EQ(qtk::MessageQueue::IsDue(c.now, c.due, &wait), c.is_due) << c.now << " " << c.due;
    // The wait is compared only for messages not yet due; the table's 0 for due ones is not
    // checked.
    if (!c.is_due) {
      EXPECT_EQ(wait, c.wait) << c.now << " " << c.due;
    }
  }
}

TEST_F(MessageQueueTest, FiveThousandPostsThroughA2048Ring) {
  qtk::MessageQueue queue(2048);
  for (int i = 0; i < 5000; ++i) {
    qtk::Message* m = qtk::Message::Obtain();
    m->what = i;
    ASSERT_TRUE(queue.Enqueue(m, 0));
  }
  EXPECT_EQ(queue.PendingNormal(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    // Starts at 1 so that the check for 0 proves that Next wrote the due time.
    uint64_t due = 1;
    qtk::Message* m = queue.Next(&due);
    ASSERT_EQ(m->what, i);
    EXPECT_EQ(due, 0u);
    // Sequence numbers start at 1 and follow the order of posting, also for the posts beyond the
    // 2048 slots.
    EXPECT_EQ(m->sequence, i + 1);
    qtk::Message::Recycle(m);
  }
  EXPECT_EQ(queue.PendingNormal(), 0u);
}

TEST_F(MessageQueueTest, RemoveMessagesDiscardsOnlyEarlierUserMessages) {
  const uint64_t past = 1;
  Post(7);
  Post(8);
  Post(7, qtk::kPriorityHigh);
  Post(7, qtk::kPriorityNormal, past);
  qtk::Message* runnable = Post(qtk::kRunnableMessage);
  runnable->runnable = nullptr;
  queue_.RemoveMessages(7);
  // Removing a system id has no effect: the runnable message posted above still comes out below.
  queue_.RemoveMessages(qtk::kRunnableMessage);
  queue_.RemoveMessages(qtk::kQuitMessage);
  Post(7);
  Post(qtk::kQuitMessage);
  Post(kSentinel);

  EXPECT_EQ(IdsUntilSentinel(), (std::vector<int32_t>{8, qtk::kRunnableMessage, 7, qtk::kQuitMessage}));
  // The three discards follow the serving order: the high one, the delayed one with its due time,
  // then the normal one. The 7 posted after the removal is delivered.
  EXPECT_EQ(observer_.discarded, (std::vector<int32_t>{7, 7, 7}));
  EXPECT_EQ(observer_.discarded_due, (std::vector<uint64_t>{0, past, 0}));
  // A second removal covers later posts too.
  Post(7);
  queue_.RemoveMessages(7);
  Post(9);
  Post(kSentinel);
  EXPECT_EQ(IdsUntilSentinel(), (std::vector<int32_t>{9}));
  EXPECT_EQ(observer_.discarded.size(), 4u);
}

TEST_F(MessageQueueTest, FlushOffersDelayedThenUrgentHighNormal) {
  // Static because a member function of a local class cannot use the automatic variables of the
  // enclosing function.
  static int deleted = 0;
  struct Attachment : qtk::MessageAttachment {
    ~Attachment() override { ++deleted; }
  };
  const uint64_t later = static_cast<uint64_t>(qtk::MonotonicMillis()) + 100000;
  Post(1);
  Post(2, qtk::kPriorityHigh);
  Post(3, qtk::kPriorityUrgent);
  Post(4, qtk::kPriorityNormal, later + 5);
  Post(5, qtk::kPriorityNormal, later);
  Post(qtk::kRunnableMessage, qtk::kPriorityNormal, later + 9);
  qtk::Message* with_attachment = Post(6);
  with_attachment->attachment = new Attachment;

  RecordingDisposer disposer;
  deleted = 0;
  queue_.Flush(&disposer);
  const std::string runnable = std::to_string(qtk::kRunnableMessage);
  // Delayed messages go by due time, not by posting: 5 at `later`, 4 at `later` + 5, the runnable
  // at `later` + 9. Then come urgent 3, high 2 and the normal messages 1 and 6 in posting order.
  EXPECT_EQ(disposer.log, (std::vector<std::string>{"5d", "4d", runnable + "rd", "3", "2", "1", "6"}));
  EXPECT_EQ(observer_.discarded.size(), 7u);
  EXPECT_EQ(observer_.discarded_due[0], later);
  // Index 3 is the first message after the three delayed ones, the urgent 3, which had no due
  // time.
  EXPECT_EQ(observer_.discarded_due[3], 0u);
  EXPECT_EQ(deleted, 1) << "flushed messages are recycled";
  EXPECT_EQ(queue_.DelayedCount(nullptr), 0u);
  EXPECT_TRUE(DrainNow().empty());
  // Flush without a disposer; the destructor flushes what is left.
  Post(10);
  queue_.Flush(nullptr);
  EXPECT_EQ(observer_.discarded.size(), 8u);
  auto* leftover = new qtk::MessageQueue(4);
  // Odd rounds post delayed messages and even ones immediate, five of each, so the immediate ones
  // alone exceed the requested capacity of 4.
  for (int i = 0; i < 10; ++i) {
    qtk::Message* m = qtk::Message::Obtain();
    leftover->Enqueue(m, i % 2 ? later : 0);
  }
  delete leftover;  // ASan: nothing leaks
}

}  // namespace
