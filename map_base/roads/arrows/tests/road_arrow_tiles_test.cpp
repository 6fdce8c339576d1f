// Road arrows from real road tiles: the fixture city's level-14 road tile,
// parsed by the road parser and expanded by the road line expander as a
// view does it, gives the arrow manager lines to place arrows along; and in
// a road scene the arrows of a tile that becomes ready while the zoom stays
// put are placed in the frame that follows.
#include <gtest/gtest.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "devkit/fixture/fixture_city.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/roads/arrows/road_arrow_layout.h"
#include "map_base/roads/arrows/road_arrow_manager.h"
#include "map_base/roads/road/road_constants.h"
#include "map_base/roads/road/road_grid.h"
#include "map_base/roads/road/road_line_expand.h"
#include "map_base/roads/road/road_parser.h"
#include "map_base/roads/road/road_scene.h"
#include "map_base/roads/road/road_source.h"
#include "map_base/roads/road/tests/one_line_style.h"
#include "qtk/grid_key.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/parser_parameter.h"
#include "render/framework/render_view.h"
#include "render/framework/resource_state.h"
#include "render/framework/visitor.h"

namespace maco {
namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr uint64_t kTilesCitySeed = 23;
constexpr int32_t kTilesDataVersion = 8200;
// World units per screen pixel at zoom 17 (2^28 units over 256 x 2^17
// pixels).
constexpr float kTilesUnitsPerPixel = 8.0f;
constexpr float kTilesArrowZoom = 17.0f;
constexpr float kTilesLowZoom = 15.0f;
// The road line style every road of the tile takes: a strip line with a
// casing colour, and the fixture's main roads' kind byte.
constexpr uint8_t kTilesStripLineType = 2;
constexpr int32_t kTilesLineStyleKind = 4;
constexpr float kTilesRoadWidth = 6.0f;
constexpr uint32_t kTilesCasing = 0xFFD9D4CBu;
constexpr uint32_t kTilesFill = 0xFFFFFFFFu;
constexpr uint8_t kTilesMainRoadKind = 1;

// The strip line style every road takes.
LayoutStyleRecord OneRoadRecord() {
  LayoutStyleRecord record;
  record.line_kinds[0] = kTilesStripLineType;
  record.style_kind = kTilesLineStyleKind;
  record.width = kTilesRoadWidth;
  record.casing_color = kTilesCasing;
  record.fill_color = kTilesFill;
  return record;
}

class RoadArrowTilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    states()->SetupEntries();
    styles_ = MakeSmart<testing_support::OneLineStyle>(OneRoadRecord());
    ASSERT_TRUE(framework_.GetObjectRegistry()->Add(RoadLineStyleLookup::RegistryId(), styles_.Get()));
    scene_ = MakeSmart<RoadScene>();
    source_ = MakeSmart<RoadSource>();
    scene_->SetSource(source_.Get());
    ASSERT_TRUE(scene_->Initialize(&framework_));
    ASSERT_TRUE(source_->Initialize(scene_.Get()));
    // The road class the parser gives every road (0) is drawn.
    source_->SetRoadClass(0);
    camera_ = MakeSmart<MapCoreCamera>();
    camera_->SetPixelUnit(kTilesUnitsPerPixel);
    framework_.GetRenderView()->SetCamera(camera_.Get(), nullptr);
  }
  void TearDown() override {
    framework_.GetRenderView()->SetCamera(nullptr, nullptr);
    framework_.GetObjectRegistry()->Remove(RoadLineStyleLookup::RegistryId());
    scene_ = nullptr;
    source_ = nullptr;
    framework_.Uninit();
  }

  vitrel::StateMachine* states() { return framework_.GetStateMachine(); }

  // A road grid of the city's level-14 tile (style level 0), its resource
  // waiting for data.
  SmartPtr<RoadGrid> CityGrid() {
    auto grid = MakeSmart<RoadGrid>(source_.Get());
    grid->SetGuid(MakeGridKeyEx(bmd::kCityLevel, static_cast<int32_t>(bmd::kCityColumn14),
                                static_cast<int32_t>(bmd::kCityRow14), static_cast<uint32_t>(kRoadDataType), 0));
    grid->Touch();
    return grid;
  }

  // Parses the city's road tile into the grid's resource while the engine
  // zoom (f57) is `zoom`, and marks the resource ready.
  void Expand(RoadGrid* grid, float zoom) {
    const bmd::FixtureCity city(kTilesCitySeed);
    const bmd::FixtureTileId id =
        bmd::TileIdFromKey(qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14));
    bmd::TileBlob blob;
    ASSERT_TRUE(city.MakeRoadBlob(id, &blob));
    auto* resource = dynamic_cast<RoadGridResource*>(grid->GetCurrentResource());
    ASSERT_NE(resource, nullptr);
    resource->SetEmpty(false);
    auto record = CZvCommonGridData::Create(static_cast<int32_t>(kRoadDataType));
    record->SetData(reinterpret_cast<const uint8_t*>(blob.main.data()), static_cast<int32_t>(blob.main.size()));
    record->SetVersion(kTilesDataVersion);
    ASSERT_TRUE(states()->SetFloat(kFloatStateArrowZoom, zoom));
    auto parser = MakeSmart<CZvRoadParser>();
    vitrel::ParserParameter parameter;
    parameter.framework = &framework_;
    parameter.resource = resource;
    parameter.data = record.Get();
    ASSERT_EQ(parser->DoParse(&parameter), resource);
    ASSERT_FALSE(resource->IsEmpty()) << "the tile has roads";
    resource->SetState(vitrel::kTileComplete);
  }

  vitrel::Framework framework_;
  SmartPtr<testing_support::OneLineStyle> styles_;
  SmartPtr<RoadScene> scene_;
  SmartPtr<RoadSource> source_;
  SmartPtr<MapCoreCamera> camera_;
};

