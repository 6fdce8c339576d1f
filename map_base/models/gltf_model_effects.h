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

class MapModelPBRRenderEffect : public renderer::ModelGLTFPbrIblRenderEffect, public ModelBatchEffect {
 public:
  MapModelPBRRenderEffect();
  ~MapModelPBRRenderEffect() override;

  renderer::ModelGLTFRenderEffect* GetBatchEffect() override { return this; }
  bool UsesHalfResolutionPass() const override { return ReflectsThisFrame(); }
  void LayoutIntoPass(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                      renderer::ModelHalfResolutionPass* pass) override {
    RecordReflection(parameter, entity, pass);
  }
  void PrepareHalfResolutionPass(renderer::ModelHalfResolutionPass* pass) override { PrepareReflectionTarget(pass); }
  // The image-based-light kind while the entity has a light, else the
  // plain PBR kind.
  void Layout(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity) override;
  void BindExtraParameters(renderer::PooledModelRenderEffect* effect, vitrel::LayoutParameter* parameter,
                           renderer::GLTFEntity* entity) override;
  // PBR mode 0 for the batch, back to 2 after it.
  void LayoutReflectionBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                             md::GLTFResource* resource, const renderer::SceneBatch& batch) override;
  void UpdatePickStyle(vitrel::LayoutParameter* parameter) override;
  bool NeedsReflection() override;
};

class MapModelHighlightRenderEffect : public renderer::ModelGLTFPbrIblRenderEffect, public ModelBatchEffect {
 public:
  MapModelHighlightRenderEffect();
  ~MapModelHighlightRenderEffect() override;

  renderer::ModelGLTFRenderEffect* GetBatchEffect() override { return this; }
  bool UsesHalfResolutionPass() const override { return ReflectsThisFrame(); }
  void LayoutIntoPass(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                      renderer::ModelHalfResolutionPass* pass) override {
    RecordReflection(parameter, entity, pass);
  }
  void PrepareHalfResolutionPass(renderer::ModelHalfResolutionPass* pass) override { PrepareReflectionTarget(pass); }
  // The quantised layouts: textured (two passes below full opacity) or
  // colour, by the batch's mode; nothing for a batch that fails the format
  // test or is hidden.
  void LayoutModelBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity, md::GLTFResource* resource,
                        const renderer::SceneBatch& batch) override;
  // Nothing: below full opacity the textured layout's first pass is the
  // batch's pre-pass.
  void LayoutModelBatchForPass(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                               md::GLTFResource* resource, const renderer::SceneBatch& batch) override;
  void UpdatePickStyle(vitrel::LayoutParameter* parameter) override;
  // The style's flags (low four bits cleared) and its light values.
  void ApplyModelLightStyle(vitrel::Renderer* renderer, vitrel::LayoutParameter* parameter) override;
  bool NeedsReflection() override;
};

class MapModelRenderEffect : public renderer::ModelGLTFRenderEffect, public ModelBatchEffect {
 public:
  MapModelRenderEffect();
  ~MapModelRenderEffect() override;

  renderer::ModelGLTFRenderEffect* GetBatchEffect() override { return this; }
  bool UsesHalfResolutionPass() const override { return ReflectsThisFrame(); }
  void LayoutIntoPass(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                      renderer::ModelHalfResolutionPass* pass) override {
    RecordReflection(parameter, entity, pass);
  }
  void PrepareHalfResolutionPass(renderer::ModelHalfResolutionPass* pass) override { PrepareReflectionTarget(pass); }
  void UpdatePickStyle(vitrel::LayoutParameter* parameter) override;
  bool NeedsReflection() override;
};

class MapModelToonRenderEffect : public renderer::ModelGLTFToonRenderEffect, public ModelBatchEffect {
 public:
  MapModelToonRenderEffect();
  ~MapModelToonRenderEffect() override;

  renderer::ModelGLTFRenderEffect* GetBatchEffect() override { return this; }
  bool UsesHalfResolutionPass() const override { return ReflectsThisFrame(); }
  void LayoutIntoPass(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                      renderer::ModelHalfResolutionPass* pass) override {
    RecordReflection(parameter, entity, pass);
  }
  void PrepareHalfResolutionPass(renderer::ModelHalfResolutionPass* pass) override { PrepareReflectionTarget(pass); }
  // The plain quantised layout, not the toon one.
  void LayoutReflectionBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                             md::GLTFResource* resource, const renderer::SceneBatch& batch) override;
  void UpdatePickStyle(vitrel::LayoutParameter* parameter) override;
  bool NeedsReflection() override;

  // Batches laid out by the plain layout during the last reflection pass.
  int32_t GetPlainReflectionBatches() const { return plain_reflection_batches_; }

 private:
  int32_t plain_reflection_batches_ = 0;
};

}  // namespace maco
