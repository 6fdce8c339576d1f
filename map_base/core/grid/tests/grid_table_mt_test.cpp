#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_source.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"

namespace {

using gridtest::TestGrid;
using vitrel::SmartPtr;

constexpr int64_t kT = 9000000;
constexpr int32_t kLifetimeMs = 1000;
constexpr uint64_t kKeysPerThread = 400;
constexpr uint32_t kCapacity = 64;

// A table that asks for its mutex is used from two threads at once: each
// adds its own keys (evicting expired grids while over capacity) and looks up
// the other's. Every grid is either still in the table or was released once.
TEST(GridTableMtTest, ASharedTableWithItsMutexStaysConsistent) {
  vitrel::Framework fw;
  ASSERT_TRUE(fw.Init());
  SmartPtr<maco::TileSource> source = vitrel::MakeSmart<gridtest::TestSource>(&fw, nullptr, 0);
  std::atomic<int64_t> now{kT + kLifetimeMs + 1};
  maco::GridTable table(nullptr, kCapacity, true, true);
  table.SetClock([&now] { return now.load(); });

  auto work = [&](uint64_t first, uint64_t other_first) {
    for (uint64_t i = 0; i < kKeysPerThread; ++i) {
      SmartPtr<TestGrid> grid = vitrel::MakeSmart<TestGrid>(source.Get(), first + i);
      grid->SetTime(kT);  // expired at the table's time
      EXPECT_TRUE(table.Add(grid.Get()));
      grid = nullptr;
      SmartPtr<vitrel::ResourceNode> other = table.Find(other_first + i);
      if (other) {
        EXPECT_EQ(other->GetGuid(), other_first + i);
      }
      if (i % 16 == 0) table.EvictExpired(nullptr);
    }
  };
  std::thread a(work, 0, kKeysPerThread);
  std::thread b(work, kKeysPerThread, 0);
  a.join();
  b.join();

  EXPECT_LE(table.Count(), static_cast<size_t>(kCapacity) + 1);
  table.EvictExpired(nullptr);
  EXPECT_EQ(table.Count(), 0u);
}

// The state word crosses threads: a pool thread finishes the expansion
// (state 7) while the logic thread keeps updating the grid, which commits the
// resource exactly once.
TEST(GridTableMtTest, AnExpandedResourceIsCommittedOnceByTheLogicThread) {
  vitrel::Framework fw;
  ASSERT_TRUE(fw.Init());
  SmartPtr<maco::TileSource> source = vitrel::MakeSmart<gridtest::TestSource>(&fw, nullptr, 0);
  SmartPtr<TestGrid> grid = vitrel::MakeSmart<TestGrid>(source.Get(), 1);
  grid->Touch();
  SmartPtr<vitrel::GraphicsResource> resource = grid->GetResource();
  resource->SetState(vitrel::kTileHeldByExpansion);
  const int32_t refs_before = resource->GetRefCount();

  std::thread pool([resource] { resource->SetState(vitrel::kTileExpanded); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (resource->GetState() != vitrel::kTileQueuedForCreation && std::chrono::steady_clock::now() < deadline) {
    grid->Update(nullptr);
    std::this_thread::yield();
  }
  pool.join();
  grid->Update(nullptr);
  EXPECT_EQ(resource->GetState(), vitrel::kTileQueuedForCreation);
  // The queue holds one reference beside the pool's copy, which is gone.
  EXPECT_EQ(resource->GetRefCount(), refs_before + 1);
}

}  // namespace
