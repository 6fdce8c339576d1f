// The lane tile data cache across tasks: threads take and drop references
// while they build tiles through the pool and share the results; the
// cache and its pool go only with the last reference.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "map_data/tile/tile_data.h"
#include "map_lane/data/lane_memory_pool.h"
#include "map_lane/data/lane_tile_data_cache.h"
#include "map_lane/data/tests/lane_blob_answers.h"

namespace lane {
namespace {

class EmptyBlobs : public veld::lnds::ILndsDBManager {
 public:
  bool getLndsTileBlobData(const std::vector<uint32_t>& tileIds,
                           std::vector<veld::lnds::LndsTileBlobData>& datas) override {
    for (uint32_t id : tileIds) {
      datas.push_back(lane_test::EmptySectionsBlob(id, 0));
    }
    return true;
  }
  void releaseLndsTileBlobDatas(std::vector<veld::lnds::LndsTileBlobData>& datas) override {
    lane_test::ReleaseBlobs(datas);
  }
};

TEST(LaneTileDataCacheMt, ReferencesAcrossTasks) {
  constexpr int kThreads = 10;
  constexpr int kRounds = 20;
  EmptyBlobs manager;
  std::atomic<int> built{0};
  std::vector<std::thread> tasks;
  LaneTileDataCache::createInstance();  // held across the tasks
  for (int t = 0; t < kThreads; ++t) {
    tasks.emplace_back([t, &manager, &built] {
      for (int round = 0; round < kRounds; ++round) {
        LaneTileDataCache::createInstance();
        LaneTileDataResults results;
        LaneTileDataCache::requestAndWrite({static_cast<uint32_t>(t * 100 + round)}, manager, results);
        for (auto& [id, result] : results) {
          if (!result.data.empty() && result.data.tileId() == id) built.fetch_add(1);
        }
        results.clear();
        LaneTileDataCache::releaseInstance();
      }
    });
  }
  for (std::thread& task : tasks) task.join();
  EXPECT_EQ(built.load(), kThreads * kRounds);
  EXPECT_EQ(LaneTileDataCache::referenceCount(), 1u);
  LaneTileDataCache::releaseInstance();
  EXPECT_EQ(LanePoolManager::instance(), nullptr);
}

}  // namespace
}  // namespace lane
