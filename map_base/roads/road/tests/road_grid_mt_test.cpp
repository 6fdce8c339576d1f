// The load worker writes a road grid's version fields while the logic
// thread asks the grid whether it expired.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "map_base/core/load/load_task_constants.h"
#include "map_base/core/load/tile_load_task.h"
#include "map_base/roads/road/road_grid.h"
#include "map_base/roads/road/tests/road_test_support.h"
#include "render/framework/resource_state.h"

namespace {

using vitrel::SmartPtr;

constexpr int32_t kRounds = 2000;

TEST(RoadGridMtTest, WorkerWritesVersionFieldsWhileTheLogicThreadChecksExpiry) {
  roadtest::RoadView view;
  view.attributes->SetDataVersion(maco::kRoadDataType, 5);
  SmartPtr<RoadGrid> grid = view.MakeGrid(1, 1);
  CZvCommonGridResource* resource = grid->GetCurrentResource();
  resource->SetState(vitrel::kTileQueuedLocal);
  auto task = SmartPtr<maco::RoadTileLoadTask>::Adopt(
      new maco::RoadTileLoadTask(maco::kRoadDataType, view.Framework(), maco::kGeometryTypeRoad));
  task->AddResource(resource);

  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int32_t i = 0; i < kRounds; ++i) {
      // Records with the unchanged mark: the grid takes their versions and
      // rejects them, so nothing is entrusted.
      auto record = vitrel::MakeSmart<CZvCommonGridData>(maco::kRoadDataType);
      record->SetVersion(i % 2 == 0 ? 5 : 6);
      record->SetContentHash(static_cast<uint32_t>(i));
      record->SetNeedsOnlineData(true);
      record->SetVersionExempt(i % 3 == 0);
      task->SetStateAndCreateTask(record.Get(), resource);
    }
    done.store(true, std::memory_order_release);
  });
  while (!done.load(std::memory_order_acquire)) {
    (void)grid->IsDataExpired();
    (void)grid->GetContentHash();
    (void)grid->GetDataTime();
  }
  worker.join();
  // The last record (version 6, not exempt) decides.
  EXPECT_EQ(grid->GetDataVersion(), 6);
  EXPECT_TRUE(grid->IsDataExpired());
  EXPECT_EQ(resource->GetState(), vitrel::kTileConsumed);
}

}  // namespace
