// Ordering of the timed work queue, checked with the clock held still so
// that "the same delay" means the same due time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_clock.h"
#include "app/tests/app_host_fakes.h"
#include "app/work_queue.h"

namespace {

struct WqTestHandler : public orvo_app::IWorkHandler {
  explicit WqTestHandler(std::string n) : name(std::move(n)) {}
  void run(orvo_app::WorkItem*) override { ++runs; }
  void discard(orvo_app::WorkItem*) override { ++discards; }
  std::string name;
  int runs = 0;
  int discards = 0;
};

// Names of a taken list (sentinels as "STOP"); frees the list.
std::vector<std::string> WqTestNames(orvo_app::WorkItemList list) {
  std::vector<std::string> names;
  for (orvo_app::WorkItem* it = list.get(); it != nullptr; it = it->next) {
    names.push_back(it->sentinel == 1 ? "STOP" : static_cast<WqTestHandler*>(it->handler)->name);
  }
  return names;
}

class WorkQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.monotonic = orvo_app::AppMonotonicMicros();
    orvo_app::SetClockProvider(&host_, orvo_app::kClockProvidesMonotonic);
  }
  void TearDown() override { orvo_app::SetClockProvider(nullptr, 0); }
  void Advance(int64_t ms) { host_.monotonic += ms * 1000; }

  orvo_app::testing::ManualClockProvider host_;
  WqTestHandler a_{"A"}, b_{"B"}, c_{"C"}, d_{"D"}, e_{"E"};
};

TEST_F(WorkQueueTest, ItemsAreOrderedByDueTimeAndPostingOrder) {
  orvo_app::TimedWorkQueue q;
  q.post(1, &a_, 50);
  q.post(1, &b_, 50);  // same due time as A: after it
  q.post(1, &c_);      // due now: before both
  q.post(1, &d_, 10);
  q.post(1, &e_, 50);
  uint64_t until = 999;
  EXPECT_EQ(q.pending(&until), 5u);
  EXPECT_EQ(until, 0u);
  EXPECT_EQ(WqTestNames(q.takeAll()), std::vector<std::string>({"C", "D", "A", "B", "E"}));
  EXPECT_EQ(q.pending(&until), 0u);
  EXPECT_EQ(until, 0u);  // untouched when empty
}

TEST_F(WorkQueueTest, TakeDueTakesOnlyWhatIsDue) {
  orvo_app::TimedWorkQueue q;
  q.post(1, &a_, 0);
  q.post(1, &b_, 0);
  q.post(1, &c_, 30);
  EXPECT_EQ(WqTestNames(q.takeDue()), std::vector<std::string>({"A", "B"}));
  uint64_t until = 0;
  EXPECT_EQ(q.pending(&until), 1u);
  EXPECT_EQ(until, 30u);
  EXPECT_EQ(q.peekHead(&until), &c_);
  Advance(30);
  EXPECT_EQ(WqTestNames(q.takeDue()), std::vector<std::string>({"C"}));
}

TEST_F(WorkQueueTest, StopSentinelPlacement) {
  orvo_app::TimedWorkQueue q;
  q.post(1, &a_, 0);
  q.post(1, &b_, 20);
  q.postStop(false);  // due now: after A, before the delayed B
  q.postStop(true);   // at the head
  q.post(1, &c_, 0);
  q.postStopAt(false);  // at the tail, behind the delayed work
  EXPECT_EQ(WqTestNames(q.takeAll()), std::vector<std::string>({"STOP", "A", "STOP", "C", "B", "STOP"}));
}

TEST_F(WorkQueueTest, ClearDiscardsEachRemainingItemOnce) {
  WqTestHandler a("A"), b("B");
  {
    orvo_app::TimedWorkQueue q;
    q.post(1, &a, 0);
    q.post(1, &b, 100);
    q.post(1, nullptr, 0);  // no handler: only freed
    q.postStop(true);
    EXPECT_EQ(WqTestNames(q.takeOne()), std::vector<std::string>({"STOP"}));
    q.clear();
    EXPECT_EQ(q.pending(nullptr), 0u);
    q.post(1, &a, 0);
  }  // destruction clears as well
  EXPECT_EQ(a.discards, 2);
  EXPECT_EQ(b.discards, 1);
  EXPECT_EQ(a.runs + b.runs, 0);
}

}  // namespace
