#include "map_data/tile/mem_tile_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "map_data/sqlite/blob_buffer_registry.h"
#include "map_data/tile/mem_cache_manager.h"
#include "map_data/tile/tile_data.h"
#include "qtk/tile_math.h"

namespace veld {
namespace {

constexpr int32_t kType = 7;

// Records what leaves the cache and frees it.
class RecordingReleaser : public IMemCacheReleaser {
 public:
  void releaseItem(const MemCacheKey& key, const MemCacheValue& value) override {
    released.push_back(key.key);
    free(value.data());
  }
  std::vector<uint64_t> released;
};

// A cache with a clock the test moves and a releaser that records.
class MemTileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_.setReleaser(&releaser_);
    cache_.setClock([this] { return now_; });
  }
  bool putBytes(uint64_t key, int64_t size, bool shrink, uint64_t subKey = 0) {
    return cache_.put(MemCacheKey(key, subKey, kType), MemCacheValue::block(malloc(1), size), shrink);
  }
  std::set<uint64_t> releasedSet() const {
    return std::set<uint64_t>(releaser_.released.begin(), releaser_.released.end());
  }

  uint64_t now_ = 1000000;
  RecordingReleaser releaser_;
  MemTileCache cache_;
};

uint64_t tileAt(int32_t column, int32_t row, int32_t level) { return mortonTileId(column, row, level); }

// 1 MiB limit, ratio 0.2: at 1,048,577 bytes the cache shrinks to at most
// 838,860 bytes, dropping the keys farthest from the centre first.
TEST_F(MemTileCacheTest, ByteLimitShrinksFarthestFromTheCentreFirst) {
  cache_.setCenterTile(static_cast<int32_t>(tileAt(100, 100, 10)));
  for (int32_t i = 1; i <= 8; ++i) ASSERT_TRUE(putBytes(tileAt(100 + i, 100, 10), 131072, false));
  EXPECT_EQ(1048576u, cache_.currentFill(kType));
  EXPECT_TRUE(releaser_.released.empty());
  ASSERT_TRUE(putBytes(tileAt(100, 100, 10), 1, true));
  EXPECT_LE(cache_.currentFill(kType), 838860u);
  EXPECT_EQ((std::set<uint64_t>{tileAt(108, 100, 10), tileAt(107, 100, 10)}), releasedSet());
  EXPECT_EQ(7u, cache_.keyCount(kType));
}

// Without a centre every key has distance factor 1: the oldest go first.
TEST_F(MemTileCacheTest, WithoutCentreTheOldestGoFirst) {
  for (int32_t i = 0; i < 8; ++i) {
    now_ += 1000;
    ASSERT_TRUE(putBytes(tileAt(i * 37, i * 11, 12), 131072, false));
  }
  now_ += 1000;
  ASSERT_TRUE(putBytes(tileAt(5, 5, 12), 1, true));
  EXPECT_EQ((std::set<uint64_t>{tileAt(0, 0, 12), tileAt(37, 11, 12)}), releasedSet());
  // A read makes a key young again.
  releaser_.released.clear();
  now_ += 1000;
  EXPECT_TRUE(cache_.get(MemCacheKey(tileAt(74, 22, 12), 0, kType)).valid());
  for (int32_t i = 0; i < 3; ++i) {
    now_ += 1000;
    ASSERT_TRUE(putBytes(tileAt(500 + i, 1, 12), 131072, i == 2));
  }
  EXPECT_EQ(0u, releasedSet().count(tileAt(74, 22, 12)));
  EXPECT_EQ(1u, releasedSet().count(tileAt(111, 33, 12)));
}

// Distance and age combine: a far key goes before a near one even when the
// near one is older; inside the protected radius a key counts as the centre,
// and among those age decides.
TEST_F(MemTileCacheTest, ProtectedRadiusAndDistanceBeforeAge) {
  cache_.setCenterTile(static_cast<int32_t>(tileAt(50, 50, 10)));
  int32_t sizes[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8};  // radius 4 at level 10: d2 < 16 protected
  cache_.setLevelRadius(sizes, 11);
  cache_.setMaxCount(kType, 3);
  cache_.setDiscardRatio(kType, 0.34f);                  // target (1 - 0.34) * 3 = 1.98 -> 1 key
  ASSERT_TRUE(putBytes(tileAt(53, 50, 10), 10, false));  // d2 9: protected, oldest
  now_ += 60000;
  ASSERT_TRUE(putBytes(tileAt(55, 50, 10), 10, false));  // d2 25
  ASSERT_TRUE(putBytes(tileAt(50, 60, 10), 10, false));  // d2 100
  ASSERT_TRUE(putBytes(tileAt(50, 51, 10), 10, true));   // d2 1: protected, newest
  EXPECT_EQ(1u, cache_.keyCount(kType));
  EXPECT_EQ((std::set<uint64_t>{tileAt(50, 60, 10), tileAt(55, 50, 10), tileAt(53, 50, 10)}), releasedSet());
  EXPECT_TRUE(cache_.get(MemCacheKey(tileAt(50, 51, 10), 0, kType)).valid());
}

