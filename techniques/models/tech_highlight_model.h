// The highlight model techniques: a highlighted object with a vertical
// colour gradient from its base (fraction 0) to its top (1), overlaid with
// the product of two textures scrolling up the height (bands of light).
//
//   TECH_HIGHLIGHT_MODEL_MESH_PASSLIGHTPS          a model, height fraction
//     |world z| / m_g_total_height; unlit (fake-light framework, no light)
//   TECH_HIGHLIGHT_MODEL_MESH_LIGHT_PASSLIGHTPS    the same, default light:
//     the gradient is lit, the bands are emission
//   TECH_HIGHLIGHT_MODEL_VECTOR_PASSLIGHTPS        an extruded building,
//     fraction |z| / m_height, height bands and 2D flattening; fake light
//   TECH_HIGHLIGHT_MODEL_VECTOR_LIGHT_PASSLIGHTPS  the same, default light
//   TECH_HIGHT_GROUND_PASSLIGHTPS  a lit disc around m_m_pos with a soft
//     inner edge; fragments beyond the radius are discarded
//
// Total heights, building heights and the disc radius are guarded against
// zero (at least 0.001).
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// clang-format off
extern const RendererTechniqueDesc kHighlightModelMeshPassLightPSTechnique;         // TECH_HIGHLIGHT_MODEL_MESH_PASSLIGHTPS
extern const RendererTechniqueDesc kHighlightModelMeshLightPassLightPSTechnique;    // TECH_HIGHLIGHT_MODEL_MESH_LIGHT_PASSLIGHTPS
extern const RendererTechniqueDesc kHighlightModelVectorPassLightPSTechnique;       // TECH_HIGHLIGHT_MODEL_VECTOR_PASSLIGHTPS
extern const RendererTechniqueDesc kHighlightModelVectorLightPassLightPSTechnique;  // TECH_HIGHLIGHT_MODEL_VECTOR_LIGHT_PASSLIGHTPS
extern const RendererTechniqueDesc kHightGroundPassLightPSTechnique;                // TECH_HIGHT_GROUND_PASSLIGHTPS
// clang-format on

}  // namespace vitrel
