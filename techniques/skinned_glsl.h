// GLSL shared by the skinned model stages.
//
// Palette pieces of every skinned stage (the 250-matrix palettes of the
// uniform blocks and the 33-matrix plain palette): the palette block, the
// bone look-up with its skinning matrix, the cofactor matrix of the
// normals, the generated texture coordinates of the toon and unlit stages,
// and the height fade and default-light vertex tail of the colour passes.
//
// The stages that read "m_BoneMatrixBlock": the ES 3 prelude with the seven
// skinned attributes and the vertex own block, the varyings of the skinned
// colour and depth stages, and m_skin(), which skins four influences and
// fills the eye-space varyings. The prelude needs the lit framework's
// pipeline block texts (techniques/lit_stage_framework.h).
#pragma once

#include "techniques/lit_stage_framework.h"

// clang-format off
// A std140 palette block of 250 bone matrices.
#define SKINNED_GLSL_PALETTE_BLOCK(block, palette)                               \
  "layout(std140) uniform " #block " {\n"                                        \
  "  highp mat4 " #palette "[250];\n"                                            \
  "};\n"

// fn(index): the palette entry of a bone index, truncated after clamping
// into 0..last (out-of-range uniform indexing is undefined);
// fn_skin(index, weight): the skinning matrix of four influences. The
// weights are not renormalised, so weights summing to w scale the skinned
// vertex (its homogeneous coordinate too) by w.
#define SKINNED_GLSL_PALETTE_LOOKUP(fn, palette, last)                           \
  "highp mat4 " #fn "(highp float index) {\n"                                    \
  "  return " #palette "[int(clamp(index, 0.0, " #last "))];\n"                  \
  "}\n"                                                                          \
  "highp mat4 " #fn "_skin(highp vec4 index, highp vec4 weight) {\n"             \
  "  return " #fn "(index.x) * weight.x + " #fn "(index.y) * weight.y +\n"       \
  "         " #fn "(index.z) * weight.z + " #fn "(index.w) * weight.w;\n"        \
  "}\n"

// The cofactor matrix of m: the inverse transpose up to the determinant,
// whose sign is kept (normals of mirrored bones stay outward; a singular
// matrix gives no NaN).
#define SKINNED_GLSL_COFACTOR                                                    \
  "highp mat3 m_cofactor(highp mat3 m) {\n"                                      \
  "  highp mat3 c = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));\n" \
  "  return dot(m[0], c[0]) < 0.0 ? -c : c;\n"                                   \
  "}\n"

// Generated texture coordinates of one set: `os` offset (xy) and scale
// (zw), `u` direction U with the projection switch in w, `v` direction V.
// From a switch of 0.5 up the coordinates are the planar projection of the
// pushed model-space position p, below it the mesh coordinates tc.
#define SKINNED_GLSL_GENERATED_UV                                                \
  "highp vec2 skin_generated_uv(highp vec4 os, highp vec4 u, highp vec4 v, highp vec2 tc, highp vec3 p) {\n" \
  "  highp vec2 uv = u.w < 0.5 ? tc : vec2(dot(p, u.xyz), dot(p, v.xyz));\n"     \
  "  return (uv + os.xy) * os.zw;\n"                                             \
  "}\n"

// Height fade of the skinned colour passes at the skinned model-space
// vertex s: 0 at height m_reflectionFactor.x, 1 more per
// m_reflectionFactor.y + 0.01 below it, negative above; 0 everywhere when
// m_reflectionFactor.y < 0.01. Needs world_transform and m_reflectionFactor.
#define SKINNED_GLSL_HEIGHT_FADE                                                 \
  "highp float m_height_fade(highp vec4 s) {\n"                                  \
  "  highp float zw = (world_transform * s).z;\n"                                \
  "  return ((m_reflectionFactor.x - zw) / (m_reflectionFactor.y + 0.01)) * step(0.01, m_reflectionFactor.y);\n" \
  "}\n"

