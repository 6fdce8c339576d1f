#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "render/base/locked_hash_map.h"

namespace zrc {
namespace {

// Threads race to insert the same keys: each key is won exactly once and
// keeps the winner's object.
TEST(LockedHashMapMtTest, EachKeyIsInsertedOnce) {
  constexpr int kThreads = 4;
  constexpr uint32_t kKeys = 500;
  LockedHashMap<int> map(true);
  int objects[kThreads];
  std::atomic<int> wins[kKeys];
  for (auto& w : wins) w.store(-1);
  std::atomic<int> total{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (uint32_t k = 0; k < kKeys; ++k) {
        if (map.insert(k, &objects[t])) {
          wins[k].store(t);
          total.fetch_add(1);
        }
        EXPECT_NE(map.find(k), nullptr);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(total.load(), static_cast<int>(kKeys));
  for (uint32_t k = 0; k < kKeys; ++k) EXPECT_EQ(map.find(k), &objects[wins[k].load()]) << k;
}

}  // namespace
}  // namespace zrc
