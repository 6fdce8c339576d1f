// Two textures in one pass, renderer library:
//   TECH_DOUBLE_TEX_COMMON  a foreground texture over a background texture,
//     opaque; the background read with the mesh's coordinate or with a
//     planar coordinate from the object position (so that a pattern tiles
//     evenly across differently shaped pieces), the blend factor the
//     foreground's alpha or one uniform value (both switches flip at 0.9);
//   TECH_DOUBLE_TXT_MASK  a textured disc inside a rotatable angular sector
//     with a soft edge: a base texture plus a highlight texture read
//     through a 2x2 map, everything outside the sector discarded.
// The lit and pipeline members of the double-texture family live with their
// pipelines (techniques/surfaces/tech_area_lit.h, techniques/surfaces/tech_area_texture.h);
// the sector mask draws with the model techniques' RENDERER_POLYGON_VERT.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// clang-format off
extern const GeneratedStageDesc kDoubleTexCommonVertStage;  // RENDERER_DOUBLE_TEX_COMMON_VERT
extern const GeneratedStageDesc kDoubleTexCommonFragStage;  // RENDERER_DOUBLE_TEX_COMMON_FRAG
extern const GeneratedStageDesc kDoubleTexMaskFragStage;    // RENDERER_DOUBLE_TEX_MASK_FRAG

extern const RendererTechniqueDesc kDoubleTexCommonTechnique;  // TECH_DOUBLE_TEX_COMMON
extern const RendererTechniqueDesc kDoubleTxtMaskTechnique;    // TECH_DOUBLE_TXT_MASK
// clang-format on

}  // namespace vitrel
