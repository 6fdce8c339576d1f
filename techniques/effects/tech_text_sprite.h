// Flat image techniques of the renderer technique library: signed-distance
// text with an optional halo, label batches tinted per vertex from an alpha
// atlas, a textured sprite with one opacity, and NV21 video frames (a
// luminance plane and an interleaved chroma plane) converted to RGB. None
// uses the pipeline's blocks or lighting; the text, label and NV21 outputs
// are premultiplied or opaque as each stage says.
//
// The card and label library has techniques of the same names for the
// text renderers (its own stages); these keep the RENDERER_ stages, and a
// render manager with both libraries draws each with its own program.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const RendererTechniqueDesc kSdfCharTechnique;        // TECH_SDF_CHAR
extern const RendererTechniqueDesc kNewLabelBatchTechnique;  // TECH_NEWLABELBATCH
extern const RendererTechniqueDesc kSpriteTechnique;         // TECH_SPRITE
extern const RendererTechniqueDesc kNv21ConvertorTechnique;  // TECH_NV21CONVERTOR

}  // namespace vitrel
