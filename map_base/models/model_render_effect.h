// The model-effect bases that lay a glTF entity out as render items, and
// what the model layer hands them.
//
// A model layer lays one entity out at a time: it puts a ModelLayoutItem
// (the entity, the layout's view value and view float, and where light
// styles of picked models come from) into the effect layout fields'
// current item and calls the effect's Layout. The base Layout refreshes the
// effect's light style (UpdatePickStyle), runs the reflection pass when the
// view value allows it and the style asks for it, and then lays out each
// visible batch of the entity's glTF resource (LayoutModelBatch).
//
// The reflection pass object keeps the items of the reflection layout in a
// list of its own, with the size of its half-size target and its clear
// colour; the items of the ordinary layout go to the layout's committer.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/effect/render_effect_base.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/models/gltf_quant_layouts.h"
#include "map_base/models/model_render_state.h"
#include "render/base/ref_counted.h"
#include "render/resources/texture_resource.h"
#include "render/scene/renderer.h"

namespace md {
class GLTFResource;
struct GLTFRenderBatch;
}  // namespace md

namespace vitrel {
class Texture;
}

namespace renderer {
class GLTFEntity;
class ModelEntity;
}  // namespace renderer

namespace maco {

class ModelStyleState;

// What the model layer hands the model effects for one entity.
class ModelLayoutItem : public EffectLayoutItem {
 public:
  ModelLayoutItem();
  ~ModelLayoutItem() override;

  renderer::ModelEntity* entity = nullptr;
  // The layout's view value (reflections are drawn unless it is 0, 2, 7
  // or 8) and its view record's float (the level the pick controller is
  // asked at).
  int32_t view_value = 1;
  float view_float = 0.0f;
  // Where light styles of picked models come from; null: the view's pick
  // controller.
  ModelLightStyleSource* light_styles = nullptr;
  // The framework's mode value (quantised positions are refused under 0,
  // 2, 7 and 8).
  int32_t mode_value = 1;
  // Size of the view the reflection target halves (0: the layout camera's
  // viewport).
  int32_t view_width = 0;
  int32_t view_height = 0;
  // The camera's model-scale value (entities of scale mode 1).
  float model_scale = 1.0f;
};

// The model layout item of `lp`, or null.
ModelLayoutItem* ModelLayoutItemOf(const vitrel::LayoutParameter* lp);

}  // namespace maco

namespace renderer {

// The reflection pass of a model effect: the size of its half-size target,
// its clear colour and the items laid out while it is active.
// Placeholder: the pass keeps its items; nothing draws them into an
// off-screen target yet.
class ReflectionPass : public vitrel::RefCounted {
 public:
  ReflectionPass();
  ~ReflectionPass() override;

  void Enable(int32_t view_width, int32_t view_height);
  void Disable();
  bool IsEnabled() const { return enabled_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  const float* GetClearColor() const { return clear_; }
  // Items laid out while the pass's target is current.
  std::vector<vitrel::SmartPtr<vitrel::Renderer>>& Items() { return items_; }

 private:
  bool enabled_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  float clear_[4];
  std::vector<vitrel::SmartPtr<vitrel::Renderer>> items_;
};

// Skeleton layout keys of the bases.
inline constexpr uint32_t kSkeletonLayoutKey[6] = {0x200203, 0x200203, 0x300202, 0x300202, 0x100204, 0x100204};
inline constexpr uint32_t kLowSkeletonLayoutKey[5] = {0x200203, 0x200203, 0x300202, 0x100204, 0x100204};
inline constexpr uint32_t kToonSkeletonLayoutKey[7] = {0x200203, 0x200203, 0x100204, 0x300202,
                                                       0x300202, 0x100204, 0x100204};

class ModelRenderEffect : public maco::RenderEffectBase {
 public:
  ModelRenderEffect();
  ~ModelRenderEffect() override;

  // Lays the entity of the layout's model item out.
  void Layout(vitrel::LayoutParameter* parameter) override;

