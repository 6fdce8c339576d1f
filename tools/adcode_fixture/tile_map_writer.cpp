/*
 * Builds a tile map blob in memory from a description of its levels, records and table entries. A
 * cell predicate over a box becomes shape bytes in one of three encodings, and shapedRecord picks
 * the encoder and fills the record fields that go with it. encodeTileMap then works out every
 * offset before it writes a byte, so the order in which it appends the sections has to match that
 * calculation.
 */
#include "tools/adcode_fixture/tile_map_writer.h"

#include <algorithm>

#include "map_data/adcode/tile_map_format.h"
#include "tools/adcode_fixture/adcode_fixture_writer.h"

namespace adcode_fixture {

namespace {

// Rounds up, since each row starts a new 16-cell group: a width of 17 takes 2 groups.
uint32_t wordsPerRow(uint32_t width) { return (width + 15) / 16; }

// Low byte first; bits of v above the given number of bytes are dropped.
void putN(std::string* out, uint32_t v, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; ++i) putU8(out, static_cast<uint8_t>(v >> (8 * i)));
}

// The 16-bit mask of group g's cells.
uint16_t groupMask(uint32_t width, uint32_t height, uint32_t group, const CellPredicate& inside) {
  const uint32_t r = wordsPerRow(width);
  const uint32_t ly = group / r;
  uint16_t mask = 0;
  for (uint32_t b = 0; b < 16; ++b) {
    // With width 20 there are 2 groups per row, so group 3 is row 1 from column 16. Its bits 4 to
    // 15 lie past the width and stay 0.
    const uint32_t lx = (group % r) * 16 + b;
    if (lx < width && ly < height && inside(lx, ly)) mask = static_cast<uint16_t>(mask | (1u << b));
  }
  return mask;
}

}  // namespace

std::string bitmapShape(uint32_t width, uint32_t height, const CellPredicate& inside) {
  std::string out;
  for (uint32_t g = 0; g < height * wordsPerRow(width); ++g) putU16(&out, groupMask(width, height, g, inside));
  return out;
}

std::string groupCodeShape(uint32_t width, uint32_t height, const CellPredicate& inside, uint32_t* groupCount) {
  const uint32_t groups = height * wordsPerRow(width);
  *groupCount = groups;
  // Two bits per group, padded to a multiple of 4 bytes: 17 groups need 5 bytes and take 8. The
  // masks start after the padding.
  std::string codes(((groups + 3) / 4 + 3) / 4 * 4, '\0');
  std::string masks;
  for (uint32_t g = 0; g < groups; ++g) {
    const uint16_t mask = groupMask(width, height, g, inside);
    uint32_t code = 0;
    if (mask != 0) {
      // Full groups (every cell of the box in the group inside) are code 1.
      const uint16_t full = groupMask(width, height, g, [](uint32_t, uint32_t) { return true; });
      // Comparing with 0xFFFF would miss full groups at the right edge, where a width of 20 leaves
      // only 4 cells.
      code = mask == full ? adcode::kGroupCodeInside : adcode::kGroupCodeMask;
    }
    // Group 5 lands in byte 1, bits 2 and 3.
    codes[g / 4] = static_cast<char>(static_cast<uint8_t>(codes[g / 4]) | (code << (2 * (g % 4))));
    if (code == adcode::kGroupCodeMask) putU16(&masks, mask);
  }
  // Only groups with the mask code have a mask, in group order, so a mask's position is the number
  // of mask codes before its group.
  return codes + masks;
}

std::string runShape(uint8_t shapeType, uint8_t runWidths, uint32_t width, uint32_t height,
                     const CellPredicate& inside) {
  const uint32_t startBytes = (runWidths & 0x0F) == adcode::kRunStartWide ? 4 : 2;
  const uint32_t lengthBytes = (runWidths >> 4) == adcode::kRunLengthWide ? 2 : 1;
  const uint32_t maxLength = lengthBytes == 2 ? 0xFFFF : 0xFF;
  const uint32_t cells = width * height;
  std::string out;
  uint32_t l = 0;
  while (l < cells) {
    auto cellInside = [&](uint32_t n) {
      // Cell numbers run on from one column or row into the next, and so may a run. By column with
      // height 3, cell 7 is column 2, row 1.
      const uint32_t lx = shapeType == adcode::kShapeRunsByColumn ? n / height : n % width;
      const uint32_t ly = shapeType == adcode::kShapeRunsByColumn ? n % height : n / width;
      return inside(lx, ly);
    };
    if (!cellInside(l)) {
      ++l;
      continue;
    }
    // Ends at least at 1, because cell l is inside, so the outer loop advances. A longer stretch
    // is split: 300 cells with one-byte lengths give runs of 255 and 45.
    uint32_t length = 0;
    while (l + length < cells && length < maxLength && cellInside(l + length)) ++length;
    putN(&out, l, startBytes);
    putN(&out, length, lengthBytes);
    l += length;
  }
  return out;
}

