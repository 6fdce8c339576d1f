#include "devkit/polygon_parser/bmd_polygon_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/areas/standard/standard_grid.h"
#include "map_base/areas/standard/tests/standard_test_support.h"
#include "map_base/core/grid/tile_data_record.h"
#include "render/framework/scenes/parser_parameter.h"

namespace {

using standardtest::Square;
using standardtest::TileBytes;

// Parses `bytes` into a fresh resource; the parser's answer.
void* Parse(const std::string& bytes, StandardGridResource* resource) {
  auto record = CZvCommonGridData::Create(maco::kStandardDataType);
  record->SetData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  auto parser = vitrel::MakeSmart<maco::BmdPolygonParser>();
  vitrel::ParserParameter parameter;
  parameter.resource = resource;
  parameter.data = record.Get();
  return parser->Parse(&parameter);
}

TEST(BmdPolygonParserTest, MalformedOrForeignInputLeavesTheResourceWithoutBatches) {
  const std::string tile = TileBytes({Square(0, 0, 100, 100)});
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string wrong_magic = tile;
  wrong_magic[0] = 'X';
  const Case cases[] = {
      {"empty", std::string()},
      {"header only, cut", tile.substr(0, 3)},
      {"cut inside the chapter", tile.substr(0, tile.size() - 5)},
      {"wrong magic", wrong_magic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resource = vitrel::MakeSmart<StandardGridResource>();
    EXPECT_EQ(Parse(c.bytes, resource.Get()), nullptr);
    EXPECT_EQ(resource->GetBatchCount(maco::kPolygonBatchList), 0u);
    EXPECT_TRUE(resource->IsEmpty());
  }

  // No resource or no record: nothing to do.
  auto parser = vitrel::MakeSmart<maco::BmdPolygonParser>();
  vitrel::ParserParameter parameter;
  EXPECT_EQ(parser->Parse(&parameter), nullptr);

  auto resource = vitrel::MakeSmart<StandardGridResource>();
  EXPECT_EQ(Parse(tile, resource.Get()), resource.Get());
  EXPECT_FALSE(resource->IsEmpty());
  int32_t vertex_bytes = 0;
  int32_t index_bytes = 0;
  resource->GetCounts(vertex_bytes, index_bytes);
  EXPECT_EQ(vertex_bytes, 4 * maco::kPolygonVertexStride);
  EXPECT_EQ(index_bytes, 6 * 2);
}

// Every ring of a polygon goes into one triangulation: an inner ring is a
// hole, points after the last ring end are no ring.
TEST(BmdPolygonParserTest, InnerRingsAreHolesOfTheirPolygon) {
  auto joined = [](std::vector<bmd::PolygonData> rings) {
    bmd::PolygonData polygon;
    for (const bmd::PolygonData& ring : rings) {
      polygon.points.insert(polygon.points.end(), ring.points.begin(), ring.points.end());
    }
    return polygon;
  };
  bmd::PolygonData open_tail = joined({Square(0, 0, 100, 100)});
  open_tail.points.push_back(open_tail.points[0]);
  open_tail.points.back().flags = 0;
  open_tail.points.push_back(open_tail.points[2]);
  open_tail.points.back().flags = 0;
  struct Case {
    const char* name;
    bmd::PolygonData polygon;
    int32_t vertices;
    int32_t triangles;
  };
  const Case cases[] = {
      // The band around a square hole: 8 triangles over the 8 points (a
      // fan of the outer ring alone covers the hole with 2).
      {"square with a hole", joined({Square(0, 0, 1000, 1000), Square(200, 200, 800, 800)}), 8, 8},
      // n points with h holes: n + 2 h - 2 triangles.
      {"square with two holes",
       joined({Square(0, 0, 1000, 1000), Square(100, 100, 400, 400), Square(600, 600, 900, 900)}), 12, 14},
      {"open points after the ring", open_tail, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resource = vitrel::MakeSmart<StandardGridResource>();
    ASSERT_EQ(Parse(TileBytes({c.polygon}), resource.Get()), resource.Get());
    int32_t vertex_bytes = 0;
    int32_t index_bytes = 0;
    resource->GetCounts(vertex_bytes, index_bytes);
    EXPECT_EQ(vertex_bytes, c.vertices * maco::kPolygonVertexStride);
    EXPECT_EQ(index_bytes, c.triangles * 3 * 2);
  }
}

}  // namespace
