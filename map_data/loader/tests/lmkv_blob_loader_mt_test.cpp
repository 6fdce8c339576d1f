// Concurrent first use of one file through the lmkv loader.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "map_data/loader/lmkv_blob_loader.h"
#include "map_data/loader/tests/loader_test_support.h"
#include "platform/tests/wait_until.h"

namespace fsdata {
namespace {

// A data type with a directory of its own ("cache_sql_poi").
constexpr veld::DataType kType = 98;
constexpr int kThreads = 6;

// A plain store deletes its file when it opens: had two threads each made a
// store for the same file, the second open would throw away the first
// thread's values.
TEST(LmkvBlobLoaderMtTest, ConcurrentFirstUseSharesOneStore) {
  fsdata_test::ScratchProvider scratch;
  veld::DataManagerImp& manager = scratch.manager();
  for (int32_t kind : {kLoaderStorageKindLmkv, kLoaderStorageKindIndexLmkv}) {
    LmkvBlobLoader loader(kind, kType, &manager);
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    const std::string file = "shared" + std::to_string(kind) + ".db";
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        waiting.fetch_sub(1);
        engine_test::WaitUntil([&] { return waiting.load() <= 0; });
        std::string bytes = "value of " + std::to_string(t);
        veld::TileDataBuffer in;
        in.data = reinterpret_cast<uint8_t*>(&bytes[0]);
        in.size = static_cast<int32_t>(bytes.size());
        EXPECT_TRUE(loader.addBlobData(kType, file, static_cast<uint64_t>(t + 1), in));
      });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
      veld::TileDataBuffer out;
      ASSERT_TRUE(loader.getBlobData(kType, file, static_cast<uint64_t>(t + 1), out)) << kind << "/" << t;
      EXPECT_EQ("value of " + std::to_string(t), std::string(reinterpret_cast<char*>(out.data), out.size));
      free(out.data);
    }
  }
}

}  // namespace
}  // namespace fsdata
