// The fixture mall over a base-map building tile, frame by frame: the mall's
// collision pass registers the buildings its open floor covers with the
// building scene's collision filter, the filter's pass of the same frame
// hides exactly those, and they come back once the mall is hidden.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "map_base/buildings/batch/building_batch_model.h"
#include "map_base/buildings/batch/building_tile_batch_mesh.h"
#include "map_base/buildings/building_collision_filter.h"
#include "map_base/buildings/building_grid.h"
#include "map_base/buildings/building_plugin.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/buildings/building_source.h"
#include "map_base/buildings/tests/batch_mesh_test_support.h"
#include "map_base/buildings/tests/building_scene_fixture.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/indoor/tests/indoor_mall_scene_support.h"
#include "map_data/bmd/bmd_constants.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/parser_parameter.h"

namespace {

using vitrel::SmartPtr;

// The indoor scenes' registrations go to the building filter, as the view's
// render controller forwards them.
class GiveWayService : public maco::IndoorCollisionService {
 public:
  explicit GiveWayService(maco::BaseCollisionFilter* filter) : filter_(filter) {}
  void Prepare() override {}
  void AddBuildingIdList(uint64_t tile, const std::vector<uint64_t>& ids, uint32_t mask, int32_t) override {
    filter_->AddBuildingIdList(tile, ids, static_cast<maco::CollisionBuidingIdMask>(mask));
  }
  void RemoveBuildingIdList(uint64_t tile, const std::vector<uint64_t>& ids, uint32_t mask, int32_t) override {
    filter_->RemoveBuildingIdList(tile, ids, static_cast<maco::CollisionBuidingIdMask>(mask));
  }

 private:
  maco::BaseCollisionFilter* filter_;
};

class IndoorGiveWayFrameTest : public building_scene_test::BuildingSceneTest {};

TEST_F(IndoorGiveWayFrameTest, BuildingsUnderTheOpenMallAreHiddenWhileItShows) {
  SmartPtr<maco::BuildingGrid> grid = CompleteGrid();
  ASSERT_NE(grid, nullptr);
  std::vector<maco::BuildingBatchModel*> models = Models(grid.Get());
  ASSERT_GE(models.size(), 3u);
  maco::BuildingBatchModel* covered_a = models[0];
  maco::BuildingBatchModel* covered_b = models[1];
  std::vector<maco::BuildingBatchModel*> others;
  for (maco::BuildingBatchModel* model : models) {
    if (model->id_a != covered_a->id_a && model->id_a != covered_b->id_a) others.push_back(model);
  }
  ASSERT_FALSE(others.empty());

  maco::BuildingCollisionFilter filter(&framework_, [] { return int64_t{1000}; });
  GiveWayService service(&filter);
  indoor_mall::MallScene mall;
  mall.view.collisions = &service;
  mall.Frame();
  ASSERT_TRUE(mall.Load());
  // The mall stands over two buildings of the tile, on every floor.
  mall.building->ref_buildings = {{grid->GetKey(), {covered_a->id_a, covered_b->id_a}}};
  mall.building->floor_ref_buildings.clear();

  // Before the mall opens nothing gives way.
  Pass(&filter);
  for (maco::BuildingBatchModel* model : models) EXPECT_FALSE(model->hidden);

  // The frames in which the mall opens at its floor: the covered buildings
  // are hidden by the same frame's building pass, the rest stay.
  mall.Frame();
  mall.Frame();
  ASSERT_NE(nullptr, mall.Manager()->ActiveGrid());
  Pass(&filter);
  EXPECT_TRUE(covered_a->hidden);
  EXPECT_TRUE(covered_b->hidden);
  EXPECT_TRUE(grid->IsRelayoutMarked()) << "the tile lays out again without them";
  for (maco::BuildingBatchModel* model : others) EXPECT_FALSE(model->hidden) << model->id_a;

  // Steady frames keep them hidden.
  mall.Frame();
  Pass(&filter);
  EXPECT_TRUE(covered_a->hidden);

  // The mall hidden: its registrations go and the buildings come back.
  bool shown = false;
  mall.Scene()->UpdateState(maco::kIndoorOpShowState, &shown);
  Pass(&filter);
  EXPECT_FALSE(covered_a->hidden);
  EXPECT_FALSE(covered_b->hidden);
}

}  // namespace
