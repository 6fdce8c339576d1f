#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map_data/sqlite/blob_buffer_registry.h"
#include "map_data/tile/mem_cache_manager.h"
#include "map_data/tile/mem_tile_cache.h"
#include "map_data/tile/tile_data.h"
#include "platform/tests/wait_until.h"
#include "qtk/tile_math.h"

namespace veld {
namespace {

constexpr int32_t kThreads = 4;
constexpr int32_t kRounds = 2000;
constexpr int32_t kBlobBytes = 256;

void waitForStart(const std::atomic<bool>& go) {
  engine_test::WaitUntil([&] { return go.load(std::memory_order_acquire); });
}

// Writers, readers and removers on one small cache: every TileData read back
// holds the bytes that were put under its key, even while other threads
// evict them; at the end every blob is freed exactly once (AddressSanitizer
// and the registry's count check it).
TEST(MemTileCacheMtTest, PutsReadsAndEvictionsShareBlobsSafely) {
  {
    MemCacheManager manager;
    MemCacheHandler* cache = manager.getCache(kMemCacheIdTiles);
    ASSERT_NE(nullptr, cache);
    constexpr int32_t kType = 3;
    cache->setMaxBytes(kType, 40 * kBlobBytes);
    std::atomic<bool> go{false};
    std::atomic<int32_t> mismatches{0};
    std::atomic<int32_t> hits{0};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        waitForStart(go);
        for (int32_t i = 0; i < kRounds; ++i) {
          const int32_t key = (i * 7 + t * 13) % 97;
          if (i % 3 == 0) {
            auto* bytes = static_cast<uint8_t*>(malloc(kBlobBytes));
            memset(bytes, key & 0xff, kBlobBytes);
            retainBlobBuffer(bytes);  // the writer's own hold
            putBlobToMemCache(cache, key, 0, kType, bytes, kBlobBytes, nullptr, 0);
            if (releaseBlobBuffer(bytes) <= 0) free(bytes);  // the writer lets go of its own hold
          } else if (i % 17 == 0) {
            manager.removeCacheKey(key, kType, kMemCacheIdTiles);
          } else {
            TileData data;
            if (getTileDataFromMemCache(cache, key, kType, &data, 0)) {
              hits.fetch_add(1);
              const auto* b = static_cast<const uint8_t*>(data.getData());
              for (int32_t k = 0; k < data.getSize(); ++k) {
                if (b[k] != (key & 0xff)) {
                  mismatches.fetch_add(1);
                  break;
                }
              }
            }
          }
          if (i % 101 == 0) cache->setCenterTile(static_cast<int32_t>(mortonTileId(i, t, 10)));
        }
      });
    }
    go.store(true, std::memory_order_release);
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, mismatches.load());
    EXPECT_GT(hits.load(), 0);
    EXPECT_LE(cache->currentFill(kType), static_cast<uint32_t>(40 * kBlobBytes));
  }
  EXPECT_EQ(0u, registeredBufferCount());
}

// First uses of data types from many threads at once make one type cache per
// data type; the block-cache operations run side by side with clears.
TEST(MemTileCacheMtTest, TypeCachesAndPoolsUnderContention) {
  class Counting : public IDataMemCacheListener {
   public:
    void onDiscard(const MemCacheKey&, const DataMemBlock& block) override {
      discarded.fetch_add(1);
      free(block.data());
    }
    std::atomic<int32_t> discarded{0};
  } listener;
  std::atomic<int32_t> puts{0};
  {
    DataMemCache cache;
    cache.setListener(&listener);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        waitForStart(go);
        for (int32_t i = 0; i < kRounds; ++i) {
          const int32_t pool = 100 + (i % 8);
          if (i % 250 == 0 && t == 0) {
            cache.clearPool(pool);
            continue;
          }
          if (cache.put(MemCacheKey::fromHalves(static_cast<uint32_t>(i), static_cast<uint32_t>(t), pool),
                        DataMemBlock::block(malloc(16), 16), true)) {
            puts.fetch_add(1);
          }
          cache.get(MemCacheKey::fromHalves(static_cast<uint32_t>(i / 2), static_cast<uint32_t>(t), pool));
          if (i % 5 == 0) cache.hasRoom(pool, 16);
        }
      });
    }
    go.store(true, std::memory_order_release);
    for (auto& th : threads) th.join();
    int64_t held = 0;
    for (int32_t p = 100; p < 108; ++p) held += cache.usedBytes(p);
    EXPECT_EQ(puts.load() - listener.discarded.load(), held / 16);
  }
  EXPECT_EQ(puts.load(), listener.discarded.load());
}

}  // namespace
}  // namespace veld
