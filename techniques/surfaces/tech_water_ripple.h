// The water ripple technique of the unlit (fake-light) pipeline: a flat
// water surface in one colour whose normal rain drops disturb, up to four
// layers of ring ripples read from one ripple texture at four offsets,
// faded in as the rain intensity rises and animated by a caller-supplied
// clock; lit by the fake three-light model, or per pixel by the default
// light, with the colour batches' far fade (techniques/surfaces/tech_color_batch.h).
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const GeneratedStageDesc kWaterRippleVertStage;  // RENDERER_WATER_RIPPLE_VERT_F_FAKE_EFFECT_PASSLIGHTPS
extern const GeneratedStageDesc kWaterRippleFragStage;  // RENDERER_WATER_RIPPLE_FRAG_F_FAKE_EFFECT_PASSLIGHTPS

extern const GeneratedStageDesc kWaterRippleLightVertStage;  // RENDERER_WATER_RIPPLE_LIGHT_VERT_L_PASSLIGHTPS
extern const GeneratedStageDesc kWaterRippleLightFragStage;  // RENDERER_WATER_RIPPLE_LIGHT_FRAG_L_PASSLIGHTPS

extern const RendererTechniqueDesc kColorWaterRipplePassLightPSTechnique;  // TECH_COLOR_WATER_RIPPLE_PASSLIGHTPS
extern const RendererTechniqueDesc
    kColorWaterLightRipplePassLightPSTechnique;  // TECH_COLOR_WATER_LIGHT_RIPPLE_PASSLIGHTPS

}  // namespace vitrel
