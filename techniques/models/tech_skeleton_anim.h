// Skeletal-animated models without the physically based material. All four
// skin four influences per vertex on the GPU after pushing each vertex
// along its normal by a uniform amount (inflated meshes draw outlines).
//
//   TECH_SKELETON_ANIM      one texture tinted by g_color, alpha cut at 0.01;
//                           a 33-matrix palette held as plain uniforms
//   TECH_SKELETON_ANIM_BORDER  the same geometry in a flat colour, the bare
//                           texture or both multiplied (outlines)
//   TECH_SKELETON_UBO_TOON  two-tone cel shading with generated texture
//                           coordinates and an emissive bloom output; the
//                           palette is the "BoneMatrixBlock" uniform block
//   TECH_SKELETON_UBO_UNLIT_PASSLIGHTUNLIT  the pipeline's unlit pass: base
//                           colour plus an additive custom-light texture,
//                           SSAO, plane reflection and bloom; the palette is
//                           the "m_g_boneMatrixBlock" uniform block
//
// The two plain-uniform techniques have both dialects; the toon and unlit
// stages read uniform blocks, which GLSL ES 1.00 lacks, so they have a
// level-3 text only and build no program at level 2.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const RendererTechniqueDesc kSkeletonAnimTechnique;                    // TECH_SKELETON_ANIM
extern const RendererTechniqueDesc kSkeletonAnimBorderTechnique;              // TECH_SKELETON_ANIM_BORDER
extern const RendererTechniqueDesc kSkeletonUboToonTechnique;                 // TECH_SKELETON_UBO_TOON
extern const RendererTechniqueDesc kSkeletonUboUnlitPassLightUnlitTechnique;  // ..._UNLIT_PASSLIGHTUNLIT

}  // namespace vitrel
