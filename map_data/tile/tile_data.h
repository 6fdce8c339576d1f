// Tile data buffers: TileData carries one tile's bytes with the key they were
// read under; TileDataSet the parts of one tile with a read state.
//
// A TileData may share its buffer with other holders (the memory tile cache,
// another TileData): every holder registers the buffer in the process-wide
// blob buffer registry, and the holder that drops the count to zero frees
// it, through the release callback when there is one, else with free.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_data/tile/tile_constants.h"

namespace veld {

// Frees a buffer of `size` bytes. A callback that frees nothing lets a
// TileData wrap memory it does not own.
using TileDataReleaseFn = void (*)(void* data, int32_t size);

class TileData {
 public:
  TileData() = default;
  virtual ~TileData();
  TileData(const TileData&) = delete;
  TileData& operator=(const TileData&) = delete;

  // A negative size changes nothing and returns false. Otherwise, when `data`
  // differs from the current buffer, releases the current one and registers
  // and keeps `data`; stores the size and returns true.
  virtual bool setData(void* data, int32_t size);
  virtual int32_t getSize() const { return size_; }
  virtual void* getData() const { return data_; }
  // Size above 0 and a buffer present.
  virtual bool isValid() const { return size_ > 0 && data_ != nullptr; }

  uint64_t tileId() const { return tileId_; }
  void setTileId(uint64_t id) { tileId_ = id; }
  int64_t info1() const { return info1_; }
  int64_t info2() const { return info2_; }
  void setInfo(int64_t info1, int64_t info2) {
    info1_ = info1;
    info2_ = info2;
  }
  int32_t dataType() const { return dataType_; }
  void setDataType(int32_t type) { dataType_ = type; }
  // Zoom level or update region the data was read for.
  int16_t level() const { return level_; }
  void setLevel(int16_t level) { level_ = level; }
  uint8_t flag() const { return flag_; }
  void setFlag(uint8_t flag) { flag_ = flag; }
  TileDataReleaseFn releaseCallback() const { return release_; }
  void setReleaseCallback(TileDataReleaseFn fn) { release_ = fn; }

 private:
  // Drops this holder of the buffer; frees it when no other holder remains.
  void releaseBuffer();

  uint64_t tileId_ = 0;
  int64_t info1_ = 0;
  int64_t info2_ = 0;
  int32_t dataType_ = kTileDataDefaultDataType;
  int16_t level_ = 0;
  uint8_t flag_ = 0;
  TileDataReleaseFn release_ = nullptr;
  int32_t size_ = 0;
  void* data_ = nullptr;
};

class TileDataSet {
 public:
  explicit TileDataSet(uint32_t count = 0);
  virtual ~TileDataSet() = default;
  TileDataSet(const TileDataSet&) = delete;
  TileDataSet& operator=(const TileDataSet&) = delete;

  // Null when `index` is not below the count.
  virtual TileData* getTileData(uint32_t index);
  virtual int32_t getCount() const { return count_; }
  // Destroys every entry (each releases its buffer), then creates `count`
  // fresh ones.
  virtual void resize(uint32_t count);

  int32_t tileId() const { return tileId_; }
  void setTileId(int32_t id) { tileId_ = id; }
  // A TileDataFlag (kTileDataFlag...).
  int32_t readState() const { return readState_; }
  void setReadState(int32_t state) { readState_ = state; }
  uint8_t flag() const { return flag_; }
  void setFlag(uint8_t flag) { flag_ = flag; }

 private:
  int32_t tileId_ = 0;
  int32_t readState_ = kTileDataFlagNothing;
  uint8_t flag_ = 0;
  int32_t count_ = 0;
  std::unique_ptr<TileData[]> entries_;
};

}  // namespace veld
