// The background layer's effect over the tile ground: the background node
// of the standard scene lays out a BackgroundEffect, and effect 600 is the
// tile ground (tile_ground_effect.h), unlit or lit as the render-effect word
// picks when the effect is made. The lit ground takes the background
// layer's own light-shadow style (the node hands it over with the layer's
// visible tiles), so it joins the pre-pass, receives the main light's
// shadows and the planar reflection as the layer's style asks.
//
// Threads: made and laid out on the logic thread by the background node;
// the render items it queues are drawn on the render thread.
#pragma once

#include <stdint.h>

#include "map_base/areas/ground/tile_ground_effect.h"
#include "map_base/core/effect/render_style.h"
#include "map_base/core/node/render2d_services.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace maco {

class GroundBackgroundEffect : public BackgroundEffect {
 public:
  // `lit`: the lit tile ground (the lit effect table), else the unlit one.
  explicit GroundBackgroundEffect(bool lit);
  ~GroundBackgroundEffect() override;

  // Lays the tile ground out over the layer's visible tiles that the node
  // handed over (kBackgroundLayerSlot); nothing without them.
  void Layout(vitrel::LayoutParameter* lp) override;

  bool IsLit() const { return lit_; }
  TileGroundRenderEffect* GetGroundEffect() const { return ground_.Get(); }
  // The style the lit ground takes its light-shadow style from.
  const RenderStyle* GetStyle() const { return style_.Get(); }

 private:
  bool lit_;
  vitrel::SmartPtr<TileGroundRenderEffect> ground_;
  vitrel::SmartPtr<RenderStyle> style_;
};

// The view's background effects by id: 600 is the tile ground, lit while
// the render-effect word of `framework` has the lit bit (0x10), unlit
// otherwise; other ids have no effect here (null).
vitrel::SmartPtr<BackgroundEffect> CreateBackgroundEffect(vitrel::Framework* framework, int32_t effect_id);

}  // namespace maco
