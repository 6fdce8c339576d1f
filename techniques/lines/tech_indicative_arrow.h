// The indicative arrow technique: a textured ribbon whose vertices are
// pushed out from their centre-line position by an extrusion vector times
// the arrow's width scale (world units), then taken through the matrix.
// The texel is multiplied by a colour (first constant vector) and by an
// alpha (second vector x); fragments whose alpha is at most the threshold
// (second vector w) are dropped. The second vector's y and z scale the
// texture coordinate.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const RendererTechniqueDesc kIndicativeArrowTechnique;  // TECH_INDICATIVE_ARROW

}  // namespace vitrel
