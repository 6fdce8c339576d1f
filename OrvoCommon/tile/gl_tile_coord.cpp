/*
 * Derives tile keys and codes; a 32-bit id stays below the factor, so type 2 with id 5 gives
 * 20000000005.
 */
#include "OrvoCommon/tile/gl_tile_coord.h"

#include "qtk/tile_math.h"

uint32_t TileCoord::GetKey() const { return mortonTileId(x, y, z); }

int64_t TerrainTileCoord::GetHash() const { return TileCodeOf(layerType, *this); }

std::shared_ptr<TileCoord> TerrainTileCoord::Clone() const { return std::make_shared<TerrainTileCoord>(*this); }

int64_t TileCodeOf(int32_t type, const TileCoord& coord) {
  return static_cast<int64_t>(type) * kTileCodeTypeFactor + static_cast<int64_t>(coord.GetKey());
}
