// Arc, arrow-band and blur techniques of the renderer technique library:
// an arc filled with a three-colour angular gradient, a textured arrow band
// whose alpha fades over a range of distances (with a bloom output in its
// second variant), an arrow line split at a distance, and one axis of a
// separable 9-tap Gaussian blur.
//
// RENDERER_SCREEN_TEXTURE_VERT (kScreenTextureVertStage) is shared with
// TECH_SCREEN_TEXTURE: positions in clip space, `texcoord` passed as
// `vTexCoord` (vec2).
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const GeneratedStageDesc kScreenTextureVertStage;  // RENDERER_SCREEN_TEXTURE_VERT

extern const RendererTechniqueDesc kArcColorGradientTechnique;     // TECH_ARC_COLOR_GRADIENT
extern const RendererTechniqueDesc kArrowBordLineTechnique;        // TECH_ARROW_BORD_LINE
extern const RendererTechniqueDesc kArrowBordLineBloomTechnique;   // TECH_ARROW_BORD_LINE_BLOOM
extern const RendererTechniqueDesc kArrowLine3DDistanceTechnique;  // TECH_ARROWLINE_3D_DISTANCE
extern const RendererTechniqueDesc kBlurTechnique;                 // TECH_BLUR

}  // namespace vitrel
