// The lane tile data cache and the loader over a fake lane-level data
// manager: which statuses are built, references and the pool's life, the
// per-tile and aggregate statuses, batching, and what the loader cache
// keeps from the database.
#include "map_lane/data/lane_tile_data_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <vector>

#include "map_data/tile/tile_data.h"
#include "map_lane/data/lane_memory_pool.h"
#include "map_lane/data/lane_tile_data_loader.h"
#include "map_lane/data/tests/lane_blob_answers.h"

namespace lane {
namespace {

// Answers each id with the status of its table (0 when not listed) and a
// blob of empty sections; counts the requests and the ids asked for.
class FakeLndsDBManager : public veld::lnds::ILndsDBManager {
 public:
  bool getLndsTileBlobData(const std::vector<uint32_t>& tileIds,
                           std::vector<veld::lnds::LndsTileBlobData>& datas) override {
    requests.push_back(tileIds);
    if (!answer) return false;
    for (uint32_t id : tileIds) {
      if (silent.count(id) != 0) continue;
      datas.push_back(lane_test::EmptySectionsBlob(id, statuses.count(id) != 0 ? statuses[id] : 0));
    }
    return true;
  }
  void releaseLndsTileBlobDatas(std::vector<veld::lnds::LndsTileBlobData>& datas) override {
    lane_test::ReleaseBlobs(datas);
    ++releases;
  }

