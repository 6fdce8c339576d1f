// The Gaussian splat technique of the renderer technique library:
// TECH_GAUSSIAN_RADIX_TEXTURE_16 draws a cloud of anisotropic 3D Gaussians,
// each projected to a screen-space ellipse (the EWA projection of its 3D
// covariance) and drawn as a quad with a Gaussian falloff, premultiplied and
// alpha-blended in the order of the vertex buffer.
//
// The vertex buffer holds only the quad corner (`position`, in splat units,
// the falloff ending at |p| = 2) and the splat number (`key`, an exact
// integer as a float). Each splat is a 24-byte record of half floats and
// packed words in the RGBA32F data texture `cov1`: splats 2m and 2m + 1
// share texels 3m, 3m + 1 and 3m + 2 (centre relative to its tile origin,
// 4-bit colour, tile word with column, row and blur level, six covariance
// terms). Tile origins come from the shared TileOriginBlock, two a vec4.
// `flags` carries the reveal animation (bits 0-7) and the opacity filter
// (bits 20-27).
//
// Level 3 only: the stage needs unsigned integers, bit casts and half-float
// unpacking, which GLSL ES 1.00 lacks; at level 2 the technique has no
// program.
//
// Beyond the plain formulas the vertex stage keeps every read defined: the
// tile number is clamped to the 2000 origins of the block, the data texel
// is fetched by its integer address inside the texture (a filtered read at
// an offset coordinate would blend neighbouring bit patterns), keys below 0
// are not drawn like keys at or past `real_count`, and the major axis of a
// splat whose 2D covariance is diagonal (or isotropic) is taken from the
// well-conditioned eigenvector form instead of normalising a zero vector.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"

namespace vitrel {

extern const GeneratedStageDesc kGaussianSplatVertStage;  // RENDERER_GAUSSIAN_RADIX_TEXTURE_VERT
extern const GeneratedStageDesc kGaussianSplatFragStage;  // RENDERER_GAUSSIAN_RADIX_TEXTURE_FRAG

extern const RendererTechniqueDesc kGaussianRadixTexture16Technique;  // TECH_GAUSSIAN_RADIX_TEXTURE_16

}  // namespace vitrel
