// The 3D broad-line techniques of the renderer technique library: lines with
// a width (roads, routes, borders, traffic bands) drawn as triangles the
// caller lays out along the line. Every vertex carries its centre-line point
// and an offset towards its side; the vertex stage pushes it out by offset x
// width in model space and projects it, the pixel stage colours the strip.
// Joins and caps are whatever the caller's offsets and triangles make them.
//
// Three stages here are shared with the unlit colour techniques:
// RENDERER_BORDLINE3D_VERT, RENDERER_BORDLINE3DANTIALIAS_FRAG and
// RENDERER_COLOR_MASK_FRAG; RENDERER_BORDLINE_FRAG also colours TECH_BROADLINE.
// A shared stage is compiled once per render manager, by whichever technique
// asks first.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// Shared stages.
extern const GeneratedStageDesc kBordline3DVertStage;           // RENDERER_BORDLINE3D_VERT
extern const GeneratedStageDesc kBordlineFragStage;             // RENDERER_BORDLINE_FRAG
extern const GeneratedStageDesc kBordline3DAntialiasFragStage;  // RENDERER_BORDLINE3DANTIALIAS_FRAG
extern const GeneratedStageDesc kColorMaskFragStage;            // RENDERER_COLOR_MASK_FRAG

// Techniques.
extern const RendererTechniqueDesc kBroadLine3DTechnique;                 // TECH_BROADLINE_3D
extern const RendererTechniqueDesc kBroadLine3DAntialiasTechnique;        // TECH_BROADLINE_3D_ANTIALIAS
extern const RendererTechniqueDesc kBroadLine3DColorTechnique;            // TECH_BROADLINE_3D_COLOR
extern const RendererTechniqueDesc kBroadLine3DArrayTechnique;            // TECH_BROADLINE_3D_ARRAY
extern const RendererTechniqueDesc kBroadLine3DArrayColorTechnique;       // TECH_BROADLINE_3D_ARRAY_COLOR
extern const RendererTechniqueDesc kBroadLine3DBatchTechnique;            // TECH_BROADLINE_3D_BATCH
extern const RendererTechniqueDesc kBroadLine3DColorGradientTechnique;    // TECH_BROADLINE_3D_COLOR_GRADIENT
extern const RendererTechniqueDesc kBroadLine3DTextureGradientTechnique;  // TECH_BROADLINE_3D_TEXTURE_GRADIENT
extern const RendererTechniqueDesc kBroadLine3DTmcTechnique;              // TECH_BROADLINE_3D_TMC
extern const RendererTechniqueDesc kDoubleOffsetBroadLineTechnique;       // TECH_DOUBLE_OFFSET_BROADLINE

}  // namespace vitrel
