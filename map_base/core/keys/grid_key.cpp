#include "map_base/core/keys/grid_key.h"

#include <math.h>

#include "map_base/core/keys/data_level.h"
#include "qtk/geo_converter.h"

namespace maco {
namespace {

// Truncation toward zero into 32 bits; false when the value does not fit
// (or is not a number).
bool TruncToInt32(double v, int32_t& out) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// As TruncToInt32, saturating instead of failing; NaN becomes 0.
int32_t TruncToInt32Saturated(double v) {
  if (v != v) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// A key's level and tile column and row.
struct KeyTile {
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
};

KeyTile TileOfKey(GridKey key) {
  KeyTile t;
  DecodeGridKey(key, t.level, t.x, t.y);
  return t;
}

// The full key of the tile containing (x, y) of `level` at the coarser level
// `target` (0 <= target < level), with the style level set to the target.
GridKey ContainingKey(int32_t level, int32_t x, int32_t y, uint32_t dataType, int32_t target) {
  const int32_t shift = level - target;
  return MakeGridKeyEx(target, x >> shift, y >> shift, dataType, target);
}

}  // namespace

bool GetGridKeyBounds(GridRect& rect, GridKey key, bool lonLatGrid) {
  rect = GridRect{0, 0, 0, 0};
  const int32_t x = GridKeyRawX(key);
  const int32_t y = GridKeyY(key);
  const int32_t level = GridKeyLevel(key);

  if (lonLatGrid || UsesLonLatGrid(GridKeyDataType(key))) {
    const qtk::geo::GeoBounds b = qtk::geo::TileBounds(x, y, level);
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    veld::LonLatToPixel(kWorldPixelZoom, b.west, b.north, left, top);
    veld::LonLatToPixel(kWorldPixelZoom, b.east, b.south, right, bottom);
    GridRect r{};
    if (!TruncToInt32(left, r.left) || !TruncToInt32(top, r.top) || !TruncToInt32(right, r.right) ||
        !TruncToInt32(bottom, r.bottom)) {
      return false;
    }
    rect = r;
    return true;
  }

  // World grid: a tile of level L spans 2^(28 - L) units.
  if (level > kWorldUnitsLevelBits) return false;
  const int64_t size = int64_t{1} << (kWorldUnitsLevelBits - level);
  const int64_t left = int64_t{x} * size;
  const int64_t top = int64_t{y} * size;
  const int64_t right = left + size;
  const int64_t bottom = top + size;
  if (!FitsInt32(left) || !FitsInt32(top) || !FitsInt32(right) || !FitsInt32(bottom)) {
    return false;
  }
  rect = GridRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                  static_cast<int32_t>(bottom)};
  return true;
}

void GetGridKeyLonLatBounds(GridKey key, qtk::geo::GeoBounds& bounds) {
  bounds = qtk::geo::TileBounds(WrapGridKeyX(key), GridKeyY(key), GridKeyLevel(key));
}

void GetGridKeyLonLatRect(LonLatRect& rect, GridKey key) {
  const qtk::geo::GeoBounds b = qtk::geo::TileBounds(GridKeyRawX(key), GridKeyY(key), GridKeyLevel(key));
  rect = LonLatRect{b.west, b.south, b.east, b.north};
}

size_t FormatGridKeyText(char* buffer, size_t length, int32_t level, int32_t x, int32_t y, bool quadPath) {
  const uint32_t digits = quadPath && level < 0 ? 0u : static_cast<uint32_t>(level);
  return qtk::FormatGridKeyText(buffer, length, digits, static_cast<uint32_t>(x), static_cast<uint32_t>(y), quadPath);
}

bool GridKeyToPath(char* buffer, size_t length, GridKey key) {
  const auto [level, x, y] = TileOfKey(key);
  if (buffer == nullptr || static_cast<size_t>(level) >= length) return false;
  FormatGridKeyText(buffer, length, level, x, y, false);
  return true;
}

uint32_t GridKeyToMortonId(GridKey key) {
  const auto [level, x, y] = TileOfKey(key);
  return mortonTileId(x, y, level);
}

uint32_t MortonIdOfTile(int32_t x, int32_t y, int32_t level) { return mortonTileId(x, y, level); }

GridKey MortonIdToGridKey(uint32_t mortonId) {
  int32_t x = 0;
  int32_t y = 0;
  int32_t level = 0;
  if (!qtk::geo::MortonDecode(mortonId, x, y, level)) return kNoGridKey;
  return MakeGridKey(level, x, y);
}

void GetGridKeyIntOrigin(GridKey key, int32_t precisionBits, int32_t& level, int32_t& x, int32_t& y) {
  int32_t column = 0;
  int32_t row = 0;
  DecodeGridKey(key, level, column, row);
  qtk::geo::TileSouthWestUnits(level, precisionBits, column, row, x, y);
}

WorldPoint TileIntPointToWorld(int32_t& x, int32_t& y, int32_t precisionBits, int32_t extent, int32_t level,
                               int32_t originX, int32_t originY) {
  // Points on the last column or row snap onto the tile's far edge.
  const int64_t last = int64_t{extent} - 1;
  if (x == last) x = extent;
  if (y == last) y = extent;
  double lon = 0.0;
  double lat = 0.0;
  qtk::geo::UnitsToDegrees(level, precisionBits, originX, originY, x, y, lon, lat);
  WorldPoint p{0.0, 0.0};
  veld::LonLatToPixel(kWorldPixelZoom, lon, lat, p.x, p.y);
  x = TruncToInt32Saturated(p.x);
  y = TruncToInt32Saturated(p.y);
  return p;
}

WorldPoint TileIntPointToTileLocal(int32_t& x, int32_t& y, int32_t precisionBits, int32_t extent, int32_t worldOriginX,
                                   int32_t worldOriginY, int32_t level, int32_t originX, int32_t originY) {
  const WorldPoint p = TileIntPointToWorld(x, y, precisionBits, extent, level, originX, originY);
  x = TruncToInt32Saturated(p.x - worldOriginX);
  y = TruncToInt32Saturated(p.y - worldOriginY);
  return p;
}

GridKey GetBaseDataKey(GridKey key) {
  const auto [level, x, y] = TileOfKey(key);
  const uint32_t dataType = GridKeyDataType(key);
  const int32_t base = GetBaseDataLevel(dataType);
  if (base == kNoDataLevel || level <= base) return kNoGridKey;
  return ContainingKey(level, x, y, dataType, base);
}

GridKey GetAncestorDataKey(GridKey key, int32_t steps) {
  const auto [level, x, y] = TileOfKey(key);
  const uint32_t dataType = GridKeyDataType(key);
  const int32_t base = GetBaseDataLevel(dataType);
  if (base == kNoDataLevel || level <= base) return kNoGridKey;
  // In 64 bits: a negative step count (a finer zoom) must not overflow.
  const int64_t up = level - base < steps ? level - base : steps;
  const int32_t target = GetDataLevel(dataType, static_cast<uint32_t>(int64_t{level} - up));
  // Only a coarser level names an ancestor (a type's request level can lie
  // above the zoom, and "none" is -1).
  if (target < 0 || target >= level) return kNoGridKey;
  return ContainingKey(level, x, y, dataType, target);
}

namespace {

// The key's data tile at the level `levelBefore` gives for the key's type
// and level: none unless that level is coarser than the key's and no
// coarser than the type's base.
template <typename LevelBefore>
GridKey PreviousLevelKey(GridKey key, LevelBefore levelBefore) {
  const auto [level, x, y] = TileOfKey(key);
  const uint32_t dataType = GridKeyDataType(key);
  const int32_t target = levelBefore(dataType, level);
  if (target == kNoDataLevel || target < GetBaseDataLevel(dataType) || target >= level) return kNoGridKey;
  return ContainingKey(level, x, y, dataType, target);
}

}  // namespace

GridKey GetParentDataKey(GridKey key) {
  return PreviousLevelKey(key, [](uint32_t dataType, int32_t level) {
    return GetPreviousDataLevel(dataType, static_cast<uint32_t>(level));
  });
}

GridKey GetGrandparentDataKey(GridKey key) {
  return PreviousLevelKey(key,
                          [](uint32_t dataType, int32_t level) { return GetSecondPreviousDataLevel(dataType, level); });
}

}  // namespace maco