  std::map<uint32_t, int32_t> statuses;
  std::set<uint32_t> silent;
  bool answer = true;
  std::vector<std::vector<uint32_t>> requests;
  int releases = 0;
};

class FakeService : public ILaneDataService {
 public:
  veld::lnds::ILndsDBManager* getLndsDBManager(const std::set<uint32_t>&, bool) override { return manager; }
  veld::lnds::ILndsDBManager* manager = nullptr;
};

class CacheScope {
 public:
  CacheScope() { LaneTileDataCache::createInstance(); }
  ~CacheScope() { LaneTileDataCache::releaseInstance(); }
};

TEST(LaneTileDataCache, ReferencesKeepTheCacheAndItsPool) {
  EXPECT_EQ(LanePoolManager::instance(), nullptr);
  LaneTileDataCache::createInstance();
  LaneTileDataCache::createInstance();
  EXPECT_EQ(LaneTileDataCache::referenceCount(), 2u);
  LaneTileDataCache::releaseInstance();
  EXPECT_EQ(LaneTileDataCache::referenceCount(), 1u);
  EXPECT_NE(LanePoolManager::instance(), nullptr);
  LaneTileDataCache::releaseInstance();
  EXPECT_EQ(LaneTileDataCache::referenceCount(), 0u);
  EXPECT_EQ(LanePoolManager::instance(), nullptr);
  // A release without a cache changes nothing.
  LaneTileDataCache::releaseInstance();
  // Three hundred holders: the count does not wrap at 256.
  for (int i = 0; i < 300; ++i) LaneTileDataCache::createInstance();
  EXPECT_EQ(LaneTileDataCache::referenceCount(), 300u);
  for (int i = 0; i < 299; ++i) LaneTileDataCache::releaseInstance();
  EXPECT_NE(LanePoolManager::instance(), nullptr);
  LaneTileDataCache::releaseInstance();
  EXPECT_EQ(LanePoolManager::instance(), nullptr);
}

TEST(LaneTileDataCache, OnlyStatusesZeroFourAndSixAreBuilt) {
  CacheScope cache;
  FakeLndsDBManager manager;
  struct Case {
    int32_t status;
    bool built;
  };
  const Case cases[] = {{0, true}, {4, true}, {6, true}, {7, false}, {5, false}, {3, false}};
  std::set<uint32_t> ids;
  for (const Case& c : cases) {
    const uint32_t id = 100 + static_cast<uint32_t>(c.status);
    manager.statuses[id] = c.status;
    ids.insert(id);
  }
  LaneTileDataResults results;
  LaneTileDataCache::requestAndWrite(ids, manager, results);
  EXPECT_EQ(manager.requests.size(), 1u);
  EXPECT_EQ(manager.releases, 1);
  for (const Case& c : cases) {
    const LaneTileDataResult& r = results[100 + static_cast<uint32_t>(c.status)];
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(!r.data.empty(), c.built) << c.status;
    // A built tile carries the record's status, built like status 0.
    if (c.built) EXPECT_EQ(r.data.status(), c.status);
  }
  // No ids: no request; a failed read leaves the results and still releases.
  LaneTileDataResults none;
  LaneTileDataCache::requestAndWrite({}, manager, none);
  EXPECT_EQ(manager.requests.size(), 1u);
  manager.answer = false;
  LaneTileDataCache::requestAndWrite({1}, manager, none);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(manager.releases, 2);
  EXPECT_TRUE(LaneTileDataCache::readFromStore(100).empty());
}

TEST(LaneTileDataLoader, AggregationRules) {
  struct Case {
    std::vector<int32_t> statuses;
    int32_t start;
    int32_t aggregate;
  };
  const Case cases[] = {
      {{5, 0}, 7, 5},      {{0, 4}, 7, 0}, {{4, 0}, 7, 0},    {{4}, 7, 4},    {{1}, 7, 7},    {{11}, 7, 7},
      {{3, 0, 10}, 7, 10}, {{}, 7, 7},     {{0, 0, 3}, 5, 3}, {{1, 1}, 5, 5}, {{7, 0}, 5, 0}, {{6, 4}, 5, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(AggregateReadStatuses(c.statuses, c.start), c.aggregate);
}

TEST(LaneTileDataLoader, StatusesOfTheDatabaseAnswers) {
  CacheScope cache;
  struct Case {
    std::vector<int32_t> statuses;  // in id order; 5: no blob for the tile
    int32_t aggregate;
  };
  // A status the loader does not take over (1, 3) leaves the tile at 5.
  const Case cases[] = {{{5, 0}, 5}, {{0, 4}, 0}, {{4, 0}, 0}, {{4}, 4}, {{1}, 5}, {{0, 3, 0}, 5}, {{7, 6}, 6}};
  for (const Case& c : cases) {
    FakeLndsDBManager manager;
    FakeService service;
    service.manager = &manager;
    LaneTileDataLoader loader(&service);
    std::set<uint32_t> ids;
    for (size_t i = 0; i < c.statuses.size(); ++i) {
      const uint32_t id = 10 + static_cast<uint32_t>(i);
      ids.insert(id);
      // Status 5: the database has no blob for the tile.
      if (c.statuses[i] == 5) {
        manager.silent.insert(id);
      } else {
        manager.statuses[id] = c.statuses[i];
      }
    }
    EXPECT_EQ(loader.getTileDatas(ids, false), c.aggregate);
  }
  // Without a service or a manager: 7; no ids with a manager: 0.
  LaneTileDataLoader alone(nullptr);
  EXPECT_EQ(alone.getTileDatas({1}, false), 7);
  FakeService empty;
  LaneTileDataLoader noManager(&empty);
  EXPECT_EQ(noManager.getTileDatas({1}, false), 7);
  FakeLndsDBManager manager;
  empty.manager = &manager;
  EXPECT_EQ(noManager.getTileDatas({}, false), 0);
  EXPECT_TRUE(manager.requests.empty());
  EXPECT_EQ(noManager.value(), kLaneLoaderInitialValue);
}

TEST(LaneTileDataLoader, BatchesAndTheLoaderCache) {
  CacheScope cache;
  FakeLndsDBManager manager;
  FakeService service;
  service.manager = &manager;
  LaneTileDataLoader loader(&service);
  std::set<uint32_t> ids;
  for (uint32_t i = 0; i < 40; ++i) ids.insert(1000 + i);
  manager.statuses[1039] = 3;
  // The last tile is not taken over: its batch needs another attempt.
  EXPECT_EQ(loader.getTileDatasInBatches(ids), 5);
  ASSERT_EQ(manager.requests.size(), 3u);
  EXPECT_EQ(manager.requests[0].size(), 18u);
  EXPECT_EQ(manager.requests[1].size(), 18u);
  EXPECT_EQ(manager.requests[2].size(), 4u);
  EXPECT_EQ(manager.requests[1].front(), 1018u);
  // The valid tiles are kept: asking again requests only the one that
  // failed (status 3 is not taken over).
  manager.requests.clear();
  EXPECT_EQ(loader.getTileDatas({1000, 1001, 1039}, false), 5);
  ASSERT_EQ(manager.requests.size(), 1u);
  EXPECT_EQ(manager.requests[0], std::vector<uint32_t>({1039}));
  LaneTileData kept = loader.getTileData(1000);
  EXPECT_FALSE(kept.empty());
  EXPECT_EQ(kept.tileId(), 1000u);
  // A tile the database cannot deliver: one request, empty data.
  manager.requests.clear();
  manager.silent.insert(5);
  EXPECT_TRUE(loader.getTileData(5).empty());
  EXPECT_EQ(manager.requests.size(), 1u);
  EXPECT_EQ(loader.getTileDatasInBatches({}), 0);
  loader.clear();
  EXPECT_EQ(loader.cache().size(), 0u);
}

}  // namespace
}  // namespace lane