TEST_F(MemTileCacheTest, MaxCountTenShrinksToEight) {
  cache_.setMaxCount(kType, 10);
  for (uint64_t k = 1; k <= 10; ++k) {
    now_ += 10;
    ASSERT_TRUE(putBytes(k, 1000, true));
  }
  EXPECT_EQ(10u, cache_.currentFill(kType));
  EXPECT_TRUE(releaser_.released.empty());
  now_ += 10;
  ASSERT_TRUE(putBytes(11, 1000, true));
  EXPECT_EQ(8u, cache_.currentFill(kType));
  EXPECT_EQ((std::set<uint64_t>{1, 2, 3}), releasedSet());
  EXPECT_EQ(8000, cache_.usedBytes(kType));
}

TEST_F(MemTileCacheTest, KeysUnusedForThreeMinutesExpireAtTheNextShrink) {
  ASSERT_TRUE(putBytes(1, 10, true));
  now_ += 180000;  // exactly three minutes: kept
  ASSERT_TRUE(putBytes(2, 10, true));
  EXPECT_TRUE(releaser_.released.empty());
  now_ += 1;
  ASSERT_TRUE(putBytes(3, 10, false));  // no shrink asked: nothing expires
  EXPECT_TRUE(releaser_.released.empty());
  ASSERT_TRUE(putBytes(4, 10, true));
  EXPECT_EQ((std::set<uint64_t>{1}), releasedSet());
  EXPECT_EQ(3u, cache_.keyCount(kType));
  EXPECT_EQ(30u, cache_.currentFill(kType));
}

TEST_F(MemTileCacheTest, PutOverAnExistingKeyReleasesTheOldValue) {
  ASSERT_TRUE(putBytes(9, 100, false, 1));
  ASSERT_TRUE(putBytes(9, 50, false, 2));
  ASSERT_TRUE(putBytes(9, 70, false, 1));
  EXPECT_EQ((std::vector<uint64_t>{9}), releaser_.released);
  EXPECT_EQ(1u, cache_.keyCount(kType));
  EXPECT_EQ(120u, cache_.currentFill(kType));
  auto all = cache_.getAll(9, kType);
  ASSERT_EQ(2u, all.size());
  EXPECT_EQ(1u, all[0].first);  // insertion order kept
  EXPECT_EQ(70, all[0].second.size);
  EXPECT_FALSE(cache_.put(MemCacheKey(9, 1, kType), MemCacheValue(), false));  // invalid value: nothing
  EXPECT_EQ(120u, cache_.currentFill(kType));
  // Removing the key drops every sub-key.
  EXPECT_TRUE(cache_.remove(MemCacheKey(9, 0, kType)));
  EXPECT_EQ(3u, releaser_.released.size());
  EXPECT_EQ(0u, cache_.currentFill(kType));
  EXPECT_FALSE(cache_.remove(MemCacheKey(9, 0, kType)));
}

TEST_F(MemTileCacheTest, PurgeFlaggedAndClearDataType) {
  MemCacheValue flagged = MemCacheValue::block(malloc(1), 5);
  flagged.flag = 1;
  ASSERT_TRUE(cache_.put(MemCacheKey(1, 0, kType), flagged, false));
  ASSERT_TRUE(putBytes(2, 5, false));
  ASSERT_TRUE(cache_.put(MemCacheKey(3, 0, kType + 1), MemCacheValue::block(malloc(1), 5), false));
  cache_.purgeFlagged();
  EXPECT_EQ((std::vector<uint64_t>{1}), releaser_.released);
  cache_.clearDataType(kType);
  EXPECT_EQ(0u, cache_.keyCount(kType));
  EXPECT_EQ(1u, cache_.keyCount(kType + 1));
  EXPECT_EQ(2u, releaser_.released.size());
}

// The lmkv store's use: a listener frees discarded blocks; capacity, room,
// put with trim, get of a copy, remove, clear of a pool, used bytes.
class BlockListener : public IDataMemCacheListener {
 public:
  void onDiscard(const MemCacheKey& key, const DataMemBlock& block) override {
    discarded.push_back(key);
    free(block.data());
  }
  std::vector<MemCacheKey> discarded;
};

