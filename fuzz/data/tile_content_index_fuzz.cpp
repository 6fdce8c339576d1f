// Tile content index rows as the store hands them over: the bytes as a list
// of rows (urId, level, code, south-west tile, size and bitmap each),
// indexed by each kind of index (shared, update-region and lane-level data
// tiles) and asked about their own cells. Answers name only rows that
// exist, never more than 16 regions per cell, and never more tiles than a
// row's bitmap can hold.
#include <stddef.h>
#include <stdint.h>

#include <set>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "map_data/adcode/share_tile_ur_db_parser.h"
#include "qtk/tile_math.h"

namespace {

constexpr int kFuzzMaxRows = 64;

// Indexes the rows as an index of `kind` and asks about their cells; false
// when there was nothing to index.
bool CheckKind(int32_t kind, const std::vector<adcode::ContentIndexRow>& copy, const std::set<int32_t>& urIds) {
  std::vector<adcode::ContentIndexRow> rows = copy;
  adcode::ShareTileUrDBParser parser(kind);
  if (parser.loadRows(std::move(rows)) != 0) {
    if (!copy.empty()) __builtin_trap();
    return false;
  }
  std::vector<int32_t> found;
  std::vector<uint32_t> tiles;
  for (const adcode::ContentIndexRow& row : copy) {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t level = 14;
    qtk::geo::MortonDecode(row.southWestTileId, x0, y0, level);
    const int32_t xs[] = {x0, x0 + row.numColumns - 1, x0 + row.numColumns / 2};
    const int32_t ys[] = {y0, y0 - row.numRows + 1, y0 - row.numRows / 2};
    for (int32_t x : xs) {
      for (int32_t y : ys) {
        for (uint32_t askLevel : {static_cast<uint32_t>(row.level), 17u}) {
          const int32_t count =
              parser.getURsByTile(static_cast<uint32_t>(x), static_cast<uint32_t>(y), askLevel, &found);
          if (count > adcode::kShareIndexMaxHits) __builtin_trap();
          if (count > 0) {
            for (int32_t urId : found) {
              if (urIds.count(urId) == 0) __builtin_trap();
            }
          }
        }
      }
    }
    // The first row of the region and level answers.
    const adcode::ContentIndexRow* first = &row;
    for (const adcode::ContentIndexRow& other : copy) {
      if (other.urId == row.urId && other.level == row.level) {
        first = &other;
        break;
      }
    }
    const int32_t count = parser.getTilesByUR(row.urId, row.level, &tiles);
    if (count > 0 && (static_cast<uint64_t>(count) > static_cast<uint64_t>(first->numRows) * first->numColumns ||
                      static_cast<uint64_t>(count) > first->bitmap.size() * 8)) {
      __builtin_trap();
    }
    int32_t country = 0;
    int32_t adcode = 0;
    parser.getAdcodeByUrID(row.urId, &country, &adcode);
    parser.getUrIDByAdcode(row.adcode);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzReader reader(data, size);
  std::vector<adcode::ContentIndexRow> rows;
  std::set<int32_t> urIds;
  while (reader.Left() > 0 && static_cast<int>(rows.size()) < kFuzzMaxRows) {
    adcode::ContentIndexRow row;
    row.urId = reader.Take<uint16_t>();
    row.level = static_cast<uint16_t>(13 + reader.Take<uint8_t>() % 4);
    row.adcode = reader.Take<int32_t>();
    row.southWestTileId = reader.Take<uint32_t>();
    row.numRows = reader.Take<uint8_t>();
    row.numColumns = reader.Take<uint8_t>();
    const uint8_t bitmapBytes = reader.Take<uint8_t>();
    for (uint8_t i = 0; i < bitmapBytes && reader.Left() > 0; ++i) row.bitmap.push_back(reader.Take<uint8_t>());
    urIds.insert(row.urId);
    rows.push_back(row);
  }
  const std::vector<adcode::ContentIndexRow> copy = rows;
  for (int32_t kind : {adcode::kShareIndexKindShare, adcode::kShareIndexKindUrTile, adcode::kShareIndexKindDataTile}) {
    if (!CheckKind(kind, copy, urIds)) return 0;
  }
  return 0;
}
