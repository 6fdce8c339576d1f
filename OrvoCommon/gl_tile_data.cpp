#include "OrvoCommon/gl_tile_data.h"

bool RawTileData::Allocate(int32_t length) {
  length_ = length < 0 ? 0 : length;
  // A tile of no bytes still gets a buffer: it is an answer, not a failure.
  buffer_.reset(static_cast<uint8_t*>(calloc(length_ > 0 ? static_cast<size_t>(length_) : 1u, 1)));
  return buffer_ != nullptr;
}

const TileResult& TileResult::Empty() {
  static const TileResult empty;
  return empty;
}
