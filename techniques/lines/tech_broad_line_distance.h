// The distance-driven broad lines of the renderer technique library: 3D
// broad lines (expanded as in techniques/lines/tech_broad_line.h) with one more
// input per vertex, the distance of its centre-line point along the line
// (ptdistance) or a status value. From it they colour the part before or
// behind a distance differently, colour vertices from a status table, grow
// the line up to a threshold with a gradient, run a light along it, and lay
// out dashes by distance. Distances are in the caller's unit.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const RendererTechniqueDesc kBroadLine3DDistanceTechnique;             // TECH_BROADLINE_3D_DISTANCE
extern const RendererTechniqueDesc kBroadLine3DDistanceArrayColorTechnique;   // TECH_BROADLINE_3D_DISTANCE_ARRAY_COLOR
extern const RendererTechniqueDesc kBroadLine3DDistanceArrayStatusTechnique;  // TECH_BROADLINE_3D_DISTANCE_ARRAY_STATUS
extern const RendererTechniqueDesc kBroadLine3DDistanceGrowTechnique;         // TECH_BROADLINE_3D_DISTANCE_GROW
extern const RendererTechniqueDesc kBroadLine3DDistanceGrowAddTexTechnique;   // TECH_BROADLINE_3D_DISTANCE_GROW_ADD_TEX
extern const RendererTechniqueDesc kBroadLine3DFlowLightTechnique;            // TECH_BROADLINE_3D_FLOW_LIGHT
extern const RendererTechniqueDesc kStableDashLineTechnique;                  // TECH_STABLE_DASHLINE

}  // namespace vitrel
