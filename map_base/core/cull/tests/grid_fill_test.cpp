/*
 * Checks how one call of FindOrCreateGrids turns a group of bare keys into grids held by a
 * GridTable: the full key adds data type and style level, grids already in the table are reused,
 * and the return value counts the new ones. The fixture supplies the table and a creator that logs
 * the types asked for and can refuse. Results land in grids_, which a test clears before it counts
 * again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/keys/grid_key.h"

namespace {

using maco::GridKey;
using vitrel::ResourceNode;
using vitrel::SmartPtr;

class GridFillTest : public ::testing::Test {
 protected:
  GridFillTest() : table_(nullptr, false, false) {
    // The clock reads 5000, a time that no test passes in, so a grid stamped from the clock
    // instead of the time argument would fail the GetTime checks.
    table_.SetClock([] { return int64_t{5000}; });
    create_ = [this](uint32_t dataType) -> SmartPtr<ResourceNode> {
      // The type is noted before the refusal, so refused requests are logged too.
      types_.push_back(dataType);
      if (refuse_) return nullptr;
      return vitrel::MakeSmart<gridtest::TestGrid>(nullptr, ResourceNode::kNoGuid);
    };
  }

  maco::GridTable table_;
  maco::GridCreator create_;
  std::vector<uint32_t> types_;
  bool refuse_ = false;
  std::vector<SmartPtr<ResourceNode>> grids_;
};

TEST_F(GridFillTest, WorldCopiesShareOneDataGrid) {
  // Column -1 and column 2^3 - 1 of level 3 name the same tile.
  const maco::KeyGroup keys = {maco::MakeGridKey(3, -1, 5), maco::MakeGridKey(3, 7, 5), maco::MakeGridKey(3, 0, 5)};
  // Three keys give two grids: at level 3 column -1 wraps to -1 + 8 = 7, the column of the second
  // key.
  EXPECT_EQ(2u, maco::FindOrCreateGrids(table_, keys, maco::kMapDataRoad, 4, 1234, create_, grids_));
  ASSERT_EQ(2u, grids_.size());
  EXPECT_EQ(maco::MakeGridKeyEx(3, 7, 5, maco::kMapDataRoad, 4), grids_[0]->GetGuid());
  EXPECT_EQ(maco::MakeGridKeyEx(3, 0, 5, maco::kMapDataRoad, 4), grids_[1]->GetGuid());
  EXPECT_EQ(2u, table_.Count());
  EXPECT_EQ((std::vector<uint32_t>{maco::kMapDataRoad, maco::kMapDataRoad}), types_);
  for (const auto& g : grids_) {
    EXPECT_EQ(1234, g->GetTime());
    EXPECT_EQ(maco::kVisibleGridLifetimeMs, g->GetLifetime());
  }
}

TEST_F(GridFillTest, KnownGridsAreFoundAndKeptVisible) {
  const maco::KeyGroup keys = {maco::MakeGridKey(12, 100, 200), maco::MakeGridKey(12, 101, 200)};
  maco::FindOrCreateGrids(table_, keys, maco::kMapDataGeneric, 12, 1000, create_, grids_);
  const SmartPtr<ResourceNode> first = grids_[0];
  // Lowered by hand, so the check below passes only if the second call renews the lifetime of a
  // grid it finds.
  first->SetLifetime(1);
  grids_.clear();
  EXPECT_EQ(0u, maco::FindOrCreateGrids(table_, keys, maco::kMapDataGeneric, 12, 2000, create_, grids_));
  ASSERT_EQ(2u, grids_.size());
  EXPECT_EQ(first, grids_[0]);
  EXPECT_EQ(2000, first->GetTime());
  EXPECT_EQ(maco::kVisibleGridLifetimeMs, first->GetLifetime());
  // Another style level is another grid.
  grids_.clear();
  EXPECT_EQ(2u, maco::FindOrCreateGrids(table_, keys, maco::kMapDataGeneric, 13, 2000, create_, grids_));
  EXPECT_EQ(4u, table_.Count());
}

TEST_F(GridFillTest, KeysWithoutGridArePassedOver) {
  refuse_ = true;
  const maco::KeyGroup keys = {maco::MakeGridKey(12, 1, 2)};
  EXPECT_EQ(0u, maco::FindOrCreateGrids(table_, keys, maco::kMapDataGeneric, 12, 0, create_, grids_));
  EXPECT_TRUE(grids_.empty());
  EXPECT_EQ(0u, table_.Count());
  // An empty creator is accepted and simply makes nothing.
  EXPECT_EQ(0u, maco::FindOrCreateGrids(table_, keys, maco::kMapDataGeneric, 12, 0, nullptr, grids_));
}

}  // namespace
