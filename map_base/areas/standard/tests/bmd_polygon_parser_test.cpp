#include "map_base/areas/standard/bmd_polygon_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "map_base/areas/standard/standard_grid.h"
#include "map_base/areas/standard/tests/standard_test_support.h"
#include "map_base/core/grid/tile_data_record.h"
#include "render/framework/parser_parameter.h"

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

}  // namespace
