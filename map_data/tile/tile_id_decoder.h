// Decoder of 32-bit quadtree tile ids, used by the memory tile cache to place
// its keys. One process-wide decoder is installed; until one is, and after
// it is cleared, the built-in QuadTileIdDecoder answers.
#pragma once

#include <stdint.h>

namespace veld {

class ITileIdDecoder {
 public:
  virtual ~ITileIdDecoder() = default;
  // The tile's level, or -1 (outputs untouched) for an id without a level.
  virtual int32_t decode(int32_t tileId, int32_t* x, int32_t* y) const = 0;
  // Decodes and scales the coordinates to `level` (shift left when deeper,
  // right when shallower); answers `level`, or -1 for an undecodable id.
  virtual int32_t decodeAtLevel(int32_t tileId, int32_t level, int32_t* x, int32_t* y) const = 0;
};

// Decodes with qtk::geo::MortonDecode.
class QuadTileIdDecoder : public ITileIdDecoder {
 public:
  int32_t decode(int32_t tileId, int32_t* x, int32_t* y) const override;
  int32_t decodeAtLevel(int32_t tileId, int32_t level, int32_t* x, int32_t* y) const override;
};

// Installs the process-wide decoder (not owned; null restores the built-in
// one).
void setTileIdDecoder(const ITileIdDecoder* decoder);
// The installed decoder, never null.
const ITileIdDecoder& tileIdDecoder();

}  // namespace veld
