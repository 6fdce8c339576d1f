// The normal-mapped colour batch techniques: batched building surfaces in
// their palette colour (five entries, index clamped into 0..4) with a
// tangent-space normal map, height bands, 2D flattening and far fade; the
// TECH_COLOR_TEXTURE_NM_ ones also lay the wall-colour strip over the
// palette colour.
//
// Normal-map coordinate: the stream's (u, v) with v wrapped and flipped;
// a floor value above 2 below v 1 reads the map's (0, 0). The map's z is
// rebuilt from x and y.
//
//   TECH_COLOR_NM_BATCH_PASSLIGHTPS, TECH_COLOR_TEXTURE_NM_BATCH_PASSLIGHTPS
//     fake light
//   TECH_COLOR_NM_LIGHT_BATCH_PASSLIGHTUNLIT / _PASSLIGHTPS,
//   TECH_COLOR_TEXTURE_NM_LIGHT_BATCH_PASSLIGHTUNLIT / _PASSLIGHTPS
//     default light, the bloom palette as emission, alpha below 0.01
//     discarded
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// clang-format off
extern const RendererTechniqueDesc kColorNmBatchPassLightPSTechnique;                // TECH_COLOR_NM_BATCH_PASSLIGHTPS
extern const RendererTechniqueDesc kColorNmLightBatchPassLightUnlitTechnique;        // TECH_COLOR_NM_LIGHT_BATCH_PASSLIGHTUNLIT
extern const RendererTechniqueDesc kColorNmLightBatchPassLightPSTechnique;           // TECH_COLOR_NM_LIGHT_BATCH_PASSLIGHTPS
extern const RendererTechniqueDesc kColorTextureNmBatchPassLightPSTechnique;         // TECH_COLOR_TEXTURE_NM_BATCH_PASSLIGHTPS
extern const RendererTechniqueDesc kColorTextureNmLightBatchPassLightUnlitTechnique; // TECH_COLOR_TEXTURE_NM_LIGHT_BATCH_PASSLIGHTUNLIT
extern const RendererTechniqueDesc kColorTextureNmLightBatchPassLightPSTechnique;    // TECH_COLOR_TEXTURE_NM_LIGHT_BATCH_PASSLIGHTPS
// clang-format on

}  // namespace vitrel
