// The fixture city's lane tiles with real geometry through the whole tile
// path: their blobs are built into lane tiles, read into the in-memory tile
// and expanded by the engine's creators under the built-in lane style, in
// the main grid (full and low-level modes) and in the detailed grid type
// that draws kerbs and painted arrows: each creator the geometry is made
// for adds elements, and only in the grids and modes it serves.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <vector>

#include "devkit/fixture/fixture_lane_geometry.h"
#include "map_data/tile/tile_data.h"
#include "map_lane/data/lane_memory_pool.h"
#include "map_lane/data/lane_tile_builder.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/grid/lane_render_parser.h"
#include "map_lane/render/grid/lane_tile_tasks.h"
#include "map_lane/render/lane_element_records.h"
#include "map_lane/render/lane_style_painter.h"
#include "map_lane/render/scene/lane_builtin_styles.h"
#include "map_lane/render/tests/lane_builder_fixture.h"

namespace lane {
namespace {

using builder_test::Kind;
using veld::lnds::LndsTile;
using veld::lnds::fixture::FixtureLaneTile;
using vitrel::MakeSmart;

LaneTileData BuildFixtureTile(const FixtureLaneTile& tile) {
  veld::TileDataSet array(static_cast<uint32_t>(tile.blobs.size()));
  array.setTileId(static_cast<int32_t>(tile.tileId));
  for (uint32_t i = 0; i < tile.blobs.size(); ++i) {
    void* copy = malloc(tile.blobs[i].size());
    memcpy(copy, tile.blobs[i].data(), tile.blobs[i].size());
    array.getTileData(i)->setData(copy, static_cast<int32_t>(tile.blobs[i].size()));
    array.getTileData(i)->setDataType(static_cast<int32_t>(i + 1));
  }
  veld::lnds::LndsTileBlobData record;
  record.tileId = tile.tileId;
  record.status = 0;
  record.tileData = &array;
  return BuildLaneTile(record);
}

size_t Made(const std::map<Kind, size_t>& made, Kind kind) {
  auto found = made.find(kind);
  return found != made.end() ? found->second : 0;
}

class LaneCityTilesTest : public builder_test::BuilderFixture {
 protected:
  void SetUp() override {
    BuilderFixture::SetUp();
    LanePoolManager::create();
    scene_->ShareStyleEntries(BuiltInLaneStyleEntries());
    tiles_ = veld::lnds::fixture::MakeFixtureLaneGeometryTiles(&counts_);
  }
  void TearDown() override { LanePoolManager::destroy(); }

  // Expands `tile` in a grid of `mode` and `gridType` keyed by the tile
  // with the built-in creators; the elements each creator added.
  std::map<Kind, size_t> Expand(const FixtureLaneTile& tile, int32_t mode, int32_t gridType, CZvLRBaseResource** out) {
    int32_t column = 0, row = 0, level = 0;
    EXPECT_TRUE(qtk::geo::MortonDecode(tile.tileId, column, row, level));
    key_ = qtk::MakeGridKeyEx(level, column, row, kLaneDataTypeMain, 0);
    CZvLRBaseResource* resource = MakeResource(mode, gridType);
    LaneCreatorTable counting{};
    std::map<Kind, size_t> made;
    keysMade_.clear();
    for (size_t k = 0; k < kLaneCreatorKindCount; ++k) {
      const LaneCreatorRun& run = BuiltInLaneCreators()[k];
      if (!run) continue;
      counting[k] = [this, &made, &run, k](LRHDCreator& b, LndsTile& t) {
        const size_t before = b.Records().size();
        run(b, t);
        if (b.Records().size() > before) made[static_cast<Kind>(k)] += b.Records().size() - before;
        for (size_t i = before; i < b.Records().size(); ++i) {
          const LaneElementGeometry* g = b.Resource()->GetGeometry(b.Records()[i].resourceIndex);
          if (g != nullptr) ++keysMade_[(static_cast<uint64_t>(g->mainKey) << 32) | g->subKey];
        }
      };
    }
    LaneTileData data = BuildFixtureTile(tile);
    EXPECT_FALSE(data.empty());
    auto record = MakeSmart<CZvLaneRenderGridData>(12, tile.tileId, data, false);
    auto parser = MakeSmart<CZvLrParser>(laneFramework_.get());
    parser->SetCreatorTable(&counting);
    vitrel::ParserParameter param;
    param.resource = resource;
    param.data = record.Get();
    EXPECT_EQ(parser->Parse(&param), resource);
    EXPECT_FALSE(resource->IsFailed());
    *out = resource;
    return made;
  }

  // Elements of the last expansion by style key (main key << 32 | sub key).
  size_t KeyMade(uint32_t mainKey, uint32_t subKey) const {
    auto found = keysMade_.find((static_cast<uint64_t>(mainKey) << 32) | subKey);
    return found != keysMade_.end() ? found->second : 0;
  }

