// GLSL shared by the skinned model stages that read the 250-matrix palette
// "m_BoneMatrixBlock": the ES 3 prelude with the seven skinned attributes and
// the vertex own block, the varyings of the skinned colour and depth stages,
// m_skin(), which skins four influences and fills the eye-space varyings,
// the depth bias of the depth stages, and on the pixel side the glTF
// material declarations, the surface (base colour, normal, emission, alpha)
// and the plane reflection of the colour stages, and the packed depth of the
// pre-pass. The texts need the lit framework's pipeline block texts
// (techniques/lit_stage_framework.h).
//
// The macros stay defined for every source that includes this header (a
// unity build joins several sources into one translation unit).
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
  "highp vec3 m_skinned_normal;\n"                                              \
  "void m_skin() {\n"                                                            \
  "  highp vec3 p = vertex_attrib + m_a_normal * m_g_normMulti;\n"               \
  "  highp mat4 M = m_bone(m_boneindex.x) * m_boneweight.x + m_bone(m_boneindex.y) * m_boneweight.y +\n" \
  "                 m_bone(m_boneindex.z) * m_boneweight.z + m_bone(m_boneindex.w) * m_boneweight.w;\n" \
  "  highp vec4 s = M * vec4(p, 1.0);\n"                                         \
  "  highp mat3 M3 = mat3(M);\n"                                                 \
  "  highp vec3 ns = normalize(m_cofactor(M3) * m_a_normal);\n"                  \
  "  highp vec3 ts = normalize(M3 * m_a_tangent.xyz);\n"                         \
  "  highp vec3 bs = cross(ns, ts) * m_a_tangent.w;\n"                           \
  "  m_skinned_normal = ns;\n"                                                  \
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

// The depth stages' block and bias: the eye-space depth moves back by
// z_offset, and by z_slope_scale more the more the normal turns from the
// view; gl_Position is the biased vertex projected.
#define SKINNED_PBR_GLSL_BLOCK_DEPTH_MAP                                         \
  "layout(std140) uniform PipelineDepthMapParam {\n"                             \
  "  highp float z_offset;\n"                                                    \
  "  highp float z_slope_scale;\n"                                               \
  "  highp float shadow_dual_paraboloid_render_zfar;\n"                          \
  "  highp float shadow_dual_paraboloid_render_side;\n"                          \
  "};\n"
#define SKINNED_PBR_VERT_DEPTH_BIAS                                              \
  "void m_depth_bias() {\n"                                                      \
  "  vertex_interp.z -= z_offset + (1.0 - abs(normal_interp.z)) * z_slope_scale;\n" \
  "  gl_Position = projection_matrix * vec4(vertex_interp, 1.0);\n"              \
  "}\n"

// --- pixel side ----------------------------------------------------------------------

// The glTF material block and its five textures.
#define SKINNED_PBR_FRAG_MATERIAL                                                \
  "uniform int m_u_Debug;\n"                                                     \
  "uniform int m_u_AlphaMode;\n"                                                 \
  "uniform highp float m_u_AlphaCutoff;\n"                                       \
  "uniform highp vec4 m_u_materialParas;\n"                                      \
  "uniform int m_u_HasNormalMap;\n"                                              \
  "uniform int m_u_NormalUVSet;\n"                                               \
  "uniform highp vec4 m_u_EmissiveFactor;\n"                                     \
  "uniform int m_u_EmissiveUVSet;\n"                                             \
  "uniform int m_u_OcclusionUVSet;\n"                                            \
  "uniform int m_u_BaseColorUVSet;\n"                                            \
  "uniform int m_u_MetallicRoughnessUVSet;\n"                                    \
  "uniform highp vec4 m_u_BaseColorFactor;\n"                                    \
  "uniform highp mat4 m_g_uvMatrix;\n"                                           \
  "uniform int m_u_BaseColorUseLinear;\n"                                        \
  "uniform sampler2D m_u_NormalSampler;\n"                                       \
  "uniform sampler2D m_u_EmissiveSampler;\n"                                     \
  "uniform sampler2D m_u_OcclusionSampler;\n"                                    \
  "uniform sampler2D m_u_BaseColorSampler;\n"                                    \
  "uniform sampler2D m_u_MetallicRoughnessSampler;\n"

// The varyings of the colour stages as the pixel stage reads them.
#define SKINNED_PBR_FRAG_VARYINGS                                                \
  "in highp vec2 m_v_texcoord_0;\n"                                              \
  "in highp vec2 m_v_texcoord_1;\n"                                              \
  "in highp float m_v_reflectionPercentHeight;\n"                                \
  "in highp vec3 vertex_interp;\n"                                               \
  "in highp vec3 normal_interp;\n"                                               \
  "in highp vec3 tangent_interp;\n"                                              \
  "in highp vec3 binormal_interp;\n"                                             \
  "in highp vec4 position_interp;\n"                                             \
  "in highp vec2 plane_reflection_height;\n"                                     \
  "in highp vec4 planePosition;\n"

