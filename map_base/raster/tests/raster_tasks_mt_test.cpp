// Raster expand tasks on several workers at once, each over its own tile,
// while the logic thread watches the resources' states and then creates
// nothing but reads what the workers left: the pixel format, the tile data
// and the re-saved blobs in the shared store (ThreadSanitizer: label tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/data_access/data_service_links.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/raster/raster_constants.h"
#include "map_base/raster/raster_resource.h"
#include "map_base/raster/raster_tasks.h"
#include "map_base/raster/raster_tile_format.h"
#include "map_base/raster/tests/raster_test_support.h"
#include "platform/tests/wait_until.h"
#include "qtk/codec/etc_helper.h"
#include "render/framework/resource_state.h"

namespace {

// Number of tiles, and also of threads, since each worker gets one task.
constexpr int kTiles = 6;

// A store that several workers write to.
class LockedStore : public maco::MapDataManagerLink {
 public:
  bool setMapRequestConfig(const veld::sd::SDRequestConfig&) override { return true; }
  uint32_t getGlobalGeoVersion(veld::sd::SDDataType, uint32_t, uint32_t) override { return 0; }
  void setMapDBMgrObserver(int32_t, veld::mapdata::IMAPDBMgrObserver*) override {}
  void requestGlobalGeoVersion(const std::string&, const std::string&, int32_t) override {}
  // Reports that nothing is stored, so no tile can come from this store; only saves have an
  // effect.
  bool getMapDataBlobs(const veld::mapdata::MapDataReadParam&, std::vector<veld::mapdata::MapDataBlob>*) override {
    return false;
  }
  void releaseMapDataBlobs(std::vector<veld::mapdata::MapDataBlob>*) override {}
  uint64_t downloadMapData(int32_t, const std::string&, veld::mapdata::MapDataRequestListener&) override { return 0; }
  uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam&,
                          veld::mapdata::MapDataRequestListener&) override {
    return 0;
  }
  // Called from several workers at once, so the append is made under the lock. The bytes are
  // copied, which lets the test check them after the tasks and their buffers are gone.
  int32_t saveMapData(veld::sd::SDDataType, uint64_t key, uint32_t, const uint8_t* data, uint32_t size) override {
    std::lock_guard<std::mutex> guard(mutex);
    saved.push_back({key, std::vector<uint8_t>(data, data + size)});
    return 1;
  }
  std::mutex mutex;
  // Guarded by mutex. The order is that in which the workers happen to finish, not that of the
  // tiles.
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> saved;
};

// Offers the locked store as the only service and null for the others, so a save made through the
// data access ends up in `store`.
class StoreLinks : public maco::DataServiceLinks {
 public:
  veld::PathManagerImp* getPathManager() override { return nullptr; }
  veld::DataVersionManagerImp* getVersionTable() override { return nullptr; }
  maco::SDDataManagerLink* getSDDataManager() override { return nullptr; }
  maco::MapDataManagerLink* getMapDataManager() override { return &store; }
  fsdata::IRuntimeCacheLoader* getRuntimeCacheLoader() override { return nullptr; }
  LockedStore store;
};

TEST(RasterTasksMtTest, ExpandTasksOnWorkersHandTheirTilesOver) {
  // Declared before the data access, which is given its address, and so destroyed after it.
  StoreLinks links;
  auto access = vitrel::MakeSmart<DataAccessMgr>(&links);
  std::vector<vitrel::SmartPtr<raster_test::HeldTextureGrid>> grids;
  std::vector<vitrel::SmartPtr<maco::CZvTextureResource>> resources;
  std::vector<vitrel::SmartPtr<maco::RasterTileExpandTask>> tasks;
  for (int i = 0; i < kTiles; ++i) {
    auto grid = vitrel::MakeSmart<raster_test::HeldTextureGrid>(nullptr);
    grid->SetGuid(raster_test::Key(14, i, 3));
    vitrel::SmartPtr<vitrel::GraphicsResource> made = grid->CreateResource();
    vitrel::SmartPtr<maco::CZvTextureResource> resource(dynamic_cast<maco::CZvTextureResource*>(made.Get()));
    ASSERT_NE(resource, nullptr);
    // Even tiles have three channels and odd ones four, so both ETC2 formats are made side by
    // side.
    const int channels = i % 2 == 0 ? 3 : 4;
    vitrel::SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(maco::kRasterTileDataType);
    record->SetNoData(false);
    const std::vector<uint8_t> stored = raster_test::Stored(raster_test::EncodePng(
        raster_test::CityTilePixels(256, channels, static_cast<uint32_t>(i)), 256, 256, channels));
    record->SetData(stored.data(), static_cast<int32_t>(stored.size()));
    record->OnDataSet();
    resource->SetState(vitrel::kTileExpansionEntrusted);
    auto task = vitrel::SmartPtr<maco::RasterTileExpandTask>::Adopt(
        new maco::RasterTileExpandTask(nullptr, maco::kRasterTileDataType, true));
    // Connects the task with the store above, so that the re-saved blob can be written there.
    task->SetDataAccess(access.Get());
    ASSERT_TRUE(task->SetResource(resource.Get(), grid.Get()));
    task->SetTileData(record.Get());
    grids.push_back(grid);
    resources.push_back(resource);
    tasks.push_back(task);
  }
  std::vector<std::thread> workers;
  for (int i = 0; i < kTiles; ++i) {
    // Each thread keeps its own reference to its task. Once the list below is cleared these are
    // the test's only ones, so it is the worker that lets go of the task.
    workers.emplace_back([task = tasks[i]] { task->Run(); });
  }
  tasks.clear();
  // The logic thread watches the states while the workers run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool all_expanded = false;
  engine_test::Backoff backoff;
  while (!all_expanded && std::chrono::steady_clock::now() < deadline) {
    // Starts each round as true, and a single resource in another state turns it to false.
    all_expanded = true;
    for (const auto& resource : resources) all_expanded = all_expanded && resource->GetState() == vitrel::kTileExpanded;
    if (!all_expanded) backoff.Pause();
  }
  // Joined before the assertion, because leaving the test with a joinable std::thread would end
  // the whole process.
  for (std::thread& worker : workers) worker.join();
  ASSERT_TRUE(all_expanded);
  for (int i = 0; i < kTiles; ++i) {
    const int32_t format = resources[i]->GetPixelFormat();
    EXPECT_EQ(format, i % 2 == 0 ? vitrel::kPixelFormatETC2RGB8 : vitrel::kPixelFormatETC2RGBA8) << i;
    // The size is that of the bare texture data, without the 8 header bytes or the CRC word.
    EXPECT_EQ(static_cast<uint32_t>(resources[i]->GetTileData()->GetDataSize()), maco::RasterTextureBytes(format));
  }
  // The workers have ended by now; the lock keeps to the rule that `saved` is read and written
  // under it.
  std::lock_guard<std::mutex> guard(links.store.mutex);
  // Exactly one blob per tile. They are checked without regard to their tile, since their order is
  // not fixed.
  ASSERT_EQ(links.store.saved.size(), static_cast<size_t>(kTiles));
  for (const auto& saved : links.store.saved) {
    EXPECT_TRUE(maco::CheckResavedRasterBlob(saved.second.data(), static_cast<uint32_t>(saved.second.size())));
  }
}

}  // namespace
