/*
 * Moves the synthetic city's encoded tiles from their square Mercator grid onto a
 * longitude/latitude grid of 2^level columns by 2^level rows. CityLonLatAnchor finds the cell
 * under the centre of the city's level-14 tile; MakeLonLatTileSet then shifts each tile by its
 * offset from that city tile and re-encodes it under the new key. Only keys change: the geometry
 * inside the blobs is not reprojected.
 */
#include "map_data/bmd/fixture_city_lonlat.h"

#include <math.h>

#include <utility>

#include "map_data/bmd/fixture_city.h"
#include "map_data/bmd/tile_envelope.h"

namespace bmd {

namespace {

constexpr int32_t kLevelShift = kCityLevel - kLonLatAnchorLevel;
// World units of the world grid (zoom 20, 256-pixel tiles).
constexpr double kWorldUnits = 268435456.0;
constexpr double kFullTurnDegrees = 360.0;
constexpr double kHalfTurnDegrees = 180.0;
constexpr double kQuarterTurnDegrees = 90.0;
constexpr double kTileCentre = 0.5;

// `value` at level `from` moved to level `to` (children: the first one).
int64_t AtLevel(int64_t value, int32_t from, int32_t to) {
  // Going down multiplies by two per level, going up drops the low bits: 13489 at level 14 is
  // 26978 at level 15 and 6744 at level 13.
  return to >= from ? value << (to - from) : value >> (from - to);
}

}  // namespace

LonLatAnchor CityLonLatAnchor() {
  const double scale = ldexp(1.0, kWorldLevelBits - kCityLevel);
  const double wx = (kCityColumn14 + kTileCentre) * scale;
  const double wy = (kCityRow14 + kTileCentre) * scale;
  const double lon = wx / kWorldUnits * kFullTurnDegrees - kHalfTurnDegrees;
  // Inverse Mercator; with the longitude above, the centre comes out near 116.40, 39.90 degrees.
  const double lat = atan(sinh(M_PI * (1.0 - 2.0 * wy / kWorldUnits))) * kHalfTurnDegrees / M_PI;
  LonLatAnchor anchor;
  const double tiles = ldexp(1.0, kLonLatAnchorLevel);
  anchor.x = static_cast<int32_t>((lon + kHalfTurnDegrees) / (kFullTurnDegrees / tiles));
  // Rows count from the north while latitude grows northward, hence the flip.
  anchor.y = static_cast<int32_t>(tiles) - 1 -
             static_cast<int32_t>((lat + kQuarterTurnDegrees) / (kHalfTurnDegrees / tiles));
  // Snaps to the centre of the chosen cell, so the result differs slightly from the city's own
  // centre.
  anchor.lon = (anchor.x + kTileCentre) * (kFullTurnDegrees / tiles) - kHalfTurnDegrees;
  anchor.lat = kQuarterTurnDegrees - (anchor.y + kTileCentre) * (kHalfTurnDegrees / tiles);
  return anchor;
}

uint64_t LonLatTileKey(int32_t level, uint32_t x, uint32_t y) { return MakeTileKey(level, x, y); }

bool KeepsCityPlace(const FixtureTileId& id, const LonLatAnchor& anchor) {
  if (id.level >= kCityLevel) return true;
  const int32_t below = kCityLevel - id.level;
  // Compares the child position inside the ancestor: at level 12 the mask is 3, so anchor.x must
  // end in 1 (13489 & 3) and anchor.y in 0.
  const int64_t mask = (int64_t{1} << below) - 1;
  return (int64_t{kCityColumn14} & mask) == (int64_t{anchor.x} & mask) &&
         (int64_t{kCityRow14} & mask) == (int64_t{anchor.y} & mask);
}

bool MakeLonLatTileSet(uint64_t seed, const LonLatAnchor& anchor, FixtureSetMaker make,
                       std::map<uint64_t, std::string>* out, const LonLatSetOptions& options) {
  out->clear();
  std::map<uint64_t, std::string> city;
  if (make == nullptr || !make(seed, &city)) return false;
  for (const auto& entry : city) {
    const FixtureTileId id = TileIdFromKey(entry.first);
    const int32_t level = id.level - kLevelShift;
    if (level > options.maxLevel) continue;
    if (options.placedOnly && !KeepsCityPlace(id, anchor)) continue;
    // At level 15, column 26979 is offset 1 and lands on the anchor's second child column.
    const int64_t x = id.column - AtLevel(kCityColumn14, kCityLevel, id.level) +
                      AtLevel(anchor.x, kLonLatAnchorLevel, level);
    const int64_t y =
        id.row - AtLevel(kCityRow14, kCityLevel, id.level) + AtLevel(anchor.y, kLonLatAnchorLevel, level);
    const uint64_t key = LonLatTileKey(level, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    TileResponse response;
    if (!DecodeResponse(reinterpret_cast<const uint8_t*>(entry.second.data()), entry.second.size(), &response)) {
      out->clear();
      return false;
    }
    // The blobs carry their own key, which must match the map key.
    for (TileBlob& blob : response.blobs) blob.key = key;
    std::string bytes;
    if (!EncodeResponse(response, &bytes)) {
      out->clear();
      return false;
    }
    (*out)[key] = std::move(bytes);
  }
  return true;
}

}  // namespace bmd
