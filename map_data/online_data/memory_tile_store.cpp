/*
 * Keeps tiles in memory under two bounds, a count and a byte total. A map finds a tile by data
 * type and key, a list holds the same keys by last use, and both change together with the byte
 * total under one mutex. Tiles are shared, so one handed out outlives its removal here.
 */
#include "map_data/online_data/memory_tile_store.h"

namespace veld {
namespace mapdata {

MemoryTileStore::MemoryTileStore(size_t maxEntries, uint64_t maxBytes) : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

// The caller holds mutex_. The map entry goes last, since it holds the tile being measured and the
// list position.
void MemoryTileStore::eraseLocked(std::map<Key, Entry>::iterator it) {
  bytes_ -= tileBytes(*it->second.tile);
  lru_.erase(it->second.lru);
  entries_.erase(it);
}

bool MemoryTileStore::put(std::shared_ptr<const StoredTile> tile) {
  if (tile == nullptr || tileBytes(*tile) > maxBytes_ || maxEntries_ == 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const Key key(tile->dataType, tile->key);
  auto it = entries_.find(key);
  if (it != entries_.end()) eraseLocked(it);
  // The tile fits the byte bound by itself, so this ends at the latest with an empty store. With a
  // bound of 100 bytes and tiles of 60 (oldest) and 30 held, a tile of 40 drops the 60 and leaves
  // 70.
  while (!lru_.empty() && (entries_.size() >= maxEntries_ || bytes_ + tileBytes(*tile) > maxBytes_)) {
    eraseLocked(entries_.find(lru_.back()));
  }
  lru_.push_front(key);
  bytes_ += tileBytes(*tile);
  entries_[key] = Entry{std::move(tile), lru_.begin()};
  return true;
}

std::shared_ptr<const StoredTile> MemoryTileStore::get(int32_t dataType, uint64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(Key(dataType, key));
  if (it == entries_.end()) return nullptr;
  // splice moves the node itself, so the iterator kept in the entry stays valid.
  lru_.splice(lru_.begin(), lru_, it->second.lru);
  return it->second.tile;
}

bool MemoryTileStore::remove(int32_t dataType, uint64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(Key(dataType, key));
  if (it == entries_.end()) return false;
  eraseLocked(it);
  return true;
}

void MemoryTileStore::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
  lru_.clear();
  bytes_ = 0;
}

size_t MemoryTileStore::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

uint64_t MemoryTileStore::bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

// tile must not be null.
MapDataBlob MakeBlob(const std::shared_ptr<const StoredTile>& tile, int32_t status) {
  MapDataBlob blob;
  blob.online = 1;
  blob.key = tile->key;
  blob.status = status;
  blob.firstVersion = tile->version;
  blob.time = tile->time;
  blob.data = reinterpret_cast<const uint8_t*>(tile->main.data());
  blob.size = static_cast<uint32_t>(tile->main.size());
  if (!tile->names.empty()) {
    blob.extraData = reinterpret_cast<const uint8_t*>(tile->names.data());
    blob.extraSize = static_cast<uint32_t>(tile->names.size());
  }
  blob.holder = tile;
  return blob;
}

}  // namespace mapdata
}  // namespace veld
