/*
 * Draws the background layer's tile ground by lending the ground effect what it needs for one
 * layout. Layout takes the visible tiles and the light style from the layer's context and passes
 * them on, with a committer and a batch record, through the layout fields. The state word is read
 * once, at creation, so a later change of it does not turn an existing effect lit or unlit.
 */
#include "map_base/areas/ground/ground_background_effect.h"

#include "map_base/areas/ground/tile_ground_constants.h"
#include "map_base/core/effect/view_parameters.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/node/background_layout_node.h"
#include "map_base/core/node/node_state_ids.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/style/light_shadow_style.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace maco {

GroundBackgroundEffect::GroundBackgroundEffect(bool lit)
    : lit_(lit),
      ground_(lit ? vitrel::SmartPtr<TileGroundRenderEffect>(vitrel::MakeSmart<LitTileGroundRenderEffect>())
                  : vitrel::MakeSmart<TileGroundRenderEffect>()),
      style_(vitrel::MakeSmart<RenderStyle>()) {}

GroundBackgroundEffect::~GroundBackgroundEffect() {}

void GroundBackgroundEffect::Layout(vitrel::LayoutParameter* lp) {
  if (lp == nullptr) return;
  // The cast is unchecked: whoever fills this slot must store a BackgroundLayerContext.
  const auto* layer = static_cast<const BackgroundLayerContext*>(lp->GetContext(kBackgroundLayerSlot));
  if (layer == nullptr || layer->visible_tiles == nullptr) return;
  // Setting the light style sets the style's flags word, so only on a
  // change.
  LightStyle* light = lit_ ? dynamic_cast<LightStyle*>(layer->light_style) : nullptr;
  if (style_->GetLightStyle() != light) style_->SetLightStyle(light);

  vitrel::RenderObjectCommiter committer(lp);
  TileBatchRecord record;
  record.render_style = light != nullptr ? style_.Get() : nullptr;
  EffectLayoutFields fields;
  fields.committer = &committer;
  fields.record = &record;
  fields.framework = lp->GetFramework();
  fields.render_system = lp->GetRenderSystem();
  fields.visible_tiles = layer->visible_tiles;
  EffectLayoutFields* previous = SetEffectLayoutFields(lp, &fields);
  ground_->Layout(lp);
  // The fields, record and committer live on this stack frame, so the earlier fields have to be
  // back before it ends, or the layout parameter would keep a dangling pointer.
  SetEffectLayoutFields(lp, previous);
}

vitrel::SmartPtr<BackgroundEffect> CreateBackgroundEffect(vitrel::Framework* framework, int32_t effect_id) {
  if (effect_id != kTileGroundDataType) return nullptr;
  const int32_t word = FrameworkIntState(framework, kIntStateBackgroundEffect);
  return vitrel::MakeSmart<GroundBackgroundEffect>((word & kBackgroundLightStyleBit) != 0);
}

}  // namespace maco
