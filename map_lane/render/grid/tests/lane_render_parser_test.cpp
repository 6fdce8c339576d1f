// The lane render parser: the extents of the referenced lane tiles, the
// records it refuses (empty, not a lane record, no tile bytes, no lane
// service of the framework), a whole parse of a small stored tile whose
// road area a stand-in creator turns into one element, and a parse whose
// framework loses its lane service during the build.
#include "map_lane/render/grid/lane_render_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_lane/data/lane_tile_data.h"
#include "map_lane/render/grid/lane_framework_service.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/grid/lane_tile_tasks.h"
#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/tests/lane_builder_fixture.h"
#include "qtk/geo_converter.h"
#include "qtk/tile_math.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace lane {
namespace {

using builder_test::BuilderFixture;
using builder_test::Quad;
using veld::lnds::LndsTile;
using vitrel::MakeSmart;

constexpr double kUnitsPerMetre = 6.698324;

float PairHeight(double z) { return static_cast<float>(LaneTool::CentiValue(z, 2.0) * kUnitsPerMetre); }

TEST_F(BuilderFixture, ExtentsJoinThePairsOfOneLaneTile) {
  MakeResource(kLaneRenderModeFull);
  const uint32_t first = mortonTileId(26975, 12415, 15);
  const uint32_t second = mortonTileId(26976, 12415, 15);
  const uint32_t unpaired = mortonTileId(26977, 12415, 15);
  LndsTile tile;
  tile.pointPairs.push_back({first, {116.40, 39.90, 5000.0}, {116.41, 39.91, 7000.0}});
  tile.pointPairs.push_back({first, {116.39, 39.92, 9000.0}, {116.405, 39.905, 1000.0}});
  // A "no position" point stays as it is.
  tile.pointPairs.push_back({second, {-9999999.0, -9999999.0, 0.0}, {116.42, 39.9, 0.0}});
  tile.referencedIds = {first, unpaired, second};
  grid_->AddExtent(first, 1, 2, 3, 4, 5, 6);  // replaced

  CZvLrParser::CollectExtents(tile, grid_.Get());
  const std::vector<LaneTileExtent>& extents = grid_->GetExtents();
  ASSERT_EQ(extents.size(), 3u);
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;
  veld::LonLatToPixel(20, 116.39, 39.92, x0, y0);  // west and north of all
  veld::LonLatToPixel(20, 116.41, 39.90, x1, y1);  // east and south of all
  EXPECT_DOUBLE_EQ(extents[0].minX, x0);
  EXPECT_DOUBLE_EQ(extents[0].minY, y0);
  EXPECT_DOUBLE_EQ(extents[0].maxX, x1);
  EXPECT_DOUBLE_EQ(extents[0].maxY, y1);
  // The larger first height (from the second points), the smaller second
  // (from the first points).
  EXPECT_FLOAT_EQ(extents[0].maxHeight, PairHeight(7000.0));
  EXPECT_FLOAT_EQ(extents[0].minHeight, PairHeight(5000.0));
  EXPECT_EQ(extents[0].key, qtk::MakeGridKeyEx(15, 26975, 12415, kLaneDataTypeMain, 0));
  // Referenced without a pair: zero.
  EXPECT_EQ(extents[1].minX, 0.0);
  EXPECT_EQ(extents[1].maxY, 0.0);
  EXPECT_EQ(extents[1].maxHeight, 0.0f);
  EXPECT_DOUBLE_EQ(extents[2].minX, -9999999.0);
  EXPECT_DOUBLE_EQ(extents[2].minY, -9999999.0);
}

LaneTileData StoredTile(uint32_t tileId, bool withArea, const char* textName = nullptr) {
  flatbuffers::FlatBufferBuilder b;
  const fb::LaneVec3d from(116.40, 39.90, 5000.0);
  const fb::LaneVec3d to(116.41, 39.91, 7000.0);
  auto pairs =
      b.CreateVector(std::vector<flatbuffers::Offset<fb::SegmentPair>>{fb::CreateSegmentPair(b, tileId, &from, &to)});
  auto refs = b.CreateVector(std::vector<int32_t>{static_cast<int32_t>(tileId)});
  std::vector<flatbuffers::Offset<fb::RoadArea>> areas;
  if (withArea) {
    std::vector<fb::LaneVec3d> points{{116.40, 39.90, 0.0}, {116.401, 39.90, 0.0}, {116.401, 39.901, 0.0}};
    auto outline = fb::CreateLanePolyline(b, b.CreateVectorOfStructs(points));
    areas.push_back(fb::CreateRoadArea(b, 70, 1, 71012, 1, outline));
  }
  auto areaVector = b.CreateVector(areas);
  std::vector<flatbuffers::Offset<fb::NamedObject>> texts;
  const std::vector<uint64_t> textIds{501, 502};
  if (textName != nullptr) texts.push_back(fb::CreateNamedObjectDirect(b, 1, &textIds, textName));
  auto textVector = b.CreateVector(texts);
  fb::LaneTileBuilder root(b);
  root.add_status(0);
  root.add_tileId(tileId);
  root.add_segmentPairs(pairs);
  root.add_referencedTileIds(refs);
  root.add_roadAreas(areaVector);
  root.add_namedObjects(textVector);
  b.Finish(root.Finish());
  LaneTileData data;
  EXPECT_TRUE(data.adoptBytes(b.GetBufferPointer(), b.GetSize(), true));
  return data;
}

TEST_F(BuilderFixture, AParseBuildsTheStoredTileIntoTheResource) {
  CZvLRBaseResource* resource = MakeResource(kLaneRenderModeFull);
  const uint32_t tileId = mortonTileId(26975, 12415, 15);
  auto record = MakeSmart<CZvLaneRenderGridData>(12, tileId, StoredTile(tileId, true), false);
  LaneCreatorTable table{};
  size_t areas = 0;
  table[static_cast<size_t>(LaneCreatorKind::kRoadAreaPass0)] = [&areas](LRHDCreator& b, LndsTile& tile) {
    areas = tile.roadAreas.size();
    Quad q;
    uint32_t mainKey = tile.roadAreas[0].mainkey;
    uint32_t subKey = tile.roadAreas[0].subkey;
    b.SubmitPlainElement(q.positions.data(), q.textures.data(), 4, q.indexes.data(), 6, mainKey, subKey, 3, false,
                         false, tile.roadAreas[0].id, nullptr);
  };
  builder_test::LaneServiceFramework framework;
  auto parser = MakeSmart<CZvLrParser>(framework.get());
  parser->SetCreatorTable(&table);
  vitrel::ParserParameter param;
  param.resource = resource;
  param.data = record.Get();
  EXPECT_EQ(parser->Parse(&param), resource);
  EXPECT_FALSE(resource->IsFailed());
  EXPECT_EQ(areas, 1u);
  EXPECT_EQ(resource->GetBuilt().records.size(), 1u);
  EXPECT_EQ(resource->GetTables().tileId, tileId);
  ASSERT_EQ(grid_->GetExtents().size(), 1u);
  EXPECT_FLOAT_EQ(grid_->GetExtents()[0].maxHeight, PairHeight(7000.0));
  // The grid keeps the builder's tile bounds (the world box of a tile
  // without lane groups, ordered).
  EXPECT_LT(grid_->GetTileBounds()[0], grid_->GetTileBounds()[2]);
}

// A parse lists the tile's named elements in the view's element list (a
// lane text under each id it runs along) until the resource is rebuilt.
TEST_F(BuilderFixture, AParseListsTheNamedElementsOfItsTileUntilTheNextBuild) {
  CZvLRBaseResource* resource = MakeResource(kLaneRenderModeFull);
  const uint32_t tileId = mortonTileId(26975, 12415, 15);
  builder_test::LaneServiceFramework framework;
  ASSERT_TRUE(framework.get()->Init());
  auto parser = MakeSmart<CZvLrParser>(framework.get());
  LaneCreatorTable table{};
  parser->SetCreatorTable(&table);
  vitrel::ParserParameter param;
  param.resource = resource;
  for (const char* name : {"Harbour St", "Quay Rd", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(name != nullptr ? name : "no text");
    auto record = MakeSmart<CZvLaneRenderGridData>(12, tileId, StoredTile(tileId, false, name), false);
    param.data = record.Get();
    resource->ResetBuild();
    ASSERT_EQ(parser->Parse(&param), resource);
    vitrel::SmartPtr<LaneElementList> list = FindLaneElementList(framework.get());
    ASSERT_TRUE(list);
    std::string found;
    for (uint64_t id : {501u, 502u}) {
      EXPECT_EQ(list->FindName(id, &found), name != nullptr) << id;
      if (name != nullptr) EXPECT_EQ(found, name);
    }
    EXPECT_EQ(list->Registry().Count(), name != nullptr ? 2u : 0u) << "the earlier build's elements left";
  }
  framework.get()->Uninit();
}

// A parse for a framework without a lane service (a view whose lane view
// is gone) reads nothing, even of a record holding a good tile.
TEST_F(BuilderFixture, RecordsWithoutATileAreRefused) {
  const uint32_t tileId = mortonTileId(26975, 12415, 15);
  struct Case {
    const char* what;
    vitrel::SmartPtr<CZvCommonGridData> record;
    bool laneService;
    bool answersResource;
  };
  auto plain = MakeSmart<CZvCommonGridData>(12);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  plain->SetData(bytes, 4);
  const Case cases[] = {
      // The server has no such tile: the grid expands to nothing.
      {"empty record", MakeSmart<CZvLaneRenderGridData>(12, tileId, LaneTileData(), true), true, true},
      {"no tile bytes", MakeSmart<CZvLaneRenderGridData>(12, tileId, LaneTileData(), false), true, false},
      {"not a lane record", plain, true, false},
      {"no record", nullptr, true, false},
      {"no lane service", MakeSmart<CZvLaneRenderGridData>(12, tileId, StoredTile(tileId, true), false), false, false},
  };
  builder_test::LaneServiceFramework withService;
  vitrel::Framework withoutService;
  for (const Case& c : cases) {
    CZvLRBaseResource* resource = MakeResource(kLaneRenderModeFull);
    grid_->AddExtent(tileId, 1, 2, 3, 4, 5, 6);
    auto parser = MakeSmart<CZvLrParser>(c.laneService ? withService.get() : &withoutService);
    vitrel::ParserParameter param;
    param.resource = resource;
    param.data = c.record.Get();
    void* result = parser->Parse(&param);
    EXPECT_EQ(result, c.answersResource ? resource : nullptr) << c.what;
    EXPECT_TRUE(resource->IsFailed()) << c.what;
    // Nothing was decoded: the extents are as they were.
    EXPECT_EQ(grid_->GetExtents().size(), 1u) << c.what;
  }
  EXPECT_EQ(CZvLrParser::ParseLndsTileData(nullptr, nullptr), nullptr);
}

// The view takes its lane data away while a tile is built: the parse
// answers nothing, so the expansion fails and the grid asks again instead
// of showing a tile of a view that gives no lanes.
TEST_F(BuilderFixture, AServiceTakenAwayDuringTheBuildFailsTheParse) {
  CZvLRBaseResource* resource = MakeResource(kLaneRenderModeFull);
  const uint32_t tileId = mortonTileId(26975, 12415, 15);
  auto record = MakeSmart<CZvLaneRenderGridData>(12, tileId, StoredTile(tileId, true), false);
  builder_test::LaneServiceFramework framework;
  LaneCreatorTable table{};
  bool built = false;
  table[static_cast<size_t>(LaneCreatorKind::kRoadAreaPass0)] = [&framework, &built](LRHDCreator&, LndsTile&) {
    built = true;
    SetFrameworkLaneService(framework.get(), nullptr);
  };
  auto parser = MakeSmart<CZvLrParser>(framework.get());
  parser->SetCreatorTable(&table);
  vitrel::ParserParameter param;
  param.resource = resource;
  param.data = record.Get();
  EXPECT_EQ(parser->Parse(&param), nullptr);
  EXPECT_TRUE(built);
}

}  // namespace
}  // namespace lane

