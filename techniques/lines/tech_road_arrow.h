// The road arrow technique: textured quads along the roads whose colours
// come from two colour tables of 64 rows, indexed by each vertex's colour
// row. The arrow texture's red channel mixes the row's second colour (0)
// into its first (1); its alpha is the arrow's shape.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// Rows of each colour table.
inline constexpr int32_t kRoadArrowColorRows = 64;

extern const RendererTechniqueDesc kRoadArrowTechnique;  // TECH_ROAD_ARROW

}  // namespace vitrel
