// Tiles the online service received and could not file in the provider's
// online store, by data type and key: at most kTileStoreMaxEntries tiles and
// kTileStoreMaxBytes bytes, the least recently used dropped first.
//
// It holds the tiles of the service types the online store does not keep
// (the lane-level tiles of the peer read), and the tiles of a service
// without an online store or whose filing was refused.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "map_data/online_data/map_data_records.h"
#include "map_data/online_data/online_data_constants.h"

namespace veld {
namespace mapdata {

struct StoredTile {
  int32_t dataType = 0;
  uint64_t key = 0;
  uint32_t version = 0;
  uint32_t time = 0;
  std::string main;
  std::string names;
};

class MemoryTileStore {
 public:
  MemoryTileStore(size_t maxEntries = kTileStoreMaxEntries, uint64_t maxBytes = kTileStoreMaxBytes);

  // Replaces an earlier tile of the same type and key. False (nothing
  // stored) for a tile larger than the byte bound.
  bool put(std::shared_ptr<const StoredTile> tile);
  // The tile, or null; a hit makes it the most recently used.
  std::shared_ptr<const StoredTile> get(int32_t dataType, uint64_t key);
  // Drops the tile; false when there was none.
  bool remove(int32_t dataType, uint64_t key);
  void clear();
  size_t size() const;
  uint64_t bytes() const;

 private:
  using Key = std::pair<int32_t, uint64_t>;
  struct Entry {
    std::shared_ptr<const StoredTile> tile;
    std::list<Key>::iterator lru;
  };
  static uint64_t tileBytes(const StoredTile& tile) { return tile.main.size() + tile.names.size(); }
  void eraseLocked(std::map<Key, Entry>::iterator it);

  const size_t maxEntries_;
  const uint64_t maxBytes_;
  mutable std::mutex mutex_;
  std::map<Key, Entry> entries_;
  std::list<Key> lru_;  // most recently used first
  uint64_t bytes_ = 0;
};

// A blob of a stored tile: pointers into the tile, which the blob keeps
// alive.
MapDataBlob MakeBlob(const std::shared_ptr<const StoredTile>& tile, int32_t status);

}  // namespace mapdata
}  // namespace veld
