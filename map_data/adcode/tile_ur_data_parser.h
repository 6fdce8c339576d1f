// Grid cells to city codes, county codes and update-region ids, and update
// regions to cells: the nation tile map (cities at level 14), the optional
// all-counties map (counties at level 15) and, on demand, each city's map
// of its counties, kept in a bounded least-recently-used cache. The
// domestic code look-up owns one.
//
// Queries may run on several threads: the cache locks itself, and parsers
// are held through shared pointers, so an eviction never frees a parser in
// use. A city parser is made outside the cache's lock; two threads may make
// the same one and the later insertion replaces the earlier.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_data/adcode/data_persistence.h"
#include "map_data/adcode/tile_map_parser.h"
#include "map_data/store/lru_cache.h"

namespace adcode {

// County query modes: the answer holds county codes, or only city codes.
constexpr int32_t kCountyModeCities = 1;
constexpr int32_t kCountyModeCounties = 2;
// Codes gathered per county query at most.
constexpr int32_t kMaxCountyCodes = 32;

class TileURDataParser {
 public:
  // `persistence` (not owned) outlives the parser.
  explicit TileURDataParser(DataPersistence* persistence);
  TileURDataParser(const TileURDataParser&) = delete;
  TileURDataParser& operator=(const TileURDataParser&) = delete;

  // Loads the nation map (required) and the all-counties map (optional):
  // 0, or the nation map parser's status.
  int32_t init();

  // City codes of the cell (a cell deeper than level 14 is taken to its
  // level-14 cell); 0 with an empty list without a nation map.
  int32_t getCityCodes(uint32_t x, uint32_t y, uint32_t level, std::vector<uint32_t>* out) const;
  // County codes of the cell (at most 32); *mode tells whether they are
  // county codes or, for cities without a county map, city codes.
  int32_t getCountyCodes(uint32_t x, uint32_t y, uint32_t level, std::vector<uint32_t>* out, int32_t* mode);
  // Update-region ids of the cities at the cell; -1 without a nation map.
  int32_t getURsByTile(uint32_t x, uint32_t y, uint32_t level, std::vector<uint32_t>* out) const;
  // Tile keys of the cells of an update region; -1 without a nation map.
  int32_t getTilesByUR(uint32_t urId, uint32_t level, std::vector<uint32_t>* out) const;
  // The city's county map, or null (not remembered: asked again next time).
  std::shared_ptr<TileMapParser> getCityParser(uint32_t cityCode);

  const TileMapParser* nationParser() const { return nationParser_.get(); }
  const TileMapParser* allParser() const { return allParser_.get(); }

 private:
  std::shared_ptr<TileMapParser> nationParser_;
  std::shared_ptr<TileMapParser> allParser_;
  DataPersistence* const persistence_;
  fsdata::LRUCache<uint32_t, std::shared_ptr<TileMapParser>> cityCache_;
};

}  // namespace adcode
