// The key a render test stages one of the fixture city's road or traffic
// tiles under.
//
// The fixture cuts the city into world-grid tiles, which are square. Road
// and traffic keys live in the longitude/latitude grid: a tile of level L
// there is 2^(28 - L) world units wide and about half as high times the
// secant of its latitude, and its tile-local coordinates stretch over that
// rectangle, each axis by its own span. Under a key with the numbers of
// the city's world-grid tile (as a longitude/latitude row, about 38 degrees
// north) the city's square blocks come out under two thirds as high as
// wide. Near 60 degrees north (secant 2) the tile is square, so the city
// keeps its shape under a key there.
#pragma once

#include <stdint.h>

#include "map_base/core/keys/grid_key.h"

namespace roadtest {

// The latitude where a longitude/latitude tile is as high as it is wide.
constexpr double kSquareTileLatitude = 60.0;
constexpr double kNorthPoleLatitude = 90.0;
constexpr double kLatitudeSpan = 180.0;

// The row of the longitude/latitude tile of `level` that holds the square
// latitude.
inline int32_t SquareTileRow(int32_t level) {
  const double rows = static_cast<double>(int64_t{1} << level);
  return static_cast<int32_t>((kNorthPoleLatitude - kSquareTileLatitude) / (kLatitudeSpan / rows));
}

// The key of data type `data_type` at `level` and `column` whose tile is
// square in world units.
inline uint64_t SquareRoadKey(int32_t level, int32_t column, uint32_t data_type) {
  return maco::MakeGridKeyEx(level, column, SquareTileRow(level), data_type, 0);
}

// Height over width of the key's tile rectangle in world units; 0 when the
// key has no rectangle.
inline double TileAspect(uint64_t key) {
  maco::GridRect rect{};
  if (!maco::GetGridKeyBounds(rect, key, false) || rect.right <= rect.left) return 0.0;
  return static_cast<double>(static_cast<int64_t>(rect.bottom) - rect.top) /
         static_cast<double>(static_cast<int64_t>(rect.right) - rect.left);
}

}  // namespace roadtest