namespace lane {
namespace {

using builder_test::BuilderFixture;
using builder_test::Kind;
using builder_test::Quad;
using veld::lnds::LndsTile;
using vitrel::MakeSmart;

// The builder is lit while the scene light (boolean state 66) is on: a
// submission with the lit override is stored in the lit form then.
TEST_F(BuilderFixture, TheSceneLightMakesTheBuilderLit) {
  vitrel::Framework framework;
  framework.Init();
  framework.GetStateMachine()->SetupEntries();
  builder_test::NoLaneStore lanes;
  ASSERT_TRUE(SetFrameworkLaneService(&framework, &lanes));
  const uint32_t tileId = mortonTileId(26975, 12415, 15);
  for (bool light : {false, true}) {
    framework.GetStateMachine()->SetBool(maco::kBoolStateSceneLight, light);
    CZvLRBaseResource* resource = MakeResource(kLaneRenderModeFull);
    auto record = MakeSmart<CZvLaneRenderGridData>(12, tileId, StoredTile(tileId, true), false);
    uint32_t form = 99;
    LaneCreatorTable table{};
    table[static_cast<size_t>(Kind::kRoadAreaPass0)] = [&form](LRHDCreator& b, LndsTile&) {
      Quad q;
      uint32_t mainKey = 71012;
      uint32_t subKey = 1;
      LaneElementRecord* element =
          b.SubmitElement(q.positions.data(), q.textures.data(), q.normals.data(), 4, q.indexes.data(), 6, mainKey,
                          subKey, 3, false, false, 1, nullptr, nullptr, 0, true);
      if (element != nullptr) form = element->form;
    };
    auto parser = MakeSmart<CZvLrParser>(&framework);
    parser->SetCreatorTable(&table);
    vitrel::ParserParameter param;
    param.framework = &framework;
    param.resource = resource;
    param.data = record.Get();
    EXPECT_EQ(parser->Parse(&param), resource);
    EXPECT_EQ(form, light ? kLaneElementFormLit : kLaneElementFormPlain) << "light " << light;
  }
  framework.Stop();
  framework.Uninit();
}

}  // namespace
}  // namespace lane
