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

constexpr uint64_t kGiveWayCitySeed = 7;
constexpr int kGiveWayTileLevel = 16;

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

class IndoorGiveWayFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    framework_.SetRenderSystem(&rs_);
    plugin_ = vitrel::MakeSmart<maco::BuildingPlugin>();
    plugin_->SetFramework(&framework_);
    scene_ = SmartPtr<maco::MapCoreScene>::Adopt(plugin_->CreateScene("building"));
    ASSERT_TRUE(scene_->Initialize(&framework_));
    source_ = SmartPtr<maco::TileSource>::Adopt(plugin_->CreateSource("building", scene_.Get(), "15", "1"));
    attributes_ = vitrel::MakeSmart<maco::TileSourceAttr>();
    source_->SetAttribute(attributes_.Get());
    ASSERT_TRUE(source_->Initialize(scene_.Get()));
    scene_->SetSource(source_.Get());
  }
  void TearDown() override {
    framework_.SetRenderSystem(nullptr);
    framework_.Uninit();
  }

  // A complete building grid of the fixture tile with the most buildings,
  // in the building source's visible group.
  SmartPtr<maco::BuildingGrid> BuildingTile() {
    const bmd::FixtureCity city(kGiveWayCitySeed);
    bmd::FixtureTileId id;
    std::string bytes;
    size_t best = 0;
    for (const bmd::FixtureTileId& candidate : city.Tiles()) {
      if (candidate.level != kGiveWayTileLevel) continue;
      bmd::TileData tile;
      std::string encoded;
      if (!city.MakeTile(candidate, &tile) || tile.buildings.size() <= best || !bmd::EncodeTile(tile, &encoded)) {
        continue;
      }
      best = tile.buildings.size();
      id = candidate;
      bytes = std::move(encoded);
    }
    if (best == 0) return nullptr;
    auto grid = vitrel::MakeSmart<maco::BuildingGrid>(source_.Get());
    grid->SetGuid(maco::MakeGridKeyEx(id.level, static_cast<int32_t>(id.column), static_cast<int32_t>(id.row),
                                      static_cast<uint32_t>(maco::kBuildingTileDataType), 0));
    grid->Touch();
    auto* resource = dynamic_cast<maco::BuildingGridResource*>(grid->GetCurrentResource());
    SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(maco::kBuildingTileDataType);
    record->SetData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    SmartPtr<vitrel::Parser> parser = source_->CreateParser(maco::kBuildingTileDataType);
    vitrel::ParserParameter parameter;
    parameter.framework = &framework_;
    parameter.resource = resource;
    parameter.data = record.Get();
    parser->Parse(&parameter);
    vitrel::MemoryUsageParameter create;
    create.render_system = &rs_;
    if (!resource->Create(&create)) return nullptr;
    resource->SetState(vitrel::kTileComplete);
    if (resource->GetTile() == nullptr) return nullptr;
    source_->GetVisibleGrids()->Append(grid.Get());
    return grid;
  }

  static std::vector<maco::BuildingBatchModel*> Models(maco::BuildingGrid* grid) {
    std::vector<maco::BuildingBatchModel*> out;
    auto* resource = dynamic_cast<maco::BuildingGridResource*>(grid->GetCurrentResource());
    for (const auto& mesh : resource->GetTile()->meshes) {
      for (maco::BuildingBatchModel* model : mesh->GetModels()) out.push_back(model);
    }
    return out;
  }

  // The building scene's collision pass of the frame.
  void BuildingPass(maco::BaseCollisionFilter* filter) {
    vitrel::VisitorParameter param(&framework_);
    param.SetSlotA(source_->GetVisibleGrids());
    filter->DoCollision(&param);
  }

  vitrel::Framework framework_;
  batch_mesh_test::KeptBufferRenderSystem rs_;
  SmartPtr<maco::BuildingPlugin> plugin_;
  SmartPtr<maco::MapCoreScene> scene_;
  SmartPtr<maco::TileSource> source_;
  SmartPtr<maco::TileSourceAttr> attributes_;
};

TEST_F(IndoorGiveWayFrameTest, BuildingsUnderTheOpenMallAreHiddenWhileItShows) {
  SmartPtr<maco::BuildingGrid> grid = BuildingTile();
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
  BuildingPass(&filter);
  for (maco::BuildingBatchModel* model : models) EXPECT_FALSE(model->hidden);

  // The frames in which the mall opens at its floor: the covered buildings
  // are hidden by the same frame's building pass, the rest stay.
  mall.Frame();
  mall.Frame();
  ASSERT_NE(nullptr, mall.Manager()->ActiveGrid());
  BuildingPass(&filter);
  EXPECT_TRUE(covered_a->hidden);
  EXPECT_TRUE(covered_b->hidden);
  EXPECT_TRUE(grid->IsRelayoutMarked()) << "the tile lays out again without them";
  for (maco::BuildingBatchModel* model : others) EXPECT_FALSE(model->hidden) << model->id_a;

  // Steady frames keep them hidden.
  mall.Frame();
  BuildingPass(&filter);
  EXPECT_TRUE(covered_a->hidden);

  // The mall hidden: its registrations go and the buildings come back.
  bool shown = false;
  mall.Scene()->UpdateState(maco::kIndoorOpShowState, &shown);
  BuildingPass(&filter);
  EXPECT_FALSE(covered_a->hidden);
  EXPECT_FALSE(covered_b->hidden);
}

}  // namespace
