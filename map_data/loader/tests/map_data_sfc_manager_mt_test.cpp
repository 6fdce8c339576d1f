#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "map_data/loader/map_data_sfc_manager.h"
#include "map_data/loader/tests/sfc_test_support.h"
#include "platform/tests/wait_until.h"

namespace fsdata {
namespace {

// Threads that use the same new file at once all get its store; it is
// opened once.
TEST(MapDataSFCManagerMtTest, ConcurrentFirstUsesOfAFileShareOneStore) {
  fsdata_test::TempDir dir;
  fsdata_test::StoreDataManager manager(dir);
  constexpr int kThreads = 4;
  for (int round = 0; round < 5; ++round) {
    MapDataSFCManager loader(82, &manager);
    const std::string name = "shared" + std::to_string(round) + ".db";
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ++ready;
        engine_test::WaitUntil([&] { return ready.load() >= kThreads; });
        std::string bytes = "t" + std::to_string(t);
        veld::TileDataBuffer in;
        in.data = reinterpret_cast<uint8_t*>(&bytes[0]);
        in.size = static_cast<int32_t>(bytes.size());
        if (!loader.addBlobData(82, name, static_cast<uint64_t>(t), in)) ++failures;
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(1u, loader.openStoreCount());
  }
}

// Readers, writers and evictions of a bounded type at the same time.
TEST(MapDataSFCManagerMtTest, BoundedStoresSurviveConcurrentUseAndEviction) {
  fsdata_test::TempDir dir;
  fsdata_test::StoreDataManager manager(dir);
  MapDataSFCManager loader(94, &manager);  // one open store: every new name evicts
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        const std::string name = "f" + std::to_string((t + i) % 4) + ".db";
        std::string bytes = "x";
        veld::TileDataBuffer in;
        in.data = reinterpret_cast<uint8_t*>(&bytes[0]);
        in.size = 1;
        loader.addBlobData(94, name, 1, in);
        veld::TileDataBuffer out;
        if (loader.getBlobData(94, name, 1, out)) free(out.data);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(loader.openStoreCount(), 1u);
}

}  // namespace
}  // namespace fsdata
