// The lane polyline technique: a textured band whose vertices carry their
// distance along the band. With g_guidPolygon above 0.5 (the progress
// band) fragments outside the distance window [g_param.x, g_param.y] are
// dropped, the texture's v runs over the window and the colour moves
// toward g_blendColor.rgb with the blend phase g_param.w; alpha is the
// texel's times g_param.z. Otherwise (dashed and solid bands) texels whose
// alpha is below g_param.y keep their colour at alpha x g_blendColor.w,
// the others are shaded by a flowing factor between g_param.y and g_param.z
// (phase g_param.w, period length g_param.x); g_blendColor.z above 0.5
// multiplies the colour by that factor (premultiplied textures).
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const RendererTechniqueDesc kLanePolylineGradientTechnique;  // TECH_LANELINE_GRADIENT

}  // namespace vitrel
