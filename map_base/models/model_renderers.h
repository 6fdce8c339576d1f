// The render items of the model effects.
//
// ModelQuantRenderer draws a glTF batch through the instanced model
// technique. It is the map core's material render effect (type 4 of the
// glTF entity's render effects): the map glTF entity makes it with its
// effect pool, and an effect whose last reference goes returns to that pool
// while the entity lives. Its vertex layout
// carries the batch's position, normal and texture coordinates and four
// matrix rows, an instance alpha and an instance colour that the effects
// feed as constants. Its parameter record holds the base colour, the
// emissive switch and colour, the glTF material block and the alpha cutoff;
// the pipeline's light passes light it.
//
// The custom-model renderer chain: CustomModelTexturedRenderer draws
// textured custom models with the base model technique (position, texture
// coordinates, a model-view-projection matrix and a colour),
// CustomModelSecondRenderer sets its kind word to 2, and
// CustomModelLightRenderer (the light effect's items) draws with the
// instanced model technique like ModelQuantRenderer (the light style's
// items of custom models, which are no glTF entities).
#pragma once

#include <stdint.h>

#include "map_base/core/item/effect_material_renderers.h"
#include "model/model_render_effects.h"
#include "render/scene/material_param.h"

namespace vitrel {
class RenderGeometry;
}

namespace maco {

// Vertex streams of the instanced layouts.
inline constexpr uint8_t kModelQuantStreamCount = 9;
// Vertex streams of the textured custom-model renderer.
inline constexpr uint8_t kCustomTexturedStreamCount = 2;

class ModelQuantMaterial : public MaterialParam {
 public:
  ModelQuantMaterial();
  ~ModelQuantMaterial() override;

  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float emissive[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float use_emissive = 0.0f;
  // The glTF material's 16 floats, the word after them and the texture
  // object's flag as a float.
  float material_block[16];
  float material_word = 0.0f;
  float texture_flag = 0.0f;
  float base_word = 1.0f;
  float alpha_cutoff = 0.01f;
  // The light effect's style-texture switch.
  float style_texture = 0.0f;
  // Reflection values handed over by the reflection pass.
  float reflection_factor = 1.0f;
  float reflection_pair[2] = {0.0f, 0.0f};
};

// The base of the map core's material render effects: a pooled model
// render effect of type 4 whose parameters are a ModelQuantMaterial and
// whose draw part takes the layout's textures.
class MaterialRenderEffectBase : public renderer::PooledModelRenderEffect {
 public:
  ~MaterialRenderEffectBase() override;

  MaterialParam* CreateRenderState() override;
  ModelQuantMaterial* GetQuantState();
  // Once: the render command (as PrepareTechnique) and the flag word it
  // starts with, which ResetForLayout restores.
  bool Prepare(vitrel::RenderSystem* render_system);
  // Back to the state it was prepared in before a layout fills it again:
  // flag word, render states, stencil test and material values.
  void ResetForLayout();
  // Draw-part 0 textures.
  void SetTextures(vitrel::Texture* const* textures, uint32_t count);

 protected:
  // `family`: the technique family; lit effects start with the lit flag
  // word.
  MaterialRenderEffectBase(uint8_t streams, uint64_t family, bool lit);

 private:
  uint32_t initial_flags_ = 0;
};

class ModelQuantRenderer : public MaterialRenderEffectBase {
 public:
  ModelQuantRenderer();
  ~ModelQuantRenderer() override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

// First class of the custom-model chain: textured custom models.
class CustomModelTexturedRenderer : public StateRenderer<ColorMaterialParam> {
 public:
  CustomModelTexturedRenderer();
  ~CustomModelTexturedRenderer() override;

  ColorMaterialParam* GetColorState() { return GetState(); }
  int32_t GetKindWord() const { return kind_word_; }

 protected:
  explicit CustomModelTexturedRenderer(const MaterialRow& row);
  bool Refresh(const veld::RenderEffectParamBlock& block) override;

  int32_t kind_word_ = 1;
};

// Second class: kind word 2.
class CustomModelSecondRenderer : public CustomModelTexturedRenderer {
 public:
  CustomModelSecondRenderer();
  ~CustomModelSecondRenderer() override;

 protected:
  explicit CustomModelSecondRenderer(const MaterialRow& row);
};

// Third class: no extra reference; the light effect's items, drawn with the
// instanced model technique.
class CustomModelLightRenderer : public CustomModelSecondRenderer {
 public:
  CustomModelLightRenderer();
  ~CustomModelLightRenderer() override;

  MaterialParam* CreateRenderState() override;
  ModelQuantMaterial* GetQuantState();
};

// The constant values of the instanced streams: matrix rows 2 to 5 (the
// identity), instance alpha 1 on stream 7 and the colour (1, 1, 1, 1) on
// stream 8; texture coordinates (0, 0) on stream 1 when `texcoords_too`.
void SetModelInstanceConstants(vitrel::RenderGeometry* geometry, bool texcoords_too);

}  // namespace maco
