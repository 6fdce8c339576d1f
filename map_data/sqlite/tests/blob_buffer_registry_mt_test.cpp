#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "map_data/sqlite/blob_buffer_registry.h"

namespace {

// Holders on several threads retain and release the same blocks; the last
// release of each block must be seen by exactly one holder.
TEST(BlobBufferRegistryMtTest, EveryBlockIsFreedByExactlyOneHolder) {
  constexpr int kThreads = 4;
  constexpr int kBlocks = 64;
  constexpr int kRounds = 200;
  std::vector<int> blocks(kBlocks);
  std::vector<std::vector<int>> frees(kThreads, std::vector<int>(kBlocks, 0));
  const size_t before = registeredBufferCount();
  for (int round = 0; round < kRounds; ++round) {
    // One extra holder per block keeps it alive until every thread is done.
    for (int& b : blocks) retainBuffer(&b);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kBlocks; ++i) retainBuffer(&blocks[i]);
        for (int i = 0; i < kBlocks; ++i) {
          if (releaseBuffer(&blocks[i]) <= 0) ++frees[t][i];
        }
      });
    }
    for (auto& th : threads) th.join();
    for (int i = 0; i < kBlocks; ++i) {
      int seen = 0;
      for (int t = 0; t < kThreads; ++t) seen += frees[t][i];
      ASSERT_EQ(0, seen) << "block " << i << " freed while the extra holder kept it";
      ASSERT_LE(releaseBuffer(&blocks[i]), 0);
    }
  }
  EXPECT_EQ(before, registeredBufferCount());
}

// A holder that lets go after the exit handlers ran, as the tile service's
// thread does when it still files failed answers while the process exits
// with requests in flight. The handler is registered before the registry's
// first use, so it runs after everything that use registered; it exits with
// 3 when the block's count was lost.
int g_exitHolderBlock = 0;

void LetGoAfterTheExitHandlers() {
  if (retainBuffer(&g_exitHolderBlock) != 2 || releaseBuffer(&g_exitHolderBlock) != 1 ||
      releaseBuffer(&g_exitHolderBlock) != 0) {
    _exit(3);
  }
}

TEST(BlobBufferRegistryMtTest, HoldersMayLetGoWhileTheProcessExits) {
  // A fresh process, so that the handler comes before the registry's first
  // use.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        atexit(LetGoAfterTheExitHandlers);
        retainBuffer(&g_exitHolderBlock);
        exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