// The surface of a colour stage. m_surface() returns false when the stage
// has written its outputs already: the cut of the generate-reflection mode
// (transparent black) and the debug view (the base colour); otherwise it
// fills the globals below, after the alpha test of the mask mode. Needs
// FragColor, EmissionColor, plane_reflection_config and
// reflection_general_param declared before it.
// m_plane_reflection() applies the reflection mode to a colour and to
// `alpha`: generating fades alpha with the height above the plane, using
// mixes in the atlas colour at the plane coordinates.
#define SKINNED_PBR_FRAG_SURFACE                                                 \
  "highp vec2 m_uv(int set) { return set < 1 ? m_v_texcoord_0 : m_v_texcoord_1; }\n" \
  "bool generate_reflection;\n"                                                  \
  "bool use_reflection;\n"                                                       \
  "vec2 screen;\n"                                                               \
  "vec2 plane;\n"                                                                \
  "vec3 n;\n"                                                                    \
  "vec3 emission;\n"                                                             \
  "vec3 albedo;\n"                                                               \
  "float alpha;\n"                                                               \
  "bool m_surface() {\n"                                                         \
  "  generate_reflection = plane_reflection_config.x < 0.4;\n"                   \
  "  use_reflection = plane_reflection_config.x > 0.6;\n"                        \
  "  if (generate_reflection && plane_reflection_height.x < 0.01) {\n"           \
  "    FragColor = vec4(0.0);\n"                                                 \
  "    EmissionColor = vec4(0.0);\n"                                             \
  "    return false;\n"                                                          \
  "  }\n"                                                                        \
  "  screen = clamp(position_interp.xy / position_interp.w * 0.5 + 0.5, 0.0, 1.0);\n" \
  "  plane = planePosition.xy / planePosition.w * 0.5 + 0.5;\n"                  \
  "  vec2 base_uv = (m_g_uvMatrix * vec4(m_uv(m_u_BaseColorUVSet), 1.0, 1.0)).xy;\n" \
  "  vec4 B = texture(m_u_BaseColorSampler, base_uv);\n"                         \
  "  if (m_u_BaseColorUseLinear == 1) B.rgb = pow(B.rgb, vec3(2.2));\n"          \
  "  vec4 base = m_u_BaseColorFactor * B;\n"                                     \
  "  if (m_u_AlphaMode == 0) base.a = 1.0;\n"                                    \
  "  vec3 t = normalize(tangent_interp);\n"                                      \
  "  vec3 b = normalize(binormal_interp);\n"                                     \
  "  vec3 g = normalize(normal_interp);\n"                                       \
  "  if (!gl_FrontFacing) {\n"                                                   \
  "    t = -t;\n"                                                                \
  "    b = -b;\n"                                                                \
  "    g = -g;\n"                                                                \
  "  }\n"                                                                        \
  "  n = g;\n"                                                                   \
  "  if (m_u_HasNormalMap > 0) {\n"                                              \
  "    vec3 m = texture(m_u_NormalSampler, m_uv(m_u_NormalUVSet)).rgb * 2.0 - 1.0;\n" \
  "    m *= vec3(m_u_materialParas.x, m_u_materialParas.x, 1.0);\n"              \
  "    n = mat3(t, b, g) * normalize(m);\n"                                      \
  "  }\n"                                                                        \
  "  vec3 E = texture(m_u_EmissiveSampler, m_uv(m_u_EmissiveUVSet)).rgb;\n"      \
  "  if (m_u_BaseColorUseLinear == 1) E = pow(E, vec3(2.2));\n"                  \
  "  emission = m_u_EmissiveFactor.rgb * E;\n"                                   \
  "  if (m_u_Debug != 0) {\n"                                                    \
  "    FragColor = vec4(base.rgb, 1.0);\n"                                       \
  "    EmissionColor = vec4(0.0, 0.0, 0.0, 1.0);\n"                              \
  "    return false;\n"                                                          \
  "  }\n"                                                                        \
  "  if (m_u_AlphaMode == 1) {\n"                                                \
  "    if (base.a < m_u_AlphaCutoff) discard;\n"                                 \
  "    base.a = 1.0;\n"                                                          \
  "  }\n"                                                                        \
  "  albedo = base.rgb;\n"                                                       \
  "  alpha = base.a * clamp(1.0 - m_v_reflectionPercentHeight, 0.0, 1.0);\n"     \
  "  return true;\n"                                                             \
  "}\n"                                                                          \
  "vec3 m_plane_reflection(vec3 color) {\n"                                      \
  "  if (generate_reflection) {\n"                                               \
  "    alpha *= clamp(1.0 - plane_reflection_height.y, 0.0, 1.0) * reflection_general_param.y;\n" \
  "  } else if (use_reflection && plane.y > 0.0) {\n"                            \
  "    vec4 R = texture(plane_reflection_atlas, plane);\n"                       \
  "    if (R.a < 1.0) color = mix(color, R.rgb, pow(R.a, reflection_general_param.x) * plane_reflection_config.y);\n" \
  "  }\n"                                                                        \
  "  return color;\n"                                                            \
  "}\n"

// The pre-pass pixel stage's body: z / w (at least 0) packed into three
// 8-bit channels, coarsest last, mask_type in alpha; the eye-space normal
// in NormalColor.
#define SKINNED_PBR_FRAG_PREZ_MAIN                                               \
  "in highp vec3 normal_interp;\n"                                               \
  "in highp vec4 position_interp;\n"                                             \
  "layout(location = 0) out vec4 FragColor;\n"                                   \
  "layout(location = 1) out vec4 NormalColor;\n"                                 \
  "void main() {\n"                                                              \
  "  highp float d = max(position_interp.z / position_interp.w, 0.0);\n"         \
  "  highp vec4 c = fract(d * vec4(16581375.0, 65025.0, 255.0, 1.0));\n"         \
  "  c -= c.xxyz * vec4(0.0, 1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0);\n"          \
  "  FragColor = vec4(c.y, c.z, c.w, mask_type);\n"                              \
  "  NormalColor = vec4(normal_interp * 0.5 + 0.5, 0.0);\n"                      \
  "}\n"
// clang-format on
