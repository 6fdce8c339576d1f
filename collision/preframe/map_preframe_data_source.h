// The per-frame index of the visible tiles' collision records: for every
// visible grid of the frame one tile record, found by (level, column, row).
// A tile record keeps the last collision result of each label of its tile
// and of each smart-map card, so that the next registration of a label
// starts from its previous outcome. Records live in a bounded cache and
// expire 15 s after their last use, so a tile that scrolls out and back in
// keeps its history.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <iterator>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace veld {

// Tile record cache: at most this many records, each kept this long after
// its last use.
inline constexpr size_t kPreframeTileCacheCapacity = 150;
inline constexpr int64_t kPreframeTileLifetimeMs = 15000;
// A world position is given in level-20 pixels; a tile is 256 pixels.
inline constexpr int32_t kPreframeWorldLevel = 20;
inline constexpr int32_t kPreframeTilePixelShift = 8;

// A label's last result in its tile.
struct MapPreviousLabelResult {
  int32_t value = 1;
  int32_t first = -1;
  int32_t second = -1;
  uint8_t visible = 0;
  // Set once the entry has been written from a result.
  uint8_t valid = 0;
};

// A smart-map card's last result in its tile.
struct MapPreviousCardResult {
  int32_t value = 1;
  int32_t first = -1;
  int32_t second = -1;
  uint8_t visible = 0;
  uint8_t valid = 0;
};

class MapPreframeTileRecord {
 public:
  MapPreframeTileRecord() {
    labels.max_load_factor(1.0f);
    cards.max_load_factor(1.0f);
  }

  // Binds the record to its grid key at `nowMs`; false for a key whose
  // level lies outside 0..20.
  bool load(uint64_t gridKey, int64_t nowMs);
  void touch(int64_t nowMs) { m_lastUseMs = nowMs; }
  bool expired(int64_t nowMs) const { return nowMs - m_lastUseMs > m_lifetimeMs; }
  uint64_t gridKey() const { return m_gridKey; }
  int64_t lastUse() const { return m_lastUseMs; }

  // Label id -> its previous result; card key id -> the card's.
  std::unordered_map<uint64_t, MapPreviousLabelResult> labels;
  std::unordered_map<uint64_t, MapPreviousCardResult> cards;

 private:
  uint64_t m_gridKey = 0;
  int64_t m_lastUseMs = 0;
  int64_t m_lifetimeMs = kPreframeTileLifetimeMs;
};

class MapPreframeDataSource {
 public:
  MapPreframeDataSource();
  ~MapPreframeDataSource();
  MapPreframeDataSource(const MapPreframeDataSource&) = delete;
  MapPreframeDataSource& operator=(const MapPreframeDataSource&) = delete;

  // The frame's index from the visible grid keys: the frame level comes
  // from the first key; each key's record is taken from the cache (made
  // when missing), touched at `nowMs` and entered under (level, wrapped
  // column, row). Expired records leave the cache.
  void rebuild(const std::vector<uint64_t>& visibleGridKeys, int64_t nowMs);

  // The record of a tile of the frame, or null. The column is wrapped into
  // the level's range.
  MapPreframeTileRecord* findTile(int32_t level, int32_t column, int32_t row) const;
  // The record of the frame-level tile under a level-20 pixel position, or
  // null.
  MapPreframeTileRecord* findTileAtWorld(int32_t x20, int32_t y20) const;

  int32_t frameLevel() const { return m_frameLevel; }
  size_t tileCount() const { return m_tiles.size(); }
  size_t cachedCount() const { return m_cache.size(); }

  // Key of a tile: level, wrapped column and row (a grid key of data
  // type 0).
  static uint64_t tileKey(int32_t level, int32_t column, int32_t row);
  // ((n + c mod n) mod n) with n = 2^level.
  static int32_t wrapColumn(int32_t level, int32_t column);

 private:
  struct CacheEntry {
    std::unique_ptr<MapPreframeTileRecord> record;
    std::list<uint64_t>::iterator order;
  };
  MapPreframeTileRecord* cacheFind(uint64_t gridKey, int64_t nowMs);
  MapPreframeTileRecord* cacheInsert(uint64_t gridKey, std::unique_ptr<MapPreframeTileRecord> record);
  void cacheSweep(int64_t nowMs);

  // Grid key -> record; `m_order` holds the keys, least recently used
  // first.
  std::unordered_map<uint64_t, CacheEntry> m_cache;
  std::list<uint64_t> m_order;
  int32_t m_frameLevel = 0;
  // This frame's tiles by tile key, each with the rebuild that listed it.
  struct TileEntry {
    MapPreframeTileRecord* record = nullptr;
    uint64_t rebuild = 0;
  };
  std::unordered_map<uint64_t, TileEntry> m_tiles;
  uint64_t m_rebuild = 0;
};

}  // namespace veld
