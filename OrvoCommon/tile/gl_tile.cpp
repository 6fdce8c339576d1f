/*
 * Implements the layer lookups of a tile, whose layers sit in a map ordered by source id, and the
 * keys and codes of tile coordinates.
 */
#include "OrvoCommon/tile/gl_tile.h"

#include "qtk/tile_math.h"

const TileCoord& GLTile::DefaultKey() {
  static const TileCoord key(0, 0, kTileMinLevel);
  return key;
}

bool GLTile::IsReady() const {
  for (const auto& entry : layers_) {
    if (entry.second == nullptr || !entry.second->IsValid()) return false;
  }
  return true;
}

std::shared_ptr<TileLayerData> GLTile::Layer(int32_t sourceId) const {
  auto found = layers_.find(sourceId);
  // An unknown id and an id stored with a null layer both return null; LayerIds lists only the
  // second, and IsReady fails on it.
  return found != layers_.end() ? found->second : nullptr;
}

std::vector<int32_t> GLTile::LayerIds() const {
  std::vector<int32_t> ids;
  for (const auto& entry : layers_) ids.push_back(entry.first);
  return ids;
}

// Tile coordinates.
uint32_t TileCoord::GetKey() const { return mortonTileId(x, y, z); }

int64_t TerrainTileCoord::GetHash() const { return TileCodeOf(layerType, *this); }

std::shared_ptr<TileCoord> TerrainTileCoord::Clone() const { return std::make_shared<TerrainTileCoord>(*this); }

int64_t TileCodeOf(int32_t type, const TileCoord& coord) {
  return static_cast<int64_t>(type) * kTileCodeTypeFactor + static_cast<int64_t>(coord.GetKey());
}
