// Navigation and ground effect techniques of the renderer technique
// library: the exploration ring with a noisy inner edge around its model's
// origin, the shield dome drawn on the side a direction points to, the
// pedestal with a three-colour vertical gradient and a contact shadow, the
// ground plate and the satellite-image patch that fade out towards their
// rims, and the textured wall of a prohibited area hidden below a minimum
// height.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const RendererTechniqueDesc kNaviExploreTechnique;  // TECH_NAVI_EXPLORE
extern const RendererTechniqueDesc kNaviShieldTechnique;   // TECH_NAVI_SHIELD
extern const RendererTechniqueDesc kPedestalTechnique;     // TECH_PEDESTAL
extern const RendererTechniqueDesc kPlateGroundTechnique;  // TECH_PLATE_GROUND
extern const RendererTechniqueDesc kSatelliteTechnique;    // TECH_SATELLITE
// TECH_PROHIBITION_POLYGON_HEIGHT_LIMITED
extern const RendererTechniqueDesc kProhibitionPolygonHeightLimitedTechnique;

}  // namespace vitrel
