// Lane line techniques: textured lines whose geometry comes at full width
// and whose look follows a per-vertex length along a lane.
//   TECH_LINE         a window of the texture moving along the line
//                     ([texspeed, texspeed + m_length] of the second
//                     coordinate, the texture stretched once over it)
//   TECH_DIRECT_LINE  a moving window one window length beyond texspeed,
//                     fading in and out with its progress along the lane
//   TECH_CROSS_LINE   the texture scrolled by texspeed along the line
// The three fade in over the first fraction outPercentInLane.x of the lane
// and out after fraction outPercentInLane.y; output = texel x g_color.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const RendererTechniqueDesc kLineTechnique;        // TECH_LINE
extern const RendererTechniqueDesc kDirectLineTechnique;  // TECH_DIRECT_LINE
extern const RendererTechniqueDesc kCrossLineTechnique;   // TECH_CROSS_LINE

}  // namespace vitrel