// The expansion keeps a road's lines only when it runs at zoom 17 or more
// (the fixture's roads name no level of their own, so the expansion's zoom
// decides): a tile expanded at zoom 17 gives arrows along its main roads
// in the style's casing colour, one expanded at zoom 15 none. The side
// roads are of the laid kind, which gets no arrows.
TEST_F(RoadArrowTilesTest, TheCityRoadTileExpandedAtZoom17GivesArrowsAlongItsMainRoads) {
  struct Case {
    float expanded_at;
    bool arrows;
  } cases[] = {{kTilesArrowZoom, true}, {kTilesLowZoom, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expanded_at);
    SmartPtr<RoadGrid> grid = CityGrid();
    Expand(grid.Get(), c.expanded_at);
    auto group = MakeSmart<TileGroup>();
    group->Append(grid.Get());
    RoadArrowManager manager(&framework_);
    EXPECT_TRUE(manager.HasPendingTiles(group.Get(), static_cast<int32_t>(kTilesArrowZoom)));
    EXPECT_FALSE(manager.HasPendingTiles(group.Get(), static_cast<int32_t>(kTilesArrowZoom) - 1)) << "below 17";
    const size_t arrows =
        manager.PrepareLineArrows(group.Get(), static_cast<int32_t>(kTilesArrowZoom), kTilesUnitsPerPixel);
    EXPECT_EQ(1u, manager.ProcessedTiles().size());
    EXPECT_FALSE(manager.HasPendingTiles(group.Get(), static_cast<int32_t>(kTilesArrowZoom))) << "processed";
    if (!c.arrows) {
      EXPECT_EQ(0u, arrows);
      continue;
    }
    EXPECT_GT(arrows, 0u);
    // A row per road style of the tile (main and side roads), in the
    // style's colours; only the main roads' row holds arrows.
    ASSERT_EQ(2u, manager.RowCount());
    size_t rows_with_arrows = 0;
    GridRect rect{};
    ASSERT_TRUE(GetGridKeyBounds(rect, grid->GetGuid(), false));
    for (size_t row = 0; row < manager.RowCount(); ++row) {
      EXPECT_EQ(kTilesCasing, manager.FirstColors()[row]);
      EXPECT_EQ(kTilesFill, manager.SecondColors()[row]);
      if (!manager.Row(row).empty()) ++rows_with_arrows;
      for (const ArrowRecord& record : manager.Row(row)) {
        EXPECT_EQ(2, record.point_count);
        EXPECT_EQ(kTilesMainRoadKind, record.kind);
        // Tile-relative points: every tip lies within the tile.
        const double x = record.origin[0] + record.points[1][0];
        const double y = record.origin[1] + record.points[1][1];
        EXPECT_GE(x, rect.left);
        EXPECT_LE(x, rect.right);
        EXPECT_GE(y, rect.top);
        EXPECT_LE(y, rect.bottom);
      }
    }
    EXPECT_EQ(1u, rows_with_arrows);
  }
}

// The road scene refreshes the arrows when the integer zoom changes; a tile
// of that zoom arrives frames later, and its arrows are placed in the first
// frame that sees it ready (once: the frames after leave them as they are).
TEST_F(RoadArrowTilesTest, ATileReadyAfterTheZoomChangeGetsItsArrowsInTheNextFrame) {
  auto layer = MakeSmart<RoadArrowLayer>(&framework_);
  layer->SetSource(source_.Get());
  scene_->AddLayer(layer.Get());
  ASSERT_TRUE(layer->OnConfigured(scene_.Get()));
  ASSERT_TRUE(states()->SetBool(kBoolStateArrowsAllowed, true));
  ASSERT_TRUE(states()->SetBool(kBoolStateArrowLayer, true));
  ASSERT_TRUE(states()->SetFloat(kFloatStateArrowZoom, kTilesArrowZoom));
  ASSERT_TRUE(states()->SetInt(kIntStateCurrentZoom, static_cast<int32_t>(kTilesArrowZoom)));

  SmartPtr<RoadGrid> grid = CityGrid();
  source_->GetVisibleGrids()->Append(grid.Get());
  vitrel::VisitorParameter param;
  // The layer's culling and the scene's late update of one frame.
  auto frame = [this, &layer, &param] {
    layer->Cull(&param);
    scene_->OnHousekeeping(&param);
  };
  RoadArrowManager* manager = layer->GetManager();
  frame();
  EXPECT_FLOAT_EQ(kTilesArrowZoom, manager->GetPreparedZoom()) << "the zoom change ran the refresh";
  EXPECT_EQ(0u, manager->RecordCount()) << "the tile is not there yet";

  Expand(grid.Get(), kTilesArrowZoom);
  frame();
  const size_t arrows = manager->RecordCount();
  EXPECT_GT(arrows, 0u) << "the ready tile's arrows";
  EXPECT_EQ(1u, manager->ProcessedTiles().size());
  frame();
  EXPECT_EQ(arrows, manager->RecordCount());
  EXPECT_EQ(1u, manager->ProcessedTiles().size());
}

}  // namespace
}  // namespace maco
