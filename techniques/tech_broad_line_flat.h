// The flat broad line of the renderer technique library: a line lying in the
// plane z = 0 of its model space, with the centre point (xy) and the offset
// direction (zw) packed in one four-component attribute, projected with one
// matrix and coloured from a texture (the pixel stage is the one of the 3D
// broad lines, RENDERER_BORDLINE_FRAG).
#pragma once

#include "techniques/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const GeneratedStageDesc kBordlineVertStage;      // RENDERER_BORDLINE_VERT
extern const RendererTechniqueDesc kBroadLineTechnique;  // TECH_BROADLINE

}  // namespace vitrel
