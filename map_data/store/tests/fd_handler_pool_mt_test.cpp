/*
 * Runs real threads against one FDHandlerPool and checks that a pooled handler has one holding
 * thread at a time. One test lets a second thread look up a handler the main thread still holds;
 * the other has several threads look up, create, open and release handlers on a shared set of
 * paths. Both rest on the same cycle: a handler from createFDHandler or getFDHandler goes back
 * through unUseFDHandler with the same path and mode.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map_data/store/fd_handler_pool.h"
#include "map_data/store/tests/store_test_support.h"
#include "platform/tests/wait_until.h"

namespace fsdata {
namespace {

TEST(FDHandlerPoolMtTest, ASecondThreadGetsTheSameHandlerAfterTheFirstReleasesIt) {
  store_test::TempDir dir;
  FDHandlerPool pool;
  const std::string path = dir / "shared.kpz";
  for (int round = 0; round < 20; ++round) {
    HandlerType* first = pool.createFDHandler(path, kFDHandlerModeDefault);
    ASSERT_NE(nullptr, first);
    std::mutex lock;
    std::vector<std::string> order;
    std::atomic<bool> started{false};
    HandlerType* second = nullptr;
    std::thread other([&] {
      // The flag says only that the thread runs, not that it already waits in the lookup. The
      // expected order holds either way, because the handler stays in use until the main thread
      // releases it.
      started = true;
      FDHandlerMode mode = kFDHandlerModeDefault;
      HandlerType* got = pool.getFDHandler(path, &mode);
      {
        std::lock_guard<std::mutex> guard(lock);
        order.push_back("second acquired");
      }
      second = got;
      if (got != nullptr) pool.unUseFDHandler(got, path, mode);
    });
    engine_test::WaitUntil([&] { return started.load(); });
    {
      std::lock_guard<std::mutex> guard(lock);
      // Recorded before the release: once the handler is free, the other thread may push its own
      // entry first.
      order.push_back("first releases");
    }
    EXPECT_TRUE(pool.unUseFDHandler(first, path, kFDHandlerModeDefault));
    other.join();
    // second is a plain pointer, so it may be read only after the join.
    EXPECT_EQ(first, second);
    EXPECT_EQ((std::vector<std::string>{"first releases", "second acquired"}), order);
  }
}

// Threads work on more paths than the mode-2 cache holds, so handlers are
// evicted while other threads use them or wait for them. A handler is never
// held by two threads at once, and every evicted handler is closed in the end.
TEST(FDHandlerPoolMtTest, HandlersEvictedUnderLoadStayExclusiveAndAreAllClosed) {
  store_test::TempDir dir;
  constexpr int kThreads = 4;
  constexpr int kRounds = 150;
  constexpr int kPaths = 10;
  std::mutex holdersLock;
  std::map<HandlerType*, int> holders;
  std::atomic<int> overlaps{0};
  {
    // The inner scope destroys the pool before the descriptors are counted below.
    FDHandlerPool pool;
    ASSERT_TRUE(pool.setMaxHandlerCount(kFDHandlerMode2MinCapacity));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int r = 0; r < kRounds; ++r) {
          // With ten paths, threads 0 to 3 start at paths 0, 7, 4 and 1 and then step through all
          // of them, so they keep meeting on the same files.
          const std::string path = dir / ("p" + std::to_string((t * 7 + r) % kPaths) + ".kpz");
          FDHandlerMode mode = kFDHandlerModeCloseNow;
          HandlerType* handler = pool.getFDHandler(path, &mode);
          if (handler == nullptr) {
            // The lookup takes the mode by pointer and may change it, so it is set again before
            // creating.
            mode = kFDHandlerModeCloseNow;
            handler = pool.createFDHandler(path, mode);
          }
          if (handler == nullptr) continue;
          {
            std::lock_guard<std::mutex> guard(holdersLock);
            // The old count must be 0; any other value means another thread holds this handler
            // now.
            if (holders[handler]++ != 0) ++overlaps;
          }
          if (!handler->isOpen()) handler->open(path.c_str(), false);
          int rc = 0;
          handler->execSql("CREATE TABLE IF NOT EXISTS t(k INTEGER PRIMARY KEY, v INTEGER)", &rc);
          {
            std::lock_guard<std::mutex> guard(holdersLock);
            // Counted down before the release. Afterwards another thread could acquire the handler
            // and find the old count, which would look like an overlap.
            --holders[handler];
          }
          pool.unUseFDHandler(handler, path, mode);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0u, pool.closingCount());
  }
  EXPECT_EQ(0, overlaps.load());
  for (int i = 0; i < kPaths; ++i) {
    EXPECT_EQ(0, store_test::openDescriptorsOf(dir / ("p" + std::to_string(i) + ".kpz"))) << i;
  }
}

}  // namespace
}  // namespace fsdata
