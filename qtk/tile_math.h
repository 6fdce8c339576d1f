// Tile and coordinate arithmetic shared by the data layer, the renderer and
// the overlays. Three schemes live here:
//
//  1. Web Mercator metres and the pixel grid of 256-pixel tiles at a zoom;
//  2. an equal-angle tile grid: at level L the world is cut into 2^L columns
//     of 360/2^L degrees and 2^L rows of 180/2^L degrees, row 0 at the north;
//  3. integer degree units of 2^31/180 per degree (180 degrees is 2^31),
//     optionally shifted down to a level, and packed tile keys that
//     interleave a tile's column and row bits and mark its level.
//
// Besides these: a great-circle distance for points in 1/3,600,000-degree
// integers and the direction angle between two integer points.
//
// Everything here is pure: no state, no allocation, no locks. Conversions to
// integers never overflow: a value outside the target range saturates to its
// nearest end and NaN becomes 0.
//
// The engine's own world coordinates (level-20 pixels) are in
// qtk/geo_converter.h.
#pragma once

#include <stdint.h>

// Longitude and latitude (degrees) to Web Mercator metres. The longitude is
// clamped to [-180, 180] and the latitude to [-85.2, 85.2]. Writes x and y
// and returns y as well.
double lonLatToMercator(double lon, double lat, double& x, double& y);

// Degrees to integer degree units (2^31/180 per degree): 0x7FFFFFFF within
// 1e-6 of 180 degrees, otherwise degrees * 2^31 / 180 + 0.5 truncated toward
// zero (negative values therefore round toward zero).
int32_t degreesToUnits(double degrees);

// Packed tile key: the low 15 bits of the column in the even bit positions
// 0..28, the low 15 bits of the row in the odd positions 1..29, plus the
// level marker 1 << ((16 + level) mod 32). A negative row is first increased
// by 0x7FFFFFFF.
uint32_t mortonTileId(int32_t x, int32_t y, int32_t level);

namespace qtk {
namespace geo {

// Half the Web Mercator world width in metres.
constexpr double kMercatorHalfWorld = 20037508.342789285;
// Mercator metres per pixel at zoom 0 (256-pixel tiles).
constexpr double kMetresPerPixelZoom0 = 156543.0339280412;

// Bounds of an equal-angle tile, in degrees.
struct GeoBounds {
  double south;
  double west;
  double north;
  double east;
};

// A point in signed 32-bit integer coordinates.
struct IntPoint {
  int32_t x;
  int32_t y;
};

// Longitude and latitude to Mercator metres measured from the north-west
// corner of the world: x from the west edge, y down from the top edge. Both
// lie in [0, 2 * kMercatorHalfWorld].
void LonLatToNorthWestMetres(double lon, double lat, double& x, double& y);

// Longitude and latitude to the pixel of the 256-pixel tile grid at `zoom`:
// the north-west metres divided by the metres per pixel at that zoom,
// rounded down into unsigned 32-bit values (negative values become 0, values
// beyond the range become 0xFFFFFFFF). The unrounded quotients are written to
// fx and fy when those are given.
void LonLatToTilePixel(int zoom, double lon, double lat, uint32_t& px, uint32_t& py, double* fx = nullptr,
                       double* fy = nullptr);

// Bounds of the equal-angle tile (column, row) at `level`.
GeoBounds TileBounds(int32_t column, int32_t row, int level);

// Equal-angle tile containing (lat, lon), in floating point. Latitude 90
// gives row -1 and longitude 180 gives column 2^level: keep inputs inside the
// half-open ranges.
void TileOfLonLat(int level, double lat, double lon, int32_t& column, int32_t& row);

// The same grid computed in integer grid units, meant for levels 2 to 15.
// At tile borders it follows the rounding of degreesToUnits, and longitude
// 180 stays in the last column. Levels 0 and 1 use the exact tile sizes
// (their widths do not fit 32-bit units). Returns false, leaving the outputs
// untouched, for a level outside [0, 19], where the grid no longer fits the
// units.
bool TileOfLonLatUnits(int level, double lat, double lon, int32_t& column, int32_t& row);

// Longitude and latitude to grid units of `level` with `extra_bits` extra
// bits: degree units shifted right arithmetically by
// (33 - level - extra_bits) mod 32. Without `degrees` the inputs are
// arc-seconds. The longitude is clamped to [-180, 180] and the latitude to
// [-90, 90] first.
void GeoToUnits(int level, int extra_bits, bool degrees, double lon, double lat, int32_t& x, int32_t& y);

// Grid units (plus offsets) back to degrees. When the shift back overflows
// at +180 degrees the longitude is 0x7FFFFFFF units (179.99999991618097).
void UnitsToDegrees(int level, int extra_bits, int32_t x, int32_t y, int32_t dx, int32_t dy, double& lon, double& lat);

// South-west corner of the equal-angle tile (column, row) at `level`, in grid
// units of that level with `extra_bits` extra bits.
void TileSouthWestUnits(int level, int extra_bits, int32_t column, int32_t row, int32_t& x, int32_t& y);

// Splits a packed tile key (see mortonTileId). The level is the highest n in
// 15..0 whose bit 16 + n is set; without one the key is rejected and the
// outputs are left untouched.
bool MortonDecode(uint32_t key, int32_t& column, int32_t& row, int32_t& level);

// Great-circle distance in metres between two points given in
// 1/3,600,000-degree integers, on a sphere of radius 6374 km. 0 for
// identical points.
double GreatCircleDistance(int32_t lon1, int32_t lat1, int32_t lon2, int32_t lat2);

// Angle in degrees, in single precision, of the vector (dx, dy) from the +x
// axis towards +y, in (-180, 180].
float DirectionAngle(float dy, float dx);

// Direction from p1 to p2 in degrees, in [0, 360).
float DirectionBetween(IntPoint p1, IntPoint p2);

}  // namespace geo
}  // namespace qtk
