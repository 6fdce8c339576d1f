// Overlay and effect techniques of the renderer technique library: the
// overview inset (an off-screen map image in a window shaped by a mask's
// alpha), the soft fake shadow, the animated light fence with its bloom
// output, and the textured gradient sector.
//
// RENDERER_SPRITE_VERT (kSpriteVertStage) is shared with TECH_SPRITE: it
// passes `uv` as `vTexCoord` (vec2) and the model position as `vPosition`
// (vec3).
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const GeneratedStageDesc kSpriteVertStage;  // RENDERER_SPRITE_VERT

extern const RendererTechniqueDesc kFboEagleEyeTechnique;     // TECH_FBOEAGLEEYE
extern const RendererTechniqueDesc kFakeShadowTechnique;      // TECH_FAKE_SHADOW
extern const RendererTechniqueDesc kFenceEffectTechnique;     // TECH_FENCE_EFFECT
extern const RendererTechniqueDesc kGradientSectorTechnique;  // TECH_GRADIENT_SECTOR

}  // namespace vitrel
