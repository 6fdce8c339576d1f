// Looper behaviour driven on the test thread: messages are posted first,
// then Loop() runs them until the quit message.
#include "qtk/thread/looper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtk/clock.h"
#include "qtk/thread/message.h"

namespace {

// Records what happens to it; Run appends its name to a shared log.
class LogRunnable : public qtk::Runnable {
 public:
  LogRunnable(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void Run() override {
    ++runs;
    // A null log is allowed for tests that look at the counters alone.
    if (log_ != nullptr) log_->push_back(name_);
  }
  void Abandon() override { ++abandons; }
  // Plain ints are enough because the tests post, loop and check on one thread.
  int runs = 0;
  int abandons = 0;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

// Runnable that quits its looper when run.
class QuitRunnable : public qtk::Runnable {
 public:
  explicit QuitRunnable(qtk::IMessageLooper* looper) : looper_(looper) {}
  // Runs inside Loop, so the quit message is posted while the runnable is still being dispatched.
  void Run() override { looper_->Quit(); }

 private:
  qtk::IMessageLooper* looper_;
};

// Keeps values from the messages in the order they are dispatched; the two vectors are parallel,
// so index i describes one message in both.
class RecordingHandler : public qtk::MessageHandler {
 public:
  explicit RecordingHandler(qtk::IMessageLooper* looper) : qtk::MessageHandler(looper) {}
  void HandleMessage(qtk::Message* msg) override {
    whats.push_back(msg->what);
    first_args.push_back(msg->args.ints[0]);
  }
  std::vector<int32_t> whats;
  std::vector<int32_t> first_args;
};

// Logs every observer call as one line.
class LogObserver : public qtk::IMessageLooper::Observer {
 public:
  void OnLoopStart(qtk::IMessageLooper*, uint32_t pending, uint32_t delayed) override {
    // Tests compare these strings literally, so a change of format has to be made in the expected
    // lists too. "start 0 1" means nothing immediate and one delayed message waiting.
    events.push_back("start " + std::to_string(pending) + " " + std::to_string(delayed));
  }
  void OnPost(qtk::IMessageLooper*, qtk::Message* msg, uint32_t delay) override {
    events.push_back("post " + std::to_string(msg->what) + " " + std::to_string(delay));
  }
  void OnBeforeDispatch(qtk::IMessageLooper*, qtk::Message* msg, int64_t scheduled, int64_t now) override {
    events.push_back("before " + std::to_string(msg->what));
    // Overwritten at each dispatch, so after Loop returns both fields describe the last message
    // dispatched, which is the quit message.
    last_scheduled = scheduled;
    last_before_now = now;
  }
  void OnAfterDispatch(qtk::IMessageLooper*, qtk::Message* msg, int64_t, int64_t, int64_t elapsed) override {
    events.push_back("after " + std::to_string(msg->what));
    EXPECT_GE(elapsed, 0);
  }
  void OnBusy(qtk::IMessageLooper*) override { events.push_back("busy"); }
  // A repeat is dropped just when it directly follows the same line. An idle report with another
  // delayed count, or one after some other event, is logged again.
  void OnIdle(qtk::IMessageLooper*, uint32_t delayed) override {
    // The queue may report idle more than once while it waits.
    if (events.empty() || events.back() != "idle " + std::to_string(delayed)) {
      events.push_back("idle " + std::to_string(delayed));
    }
  }
  void OnLoopEnd(qtk::IMessageLooper*) override { events.push_back("end"); }
  void OnLooperDestroyed(qtk::IMessageLooper*) override { events.push_back("destroyed"); }
  void OnDiscarded(qtk::IMessageLooper*, qtk::Message* msg, int64_t, int64_t) override {
    events.push_back("discarded " + std::to_string(msg->what));
  }
  std::vector<std::string> events;
  int64_t last_scheduled = -1;
  int64_t last_before_now = -1;
};

// Notes what a flush hands over, in flush order. Entry i of the three vectors belongs to the same
// message.
class CollectingDisposer : public qtk::IMessageDisposer {
 public:
  void Dispose(qtk::Message* msg, bool is_runnable, bool is_delayed) override {
    whats.push_back(msg->what);
    runnable_flags.push_back(is_runnable);
    delayed_flags.push_back(is_delayed);
  }
  std::vector<int32_t> whats;
  std::vector<bool> runnable_flags;
  std::vector<bool> delayed_flags;
};

// The caller owns the result until a post accepts it; after a direct post is refused it must still
// be recycled.
qtk::Message* MakeMessage(int32_t what, int32_t arg0 = 0) {
  qtk::Message* msg = qtk::Message::Obtain();
  msg->what = what;
  msg->args.ints[0] = arg0;
  return msg;
}

TEST(LooperTest, PostsAfterQuitAreRefusedAndRunnablesAbandonedOnce) {
  qtk::Looper looper(16);
  LogRunnable before(nullptr, "before");
  ASSERT_TRUE(looper.GetHandler()->PostRunnable(&before));
  looper.Quit();
  EXPECT_TRUE(looper.IsQuitRequested());
  looper.Quit();  // a second Quit changes nothing

  // A direct post is refused and leaves the message to the caller.
  qtk::Message* direct = MakeMessage(5);
  EXPECT_FALSE(looper.PostDelayed(direct, 0));
  EXPECT_FALSE(looper.PostAt(direct, 0));
  EXPECT_EQ(5, direct->what);
  qtk::Message::Recycle(direct);

  // Through a handler, the runnable is abandoned exactly once and never run.
  LogRunnable after(nullptr, "after");
  // Starts as a junk non-null pointer, so the null check below proves that a refused post clears
  // the output and leaves no state to release.
  qtk::TaskState* state = reinterpret_cast<qtk::TaskState*>(1);
  EXPECT_FALSE(looper.GetHandler()->PostRunnable(&after, 0, 0, qtk::kPriorityUrgent, &state));
  EXPECT_EQ(nullptr, state);
  qtk::MessageHandler other(&looper);
  EXPECT_FALSE(other.PostRunnable(&after, 10));
  EXPECT_FALSE(other.SendMessage(MakeMessage(6)));

  // The quit message sits behind the runnable posted before it, so that runnable still runs before
  // the loop ends.
  looper.Loop();
  EXPECT_TRUE(looper.IsQuitSeen());
  EXPECT_EQ(1, before.runs);
  EXPECT_EQ(0, after.runs);
  EXPECT_EQ(2, after.abandons);  // once per refused post
  EXPECT_EQ(0u, looper.PendingNormal());
}

TEST(LooperTest, QueuedMessagesRunInOrderAndDelayedOnesAreLeftForTheFlush) {
  std::vector<std::string> log;
  qtk::Looper looper(4);  // small rings: the overflow lists keep the order
  std::vector<LogRunnable*> runnables;
  for (int i = 0; i < 10; ++i) {
    // The queue works with the raw pointer, so the runnables are deleted at the end of the test,
    // after the loop has run them.
    runnables.push_back(new LogRunnable(&log, "r" + std::to_string(i)));
    ASSERT_TRUE(looper.GetHandler()->PostRunnable(runnables.back()));
  }
  LogRunnable delayed(&log, "delayed");
  ASSERT_TRUE(looper.GetHandler()->PostRunnable(&delayed, 60000));
  RecordingHandler handler(&looper);
  ASSERT_TRUE(handler.SendMessage(MakeMessage(9), 60000));
  // The counts are separate: the ten immediate posts show up here, the two delayed ones in
  // NextDelayed.
  EXPECT_EQ(10u, looper.PendingNormal());
  int64_t due_in = 0;
  // Returns the number of delayed messages and stores the time until the earliest is due. That is
  // 60000 ms less the time since the post, so the lower bound allows a slow machine 10 s.
  EXPECT_EQ(2u, looper.NextDelayed(&due_in));
  EXPECT_GT(due_in, 50000);
  EXPECT_LE(due_in, 60000);

  looper.Quit();
  // The quit message is immediate and the delayed ones are not due for a minute, so the loop ends
  // with both still queued.
  looper.Loop();
  ASSERT_EQ(10u, log.size());
  for (int i = 0; i < 10; ++i) EXPECT_EQ("r" + std::to_string(i), log[i]);
  EXPECT_EQ(0, delayed.runs);

  CollectingDisposer disposer;
  // Both delayed messages have the same delay, so they come out in posting order: the runnable
  // first, then message 9. The flush hands them to the disposer without running the runnable or
  // calling the handler.
  looper.Flush(&disposer);
  ASSERT_EQ(2u, disposer.whats.size());
  EXPECT_EQ(qtk::kRunnableMessage, disposer.whats[0]);
  EXPECT_TRUE(disposer.runnable_flags[0]);
  EXPECT_TRUE(disposer.delayed_flags[0]);
  EXPECT_EQ(9, disposer.whats[1]);
  EXPECT_FALSE(disposer.runnable_flags[1]);
  EXPECT_EQ(0u, looper.NextDelayed(nullptr));
  EXPECT_TRUE(handler.whats.empty());
  for (LogRunnable* r : runnables) delete r;
}

TEST(LooperTest, OrdinaryMessagesReachTheirTargetHandler) {
  qtk::Looper looper(16);
  RecordingHandler handler(&looper);
  RecordingHandler explicit_target(&looper);
  ASSERT_TRUE(handler.SendMessage(MakeMessage(1, 11)));
  qtk::Message* msg = MakeMessage(2, 22);
  msg->target = &explicit_target;  // a message keeps the target it has
  ASSERT_TRUE(handler.SendMessage(msg));
  // The arguments after the message are delay, tag and priority.
  ASSERT_TRUE(handler.SendMessage(MakeMessage(3, 33), 0, 0, qtk::kPriorityUrgent));
  // The default handler does nothing with its messages.
  ASSERT_TRUE(looper.GetHandler()->SendMessage(MakeMessage(4)));
  looper.Quit();
  looper.Loop();
  // Message 3 was sent after 1 but overtakes it. Message 2 is absent because it went to its own
  // target, although it was sent through this handler.
  EXPECT_EQ((std::vector<int32_t>{3, 1}), handler.whats);  // urgent first
  EXPECT_EQ((std::vector<int32_t>{33, 11}), handler.first_args);
  EXPECT_EQ((std::vector<int32_t>{2}), explicit_target.whats);
}

TEST(LooperTest, PriorityIsCutToTwoBitsAndTagIsKept) {
  qtk::Looper looper(16);
  LogObserver observer;
  ASSERT_TRUE(looper.AddObserver(&observer));
  struct TagHandler : qtk::MessageHandler {
    using qtk::MessageHandler::MessageHandler;
    void HandleMessage(qtk::Message* msg) override {
      priorities.push_back(msg->priority);
      tags.push_back(msg->tag);
    }
    std::vector<int32_t> priorities;
    std::vector<uintptr_t> tags;
  } handler(&looper);
  ASSERT_TRUE(handler.SendMessage(MakeMessage(1), 0, 0x1234, 5));  // 5 & 3 = 1: high
  ASSERT_TRUE(handler.SendMessage(MakeMessage(2), 0, 0x99, 4));    // 4 & 3 = 0: urgent
  looper.Quit();
  looper.Loop();
  // The second message was cut to priority 0 and so ran before the first, which was cut to 1.
  // Without the cut, 4 and 5 would be outside the range of the two bits.
  EXPECT_EQ((std::vector<int32_t>{0, 1}), handler.priorities);
  EXPECT_EQ((std::vector<uintptr_t>{0x99, 0x1234}), handler.tags);
  // The observer is declared after the looper and is therefore destroyed before it. Left
  // registered, it would be called through a dangling pointer when the looper reports its own
  // destruction.
  looper.RemoveObserver(&observer);
}

TEST(LooperTest, CancelledTasksAreAbandonedOnlyWhenCancelledWithNotice) {
  qtk::Looper looper(16);
  LogObserver observer;
  ASSERT_TRUE(looper.AddObserver(&observer));
  LogRunnable noticed(nullptr, "noticed");
  LogRunnable quiet(nullptr, "quiet");
  LogRunnable kept(nullptr, "kept");
  qtk::TaskState* noticed_state = nullptr;
  qtk::TaskState* quiet_state = nullptr;
  qtk::TaskState* kept_state = nullptr;
  ASSERT_TRUE(looper.GetHandler()->PostRunnable(&noticed, 0, 0, qtk::kPriorityNormal, &noticed_state));
  ASSERT_TRUE(looper.GetHandler()->PostRunnable(&quiet, 0, 0, qtk::kPriorityNormal, &quiet_state));
  ASSERT_TRUE(looper.GetHandler()->PostRunnable(&kept, 0, 0, qtk::kPriorityNormal, &kept_state));
  ASSERT_NE(nullptr, noticed_state);
  EXPECT_EQ(noticed.GetTaskState(), noticed_state);  // shared with the runnable
  // Both cancels come before Loop, so the messages are still queued and the loop has to notice the
  // cancelled state when it reaches them.
  EXPECT_EQ(1, noticed_state->Cancel(true));
  EXPECT_EQ(1, quiet_state->Cancel(false));
  looper.Quit();
  looper.Loop();

  EXPECT_EQ(0, noticed.runs);
  EXPECT_EQ(1, noticed.abandons);
  EXPECT_EQ(0, quiet.runs);
  EXPECT_EQ(0, quiet.abandons);
  EXPECT_EQ(1, kept.runs);
  EXPECT_EQ(qtk::TaskState::kDone, kept_state->state());
  // A zero time-out just polls. A finished task answers true, while a cancelled one answers false
  // because it never completed.
  EXPECT_TRUE(kept_state->Wait(0));
  EXPECT_FALSE(quiet_state->Wait(0));
  int discarded = 0;
  for (const std::string& e : observer.events) discarded += e == "discarded -4099";
  // Two tasks were cancelled but one discard is reported; -4099 is the what that the log shows for
  // a posted runnable.
  EXPECT_EQ(1, discarded);
  // Asking for the state gave the caller a reference of its own, which must be dropped once for
  // each successful post.
  qtk::BiasedRelease(noticed_state);
  qtk::BiasedRelease(quiet_state);
  qtk::BiasedRelease(kept_state);
  looper.RemoveObserver(&observer);
}

TEST(LooperTest, ObserverListRules) {
  LogObserver a;
  LogObserver b;
  LogObserver never;
  qtk::Looper looper(16);  // destroyed first: it tells a and b
  EXPECT_FALSE(looper.AddObserver(nullptr));
  EXPECT_FALSE(looper.RemoveObserver(nullptr));
  EXPECT_FALSE(looper.RemoveObserver(&never));
  EXPECT_TRUE(looper.AddObserver(&a));
  // A duplicate is refused, so one observer cannot be told twice of the same event.
  EXPECT_FALSE(looper.AddObserver(&a));
  EXPECT_TRUE(looper.AddObserver(&b));
  EXPECT_TRUE(looper.RemoveObserver(&a));
  EXPECT_FALSE(looper.RemoveObserver(&a));
  EXPECT_TRUE(looper.AddObserver(&a));  // may come back, now behind b

  // Order of calls: b before a.
  struct OrderObserver : qtk::IMessageLooper::Observer {
    OrderObserver(std::vector<int>* order, int id) : order(order), id(id) {}
    void OnPost(qtk::IMessageLooper*, qtk::Message*, uint32_t) override { order->push_back(id); }
    std::vector<int>* order;
    int id;
  };
  std::vector<int> order;
  OrderObserver first(&order, 1);
  OrderObserver second(&order, 2);
  qtk::Looper other(16);
  EXPECT_TRUE(other.AddObserver(&first));
  EXPECT_TRUE(other.AddObserver(&second));
  EXPECT_TRUE(other.RemoveObserver(&first));
  EXPECT_TRUE(other.AddObserver(&first));
  // OnPost is called during the send itself, so this looper never has to run.
  ASSERT_TRUE(other.GetHandler()->SendMessage(MakeMessage(1)));
  // Removing and adding the first observer moved it from the front to the back of the list.
  EXPECT_EQ((std::vector<int>{2, 1}), order);
}

TEST(LooperTest, ObserversSeeTheWholeLifeOfALoop) {
  LogObserver observer;
  // Allocated on the heap so that it can be deleted while the observer is alive, which lets the
  // test see the "destroyed" event.
  auto* looper = new qtk::Looper(16);
  ASSERT_TRUE(looper->AddObserver(&observer));
  QuitRunnable quit(looper);
  const int64_t posted_at = qtk::MonotonicMillis();
  // The delay leaves the loop with nothing ready at the start, which is what makes it report idle
  // and then busy.
  ASSERT_TRUE(looper->GetHandler()->PostRunnable(&quit, 100));
  looper->Loop();
  const int64_t scheduled = observer.last_scheduled;  // of the quit message
  delete looper;

  // Here -4099 is the runnable and -4097 the quit message. The quit post is logged between
  // "before" and "after" of the runnable because Run calls Quit. The loop then dispatches the quit
  // message like other messages, ends, and reports its destruction on delete.
  const std::vector<std::string> expected = {
      "post -4099 100", "start 0 1",    "idle 1",      "busy", "before -4099", "post -4097 0",
      "after -4099",    "before -4097", "after -4097", "end",  "destroyed",
  };
  EXPECT_EQ(expected, observer.events);
  EXPECT_EQ(0, scheduled);  // an immediate message has no scheduled time
  // This time belongs to the quit message, which was posted by the delayed runnable and so cannot
  // be dispatched before that one was due.
  EXPECT_GE(observer.last_before_now, posted_at + 100);
}

TEST(LooperTest, ScheduledTimeIsPostTimePlusDelay) {
  qtk::Looper looper(16);
  struct ScheduledObserver : qtk::IMessageLooper::Observer {
    void OnBeforeDispatch(qtk::IMessageLooper*, qtk::Message* msg, int64_t s, int64_t now) override {
      // The quit message is dispatched too, and its scheduled time of 0 would overwrite the value
      // under test.
      if (msg->what == qtk::kRunnableMessage) {
        scheduled = s;
        at = now;
      }
    }
    int64_t scheduled = 0;
    int64_t at = 0;
  } observer;
  ASSERT_TRUE(looper.AddObserver(&observer));
  QuitRunnable quit(&looper);
  // The real post time is unknown but lies between the two clock readings. With readings of 1000
  // and 1001, the scheduled time must be from 1020 to 1021.
  const int64_t before = qtk::MonotonicMillis();
  ASSERT_TRUE(looper.GetHandler()->PostRunnable(&quit, 20));
  const int64_t after = qtk::MonotonicMillis();
  looper.Loop();
  EXPECT_GE(observer.scheduled, before + 20);
  EXPECT_LE(observer.scheduled, after + 20);
  // Dispatch may be late but never early.
  EXPECT_GE(observer.at, observer.scheduled);
  looper.RemoveObserver(&observer);
}

TEST(LooperTest, RemovedMessagesAreDiscardedAndReported) {
  qtk::Looper looper(16);
  LogObserver observer;
  ASSERT_TRUE(looper.AddObserver(&observer));
  RecordingHandler handler(&looper);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(handler.SendMessage(MakeMessage(7, i)));
  // Affects the messages already queued, not later ones with the same what: arguments 0, 1 and 2
  // are discarded, and argument 3, sent afterwards, is delivered.
  looper.RemoveMessages(7);
  ASSERT_TRUE(handler.SendMessage(MakeMessage(7, 3)));
  looper.Quit();
  looper.Loop();
  EXPECT_EQ((std::vector<int32_t>{3}), handler.first_args);
  int discarded = 0;
  for (const std::string& e : observer.events) discarded += e == "discarded 7";
  EXPECT_EQ(3, discarded);
  looper.RemoveObserver(&observer);
}

TEST(LooperTest, HandlerOutlivingItsLooperFailsCleanly) {
  auto* looper = new qtk::Looper(16);
  auto* handler = new qtk::MessageHandler(looper);
  LogRunnable queued(nullptr, "queued");
  ASSERT_TRUE(handler->PostRunnable(&queued));
  delete looper;  // flushes without disposer: nothing runs, nothing is abandoned
  EXPECT_EQ(0, queued.runs);
  EXPECT_EQ(0, queued.abandons);
  // The handler keeps the reference block alive after the looper is gone. It can therefore ask
  // whether the looper is dead without touching freed memory.
  ASSERT_NE(nullptr, handler->GetReference());
  EXPECT_TRUE(handler->GetReference()->IsDead());

  LogRunnable late(nullptr, "late");
  // Unlike the queued runnable, which the flush dropped silently, a refused post tells its
  // runnable through Abandon.
  EXPECT_FALSE(handler->PostRunnable(&late));
  EXPECT_EQ(1, late.abandons);
  delete handler;

  // A handler without a looper has no reference block, yet it refuses posts in the same way and
  // still abandons the runnable. Null arguments are refused too, with nothing to abandon.
  qtk::MessageHandler unbound;
  EXPECT_EQ(nullptr, unbound.GetReference());
  EXPECT_FALSE(unbound.PostRunnable(&late));
  EXPECT_EQ(2, late.abandons);
  EXPECT_FALSE(unbound.PostRunnable(nullptr));
  EXPECT_FALSE(unbound.SendMessage(nullptr));
}

TEST(LooperTest, PostAtConvertsWallClockTimes) {
  qtk::Looper looper(16);
  // Wall-clock times are cut to 32 bits and wrap. With now at 4294967000, a minute ahead is 59704,
  // which must still count as the future even though the number is smaller.
  const uint32_t now = static_cast<uint32_t>(qtk::WallClockMillis());
  struct Case {
    uint32_t when;
    bool delayed;
  };
  const Case cases[] = {
      {0, false},           // now
      {now - 5000, false},  // already past: at once
      {now + 60000, true},  // a minute ahead
  };
  for (const Case& c : cases) {
    qtk::Message* msg = MakeMessage(1);
    ASSERT_TRUE(looper.PostAt(msg, c.when));
    int64_t due_in = 0;
    // An immediate message is not counted here, so 0 means that the time was taken as now or past.
    EXPECT_EQ(c.delayed ? 1u : 0u, looper.NextDelayed(&due_in)) << c.when;
    if (c.delayed) {
      EXPECT_GT(due_in, 50000);
      EXPECT_LE(due_in, 60000);
    }
    // Empties the queue so that the next case starts from a delayed count of 0.
    looper.Flush(nullptr);
  }
}

// The base looper turns a delay into a wall-clock time for PostAt.
class WallClockLooper : public qtk::BaseMessageLooper {
 public:
  void Loop() override {}
  bool PostAt(qtk::Message* msg, uint32_t wall_ms) override {
    times.push_back(wall_ms);
    // Returning true means the message was accepted, so this looper has to recycle it itself.
    qtk::Message::Recycle(msg);
    return true;
  }
  void Flush(qtk::IMessageDisposer*) override {}
  std::vector<uint32_t> times;
};

TEST(LooperTest, BaseLooperPostDelayedUsesWallClockTimes) {
  WallClockLooper looper;
  // These are the base class defaults, since this looper overrides none of the three.
  EXPECT_EQ(-1, looper.GetExecutorId());
  EXPECT_EQ(0u, looper.PendingNormal());
  EXPECT_EQ(0u, looper.NextDelayed(nullptr));
  const uint32_t before = static_cast<uint32_t>(qtk::WallClockMillis());
  ASSERT_TRUE(looper.PostDelayed(MakeMessage(1), 0));
  ASSERT_TRUE(looper.PostDelayed(MakeMessage(1), 5000));
  const uint32_t after = static_cast<uint32_t>(qtk::WallClockMillis());
  ASSERT_EQ(2u, looper.times.size());
  // A delay of 0 is passed on as 0, which PostAt takes as "now", and not as the current wall-clock
  // time.
  EXPECT_EQ(0u, looper.times[0]);
  // Subtracting first and then reading the difference as signed keeps both checks right when the
  // 32-bit clock wraps. With before 1000, after 1002 and a recorded 6001, the differences are -1
  // and 1.
  EXPECT_LE(static_cast<int32_t>(before + 5000 - looper.times[1]), 0);
  EXPECT_GE(static_cast<int32_t>(after + 5000 - looper.times[1]), 0);
  // Its handler posts through the reference block to the same PostDelayed.
  ASSERT_TRUE(looper.GetHandler()->SendMessage(MakeMessage(2), 0));
  EXPECT_EQ(3u, looper.times.size());
}

TEST(LooperTest, ReferenceBlockCountsPostsAndRefusesOnceDead) {
  qtk::Looper looper(16);
  // Takes a reference that this test must give back, as it does in the last line.
  qtk::LooperRef* ref = looper.AcquireReference();
  EXPECT_FALSE(ref->IsDead());
  qtk::Message* msg = MakeMessage(1);
  EXPECT_TRUE(ref->Post(msg, 0));
  // Counts calls to Post that are under way, not queued messages: message 1 is still in the queue,
  // yet the count is back to 0.
  EXPECT_EQ(0u, ref->PostsInProgress());
  // Kills the block while the looper itself still exists, so the refusal below comes from the dead
  // mark and not from a missing looper.
  ref->MarkDead(true);
  ref->MarkDead(false);  // already dead: returns at once
  EXPECT_TRUE(ref->IsDead());
  msg = MakeMessage(2);
  EXPECT_FALSE(ref->Post(msg, 0));
  // A refused Post leaves the message with the caller.
  qtk::Message::Recycle(msg);
  EXPECT_FALSE(qtk::BiasedRelease(ref));  // the looper still holds the block
}

}  // namespace