TEST(DataMemCacheTest, BlockCacheOperations) {
  constexpr int32_t kPool = 100;
  BlockListener listener;
  uint64_t now = 5000;
  auto cache = std::make_unique<DataMemCache>();
  cache->setListener(&listener);
  cache->setClock([&now] { return now; });
  ASSERT_TRUE(cache->setCapacity(kPool, 100));
  EXPECT_TRUE(cache->hasRoom(kPool, 100));
  EXPECT_FALSE(cache->hasRoom(kPool, 101));
  const MemCacheKey big = MemCacheKey::fromHalves(0x89abcdefu, 0x01234567u, kPool);
  EXPECT_EQ(0x0123456789abcdefull, big.key);
  ASSERT_TRUE(cache->put(big, DataMemBlock::block(malloc(60), 60), true));
  DataMemBlock copy = cache->get(big);
  EXPECT_EQ(60, copy.size);
  now += 10;
  ASSERT_TRUE(cache->put(MemCacheKey::fromHalves(2, 0, kPool), DataMemBlock::block(malloc(30), 30), true));
  EXPECT_EQ(90, cache->usedBytes(kPool));
  EXPECT_FALSE(cache->hasRoom(kPool, 11));
  EXPECT_FALSE(cache->get(MemCacheKey::fromHalves(3, 0, kPool)).valid());
  // Over the capacity with trim: old blocks go until it fits (80% of it).
  now += 10;
  ASSERT_TRUE(cache->put(MemCacheKey::fromHalves(4, 0, kPool), DataMemBlock::block(malloc(20), 20), true));
  ASSERT_EQ(1u, listener.discarded.size());
  EXPECT_EQ(0x89abcdefu, listener.discarded[0].low());
  EXPECT_EQ(0x01234567u, listener.discarded[0].high());
  EXPECT_EQ(50, cache->usedBytes(kPool));
  EXPECT_TRUE(cache->remove(MemCacheKey::fromHalves(2, 0, kPool)));
  EXPECT_TRUE(cache->clearPool(kPool));
  EXPECT_EQ(3u, listener.discarded.size());
  EXPECT_EQ(0, cache->usedBytes(kPool));
  // Destruction discards what is left.
  ASSERT_TRUE(cache->put(MemCacheKey::fromHalves(5, 0, kPool), DataMemBlock::block(malloc(1), 1), false));
  cache.reset();
  EXPECT_EQ(4u, listener.discarded.size());
}

// A blob released by the cache while a TileData still holds it stays alive;
// the last holder frees it (AddressSanitizer checks both).
TEST(MemCacheManagerTest, CacheAndTileDataShareABlob) {
  MemCacheManager manager;
  auto* bytes = static_cast<uint8_t*>(malloc(64));
  memset(bytes, 0x5a, 64);
  ASSERT_TRUE(manager.putBlob(42, kType, bytes, 64, nullptr));  // the cache's reference
  TileData data;
  EXPECT_EQ(kMemCacheBlobFound, manager.getBlob(42, kType, &data));
  EXPECT_EQ(bytes, data.getData());
  EXPECT_EQ(kMemCacheBlobMissing, manager.getBlob(43, kType, &data));
  EXPECT_TRUE(manager.clearCacheDataType(kType, kMemCacheIdTiles));
  EXPECT_EQ(0x5a, static_cast<uint8_t*>(data.getData())[63]);
  // An empty blob is found but carries no data.
  TileData empty;
  static uint8_t none[1];
  ASSERT_TRUE(manager.putBlob(44, kType, none, 0, [](void*, int32_t) {}));
  EXPECT_EQ(kMemCacheBlobNoData, manager.getBlob(44, kType, &empty));
  EXPECT_FALSE(manager.putBlob(45, 0, bytes, 1, nullptr));
}

TEST(MemCacheManagerTest, NumberedCachesAndSettings) {
  MemCacheManager manager([](int32_t type) { return type == 20 ? 40 : type == 21 ? 0 : -1; });
  EXPECT_NE(nullptr, manager.getCache(kMemCacheIdTiles));
  EXPECT_EQ(nullptr, manager.getCache(kMemCacheIdLaneTiles));
  EXPECT_FALSE(manager.setCacheMaxBytes(kType, 10, kMemCacheIdLaneTiles));
  EXPECT_TRUE(manager.ensureCache(kMemCacheIdLaneTiles));
  EXPECT_TRUE(manager.setCacheMaxBytes(kType, 10, kMemCacheIdLaneTiles));
  EXPECT_FALSE(manager.setCacheMaxBytes(kType, -1, kMemCacheIdLaneTiles));
  EXPECT_FALSE(manager.setCacheDiscardRatio(kType, 1.0f, kMemCacheIdLaneTiles));
  EXPECT_TRUE(manager.setCacheDiscardRatio(kType, 0.5f, kMemCacheIdLaneTiles));

  EXPECT_FALSE(manager.setMaxItemCount(11, 5));
  EXPECT_FALSE(manager.setMaxItemCount(8, 0));
  EXPECT_TRUE(manager.setMaxItemCount(53, 5));
  EXPECT_EQ(5, manager.getMaxItemCount(53));
  EXPECT_EQ(1000, manager.getMaxItemCount(9));
  EXPECT_FALSE(manager.setStoreDiscardRate(kType, 1.0f));
  EXPECT_FALSE(manager.setStoreDiscardRate(kType, 0.0f));
  EXPECT_FLOAT_EQ(0.25f, manager.getStoreDiscardRate(kType));
  EXPECT_FLOAT_EQ(0.4f, manager.getStoreDiscardRate(20));
  EXPECT_FLOAT_EQ(0.0f, manager.getStoreDiscardRate(21));
  EXPECT_FALSE(manager.setMaxStoreCapacity(kType, 0));
  EXPECT_EQ(10485760, manager.getMaxStoreCapacity(kType));
  EXPECT_EQ(0, manager.getMaxStoreCapacity(124));
}

}  // namespace
}  // namespace veld
