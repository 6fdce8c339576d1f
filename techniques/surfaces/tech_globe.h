// Globe techniques of the renderer technique library, for the whole-earth
// view: the globe with its day texture, sun light and city lights on the
// night side, the atmosphere halo around it (a flat quad facing the camera)
// and the star field behind it.
//
// The globe is depth-tested and culls back faces (clockwise front faces).
// The halo and the stars are drawn with neither a depth test nor face
// culling, so they never hide behind or clip against other geometry; none
// of the three sets a blend state, which stays the drawing code's choice.
#pragma once

#include "render/shading/generated_technique.h"
#include "render/system/render_states.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const RendererTechniqueDesc kEarthTerrainTechnique;     // TECH_EARTH_TERRAIN
extern const RendererTechniqueDesc kEarthAtmosphereTechnique;  // TECH_EARTH_ATMOSPHERE
extern const RendererTechniqueDesc kEarthStarsTechnique;       // TECH_EARTH_STARS

// The rasterizer and depth-stencil descriptors of the halo and the stars:
// rasterizer preset 0 with clockwise front faces (culling off), and
// depth-stencil preset 7 with the depth test off.
extern const RasterizerDesc kEarthSkyRasterizer;
extern const DepthStencilDesc kEarthSkyDepthStencil;

}  // namespace vitrel
