// The map's glTF model effects. Each extends a model-effect base with a
// style state that holds the light style the pick controller has for the
// model, the light values of that style and the reflection pass the style
// asks for (bit 0x400 of its flags word):
//   kind 0 MapModelPBRRenderEffect       (PBR base, PBR mode word 2)
//   kind 1 MapModelHighlightRenderEffect (PBR base, quantised batch layouts)
//   kind 2 MapModelRenderEffect          (plain base)
//   kind 3 MapModelToonRenderEffect      (toon base)
// CreateModelRenderEffect makes them by kind (key 1200 of the render-effect
// factory).
#pragma once

#include <stdint.h>

#include "map_base/models/model_render_effect.h"

namespace maco {

class ModelStyleState;

// The PBR mode word of the map's PBR effect.
inline constexpr int32_t kMapPbrMode = 2;

// A new effect of `kind` (0 to 3), or null for any other kind.
vitrel::SmartPtr<renderer::ModelRenderEffect> CreateModelRenderEffect(int32_t kind);

class MapModelPBRRenderEffect : public renderer::ModelGLTFPBRRenderEffect {
 public:
  MapModelPBRRenderEffect();
  ~MapModelPBRRenderEffect() override;

  // PBR mode 0 for the batch, back to 2 after it.
  void LayoutReflectionBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                             md::GLTFResource* resource, md::GLTFRenderBatch* batch) override;
  void UpdatePickStyle(vitrel::LayoutParameter* parameter) override;
  bool NeedsReflection() override;
  ModelStyleState* GetStyleState() override { return style_.Get(); }

 private:
  vitrel::SmartPtr<ModelStyleState> style_;
};

class MapModelHighlightRenderEffect : public renderer::ModelGLTFPBRRenderEffect {
 public:
  MapModelHighlightRenderEffect();
  ~MapModelHighlightRenderEffect() override;

  // The quantised layouts: textured (two passes below full opacity) or
  // colour, by the batch's mode; nothing for a batch that fails the format
  // test or is hidden.
  void LayoutModelBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity, md::GLTFResource* resource,
                        md::GLTFRenderBatch* batch) override;
  void LayoutReflectionBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                             md::GLTFResource* resource, md::GLTFRenderBatch* batch) override;
  void UpdatePickStyle(vitrel::LayoutParameter* parameter) override;
  // The style's flags (low four bits cleared) and its light values.
  void ApplyModelLightStyle(vitrel::Renderer* renderer, vitrel::LayoutParameter* parameter) override;
  bool NeedsReflection() override;
  ModelStyleState* GetStyleState() override { return style_.Get(); }

  const TexturedQuantLayoutCache& TexturedLayout() const { return textured_layout_; }
  const ColorQuantLayoutCache& ColorLayout() const { return color_layout_; }

 private:
  vitrel::SmartPtr<ModelStyleState> style_;
};

class MapModelRenderEffect : public renderer::ModelRenderEffect {
 public:
  MapModelRenderEffect();
  ~MapModelRenderEffect() override;

  // Once: the texture component's placeholder texture 2.
  void AcquirePlaceholderTexture(vitrel::LayoutParameter* parameter) override;
  void LayoutReflectionBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                             md::GLTFResource* resource, md::GLTFRenderBatch* batch) override;
  void UpdatePickStyle(vitrel::LayoutParameter* parameter) override;
  void ApplyModelLightStyle(vitrel::Renderer* renderer, vitrel::LayoutParameter* parameter) override;
  bool NeedsReflection() override;
  ModelStyleState* GetStyleState() override { return style_.Get(); }

 private:
  vitrel::SmartPtr<ModelStyleState> style_;
};

class MapModelToonRenderEffect : public renderer::ModelQuantToonRenderEffect {
 public:
  MapModelToonRenderEffect();
  ~MapModelToonRenderEffect() override;

  // The plain model effect's batch layout, not the toon one.
  void LayoutReflectionBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                             md::GLTFResource* resource, md::GLTFRenderBatch* batch) override;
  void UpdatePickStyle(vitrel::LayoutParameter* parameter) override;
  void ApplyModelLightStyle(vitrel::Renderer* renderer, vitrel::LayoutParameter* parameter) override;
  bool NeedsReflection() override;
  ModelStyleState* GetStyleState() override { return style_.Get(); }

  // Batches laid out by the plain layout during the last reflection pass.
  int32_t GetPlainReflectionBatches() const { return plain_reflection_batches_; }

 private:
  vitrel::SmartPtr<ModelStyleState> style_;
  int32_t plain_reflection_batches_ = 0;
};

}  // namespace maco
