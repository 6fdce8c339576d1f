// Road arrows from real road tiles: the fixture city's level-14 road tile,
// parsed by the road parser and expanded by the road line expander as a
// view does it, gives the arrow manager lines to place arrows along; and in
// a road scene the arrows of a tile that becomes ready while the zoom stays
// put are placed in the frame that follows.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include <map>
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
#include "map_base/roads/road/road_expand_constants.h"
#include "map_base/roads/road/road_grid.h"
#include "map_base/roads/road/road_line_expand.h"
#include "map_base/roads/road/road_parser.h"
#include "map_base/roads/road/road_scene.h"
#include "map_base/roads/road/road_source.h"
#include "map_base/roads/road/tests/one_line_style.h"
#include "qtk/grid_key.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/render_view.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/parser_parameter.h"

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
// casing colour; the kind of every road of a road tile.
constexpr uint8_t kTilesStripLineType = 2;
constexpr int32_t kTilesLineStyleKind = 4;
constexpr float kTilesRoadWidth = 6.0f;
constexpr uint32_t kTilesCasing = 0xFFD9D4CBu;
constexpr uint32_t kTilesFill = 0xFFFFFFFFu;
constexpr uint8_t kTilesRoadKind = kRoadKindPlain;
// An arrow's tip lies on its road's line within this many of the city's
// world units (the tile's points are 4 units apart at level 14).
constexpr double kTilesOnRoad = 8.0;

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
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(kRoadLineStyleLookupService, styles_.Get()));
    scene_ = MakeSmart<RoadScene>();
    source_ = MakeSmart<RoadSource>();
    scene_->SetSource(source_.Get());
    ASSERT_TRUE(scene_->Initialize(&framework_));
    ASSERT_TRUE(source_->Initialize(scene_.Get()));
    // The city's road classes (the class bytes of its road tiles) are drawn.
    source_->SetRoadClass(bmd::kRoadClassMain);
    source_->SetRoadClass(bmd::kRoadClassSide);
    camera_ = MakeSmart<MapCoreCamera>();
    camera_->SetPixelUnit(kTilesUnitsPerPixel);
    framework_.GetRenderView()->SetCamera(camera_.Get(), nullptr);
  }
  void TearDown() override {
    framework_.GetRenderView()->SetCamera(nullptr, nullptr);
    vitrel::ServiceTable(&framework_).Remove(kRoadLineStyleLookupService);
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

// Whether a point of the city lies on the straight line of a road.
bool OnRoad(const bmd::FixtureCity::Road& road, const double p[2]) {
  const bmd::FixtureCity::Point& a = road.points.front();
  const bmd::FixtureCity::Point& b = road.points.back();
  const double dx = static_cast<double>(b.x - a.x);
  const double dy = static_cast<double>(b.y - a.y);
  const double length = sqrt(dx * dx + dy * dy);
  const double along = ((p[0] - a.x) * dx + (p[1] - a.y) * dy) / length;
  const double across = fabs((p[0] - a.x) * dy - (p[1] - a.y) * dx) / length;
  return across <= kTilesOnRoad && along >= -kTilesOnRoad && along <= length + kTilesOnRoad;
}

// The road of the city an arrow runs along (its base and its tip on the
// road's line), or null.
const bmd::FixtureCity::Road* RoadAlong(const bmd::FixtureCity& city, const double base[2], const double tip[2]) {
  for (const bmd::FixtureCity::Road& road : city.roads()) {
    if (OnRoad(road, base) && OnRoad(road, tip)) return &road;
  }
  return nullptr;
}

// The expansion keeps a road's lines only when it runs at zoom 17 or more
// (the fixture's roads name no level of their own, so the expansion's zoom
// decides): a tile expanded at zoom 17 gives arrows along its one-way
// streets in the style's casing colour, every one of them pointing the way
// its street's traffic flows, and none along a two-way street; one expanded
// at zoom 15 gives none.
TEST_F(RoadArrowTilesTest, TheCityRoadTileExpandedAtZoom17GivesArrowsAlongItsOneWayStreets) {
  const bmd::FixtureCity city(kTilesCitySeed);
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
    // One row: the side roads' style (the main roads run both ways), in the
    // style's colours.
    ASSERT_EQ(1u, manager.RowCount());
    EXPECT_EQ(kTilesCasing, manager.FirstColors()[0]);
    EXPECT_EQ(kTilesFill, manager.SecondColors()[0]);
    GridRect rect{};
    ASSERT_TRUE(GetGridKeyBounds(rect, grid->GetGuid(), false));
    // Arrows per street of the city, by the way its traffic flows.
    std::map<const bmd::FixtureCity::Road*, size_t> streets;
    for (const ArrowRecord& record : manager.Row(0)) {
      ASSERT_EQ(2, record.point_count);
      EXPECT_EQ(kTilesRoadKind, record.kind);
      // Tile-relative points: every tip lies within the tile, and the arrow
      // on a street (the tile's rectangle, in the road tiles' grid, spans
      // the city's tile).
      const double x = record.origin[0] + record.points[1][0];
      const double y = record.origin[1] + record.points[1][1];
      EXPECT_GE(x, rect.left);
      EXPECT_LE(x, rect.right);
      EXPECT_GE(y, rect.top);
      EXPECT_LE(y, rect.bottom);
      const double span = ldexp(1.0, bmd::kWorldLevelBits - bmd::kCityLevel);
      double ends[2][2];
      for (int p = 0; p < 2; ++p) {
        ends[p][0] = bmd::kCityColumn14 * span +
                     (record.origin[0] + record.points[p][0] - rect.left) / (rect.right - rect.left) * span;
        ends[p][1] = bmd::kCityRow14 * span +
                     (record.origin[1] + record.points[p][1] - rect.top) / (rect.bottom - rect.top) * span;
      }
      const bmd::FixtureCity::Road* road = RoadAlong(city, ends[0], ends[1]);
      ASSERT_NE(road, nullptr) << "an arrow off the streets at " << ends[1][0] << ", " << ends[1][1];
      ++streets[road];
      // From base to tip the way the street's traffic flows: along its
      // points or against them.
      const double along = (record.points[1][0] - record.points[0][0]) * (road->points.back().x - road->points[0].x) +
                           (record.points[1][1] - record.points[0][1]) * (road->points.back().y - road->points[0].y);
      EXPECT_NE(road->direction, bmd::kRoadBothWays) << road->name;
      if (road->direction == bmd::kRoadForward) {
        EXPECT_GT(along, 0.0) << road->name;
      } else if (road->direction == bmd::kRoadBackward) {
        EXPECT_LT(along, 0.0) << road->name;
      }
    }
    // Every one-way street of the tile has its arrows (16: the side roads
    // at positions 1 and 3 between the main roads, both ways of the grid).
    size_t one_way = 0;
    for (const bmd::FixtureCity::Road& road : city.roads()) {
      if (road.direction == bmd::kRoadBothWays) continue;
      ++one_way;
      EXPECT_GT(streets[&road], 0u) << road.name;
    }
    EXPECT_EQ(16u, one_way);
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
