#include "OrvoCommon/tile/gl_tile.h"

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
  return found != layers_.end() ? found->second : nullptr;
}

std::vector<int32_t> GLTile::LayerIds() const {
  std::vector<int32_t> ids;
  for (const auto& entry : layers_) ids.push_back(entry.first);
  return ids;
}
