// What the map's glTF model effects share, and what the model layer hands
// them.
//
// A model layer lays one entity out at a time: it puts a ModelLayoutItem
// (the entity, the layout's view value and view float, and where light
// styles of picked models come from) into the effect layout fields' current
// item and calls the effect's LayoutItem. Each map effect is one of the glTF
// entity's batch effects (model/model_batch_effects.h) with the map's own
// objects added (ModelBatchEffect): LayoutItem refreshes the effect's light
// style (UpdatePickStyle), runs the reflection pass when the view value
// allows it and the style asks for it, and then runs the batch effect's
// frame over the entity's scene batches, whose items go to the layout's
// committer (or the layout parameter's queues).
//
// The reflection is drawn at half resolution: in a frame that reflects, the
// map effects answer UsesHalfResolutionPass with true, and the batch
// effect's half-resolution pass (model/model_half_resolution_pass.h) records
// the reflection layout into its half-size target, cleared to the
// reflection's transparent clear colour, and blends the target over the
// view. Low-class devices, which skip that pass, draw no reflection. The
// reflection pass object keeps the items of the last reflection layout with
// the size of the half-size target and its clear colour. Reflection batches,
// and the main batches of the highlight kind, are laid out with the
// quantised layouts (gltf_quant_layouts.h).
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/effect/render_effect_base.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/models/gltf_quant_layouts.h"
#include "map_base/models/model_render_state.h"
#include "render/base/ref_counted.h"
#include "render/framework/render_queue.h"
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
class ModelGLTFRenderEffect;
class ModelHalfResolutionPass;
struct SceneBatch;
}  // namespace renderer

namespace maco {

class ModelQuantRenderer;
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
// its clear colour and the items laid out while it is active (the effect's
// half-resolution pass draws them).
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

// The command token of a model item: its draw order as given (no key, no
// flags).
vitrel::CommandToken ModelToken(int64_t order);

}  // namespace renderer

namespace maco {

// The map's part of a glTF model effect: the light style of the picked
// model, the reflection pass and the quantised layouts. The effect object
// itself is a batch effect of the glTF entity (GetBatchEffect).
class ModelBatchEffect {
 public:
  ModelBatchEffect();
  virtual ~ModelBatchEffect();
  ModelBatchEffect(const ModelBatchEffect&) = delete;
  ModelBatchEffect& operator=(const ModelBatchEffect&) = delete;

  // The model layer's entry: lays out the glTF entity of the layout's model
  // item (nothing without one or before its model is ready).
  void LayoutItem(vitrel::LayoutParameter* parameter);

