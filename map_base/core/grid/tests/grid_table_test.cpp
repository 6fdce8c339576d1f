#include "map_base/core/grid/grid_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_source.h"
#include "render/framework/framework.h"
#include "render/framework/framework_services.h"

namespace {

using gridtest::TestGrid;
using maco::GridTable;
using vitrel::SmartPtr;

constexpr int64_t kT = 5000000;        // frame time at which the grids are stamped
constexpr int32_t kLifetimeMs = 1000;  // default grid lifetime
constexpr int64_t kExpired = kT + kLifetimeMs + 1;
constexpr int64_t kNotYet = kT + kLifetimeMs;

// A running framework whose frame time the test sets, with its reclaim list
// as the tables' release target and a source that creates the grids.
class GridTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fw_.Init());
    SetNow(kT);
    source_ = vitrel::MakeSmart<gridtest::TestSource>(&fw_, nullptr, 0);
  }

  void SetNow(int64_t ms) { fw_.GetFrameRecord().logic_begin_ms = ms; }
  vitrel::ReclaimList* Target() { return fw_.GetReclaimList(); }

  // A grid stamped at `stamp`; the caller's handle is the creator's reference.
  SmartPtr<TestGrid> MakeGrid(uint64_t key, int64_t stamp = kT) {
    SmartPtr<TestGrid> grid = vitrel::MakeSmart<TestGrid>(source_.Get(), key);
    grid->SetTime(stamp);
    return grid;
  }

  // Adds a new grid and hands it to the table (the creation reference goes),
  // the way sources do.
  void AddOwned(GridTable* table, uint64_t key, int64_t stamp = kT) {
    SmartPtr<TestGrid> grid = MakeGrid(key, stamp);
    ASSERT_TRUE(table->Add(grid.Get()));
  }

  static bool Has(GridTable* table, uint64_t key) { return table->Find(key) != nullptr; }

  vitrel::Framework fw_;
  SmartPtr<maco::TileSource> source_;
};

TEST_F(GridTableTest, AddKeepsTheFirstGridOfAKey) {
  GridTable table(Target(), false, false);
  SmartPtr<TestGrid> first = MakeGrid(7);
  SmartPtr<TestGrid> second = MakeGrid(7);
  EXPECT_TRUE(table.Add(first.Get()));
  EXPECT_FALSE(table.Add(first.Get()));
  EXPECT_FALSE(table.Add(second.Get()));
  EXPECT_FALSE(table.Add(nullptr));
  EXPECT_EQ(table.Count(), 1u);
  EXPECT_EQ(table.Find(7).Get(), first.Get());
  EXPECT_EQ(table.Find(8), nullptr);
  // The table's reference is the only one beside ours; the refused grid kept none.
  EXPECT_EQ(first->GetRefCount(), vitrel::kRefCountBias + 1);
  EXPECT_EQ(second->GetRefCount(), vitrel::kRefCountBias);
}

