#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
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

// Threads reading one damaged store at once: the damage is reported once,
// the listener runs outside the store's lock (it may use the store), and
// every thread's later reads find the rows that could be kept.
TEST(DataKVDBMtTest, DamageFoundByThreadsAtOnceIsReportedOnce) {
  store_test::TempDir dir;
  const std::string file = dir.path() + "/kv.db";
  veld::DataKVDBImp kv;
  ASSERT_TRUE(kv.open(dir.path().c_str(), "kv.db", nullptr));
  constexpr int kKeys = 200;
  auto keyOf = [](int i) { return "key" + std::to_string(1000 + i); };
  for (int i = 0; i < kKeys; ++i) ASSERT_TRUE(kv.add(keyOf(i), std::string(100, 'v')));
  kv.close();
  {
    // Zero the first page that holds a key from the middle (of the table or
    // of its key index).
    FILE* f = fopen(file.c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    std::string bytes(1 << 20, '\0');
    bytes.resize(fread(&bytes[0], 1, bytes.size(), f));
    const size_t at = bytes.find(keyOf(100));
    ASSERT_NE(std::string::npos, at);
    ASSERT_EQ(0, fseek(f, static_cast<long>(at / 4096 * 4096), SEEK_SET));
    const std::string zeros(4096, '\0');
    ASSERT_EQ(zeros.size(), fwrite(zeros.data(), 1, zeros.size(), f));
    fclose(f);
  }
  std::atomic<int> reports{0};
  kv.setRecoveryListener([&](const std::string&, const veld::DataKVDBRecovery&) {
    ++reports;
    std::string value;
    kv.get(keyOf(0), value);  // the store is usable from the listener
  });
  ASSERT_TRUE(kv.open(dir.path().c_str(), "kv.db", nullptr));
  constexpr int kThreads = 3;
  std::vector<int> found(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kKeys; ++i) {
        std::string value;
        if (kv.get(keyOf((i + t * 67) % kKeys), value)) ++found[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(1, reports.load());
  EXPECT_EQ(1, kv.recoveryCount());
  std::vector<std::string> keys;
  EXPECT_TRUE(kv.getKeyList(keys));
  EXPECT_EQ(kv.lastRecovery().keptRows, keys.size());
  for (int t = 0; t < kThreads; ++t) EXPECT_GE(found[t], static_cast<int>(keys.size()) - 60) << t;
}

}  // namespace
