// The tile map parser: one tile map blob (tile_map_format.h) loaded whole,
// checked, and indexed with one R-tree per level over its records' boxes.
// Region 0 is the nation map (cities at level 14, with the UR table),
// 0xffffff the all-counties map and any other value a city's map (its
// counties at level 15); the persistence supplies the blob.
//
// A parser never changes after init, so any number of threads may query it;
// holders share it through std::shared_ptr.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_data/adcode/data_persistence.h"
#include "map_data/adcode/rtree.h"
#include "map_data/adcode/tile_map_format.h"

namespace adcode {

class TileMapParser {
 public:
  // Statuses of the queries.
  static constexpr int32_t kNoPersistence = -2;
  static constexpr int32_t kNoRecord = -2;
  static constexpr int32_t kNoLevel = -3;
  static constexpr int32_t kNoArea = -4;

  TileMapParser(DataPersistence* persistence, uint32_t region);
  TileMapParser(const TileMapParser&) = delete;
  TileMapParser& operator=(const TileMapParser&) = delete;

  // A parser of the region's map that passed init, or null (logged) with
  // its status in *status.
  static std::shared_ptr<TileMapParser> getParser(DataPersistence* persistence, uint32_t region, int32_t* status);

  // Reads, checks and indexes the blob: 0, the read's status, or -1 for a
  // blob that fails its checks.
  int32_t init();

  // Codes of the areas containing cell (x, y) of the level with that id,
  // in search order (at most 16 candidates tested); -2 without a
  // persistence, -3 for an unknown level. `out` (may be null) receives the
  // codes on success.
  int32_t getAdcodes(uint32_t x, uint32_t y, uint32_t levelId, std::vector<uint32_t>* out) const;
  // The update-region ids of the codes of getAdcodes, codes without one
  // dropped.
  int32_t getURsByTile(uint32_t x, uint32_t y, uint32_t levelId, std::vector<uint32_t>* out) const;
  // Tile keys (mortonTileId) of the cells of the update region's area at
  // the level: -2 without a persistence or without a record of the area
  // (or one of more than kTileMapMaxAreaCells cells), -3 for an unknown
  // level, -4 for an unknown update region.
  int32_t getTilesByUR(uint32_t urId, uint32_t levelId, std::vector<uint32_t>* out) const;
  // Whether the record's shape (inside this blob) contains the cell.
  bool inCity(uint32_t x, uint32_t y, const TileMapCity& record) const;
  // Whether a level with that id has at least one record.
  bool hasLevel(uint32_t levelId) const;
  // The urId of a code in the UR table (nation map), 0 when absent.
  uint32_t getUrIDByAdcode(uint32_t adcode) const;
  // The code of the first UR table entry with the low 16 bits of urId; 0
  // when absent.
  uint32_t getAdcodeByUrID(uint32_t urId) const;

  uint32_t region() const { return region_; }
  const TileMapHeader& header() const { return header_; }
  const std::vector<TileMapLevel>& levels() const { return levels_; }

 private:
  using Tree = RTree<uint32_t, uint32_t, 2, float>;
  struct UrEntry {
    uint32_t adcode;
    uint16_t urId;
  };

  // Checks the blob and takes its header and levels; false when it fails.
  bool checkDataBufValid();
  // Index of the first level with that id, or -1.
  int32_t levelIndexOf(uint32_t levelId) const;
  TileMapCity record(size_t level, uint32_t index) const;

  DataPersistence* const persistence_;
  const uint32_t region_;
  Bytes blob_;
  uint64_t length_ = 0;
  TileMapHeader header_;
  std::vector<TileMapLevel> levels_;
  std::vector<std::unique_ptr<Tree>> trees_;
  std::vector<UrEntry> urTable_;
};

}  // namespace adcode
