// Where a tile lies in the world. Road, traffic and subway tiles live in the
// longitude/latitude grid: a tile's rectangle in world units is not square
// and its top is not row x 2^(28 - level). The tile-local coordinates of a
// tile (0..bmd::kTileExtent a side) stretch over that rectangle, each axis by
// its own span.
#pragma once

#include <stdint.h>

namespace maco {

// Level bits of the world grid: a world-grid tile of level L is
// 2^(28 - L) world units a side.
inline constexpr int32_t kGridWorldLevelBits = 28;

struct TileFrame {
  // The tile's top-left corner in world units.
  double origin_x = 0.0;
  double origin_y = 0.0;
  // The tile's width and height in world units.
  double span_x = 1.0;
  double span_y = 1.0;

  // A tile-local coordinate on the x (axis 0) or y axis (axis 1) to world
  // units relative to the origin.
  double ToWorld(double coordinate, int axis) const;
};

// The frame of the tile of `key`: its rectangle in the grid of its data type
// (GetGridKeyBounds), else the world grid's square of its level.
TileFrame TileFrameOf(uint64_t key);

}  // namespace maco
