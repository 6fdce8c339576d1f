// The tile label loader: answers label requests for tiles at once from an
// LRU cache and loads a tile that is not cached in the background, on the
// engine's task worker, through a TileLabelCollector. The caller asks again
// later; the labels then come from the cache.
//
// Threads: requestTileLabels runs on the engine's thread, loads on the
// worker's. The cache's mutex guards the cache, the loader's mutex the set
// of tiles being loaded; the two are never held together. Queued tasks hold
// the loader only weakly: a loader destroyed with tasks queued makes them do
// nothing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include "OrvoCommon/labels/tile_label.h"
#include "qtk/grid_key.h"

namespace orvo_common {

// Answers of requestTileLabels.
inline constexpr int32_t kTileLabelStatusReady = 0;
inline constexpr int32_t kTileLabelStatusPending = 2;
// The cache capacity the engine's label query uses.
inline constexpr size_t kTileLabelCacheCapacity = 64;

// Labels by tile key, most recently used first. Eviction is lazy: once the
// cache holds capacity + slack entries it trims back to capacity in one go,
// least recently used first. A caller's copy of a list stays valid after
// eviction.
class TileLabelCache {
 public:
  explicit TileLabelCache(size_t capacity) : capacity_(capacity), slack_(capacity) {}
  TileLabelCache(const TileLabelCache&) = delete;
  TileLabelCache& operator=(const TileLabelCache&) = delete;

  // True and the labels when cached; the entry becomes the most recent.
  bool get(qtk::GridKey key, TileLabelList* labels);
  // Stores or replaces the labels (the entry becomes the most recent), then
  // evicts.
  void put(qtk::GridKey key, TileLabelList labels);
  size_t size() const;

 private:
  using Entry = std::pair<qtk::GridKey, TileLabelList>;
  // The number of entries removed.
  size_t evictLocked();

  mutable std::mutex mutex_;
  std::list<Entry> entries_;
  std::unordered_map<qtk::GridKey, std::list<Entry>::iterator> index_;
  const size_t capacity_;
  const size_t slack_;
};

// The engine's background worker: runs posted tasks in order on its thread.
class TileLabelWorker {
 public:
  virtual ~TileLabelWorker() = default;
  // False when the task was not queued (it is then dropped).
  virtual bool Post(std::function<void()> task) = 0;
};

// The view's current zoom.
class TileLabelZoomSource {
 public:
  virtual ~TileLabelZoomSource() = default;
  virtual float currentZoom() const = 0;
};

// Where a tile's label data comes from (the data engine and, for tiles it
// does not hold, the map-data service).
class TileLabelDataEngine {
 public:
  virtual ~TileLabelDataEngine() = default;
  // The admin-code look-up of POIs without an id; may be null.
  virtual TileLabelAdminCodes* adminCodes() = 0;
  // Feeds the tile's label data to `collector`. True when the tile's data
  // was read (even when it holds no labels), false when it is not available
  // yet: nothing is stored then and the next request loads again.
  virtual bool readTileLabels(qtk::GridKey key, float zoom, TileLabelCollector* collector) = 0;
};

class TileLabelLoader : public std::enable_shared_from_this<TileLabelLoader> {
  // Only create makes loaders: a loader lives in a shared reference.
  struct CreateKey {
    explicit CreateKey() = default;
  };

 public:
  // `dataEngine` null: every request answers kTileLabelStatusPending and
  // nothing is loaded. The loader does not keep `worker` alive; once it is
  // gone nothing more is queued.
  static std::shared_ptr<TileLabelLoader> create(std::shared_ptr<TileLabelDataEngine> dataEngine,
                                                 std::shared_ptr<TileLabelWorker> worker, size_t capacity);
  TileLabelLoader(CreateKey key, std::shared_ptr<TileLabelDataEngine> dataEngine,
                  std::shared_ptr<TileLabelWorker> worker, size_t capacity);
  virtual ~TileLabelLoader() = default;
  TileLabelLoader(const TileLabelLoader&) = delete;
  TileLabelLoader& operator=(const TileLabelLoader&) = delete;

  // The zoom source outlives the loader's loads (or is reset to null first).
  void setZoomSource(std::shared_ptr<const TileLabelZoomSource> source);

  // kTileLabelStatusReady and the cached labels (a tile read without labels
  // answers an empty list), or kTileLabelStatusPending: the tile is queued
  // for a load unless one is already queued or running.
  void requestTileLabels(qtk::GridKey key, int32_t* status, TileLabelList* labels);

 private:
  static void runLoad(const std::weak_ptr<TileLabelLoader>& weak, qtk::GridKey key);
  void loadTileLabels(qtk::GridKey key);
  float currentZoom() const;

  const std::shared_ptr<TileLabelDataEngine> dataEngine_;
  // Weak: the worker is the engine's, and a load that ends the loader on the
  // worker's thread must not end the worker there too.
  const std::weak_ptr<TileLabelWorker> worker_;
  TileLabelCache cache_;
  mutable std::mutex mutex_;  // the pending set and the zoom source
  std::set<qtk::GridKey> pending_;
  std::shared_ptr<const TileLabelZoomSource> zoomSource_;
};

}  // namespace orvo_common
