// The building window techniques: facades covered with a window picture
// laid a whole number of times along the wall (at least once) and up the
// building, tinted by a vertical gradient and a false ambient-occlusion
// ramp near the ground, with rim and specular terms of the view angle
// (the view at most about 37 degrees above the horizon), a normal map and
// window emission from the combined map's third channel; the top floors
// take one row (Fresnel variant) or one column (the other) of the picture.
//
//   TECH_BUILDING_WINDOW_UNITY_FRESNEL_LIGHT_PASSLIGHTPS  pictures 500 wide
//   TECH_BUILDING_WINDOW_UNITY_LIGHT_PASSLIGHTPS  pictures 512 wide, alpha
//     times the gradient's, alpha below 0.01 discarded, the building
//     height feeds the plane reflection, no top floors without a floor
//     count
//
// Default light with fade-away, level 3 only. Wall lengths, building and
// picture heights and the floor count are guarded against zero (at least
// 0.001).
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// clang-format off
extern const RendererTechniqueDesc kBuildingWindowUnityFresnelLightPassLightPSTechnique;  // TECH_BUILDING_WINDOW_UNITY_FRESNEL_LIGHT_PASSLIGHTPS
extern const RendererTechniqueDesc kBuildingWindowUnityLightPassLightPSTechnique;         // TECH_BUILDING_WINDOW_UNITY_LIGHT_PASSLIGHTPS
// clang-format on

}  // namespace vitrel
