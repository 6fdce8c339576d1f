/*
 * Picks the texture a model style draws with and decides when the style may draw. Update chooses
 * afresh each time, so a style whose name is cleared falls back to the context's default texture.
 */
#include "map_base/models/model_style_state.h"

#include "map_base/core/param/view_services.h"
#include "map_base/models/model_constants.h"
#include "model/model_log.h"
#include "render/base/log.h"

namespace maco {

ModelStyleState::ModelStyleState() : estate(kEstateDay) {}

ModelStyleState::~ModelStyleState() = default;

void ModelStyleState::Update(const RenderStyleUpdateContext& context) {
  vitrel::SmartPtr<vitrel::RefCounted> named;
  if (!context.texture_name.empty()) {
    if (TextureManagerComponent* textures = GetTextureManagerComponent(context.framework)) {
      TextureRequest request;
      request.name = context.texture_name;
      named = textures->RequestTexture(kModelStyleTextureKind, request);
    }
    // A missing texture manager counts as a miss too. Remembering the latest missing name keeps
    // repeated updates with that same name from logging each time.
    if (!named && missing_name_ != context.texture_name) {
      missing_name_ = context.texture_name;
      md::ModelLog(vitrel::kLogLevelWarn, kModelLogModule, kModelLogTagCustom, __func__, __LINE__,
                   "[this=%p]model style image not found: %s", static_cast<void*>(this), context.texture_name.c_str());
    }
  }
  if (named) {
    texture = named;
  } else {
    texture = context.default_texture;
  }
}

bool ModelStyleState::IsReady(bool query) {
  (void)query;
  return opacity > 0.0f && GetReadyFlag();
}

}  // namespace maco
