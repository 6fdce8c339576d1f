// A traffic tile of the fixture city through the road source's traffic
// grid and parser: the road tile's traffic mapping and the traffic tile's
// states become traffic pieces along the main roads, meshed into buffers.
#include <stdint.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "gtest/gtest.h"
#include "map_base/core/grid/traffic_data.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/geometry/contour/road_line.h"
#include "map_base/mesh/expansion_parameter.h"
#include "map_base/roads/effect/line_effect_constants.h"
#include "map_base/roads/road/road_line_expand.h"
#include "map_base/roads/road/tests/one_line_style.h"
#include "map_base/roads/road/tests/road_test_support.h"
#include "map_base/roads/traffic/tmc_grid.h"
#include "map_base/roads/traffic/tmc_line.h"
#include "map_base/roads/traffic/traffic_constants.h"
#include "map_base/roads/traffic/traffic_tile_parser.h"
#include "qtk/grid_key.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {
namespace {

constexpr uint64_t kTrafficPathSeed = 1;
constexpr float kTrafficPathWidth = 12.0f;

// The line style every road takes.
LayoutStyleRecord TrafficPathRecord() {
  LayoutStyleRecord record;
  record.style_kind = kStyleKindLine;
  record.width = kTrafficPathWidth;
  record.second_width = kTrafficPathWidth / 2;
  return record;
}

class TrafficTilePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTrafficTiles();
    styles_ = vitrel::MakeSmart<testing_support::OneLineStyle>(TrafficPathRecord());
    ASSERT_TRUE(vitrel::ServiceTable(view_.Framework()).Add(kRoadLineStyleLookupService, styles_.Get()));
  }
  void TearDown() override { vitrel::ServiceTable(view_.Framework()).Remove(kRoadLineStyleLookupService); }

  // Parses the traffic tile of `id` (with its road tile as the bmd payload)
  // into a traffic grid's resource.
  TMCGridResource* Parse(const bmd::FixtureTileId& id) {
    grid_ = view_.source->CreateGrid(static_cast<uint32_t>(kRoadTrafficDataType));
    EXPECT_NE(grid_, nullptr);
    if (grid_ == nullptr) return nullptr;
    grid_->SetGuid(MakeGridKeyEx(id.level, static_cast<int32_t>(id.column), static_cast<int32_t>(id.row),
                                 static_cast<uint32_t>(kRoadTrafficDataType), 0));
    grid_->Touch();
    auto* grid = dynamic_cast<TMCGrid*>(grid_.Get());
    auto* resource = dynamic_cast<TMCGridResource*>(grid->GetCurrentResource());
    EXPECT_NE(resource, nullptr);

    std::string message;
    EXPECT_TRUE(city_.MakeTrafficTile(id, &message));
    bmd::TileBlob road;
    EXPECT_TRUE(city_.MakeRoadBlob(id, &road));
    record_ = vitrel::MakeSmart<TMCGridData>(kRoadTrafficDataType);
    record_->SetData(reinterpret_cast<const uint8_t*>(message.data()), static_cast<int32_t>(message.size()));
    EXPECT_TRUE(record_->OnDataSet());
    record_->SetExtraData(reinterpret_cast<const uint8_t*>(road.main.data()), static_cast<int32_t>(road.main.size()));
    record_->SetVersion(7);

    vitrel::SmartPtr<vitrel::Parser> parser = view_.source->CreateParser(static_cast<uint32_t>(kRoadTrafficDataType));
    EXPECT_NE(parser, nullptr);
    if (parser == nullptr || resource == nullptr) return nullptr;
    vitrel::ParserParameter param;
    param.framework = view_.Framework();
    param.resource = resource;
    param.data = record_.Get();
    EXPECT_EQ(parser->Parse(&param), resource);
    return resource;
  }

  roadtest::RoadView view_;
  const bmd::FixtureCity city_{kTrafficPathSeed};
  vitrel::SmartPtr<testing_support::OneLineStyle> styles_;
  vitrel::SmartPtr<GridBase> grid_;
  vitrel::SmartPtr<TMCGridData> record_;
};

double PieceLength(const CZvRoad& road) {
  double length = 0.0;
  for (uint16_t i = 1; i < road.PointCount(); ++i) {
    const float* a = road.Points() + (i - 1) * road.Stride();
    const float* b = road.Points() + i * road.Stride();
    length += std::hypot(static_cast<double>(b[0]) - a[0], static_cast<double>(b[1]) - a[1]);
  }
  return length;
}

