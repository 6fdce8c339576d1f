// The tile map blob: which administrative areas cover each grid cell of one
// or more levels (cell grid of level L: 2^L columns of 360/2^L degrees and
// 2^L rows of 180/2^L degrees, row 0 at the north). Little-endian,
// unaligned:
//
//   TileMapHeader, 24 bytes at 0: two words not read, cityTotal (record
//     indexes must be below it; UR table entries copied), levelCount (at
//     most 20), urCount (UR table entries searched), urTableOffset.
//   TileMapLevel, levelCount x 12 bytes from 24: levelId, recordsOffset,
//     recordCount (at most 10,000).
//   TileMapCity, 28 bytes: minX, minY, maxX, maxY (u16, the cell box),
//     adcode, shapeOffset, shapeLength, groupCount (u32), a u16 not read,
//     shapeType (u8), runWidths (u8).
//   UR table (nation map): 8-byte entries sorted by adcode: u32 adcode,
//     u16 urId, 2 bytes not read.
//
// Shapes say which cells of the box belong to the area. W and H are the
// box's width and height, (x', y') the cell within it, R = ceil(W / 16):
//   0 bitmap: H rows of R 16-bit words; bit x' % 16 of word y' * R + x' / 16.
//   1 group codes: groups of 16 cells, group g = y' * R + x' / 16; 2-bit
//     codes of groupCount groups, four per byte (bits 2(g%4) and up), the
//     code area rounded up to 4 bytes; then one 16-bit mask per group of
//     code 2. Code 0 outside, 1 inside, 2 and 3 the bit x' % 16 of mask k,
//     k = the number of code-2 groups before g.
//   2, 3 runs: cells numbered y' + x' * H (2, by column) or x' + y' * W
//     (3, by row); shapeLength / (s + l) runs of an s-byte start and an
//     l-byte length, sorted by start (low 4 bits of runWidths 4: s = 4,
//     else 2; high 4 bits 2: l = 2, else 1). A run whose start is the cell
//     contains it; otherwise the last run starting below it contains it
//     when the cell is before start + length.
//   Any other type contains no cell.
#pragma once

#include <stdint.h>

#include <functional>

namespace adcode {

constexpr uint32_t kTileMapHeaderBytes = 24;
constexpr uint32_t kTileMapLevelBytes = 12;
constexpr uint32_t kTileMapCityBytes = 28;
constexpr uint32_t kTileMapUrEntryBytes = 8;
constexpr uint32_t kTileMapMaxLevels = 20;
constexpr uint32_t kTileMapMaxRecords = 10000;
// Candidate boxes tested per cell.
constexpr int32_t kTileMapMaxCandidates = 16;
// Cells of one area listed at most (a larger box is refused).
constexpr uint64_t kTileMapMaxAreaCells = 1u << 22;
// Levels of the queries: cities, counties.
constexpr uint32_t kTileMapCityLevel = 14;
constexpr uint32_t kTileMapCountyLevel = 15;

constexpr uint8_t kShapeBitmap = 0;
constexpr uint8_t kShapeGroupCodes = 1;
constexpr uint8_t kShapeRunsByColumn = 2;
constexpr uint8_t kShapeRunsByRow = 3;
constexpr uint8_t kGroupCodeInside = 1;
constexpr uint8_t kGroupCodeMask = 2;
constexpr uint32_t kCellsPerGroup = 16;
constexpr uint32_t kGroupCodesPerByte = 4;
constexpr uint32_t kGroupCodeAreaAlign = 4;
constexpr uint8_t kRunStartWide = 4;   // low nibble of runWidths
constexpr uint8_t kRunLengthWide = 2;  // high nibble of runWidths

struct TileMapHeader {
  uint32_t cityTotal = 0;
  uint32_t levelCount = 0;
  uint32_t urCount = 0;
  uint32_t urTableOffset = 0;
  static TileMapHeader decode(const uint8_t* p);
};

struct TileMapLevel {
  uint32_t levelId = 0;
  uint32_t recordsOffset = 0;
  uint32_t recordCount = 0;
  static TileMapLevel decode(const uint8_t* p);
};

struct TileMapCity {
  uint16_t minX = 0;
  uint16_t minY = 0;
  uint16_t maxX = 0;
  uint16_t maxY = 0;
  uint32_t adcode = 0;
  uint32_t shapeOffset = 0;
  uint32_t shapeLength = 0;
  uint32_t groupCount = 0;
  uint8_t shapeType = 0;
  uint8_t runWidths = 0;
  static TileMapCity decode(const uint8_t* p);
};

// Whether the record's shape contains cell (x, y). `shape` holds the
// `available` bytes from the record's shapeOffset on (the rest of a blob,
// or a shape read on its own); every access is checked against them, and
// run shapes read at most shapeLength of them.
bool tileMapShapeContains(const TileMapCity& record, const uint8_t* shape, uint64_t available, uint32_t x, uint32_t y);

// Calls `cell(x, y)` for every cell of the record's box that its shape
// contains, row by row from minY and west to east within a row: the same
// cells as tileMapShapeContains, in time linear in the box.
void forEachShapeCell(const TileMapCity& record, const uint8_t* shape, uint64_t available,
                      const std::function<void(uint32_t x, uint32_t y)>& cell);

}  // namespace adcode
