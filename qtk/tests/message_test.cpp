/*
 * Tests the life cycle of pooled messages and of the task state a message can carry. Messages go
 * from Obtain to Recycle and back, with checks on the pool's limit, on what recycling releases and
 * on the storage of messages freed by another thread than the one that made them. Task states are
 * driven through start, finish and cancel from a table, and then through waits with and without a
 * timeout. Pool tests drain the pool before they rely on its content, because it outlives a single
 * test.
 */
#include "qtk/thread/message.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qtk/clock.h"

namespace {

// Kept outside the attachment, since it has to be read after the attachment is gone. A test sets
// it to 0 just before the step it measures.
int g_message_test_attachments_deleted = 0;

class CountingAttachment : public qtk::MessageAttachment {
 public:
  ~CountingAttachment() override { ++g_message_test_attachments_deleted; }
};

TEST(MessagePoolTest, KeepsAtMost1024AndKeepsAcceptingAfterTakes) {
  qtk::Message::DrainPool();
  ASSERT_EQ(qtk::Message::PooledCount(), 0u);
  std::vector<qtk::Message*> msgs;
  for (int i = 0; i < 1025; ++i) msgs.push_back(qtk::Message::Obtain());
  for (qtk::Message* m : msgs) qtk::Message::Recycle(m);  // the 1025th is freed (ASan: no leak)
  EXPECT_EQ(qtk::Message::PooledCount(), 1024u);
  msgs.clear();
  for (int i = 0; i < 10; ++i) msgs.push_back(qtk::Message::Obtain());
  // Ten takes bring the pool from 1024 to 1014; recycling them must fill it to 1024 again, which
  // shows that the limit applies to the current content and not to all messages ever recycled.
  EXPECT_EQ(qtk::Message::PooledCount(), 1014u);
  for (qtk::Message* m : msgs) qtk::Message::Recycle(m);
  EXPECT_EQ(qtk::Message::PooledCount(), 1024u);
  qtk::Message::Recycle(nullptr);
  qtk::Message::DrainPool();
  EXPECT_EQ(qtk::Message::PooledCount(), 0u);
}

TEST(MessagePoolTest, RecycleReleasesEverythingAndObtainClears) {
  qtk::Message::DrainPool();
  qtk::Message* m = qtk::Message::Obtain();
  EXPECT_EQ(m->priority, qtk::kPriorityNormal);
  m->what = 42;
  m->args.ints[6] = 9;
  m->tag = 77;
  m->due_time = 5;
  m->priority = qtk::kPriorityUrgent;
  // The time needs 37 bits, so a cut to 32 would show. The delay 0x1ABCDEF loses its top bit and
  // reads back as 0xABCDEF.
  m->SetPostStamp(0x123456789Aull, 0x1ABCDEFu);
  EXPECT_EQ(m->PostStampTime(), 0x123456789Aull);
  EXPECT_EQ(m->PostStampDelay(), 0xABCDEFu) << "delay is cut to 24 bits";
  m->attachment = new CountingAttachment;
  // Returns the address of the message's own slot and creates the state on the first call; the
  // second call must find the same state instead of replacing it. The message holds the single
  // reference counted below.
  qtk::TaskState** slot = m->EnsureTaskState();
  ASSERT_NE(*slot, nullptr);
  EXPECT_EQ(m->EnsureTaskState(), slot);
  qtk::TaskState* state = *slot;
  EXPECT_EQ(state->biased_count.load(), 1);
  EXPECT_EQ(state->state(), qtk::TaskState::kPending);
  // Without this second reference, Recycle would drop the last one and the checks on `state` after
  // it would read freed memory.
  qtk::BiasedAddRef(state);  // the poster's reference

  g_message_test_attachments_deleted = 0;
  qtk::Message::Recycle(m);
  EXPECT_EQ(g_message_test_attachments_deleted, 1);
  EXPECT_EQ(state->biased_count.load(), 1) << "the message's reference was not released";
  // True means that this release dropped the last reference and destroyed the state.
  EXPECT_TRUE(qtk::BiasedRelease(state));

  qtk::Message* again = qtk::Message::Obtain();
  // The pool was drained at the start, so the message just recycled is the one expected back. The
  // checks for cleared fields mean something only if it is the same object.
  ASSERT_EQ(again, m) << "pooled message reused";
  qtk::Message zero = {};
  zero.priority = qtk::kPriorityNormal;
  // Compares the whole argument block, not just the element set above, so leftovers anywhere in it
  // show.
  EXPECT_EQ(memcmp(&again->args, &zero.args, sizeof zero.args), 0);
  EXPECT_EQ(again->what, 0);
  EXPECT_EQ(again->tag, 0u);
  EXPECT_EQ(again->due_time, 0u);
  EXPECT_EQ(again->post_stamp, 0u);
  EXPECT_EQ(again->task_state, nullptr);
  EXPECT_EQ(again->attachment, nullptr);
  EXPECT_EQ(again->link, nullptr);
  EXPECT_EQ(again->priority, qtk::kPriorityNormal);
  qtk::Message::Recycle(again);
  qtk::Message::DrainPool();
}

TEST(MessagePoolTest, MessagesFreedOnAnotherThreadInScatteredOrderKeepTheirStorageWhileAlive) {
  // Far more messages than the pool holds, made on a thread that ends and
  // recycled here in a scattered order, so that most are freed and the
  // frees go back and forth between the storage blocks. Every fifth message
  // stays alive and is written after all the others went (storage given
  // back too early shows as a use after free; storage never given back as a
  // leak).
  qtk::Message::DrainPool();
  constexpr int kCount = 3000;
  // The step is 1919 modulo 3000, so the visits go 0, 1919, 838 and so on.
  constexpr int kStride = 7919;  // prime to kCount: visits every index once
  std::vector<qtk::Message*> msgs;
  std::thread([&msgs] {
    for (int i = 0; i < kCount; ++i) msgs.push_back(qtk::Message::Obtain());
  }).join();
  for (int step = 0; step < kCount; ++step) {
    const int i = static_cast<int>((static_cast<int64_t>(step) * kStride) % kCount);
    // Leaves 600 messages alive and recycles 2400, of which the pool keeps 1024 and the other 1376
    // are freed.
    if (i % 5 != 0) qtk::Message::Recycle(msgs[i]);
  }
  // All survivors are written before any is checked, so two messages sharing storage would show as
  // a wrong id.
  for (int i = 0; i < kCount; i += 5) {
    msgs[i]->what = i;
    msgs[i]->args.ints[6] = i;
  }
  for (int i = 0; i < kCount; i += 5) {
    ASSERT_EQ(msgs[i]->what, i);
    qtk::Message::Recycle(msgs[i]);
  }
  EXPECT_EQ(qtk::Message::PooledCount(), 1024u);
  qtk::Message::DrainPool();
  EXPECT_EQ(qtk::Message::PooledCount(), 0u);
}

TEST(MessagePoolTest, ObtainRunnable) {
  EXPECT_EQ(qtk::Message::ObtainRunnable(nullptr), nullptr);
  // A made-up address that is only compared. This works as long as neither ObtainRunnable nor
  // Recycle dereferences the runnable.
  auto* fake = reinterpret_cast<qtk::Runnable*>(0x1000);
  qtk::Message* m = qtk::Message::ObtainRunnable(fake);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->what, qtk::kRunnableMessage);
  EXPECT_EQ(m->runnable, fake);
  qtk::Message::Recycle(m);
  EXPECT_TRUE(qtk::IsSystemMessage(qtk::kQuitMessage));
  EXPECT_TRUE(qtk::IsSystemMessage(qtk::kRunnableMessage));
  // -4096 is the boundary: it still counts as a system id, while -4095 is free for users.
  EXPECT_TRUE(qtk::IsSystemMessage(-4096));
  EXPECT_FALSE(qtk::IsSystemMessage(-4095));
}

