// The building colour techniques of the renderer technique library: map
// buildings extruded from their footprints, drawn without the pipeline's
// full lighting, each family as a colour pass and a depth pre-pass (light
// field F):
//
//   TECH_BUILD_COLOR_*          a body in one flat colour, unlit
//   TECH_BUILD_GRADIENT_*       walls coloured from two gradient textures
//                               running from foot to top, fake light
//   TECH_BUILD_WALL_COLOR_*     walls in one flat colour, fake light
//   TECH_BUILD_TOP_WIDE_LINE_*  a roof outline pushed sideways, textured,
//                               unlit
//
// Every vertex stage computes the fade-away value; every colour pass applies
// it. The pre-pass pixel stages pack the depth (clamped at 0) into red,
// green and blue and write `mask_type` into alpha.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const RendererTechniqueDesc kBuildColorPassLightPSTechnique;        // TECH_BUILD_COLOR_PASSLIGHTPS
extern const RendererTechniqueDesc kBuildColorPassPreZTechnique;           // TECH_BUILD_COLOR_PASSPREZ
extern const RendererTechniqueDesc kBuildGradientPassLightPSTechnique;     // TECH_BUILD_GRADIENT_PASSLIGHTPS
extern const RendererTechniqueDesc kBuildGradientPassPreZTechnique;        // TECH_BUILD_GRADIENT_PASSPREZ
extern const RendererTechniqueDesc kBuildWallColorPassLightPSTechnique;    // TECH_BUILD_WALL_COLOR_PASSLIGHTPS
extern const RendererTechniqueDesc kBuildWallColorPassPreZTechnique;       // TECH_BUILD_WALL_COLOR_PASSPREZ
extern const RendererTechniqueDesc kBuildTopWideLinePassLightVSTechnique;  // TECH_BUILD_TOP_WIDE_LINE_PASSLIGHTVS
extern const RendererTechniqueDesc kBuildTopWideLinePassPreZTechnique;     // TECH_BUILD_TOP_WIDE_LINE_PASSPREZ

}  // namespace vitrel
