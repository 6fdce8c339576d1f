/*
 * Runs the road parser over records that yield no roads and checks what it leaves on the resource:
 * the record's version, the empty mark and no line observer. One parser serves both cases, so the
 * second parse also shows that nothing lingers from the first.
 */
#include "map_base/roads/road/road_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "devkit/fixture/bmd_encoder.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/roads/road/road_grid.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {
namespace {

// Encodes a tile with one style group that holds a single two-point line. A failed encoding marks
// the test as failed but does not stop the caller.
std::string RoadTile(uint32_t styleWord) {
  bmd::TileData tile;
  bmd::StyleGroup<bmd::LineData> group;
  group.style.word0 = styleWord;
  group.style.level = 12;
  bmd::LineData line;
  bmd::Coord a;
  bmd::Coord b;
  b.x = 100;
  line.points = {a, b};
  group.features.push_back(line);
  tile.lines.push_back(group);
  std::string bytes;
  EXPECT_TRUE(bmd::EncodeTile(tile, &bytes));
  return bytes;
}

TEST(RoadParserTest, RecordsWithoutRoadsLeaveTheResourceEmpty) {
  vitrel::Framework framework;
  auto parser = vitrel::MakeSmart<CZvRoadParser>();
  struct Case {
    std::string bytes;
    int32_t version;
  };
  // No data, and roads whose style the view does not know.
  const Case cases[] = {{"", 9}, {RoadTile(0x20200000), 11}};
  for (const Case& c : cases) {
    auto resource = vitrel::MakeSmart<RoadGridResource>();
    // Marked as not empty beforehand, so that IsEmpty() below can only turn true through the
    // parse.
    resource->SetEmpty(false);
    auto record = CZvCommonGridData::Create(2);
    record->SetData(reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<int32_t>(c.bytes.size()));
    record->SetVersion(c.version);
    vitrel::ParserParameter parameter;
    parameter.framework = &framework;
    parameter.resource = resource.Get();
    parameter.data = record.Get();
    EXPECT_EQ(parser->DoParse(&parameter), resource.Get());
    EXPECT_EQ(resource->GetDataVersion(), c.version);
    EXPECT_TRUE(resource->IsEmpty());
    EXPECT_EQ(parser->Observers().line, nullptr);
  }
  // Another kind of resource is not parsed.
  vitrel::ParserParameter other;
  // The call must return null for a parameter on which nothing was set.
  EXPECT_EQ(parser->DoParse(&other), nullptr);
}

}  // namespace
}  // namespace maco
