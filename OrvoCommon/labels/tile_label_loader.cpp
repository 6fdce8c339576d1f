/*
 * Serves label requests from an LRU cache and turns a miss into at most one background load per
 * tile. A request that misses marks its key as pending and posts a task; the task runs a collector
 * over the data engine, stores the labels and only then clears the key. The caller gets the
 * pending status meanwhile and asks again.
 */
#include "OrvoCommon/labels/tile_label_loader.h"

#include <cmath>

#include "OrvoCommon/style/style_rule_cards.h"

namespace orvo_common {

bool TileLabelCache::get(qtk::GridKey key, TileLabelList* labels) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = index_.find(key);
  if (it == index_.end()) return false;
  // splice relinks the node without moving it, so the iterator kept in index_ stays valid.
  entries_.splice(entries_.begin(), entries_, it->second);
  *labels = it->second->second;
  return true;
}

void TileLabelCache::put(qtk::GridKey key, TileLabelList labels) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = index_.find(key);
  if (it != index_.end()) {
    it->second->second = std::move(labels);
    entries_.splice(entries_.begin(), entries_, it->second);
    return;
  }
  entries_.emplace_front(key, std::move(labels));
  index_.emplace(key, entries_.begin());
  evictLocked();
}

size_t TileLabelCache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

size_t TileLabelCache::evictLocked() {
  // With capacity 64 the slack is 64 too: 127 entries stay, the 128th brings the trim back to 64.
  // With capacity 0 the entry just added goes as well.
  if (entries_.size() < capacity_ + slack_) return 0;
  size_t removed = 0;
  while (entries_.size() > capacity_) {
    index_.erase(entries_.back().first);
    entries_.pop_back();
    ++removed;
  }
  return removed;
}

TileLabelLoader::TileLabelLoader(CreateKey /*key*/, std::shared_ptr<TileLabelDataEngine> dataEngine,
                                 std::shared_ptr<TileLabelWorker> worker, size_t capacity)
    : dataEngine_(std::move(dataEngine)), worker_(std::move(worker)), cache_(capacity) {}

std::shared_ptr<TileLabelLoader> TileLabelLoader::create(std::shared_ptr<TileLabelDataEngine> dataEngine,
                                                         std::shared_ptr<TileLabelWorker> worker, size_t capacity) {
  return std::make_shared<TileLabelLoader>(CreateKey(), std::move(dataEngine), std::move(worker), capacity);
}

void TileLabelLoader::setZoomSource(std::shared_ptr<const TileLabelZoomSource> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  zoomSource_ = std::move(source);
}

float TileLabelLoader::currentZoom() const {
  std::shared_ptr<const TileLabelZoomSource> source;
  {
    // Only the pointer is copied under the lock; the source's own code runs without it.
    std::lock_guard<std::mutex> lock(mutex_);
    source = zoomSource_;
  }
  return source == nullptr ? 0.0f : std::trunc(source->currentZoom());
}

void TileLabelLoader::requestTileLabels(qtk::GridKey key, int32_t* status, TileLabelList* labels) {
  *status = kTileLabelStatusPending;
  if (dataEngine_ == nullptr) return;
  if (cache_.get(key, labels)) {
    *status = kTileLabelStatusReady;
    return;
  }
  {
    // The look-up below takes the cache's mutex inside this one; the cache's methods take no other
    // lock, so keep this order.
    std::lock_guard<std::mutex> lock(mutex_);
    // One load per tile at a time: a tile queued or being loaded queues
    // nothing more.
    if (pending_.count(key) != 0) return;
    // A load may have ended since the look-up above: it stores its tile
    // before it leaves the pending set, so the cache now holds it.
    if (cache_.get(key, labels)) {
      *status = kTileLabelStatusReady;
      return;
    }
    pending_.insert(key);
  }
  std::weak_ptr<TileLabelLoader> weak = weak_from_this();
  std::shared_ptr<TileLabelWorker> worker = worker_.lock();
  // Posted with mutex_ released, since the load locks it too. If the worker is gone or refuses the
  // task, the key must leave the pending set, or later requests would answer pending without ever
  // queueing a load.
  if (worker == nullptr || !worker->Post([weak, key] { runLoad(weak, key); })) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.erase(key);
  }
}

void TileLabelLoader::runLoad(const std::weak_ptr<TileLabelLoader>& weak, qtk::GridKey key) {
  std::shared_ptr<TileLabelLoader> loader = weak.lock();
  if (loader != nullptr) loader->loadTileLabels(key);
}

void TileLabelLoader::loadTileLabels(qtk::GridKey key) {
  TileLabelCollector collector(key, styleRuleFile(), dataEngine_->adminCodes());
  // A tile read without labels is stored as an empty list, so that it is
  // not read again on every request.
  if (dataEngine_->readTileLabels(key, currentZoom(), &collector)) cache_.put(key, collector.takeLabels());
  // Reached after a failed read too, so that the next request can queue the tile again.
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.erase(key);
}

}  // namespace orvo_common
