// GLSL shared by the skinned model stages that read the 250-matrix palette
// "m_BoneMatrixBlock": the ES 3 prelude with the seven skinned attributes and
// the vertex own block, the varyings of the skinned colour and depth stages,
// and m_skin(), which skins four influences and fills the eye-space varyings.
// The prelude needs the lit framework's pipeline block texts
// (techniques/lit_stage_framework.h).
#pragma once

#include "techniques/lit_stage_framework.h"

// clang-format off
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
  "layout(std140) uniform m_BoneMatrixBlock {\n"                                 \
  "  highp mat4 m_g_boneMatrix[250];\n"                                          \
  "};\n"                                                                         \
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

// Skinning and eye space. Bone indices are truncated after clamping into
// the palette (out-of-range uniform indexing is undefined); the weights
// are not renormalised, so weights summing to w scale the position by w.
// Normals go through the cofactor matrix (the inverse transpose up to the
// determinant, whose sign is kept).
#define SKINNED_PBR_VERT_SKINNING                                                \
  "highp mat4 m_bone(float index) {\n"                                           \
  "  return m_g_boneMatrix[int(clamp(index, 0.0, 249.0))];\n"                    \
  "}\n"                                                                          \
  "highp mat3 m_cofactor(highp mat3 m) {\n"                                      \
  "  highp mat3 c = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));\n" \
  "  return dot(m[0], c[0]) < 0.0 ? -c : c;\n"                                   \
  "}\n"                                                                          \
  "highp vec4 m_eye;\n"                                                          \
  "void m_skin() {\n"                                                            \
  "  highp vec3 p = vertex_attrib + m_a_normal * m_g_normMulti;\n"               \
  "  highp mat4 M = m_bone(m_boneindex.x) * m_boneweight.x + m_bone(m_boneindex.y) * m_boneweight.y +\n" \
  "                 m_bone(m_boneindex.z) * m_boneweight.z + m_bone(m_boneindex.w) * m_boneweight.w;\n" \
  "  highp vec4 s = M * vec4(p, 1.0);\n"                                         \
  "  highp mat3 M3 = mat3(M);\n"                                                 \
  "  highp vec3 ns = normalize(m_cofactor(M3) * m_a_normal);\n"                  \
  "  highp vec3 ts = normalize(M3 * m_a_tangent.xyz);\n"                         \
  "  highp vec3 bs = cross(ns, ts) * m_a_tangent.w;\n"                           \
  "  m_v_texcoord_0 = m_a_texcoord_0;\n"                                         \
  "  m_v_texcoord_1 = m_a_texcoord_1;\n"                                         \
  "  highp float zw = (world_transform * s).z;\n"                                \
  "  m_v_reflectionPercentHeight = ((m_reflectionFactor.x - zw) / (m_reflectionFactor.y + 0.01)) *\n" \
  "                                step(0.01, m_reflectionFactor.y);\n"          \
  "  highp mat4 modelview = camera_inverse_matrix * world_transform;\n"          \
  "  m_eye = modelview * s;\n"                                                   \
  "  vertex_interp = m_eye.xyz;\n"                                               \
  "  normal_interp = normalize(m_cofactor(mat3(modelview)) * ns);\n"             \
  "  tangent_interp = normalize((modelview * vec4(ts, 0.0)).xyz);\n"             \
  "  binormal_interp = normalize((modelview * vec4(bs, 0.0)).xyz);\n"            \
  "}\n"
// clang-format on
