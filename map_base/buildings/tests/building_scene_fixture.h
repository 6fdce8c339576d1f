// A building scene with one complete tile of the fixture city, for the tests
// of buildings giving way: the building plugin's scene and source on a bare
// framework (its render system keeps what is written into its buffers), the
// level-16 fixture-city tile with the most buildings parsed and created as
// a complete grid in the source's visible group, its building models, and
// the scene's collision pass over the visible grids. The tile picker and
// the parse of a tile into a grid also serve the plugin's own tests.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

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
#include "map_data/bmd/bmd_constants.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/parser_parameter.h"

namespace building_scene_test {

inline constexpr uint64_t kCitySeed = 7;
inline constexpr int kTileLevel = 16;

// The level-16 fixture-city tile with the most buildings, encoded; false
// when the city has none.
inline bool DensestFixtureTile(bmd::FixtureTileId* id, std::string* bytes) {
  const bmd::FixtureCity city(kCitySeed);
  size_t best = 0;
  for (const bmd::FixtureTileId& candidate : city.Tiles()) {
    if (candidate.level != kTileLevel) continue;
    bmd::TileData tile;
    std::string encoded;
    if (!city.MakeTile(candidate, &tile) || tile.buildings.size() <= best || !bmd::EncodeTile(tile, &encoded)) {
      continue;
    }
    best = tile.buildings.size();
    *id = candidate;
    *bytes = std::move(encoded);
  }
  return best > 0;
}

// A grid of `source` for tile `id` as a building key, its resource parsed
// from the tile's encoded `bytes` on `framework`; null without a building
// resource.
inline vitrel::SmartPtr<maco::BuildingGrid> ParsedBuildingGrid(vitrel::Framework* framework, maco::TileSource* source,
                                                               const bmd::FixtureTileId& id, const std::string& bytes) {
  auto grid = vitrel::MakeSmart<maco::BuildingGrid>(source);
  grid->SetGuid(maco::MakeGridKeyEx(id.level, static_cast<int32_t>(id.column), static_cast<int32_t>(id.row),
                                    static_cast<uint32_t>(maco::kBuildingTileDataType), 0));
  grid->Touch();
  auto* resource = dynamic_cast<maco::BuildingGridResource*>(grid->GetCurrentResource());
  if (resource == nullptr) return nullptr;
  vitrel::SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(maco::kBuildingTileDataType);
  record->SetData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  vitrel::SmartPtr<vitrel::Parser> parser = source->CreateParser(maco::kBuildingTileDataType);
  vitrel::ParserParameter parameter;
  parameter.framework = framework;
  parameter.resource = resource;
  parameter.data = record.Get();
  parser->Parse(&parameter);
  return grid;
}

class BuildingSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    framework_.SetRenderSystem(&rs_);
    plugin_ = vitrel::MakeSmart<maco::BuildingPlugin>();
    plugin_->SetFramework(&framework_);
    scene_ = vitrel::SmartPtr<maco::MapCoreScene>::Adopt(plugin_->CreateScene("building"));
    ASSERT_TRUE(scene_->Initialize(&framework_));
    source_ = vitrel::SmartPtr<maco::TileSource>::Adopt(plugin_->CreateSource("building", scene_.Get(), "15", "1"));
    attributes_ = vitrel::MakeSmart<maco::TileSourceAttr>();
    source_->SetAttribute(attributes_.Get());
    ASSERT_TRUE(source_->Initialize(scene_.Get()));
    scene_->SetSource(source_.Get());
  }
  void TearDown() override {
    framework_.SetRenderSystem(nullptr);
    framework_.Uninit();
  }

  // A complete grid of the densest fixture tile, in the visible group; null
  // when a step fails.
  vitrel::SmartPtr<maco::BuildingGrid> CompleteGrid() {
    bmd::FixtureTileId id;
    std::string bytes;
    if (!DensestFixtureTile(&id, &bytes)) return nullptr;
    vitrel::SmartPtr<maco::BuildingGrid> grid = ParsedBuildingGrid(&framework_, source_.Get(), id, bytes);
    if (grid == nullptr) return nullptr;
    auto* resource = dynamic_cast<maco::BuildingGridResource*>(grid->GetCurrentResource());
    vitrel::MemoryUsageParameter create;
    create.render_system = &rs_;
    if (!resource->Create(&create)) return nullptr;
    resource->SetState(vitrel::kTileComplete);
    if (resource->GetTile() == nullptr) return nullptr;
    source_->GetVisibleGrids()->Append(grid.Get());
    return grid;
  }

  // The building models of `grid`'s tile, mesh by mesh.
  static std::vector<maco::BuildingBatchModel*> Models(maco::BuildingGrid* grid) {
    std::vector<maco::BuildingBatchModel*> out;
    auto* resource = dynamic_cast<maco::BuildingGridResource*>(grid->GetCurrentResource());
    for (const auto& mesh : resource->GetTile()->meshes) {
      for (maco::BuildingBatchModel* model : mesh->GetModels()) out.push_back(model);
    }
    return out;
  }

  // The building scene's collision pass of the frame over the visible
  // grids; the filter's answer.
  bool Pass(maco::BaseCollisionFilter* filter) {
    vitrel::VisitorParameter param(&framework_);
    param.SetSlotA(source_->GetVisibleGrids());
    return filter->DoCollision(&param);
  }

  vitrel::Framework framework_;
  batch_mesh_test::KeptBufferRenderSystem rs_;
  vitrel::SmartPtr<maco::BuildingPlugin> plugin_;
  vitrel::SmartPtr<maco::MapCoreScene> scene_;
  vitrel::SmartPtr<maco::TileSource> source_;
  vitrel::SmartPtr<maco::TileSourceAttr> attributes_;
};

}  // namespace building_scene_test
