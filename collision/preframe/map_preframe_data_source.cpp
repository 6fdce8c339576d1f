/*
 * Keeps tile records in two layers: a cache that owns them across frames, and an index of plain
 * pointers into it for the current frame. A rebuild sweeps out expired records, finds or makes one
 * for each visible key, then drops the index entries it did not list. Look-ups read the index
 * alone, so a cached tile that is not visible is not found. A record that leaves the cache must
 * also leave the index before the rebuild ends.
 */
#include "collision/preframe/map_preframe_data_source.h"

#include <iterator>
#include <utility>

#include "qtk/grid_key.h"

namespace veld {

namespace {

// Levels a tile record may carry.
constexpr int32_t kPreframeMaxLevel = 20;

}  // namespace

bool MapPreframeTileRecord::load(uint64_t gridKey, int64_t nowMs) {
  const int32_t level = qtk::GridKeyLevel(gridKey);
  // Checked before any field is written; rebuild discards a record that fails here, so its tile
  // enters neither cache nor index.
  if (level < 0 || level > kPreframeMaxLevel) return false;
  m_gridKey = gridKey;
  m_lastUseMs = nowMs;
  m_lifetimeMs = kPreframeTileLifetimeMs;
  return true;
}

MapPreframeDataSource::MapPreframeDataSource() {
  m_cache.max_load_factor(1.0f);
  m_tiles.max_load_factor(1.0f);
  m_cache.reserve(kPreframeTileCacheCapacity + 1);
}

MapPreframeDataSource::~MapPreframeDataSource() {}

int32_t MapPreframeDataSource::wrapColumn(int32_t level, int32_t column) {
  if (level < 0) return column;
  // The cap at 30 keeps n, and with it each wrapped column, within 32 bits.
  const int64_t n = int64_t{1} << (level > 30 ? 30 : level);
  // The remainder keeps the column's sign, hence the added n: at level 3, -9 % 8 = -1, 8 - 1 = 7
  // and 7 % 8 = 7.
  return static_cast<int32_t>((n + column % n) % n);
}

uint64_t MapPreframeDataSource::tileKey(int32_t level, int32_t column, int32_t row) {
  return qtk::MakeGridKey(level, wrapColumn(level, column), row);
}

MapPreframeTileRecord* MapPreframeDataSource::cacheFind(uint64_t gridKey, int64_t nowMs) {
  auto it = m_cache.find(gridKey);
  if (it == m_cache.end()) return nullptr;
  if (it->second.record->expired(nowMs)) {
    // The list node goes first, because its iterator is stored in the map entry erased next.
    m_order.erase(it->second.order);
    m_cache.erase(it);
    return nullptr;
  }
  // Most recently used last.
  m_order.splice(m_order.end(), m_order, it->second.order);
  return it->second.record.get();
}

MapPreframeTileRecord* MapPreframeDataSource::cacheInsert(uint64_t gridKey,
                                                          std::unique_ptr<MapPreframeTileRecord> record) {
  while (m_cache.size() >= kPreframeTileCacheCapacity && !m_order.empty()) {
    // A record that makes room leaves this frame's index too (a frame with
    // more visible tiles than the cache holds keeps its newest ones).
    const uint64_t oldest = m_order.front();
    // The order list holds keys with unwrapped columns, while the index is keyed by wrapped ones,
    // so the tile key is built anew.
    m_tiles.erase(tileKey(qtk::GridKeyLevel(oldest), qtk::GridKeyRawX(oldest), qtk::GridKeyY(oldest)));
    m_cache.erase(oldest);
    m_order.pop_front();
  }
  // Expects a key that is not cached, as after a failed cacheFind; a cached one would get a second
  // node in the list.
  m_order.push_back(gridKey);
  CacheEntry& entry = m_cache[gridKey];
  entry.record = std::move(record);
  entry.order = std::prev(m_order.end());
  return entry.record.get();
}

void MapPreframeDataSource::cacheSweep(int64_t nowMs) {
  for (auto it = m_order.begin(); it != m_order.end();) {
    auto found = m_cache.find(*it);
    if (found != m_cache.end() && found->second.record->expired(nowMs)) {
      m_cache.erase(found);
      it = m_order.erase(it);
    } else {
      ++it;
    }
  }
}

void MapPreframeDataSource::rebuild(const std::vector<uint64_t>& visibleGridKeys, int64_t nowMs) {
  // The index keeps the entries of tiles still visible (a still map's
  // frames insert nothing) and drops the others below.
  ++m_rebuild;
  // Index entries of records swept here point at freed memory until the steps below replace or
  // drop them, so no tile may be looked up in between.
  cacheSweep(nowMs);
  if (visibleGridKeys.empty()) {
    m_tiles.clear();
    return;
  }
  m_frameLevel = qtk::GridKeyLevel(visibleGridKeys.front());
  for (uint64_t gridKey : visibleGridKeys) {
    // Keys that differ only in the masked-off bits share one record.
    const uint64_t bare = gridKey & qtk::kBareGridKeyMask;
    MapPreframeTileRecord* record = cacheFind(bare, nowMs);
    if (record == nullptr) {
      auto made = std::make_unique<MapPreframeTileRecord>();
      if (made->load(bare, nowMs)) record = cacheInsert(bare, std::move(made));
    }
    if (record == nullptr) continue;
    record->touch(nowMs);
    const int32_t level = qtk::GridKeyLevel(bare);
    m_tiles[tileKey(level, qtk::GridKeyRawX(bare), qtk::GridKeyY(bare))] = TileEntry{record, m_rebuild};
  }
  for (auto it = m_tiles.begin(); it != m_tiles.end();) {
    it = it->second.rebuild != m_rebuild ? m_tiles.erase(it) : std::next(it);
  }
}

MapPreframeTileRecord* MapPreframeDataSource::findTile(int32_t level, int32_t column, int32_t row) const {
  auto it = m_tiles.find(tileKey(level, column, row));
  return it != m_tiles.end() ? it->second.record : nullptr;
}

MapPreframeTileRecord* MapPreframeDataSource::findTileAtWorld(int32_t x20, int32_t y20) const {
  if (m_tiles.empty() || m_frameLevel < 0 || m_frameLevel > kPreframeWorldLevel) return nullptr;
  // At frame level 18 the shift is 8 + (20 - 18) = 10, so a tile spans 1024 level-20 pixels and
  // x20 = 102405 falls into column 100.
  const int32_t shift = kPreframeTilePixelShift + (kPreframeWorldLevel - m_frameLevel);
  // Arithmetic shifts: positions west of the origin fall into negative
  // columns, which the look-up wraps.
  const int32_t column = x20 >> shift;
  const int32_t row = y20 >> shift;
  return findTile(m_frameLevel, column, row);
}

}  // namespace veld
