// The plain colour techniques of the renderer technique library: geometry in
// one colour (or one per vertex, or one per palette entry) without a light
// model. Flat overlays, borders pushed out along a direction, height-clipped
// volumes, the depth pre-pass member of TECH_COLOR's family, a batched
// distance-field glyph or icon colour, and a full-screen ring distortion.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const GeneratedStageDesc kColorMaskVertStage;  // RENDERER_COLOR_MASK_VERT
extern const GeneratedStageDesc kColorFragStage;      // RENDERER_COLOR_FRAG

extern const RendererTechniqueDesc kColorTechnique;                 // TECH_COLOR
extern const RendererTechniqueDesc kColorPassPreZTechnique;         // TECH_COLOR_PASSPREZ
extern const RendererTechniqueDesc kColorDirectionExpandTechnique;  // TECH_COLOR_DIRECTION_EXPAND
extern const RendererTechniqueDesc kColorBorderTechnique;           // TECH_COLOR_BORDER
extern const RendererTechniqueDesc kColorAntialiasTechnique;        // TECH_COLOR_ANTIALIAS
extern const RendererTechniqueDesc kColorDiffWithVertexTechnique;   // TECH_COLOR_DIFF_WITH_VERTEX
extern const RendererTechniqueDesc kColorHeightLimitedTechnique;    // TECH_COLOR_HEIGHT_LIMITED
extern const RendererTechniqueDesc kColorBatchTechnique;            // TECH_COLOR_BATCH
extern const RendererTechniqueDesc kColorDistortEffectTechnique;    // TECH_COLOR_DISTORT_EFFECT

}  // namespace vitrel