// Runs `steps` on a fresh task state; each step is an operation and its
// expected result.
enum class TaskOp { kStart, kFinish, kCancel, kCancelNotice };
// kCancel and kCancelNotice both call Cancel, with false and true. The result is the exact return
// value, since the refusals differ.
struct TaskStep {
  TaskOp op;
  int result;
};
struct TaskCase {
  const char* name;
  std::vector<TaskStep> steps;
  int32_t final_state;
};

TEST(TaskStateTest, Transitions) {
  using S = qtk::TaskState;
  // 1 means accepted and 0 that the same step was already taken. The negative values tell refusals
  // apart: starting gives -1 on a cancelled task and -2 on a finished one. A plain cancel after
  // one with notice returns 1 again but leaves the state at kCancelledWithNotice.
  const TaskCase cases[] = {
      {"dispatch", {{TaskOp::kStart, 1}, {TaskOp::kStart, 0}, {TaskOp::kFinish, 1}, {TaskOp::kFinish, 0}}, S::kDone},
      {"start after done", {{TaskOp::kStart, 1}, {TaskOp::kFinish, 1}, {TaskOp::kStart, -2}}, S::kDone},
      {"cancel pending", {{TaskOp::kCancel, 1}, {TaskOp::kCancel, 0}, {TaskOp::kStart, -1}}, S::kCancelled},
      {"cancel with notice",
       {{TaskOp::kCancelNotice, 1}, {TaskOp::kCancel, 1}, {TaskOp::kStart, -1}},
       S::kCancelledWithNotice},
      {"cancel running", {{TaskOp::kStart, 1}, {TaskOp::kCancelNotice, -1}, {TaskOp::kFinish, 1}}, S::kDone},
      {"cancel done", {{TaskOp::kStart, 1}, {TaskOp::kFinish, 1}, {TaskOp::kCancel, -2}}, S::kDone},
      {"finish pending", {{TaskOp::kFinish, -2}}, S::kPending},
      {"finish cancelled", {{TaskOp::kCancel, 1}, {TaskOp::kFinish, -1}}, S::kCancelled},
  };
  for (const TaskCase& c : cases) {
    S* state = new S();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      int got = 0;
      switch (c.steps[i].op) {
        case TaskOp::kStart:
          got = state->TryStart();
          break;
        case TaskOp::kFinish:
          got = state->Finish();
          break;
        case TaskOp::kCancel:
          got = state->Cancel(false);
          break;
        case TaskOp::kCancelNotice:
          got = state->Cancel(true);
          break;
      }
      EXPECT_EQ(got, c.steps[i].result) << c.name << " step " << i;
    }
    // Checked apart from the results, because a refused step must also leave the state as it was.
    EXPECT_EQ(state->state(), c.final_state) << c.name;
    EXPECT_TRUE(qtk::BiasedRelease(state)) << "never referenced: destroyed by release";
  }
}

