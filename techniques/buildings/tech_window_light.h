// The window light techniques: walls covered with a window picture whose
// windows light up from the ground to a lit height, fading out linearly
// over a feather length above it (the window-light ramp: full below
// lit - feather, falling to 0 at the lit height, dark above). Raising the
// lit height from frame to frame makes the light climb the building.
//
//   TECH_RISING_WINDOW_KVR_LIGHT_PASSLIGHTPS  the picture tinted by a
//     vertical gradient and a false ambient-occlusion ramp, a normal map,
//     window emission masked by the combined map's third channel; picture
//     500 x m_u_vecParam.xy units.
//   TECH_WALL_WINDOW_LIGHT_PASSLIGHTPS / _PASSLIGHTVS  the picture laid out
//     by floors (25.314 units a floor), its colour or a flat colour, an
//     emission picture; lit per pixel with the normal map, or per vertex.
//
// Default light, level 3 only. Wall lengths, building heights, feather
// lengths and floor counts are guarded against zero (at least 0.001).
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// clang-format off
extern const RendererTechniqueDesc kRisingWindowKvrLightPassLightPSTechnique;  // TECH_RISING_WINDOW_KVR_LIGHT_PASSLIGHTPS
extern const RendererTechniqueDesc kWallWindowLightPassLightPSTechnique;       // TECH_WALL_WINDOW_LIGHT_PASSLIGHTPS
extern const RendererTechniqueDesc kWallWindowLightPassLightVSTechnique;       // TECH_WALL_WINDOW_LIGHT_PASSLIGHTVS
// clang-format on

}  // namespace vitrel
