// The host's command queue of a view's overlays: when a command applies at
// once and when it waits for the next logic frame, and the order commands
// apply in.
#include "overlay/core/base_overlay/overlay_command_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using veld::OverlayCommandQueue;

// Posts `command` from a thread of its own and waits for it to return.
bool PostFromHost(OverlayCommandQueue& queue, OverlayCommandQueue::Command command) {
  bool queued = false;
  std::thread host([&] { queued = queue.post(std::move(command)); });
  host.join();
  return queued;
}

TEST(OverlayCommandQueueTest, WhereACommandAppliesDependsOnWhoDrivesTheQueue) {
  enum class Driver { kNone, kThisThread, kStopped };
  struct Case {
    const char* name;
    Driver driver;
    bool fromHost;
    bool expectQueued;
  };
  const Case cases[] = {
      {"no frame yet, this thread", Driver::kNone, false, false},
      {"no frame yet, a host thread", Driver::kNone, true, false},
      {"frames on this thread, this thread", Driver::kThisThread, false, false},
      {"frames on this thread, a host thread", Driver::kThisThread, true, true},
      {"stopped, a host thread", Driver::kStopped, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayCommandQueue queue;
    if (c.driver != Driver::kNone) queue.applyPending();
    if (c.driver == Driver::kStopped) queue.stop();
    int applied = 0;
    OverlayCommandQueue::Command command = [&applied] { ++applied; };
    const bool queued = c.fromHost ? PostFromHost(queue, command) : queue.post(command);
    EXPECT_EQ(c.expectQueued, queued);
    EXPECT_EQ(c.expectQueued ? 0 : 1, applied);
    EXPECT_EQ(c.expectQueued ? 1u : 0u, queue.pendingCount());
    // The next frame applies what waited, once.
    EXPECT_EQ(c.expectQueued ? 1u : 0u, queue.applyPending());
    EXPECT_EQ(1, applied);
  }
}

TEST(OverlayCommandQueueTest, CommandsApplyInArrivalOrderAcrossFramesAndTheLogicThreadsOwnCalls) {
  OverlayCommandQueue queue;
  std::string trace;
  queue.applyPending();
  EXPECT_TRUE(PostFromHost(queue, [&] { trace += 'a'; }));
  EXPECT_TRUE(PostFromHost(queue, [&] { trace += 'b'; }));
  EXPECT_EQ("", trace);
  // The logic thread's own call waits for nothing, but what the hosts
  // queued before it applies first.
  EXPECT_FALSE(queue.post([&] { trace += 'c'; }));
  EXPECT_EQ("abc", trace);
  EXPECT_TRUE(PostFromHost(queue, [&] { trace += 'd'; }));
  // A command that posts (from inside the frame) applies the posted one at
  // once, without waiting on the frame it runs in.
  EXPECT_TRUE(PostFromHost(queue, [&] {
    trace += 'e';
    EXPECT_FALSE(queue.post([&] { trace += 'f'; }));
  }));
  EXPECT_EQ(2u, queue.applyPending());
  EXPECT_EQ(0u, queue.applyPending());
  EXPECT_EQ("abcdef", trace);
}

TEST(OverlayCommandQueueTest, StopAppliesWhatWaitsAndEmptyCommandsAreDropped) {
  OverlayCommandQueue queue;
  EXPECT_FALSE(queue.post(OverlayCommandQueue::Command()));
  queue.applyPending();
  EXPECT_TRUE(queue.isDriven());
  int applied = 0;
  EXPECT_TRUE(PostFromHost(queue, [&] { ++applied; }));
  EXPECT_FALSE(PostFromHost(queue, OverlayCommandQueue::Command()));
  EXPECT_EQ(1u, queue.pendingCount());
  queue.stop();
  EXPECT_FALSE(queue.isDriven());
  EXPECT_EQ(1, applied);
  EXPECT_EQ(0u, queue.pendingCount());
  // A new frame drives the queue again.
  queue.applyPending();
  EXPECT_TRUE(PostFromHost(queue, [&] { ++applied; }));
  queue.applyPending();
  EXPECT_EQ(2, applied);
}

// A query runs before ask returns wherever post would apply at once: on
// the driving thread, inside a command, and with no driver; the commands
// queued before it run first, so it answers what they wrote.
TEST(OverlayCommandQueueTest, AQueryOfTheLogicThreadItselfRunsAtOnceAfterWhatWasQueued) {
  OverlayCommandQueue queue;
  int value = 0;
  EXPECT_TRUE(queue.ask([&] { value = 1; }));
  EXPECT_EQ(1, value);
  queue.applyPending();  // this thread drives the queue now
  EXPECT_TRUE(PostFromHost(queue, [&] { value = 2; }));
  int seen = 0;
  EXPECT_TRUE(queue.ask([&] { seen = value; }));
  EXPECT_EQ(2, seen);
  // Inside a command, as that command's own step.
  EXPECT_TRUE(PostFromHost(queue, [&] { EXPECT_TRUE(queue.ask([&] { value = 3; })); }));
  EXPECT_EQ(1u, queue.applyPending());
  EXPECT_EQ(3, value);
  EXPECT_FALSE(queue.ask(OverlayCommandQueue::Command()));
  EXPECT_EQ(0u, queue.pendingCount());
}

}  // namespace
