/*
 * Hands out one component id, drawn once even under concurrent first calls.
 */
#include "overlay/core/i_map_overlay_scene_interface.h"

#include "render/system/technique.h"

namespace veld {

int32_t GetOverlayComponentId() {
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  return id;
}

}  // namespace veld
