// Skinned glTF metallic-roughness models with the physically based light:
// a GGX-type specular lobe, image-based light from a radiance cube map with
// an irradiance cube map or three-channel spherical harmonics for the
// diffuse part, up to three auxiliary directional lights and four point
// lights besides the main light, a clear-coat layer and tone mapping. Also
// the unlit colour pass, the depth pre-pass and the shadow pass of the
// spherical-harmonics family.
//
// Skinning, the attributes, the vertex own block and the material block are
// those of the default-light skinned techniques (techniques/models/tech_skinned_pbr.h).
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const RendererTechniqueDesc kPipelineSkeletonUboPbrProPassLightPSTechnique;
extern const RendererTechniqueDesc kPipelineSkeletonUboPbrProShPassLightPSTechnique;
extern const RendererTechniqueDesc kPipelineSkeletonUboPbrProShPassLightUnlitTechnique;
extern const RendererTechniqueDesc kPipelineSkeletonUboPbrProShPassPreZTechnique;
extern const RendererTechniqueDesc kPipelineSkeletonUboPbrProShPassShadowTechnique;

}  // namespace vitrel