TileMapRecordSpec shapedRecord(uint16_t minX, uint16_t minY, uint16_t maxX, uint16_t maxY, uint32_t adcode,
                               uint8_t shapeType, const CellPredicate& inside) {
  TileMapRecordSpec r;
  r.minX = minX;
  r.minY = minY;
  r.maxX = maxX;
  r.maxY = maxY;
  r.adcode = adcode;
  r.shapeType = shapeType;
  // Box corners are inclusive, so 5 to 9 is 5 cells; a maximum below its minimum would wrap to a
  // huge size.
  const uint32_t width = static_cast<uint32_t>(maxX - minX) + 1;
  const uint32_t height = static_cast<uint32_t>(maxY - minY) + 1;
  switch (shapeType) {
    case adcode::kShapeBitmap:
      r.shape = bitmapShape(width, height, inside);
      break;
    case adcode::kShapeGroupCodes:
      r.shape = groupCodeShape(width, height, inside, &r.groupCount);
      break;
    // Any other type is written as runs, by row unless it is kShapeRunsByColumn.
    default:
      r.runWidths = static_cast<uint8_t>(adcode::kRunStartWide | (adcode::kRunLengthWide << 4));
      r.shape = runShape(shapeType, r.runWidths, width, height, inside);
      break;
  }
  return r;
}

std::string encodeTileMap(const TileMapSpec& spec) {
  using namespace adcode;
  std::vector<UrTableEntry> table = spec.urTable;
  // Sorts a copy, as spec is const; entries with equal adcodes may end up in either order.
  std::sort(table.begin(), table.end(),
            [](const UrTableEntry& a, const UrTableEntry& b) { return a.adcode < b.adcode; });
  uint32_t cityTotal = spec.cityTotal;
  if (cityTotal == 0) {
    cityTotal = static_cast<uint32_t>(table.size());
    for (const TileMapLevelSpec& level : spec.levels) {
      cityTotal = std::max(cityTotal, static_cast<uint32_t>(level.records.size()));
    }
  }
  // Records right after the level table, then the shapes, then the UR table.
  uint32_t at = kTileMapHeaderBytes + kTileMapLevelBytes * static_cast<uint32_t>(spec.levels.size());
  std::vector<uint32_t> recordsOffsets;
  for (const TileMapLevelSpec& level : spec.levels) {
    recordsOffsets.push_back(at);
    at += kTileMapCityBytes * static_cast<uint32_t>(level.records.size());
  }
  std::string shapes;
  std::vector<std::vector<uint32_t>> shapeOffsets;
  for (const TileMapLevelSpec& level : spec.levels) {
    shapeOffsets.emplace_back();
    for (const TileMapRecordSpec& record : level.records) {
      // Taken before the append, so it is the shape's start, counted from the start of the blob.
      shapeOffsets.back().push_back(at + static_cast<uint32_t>(shapes.size()));
      shapes += record.shape;
    }
  }
  const uint32_t urTableOffset = at + static_cast<uint32_t>(shapes.size());

  std::string out;
  putU32(&out, 0);
  putU32(&out, 0);
  putU32(&out, cityTotal);
  putU32(&out, static_cast<uint32_t>(spec.levels.size()));
  putU32(&out, static_cast<uint32_t>(table.size()));
  putU32(&out, urTableOffset);
  for (size_t i = 0; i < spec.levels.size(); ++i) {
    putU32(&out, spec.levels[i].levelId);
    putU32(&out, recordsOffsets[i]);
    putU32(&out, static_cast<uint32_t>(spec.levels[i].records.size()));
  }
  // Same nesting as the offset loops; the bytes put per record must add up to kTileMapCityBytes or
  // later offsets shift.
  for (size_t i = 0; i < spec.levels.size(); ++i) {
    for (size_t r = 0; r < spec.levels[i].records.size(); ++r) {
      const TileMapRecordSpec& record = spec.levels[i].records[r];
      putU16(&out, record.minX);
      putU16(&out, record.minY);
      putU16(&out, record.maxX);
      putU16(&out, record.maxY);
      putU32(&out, record.adcode);
      putU32(&out, shapeOffsets[i][r]);
      putU32(&out, static_cast<uint32_t>(record.shape.size()));
      putU32(&out, record.groupCount);
      putU16(&out, 0);
      putU8(&out, record.shapeType);
      putU8(&out, record.runWidths);
    }
  }
  out += shapes;
  for (uint32_t i = 0; i < cityTotal; ++i) {
    const bool real = i < table.size();
    // Padding uses the largest 32-bit value, which keeps the adcodes ascending.
    putU32(&out, real ? table[i].adcode : 0xFFFFFFFFu);
    putU16(&out, real ? table[i].urId : 0);
    putU16(&out, 0);
  }
  return out;
}

}  // namespace adcode_fixture
