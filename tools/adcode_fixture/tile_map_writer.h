// Writer of tile map blobs (map_data/adcode/tile_map_format.h): records with
// their boxes and shapes, levels, and the UR table of a nation map.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace adcode_fixture {

// Whether local cell (x', y') of a box belongs to the area.
using CellPredicate = std::function<bool(uint32_t lx, uint32_t ly)>;

struct TileMapRecordSpec {
  uint16_t minX = 0;
  uint16_t minY = 0;
  uint16_t maxX = 0;
  uint16_t maxY = 0;
  uint32_t adcode = 0;
  uint8_t shapeType = 0;
  uint8_t runWidths = 0;
  uint32_t groupCount = 0;
  std::string shape;  // placed by encodeTileMap; shapeLength is its size
};

struct TileMapLevelSpec {
  uint32_t levelId = 0;
  std::vector<TileMapRecordSpec> records;
};

struct UrTableEntry {
  uint32_t adcode = 0;
  uint16_t urId = 0;
};

struct TileMapSpec {
  std::vector<TileMapLevelSpec> levels;
  // Written sorted by adcode (nation maps).
  std::vector<UrTableEntry> urTable;
  // 0: the larger of the UR table's size and the largest level's record
  // count. The UR table is padded to cityTotal entries.
  uint32_t cityTotal = 0;
};

std::string encodeTileMap(const TileMapSpec& spec);

// Shapes of a W x H box from a predicate.
std::string bitmapShape(uint32_t width, uint32_t height, const CellPredicate& inside);
// Sets *groupCount to the number of groups (H * ceil(W / 16)).
std::string groupCodeShape(uint32_t width, uint32_t height, const CellPredicate& inside, uint32_t* groupCount);
// Runs by column (type 2) or by row (type 3) with the widths of runWidths.
std::string runShape(uint8_t shapeType, uint8_t runWidths, uint32_t width, uint32_t height,
                     const CellPredicate& inside);

// A record over the box whose shape of `shapeType` holds the cells of
// `inside` (local coordinates).
TileMapRecordSpec shapedRecord(uint16_t minX, uint16_t minY, uint16_t maxX, uint16_t maxY, uint32_t adcode,
                               uint8_t shapeType, const CellPredicate& inside);

}  // namespace adcode_fixture
