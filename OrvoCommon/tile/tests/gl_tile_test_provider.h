// A tile provider for the loader's tests: it records the requests and
// cancellations it receives and keeps the handles, so that a test answers
// them when (and from where) it wants; it can also answer inside
// RequestTile.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <vector>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_tile_data.h"
#include "OrvoCommon/tile/gl_tile_loader.h"

// Keeps what a loader asks for in three lists under one mutex, so requests may arrive on one
// thread while a test reads on another. A request adds its key and its handle under the same lock,
// so both lists keep the same order and index i means the same request in each. The readers return
// counts or copies, which stay valid after the lock is released.
class RecordingTileProvider : public GLTileProvider {
 public:
  int32_t TileWidth() override { return 256; }
  int32_t TileHeight() override { return 256; }

  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(key);
      handles_.push_back(handle);
    }
    // Called after the lock's scope has ended: the mutex is not recursive, so an answer that led
    // back into this provider on the same thread would deadlock.
    if (answerAtOnce) handle.OnLoaded(ImageLayer(), kTileStatusLoaded);
  }
  // The handle stays in the list, so a test can still answer a cancelled request.
  void CancelTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    cancels_.push_back(key);
  }

  size_t Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
  }
  size_t Cancels() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancels_.size();
  }
  // An index past the last request throws std::out_of_range.
  TileRequestHandle Handle(size_t i) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handles_.at(i);
  }
  std::vector<TileRequestHandle> Handles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handles_;
  }

  // A layer with a 1 x 1 bitmap.
  static std::shared_ptr<TileLayerData> ImageLayer() {
    auto image = std::make_shared<orvo_common::SharedImage>();
    image->width = 1;
    image->height = 1;
    image->length = 4;
    // Four bytes for the one pixel, all zero from make_unique.
    image->pixels = std::make_unique<uint8_t[]>(4);
    return std::make_shared<TileLayerData>(std::shared_ptr<TileData>(std::make_shared<BitmapTileData>(image)));
  }

  // Read without the lock, so set it before another thread can send requests.
  bool answerAtOnce = false;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<TileRequestKey>> requests_;
  std::vector<TileRequestHandle> handles_;
  std::vector<std::shared_ptr<TileRequestKey>> cancels_;
};

// Each call makes a new key, so equal arguments give equal fields but different pointers.
inline std::shared_ptr<TileRequestKey> TestTileKey(int32_t x, int32_t y, int32_t z, int32_t source = 1,
                                                   int32_t flags = kTileRequestFlagCached) {
  auto key = std::make_shared<TileRequestKey>();
  key->sourceId = source;
  key->coord = std::make_shared<TileCoord>(x, y, z);
  key->flags = flags;
  return key;
}
