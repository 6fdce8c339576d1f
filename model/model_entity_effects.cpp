// The glTF entity's effects: its pool of model render effects, made with the
// entity and detached when it goes, and the batch effect its render mode
// picks (one of each kind made on first use and kept for the entity's life).
// The entity is declared below the batch effects; this part of its body is
// built on them.
#include <utility>

#include "model/model_batch_effects.h"
#include "model/model_entity.h"
#include "model/model_render_effects.h"

namespace renderer {

GLTFEntity::GLTFEntity(TrackClock clock)
    : tracks_(std::move(clock)), effect_pool_(vitrel::MakeSmart<RenderEffectPool>()) {}

GLTFEntity::~GLTFEntity() {
  // Idle effects go now; borrowed ones delete themselves at their last
  // release.
  effect_pool_->Detach();
}

namespace {

template <class Effect>
ModelGLTFRenderEffect* CachedEffect(vitrel::SmartPtr<ModelGLTFRenderEffect>* slot) {
  if (!*slot) *slot = vitrel::MakeSmart<Effect>();
  return slot->Get();
}

}  // namespace

ModelGLTFRenderEffect* GLTFEntity::GetModelRenderer(vitrel::Framework* framework) {
  const bool textured = HasTexcoordAndNormal();
  const bool limited = IsLimitedRenderDevice(framework);
  const int32_t mode = render_mode_;
  if (mode == kRenderModeToon && textured && !limited) return CachedEffect<ModelGLTFToonRenderEffect>(&toon_effect_);
  if (!textured || mode != kRenderModeDefault) {
    if (mode == kRenderModePbr && !limited) return CachedEffect<ModelGLTFPbrRenderEffect>(&pbr_effect_);
    if (textured && !limited && mode == kRenderModePbrSh) {
      return CachedEffect<ModelGLTFPbrShRenderEffect>(&pbr_sh_effect_);
    }
    return CachedEffect<ModelGLTFRenderEffect>(&default_effect_);
  }
  if (!limited && current_settings_.image_based_light) {
    return CachedEffect<ModelGLTFPbrIblRenderEffect>(&pbr_ibl_effect_);
  }
  return CachedEffect<ModelGLTFRenderEffect>(&default_effect_);
}

}  // namespace renderer
