// The road scene's data-update operation drops the grids of an updated tile
// that are under way, in the main and the traffic key groups.
#include <gtest/gtest.h>

#include <memory>

#include "map_base/core/grid/grid_table.h"
#include "map_base/roads/road/road_grid.h"
#include "map_base/roads/road/road_layer_ids.h"
#include "map_base/roads/road/road_scene.h"
#include "map_base/roads/road/road_source.h"
#include "qtk/grid_key.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"

namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

uint64_t Key(uint64_t data_type, uint64_t style_level, uint64_t x) {
  return (data_type << qtk::kGridKeyDataTypeShift) | (style_level << qtk::kGridKeyStyleLevelShift) |
         (uint64_t{14} << qtk::kGridKeyLevelShift) | x;
}

TEST(RoadSceneDataUpdateTest, DropsTheUpdatedTileUnderWayInBothKeyGroups) {
  vitrel::Framework framework;
  framework.Init();
  framework.GetStateMachine()->SetupEntries();
  SmartPtr<maco::RoadScene> scene = MakeSmart<maco::RoadScene>();
  SmartPtr<maco::RoadSource> source = MakeSmart<maco::RoadSource>();
  scene->SetSource(source.Get());
  scene->Initialize(&framework);
  source->Initialize(scene.Get());

  auto add = [&](maco::GridTable* table, uint64_t key, int32_t state) {
    SmartPtr<RoadGrid> grid = MakeSmart<RoadGrid>(source.Get());
    grid->SetGuid(key);
    grid->Touch();
    ASSERT_NE(nullptr, grid->GetCurrentResource());
    grid->GetCurrentResource()->SetState(state);
    ASSERT_TRUE(table->Add(grid.Get()));
  };
  maco::GridTable* main = scene->MainKeyGroup();
  maco::GridTable* traffic = scene->TrafficKeyGroup();
  add(main, Key(2, 15, 7), vitrel::kTileExpansionEntrusted);  // the tile, under way: dropped
  add(main, Key(2, 15, 8), vitrel::kTileExpansionEntrusted);  // another tile: stays
  add(main, Key(2, 16, 9), vitrel::kTileComplete);            // complete: stays
  add(traffic, Key(5, 14, 7), vitrel::kTileRequested);        // its traffic tile: dropped
  add(traffic, Key(5, 14, 9), vitrel::kTileRequested);

  uint64_t updated = Key(2, 0, 7);
  scene->UpdateState(maco::kRoadOpDataUpdate, &updated);
  EXPECT_EQ(nullptr, main->Find(Key(2, 15, 7)).Get());
  EXPECT_NE(nullptr, main->Find(Key(2, 15, 8)).Get());
  EXPECT_NE(nullptr, main->Find(Key(2, 16, 9)).Get());
  EXPECT_EQ(nullptr, traffic->Find(Key(5, 14, 7)).Get());
  EXPECT_NE(nullptr, traffic->Find(Key(5, 14, 9)).Get());

  // A complete tile stays; another data type touches nothing.
  updated = Key(2, 0, 9);
  scene->UpdateState(maco::kRoadOpDataUpdate, &updated);
  EXPECT_NE(nullptr, main->Find(Key(2, 16, 9)).Get());
  updated = Key(1, 0, 8);
  scene->UpdateState(maco::kRoadOpDataUpdate, &updated);
  EXPECT_NE(nullptr, main->Find(Key(2, 15, 8)).Get());
  // The traffic type drops from the traffic group only.
  updated = Key(5, 0, 9);
  scene->UpdateState(maco::kRoadOpDataUpdate, &updated);
  EXPECT_EQ(nullptr, traffic->Find(Key(5, 14, 9)).Get());
  EXPECT_EQ(2u, main->Count());
}

}  // namespace
