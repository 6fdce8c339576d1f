// Skinned glTF metallic-roughness models in the default light: the colour
// pass (diffuse light per pixel with SH ambient, shadowed main light, point
// lights, plane reflection, SSAO, fog and a bloom output), the depth
// pre-pass and the shadow pass. The vertex stages skin four influences per
// vertex from the 250-matrix palette "m_BoneMatrixBlock".
//
// The attributes, the vertex own block and the 164-byte material block are
// shared with the physically based skinned techniques.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// vertex_attrib, m_a_normal, m_a_tangent, m_a_texcoord_0, m_a_texcoord_1,
// m_boneweight, m_boneindex (locations 0-6).
extern const VertexAttributeDesc kSkinnedPbrAttributes[7];
// Vertex own block (32 bytes): the palette reference, m_g_normMulti,
// m_reflectionFactor.
extern const GeneratedParamBlockDesc kSkinnedPbrVertParams;
// Pixel own block (164 bytes): the glTF material.
extern const GeneratedParamBlockDesc kSkinnedPbrMaterialParams;
// Pixel own textures: normal, emissive, occlusion, base colour,
// metallic-roughness (bindings 0-4).
extern const GeneratedTextureTableDesc kSkinnedPbrMaterialTextures;

extern const RendererTechniqueDesc kPipelineSkeletonUboPbrPassLightPSTechnique;
extern const RendererTechniqueDesc kPipelineSkeletonUboPbrPassPreZTechnique;
extern const RendererTechniqueDesc kPipelineSkeletonUboPbrPassShadowTechnique;

}  // namespace vitrel
