// The builders a renderer hands out, one per particle kind. Kept apart from
// the renderer itself: the builders draw through the renderer, so only this
// table knows both.
#include <memory>

#include "particle/render/effect_renderer.h"
#include "particle/render/model_builder.h"
#include "particle/render/ring_builder.h"
#include "particle/render/sprite_builder.h"
#include "particle/render/strip_builders.h"

namespace particle {

std::unique_ptr<SpriteBuilder> EffectRenderer::CreateSpriteBuilder() { return std::make_unique<SpriteRenderer>(this); }

std::unique_ptr<RibbonBuilder> EffectRenderer::CreateRibbonBuilder() { return std::make_unique<RibbonRenderer>(this); }

std::unique_ptr<TrackBuilder> EffectRenderer::CreateTrackBuilder() { return std::make_unique<TrackRenderer>(this); }

std::unique_ptr<RingBuilder> EffectRenderer::CreateRingBuilder() { return std::make_unique<RingRenderer>(this); }

std::unique_ptr<ModelBuilder> EffectRenderer::CreateModelBuilder() { return std::make_unique<ModelRenderer>(this); }

}  // namespace particle
