// Techniques of textured and vertex-coloured models and video surfaces:
// the immersive video style mixer, the base model with its depth pre-pass
// and alpha-blend variant, the instanced model in fake and default light,
// the vertex-lit 3D object, the vertex-colour models in fake and default
// light, and the two-texture vertex-alpha model.
//
// RENDERER_POLYGON_VERT (kModelPolygonVertStage) is shared with other
// techniques: it passes the texture coordinate as `v_texcoord` (vec2).
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const GeneratedStageDesc kModelPolygonVertStage;

extern const RendererTechniqueDesc kImmersiveMultiStyleTechnique;
extern const RendererTechniqueDesc k3DObjPassLightPSTechnique;
extern const RendererTechniqueDesc kAlphaBlendModulateTechnique;
extern const RendererTechniqueDesc kBaseModelRenderTechnique;
extern const RendererTechniqueDesc kBaseModelRenderPassPreZTechnique;
extern const RendererTechniqueDesc kBaseModelInstancePassLightVSTechnique;
extern const RendererTechniqueDesc kBaseModelInstanceLightPassLightVSTechnique;
extern const RendererTechniqueDesc kVerColorFLightPassLightPSTechnique;
extern const RendererTechniqueDesc kVerColorLightPassLightPSTechnique;
extern const RendererTechniqueDesc kVertexAlphaTechnique;

}  // namespace vitrel