  // Whether a scene of the entity is laid out; the base lays out all.
  virtual bool SceneFilter(int32_t scene);
  // The batch's layout mode (0 skinned, 1 textured, 3 colour).
  virtual int32_t SelectMode(const md::GLTFResource* resource, const md::GLTFRenderBatch* batch,
                             renderer::GLTFEntity* entity);
  virtual void AcquirePlaceholderTexture(vitrel::LayoutParameter* parameter);
  virtual void LayoutModelBatch(vitrel::LayoutParameter* parameter, GLTFEntity* entity, md::GLTFResource* resource,
                                md::GLTFRenderBatch* batch);
  virtual void Hook(vitrel::LayoutParameter* parameter);
  virtual void LayoutReflection(vitrel::LayoutParameter* parameter, GLTFEntity* entity, md::GLTFResource* resource);
  virtual void LayoutReflectionBatch(vitrel::LayoutParameter* parameter, GLTFEntity* entity, md::GLTFResource* resource,
                                     md::GLTFRenderBatch* batch);
  virtual void UpdatePickStyle(vitrel::LayoutParameter* parameter);
  // Called for every batch renderer: mirrors the model matrix and passes
  // the reflection values while the reflection pass is active.
  virtual void ApplyReflection(const float world[16], vitrel::Renderer* renderer, vitrel::Matrix4x4f* model,
                               float* factor, float pair[2]);
  virtual void ApplyModelLightStyle(vitrel::Renderer* renderer, vitrel::LayoutParameter* parameter);
  virtual bool NeedsReflection();

  // The effect's style state (owned by the map-core effects), or null.
  virtual maco::ModelStyleState* GetStyleState() { return nullptr; }

  maco::ModelRenderStateDesc& GetRenderStateDesc() { return state_desc_; }
  ReflectionPass* GetReflectionPass() const { return pass_.Get(); }
  vitrel::RefCounted* GetDefaultTexture() const { return default_texture_.Get(); }

  // Counts of the last layout: items queued to the layout and to the
  // reflection pass.
  int32_t GetLastItemCount() const { return last_items_; }

 protected:
  // The quantised batch layouts: textured (mode 1) and colour (other
  // non-zero modes). `light` carries the effect's light style onto the
  // items.
  void LayoutQuantTextured(vitrel::LayoutParameter* parameter, GLTFEntity* entity, md::GLTFResource* resource,
                           md::GLTFRenderBatch* batch);
  void LayoutQuantColor(vitrel::LayoutParameter* parameter, GLTFEntity* entity, md::GLTFResource* resource,
                        md::GLTFRenderBatch* batch);
  // Hands an item to the reflection pass while it is active, else to the
  // layout's committer (or the layout parameter).
  void QueueItem(vitrel::LayoutParameter* parameter, vitrel::Renderer* renderer);

  maco::ModelRenderStateDesc state_desc_;
  int32_t pair_[2] = {1, -1};
  float values_[4] = {0.0f, -1.0f, 0.0f, 1.0f};
  uint32_t skeleton_key_[6];
  uint32_t low_skeleton_key_[5];
  // The texture sampled where a batch has none: the view's placeholder
  // texture, else (a view without texture component) the effect's own white
  // one once the render thread has made it; null before.
  vitrel::Texture* FallbackTexture() const;

  vitrel::SmartPtr<vitrel::RefCounted> default_texture_;
  vitrel::SmartPtr<vitrel::TextureResource> white_texture_;
  vitrel::SmartPtr<ReflectionPass> pass_;
  maco::TexturedQuantLayoutCache textured_layout_{maco::kTexturedQuantInitialKey};
  maco::ColorQuantLayoutCache color_layout_{maco::kColorQuantInitialKey};
  // The PBR mode word (2 for the map's PBR effect).
  int32_t pbr_mode_ = 0;
  int32_t last_items_ = 0;
};

class ModelGLTFPBRRenderEffect : public ModelRenderEffect {
 public:
  ModelGLTFPBRRenderEffect();
  ~ModelGLTFPBRRenderEffect() override;
  int32_t GetPbrMode() const { return pbr_mode_; }
  void SetPbrMode(int32_t mode) { pbr_mode_ = mode; }
};

// The map core's toon base over the quantised layouts (the model module's
// ModelGLTFToonRenderEffect is the glTF entity's toon batch effect).
class ModelQuantToonRenderEffect : public ModelRenderEffect {
 public:
  ModelQuantToonRenderEffect();
  ~ModelQuantToonRenderEffect() override;
  // The toon batch layout. Placeholder: the plain quantised layout; no toon
  // shading yet.
  void LayoutModelBatch(vitrel::LayoutParameter* parameter, GLTFEntity* entity, md::GLTFResource* resource,
                        md::GLTFRenderBatch* batch) override;

 protected:
  vitrel::RefCounted* toon_extra_ = nullptr;
  uint32_t toon_key_[7];
};

}  // namespace renderer
