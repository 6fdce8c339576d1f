// The host's command queue under load: host threads post while a logic
// thread runs frames that apply the commands, and the state the commands
// change is written by the logic thread alone (ThreadSanitizer checks the
// plain values below). Each host's commands apply in its posting order.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "overlay/navi/facet/overlay_command_queue.h"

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
  while (!firstFrame.load()) std::this_thread::yield();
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

}  // namespace
