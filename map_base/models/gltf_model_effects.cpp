/*
 * Chooses the light style for a glTF model's layout and supplies the parts in which the map's four
 * effects differ from their batch effects. UpdateGltfPickStyle gathers the layout's inputs, asks a
 * style source through one of two rules and stores the answer in the style state, which
 * GltfNeedsReflection later reads. The effects then steer how batches are laid out, in part
 * through members such as the PBR mode, the variant kind and a batch counter, so the order of
 * calls matters.
 */
#include "map_base/models/gltf_model_effects.h"

#include <utility>

#include "map_base/core/style/light_shadow_style.h"
#include "map_base/models/model_effect_constants.h"
#include "map_base/models/model_style_state.h"
#include "map_base/pick/pick_controler.h"
#include "model/model_entity.h"
#include "model/model_render_effects.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace maco {

namespace {

// What the pick rules read for one layout.
PickStyleInputs GltfPickInputs(vitrel::LayoutParameter* parameter) {
  // Whatever the layout lacks (framework, record or item) keeps the default of PickStyleInputs;
  // has_record tells a missing record from one whose id happens to equal that default.
  PickStyleInputs in;
  EffectLayoutFields* fields = GetEffectLayoutFields(parameter);
  vitrel::Framework* framework = LayoutFramework(parameter, fields);
  if (vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr) {
    in.render_effect = states->GetInt(kStateRenderEffectWord);
    in.zoom_level = states->GetInt(kIntStateZoomLevel);
  }
  if (fields != nullptr && fields->record != nullptr) {
    in.has_record = true;
    in.record_id = fields->record->id;
  }
  if (ModelLayoutItem* item = ModelLayoutItemOf(parameter)) in.view_float = item->view_float;
  return in;
}

// The view's pick controller as a light-style source.
class PickControlerStyles : public ModelLightStyleSource {
 public:
  explicit PickControlerStyles(vitrel::SmartPtr<PickControler> picker) : picker_(std::move(picker)) {}
  LightShadowStyle* GetPickResult(int32_t id, int32_t level) override {
    // The controller keeps the style; the layout uses it at once.
    held_ = picker_ ? picker_->GetPickResult(id, level) : nullptr;
    return held_.Get();
  }

 private:
  vitrel::SmartPtr<PickControler> picker_;
  // Holds a reference to the latest result, since GetPickResult hands out a bare pointer. That
  // reference is replaced by the next call and dropped with this object, so a caller must not keep
  // the pointer longer on its strength.
  vitrel::SmartPtr<LightShadowStyle> held_;
};

}  // namespace

void UpdateGltfPickStyle(ModelStyleState* style, vitrel::LayoutParameter* parameter, bool rule_b) {
  if (style == nullptr) return;
  // Cleared before the rules run, so that a layout for which no rule finds a style does not go on
  // with the style of the previous one.
  style->SetLightStyle(nullptr);
  const PickStyleInputs in = GltfPickInputs(parameter);
  // The layer's source when it gives one, else the view's pick controller.
  ModelLayoutItem* item = ModelLayoutItemOf(parameter);
  ModelLightStyleSource* source = item != nullptr ? item->light_styles : nullptr;
  EffectLayoutFields* fields = GetEffectLayoutFields(parameter);
  // Declared at function scope because the style returned by the rule may be held by this object
  // until SetLightStyle has been called. The controller is looked up only when the layer gives no
  // source; the framework in the layout fields is preferred to the parameter's own.
  PickControlerStyles picker(source == nullptr ? PickControler::Find(fields != nullptr && fields->framework != nullptr
                                                                         ? fields->framework
                                                                         : parameter->GetFramework())
                                               : nullptr);
  if (source == nullptr) source = &picker;
  LightStyle* light = rule_b ? PickStyleRuleB(in, source) : PickStyleRuleA(in, source);
  if (light != nullptr) style->SetLightStyle(light);
}

bool GltfNeedsReflection(ModelStyleState* style) {
  return style != nullptr && StyleNeedsReflection(style->GetLightStyle());
}

// Each call makes a new object, so the mode, variant and counter kept in an effect are not shared
// between callers.
vitrel::SmartPtr<renderer::ModelGLTFRenderEffect> CreateModelRenderEffect(int32_t kind) {
  switch (kind) {
    case kGltfPbrEffectKind:
      return vitrel::MakeSmart<MapModelPBRRenderEffect>();
    case kGltfHighlightEffectKind:
      return vitrel::MakeSmart<MapModelHighlightRenderEffect>();
    case kGltfPlainEffectKind:
      return vitrel::MakeSmart<MapModelRenderEffect>();
    case kGltfToonEffectKind:
      return vitrel::MakeSmart<MapModelToonRenderEffect>();
    default:
      return nullptr;
  }
}

