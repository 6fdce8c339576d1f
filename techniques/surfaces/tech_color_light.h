// More lit colour techniques of the default light (see also
// techniques/surfaces/tech_area_lit.h):
//
//   TECH_COLOR_LIGHT_BATCH_PASSLIGHTPS
//     batched building bodies: five-entry palette and bloom palette,
//     height reduction, 2D flattening, far fade; fragments below an alpha
//     of 0.01 are discarded before any light; in the 3D view the
//     reflection height follows the reduced height.
//   TECH_COLOR_LIGHT_NORMAL_PASSLIGHTPS
//     walls with a horizontal normal, colour, bloom colour and fade-away.
//   TECH_COLOR_LIGHT_WITH_REFLECTION_PASSLIGHTPS
//     a uniform colour with a cube-map reflection of the world's up axis
//     added as emission (weight m_g_iblWeight).
//   TECH_COLOR_LIGHT_COMMON
//     a light model of its own, without pipeline data: the face normal
//     from screen-space derivatives, a fixed spherical-harmonics ambient
//     and two directional lights; the alpha written is always 1.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// clang-format off
extern const RendererTechniqueDesc kColorLightBatchPassLightPSTechnique;           // TECH_COLOR_LIGHT_BATCH_PASSLIGHTPS
extern const RendererTechniqueDesc kColorLightNormalPassLightPSTechnique;          // TECH_COLOR_LIGHT_NORMAL_PASSLIGHTPS
extern const RendererTechniqueDesc kColorLightWithReflectionPassLightPSTechnique;  // TECH_COLOR_LIGHT_WITH_REFLECTION_PASSLIGHTPS
extern const RendererTechniqueDesc kColorLightCommonTechnique;                     // TECH_COLOR_LIGHT_COMMON
// clang-format on

}  // namespace vitrel