  virtual renderer::ModelGLTFRenderEffect* GetBatchEffect() = 0;
  virtual void UpdatePickStyle(vitrel::LayoutParameter* parameter);
  virtual void AcquirePlaceholderTexture(vitrel::LayoutParameter* parameter);
  // The reflection pass: the opaque batches of the entity's scenes, then
  // their blend batches, each through LayoutReflectionBatch.
  virtual void LayoutReflection(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                                md::GLTFResource* resource);
  virtual void LayoutReflectionBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                                     md::GLTFResource* resource, const renderer::SceneBatch& batch);
  // One batch through the quantised layouts: textured (modes 0 and 1) or
  // colour; nothing for a hidden batch or one that fails the format test.
  virtual void LayoutQuantBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                                md::GLTFResource* resource, const renderer::SceneBatch& batch);
  // The batch's quantised layout mode (0 skinned, 1 textured, 3 colour).
  virtual int32_t SelectMode(const md::GLTFResource* resource, const md::GLTFRenderBatch* primitive,
                             renderer::GLTFEntity* entity);
  // Called for every quantised item: mirrors the model matrix and passes
  // the reflection values while the reflection pass is active.
  virtual void ApplyReflection(const float world[16], vitrel::Renderer* renderer, vitrel::Matrix4x4f* model,
                               float* factor, float pair[2]);
  virtual void ApplyModelLightStyle(vitrel::Renderer* renderer, vitrel::LayoutParameter* parameter);
  virtual bool NeedsReflection();

  // The half-resolution hooks of the batch effect, answered by the map
  // part: whether this frame reflects; the reflection layout recorded into
  // `pass`; the pass's transparent clear colour and blended composite.
  bool ReflectsThisFrame() const { return reflects_; }
  void RecordReflection(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                        renderer::ModelHalfResolutionPass* pass);
  static void PrepareReflectionTarget(renderer::ModelHalfResolutionPass* pass);

  ModelStyleState* GetStyleState() const { return style_.Get(); }
  ModelRenderStateDesc& GetRenderStateDesc() { return state_desc_; }
  renderer::ReflectionPass* GetReflectionPass() const { return pass_.Get(); }
  vitrel::RefCounted* GetDefaultTexture() const { return default_texture_.Get(); }
  const TexturedQuantLayoutCache& TexturedLayout() const { return textured_layout_; }
  const ColorQuantLayoutCache& ColorLayout() const { return color_layout_; }
  // The PBR mode word (2 for the map's PBR effect; 0 while it reflects).
  int32_t GetPbrMode() const { return pbr_mode_; }
  void SetPbrMode(int32_t mode) { pbr_mode_ = mode; }

  // Items of the last layout: queued to the layout and to the reflection
  // pass.
  int32_t GetLastItemCount() const { return last_items_; }

 protected:
  void LayoutQuantTextured(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity, md::GLTFResource* resource,
                           const renderer::SceneBatch& batch);
  void LayoutQuantColor(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity, md::GLTFResource* resource,
                        const renderer::SceneBatch& batch);
  // Into the reflection pass while it is active, else into the layout
  // parameter (LayoutItem hands the layout's items on).
  void QueueItem(vitrel::LayoutParameter* parameter, vitrel::Renderer* renderer);
  // What the end of a quantised layout takes (model_render_effect.cpp).
  struct QuantDraw;
  // The shared end of both quantised layouts: the item's mark, light
  // style, reflection and world matrix, geometry, box, flags, `textures`
  // and the token of `order`; then queued.
  void FinishQuantItem(vitrel::LayoutParameter* parameter, ModelQuantRenderer* item, const QuantDraw& draw,
                       vitrel::Texture* const* textures, int32_t order);
  // The texture sampled where a batch has none: the view's placeholder
  // texture, else (a view without texture component) the effect's own white
  // one once the render thread has made it; null before.
  vitrel::Texture* FallbackTexture() const;

  vitrel::SmartPtr<ModelStyleState> style_;
  ModelRenderStateDesc state_desc_;
  vitrel::SmartPtr<vitrel::RefCounted> default_texture_;
  vitrel::SmartPtr<vitrel::TextureResource> white_texture_;
  vitrel::SmartPtr<renderer::ReflectionPass> pass_;
  TexturedQuantLayoutCache textured_layout_{kTexturedQuantInitialKey};
  ColorQuantLayoutCache color_layout_{kColorQuantInitialKey};
  int32_t pbr_mode_ = 0;
  int32_t last_items_ = 0;
  bool reflects_ = false;
  // The half-resolution pass recording the reflection, while it records.
  renderer::ModelHalfResolutionPass* recording_ = nullptr;

 public:
  // The renderers of the quantised layouts are the entity's material render
  // effects (type 4), kept per batch between frames: the n-th quantised
  // item of a layout takes slot n, whose key is the batch's primitive, its
  // pass, its layout and whether it reflects (a slot whose key changes drops
  // its renderers, which return to the entity's pool). A slot's renderer is
  // reused once only the slot holds it (the frame it was drawn in has been
  // let go), with its flag word, lighting values and material values back
  // at their start; its render states are those its layout sets every
  // frame (the reflection's, or none). A new generation, and while every
  // generation is still held one more that is not kept, comes from the
  // entity (AcquireRenderEffect); an entity that makes no material effect
  // gets no quantised items (logged once).
  static constexpr size_t kQuantRendererGenerations = 3;
  struct QuantSlotKey {
    size_t primitive = 0;
    int32_t pass = 0;
    bool color = false;
    bool reflection = false;
    bool operator==(const QuantSlotKey& other) const {
      return primitive == other.primitive && pass == other.pass && color == other.color &&
             reflection == other.reflection;
    }
  };
  size_t GetQuantSlotCount() const { return quant_slots_.size(); }

 protected:
  vitrel::SmartPtr<ModelQuantRenderer> AcquireQuantRenderer(renderer::GLTFEntity* entity,
                                                            vitrel::RenderSystem* render_system,
                                                            const QuantSlotKey& key);

 private:
  struct QuantSlot {
    QuantSlotKey key;
    vitrel::SmartPtr<ModelQuantRenderer> renderers[kQuantRendererGenerations];
  };
  std::vector<QuantSlot> quant_slots_;
  size_t quant_cursor_ = 0;
  bool quant_refused_ = false;
  vitrel::RefQueue<vitrel::Renderer> frame_queues_[2];
};

// The map part of a model effect object, or null.
ModelBatchEffect* ModelBatchEffectOf(vitrel::RefCounted* effect);

}  // namespace maco