// The default-light vertex tail at the eye-space vertex e (its w as the
// skinning left it): clip position, position_interp, and the two plane
// reflection modes (generating: plane_reflection_height; using: the vertex
// projected onto the plane in planePosition).
#define SKINNED_GLSL_L_VERT_TAIL                                                 \
  "void m_clip_and_plane_reflection(highp vec4 e) {\n"                           \
  "  gl_Position = projection_matrix * vec4(e.xyz, 1.0);\n"                      \
  "  position_interp = gl_Position;\n"                                           \
  "  plane_reflection_height = vec2(1.0, 0.0);\n"                                \
  "  planePosition = vec4(0.0);\n"                                               \
  "  if (plane_reflection_config.x < 0.4) {\n"                                   \
  "    plane_reflection_height = vec2(1.0, (-(camera_matrix * e).z - plane_reflection_base_z) /\n" \
  "                                            (plane_reflection_config.z + 0.01) + 0.01);\n" \
  "  } else if (plane_reflection_config.x > 0.6) {\n"                            \
  "    highp vec4 P = camera_matrix * e;\n"                                      \
  "    P.z = -plane_reflection_base_z;\n"                                        \
  "    planePosition = projection_matrix * camera_inverse_matrix * P;\n"         \
  "  }\n"                                                                        \
  "}\n"

#define SKINNED_PBR_VERT_PRELUDE                                                 \
  "#version 300 es\n"                                                            \
  "precision highp float;\n"                                                     \
  "precision highp int;\n"                                                       \
  "layout(location = 0) in vec3 vertex_attrib;\n"                                \
  "layout(location = 1) in vec3 m_a_normal;\n"                                   \
  "layout(location = 2) in vec4 m_a_tangent;\n"                                  \
  "layout(location = 3) in vec2 m_a_texcoord_0;\n"                               \
  "layout(location = 4) in vec2 m_a_texcoord_1;\n"                               \
  "layout(location = 5) in vec4 m_boneweight;\n"                                 \
  "layout(location = 6) in vec4 m_boneindex;\n"                                  \
  SKINNED_GLSL_PALETTE_BLOCK(m_BoneMatrixBlock, m_g_boneMatrix)                  \
  "uniform highp float m_g_normMulti;\n"                                         \
  "uniform highp vec4 m_reflectionFactor;\n"                                     \
  VITREL_LIT_GLSL_BLOCK_VPMATRIX                                                 \
  VITREL_LIT_GLSL_BLOCK_VIEWPORT

#define SKINNED_PBR_VERT_VARYINGS                                                \
  "out highp vec2 m_v_texcoord_0;\n"                                             \
  "out highp vec2 m_v_texcoord_1;\n"                                             \
  "out highp float m_v_reflectionPercentHeight;\n"                               \
  "out highp vec3 vertex_interp;\n"                                              \
  "out highp vec3 normal_interp;\n"                                              \
  "out highp vec3 tangent_interp;\n"                                             \
  "out highp vec3 binormal_interp;\n"                                            \
  "out highp vec4 position_interp;\n"

// Skinning and eye space (bone look-up and cofactor normals above).
#define SKINNED_PBR_VERT_SKINNING                                                \
  SKINNED_GLSL_PALETTE_LOOKUP(m_bone, m_g_boneMatrix, 249.0)                     \
  SKINNED_GLSL_COFACTOR                                                          \
  SKINNED_GLSL_HEIGHT_FADE                                                       \
  "highp vec4 m_eye;\n"                                                          \
  "void m_skin() {\n"                                                            \
  "  highp vec3 p = vertex_attrib + m_a_normal * m_g_normMulti;\n"               \
  "  highp mat4 M = m_bone_skin(m_boneindex, m_boneweight);\n"                   \
  "  highp vec4 s = M * vec4(p, 1.0);\n"                                         \
  "  highp mat3 M3 = mat3(M);\n"                                                 \
  "  highp vec3 ns = normalize(m_cofactor(M3) * m_a_normal);\n"                  \
  "  highp vec3 ts = normalize(M3 * m_a_tangent.xyz);\n"                         \
  "  highp vec3 bs = cross(ns, ts) * m_a_tangent.w;\n"                           \
  "  m_v_texcoord_0 = m_a_texcoord_0;\n"                                         \
  "  m_v_texcoord_1 = m_a_texcoord_1;\n"                                         \
  "  m_v_reflectionPercentHeight = m_height_fade(s);\n"                           \
  "  highp mat4 modelview = camera_inverse_matrix * world_transform;\n"          \
  "  m_eye = modelview * s;\n"                                                   \
  "  vertex_interp = m_eye.xyz;\n"                                               \
  "  normal_interp = normalize(m_cofactor(mat3(modelview)) * ns);\n"             \
  "  tangent_interp = normalize((modelview * vec4(ts, 0.0)).xyz);\n"             \
  "  binormal_interp = normalize((modelview * vec4(bs, 0.0)).xyz);\n"            \
  "}\n"
// clang-format on
