// Heat map and terrain relief techniques of the renderer technique library.
// The heat map takes two passes: TECH_GRAYPICTURE splats each weighted data
// point as a circular falloff into the alpha of an off-screen intensity
// image (blended), then TECH_HEATMAP draws a regular grid whose vertices
// read that image, rise along a Bezier curve of the intensity and are
// coloured from an eight-stop ramp. TECH_DEM_LIGHT_DDXY shades a terrain
// mesh from the screen-space derivatives of its position: land from the
// 16-entry colour palette by a class texture, lit by one light and a fixed
// spherical-harmonics ambient; water by depth bands.
//
// The terrain's level-2 text needs GL_OES_standard_derivatives and holds the
// palette as the plain uniform array `g_colorPalette` (vec4[16]), which the
// drawing code sets by name; a context without the extension gives it no
// program. At level 3 the palette is the shared ColorPaletteBlock.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const RendererTechniqueDesc kGrayPictureTechnique;   // TECH_GRAYPICTURE
extern const RendererTechniqueDesc kHeatMapTechnique;       // TECH_HEATMAP
extern const RendererTechniqueDesc kDemLightDdxyTechnique;  // TECH_DEM_LIGHT_DDXY

}  // namespace vitrel
