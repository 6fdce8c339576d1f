// The per-view skeleton component cache on a fake clock: the first insert
// of a key wins, sweeps keep their interval, held components never go and
// released ones go one interval after the sweep that stamped them.
#include "map_modules/components/map_skeleton_component_cache.h"

#include <gtest/gtest.h>

#include <memory>

#include "map_modules/components/map_skeleton_component.h"

namespace veld {
namespace {

class SkeletonCacheTest : public ::testing::Test {
 protected:
  SkeletonCacheTest() : cache_(true, [this] { return now_; }) {}

  std::shared_ptr<CMapSkeletonComponent> Make() { return std::make_shared<CMapSkeletonComponent>(); }

  int64_t now_ = 100000;
  MapSkeletonComponentCache cache_;
};

TEST_F(SkeletonCacheTest, TheFirstInsertOfAKeyWinsAndEmptyReferencesAreIgnored) {
  std::shared_ptr<CMapSkeletonComponent> first = Make();
  std::shared_ptr<CMapSkeletonComponent> second = Make();
  cache_.insert(7, first);
  cache_.insert(7, second);
  cache_.insert(8, nullptr);
  EXPECT_EQ(cache_.find(7), first);
  EXPECT_EQ(cache_.find(8), nullptr);
  EXPECT_EQ(cache_.size(), 1u);
  // The discarded one is not kept alive by the cache.
  EXPECT_EQ(second.use_count(), 1);
}

TEST_F(SkeletonCacheTest, AnUnboundCacheNeverDropsEntries) {
  cache_.insert(1, Make());
  for (int i = 0; i < 4; ++i) {
    now_ += 10000;
    cache_.sweep();
  }
  EXPECT_NE(cache_.find(1), nullptr);
}

TEST_F(SkeletonCacheTest, HeldEntriesStayAndReleasedOnesGoOneIntervalAfterTheirStamp) {
  cache_.bindToFramework(nullptr);
  std::shared_ptr<CMapSkeletonComponent> held = Make();
  cache_.insert(1, held);
  cache_.insert(2, Make());
  std::weak_ptr<CMapSkeletonComponent> idle = cache_.find(2);

  cache_.sweep();  // stamps entry 2 at 100000
  ASSERT_FALSE(idle.expired());
  now_ += 1000;
  cache_.sweep();  // within the interval: nothing at all
  now_ += 1999;
  cache_.sweep();  // 2999 ms after the last sweep: still nothing
  EXPECT_FALSE(idle.expired());
  now_ += 1;
  cache_.sweep();  // 3000 ms after the stamp: entry 2 goes
  EXPECT_TRUE(idle.expired());
  EXPECT_EQ(cache_.find(2), nullptr);

  // The held one was never stamped; once released, it needs a stamping
  // sweep and another one an interval later.
  for (int i = 0; i < 3; ++i) {
    now_ += 5000;
    cache_.sweep();
  }
  EXPECT_EQ(cache_.find(1), held);
  std::weak_ptr<CMapSkeletonComponent> released = held;
  held.reset();
  now_ += 3000;
  cache_.sweep();
  EXPECT_FALSE(released.expired());
  now_ += 3000;
  cache_.sweep();
  EXPECT_TRUE(released.expired());
}

TEST_F(SkeletonCacheTest, AFindRestampsAnIdleEntry) {
  cache_.bindToFramework(nullptr);
  cache_.insert(3, Make());
  cache_.sweep();  // stamp
  now_ += 3000;
  ASSERT_NE(cache_.find(3), nullptr);  // restamped to 0
  cache_.sweep();                      // stamps again instead of dropping
  EXPECT_NE(cache_.find(3), nullptr);
  now_ += 3000;
  cache_.sweep();  // the find above restamped it once more
  now_ += 3000;
  cache_.sweep();
  EXPECT_EQ(cache_.find(3), nullptr);
}

TEST_F(SkeletonCacheTest, UnbindReleasesEveryComponent) {
  cache_.bindToFramework(nullptr);
  std::shared_ptr<CMapSkeletonComponent> component = Make();
  cache_.insert(5, component);
  cache_.unbind(nullptr);
  EXPECT_EQ(cache_.size(), 0u);
  EXPECT_EQ(component.use_count(), 1);
}

}  // namespace
}  // namespace veld
