// The tiles that tile and terrain overlays get from the application: the
// tile data (a bitmap or raw bytes), the result a request completes with,
// and the request that waits for it.
//
// Threads: a result is made on the thread that completes the request and
// handed over whole; the data is not changed after that.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <memory>

#include "OrvoCommon/gl_image.h"

// What the creators put in the two numbers of every tile data; their
// meaning belongs to the tile loader that consumes the data.
inline constexpr int32_t kTileDataFirstTag = 0;
inline constexpr int32_t kTileDataSecondTag = 1;
// The size a result without a tile reports.
inline constexpr int32_t kTileResultNoSize = -1;

class TileData {
 public:
  virtual ~TileData() = default;
  virtual bool HasData() const { return false; }

  int32_t firstTag = kTileDataFirstTag;
  int32_t secondTag = kTileDataSecondTag;
  std::shared_ptr<void> attachment;  // left empty by the application's tiles
};

// The pixels of a bitmap tile.
class BitmapTileData : public TileData {
 public:
  explicit BitmapTileData(orvo_common::ImageRef image) : image_(std::move(image)) {}
  bool HasData() const override { return image_ != nullptr && !image_->empty(); }
  const orvo_common::ImageRef& Image() const { return image_; }

 private:
  orvo_common::ImageRef image_;
};

// The encoded bytes of a tile, in a buffer of its own (malloc'd; none when
// the allocation failed).
class RawTileData : public TileData {
 public:
  RawTileData() = default;
  bool HasData() const override { return buffer_ != nullptr; }
  // A zeroed buffer of `length` bytes (false, no buffer, when it cannot be
  // had); the length is kept either way.
  bool Allocate(int32_t length);
  uint8_t* Buffer() const { return buffer_.get(); }
  int32_t Length() const { return length_; }

 private:
  struct Free {
    void operator()(uint8_t* p) const { free(p); }
  };
  std::unique_ptr<uint8_t, Free> buffer_;
  int32_t length_ = 0;
};

struct TileResult {
  int32_t width = kTileResultNoSize;
  int32_t height = kTileResultNoSize;
  std::shared_ptr<TileData> data;

  // The process-wide result without a tile (-1, -1, no data).
  static const TileResult& Empty();
};

// A request that waits for a tile from the application.
class TileRequestCallback {
 public:
  virtual ~TileRequestCallback() = default;
  // Takes the tile; `success` false when the application gave up.
  virtual void OnTileResult(const TileResult& result, bool success) = 0;
};
