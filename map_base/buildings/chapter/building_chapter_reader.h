// Reads the building chapter of a bmd tile into the tile's building data:
// one shape and one building per outer ring of a building feature (a
// feature of one ring gives one of each).
//
// What the bmd building feature carries and how it is taken:
//   - the footprint rings: the point list cut after every ring-end point
//     (delta points resolved across the rings), in tile-local world units
//     (tile units times `world_per_tile_unit`, y also times `y_unit_ratio`,
//     rounded). Rings of fewer than 3 points are dropped (a feature with no
//     other ring keeps its first one), and at most kBmdMaxFootprintRings
//     are taken. By even-odd nesting, a ring inside an odd number of the
//     others is an inner ring (a courtyard) of the smallest outer ring
//     around it; every other ring is an outer ring. Outer rings are turned
//     clockwise and inner rings counter-clockwise (in x-right, y-up terms)
//     when they run the other way, so that the walls' normals face away
//     from the building on both; an outer ring without inner rings whose
//     every turn goes the same way is marked convex;
//   - per point, bit 0 of the coordinate's value word is the point's flag
//     byte and bit 1 its round-corner bit;
//   - bit 0 of the feature's flags marks a plain building;
//   - base height and height in decimetres, taken in world units; the
//     building's own height is the top less the base (never negative);
//   - roof kind 1 gives a bevel trim, 2 a box trim, anything else none.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "map_base/buildings/batch/building_tile_data.h"

namespace maco {

// Roof kinds of the bmd building feature.
inline constexpr uint8_t kBmdRoofFlat = 0;
inline constexpr uint8_t kBmdRoofBevel = 1;
inline constexpr uint8_t kBmdRoofBox = 2;
// Bits of a footprint point's value word and of the feature's flags.
inline constexpr uint16_t kBmdPointFlagBit = 0x1;
inline constexpr uint16_t kBmdPointRoundBit = 0x2;
inline constexpr uint8_t kBmdFeaturePlainBit = 0x1;
// Points of one footprint taken at most (a u16 count in the format).
inline constexpr size_t kBmdMaxFootprintPoints = 65535;
// Rings of one footprint taken at most (their nesting is found pair by
// pair).
inline constexpr size_t kBmdMaxFootprintRings = 256;

struct BuildingChapterOptions {
  // World units per tile-local unit (2^(16 - level) for the 4096-unit tiles
  // of a level).
  double world_per_tile_unit = 1.0;
  // World units per tile-local unit along y, as a multiple of
  // `world_per_tile_unit` (tiles of the longitude/latitude grid are not
  // square in world units).
  double y_unit_ratio = 1.0;
  // World units per decimetre.
  float world_per_decimetre = 0.6698324f;
  float trim_scale = 1.0f;
};

// World units per tile-local unit of a tile of `level` (0..28).
double BuildingWorldPerTileUnit(int32_t level);

// Reads the building chapter of the bmd buffer into `out` (cleared first).
// Returns the bmd reader's result code (bmd::kResultOk on success); on a
// failure `out` keeps what was read before it.
int ReadBuildingChapter(const uint8_t* data, size_t size, const BuildingChapterOptions& options,
                        BuildingVectorData* out);

}  // namespace maco
