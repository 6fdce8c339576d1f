// Card video techniques of the renderer technique library: a video frame on
// a card's quad, with the alpha optionally taken from a second region of
// the same frame (dual channel: the red channel of the alpha region), and
// an emissive variant whose second colour output marks covered pixels in
// the bright-colour target. RENDERER_CARD_VIDEO_VERT is one stage shared by
// both.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const RendererTechniqueDesc kCardVideoTechnique;          // TECH_CARD_VIDEO
extern const RendererTechniqueDesc kCardVideoEmissiveTechnique;  // TECH_CARD_VIDEO_EMISSIVE

}  // namespace vitrel
