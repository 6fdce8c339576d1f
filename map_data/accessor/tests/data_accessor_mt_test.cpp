#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "map_data/accessor/data_accessor.h"
#include "map_data/accessor/data_map_accessor.h"
#include "map_data/accessor/tests/data_accessor_test_support.h"
#include "map_data/tile/mem_tile_cache.h"
#include "map_data/tile/tile_constants.h"
#include "map_data/tile/tile_data.h"
#include "qtk/tests/temp_dir.h"
#include "qtk/tile_math.h"

namespace veld {
namespace {

using accessor_test::crcBlob;
using accessor_test::FixtureDb;
using accessor_test::TestProvider;

constexpr int16_t kRegion = 5;
constexpr int kRows = 32;
constexpr int kReaders = 3;
constexpr int kReadsPerThread = 300;

std::string tileText(int key) {
  return crcBlob(std::string(static_cast<size_t>(500 + key * 37), static_cast<char>(key)));
}

// Readers share one accessor while the memory cache evicts and is cleared
// under them, and while the file's version is looked up for the first
// time: every read that answers 2 hands out exactly the stored bytes.
TEST(DataAccessorMtTest, SharedAccessorReadersSeeWholeTiles) {
  qtk_test::TempDir dir("data_accessor_mt");
  ASSERT_FALSE(dir.path().empty());
  TestProvider provider(dir.path());
  provider.getDataVersionManager()->setVersionStamp(1, 4000000);
  {
    FixtureDb db(provider.offlinePath(kRegion, "m1.kpz"));
    ASSERT_TRUE(
        db.exec("CREATE TABLE bb (ati INTEGER PRIMARY KEY, dst BLOB); CREATE TABLE ac (ait TEXT, bva TEXT);"
                "INSERT INTO ac VALUES ('Model_Version', '4000123');"));
    for (int key = 1; key <= kRows; ++key) ASSERT_TRUE(db.putBlob("bb", "ati", "dst", key, tileText(key)));
  }
  provider.names().refreshOfflineURFiles(kRegion);
  DataAccessorImp accessor(&provider);
  // Room for a few tiles only, so that puts evict what others may be
  // handing out.
  accessor.getMemCache()->setMaxBytes(1, 8 * 1024);

  std::atomic<int> wrong{0};
  std::atomic<int> found{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kReaders; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<uint32_t>(t + 1));
      std::uniform_int_distribution<int> pick(1, kRows);
      for (int i = 0; i < kReadsPerThread; ++i) {
        const int key = pick(random);
        TileData out;
        const int32_t result =
            accessor.getTileData(key, kRegion, 1, &out, true, true, true, 1, false, nullptr, nullptr);
        if (result != kTileDataFlagValid) {
          wrong.fetch_add(1);
          continue;
        }
        found.fetch_add(1);
        const std::string got(static_cast<const char*>(out.getData()), static_cast<size_t>(out.getSize()));
        if (got != tileText(key)) wrong.fetch_add(1);
      }
    });
  }
  std::thread clearer([&] {
    while (!stop.load()) {
      accessor.getMemCache()->clearDataType(1);
      std::this_thread::yield();
    }
  });
  for (std::thread& thread : threads) thread.join();
  stop = true;
  clearer.join();
  EXPECT_EQ(0, wrong.load());
  EXPECT_EQ(kReaders * kReadsPerThread, found.load());
  EXPECT_TRUE(provider.reports().empty());
}

// The busy count of the map-data accessor is back to 0 once concurrent
// reads and puts have returned.
TEST(DataAccessorMtTest, MapAccessorBusyCountSettles) {
  qtk_test::TempDir dir("data_map_accessor_mt");
  ASSERT_FALSE(dir.path().empty());
  TestProvider provider(dir.path());
  DataMapAccessorImp accessor(&provider);
  std::vector<std::thread> threads;
  for (int t = 0; t < kReaders; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kReadsPerThread; ++i) {
        const uint32_t tile = mortonTileId(t, i, 6);
        TileDataSet source(1);
        void* bytes = malloc(8);
        memset(bytes, t, 8);
        source.getTileData(0)->setDataType(1);
        source.getTileData(0)->setData(bytes, 8);
        accessor.putTileDataSet(tile, &source, false);
        TileDataSet set;
        accessor.getMapTileData(tile, 1, false, &set, 1);
        if (i % 16 == 0) accessor.purgeMemoryCache();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, accessor.getBusyCount());
}

}  // namespace
}  // namespace veld
