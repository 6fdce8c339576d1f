// The host's command queue under load: host threads post while a logic
// thread runs frames that apply the commands, and the state the commands
// change is written by the logic thread alone (ThreadSanitizer checks the
// plain values below). Each host's commands apply in its posting order.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "overlay/core/base_overlay/overlay_command_queue.h"
#include "platform/tests/wait_until.h"

namespace {

constexpr int kHosts = 3;
constexpr int kCommandsPerHost = 2000;

TEST(OverlayCommandQueueMtTest, HostPostsApplyOnTheLogicThreadInEachHostsOrder) {
  veld::OverlayCommandQueue queue;
  // Written by commands only: no lock, no atomics.
  int applied = 0;
  int lastOfHost[kHosts];
  for (int& last : lastOfHost) last = -1;
  bool inOrder = true;
  std::atomic<bool> hostsDone{false};
  std::atomic<bool> firstFrame{false};
  std::thread logic([&] {
    queue.applyPending();
    firstFrame.store(true);
    while (!hostsDone.load()) {
      queue.applyPending();
      std::this_thread::yield();
    }
    // The frame after the last post.
    queue.applyPending();
  });
  engine_test::WaitUntil([&] { return firstFrame.load(); });
  std::atomic<int> queued{0};
  std::vector<std::thread> hosts;
  for (int h = 0; h < kHosts; ++h) {
    hosts.emplace_back([&, h] {
      for (int i = 0; i < kCommandsPerHost; ++i) {
        const bool wasQueued = queue.post([&, h, i] {
          inOrder = inOrder && lastOfHost[h] == i - 1;
          lastOfHost[h] = i;
          ++applied;
        });
        if (wasQueued) queued.fetch_add(1);
      }
    });
  }
  for (auto& host : hosts) host.join();
  hostsDone.store(true);
  logic.join();
  EXPECT_EQ(kHosts * kCommandsPerHost, queued.load());
  EXPECT_EQ(kHosts * kCommandsPerHost, applied);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(0u, queue.pendingCount());
}

// The view stops (on a thread of its own) while host threads post and the
// logic thread still runs a frame: no command is lost or applied twice,
// each host's commands keep their order, and a post that says it applied
// has applied when it returns. The logic thread stops the queue for good
// when it leaves (a frame after the first stop drives the queue again).
TEST(OverlayCommandQueueMtTest, HostPostsRacingTheViewsStopApplyOnceInEachHostsOrder) {
  veld::OverlayCommandQueue queue;
  // Written by commands only.
  std::vector<std::vector<int>> appliedOf(kHosts, std::vector<int>(kCommandsPerHost, 0));
  int lastOfHost[kHosts];
  for (int& last : lastOfHost) last = -1;
  bool inOrder = true;
  std::atomic<bool> stopped{false};
  std::atomic<bool> firstFrame{false};
  std::thread logic([&] {
    queue.applyPending();
    firstFrame.store(true);
    while (!stopped.load()) {
      queue.applyPending();
      std::this_thread::yield();
    }
    queue.stop();
  });
  engine_test::WaitUntil([&] { return firstFrame.load(); });
  std::atomic<int> posted{0};
  std::atomic<bool> appliedOnReturn{true};
  std::vector<std::thread> hosts;
  for (int h = 0; h < kHosts; ++h) {
    hosts.emplace_back([&, h] {
      int* applied = appliedOf[h].data();
      for (int i = 0; i < kCommandsPerHost; ++i) {
        const bool wasQueued = queue.post([&, h, i, applied] {
          inOrder = inOrder && lastOfHost[h] == i - 1;
          lastOfHost[h] = i;
          ++applied[i];
        });
        // Only this host reads its slot, after the command said it ran.
        if (!wasQueued && applied[i] != 1) appliedOnReturn.store(false);
        posted.fetch_add(1);
      }
    });
  }
  // Half of the posts in, the view stops.
  engine_test::WaitUntil([&] { return posted.load() >= kHosts * kCommandsPerHost / 2; });
  queue.stop();
  stopped.store(true);
  for (auto& host : hosts) host.join();
  logic.join();
  EXPECT_TRUE(appliedOnReturn.load());
  EXPECT_TRUE(inOrder);
  int appliedOnce = 0;
  for (int h = 0; h < kHosts; ++h) {
    for (int i = 0; i < kCommandsPerHost; ++i) appliedOnce += appliedOf[h][i] == 1 ? 1 : 0;
  }
  EXPECT_EQ(kHosts * kCommandsPerHost, appliedOnce);
  EXPECT_EQ(0u, queue.pendingCount());
  EXPECT_FALSE(queue.isDriven());
}

// Host threads ask queries while the logic thread runs frames, and the
// view stops half-way: every query has run once when its ask returns
// (answering what the commands before it wrote), on the logic thread while
// the view runs, and no host waits past the stop.
TEST(OverlayCommandQueueMtTest, HostQueriesRacingFramesAndTheStopEachRunOnceBeforeTheirAskReturns) {
  constexpr int kQueriesPerHost = 300;
  veld::OverlayCommandQueue queue;
  // Written by commands only.
  int counter = 0;
  std::atomic<bool> stopped{false};
  std::atomic<bool> firstFrame{false};
  std::thread logic([&] {
    queue.applyPending();
    firstFrame.store(true);
    while (!stopped.load()) {
      queue.applyPending();
      std::this_thread::yield();
    }
    // A frame after the first stop drives the queue again: the logic
    // thread stops it for good when it leaves.
    queue.stop();
  });
  engine_test::WaitUntil([&] { return firstFrame.load(); });
  std::atomic<int> asked{0};
  std::atomic<bool> allRan{true};
  std::atomic<bool> inOrder{true};
  std::vector<std::thread> hosts;
  for (int h = 0; h < kHosts; ++h) {
    hosts.emplace_back([&] {
      int last = -1;
      for (int i = 0; i < kQueriesPerHost; ++i) {
        queue.post([&counter] { ++counter; });
        int seen = -1;
        int runs = 0;
        if (!queue.ask([&] {
              seen = counter;
              ++runs;
            })) {
          allRan.store(false);
        }
        // The query ran once, after this host's command.
        if (runs != 1) allRan.store(false);
        if (seen <= last) inOrder.store(false);
        last = seen;
        asked.fetch_add(1);
      }
    });
  }
  engine_test::WaitUntil([&] { return asked.load() >= kHosts * kQueriesPerHost / 2; });
  queue.stop();
  stopped.store(true);
  for (auto& host : hosts) host.join();
  logic.join();
  EXPECT_TRUE(allRan.load());
  EXPECT_TRUE(inOrder.load());
  EXPECT_EQ(kHosts * kQueriesPerHost, counter);
}

}  // namespace
