/*
 * Parses one tile message, clearing the output before the checks, so null or oversized input
 * leaves an empty tile, not stale data.
 */
#include "OrvoCommon/proto/Orvo3DModel/model_tile_message.h"

#include <limits>

namespace orvo_common {

bool parseModelTileMessage(const uint8_t* data, size_t size, orvo_3dtiles::Orvo3DTile* out) {
  out->Clear();
  if (size == 0) return true;
  if (data == nullptr || size > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  return out->ParseFromArray(data, static_cast<int>(size));
}

}  // namespace orvo_common
