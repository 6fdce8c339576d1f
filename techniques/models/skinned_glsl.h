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
// colour and depth stages, m_skin(), which skins four influences and fills
// the eye-space varyings, the depth bias of the depth stages, and on the
// pixel side the glTF material declarations, the surface (base colour,
// normal, emission, alpha) and the plane reflection of the colour stages,
// and the packed depth of the pre-pass. The texts need the lit framework's
// pipeline block texts (techniques/lit_stage_framework.h).
//
// The macros stay defined for every source that includes this header (a
// unity build joins several sources into one translation unit).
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

// The colour-pass vertex declarations after the lights: the object and
// plane reflection uniforms, the varyings, and the reflection outputs.
#define SKINNED_PBR_VERT_REFLECTION_DECLS                                        \
  "uniform highp mat4 world_transform;\n"                                        \
  "uniform highp vec4 plane_reflection_config;\n"                                \
  "uniform highp float plane_reflection_base_z;\n"                               \
  SKINNED_PBR_VERT_VARYINGS                                                      \
  "out highp vec2 plane_reflection_height;\n"                                    \
  "out highp vec4 planePosition;\n"

// Skinning and eye space (bone look-up and cofactor normals above).
#define SKINNED_PBR_VERT_SKINNING                                                \
  SKINNED_GLSL_PALETTE_LOOKUP(m_bone, m_g_boneMatrix, 249.0)                     \
  SKINNED_GLSL_COFACTOR                                                          \
  SKINNED_GLSL_HEIGHT_FADE                                                       \
  "highp vec4 m_eye;\n"                                                          \
  "highp vec3 m_skinned_normal;\n"                                              \
  "void m_skin() {\n"                                                            \
  "  highp vec3 p = vertex_attrib + m_a_normal * m_g_normMulti;\n"               \
  "  highp mat4 M = m_bone_skin(m_boneindex, m_boneweight);\n"                   \
  "  highp vec4 s = M * vec4(p, 1.0);\n"                                         \
  "  highp mat3 M3 = mat3(M);\n"                                                 \
  "  highp vec3 ns = normalize(m_cofactor(M3) * m_a_normal);\n"                  \
  "  highp vec3 ts = normalize(M3 * m_a_tangent.xyz);\n"                         \
  "  highp vec3 bs = cross(ns, ts) * m_a_tangent.w;\n"                           \
  "  m_skinned_normal = ns;\n"                                                  \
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

// clang-format on
