// Grid keys and the tile geometry derived from them.
//
// The key itself, its layout and its field operations are the base
// library's (qtk/grid_key.h); the map core names them here.
//
// Two tile grids exist. The world grid cuts the 2^28-unit Web-Mercator world
// (level-20 pixels, y growing south) into 2^L by 2^L tiles at level L. The
// longitude/latitude grid cuts the globe into 2^L columns of 360/2^L degrees
// and 2^L rows of 180/2^L degrees, row 0 at the north pole. A key's data type
// decides its grid (UsesLonLatGrid).
//
// The column of a key is signed 24-bit, so copies of the world west of the
// antimeridian have keys. Decoding always answers the wrapped column
// (WrapGridKeyX); bounds are computed from the unwrapped one.
//
// Everything here is a pure function of its arguments.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "map_base/core/keys/map_data_source_type.h"
#include "qtk/grid_key.h"
#include "qtk/tile_math.h"

namespace maco {

using qtk::GridKey;

using qtk::kBareGridKeyMask;
using qtk::kGridKeyStyleFreeMask;
using qtk::kNoGridKey;

// Bare key of (level, x, y) and the full key with data type and style level.
using qtk::MakeGridKey;
using qtk::MakeGridKeyEx;
// Field readers; GridKeyRawX is the unwrapped signed column.
using qtk::GridKeyDataType;
using qtk::GridKeyLevel;
using qtk::GridKeyRawX;
using qtk::GridKeyStyleLevel;
using qtk::GridKeyY;
// The key with its column, its data type, or its data type and style level
// replaced.
using qtk::GridKeyWithDataType;
using qtk::GridKeyWithStyle;
using qtk::GridKeyWithX;
// The wrapped column, and level, wrapped x and y (plus data type and style
// level).
using qtk::DecodeGridKey;
using qtk::DecodeGridKeyEx;
using qtk::WrapGridKeyX;

// The world grid: level-20 pixels of 256-pixel tiles, 2^28 world units
// across; a tile of level L spans 2^(28 - L) units.
constexpr int32_t kWorldUnitsLevelBits = 28;
constexpr int kWorldPixelZoom = 20;

// A tile rectangle in world units.
struct GridRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Longitude/latitude bounds in degrees, west-south-east-north order.
struct LonLatRect {
  double west;
  double south;
  double east;
  double north;
};

// A point in world units.
struct WorldPoint {
  double x;
  double y;
};

// The key's tile rectangle in world units, from the unwrapped column. The
// longitude/latitude grid is used when `lonLatGrid` is set or the key's data
// type uses it: the tile's plate-carree corners projected to world units and
// truncated toward zero. Returns false, with `rect` zeroed, when the
// rectangle does not fit 32-bit world units (columns far outside the world)
// or a world-grid key is finer than one unit (level above 28).
bool GetGridKeyBounds(GridRect& rect, GridKey key, bool lonLatGrid);

// {south, west, north, east} of the tile (wrapped column) in the
// longitude/latitude grid of the key's level.
void GetGridKeyLonLatBounds(GridKey key, qtk::geo::GeoBounds& bounds);

// {west, south, east, north} of the tile in the longitude/latitude grid,
// from the unwrapped column.
void GetGridKeyLonLatRect(LonLatRect& rect, GridKey key);

// Writes the tile name into `buffer` of `length` bytes
// (qtk::FormatGridKeyText); a negative level has no quadtree path. Returns
// the number of characters written.
size_t FormatGridKeyText(char* buffer, size_t length, int32_t level, int32_t x, int32_t y, bool quadPath);

// The key's tile name "%X-%X-%X" (wrapped x, y, level). When the key's level
// is not below `length` the buffer is left untouched and false is returned.
bool GridKeyToPath(char* buffer, size_t length, GridKey key);

// Morton tile identifiers (mortonTileId, qtk/tile_math.h).
uint32_t GridKeyToMortonId(GridKey key);
uint32_t MortonIdOfTile(int32_t x, int32_t y, int32_t level);
// Bare key of a Morton identifier; kNoGridKey when it carries no level.
GridKey MortonIdToGridKey(uint32_t mortonId);

// The key's level, and the south-west corner of its tile (wrapped column) in
// the integer degree units of the key's level with `precisionBits` extra
// bits (qtk::geo::TileSouthWestUnits).
void GetGridKeyIntOrigin(GridKey key, int32_t precisionBits, int32_t& level, int32_t& x, int32_t& y);

// A tile-local integer point (x, y) of a longitude/latitude tile whose
// integer origin is (originX, originY) at `level` with `precisionBits` extra
// bits, converted to world units. A coordinate equal to extent - 1 snaps to
// extent first, so that neighbouring tiles meet. x and y receive the world
// point truncated toward zero (saturated to 32 bits); the world point is
// returned.
WorldPoint TileIntPointToWorld(int32_t& x, int32_t& y, int32_t precisionBits, int32_t extent, int32_t level,
                               int32_t originX, int32_t originY);

// As TileIntPointToWorld, but x and y receive the world point minus
// (worldOriginX, worldOriginY), truncated toward zero.
WorldPoint TileIntPointToTileLocal(int32_t& x, int32_t& y, int32_t precisionBits, int32_t extent, int32_t worldOriginX,
                                   int32_t worldOriginY, int32_t level, int32_t originX, int32_t originY);

// Ancestor keys at coarser data levels of the key's data type (data_level.h).
// Each answers a full key of the containing tile (wrapped column) whose style
// level equals its level and whose data type is the input's, or kNoGridKey.
//
// At the data type's base data level; kNoGridKey for types without one and
// for keys at or above (not finer than) that level.
GridKey GetBaseDataKey(GridKey key);
// At the data level that serves the zoom `steps` levels up, but not beyond
// the base data level; kNoGridKey when that is the key's own level.
GridKey GetAncestorDataKey(GridKey key, int32_t steps);
// At the previous data level, or the one two steps up, of the key's level;
// kNoGridKey when there is none or it is coarser than the base data level.
GridKey GetParentDataKey(GridKey key);
GridKey GetGrandparentDataKey(GridKey key);

}  // namespace maco