// Capacity 2 with eviction on add: adding a third grid removes the oldest
// expired one, and only one.
TEST_F(GridTableTest, EvictOnAddRemovesTheOldestExpiredGridOnly) {
  struct Case {
    const char* name;
    int64_t stamp_a;  // oldest
    int64_t stamp_b;
    bool a_stays;
    bool b_stays;
  };
  const Case cases[] = {
      {"both expired: the oldest goes", kT, kT, false, true},
      {"only the newer expired: it goes", kT + 10, kT, true, false},
      {"none expired: all stay", kT + 10, kT + 10, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetNow(kT);
    GridTable table(Target(), 2, false, true);
    AddOwned(&table, 1, c.stamp_a);
    AddOwned(&table, 2, c.stamp_b);
    SetNow(kT + 10 + kLifetimeMs);  // kT stamps are expired, kT + 10 stamps are not
    AddOwned(&table, 3, kT + 10 + kLifetimeMs);
    EXPECT_EQ(Has(&table, 1), c.a_stays);
    EXPECT_EQ(Has(&table, 2), c.b_stays);
    EXPECT_TRUE(Has(&table, 3));
  }
}

TEST_F(GridTableTest, FindMakesAGridTheNewest) {
  GridTable table(Target(), 2, false, true);
  AddOwned(&table, 1);
  AddOwned(&table, 2);
  EXPECT_TRUE(Has(&table, 1));  // 2 is the oldest now
  SetNow(kExpired);
  AddOwned(&table, 3, kExpired);
  EXPECT_TRUE(Has(&table, 1));
  EXPECT_FALSE(Has(&table, 2));
}

TEST_F(GridTableTest, WithoutEvictionOnAddTheTableGrowsPastItsCapacity) {
  GridTable table(Target(), 2, false, false);
  SetNow(kExpired);
  for (uint64_t key = 1; key <= 4; ++key) AddOwned(&table, key);
  EXPECT_EQ(table.Count(), 4u);
}

TEST_F(GridTableTest, GridsExpireOneMillisecondPastTheirLifetime) {
  GridTable table(Target(), false, false);
  AddOwned(&table, 1);
  SetNow(kNotYet);
  table.EvictExpired(nullptr);
  EXPECT_EQ(table.Count(), 1u);
  SetNow(kExpired);
  table.EvictExpired(nullptr);
  EXPECT_EQ(table.Count(), 0u);
}

TEST_F(GridTableTest, ASecondHolderBlocksExpiry) {
  GridTable table(Target(), false, false);
  AddOwned(&table, 1);
  AddOwned(&table, 2);
  SetNow(kT + 100 * kLifetimeMs);
  {
    SmartPtr<vitrel::ResourceNode> holder = table.Find(1);
    // The second grid's resource is held by someone else (a pending task).
    SmartPtr<vitrel::ResourceNode> grid2 = table.Find(2);
    static_cast<TestGrid*>(grid2.Get())->Touch();  // creates the resource
    grid2->SetTime(kT);
    SmartPtr<vitrel::GraphicsResource> task_hold = grid2->GetResource();
    grid2 = nullptr;
    table.EvictExpired(nullptr);
    EXPECT_TRUE(Has(&table, 1));
    EXPECT_TRUE(Has(&table, 2));
  }
  // Finding refreshed nothing of the grids' own stamps; with the holders gone
  // both may go.
  table.EvictExpired(nullptr);
  EXPECT_EQ(table.Count(), 0u);
}

TEST_F(GridTableTest, AFrameFilterThatSaysNoKeepsEverything) {
  GridTable table(Target(), false, false);
  AddOwned(&table, 1);
  const int64_t stamped = table.GetTimeStamp();
  int calls = 0;
  table.SetFrameFilter([&calls](GridTable*, vitrel::VisitorParameter*) {
    ++calls;
    return false;
  });
  SetNow(kExpired);
  table.EvictExpired(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(table.GetTimeStamp(), stamped);
  EXPECT_EQ(table.Count(), 1u);
}

TEST_F(GridTableTest, LeavingGridsAreQueuedForReleaseOnce) {
  GridTable first(Target(), false, false);
  GridTable second(Target(), false, false);
  SmartPtr<TestGrid> grid = MakeGrid(1);
  ASSERT_TRUE(first.Add(grid.Get()));
  ASSERT_TRUE(second.Add(grid.Get()));
  EXPECT_TRUE(first.Remove(1));
  EXPECT_FALSE(first.Remove(1));
  second.Clear();
  EXPECT_EQ(second.Count(), 0u);
  EXPECT_TRUE(grid->IsQueued());
  // Ours and the reclaim list's: the list took one reference, the tables none.
  EXPECT_EQ(grid->GetRefCount(), vitrel::kRefCountBias + 1);
  grid = nullptr;
  Target()->ReclaimAll();
  EXPECT_TRUE(Target()->Empty());
}

TEST_F(GridTableTest, GridsLeaveTheirTableOnDestructionAndRemoval) {
  SmartPtr<TestGrid> kept = MakeGrid(1);
  SmartPtr<TestGrid> removed = MakeGrid(2);
  {
    GridTable table(nullptr, false, false);
    ASSERT_TRUE(table.Add(kept.Get()));
    ASSERT_TRUE(table.Add(removed.Get()));
    EXPECT_TRUE(table.Remove(2));
    EXPECT_EQ(removed->GetRefCount(), vitrel::kRefCountBias);
  }
  EXPECT_EQ(kept->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_FALSE(kept->IsQueued());
}

TEST_F(GridTableTest, ATableWithoutTargetStampsWithItsClock) {
  GridTable table(nullptr, 2, true, true);
  int64_t now = kT;
  table.SetClock([&now] { return now; });
  AddOwned(&table, 1);
  EXPECT_EQ(table.GetTimeStamp(), kT);
  AddOwned(&table, 2);
  now = kExpired;
  EXPECT_TRUE(Has(&table, 2));
  EXPECT_EQ(table.GetTimeStamp(), kExpired);
  AddOwned(&table, 3, kExpired);
  EXPECT_FALSE(Has(&table, 1));
  EXPECT_EQ(table.Count(), 2u);
  // Back to the wall clock.
  table.SetClock(nullptr);
  table.Touch();
  EXPECT_GT(table.GetTimeStamp(), kExpired);
}

// A source that someone else keeps outlives its framework's Uninit: its
// grid table goes on working on its clock, the grids that leave it after the
// teardown are released by the table itself, and what the reclaim list held
// went with the teardown.
TEST(GridTableUninitTest, ASourceOutlivingItsFrameworksUninitKeepsAWorkingTable) {
  auto fw = std::make_unique<vitrel::Framework>();
  ASSERT_TRUE(fw->Init());
  fw->Start();
  fw->GetFrameRecord().logic_begin_ms = kT;
  SmartPtr<maco::TileSource> source = vitrel::MakeSmart<gridtest::TestSource>(fw.get(), nullptr, 0);
  GridTable* table = source->GetGridTable(0);
  ASSERT_NE(table, nullptr);
  auto make = [&source](uint64_t key) {
    SmartPtr<TestGrid> grid = vitrel::MakeSmart<TestGrid>(source.Get(), key);
    grid->SetTime(kT);
    return grid;
  };
  SmartPtr<TestGrid> kept = make(1);
  SmartPtr<TestGrid> queued = make(2);
  SmartPtr<TestGrid> late = make(3);
  ASSERT_TRUE(table->Add(kept.Get()));
  ASSERT_TRUE(table->Add(queued.Get()));
  ASSERT_TRUE(table->Remove(2));
  ASSERT_EQ(queued->GetRefCount(), vitrel::kRefCountBias + 1);  // ours and the reclaim list's

  fw->Stop();
  fw->Uninit();
  EXPECT_EQ(queued->GetRefCount(), vitrel::kRefCountBias);

  int64_t now = 777;
  table->SetClock([&now] { return now; });
  table->Touch();
  EXPECT_EQ(table->GetTimeStamp(), 777);
  EXPECT_TRUE(table->Add(late.Get()));
  EXPECT_EQ(table->Find(1).Get(), kept.Get());
  EXPECT_TRUE(table->Remove(3));
  EXPECT_FALSE(late->IsQueued());
  EXPECT_EQ(late->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_TRUE(source->OnFrame(nullptr));
  source->ResetGrids();
  EXPECT_EQ(table->Count(), 0u);
  EXPECT_EQ(kept->GetRefCount(), vitrel::kRefCountBias);
  // The source goes with a grid still in its table, then the framework.
  ASSERT_TRUE(table->Add(kept.Get()));
  source = nullptr;
  EXPECT_EQ(kept->GetRefCount(), vitrel::kRefCountBias);
  fw.reset();
}

}  // namespace

namespace {

TEST_F(GridTableTest, RemoveIfTakesTheMatchingGridsOnly) {
  GridTable table(Target(), true, false);
  for (uint64_t key : {1, 2, 3, 4, 5}) AddOwned(&table, key);
  EXPECT_EQ(0u, table.RemoveIf(nullptr));
  EXPECT_EQ(2u, table.RemoveIf([](vitrel::ResourceNode* grid) { return grid->GetGuid() % 2 == 0; }));
  EXPECT_EQ(3u, table.Count());
  EXPECT_TRUE(Has(&table, 1));
  EXPECT_FALSE(Has(&table, 2));
  EXPECT_FALSE(Has(&table, 4));
  EXPECT_EQ(0u, table.RemoveIf([](vitrel::ResourceNode*) { return false; }));
  EXPECT_EQ(3u, table.RemoveIf([](vitrel::ResourceNode*) { return true; }));
  EXPECT_EQ(0u, table.Count());
}

TEST_F(GridTableTest, FindIfAnswersAMatchingGridAndChangesNothing) {
  GridTable table(Target(), true, false);
  for (uint64_t key : {1, 2, 3}) AddOwned(&table, key);
  EXPECT_EQ(nullptr, table.FindIf(nullptr).Get());
  EXPECT_EQ(nullptr, table.FindIf([](vitrel::ResourceNode* grid) { return grid->GetGuid() > 3; }).Get());
  vitrel::SmartPtr<vitrel::ResourceNode> found =
      table.FindIf([](vitrel::ResourceNode* grid) { return grid->GetGuid() == 2; });
  ASSERT_NE(nullptr, found.Get());
  EXPECT_EQ(2u, found->GetGuid());
  EXPECT_EQ(3u, table.Count());
  EXPECT_TRUE(Has(&table, 2));
}

}  // namespace

// The grid keys of these tests carry a data type, which the keep rules get.
constexpr int32_t kCachedType = 19;
uint64_t CachedKey(uint64_t n) { return (uint64_t{kCachedType} << qtk::kGridKeyDataTypeShift) | n; }

// A table bound to a tile cache parks expired grids while it holds no more
// than the cache's capacity, and past it drops the oldest expired first;
// grids that have not expired stay whatever the count. Without a capacity
// (0, the cache not sized yet) or without a cache every expired grid goes
// at once, as before.
TEST_F(GridTableTest, ATileCacheParksExpiredGridsUpToItsCapacity) {
  struct Case {
    const char* name;
    bool bound;
    int32_t capacity;
    std::vector<uint64_t> left;  // of keys 1..5 (expired) and 6 (current)
  };
  const Case cases[] = {
      {"capacity 3", true, 3, {4, 5, 6}}, {"capacity 10", true, 10, {1, 2, 3, 4, 5, 6}},
      {"capacity 1", true, 1, {6}},       {"capacity 0", true, 0, {6}},
      {"no cache", false, 3, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetNow(kT);
    GridTable table(Target(), false, false);
    auto cache = vitrel::MakeSmart<maco::TileCache>(&fw_);
    cache->SetCapacity(c.capacity);
    if (c.bound) table.SetTileCache(cache);
    for (uint64_t key = 1; key <= 5; ++key) AddOwned(&table, CachedKey(key));
    SetNow(kExpired);
    AddOwned(&table, CachedKey(6), kExpired);
    table.EvictExpired(nullptr);
    std::vector<uint64_t> left;
    for (uint64_t key = 1; key <= 6; ++key) {
      if (Has(&table, CachedKey(key))) left.push_back(key);
    }
    EXPECT_EQ(c.left, left);
  }
}

// Past the capacity the cache's rules decide for each expired grid, oldest
// first: they see how often the view used the grid (its add and every
// look-up), the capacity as the limit, the time of its last use and the
// key's data type. The grids they keep go last: only while the table is
// still over the capacity without the others, oldest first.
TEST_F(GridTableTest, KeepRulesOfTheCacheDecidePastItsCapacity) {
  struct Seen {
    int32_t used;
    uint32_t limit;
    int64_t last_use;
  };
  std::vector<Seen> seen;
  std::vector<int32_t> types;
  auto cache = vitrel::MakeSmart<maco::TileCache>(&fw_);
  cache->SetCapacity(1);
  cache->AddKeepRule(kCachedType, [&seen](const maco::TileCacheEntry* entry, vitrel::Framework* framework) {
    EXPECT_NE(nullptr, framework);
    seen.push_back({entry->usedCount, entry->limit, entry->lastUseTime});
    return entry->usedCount >= 3;
  });
  cache->AddKeepRule(7, [&types](const maco::TileCacheEntry*, vitrel::Framework*) {
    types.push_back(7);
    return true;
  });

  GridTable table(Target(), false, false);
  table.SetTileCache(cache);
  for (uint64_t key = 1; key <= 3; ++key) AddOwned(&table, CachedKey(key));
  // Oldest first afterwards: 1 (used 3 times, last at kT + 20), 2, 3 (twice).
  SetNow(kT + 10);
  EXPECT_TRUE(Has(&table, CachedKey(1)));
  SetNow(kT + 20);
  EXPECT_TRUE(Has(&table, CachedKey(1)));
  EXPECT_TRUE(Has(&table, CachedKey(2)));
  EXPECT_TRUE(Has(&table, CachedKey(3)));
  SetNow(kExpired + 20);
  table.EvictExpired(nullptr);
  EXPECT_TRUE(Has(&table, CachedKey(1)));
  EXPECT_FALSE(Has(&table, CachedKey(2)));
  EXPECT_FALSE(Has(&table, CachedKey(3)));
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(3, seen[0].used);
  EXPECT_EQ(1u, seen[0].limit);
  EXPECT_EQ(kT + 20, seen[0].last_use);
  EXPECT_EQ(2, seen[1].used);
  EXPECT_EQ(2, seen[2].used);
  EXPECT_TRUE(types.empty());  // no grid of data type 7

  // A rule that keeps everything keeps the newest grids up to the capacity.
  GridTable bounded(Target(), false, false);
  auto keepAll = vitrel::MakeSmart<maco::TileCache>(&fw_);
  keepAll->SetCapacity(2);
  keepAll->AddKeepRule(maco::kKeepRuleAnyType, [](const maco::TileCacheEntry*, vitrel::Framework*) { return true; });
  bounded.SetTileCache(keepAll);
  SetNow(kT);
  for (uint64_t key = 1; key <= 4; ++key) AddOwned(&bounded, CachedKey(key));
  SetNow(kExpired);
  bounded.EvictExpired(nullptr);
  EXPECT_EQ(2u, bounded.Count());
  EXPECT_TRUE(Has(&bounded, CachedKey(3)));
  EXPECT_TRUE(Has(&bounded, CachedKey(4)));
}

// Two maps: each source's table trims by its own plugin's cache, and a
// source binds a table it is given later to the same cache.
TEST_F(GridTableTest, EachSourceTrimsByItsOwnCache) {
  vitrel::Framework other;
  ASSERT_TRUE(other.Init());
  other.GetFrameRecord().logic_begin_ms = kT;
  auto otherSource = vitrel::MakeSmart<gridtest::TestSource>(&other, nullptr, kCachedType);
  auto mine = vitrel::MakeSmart<maco::TileCache>(&fw_);
  auto theirs = vitrel::MakeSmart<maco::TileCache>(&other);
  mine->SetCapacity(4);
  theirs->SetCapacity(1);
  source_->SetTileCache(mine);
  otherSource->SetTileCache(theirs);
  EXPECT_EQ(mine.Get(), source_->GetGridTable(0)->GetTileCache());
  EXPECT_EQ(theirs.Get(), otherSource->GetGridTable(0)->GetTileCache());
  ASSERT_TRUE(otherSource->Initialize(otherSource->GetScene()));  // a new table
  EXPECT_EQ(theirs.Get(), otherSource->GetGridTable(0)->GetTileCache());

  for (uint64_t key = 1; key <= 4; ++key) {
    AddOwned(source_->GetGridTable(0), CachedKey(key));
    AddOwned(otherSource->GetGridTable(0), CachedKey(key));
  }
  SetNow(kExpired);
  other.GetFrameRecord().logic_begin_ms = kExpired;
  source_->OnFrame(nullptr);
  otherSource->OnFrame(nullptr);
  EXPECT_EQ(4u, source_->GetGridTable(0)->Count());
  EXPECT_EQ(1u, otherSource->GetGridTable(0)->Count());
}
