#include "map_base/core/state/runtime_state_tables.h"

namespace maco {

namespace {
// Layers above this number are never allowed while the filter is on.
constexpr int32_t kLastFilteredLayer = 46;
}  // namespace

bool RuntimeStateTables::IsLayerEnabled(int32_t layer) const {
  if (!layerFilterOn) return true;
  if (layer < 0 || layer > kLastFilteredLayer) return false;
  const size_t index = static_cast<size_t>(layer);
  return index < allowedLayers.size() && allowedLayers[index] != 0;
}

}  // namespace maco
