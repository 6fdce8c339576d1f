// The overseas tile map: the tile map format of tile_map_format.h, but its
// file is large, so the parser reads the header and level records once and
// everything else on demand by offset: the R-tree of a level is built when a
// query first needs it (the highest level at once), area records and shapes
// are kept in two small caches. Region 0 is the overseas nation map, read
// from the container's tile section by offset; any other region reads its
// blob whole and serves the same reads from memory.
//
// Queries may run on several threads. A level's tree is built once under a
// mutex and published through an atomic pointer with release order, so a
// query sees either no tree or a complete one; trees never change after.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "map_data/adcode/data_persistence.h"
#include "map_data/adcode/rtree.h"
#include "map_data/adcode/tile_map_format.h"
#include "map_data/store/lru_cache.h"

namespace adcode {

// Candidate boxes tested per overseas cell.
constexpr int32_t kOverseasMaxCandidates = 256;
// Area records and shapes kept.
constexpr int32_t kOverseasRecordCacheSize = 20;
constexpr int32_t kOverseasShapeCacheSize = 20;
// The level shift of a record cache key.
constexpr uint32_t kOverseasRecordKeyLevelShift = 24;

class OverseasTileMapParser {
 public:
  static constexpr int32_t kNoPersistence = -2;
  static constexpr int32_t kNoLevel = -3;

  OverseasTileMapParser(DataPersistence* persistence, uint32_t region);
  ~OverseasTileMapParser();
  OverseasTileMapParser(const OverseasTileMapParser&) = delete;
  OverseasTileMapParser& operator=(const OverseasTileMapParser&) = delete;

  // A parser that passed init, or null (logged) with the status in *status.
  static std::unique_ptr<OverseasTileMapParser> getParser(DataPersistence* persistence, uint32_t region,
                                                          int32_t* status);
  // 0, -1 or the failing read's status.
  int32_t init();
  // The largest level id of the level records (0 without any).
  uint32_t maxLevel() const;
  // Codes of the areas containing cell (x, y) of the level (at most 256
  // candidates tested); -2 without persistence or when the level's tree
  // cannot be built, -3 for an unknown level. `out` (may be null) gets the
  // codes when there is at least one.
  int32_t getAdcodes(uint32_t x, uint32_t y, uint32_t levelId, std::vector<uint32_t>* out);
  // The overseas map lists no tiles of an update region: 0, out untouched.
  int32_t getTilesByUR(uint32_t urId, uint32_t levelId, std::vector<uint32_t>* out);

  // How many level trees were built (for the tests of the lazy rule).
  int32_t treesBuilt() const { return treesBuilt_.load(); }

 private:
  using Tree = RTree<uint32_t, uint32_t, 2, float>;
  using ShapeKey = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;  // adcode, level, offset, length
  using ShapeBytes = std::shared_ptr<const std::vector<uint8_t>>;

  // `len` bytes at `off` of the tile map: by offset from the container, or
  // from the whole blob.
  int32_t readBytes(uint32_t off, uint32_t len, std::vector<uint8_t>* out) const;
  int32_t loadRtreeDataByLevel(size_t level, Tree* tree) const;
  const Tree* treeOf(size_t level, int32_t* status);
  bool getTileMapCity(size_t level, uint32_t index, TileMapCity* record);
  bool inCity(uint32_t x, uint32_t y, uint32_t levelId, const TileMapCity& record);

  DataPersistence* const persistence_;
  const uint32_t region_;
  std::vector<uint8_t> blob_;  // region not 0
  TileMapHeader header_;
  std::vector<TileMapLevel> levels_;
  size_t levelSlots_ = 0;
  std::mutex treeMutex_;
  std::vector<std::unique_ptr<Tree>> ownedTrees_;
  std::unique_ptr<std::atomic<const Tree*>[]> trees_;
  std::atomic<int32_t> treesBuilt_{0};
  std::mutex recordMutex_;
  fsdata::LRUCache<uint32_t, std::shared_ptr<const TileMapCity>> recordCache_;
  std::mutex shapeMutex_;
  fsdata::LRUCache<ShapeKey, ShapeBytes> shapeCache_;
};

}  // namespace adcode
