// What the overlay frame asks of a terrain: the height at a world point.
// The terrain overlay lives in the SDK tiles' module over this one; the
// dispatcher reaches it through this interface.
#pragma once

#include <stdint.h>

class GLTerrainHeights {
 public:
  virtual ~GLTerrainHeights() = default;
  // The height at world point (x, y) of the tiles of `level`; false where
  // there is no grid.
  virtual bool GetAltitude(float* out, int64_t x, int64_t y, int32_t level) = 0;
};
