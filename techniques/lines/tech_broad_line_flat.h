// The flat broad line of the renderer technique library: a line lying in the
// plane z = 0 of its model space, with the centre point (xy) and the offset
// direction (zw) packed in one four-component attribute, projected with one
// matrix and coloured from a texture (the pixel stage is the one of the 3D
// broad lines, RENDERER_BORDLINE_FRAG).
//
// The same line fitted to the pipeline's passes: lit per pixel with the
// default light model and fade-away (TECH_BROADLINE_LIGHT_PASSLIGHTPS, level
// 3 only: its stages read the pipeline's uniform blocks), and the unlit
// fake-light variant with fade-away (TECH_BROADLINE_PIPELINE_PASSLIGHTVS).
// Both keep the normal of the line's plane, (0, 0, 1) in model space.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const GeneratedStageDesc kBordlineVertStage;                         // RENDERER_BORDLINE_VERT
extern const RendererTechniqueDesc kBroadLineTechnique;                     // TECH_BROADLINE
extern const RendererTechniqueDesc kBroadLineLightPassLightPSTechnique;     // TECH_BROADLINE_LIGHT_PASSLIGHTPS
extern const RendererTechniqueDesc kBroadLinePipelinePassLightVSTechnique;  // TECH_BROADLINE_PIPELINE_PASSLIGHTVS

}  // namespace vitrel
