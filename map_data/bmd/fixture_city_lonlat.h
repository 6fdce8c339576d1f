// The fixture city in the longitude/latitude grid of the standard base map.
//
// Standard tiles live in the longitude/latitude grid, the fixture city is
// cut into world-grid tiles. The city's tiles are served two levels deeper
// under the longitude/latitude keys around the city, keeping the pyramid:
// the city's level-14 tile is the level-12 tile under the city's centre (the
// anchor), its 4 x 4 level-16 tiles are that tile's level-14 children, its
// coarser tiles that tile's ancestors. Tiles that would land deeper than
// level 14 (or the set's finest level) are left out.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

namespace bmd {

// The finest standard level the city is served at and the level of the
// anchor tile.
constexpr int32_t kLonLatFinestLevel = 14;
constexpr int32_t kLonLatAnchorLevel = 12;

// The level-12 longitude/latitude tile under the city's centre and its
// centre in degrees.
struct LonLatAnchor {
  int32_t x = 0;
  int32_t y = 0;
  double lon = 0.0;
  double lat = 0.0;
};

LonLatAnchor CityLonLatAnchor();

// Grid key of the longitude/latitude tile (level, x, y); the same key layout
// as the world grid (column bits 0-23, row 24-47, level 48-52).
uint64_t LonLatTileKey(int32_t level, uint32_t x, uint32_t y);

struct FixtureTileId;

// Whether a tile coarser than the city's keeps the city where the anchor
// puts it: the city's place inside the tile (its column and row below the
// tile's) equals the anchor's place inside the longitude/latitude tile the
// tile is served as. Tiles of the city's level and finer always do.
bool KeepsCityPlace(const FixtureTileId& id, const LonLatAnchor& anchor);

// Which of the city's tiles a set holds: up to `maxLevel` (a standard
// level), and with `placedOnly` without the coarser tiles that would draw
// the city a second time at another place (KeepsCityPlace).
struct LonLatSetOptions {
  int32_t maxLevel = kLonLatFinestLevel;
  bool placedOnly = false;
};

// The city's tiles made by `make` (the response envelopes of one tile kind,
// e.g. MakeFixtureTileSet), re-keyed to the longitude/latitude keys around
// `anchor`; false, with *out cleared, when a tile could not be re-encoded.
using FixtureSetMaker = bool (*)(uint64_t, std::map<uint64_t, std::string>*);
bool MakeLonLatTileSet(uint64_t seed, const LonLatAnchor& anchor, FixtureSetMaker make,
                       std::map<uint64_t, std::string>* out, const LonLatSetOptions& options = LonLatSetOptions());

}  // namespace bmd
