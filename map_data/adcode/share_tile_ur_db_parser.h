// The shared tile content index: which update regions (urIds) have content
// in a grid cell, which cells an update region has, and the translation
// between urIds and administrative codes, read from the table
// "KpzTileContentIndexTable" of a tile content index store (kind 1
// "share.kpz", 2 "ur_tile_index.kpz", 3 "data_tile_index_v4.kpz" in the data
// directory).
//
// A row describes one update region at one level as a rectangle of tiles:
// its south-west tile (a packed tile key, qtk/tile_math.h) and its size,
// with one bit per tile, most significant bit first, tiles numbered row by
// row from the south-west tile going north (decreasing row) and east:
// bit (y0 - y) * numColumns + (x - x0). Bits beyond the bitmap are clear.
//
// Rows of levels 14 and 15 are indexed in one R-tree per level; a cell
// question searches the tree of its own level (deeper levels are taken to
// their level-14 cell). The object is filled once before it is shared and
// afterwards only read, so it has no lock.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_data/adcode/rtree.h"

namespace adcode {

// Kinds of tile content index store.
constexpr int32_t kShareIndexKindShare = 1;
constexpr int32_t kShareIndexKindUrTile = 2;
constexpr int32_t kShareIndexKindDataTile = 3;
constexpr const char* kShareIndexFileShare = "share.kpz";
constexpr const char* kShareIndexFileUrTile = "ur_tile_index.kpz";
constexpr const char* kShareIndexFileDataTile = "data_tile_index_v4.kpz";
constexpr const char* kShareIndexTable = "KpzTileContentIndexTable";
// Levels with a cell index; a deeper cell is asked at the first one.
constexpr uint32_t kShareIndexCityLevel = 14;
constexpr uint32_t kShareIndexCountyLevel = 15;
// At most this many candidate rows are tested per cell.
constexpr int32_t kShareIndexMaxHits = 16;

using CellTree = RTree<uint32_t, uint32_t, 2, float>;

// One row of the table.
struct ContentIndexRow {
  uint16_t urId = 0;
  uint16_t level = 0;
  int32_t adcode = 0;
  uint32_t southWestTileId = 0;
  uint16_t numRows = 0;
  uint16_t numColumns = 0;
  std::vector<uint8_t> bitmap;
};

class ShareTileUrDBParser {
 public:
  explicit ShareTileUrDBParser(int32_t kind);
  ShareTileUrDBParser(const ShareTileUrDBParser&) = delete;
  ShareTileUrDBParser& operator=(const ShareTileUrDBParser&) = delete;

  // Forgets everything and takes the store below `dir`.
  void setPath(const char* dir);
  const std::string& path() const { return path_; }
  // Reads the table of the store: 0, or -1 for a missing file, a store that
  // cannot be read or an empty table.
  int32_t init();
  // Indexes `rows` (what init does with the table's rows): 0, or -1 when
  // there are none.
  int32_t loadRows(std::vector<ContentIndexRow> rows);
  bool initialised() const { return initialised_; }

  // The urIds whose content covers the cell, in search order (at most 16);
  // -1 when not initialised. `out` (may be null) is replaced only when
  // something was found.
  int32_t getURsByTile(uint32_t x, uint32_t y, uint32_t level, std::vector<int32_t>* out) const;
  // The tile keys of the cells with content of the first row of this urId
  // and level; -2 when no row matches, -1 when not initialised.
  int32_t getTilesByUR(uint32_t urId, uint32_t level, std::vector<uint32_t>* out) const;
  // 0 with the country (710000 -> 158, 810000 -> 344, 820000 -> 446, else
  // 156) and the code of the update region; -1 when unknown.
  int32_t getAdcodeByUrID(uint32_t urId, int32_t* country, int32_t* adcode) const;
  // The urId of a code; 0 when unknown or not initialised.
  uint32_t getUrIDByAdcode(int32_t adcode) const;
  int32_t rowCount() const { return static_cast<int32_t>(rows_.size()); }

 private:
  void reset();
  bool bitSet(const ContentIndexRow& row, uint32_t x, uint32_t y) const;

  bool initialised_ = false;
  const int32_t kind_;
  std::string path_;
  std::vector<ContentIndexRow> rows_;
  std::map<uint16_t, int32_t> urToAdcode_;
  std::map<uint32_t, uint16_t> adcodeToUr_;
  std::unique_ptr<CellTree> cityTree_;
  std::unique_ptr<CellTree> countyTree_;
};

}  // namespace adcode