// --- kind 0 -------------------------------------------------------------------------------

MapModelPBRRenderEffect::MapModelPBRRenderEffect() { SetPbrMode(kMapPbrMode); }
MapModelPBRRenderEffect::~MapModelPBRRenderEffect() = default;

void MapModelPBRRenderEffect::Layout(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity) {
  // Read again at each layout, so the variant follows a change in the entity's settings. Without
  // an entity the plain variant is used.
  const bool lit = entity != nullptr && entity->GetCurrentSettings().image_based_light;
  // Set before the base layout runs, because BindExtraParameters chooses its base version by this
  // member and must match the variant in use.
  kind_ = lit ? renderer::kPbrVariantIbl : renderer::kPbrVariantPlain;
  renderer::ModelGLTFPbrIblRenderEffect::Layout(parameter, entity);
}

void MapModelPBRRenderEffect::BindExtraParameters(renderer::PooledModelRenderEffect* effect,
                                                  vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity) {
  if (kind_ == renderer::kPbrVariantIbl) {
    renderer::ModelGLTFPbrIblRenderEffect::BindExtraParameters(effect, parameter, entity);
  } else {
    // Names the plain PBR class explicitly, stepping past the image-based-light version that this
    // effect inherits directly.
    renderer::ModelGLTFPbrRenderEffect::BindExtraParameters(effect, parameter, entity);
  }
}

void MapModelPBRRenderEffect::LayoutReflectionBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                                                    md::GLTFResource* resource, const renderer::SceneBatch& batch) {
  // The mode is a member of the effect and outlasts this call. Any exit added between here and the
  // restoring line would leave later batches in mode 0.
  SetPbrMode(0);
  LayoutQuantBatch(parameter, entity, resource, batch);
  SetPbrMode(kMapPbrMode);
}

// --- kind 1 -------------------------------------------------------------------------------

MapModelHighlightRenderEffect::MapModelHighlightRenderEffect() = default;
MapModelHighlightRenderEffect::~MapModelHighlightRenderEffect() = default;

void MapModelHighlightRenderEffect::LayoutModelBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                                                     md::GLTFResource* resource, const renderer::SceneBatch& batch) {
  LayoutQuantBatch(parameter, entity, resource, batch);
}

// Must stay overridden although it is empty: without it the inherited version would lay out the
// batch for the pass as well.
void MapModelHighlightRenderEffect::LayoutModelBatchForPass(vitrel::LayoutParameter* parameter,
                                                            renderer::GLTFEntity* entity, md::GLTFResource* resource,
                                                            const renderer::SceneBatch& batch) {
  (void)parameter;
  (void)entity;
  (void)resource;
  (void)batch;
}

void MapModelHighlightRenderEffect::ApplyModelLightStyle(vitrel::Renderer* renderer,
                                                         vitrel::LayoutParameter* parameter) {
  (void)parameter;
  if (renderer == nullptr) return;
  // As the shared step, except that the light value stays the renderer's.
  const float light_value = renderer->PipelineState().light_value;
  // Has to stand between the saving and the restoring of the light value. If the renderer holds
  // 0.8 on entry, it holds 0.8 on return, whatever the style sets.
  ApplyRenderStyle(renderer, style_.Get());
  renderer->PipelineState().light_value = light_value;
}

// --- kind 2 -------------------------------------------------------------------------------

MapModelRenderEffect::MapModelRenderEffect() = default;
MapModelRenderEffect::~MapModelRenderEffect() = default;

// --- kind 3 -------------------------------------------------------------------------------

MapModelToonRenderEffect::MapModelToonRenderEffect() = default;
MapModelToonRenderEffect::~MapModelToonRenderEffect() = default;

void MapModelToonRenderEffect::LayoutReflectionBatch(vitrel::LayoutParameter* parameter, renderer::GLTFEntity* entity,
                                                     md::GLTFResource* resource, const renderer::SceneBatch& batch) {
  // Counts batches handed to the plain layout, whether or not that layout ends up drawing them.
  ++plain_reflection_batches_;
  LayoutQuantBatch(parameter, entity, resource, batch);
}

void MapModelToonRenderEffect::UpdatePickStyle(vitrel::LayoutParameter* parameter) {
  // The count restarts here, so it covers the reflection batches since the latest pick-style
  // update. Three batches after one update read as 3, and the next update returns the count to 0.
  plain_reflection_batches_ = 0;
  // Calls the template's version, which applies rule A for this effect; leaving it out would keep
  // the old light style in place.
  MapGltfEffect::UpdatePickStyle(parameter);
}

}  // namespace maco