TEST(TaskStateTest, WaitAfterFinishReturnsAtOnce) {
  qtk::TaskState* state = new qtk::TaskState();
  ASSERT_EQ(state->TryStart(), 1);
  ASSERT_EQ(state->Finish(), 1);
  int64_t start = qtk::MonotonicMillis();
  // On a finished task even an unlimited wait must return true without blocking; if it did block,
  // the test would hang here rather than fail.
  EXPECT_TRUE(state->Wait(qtk::kWaitForever));
  EXPECT_TRUE(state->Wait(0));
  EXPECT_LT(qtk::MonotonicMillis() - start, 1000);
  qtk::BiasedRelease(state);
}

TEST(TaskStateTest, WaitOnCancelledTaskTimesOut) {
  qtk::TaskState* state = new qtk::TaskState();
  ASSERT_EQ(state->Cancel(true), 1);
  int64_t start = qtk::MonotonicMillis();
  // Cancelling does not count as finishing, so the wait runs its full 60 ms and returns false.
  EXPECT_FALSE(state->Wait(60));
  int64_t elapsed = qtk::MonotonicMillis() - start;
  // One millisecond of slack, as both clock readings are whole milliseconds.
  EXPECT_GE(elapsed, 59);
  EXPECT_LT(elapsed, 2000);
  EXPECT_FALSE(state->Wait(0));
  // A waiter exists now; finishing later still wakes it (and the state
  // frees it with itself).
  state->Finish();
  // Finish satisfies the wait even though the task had been cancelled before.
  EXPECT_TRUE(state->Wait(0));
  qtk::BiasedRelease(state);
}

}  // namespace
