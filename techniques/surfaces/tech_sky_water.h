// Sky and water techniques of the renderer technique library: the analytic
// day-and-night sky, the sky from two cross-fading, slowly turning cube
// maps, the sky from one equirectangular panorama, the water surface with
// two scrolling normal maps, sun glint and a turning sky reflection, the
// cross-fade of two projected panorama images, and the scrolling cloud band
// above the horizon that cross-fades from the previous sky's texture to the
// current one and fades out towards its top.
//
// The analytic and panorama skies take clip-space positions and send each
// fragment the world direction of its view ray (y up).
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const RendererTechniqueDesc kSkyTechnique;            // TECH_SKY
extern const RendererTechniqueDesc kSkyBoxTechnique;         // TECH_SKY_BOX
extern const RendererTechniqueDesc kStaticSkyTechnique;      // TECH_STATICSKY
extern const RendererTechniqueDesc kOceanTechnique;          // TECH_OCEAN
extern const RendererTechniqueDesc kPanoramaBlendTechnique;  // TECH_PANORAMA_BLEND
extern const RendererTechniqueDesc kScrollSkyTechnique;      // TECH_SCROLLSKY

}  // namespace vitrel
