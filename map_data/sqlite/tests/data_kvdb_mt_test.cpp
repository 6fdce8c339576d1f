#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "map_data/sqlite/data_kvdb.h"
#include "map_data/sqlite/tests/store_test_support.h"

namespace {

// Threads sharing one store: the store's lock serialises them on its one
// connection, so no call fails as busy and every write is read back.
TEST(DataKVDBMtTest, ThreadsSharingOneStoreNeverCollide) {
  store_test::TempDir dir;
  veld::DataKVDBImp kv;
  ASSERT_TRUE(kv.open(dir.path().c_str(), "kv.db", nullptr));
  constexpr int kThreads = 3;
  constexpr int kKeys = 40;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kKeys; ++i) {
        const std::string key = std::to_string(t) + ":" + std::to_string(i);
        std::string value;
        if (!kv.add(key, key)) ++failures[t];
        if (!kv.get(key, value) || value != key) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, failures[t]) << t;
  std::vector<std::string> keys;
  EXPECT_TRUE(kv.getKeyList(keys));
  EXPECT_EQ(static_cast<size_t>(kThreads * kKeys), keys.size());
}

}  // namespace
