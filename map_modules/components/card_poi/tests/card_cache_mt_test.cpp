// The view's card cache while the labels' pool claims card ids and the
// label pass builds and releases them: every id is claimed by exactly one
// thread until it is released or cached.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "map_modules/components/card_poi/poi_card_style.h"
#include "platform/tests/wait_until.h"

namespace veld {
namespace {

TEST(CardCacheMtTest, EachIdIsClaimedOnceAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr uint64_t kIds = 200;
  CardCache cache;
  std::vector<std::atomic<int>> claims(kIds);
  std::atomic<bool> go{false};
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t) {
    pool.emplace_back([&] {
      engine_test::WaitUntil([&] { return go.load(); });
      for (uint64_t id = 0; id < kIds; ++id) {
        if (cache.claim(id)) claims[id].fetch_add(1);
      }
    });
  }
  go.store(true);
  // The label pass caches the even ids while the pool claims.
  for (uint64_t id = 0; id < kIds; id += 2) cache.put(id + kIds, std::make_shared<PoiCardResult>());
  for (auto& thread : pool) thread.join();
  for (uint64_t id = 0; id < kIds; ++id) {
    EXPECT_EQ(1, claims[id].load()) << id;
    EXPECT_TRUE(cache.isPending(id));
  }
  // Released ids can be claimed again; cached ones never.
  for (uint64_t id = 0; id < kIds; ++id) cache.release(id);
  cache.put(3, std::make_shared<PoiCardResult>());
  EXPECT_TRUE(cache.claim(2));
  EXPECT_FALSE(cache.claim(3));
}

}  // namespace
}  // namespace veld
