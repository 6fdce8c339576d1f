// The building wall focus techniques: the lowest m_g_idx floors of a wall
// (floors m_g_height high) repainted floor by floor from m_g_bottomColor up
// to m_g_topColor, with m_g_stripeColor over the top m_g_ratio part of
// every floor (and, textured, the bottom m_g_botratio part); above the band
// the wall keeps its own five-entry palette colour. A focus colour of
// alpha a covers the wall colour by a.
//
//   TECH_BUILD_WALL_TEXTURE_FOCUS_PASSLIGHTPS        fake light, fade-away;
//   TECH_BUILD_WALL_TEXTURE_LIGHT_FOCUS_PASSLIGHTPS  default light:
//     the wall colour is overlaid with a facade picture spanning ten floors
//     and along the wall, and lit through the picture's normal map;
//   TECH_BULID_WALL_FOCUS_PASSLIGHTPS  default light, plain palette walls.
//
// Floor count, floor height, wall length and building height are guarded
// against zero (at least 0.001), and palette indexes clamped into 0..4.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// clang-format off
extern const RendererTechniqueDesc kBuildWallTextureFocusPassLightPSTechnique;       // TECH_BUILD_WALL_TEXTURE_FOCUS_PASSLIGHTPS
extern const RendererTechniqueDesc kBuildWallTextureLightFocusPassLightPSTechnique;  // TECH_BUILD_WALL_TEXTURE_LIGHT_FOCUS_PASSLIGHTPS
extern const RendererTechniqueDesc kBulidWallFocusPassLightPSTechnique;              // TECH_BULID_WALL_FOCUS_PASSLIGHTPS
// clang-format on

}  // namespace vitrel
