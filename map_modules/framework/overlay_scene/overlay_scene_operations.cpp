/*
 * Answers the scene's questions about an overlay whether or not the overlay implements
 * OverlaySceneOperations: each call casts afresh and falls back to a fixed default when the cast
 * fails.
 */
#include "map_modules/framework/overlay_scene/overlay_scene_operations.h"

namespace veld {

void SceneRenderLayers(MapBaseOverlay* overlay, std::vector<int32_t>& layers) {
  if (overlay == nullptr) return;
  if (OverlaySceneOperations* ops = SceneOperationsOf(overlay)) {
    ops->getRenderLayers(layers);
    return;
  }
  // The layer starts at the default priority in case the overlay leaves it unset; the sub-priority
  // is read but dropped.
  int32_t layer = kOverlayDefaultLayerPriority, sub = 0;
  overlay->getOverlayPriority(layer, sub);
  layers.push_back(layer);
}

std::string SceneFeatureCode(MapBaseOverlay* overlay) {
  // A null overlay also ends up here as null operations, since dynamic_cast of null gives null.
  OverlaySceneOperations* ops = SceneOperationsOf(overlay);
  return ops != nullptr ? ops->getFeatureCode() : std::string();
}

int32_t SceneSubType(MapBaseOverlay* overlay) {
  OverlaySceneOperations* ops = SceneOperationsOf(overlay);
  return ops != nullptr ? ops->getSubType() : -1;
}

bool SceneHasRunningAnimation(MapBaseOverlay* overlay) {
  OverlaySceneOperations* ops = SceneOperationsOf(overlay);
  return ops != nullptr && ops->hasRunningAnimation();
}

int32_t SceneTopItemPriority(MapBaseOverlay* overlay) {
  OverlaySceneOperations* ops = SceneOperationsOf(overlay);
  return ops != nullptr ? ops->getTopItemPriority() : -1;
}

}  // namespace veld