  builder_test::LaneServiceFramework laneFramework_;
  veld::lnds::fixture::FixtureLaneGeometryCounts counts_;
  std::vector<FixtureLaneTile> tiles_;
  std::map<uint64_t, size_t> keysMade_;
};

TEST_F(LaneCityTilesTest, TheTilesCarryWhatTheyDeclare) {
  ASSERT_EQ(tiles_.size(), 2u);
  EXPECT_EQ(counts_.laneGroups, 4u);
  EXPECT_GE(counts_.roadAreas, 5u);
  EXPECT_EQ(counts_.curbLines, 3u);
  EXPECT_EQ(counts_.arrows, 6u);
  EXPECT_EQ(counts_.extraAreas, 3u);
  EXPECT_EQ(counts_.raisedExtraAreas, 2u);
  uint32_t extraAreas = 0;
  for (const FixtureLaneTile& tile : tiles_) {
    LaneTileData data = BuildFixtureTile(tile);
    ASSERT_FALSE(data.empty()) << std::hex << tile.tileId;
    LndsTile read;
    ASSERT_TRUE(data.fillLndsTile(read, 0xFFFFFFFFu));
    ASSERT_EQ(read.laneGroups.size(), 2u);
    for (const veld::lnds::LaneGroup& g : read.laneGroups) {
      EXPECT_EQ(g.mainkey, 71012u);
      // Four line boundaries with their own points, the unused ones before
      // the last.
      ASSERT_EQ(g.boundaryGroupCount, 6u);
      for (uint32_t b : {0u, 1u, 2u, 5u}) {
        ASSERT_EQ(g.boundaryGroups[b].boundaryCount, 1u);
        EXPECT_GE(g.boundaryGroups[b].boundaries[0].geometry.pointsCnt, 2u);
        EXPECT_EQ(g.boundaryGroups[b].boundaries[0].segments[0].valueC, 71012u);
      }
    }
    EXPECT_FALSE(read.roadAreas.empty());
    // A kerb along each sidewalk; the north sidewalk also has a guard rail
    // (furniture key 71013, rail code 46) along its outer edge.
    const bool north = &tile == &tiles_.front();
    ASSERT_EQ(read.curbLines.size(), north ? 2u : 1u);
    if (north) {
      const veld::lnds::LaneCurbLine& rail = read.curbLines[1];
      ASSERT_EQ(rail.valueCount, 1u);
      ASSERT_EQ(rail.codeCount, 1u);
      EXPECT_EQ(rail.values[0], 71013u);
      EXPECT_EQ(rail.codes[0], 46u);
    }
    EXPECT_EQ(read.markingArrows.size(), 3u);
    // Each arrow's first four points are the corners of the painted
    // quad, clockwise seen from above, so that its triangles (0, 3, 2) and
    // (0, 2, 1) turn counter-clockwise, the side drawn: a rectangle whose
    // area is the product of its sides, not a line.
    for (const veld::lnds::LaneMarkingArrow& arrow : read.markingArrows) {
      ASSERT_GE(arrow.geometry.pointsCnt, 4u);
      const veld::lnds::LaneVec3d* p = arrow.geometry.points;
      double twiceArea = 0.0;
      for (int i = 0; i < 4; ++i) twiceArea += p[i].x * p[(i + 1) % 4].y - p[(i + 1) % 4].x * p[i].y;
      const double side01 = hypot(p[1].x - p[0].x, p[1].y - p[0].y);
      const double side12 = hypot(p[2].x - p[1].x, p[2].y - p[1].y);
      EXPECT_GT(side01, 0.0);
      EXPECT_GT(side12, 0.0);
      EXPECT_NEAR(-twiceArea / 2.0, side01 * side12, side01 * side12 * 0.01) << "arrow " << arrow.id;
    }
    // One low-level road per group, named after the city's road.
    ASSERT_EQ(read.lowLevelRoads.size(), 2u);
    EXPECT_FALSE(read.lowLevelRoads[0].name.empty());
    EXPECT_GE(read.lowLevelRoads[0].geometry.pointsCnt, 2u);
    // The road's name over the carriageway: one road text record naming
    // both low-level roads in the way of travel, so that their lines join
    // into one path.
    ASSERT_EQ(read.textRecords.size(), 1u);
    const veld::lnds::LaneTextRecord& text = read.textRecords[0];
    EXPECT_EQ(text.kind, 0u);
    EXPECT_EQ(text.name, read.lowLevelRoads[0].name);
    EXPECT_EQ(text.valueA, 71017u);
    EXPECT_EQ(text.codeA, 1u);
    ASSERT_EQ(text.idCount, 2u);
    const veld::lnds::LaneLowLevelRoad* named[2] = {nullptr, nullptr};
    for (uint16_t i = 0; i < text.idCount; ++i) {
      for (const veld::lnds::LaneLowLevelRoad& road : read.lowLevelRoads) {
        if (road.roadId == text.ids[i] || LaneLinkTwin(road.roadId) == text.ids[i]) named[i] = &road;
      }
      ASSERT_NE(named[i], nullptr) << i;
      EXPECT_EQ(text.ids[i] & kLaneLinkDirectionBit, 0u) << "taken as drawn, not reversed";
    }
    ASSERT_NE(named[0], named[1]);
    const veld::lnds::LaneVec3d& end = named[0]->geometry.points[named[0]->geometry.pointsCnt - 1];
    const veld::lnds::LaneVec3d& start = named[1]->geometry.points[0];
    EXPECT_NEAR(end.x, start.x, 0.5);
    EXPECT_NEAR(end.y, start.y, 0.5);
    // Extra areas: their own triangulation over all their points.
    for (const veld::lnds::LaneExtraArea& a : read.extraAreas) {
      ++extraAreas;
      EXPECT_EQ(a.geometry.pointsCnt, a.kind == 2 ? 6u : 4u);
      EXPECT_EQ(a.indexCount, a.kind == 2 ? 12u : 6u);
      EXPECT_NE(a.refId, 0u);
    }
  }
  EXPECT_EQ(extraAreas, counts_.extraAreas);
  EXPECT_EQ(counts_.textRecords, 2u);
}

TEST_F(LaneCityTilesTest, TheMainGridBuildsSurfacesLinesAndAreas) {
  for (const FixtureLaneTile& tile : tiles_) {
    CZvLRBaseResource* resource = nullptr;
    const std::map<Kind, size_t> made = Expand(tile, kLaneRenderModeFull, kLaneGridTypeMain, &resource);
    SCOPED_TRACE(testing::Message() << std::hex << tile.tileId);
    // Two groups: one surface each; edge, two dividers and the centre line
    // of both.
    EXPECT_EQ(Made(made, Kind::kLaneSurface), 2u);
    EXPECT_GE(Made(made, Kind::kLaneLine), 8u);
    EXPECT_GE(Made(made, Kind::kRoadAreaPass0), 2u);
    // Low-level road lines are of the low-level mode only.
    EXPECT_EQ(Made(made, Kind::kLowLevelRoadLine), 0u);
    size_t vertices = 0;
    for (const LaneElementRecord& r : resource->GetBuilt().records) vertices += r.vertexCount;
    EXPECT_GT(vertices, 0u);
  }
}

TEST_F(LaneCityTilesTest, TheLowLevelModeBuildsRibbonsAndExtraAreas) {
  size_t raisedZones = 0;
  size_t placements = 0;
  for (const FixtureLaneTile& tile : tiles_) {
    CZvLRBaseResource* resource = nullptr;
    const std::map<Kind, size_t> made = Expand(tile, kLaneRenderModeLowLevel, kLaneGridTypeMain, &resource);
    // The carriageways' low-level roads become the navigation road lines,
    // one per group; the lanes stay.
    EXPECT_EQ(Made(made, Kind::kLowLevelRoadLine), 2u);
    EXPECT_GE(Made(made, Kind::kLaneSurface), 2u);
    // Every extra area is drawn and measured into a placement under its
    // reference id (each at least 1 m both ways); those of sub key 233 as
    // raised painted zones (71017, 40).
    EXPECT_GE(Made(made, Kind::kExtraArea), 1u);
    raisedZones += KeyMade(71017, 40);
    placements += resource->GetTables().extraPlacements.size();
  }
  EXPECT_EQ(placements, counts_.extraAreas);
  EXPECT_GE(raisedZones, counts_.raisedExtraAreas);
  // The full mode draws no extra areas.
  for (const FixtureLaneTile& tile : tiles_) {
    CZvLRBaseResource* resource = nullptr;
    const std::map<Kind, size_t> made = Expand(tile, kLaneRenderModeFull, kLaneGridTypeMain, &resource);
    EXPECT_EQ(Made(made, Kind::kExtraArea), 0u);
    EXPECT_TRUE(resource->GetTables().extraPlacements.empty());
  }
}

TEST_F(LaneCityTilesTest, TheDetailedGridBuildsKerbsRailsAndArrows) {
  size_t curbs = 0;
  size_t arrows = 0;
  for (const FixtureLaneTile& tile : tiles_) {
    CZvLRBaseResource* resource = nullptr;
    const std::map<Kind, size_t> made = Expand(tile, kLaneRenderModeFull, kLaneGridTypeDetail, &resource);
    curbs += Made(made, Kind::kCurbLine);
    arrows += Made(made, Kind::kMarkingArrow);
    // Lane surfaces are of the main grid only.
    EXPECT_EQ(Made(made, Kind::kLaneSurface), 0u);
  }
  // A kerb element each, and the rail's elements with its posts and their
  // tops.
  EXPECT_GT(curbs, 4u);
  EXPECT_GE(arrows, 6u);
}

}  // namespace
}  // namespace lane
