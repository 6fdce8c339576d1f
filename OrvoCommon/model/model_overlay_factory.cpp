/*
 * Maps three model type codes to a newly made overlay, which the caller owns; any other code gives
 * null, so the result has to be tested before use.
 */
#include "OrvoCommon/model/model_overlay_factory.h"

#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/model/gltf_overlay.h"
#include "OrvoCommon/model/model_tile_overlay.h"
#include "OrvoCommon/model/obj_model_overlay.h"

std::unique_ptr<GLOverlay> CreateModelOverlayOfTypeCode(int32_t typeCode) {
  if (typeCode == orvo_common::kTypeGltf) return std::make_unique<GLTFOverlay>();
  if (typeCode == orvo_common::kTypeModel) return std::make_unique<GLObjModelOverlay>();
  if (typeCode == orvo_common::kTypeModelTile) return std::make_unique<GL3DModelTileOverlay>();
  return nullptr;
}
