/*
 * Checks the pool from a single thread, where each eviction can be predicted. Handlers live in two
 * caches chosen by mode, each with its own capacity, and a path moves through creation, open,
 * release, later lookups and finally eviction or removal. The tests watch both sides of this: what
 * the pool reports through isCached and closingCount, and whether the process still has a
 * descriptor of the file. Releases matter throughout, since an evicted handler that is still in
 * use is closed only by its last release.
 */
#include "map_data/store/fd_handler_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_data/store/tests/store_test_support.h"

namespace fsdata {
namespace {

class FDHandlerPoolTest : public ::testing::Test {
 protected:
  std::string pathOf(int i) { return dir_ / ("s" + std::to_string(i) + ".kpz"); }

  // Creates, opens and releases the handler of path i.
  void touchNew(int i, FDHandlerMode mode) {
    // A new handler counts as in use by its creator. The release at the end makes it idle, so a
    // later eviction can close it at once instead of adding to closingCount.
    HandlerType* handler = pool_.createFDHandler(pathOf(i), mode);
    ASSERT_NE(nullptr, handler);
    ASSERT_TRUE(handler->open(pathOf(i).c_str(), false));
    EXPECT_TRUE(pool_.unUseFDHandler(handler, pathOf(i), mode));
  }

  // Declared before the pool, so it is destroyed after it: the pool is gone before the directory
  // is.
  store_test::TempDir dir_;
  FDHandlerPool pool_;
};

TEST_F(FDHandlerPoolTest, The31stMode1PathEvictsTheLeastRecentlyUsedHandler) {
  // Fills the cache exactly to its capacity, so nothing is evicted yet. Path 0 still has its
  // descriptor afterwards: a release leaves a cached handler open.
  for (int i = 0; i < kFDHandlerMode1Capacity; ++i) touchNew(i, kFDHandlerModeDefault);
  EXPECT_EQ(1, store_test::openDescriptorsOf(pathOf(0)));

  // A lookup and its release make path 0 recent; path 1 is now the oldest.
  FDHandlerMode mode = kFDHandlerModeDefault;
  HandlerType* first = pool_.getFDHandler(pathOf(0), &mode);
  ASSERT_NE(nullptr, first);
  EXPECT_TRUE(pool_.unUseFDHandler(first, pathOf(0), mode));

  // One path more than the capacity, which forces exactly one eviction.
  touchNew(kFDHandlerMode1Capacity, kFDHandlerModeDefault);
  EXPECT_TRUE(pool_.isCached(pathOf(0), kFDHandlerModeDefault));
  EXPECT_FALSE(pool_.isCached(pathOf(1), kFDHandlerModeDefault));
  EXPECT_TRUE(pool_.isCached(pathOf(2), kFDHandlerModeDefault));
  EXPECT_EQ(0, store_test::openDescriptorsOf(pathOf(1)));  // idle: closed at once
  EXPECT_EQ(0u, pool_.closingCount());
  mode = kFDHandlerModeDefault;
  // A lookup does not bring an evicted path back; the caller has to create it again.
  EXPECT_EQ(nullptr, pool_.getFDHandler(pathOf(1), &mode));
}

TEST_F(FDHandlerPoolTest, AHandlerEvictedInUseIsClosedByItsRelease) {
  store_test::LogRecorder log;
  HandlerType* busy = pool_.createFDHandler(pathOf(0), kFDHandlerModeDefault);
  ASSERT_NE(nullptr, busy);
  ASSERT_TRUE(busy->open(pathOf(0).c_str(), false));
  // The loop includes the capacity itself, so with the busy path there is one path too many. Path
  // 0 has not been touched since its creation and is the one evicted, although it is in use.
  for (int i = 1; i <= kFDHandlerMode1Capacity; ++i) touchNew(i, kFDHandlerModeDefault);

  EXPECT_FALSE(pool_.isCached(pathOf(0), kFDHandlerModeDefault));
  EXPECT_EQ(1u, pool_.closingCount());
  EXPECT_EQ(1u, log.count("file " + pathOf(0) + " is using while closing db"));
  EXPECT_EQ(1, store_test::openDescriptorsOf(pathOf(0)));  // still usable by its user
  int rc = 0;
  EXPECT_TRUE(busy->execSql("CREATE TABLE t(k INTEGER PRIMARY KEY)", &rc));

  // False means that the path was no longer in the cache, not that the release failed: the handler
  // is closed here, as the counts below show.
  EXPECT_FALSE(pool_.unUseFDHandler(busy, pathOf(0), kFDHandlerModeDefault));
  EXPECT_EQ(1u, log.count("_unUseFDHander cacheList no found " + pathOf(0)));
  EXPECT_EQ(0u, pool_.closingCount());
  EXPECT_EQ(0, store_test::openDescriptorsOf(pathOf(0)));
}

TEST_F(FDHandlerPoolTest, TheSameThreadAcquiresTwiceAndTheHandlerStaysUntilBothReleases) {
  // The smallest capacity keeps the number of paths needed for an eviction low.
  ASSERT_TRUE(pool_.setMaxHandlerCount(kFDHandlerMode2MinCapacity));
  HandlerType* handler = pool_.createFDHandler(pathOf(0), kFDHandlerModeCloseNow);
  ASSERT_NE(nullptr, handler);
  ASSERT_TRUE(handler->open(pathOf(0).c_str(), false));
  FDHandlerMode mode = kFDHandlerModeCloseNow;
  EXPECT_EQ(handler, pool_.getFDHandler(pathOf(0), &mode));  // recursive: no wait

  // Capacity new paths plus path 0 are one too many, so path 0 leaves the cache with two uses
  // outstanding.
  for (int i = 1; i <= kFDHandlerMode2MinCapacity; ++i) touchNew(i, kFDHandlerModeCloseNow);
  EXPECT_EQ(1u, pool_.closingCount());
  EXPECT_FALSE(pool_.unUseFDHandler(handler, pathOf(0), kFDHandlerModeCloseNow));
  EXPECT_EQ(1u, pool_.closingCount());  // one use left
  EXPECT_EQ(1, store_test::openDescriptorsOf(pathOf(0)));
  EXPECT_FALSE(pool_.unUseFDHandler(handler, pathOf(0), kFDHandlerModeCloseNow));
  EXPECT_EQ(0u, pool_.closingCount());
  EXPECT_EQ(0, store_test::openDescriptorsOf(pathOf(0)));
}

TEST_F(FDHandlerPoolTest, LookupsFallBackToTheOtherModesCacheAndOtherModesAreRefused) {
  touchNew(0, kFDHandlerModeCloseNow);
  touchNew(1, kFDHandlerModeDefault);
  FDHandlerMode mode = kFDHandlerModeDefault;
  // The mode is both input and output. The lookup asks for the default mode, finds the path in the
  // other cache and writes that cache's mode back; the release must pass the written mode.
  HandlerType* handler = pool_.getFDHandler(pathOf(0), &mode);
  ASSERT_NE(nullptr, handler);
  EXPECT_EQ(kFDHandlerModeCloseNow, mode);
  EXPECT_EQ(kFDHandlerModeCloseNow, handler->getMode());
  EXPECT_TRUE(pool_.unUseFDHandler(handler, pathOf(0), mode));
  mode = kFDHandlerModeCloseNow;
  handler = pool_.getFDHandler(pathOf(1), &mode);
  ASSERT_NE(nullptr, handler);
  EXPECT_EQ(kFDHandlerModeDefault, mode);
  EXPECT_TRUE(pool_.unUseFDHandler(handler, pathOf(1), mode));

  // A value outside the two modes: lookup, creation and release all refuse it rather than fall
  // back to a cache.
  const FDHandlerMode other = static_cast<FDHandlerMode>(3);
  mode = other;
  EXPECT_EQ(nullptr, pool_.getFDHandler(pathOf(0), &mode));
  EXPECT_EQ(nullptr, pool_.createFDHandler(pathOf(5), other));
  EXPECT_FALSE(pool_.unUseFDHandler(handler, pathOf(1), other));

  // Removal works on the mode-2 cache only.
  EXPECT_TRUE(pool_.removeFDHandler(pathOf(1), kFDHandlerModeDefault));
  // The removal above returned true and still left this entry, so a true result does not prove
  // that the path is gone.
  EXPECT_TRUE(pool_.isCached(pathOf(1), kFDHandlerModeDefault));
  EXPECT_TRUE(pool_.removeFDHandler(pathOf(0), kFDHandlerModeCloseNow));
  EXPECT_FALSE(pool_.isCached(pathOf(0), kFDHandlerModeCloseNow));
  EXPECT_EQ(0, store_test::openDescriptorsOf(pathOf(0)));

  // Unlike the removal, this empties the default mode's cache too and closes its idle handlers.
  EXPECT_TRUE(pool_.clear());
  EXPECT_FALSE(pool_.isCached(pathOf(1), kFDHandlerModeDefault));
  EXPECT_EQ(0, store_test::openDescriptorsOf(pathOf(1)));
}

TEST_F(FDHandlerPoolTest, Mode2CapacityAccepts6To250) {
  EXPECT_EQ(kFDHandlerMode2Capacity, pool_.getMaxHandlerCount());
  const struct {
    int32_t count;
    bool accepted;
  } cases[] = {{5, false}, {251, false}, {0, false}, {-1, false}, {6, true}, {250, true}, {100, true}};
  // Follows the last accepted count. The refused values come first in the table, so each of them
  // must leave the initial capacity unchanged.
  int32_t expected = pool_.getMaxHandlerCount();
  for (const auto& c : cases) {
    EXPECT_EQ(c.accepted, pool_.setMaxHandlerCount(c.count)) << c.count;
    if (c.accepted) expected = c.count;
    EXPECT_EQ(expected, pool_.getMaxHandlerCount()) << c.count;
  }
}

TEST_F(FDHandlerPoolTest, ALowerMode2CapacityEvictsDownToItAtTheNextCreation) {
  for (int i = 0; i < 10; ++i) touchNew(i, kFDHandlerModeCloseNow);
  ASSERT_TRUE(pool_.setMaxHandlerCount(6));
  touchNew(10, kFDHandlerModeCloseNow);
  int cached = 0;
  // Eleven paths were created and the capacity is now 6, so paths 5 to 10 remain and 0 to 4 are
  // gone. One creation therefore evicts several handlers, not just one.
  for (int i = 0; i <= 10; ++i) cached += pool_.isCached(pathOf(i), kFDHandlerModeCloseNow) ? 1 : 0;
  EXPECT_EQ(6, cached);
  EXPECT_TRUE(pool_.isCached(pathOf(10), kFDHandlerModeCloseNow));
  // Paths 4 and 5 lie on either side of the cut and show that the oldest ones went.
  EXPECT_FALSE(pool_.isCached(pathOf(4), kFDHandlerModeCloseNow));
  EXPECT_TRUE(pool_.isCached(pathOf(5), kFDHandlerModeCloseNow));
}

}  // namespace
}  // namespace fsdata
