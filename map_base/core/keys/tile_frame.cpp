/*
 * Gives a tile's origin and span in world units as doubles and scales coordinates inside the tile
 * by that span.
 */
#include "map_base/core/keys/tile_frame.h"

#include <algorithm>

#include "map_base/core/keys/grid_key.h"
#include "map_data/bmd/bmd_constants.h"

namespace maco {

double TileFrame::ToWorld(double coordinate, int axis) const {
  return coordinate * (axis == 1 ? span_y : span_x) / static_cast<double>(bmd::kTileExtent);
}

TileFrame TileFrameOf(uint64_t key) {
  TileFrame frame;
  GridRect rect{};
  if (GetGridKeyBounds(rect, key, false) && rect.right > rect.left && rect.bottom > rect.top) {
    frame.origin_x = static_cast<double>(rect.left);
    frame.origin_y = static_cast<double>(rect.top);
    // Widened before subtracting, so that the difference of two 32-bit edges cannot overflow.
    frame.span_x = static_cast<double>(static_cast<int64_t>(rect.right) - rect.left);
    frame.span_y = static_cast<double>(static_cast<int64_t>(rect.bottom) - rect.top);
    return frame;
  }
  // Reached when the bounds are refused or empty. The level is clamped so that the shift cannot go
  // negative, and the raw column keeps the world copy.
  const int32_t level = std::min(std::max(GridKeyLevel(key), 0), kGridWorldLevelBits);
  const double span = static_cast<double>(int64_t{1} << (kGridWorldLevelBits - level));
  frame.origin_x = static_cast<double>(GridKeyRawX(key)) * span;
  frame.origin_y = static_cast<double>(GridKeyY(key)) * span;
  frame.span_x = span;
  frame.span_y = span;
  return frame;
}

}  // namespace maco
