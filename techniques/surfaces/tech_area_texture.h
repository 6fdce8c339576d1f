// The textured area techniques of the unlit (fake-light) pipeline: a texture
// modulated by a colour with an alpha threshold, and two textures blended
// over each other (foreground over background, the background read with the
// mesh's coordinate or a planar one from the object position, the blend
// factor the foreground's alpha or one uniform value), with its depth
// pre-pass. Both carry the material far fade of the colour batches
// (techniques/surfaces/tech_color_batch.h).
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// clang-format off
extern const GeneratedStageDesc kModulateLowVertStage;        // RENDERER_MODULATE_LOW_VERT_F_FAKE_EFFECT_UNLIT_PASSLIGHTPS
extern const GeneratedStageDesc kModulateLowFragStage;        // RENDERER_MODULATE_LOW_FRAG_F_FAKE_EFFECT_UNLIT_PASSLIGHTPS
extern const GeneratedStageDesc kDoubleTexPipelineVertStage;  // RENDERER_DOUBLE_TEX_COMMON_PIPELINE_VERT_F_FAKE_EFFECT_UNLIT_PASSLIGHTVS
extern const GeneratedStageDesc kDoubleTexPipelineFragStage;  // RENDERER_DOUBLE_TEX_COMMON_PIPELINE_FRAG_F_FAKE_EFFECT_UNLIT_PASSLIGHTVS
extern const GeneratedStageDesc kDoubleTexPipelinePreZVertStage;  // ..._VERT_F_FAKE_EFFECT_UNLIT_PASSPREZ
extern const GeneratedStageDesc kDoubleTexPipelinePreZFragStage;  // ..._FRAG_F_FAKE_EFFECT_UNLIT_PASSPREZ

extern const RendererTechniqueDesc kTexCommonLowPassLightPSTechnique;               // TECH_TEX_COMMON_LOW_PASSLIGHTPS
extern const RendererTechniqueDesc kDoubleTexCommonPipelinePassLightVSTechnique;  // TECH_DOUBLE_TEX_COMMON_PIPELINE_PASSLIGHTVS
extern const RendererTechniqueDesc kDoubleTexCommonPipelinePassPreZTechnique;     // TECH_DOUBLE_TEX_COMMON_PIPELINE_PASSPREZ
// clang-format on

}  // namespace vitrel
