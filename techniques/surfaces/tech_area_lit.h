// The lit (default light) area techniques: a uniform colour, flat polygons
// coloured per vertex from a 64-entry palette, a texture modulated by a
// colour (also with a noise-disturbed plane reflection), and two textures
// blended over each other, each with the colour batches' far fade and the L
// pixel framework of techniques/lit_stage_framework.h (level 3 only, as
// every L stage).
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// clang-format off
extern const GeneratedStageDesc kColorLightVertStage;       // RENDERER_COLOR_LIGHT_VERT_L_PASSLIGHTPS
extern const GeneratedStageDesc kColorLightFragStage;       // RENDERER_COLOR_LIGHT_FRAG_L_PASSLIGHTPS
extern const GeneratedStageDesc kColorLightPolygonBatchVertStage;  // RENDERER_COLOR_LIGHT_POLYGON_BATCH_VERT_L_PASSLIGHTPS
extern const GeneratedStageDesc kColorLightPolygonBatchFragStage;  // RENDERER_COLOR_LIGHT_POLYGON_BATCH_FRAG_L_PASSLIGHTPS
extern const GeneratedStageDesc kModulateLightVertStage;    // RENDERER_MODULATE_LIGHT_VERT_L_PASSLIGHTPS
extern const GeneratedStageDesc kModulateLightFragStage;    // RENDERER_MODULATE_LIGHT_FRAG_L_PASSLIGHTPS
extern const GeneratedStageDesc kColorLightBlurFragStage;   // RENDERER_COLOR_LIGHT_BLUR_FRAG_L_PASSLIGHTPS
extern const GeneratedStageDesc kDoubleTexLightVertStage;   // RENDERER_DOUBLE_TEX_COMMON_LIGHT_VERT_L_PASSLIGHTPS
extern const GeneratedStageDesc kDoubleTexLightFragStage;   // RENDERER_DOUBLE_TEX_COMMON_LIGHT_FRAG_L_PASSLIGHTPS

extern const RendererTechniqueDesc kColorLightPassLightPSTechnique;          // TECH_COLOR_LIGHT_PASSLIGHTPS
extern const RendererTechniqueDesc kColorLightPassPreZTechnique;             // TECH_COLOR_LIGHT_PASSPREZ
extern const RendererTechniqueDesc kColorLightPassShadowTechnique;           // TECH_COLOR_LIGHT_PASSSHADOW
extern const RendererTechniqueDesc kColorLightPolygonBatchPassLightPSTechnique;  // TECH_COLOR_LIGHT_POLYGON_BATCH_PASSLIGHTPS
extern const RendererTechniqueDesc kTexCommonLightPassLightPSTechnique;      // TECH_TEX_COMMON_LIGHT_PASSLIGHTPS
extern const RendererTechniqueDesc kColorLightBlurPassLightPSTechnique;       // TECH_COLOR_LIGHT_BLUR_PASSLIGHTPS
extern const RendererTechniqueDesc kDoubleTexCommonLightPassLightPSTechnique;  // TECH_DOUBLE_TEX_COMMON_LIGHT_PASSLIGHTPS
// clang-format on

}  // namespace vitrel
