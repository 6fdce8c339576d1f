// The building-batch techniques of the renderer technique library: the
// batched walls of the 3D buildings with facade pictures.
//
// Every wall takes its palette colour (five entries, index clamped into
// 0..4), is reduced by the height bands and flattened above the 2D height,
// fades far away, and shows
//   - a wall-colour strip (m_g_texSampler) read across the wall's height:
//     v 0 at the foot vertices (below height 1), 1 at the raised ones;
//   - with m_g_useWallColorTex on, a facade picture (m_g_texSampler2) of ten
//     window rows, repeated a whole number of times along the wall (about
//     one picture per 400 units) and up the building (rows of about 40),
//     blended in by the colour-fade factor;
//   - with m_g_useNormalMap on, the picture's normal map (x and y scaled by
//     m_g_normalIntersity, z rebuilt);
//   - emission: the surface colour itself with m_g_useEmissiveChannel on,
//     else nothing (fake light) or the palette's bloom colour (default
//     light).
// Zero wall lengths and building heights are guarded (at least 0.001).
//
//   TECH_COLOR_TEXTURE_BATCH_PASSLIGHTPS          fake light
//   TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS    default light, per pixel,
//     with rim and specular terms of the view angle; alpha below 0.01 is
//     discarded; in the 3D view the reflection height is the building's
//   TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTUNLIT the same surface in the
//     unlit light pass
//   TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSPREZ       the walls' packed depth,
//     mask and view-space normal in the depth pre-pass (level 3 only)
//   TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSSHADOW     the walls' depth in the
//     shadow atlas (level 3 only)
//   TECH_COLOR_TEXTURE_LIGHT_WITH_REFLECTION_PASSLIGHTPS  the strip over
//     the palette colour, and a cube-map reflection (gamma 1 / 2.2, weight
//     m_g_iblWeight) added as emission instead of the facade picture
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// clang-format off
extern const RendererTechniqueDesc kColorTextureBatchPassLightPSTechnique;  // TECH_COLOR_TEXTURE_BATCH_PASSLIGHTPS
extern const RendererTechniqueDesc
    kColorTextureLightBatchPassLightUnlitTechnique;  // TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTUNLIT
extern const RendererTechniqueDesc
    kColorTextureLightBatchPassLightPSTechnique;  // TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS
extern const RendererTechniqueDesc
    kColorTextureLightBatchPassPreZTechnique;  // TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSPREZ
extern const RendererTechniqueDesc
    kColorTextureLightBatchPassShadowTechnique;  // TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSSHADOW
extern const RendererTechniqueDesc
    kColorTextureLightWithReflectionPassLightPSTechnique;  // TECH_COLOR_TEXTURE_LIGHT_WITH_REFLECTION_PASSLIGHTPS
// clang-format on

}  // namespace vitrel
