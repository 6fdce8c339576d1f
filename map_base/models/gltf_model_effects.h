// The map's glTF model effects. Each is one of the glTF entity's batch
// effects (model/model_batch_effects.h) with the map's part added
// (ModelBatchEffect): a style state that holds the light style the pick
// controller has for the model, the light values of that style and the
// reflection pass the style asks for (bit 0x400 of its flags word):
//   kind 0 MapModelPBRRenderEffect       (PBR batch effect: image-based
//                                         light when the entity has one,
//                                         PBR mode word 2)
//   kind 1 MapModelHighlightRenderEffect (PBR batch effect whose batches
//                                         take the quantised layouts)
//   kind 2 MapModelRenderEffect          (the default batch effect)
//   kind 3 MapModelToonRenderEffect      (the toon batch effect)
// CreateModelRenderEffect makes them by kind (key 1200 of the render-effect
// factory). Each draws its reflection through the batch effect's
// half-resolution pass (model_render_effect.h).
#pragma once

#include <stdint.h>

#include "map_base/models/model_render_effect.h"
#include "model/model_batch_effects.h"

namespace maco {

class ModelStyleState;

// The PBR mode word of the map's PBR effect.
inline constexpr int32_t kMapPbrMode = 2;

// A new effect of `kind` (0 to 3), or null for any other kind.
vitrel::SmartPtr<renderer::ModelGLTFRenderEffect> CreateModelRenderEffect(int32_t kind);

// The pick style's rule: A (kinds 0, 1 and 3) or B (kind 2).
inline constexpr bool kGltfPickRuleA = false;
inline constexpr bool kGltfPickRuleB = true;

// The pick controller's light style for the layout's model into `style`
// by rule A or B (nothing without a style state).
void UpdateGltfPickStyle(ModelStyleState* style, vitrel::LayoutParameter* parameter, bool rule_b);
// Whether the style state's light style asks for the reflection pass.
bool GltfNeedsReflection(ModelStyleState* style);

// What every map glTF effect adds to its batch effect `Base`: the map's
// part, the half-resolution pass answered by the reflection pass, and the
// pick style by `kRuleB`.
template <class Base, bool kRuleB = kGltfPickRuleA>
class MapGltfEffect : public Base, public ModelBatchEffect {
 public:
  renderer::ModelGLTFRenderEffect* GetBatchEffect() override { return this; }
  bool UsesHalfResolutionPass() const override { return ReflectsThisFrame(); }
  void LayoutIntoPass(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                      renderer::ModelHalfResolutionPass* pass) override {
    RecordReflection(parameter, entity, pass);
  }
  void PrepareHalfResolutionPass(renderer::ModelHalfResolutionPass* pass) override { PrepareReflectionTarget(pass); }
  void UpdatePickStyle(vitrel::LayoutParameter* parameter) override {
    UpdateGltfPickStyle(GetStyleState(), parameter, kRuleB);
  }
  bool NeedsReflection() override { return GltfNeedsReflection(GetStyleState()); }
};

class MapModelPBRRenderEffect : public MapGltfEffect<renderer::ModelGLTFPbrIblRenderEffect> {
 public:
  MapModelPBRRenderEffect();
  ~MapModelPBRRenderEffect() override;

  // The image-based-light kind while the entity has a light, else the
  // plain PBR kind.
  void Layout(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity) override;
  void BindExtraParameters(renderer::PooledModelRenderEffect* effect, vitrel::LayoutParameter* parameter,
                           renderer::GLTFEntity* entity) override;
  // PBR mode 0 for the batch, back to 2 after it.
  void LayoutReflectionBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                             md::GLTFResource* resource, const renderer::SceneBatch& batch) override;
};

class MapModelHighlightRenderEffect : public MapGltfEffect<renderer::ModelGLTFPbrIblRenderEffect> {
 public:
  MapModelHighlightRenderEffect();
  ~MapModelHighlightRenderEffect() override;

  // The quantised layouts: textured (two passes below full opacity) or
  // colour, by the batch's mode; nothing for a batch that fails the format
  // test or is hidden.
  void LayoutModelBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity, md::GLTFResource* resource,
                        const renderer::SceneBatch& batch) override;
  // Nothing: below full opacity the textured layout's first pass is the
  // batch's pre-pass.
  void LayoutModelBatchForPass(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                               md::GLTFResource* resource, const renderer::SceneBatch& batch) override;
  // The style's flags (low four bits cleared) and its light values.
  void ApplyModelLightStyle(vitrel::Renderer* renderer, vitrel::LayoutParameter* parameter) override;
};

class MapModelRenderEffect : public MapGltfEffect<renderer::ModelGLTFRenderEffect, kGltfPickRuleB> {
 public:
  MapModelRenderEffect();
  ~MapModelRenderEffect() override;
};

class MapModelToonRenderEffect : public MapGltfEffect<renderer::ModelGLTFToonRenderEffect> {
 public:
  MapModelToonRenderEffect();
  ~MapModelToonRenderEffect() override;

  // The plain quantised layout, not the toon one.
  void LayoutReflectionBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                             md::GLTFResource* resource, const renderer::SceneBatch& batch) override;
  // The pick style also starts a new count of plain reflection batches.
  void UpdatePickStyle(vitrel::LayoutParameter* parameter) override;

  // Batches laid out by the plain layout during the last reflection pass.
  int32_t GetPlainReflectionBatches() const { return plain_reflection_batches_; }

 private:
  int32_t plain_reflection_batches_ = 0;
};

}  // namespace maco
