// The building roof and highlight techniques.
//
//   TECH_BUILD_ROOF_LIGHT_PASSLIGHTPS
//     roofs in one colour under the default light (ambient, shadowed
//     directional light, point lights, plane reflection, occlusion, fog,
//     fade-away, bloom colour); the roof faces the world's up axis whatever
//     the object transform. Its pixel stage, the colour-light pixel stage
//     with fade-away and an alpha scissor of 0.01, is shared with
//     TECH_COLOR_LIGHT_NORMAL_PASSLIGHTPS.
//
//   TECH_BUILD_HIGHTLIGHT_PASSLIGHTPS
//     highlighted walls under the fake light: a stripe texture repeating up
//     the wall (every 1 / m_g_TextureParam.x of model height) tinted by
//     m_g_color, overlaid by a second texture running from the foot (0) to
//     the top (1) of the wall; the alpha is m_g_color.a.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// clang-format off
extern const GeneratedStageDesc kColorLightNormalFadeFragStage;  // RENDERER_COLOR_LIGHT_NORMAL_FRAG_L_DEFAULT_EFFECT_WITH_FADE_AWAY_PASSLIGHTPS
extern const RendererTechniqueDesc kBuildRoofLightPassLightPSTechnique;   // TECH_BUILD_ROOF_LIGHT_PASSLIGHTPS
extern const RendererTechniqueDesc kBuildHightlightPassLightPSTechnique;  // TECH_BUILD_HIGHTLIGHT_PASSLIGHTPS
// clang-format on

}  // namespace vitrel