TEST_F(TrafficTilePathTest, MainRoadsCarryTheirTrafficInBothDirections) {
  const bmd::FixtureTileId id =
      bmd::TileIdFromKey(qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14));
  // Pieces stay with their lines after meshing only with engine boolean 98
  // (their first flag cleared); otherwise the mesh alone is kept.
  view_.States()->SetBool(kTrafficBoolClearRoadFlag, true);
  TMCGridResource* resource = Parse(id);
  ASSERT_NE(resource, nullptr);
  EXPECT_FALSE(resource->IsEmpty());
  EXPECT_EQ(grid_->GetGuid() & qtk::kBareGridKeyMask, resource->GetGuid());
  EXPECT_EQ(dynamic_cast<TMCGrid*>(grid_.Get())->GetDataVersion(), 7);

  // Every main road's pieces cover it once per direction; the states are
  // the fixture's (2..5), and a direction's pieces carry its direction.
  std::map<std::pair<int32_t, uint32_t>, double> covered;
  size_t pieces = 0;
  std::vector<RoadTrafficLine*> lines;
  ASSERT_TRUE(resource->CollectTrafficLines(0, true, &lines));
  for (int32_t category = 1; category <= kTrafficExtraCategory; ++category) {
    for (const auto& line : *resource->GetCategoryList(category)) {
      for (const TmcRoad& road : line->Roads()) {
        ++pieces;
        EXPECT_GE(road.traffic.state, 2u);
        EXPECT_LE(road.traffic.state, 5u);
        EXPECT_EQ(road.type, road.traffic.direction != 0 ? kTrafficPieceBackward : kTrafficPieceForward);
        covered[{road.traffic.tpid, road.traffic.direction}] += PieceLength(*road.road);
      }
    }
  }
  // The main roads of the tile: those its traffic mapping names.
  bmd::TileData tile;
  ASSERT_TRUE(city_.MakeRoadTile(id, &tile));
  // The main roads run along the grid, each along x or along y: the length
  // and the axis of each.
  std::map<int32_t, std::pair<double, int>> lengths;
  for (const bmd::FixtureCity::Road& road : city_.roads()) {
    if (!road.main) continue;
    bool mapped = false;
    for (const bmd::TrafficBand& band : tile.traffic) mapped = mapped || band.tpid == road.tpid;
    if (!mapped) continue;
    const double dx = static_cast<double>(road.points.back().x - road.points.front().x);
    const double dy = static_cast<double>(road.points.back().y - road.points.front().y);
    lengths[static_cast<int32_t>(road.tpid)] = {std::hypot(dx, dy), dx != 0.0 ? 0 : 1};
  }
  ASSERT_FALSE(lengths.empty());
  EXPECT_GT(pieces, lengths.size() * 2);
  ASSERT_EQ(covered.size(), lengths.size() * 2);
  // Each direction of each road is covered whole: its pieces add up to the
  // road's length in the tile's world units, one scale per axis (the tile's
  // rectangle in its grid need not be square).
  double scales[2] = {0.0, 0.0};
  for (const auto& entry : covered) {
    const std::pair<double, int>& road = lengths.at(entry.first.first);
    if (scales[road.second] == 0.0) scales[road.second] = entry.second / road.first;
  }
  for (const auto& entry : covered) {
    const std::pair<double, int>& road = lengths.at(entry.first.first);
    EXPECT_GT(scales[road.second], 0.0);
    const double want = road.first * scales[road.second];
    EXPECT_NEAR(entry.second, want, want * 0.001) << entry.first.first << "/" << entry.first.second;
  }

  // Meshed into one batch set's staging arrays.
  uint32_t vertices = 0;
  uint32_t indexes = 0;
  resource->CountVertices(&vertices, &indexes);
  EXPECT_GT(vertices, 0u);
  EXPECT_GT(indexes, 0u);
  ExpansionParameter parameter;
  EXPECT_EQ(resource->FinishExpansion(&parameter), 1);
  EXPECT_TRUE(resource->HoldsGpuData());
  EXPECT_EQ(resource->GetStagingVertices().size() % (4 * static_cast<uint32_t>(kTrafficVertexBytes)), 0u);
}

TEST_F(TrafficTilePathTest, WithoutTheMappingNoRoadCarriesTraffic) {
  const bmd::FixtureTileId id =
      bmd::TileIdFromKey(qtk::MakeGridKey(bmd::kCityLevel, bmd::kCityColumn14, bmd::kCityRow14));
  // The road tile without its traffic-mapping chapter.
  bmd::TileData road;
  ASSERT_TRUE(city_.MakeRoadTile(id, &road));
  road.traffic.clear();
  std::string main;
  ASSERT_TRUE(bmd::EncodeTile(road, &main));
  TMCGridResource* resource = Parse(id);
  ASSERT_NE(resource, nullptr);
  record_->SetExtraData(reinterpret_cast<const uint8_t*>(main.data()), static_cast<int32_t>(main.size()));
  auto fresh = vitrel::MakeSmart<TMCGridResource>();
  fresh->BindGrid(dynamic_cast<CZvCommonGrid*>(grid_.Get()));
  TrafficTileParser parser;
  vitrel::ParserParameter param;
  param.framework = view_.Framework();
  param.resource = fresh.Get();
  param.data = record_.Get();
  parser.Parse(&param);
  EXPECT_TRUE(fresh->IsEmpty());
  std::vector<RoadTrafficLine*> lines;
  EXPECT_FALSE(fresh->CollectTrafficLines(0, true, &lines));
}

}  // namespace
}  // namespace maco
