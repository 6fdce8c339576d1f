#include "techniques/effects/tech_gaussian_splat.h"

#include "render/shading/technique_ids.h"
#include "render/system/render_state_presets.h"
#include "techniques/technique_records.h"

namespace vitrel {

namespace {

// clang-format off
// --- RENDERER_GAUSSIAN_RADIX_TEXTURE_VERT ------------------------------------------------------
// One corner of splat `key`'s quad. The record's six slots (raw 32-bit
// words of the data texture): 0 centre x | y (halves), 1 centre z | colour
// (4 bits a channel, red lowest), 2 tile word (column bits 0-6, row 7-13,
// blur level 14-15), 3 c00 | c01, 4 c02 | c11, 5 c12 | c22. Splat 2m takes
// texel 3m and the first half of 3m + 1, splat 2m + 1 the second half of
// 3m + 1 and texel 3m + 2.
//
// The ellipse: the 3D covariance V taken into the view (W) and through the
// projection's Jacobian J at the eye position, C = (W J)^T V (W J); its
// diagonal widened by the level's blur, its eigenvalues l1 >= l2 (l2 at
// least 0.1 pixel^2) give half-axes sqrt(2 l) pixels (at most 1024) along
// the major axis and its normal, and the corner p moves the centre by
// p.x A1 + p.y A2 pixels. Grow values 1-254 reveal the cloud from a centre:
// beyond 1.3 reveal radii a point, then a white rim at a fifth of the size,
// then growing from white to the splat's colour, inside at full size.
//
// Not drawn (placed outside the clip volume): keys outside 0..real_count-1
// and splats whose alpha x 100, truncated, is below flags bits 20-27.

const char kGsVertText3[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n"
    "layout(location = 0) in vec2 position;\n"
    "layout(location = 1) in float key;\n"
    "uniform sampler2D tex_base_color;\n"
    "uniform sampler2D cov1;\n"
    "layout(std140) uniform TileOriginBlock {\n"
    "  mediump vec4 uTileOrigins[1000];\n"
    "} _458;\n"
    "uniform vec2 dimensions;\n"
    "uniform mat4 projection;\n"
    "uniform mat4 view;\n"
    "uniform vec2 focal;\n"
    "uniform vec2 viewport;\n"
    "uniform int real_count;\n"
    "uniform int flags;\n"
    "uniform vec4 grow_center_distance;\n"
    "uniform int rect_width;\n"
    "uniform vec4 scale_adaptive_ratios;\n"
    "out vec4 vColor;\n"
    "out vec2 vPosition;\n"
    // Texel n of the data texture as raw words, n counted row by row over
    // `width` texels; the address is kept inside the texture (last texel
    // `last`).
    "uvec4 gs_texel(int n, int width, ivec2 last) {\n"
    "  ivec2 at = clamp(ivec2(n % width, n / width), ivec2(0), last);\n"
    "  return floatBitsToUint(texelFetch(cov1, at, 0));\n"
    "}\n"
    // The unit eigenvector of [[d1, o], [o, d2]] for l1: of the two forms
    // (o, l1 - d1) and (l1 - d2, o) the longer (the other vanishes for a
    // diagonal matrix); any direction when both vanish (isotropic).
    "vec2 gs_major_axis(float d1, float d2, float o, float l1) {\n"
    "  vec2 a = vec2(o, l1 - d1);\n"
    "  vec2 b = vec2(l1 - d2, o);\n"
    "  float ma = max(abs(a.x), abs(a.y));\n"
    "  float mb = max(abs(b.x), abs(b.y));\n"
    "  vec2 v = ma >= mb ? a : b;\n"
    "  float m = max(ma, mb);\n"
    "  return m > 0.0 ? normalize(v / m) : vec2(1.0, 0.0);\n"
    "}\n"
    "void gs_cull() {\n"
    "  gl_Position = vec4(0.0, 0.0, 2.0, 1.0);\n"
    "  vColor = vec4(0.0);\n"
    "  vPosition = vec2(0.0);\n"
    "}\n"
    "void main() {\n"
    "  int k = int(key);\n"
    "  if (k < 0 || k >= real_count) {\n"
    "    gs_cull();\n"
    "    return;\n"
    "  }\n"
    "  int odd = k & 1;\n"
    "  int first = 3 * (k >> 1) + odd;\n"
    "  int width = max(int(dimensions.x), 1);\n"
    "  ivec2 last = max(textureSize(cov1, 0) - 1, ivec2(0));\n"
    "  uvec4 t0 = gs_texel(first, width, last);\n"
    "  uvec4 t1 = gs_texel(first + 1, width, last);\n"
    "  uvec4 s03 = odd == 0 ? t0 : uvec4(t0.zw, t1.xy);\n"
    "  uvec2 s45 = odd == 0 ? t1.xy : t1.zw;\n"
    "  vec2 xy = unpackHalf2x16(s03.x);\n"
    "  float cz = unpackHalf2x16(s03.y).x;\n"
    "  uint rgba4 = s03.y >> 16u;\n"
    "  uint tile = s03.z & 0xFFFFu;\n"
    "  vec2 c00c01 = unpackHalf2x16(s03.w);\n"
    "  vec2 c02c11 = unpackHalf2x16(s45.x);\n"
    "  vec2 c12c22 = unpackHalf2x16(s45.y);\n"
    "  vec4 colour = vec4((uvec4(rgba4, rgba4 >> 4u, rgba4 >> 8u, rgba4 >> 12u) & 0xFu) << 4u);\n"
    "  uint opacity = (uint(flags) >> 20u) & 0xFFu;\n"
    "  if (uint(colour.a / 255.0 * 100.0) < opacity) {\n"
    "    gs_cull();\n"
    "    return;\n"
    "  }\n"
    // Two origins a vec4; the tile number is clamped to the block.
    "  int t = clamp(int((tile >> 7u) & 0x7Fu) * rect_width + int(tile & 0x7Fu), 0, 1999);\n"
    "  vec4 origins = _458.uTileOrigins[t >> 1];\n"
    "  vec3 centre = vec3(xy + ((t & 1) == 0 ? origins.xy : origins.zw), cz);\n"
    "  vec4 e = view * vec4(centre, 1.0);\n"
    "  vec4 c = projection * e;\n"
    "  vec2 ndc = c.xy / c.w;\n"
    "  float depth = c.z / c.w;\n"
    "  mat3 V = mat3(c00c01.x, c00c01.y, c02c11.x,\n"
    "                c00c01.y, c02c11.y, c12c22.x,\n"
    "                c02c11.x, c12c22.x, c12c22.y);\n"
    "  mat3 J = mat3(focal.x / e.z, 0.0, -(focal.x * e.x) / (e.z * e.z),\n"
    "                0.0, focal.y / e.z, -(focal.y * e.y) / (e.z * e.z),\n"
    "                0.0, 0.0, 0.0);\n"
    "  mat3 T = transpose(mat3(view)) * J;\n"
    "  mat3 C = transpose(T) * V * T;\n"
    "  float blur = 0.3 * scale_adaptive_ratios[int(tile >> 14u)];\n"
    "  float d1 = C[0][0] + blur;\n"
    "  float d2 = C[1][1] + blur;\n"
    "  float o = C[0][1];\n"
    "  float mid = 0.5 * (d1 + d2);\n"
    "  float r = length(vec2(0.5 * (d1 - d2), o));\n"
    "  float l1 = mid + r;\n"
    "  float l2 = max(mid - r, 0.1);\n"
    "  vec2 axis = gs_major_axis(d1, d2, o, l1);\n"
    "  vec2 A1 = min(sqrt(max(2.0 * l1, 0.0)), 1024.0) * axis;\n"
    "  vec2 A2 = min(sqrt(2.0 * l2), 1024.0) * vec2(axis.y, -axis.x);\n"
    "  vec2 full = (position.x * A1 + position.y * A2) / viewport * 2.0;\n"
    "  vec2 offset = full;\n"
    "  uint g = uint(flags) & 0xFFu;\n"
    "  if (g == 0u) {\n"
    "    offset = 0.0015 * position;\n"
    "  } else if (g != 255u) {\n"
    "    float reach = float(g) * 0.00392156862745098 * grow_center_distance.w;\n"
    "    float dist = length(centre - grow_center_distance.xyz);\n"
    "    float ratio = reach != 0.0 ? dist / reach : 3.0e38;\n"
    "    if (ratio > 1.3) {\n"
    "      offset = 0.0015 * position;\n"
    "    } else if (ratio > 1.25) {\n"
    "      offset = 0.2 * full;\n"
    "      colour = vec4(255.0);\n"
    "    } else if (ratio > 1.0) {\n"
    "      float q = (1.25 - ratio) / 0.25;\n"
    "      offset = (0.2 + 0.8 * q) * full;\n"
    "      colour = floor(mix(vec4(255.0), colour, q));\n"
    "    }\n"
    "  }\n"
    "  gl_Position = vec4(ndc + offset, depth, 1.0);\n"
    "  vColor = colour / 255.0;\n"
    "  vPosition = position;\n"
    "}\n";

// --- RENDERER_GAUSSIAN_RADIX_TEXTURE_FRAG ------------------------------------------------------
// exp(-|p|^2) x alpha, cut beyond |p| = 2, written premultiplied.

const char kGsFragText3[] =
    "#version 300 es\n"
    "precision highp float;\n"
    "in vec4 vColor;\n"
    "in vec2 vPosition;\n"
    "layout(location = 0) out vec4 out_color;\n"
    "void main() {\n"
    "  float A = -dot(vPosition, vPosition);\n"
    "  if (A < -4.0) discard;\n"
    "  float B = exp(A) * vColor.a;\n"
    "  out_color = vec4(vColor.rgb * B, B);\n"
    "}\n";

// Vertex-output record: clip position and point size, vColor, vPosition.
constexpr int32_t kGsStageValue = 44;

constexpr auto kGsAttributes = AttributesInOrder({AttributeVec2("position"), AttributeFloat("key")});
const GeneratedTextureSlot kGsTextures[] = {{"tex_base_color", 0}, {"cov1", 1}};
constexpr auto kGsVertMembers = LayOutStd140({
    UniformBlockRef("TileOriginBlock", &renderer_tech::TileOriginBlock, "_458"), UniformVec2("dimensions"),
    UniformMat4("projection"), UniformMat4("view"), UniformVec2("focal"), UniformVec2("viewport"),
    UniformInt("real_count"), UniformInt("flags"), UniformVec4("grow_center_distance"), UniformInt("rect_width"),
    UniformVec4("scale_adaptive_ratios")
});

}  // namespace

// Level 3 only (no GLSL ES 1.00 text).
const GeneratedStageDesc kGaussianSplatVertStage = {
    "RENDERER_GAUSSIAN_RADIX_TEXTURE_VERT", "GAUSSIAN_RADIX_TEXTURE_VERT", kGsStageValue,
    kGsAttributes, RecordCount(kGsAttributes),
    OwnTextures(kGsTextures), kGeneratedNoTextures,
    kGsVertMembers, kGeneratedNoParams,
    nullptr, kGsVertText3};
constexpr GeneratedStageDesc kGaussianSplatFragStage = GeneratedPixelStage(RENDERER_STAGE_NAMES("GAUSSIAN_RADIX_TEXTURE_FRAG"), kGsStageValue, kGeneratedNoTextures, kGeneratedNoTextures, kGeneratedNoParams, kGeneratedNoParams, nullptr, kGsFragText3);

// name, vertex, pixel, feature mask, sampler preset, sampler, vertex sampler
// preset, blend, depth-stencil preset, depth-stencil, rasterizer preset,
// rasterizer.
const RendererTechniqueDesc kGaussianRadixTexture16Technique = {
    "TECH_GAUSSIAN_RADIX_TEXTURE_16", &kGaussianSplatVertStage, &kGaussianSplatFragStage, 0, -1, nullptr,
    kSamplerPresetMipmapRepeat, kBlendPresetAlpha, -1, nullptr, -1, nullptr};
// clang-format on

}  // namespace vitrel
