#include "map_data/tile/tile_data.h"

#include <stdint.h>
#include <stdlib.h>

#include <new>

#include "map_data/sqlite/blob_buffer_registry.h"

namespace veld {

TileData::~TileData() { releaseBuffer(); }

bool TileData::setData(void* data, int32_t size) {
  if (size < 0) return false;
  if (data != data_) {
    releaseBuffer();
    retainBlobBuffer(data);
    data_ = data;
  }
  size_ = size;
  return true;
}

void TileData::releaseBuffer() {
  if (data_ == nullptr) return;
  if (releaseBlobBuffer(data_) <= 0) {
    if (release_ != nullptr) {
      release_(data_, size_);
    } else {
      free(data_);
    }
  }
  data_ = nullptr;
}

TileDataSet::TileDataSet(uint32_t count) { resize(count); }

TileData* TileDataSet::getTileData(uint32_t index) {
  if (!entries_ || index >= static_cast<uint32_t>(count_)) return nullptr;
  return &entries_[index];
}

void TileDataSet::resize(uint32_t count) {
  entries_.reset();
  count_ = 0;
  if (count == 0 || count > static_cast<uint32_t>(INT32_MAX)) return;
  entries_.reset(new (std::nothrow) TileData[count]);
  if (!entries_) return;
  count_ = static_cast<int32_t>(count);
}

}  // namespace veld
