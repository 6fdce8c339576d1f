// The colour batches of the renderer technique library: building bodies and
// flat polygons drawn many primitives per call, each vertex naming its
// colour by a palette index. The rules all batch stages share are GLSL
// pieces here (string-literal macros, joined into a stage's text by the
// compiler):
//
//   palette look-up   VITREL_CB_GLSL_PALETTE_INDEX: m_palette_index(value,
//                     last) rounds half up and clamps to 0..last, so an
//                     index from tile data never reads outside its array
//                     (2.5 -> 3, 2.49 -> 2, 70 -> last, -3 -> 0);
//                     VITREL_CB_GLSL_BUILDING_PALETTE: the five-entry
//                     building palette and its bloom twin
//   height reduction  VITREL_CB_GLSL_REDUCE_HEIGHT: m_calc_reduce_scale(z)
//   2D flattening     VITREL_CB_GLSL_FLATTEN_2D: m_flatten_2d(z)
//   far fade          VITREL_CB_GLSL_FAR_FADE_VERT: m_calc_far_fade_alpha(world)
//                     and m_far_fade_clip(); VITREL_CB_GLSL_FAR_FADE_FRAG:
//                     m_apply_far_fade_alpha(rgb, alpha)
//
// The pieces use ATTRIBUTE / VARYING / LIT_LOCATION(n) / texture2D, which
// the dialect preludes below define: VITREL_CB_ES2_PRELUDE (GLSL ES 1.00;
// FragColor is gl_FragColor) and VITREL_CB_ES3_VERT_PRELUDE /
// VITREL_CB_ES3_FRAG_PRELUDE (GLSL ES 3.00; FragColor is output 0).
//
// Fake-light (F) batch stages declare the F pipeline block (464 bytes:
// camera, object, viewport and fake-light members) with the declarations of
// VITREL_CB_GLSL_F_PIPELINE; its layout is kColorBatchFPipelineParams.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// clang-format off
// Entries of the building palette (m_uSubKeycolors, m_uSubKeyBloomcolors)
// and of the polygon batch palette (m_colors, m_far_fade_colors).
inline constexpr int kColorBatchBuildingPaletteSize = 5;
inline constexpr int kColorBatchPolygonPaletteSize = 64;

// The set-1 block of every fake-light colour batch stage (464 bytes).
extern const GeneratedParamBlockDesc kColorBatchFPipelineParams;

extern const GeneratedStageDesc kColorLowVertStage;            // RENDERER_COLOR_LOW_VERT_F_FAKE_EFFECT_UNLIT_PASSLIGHTPS
extern const GeneratedStageDesc kColorLowFragStage;            // RENDERER_COLOR_LOW_FRAG_F_FAKE_EFFECT_UNLIT_PASSLIGHTPS
extern const GeneratedStageDesc kColorPolygonBatchVertStage;   // RENDERER_COLOR_POLYGON_BATCH_VERT_F_FAKE_EFFECT_UNLIT_PASSLIGHTPS
extern const GeneratedStageDesc kColorPolygonBatchFragStage;   // RENDERER_COLOR_POLYGON_BATCH_FRAG_F_FAKE_EFFECT_UNLIT_PASSLIGHTPS
extern const RendererTechniqueDesc kColorLowPassLightPSTechnique;           // TECH_COLOR_LOW_PASSLIGHTPS
extern const RendererTechniqueDesc kColorPolygonBatchPassLightPSTechnique;  // TECH_COLOR_POLYGON_BATCH_PASSLIGHTPS

// --- dialect preludes --------------------------------------------------------------

// Precisions and constants every batch stage starts with.
#define VITREL_CB_GLSL_PRECISION                    \
  "precision mediump float;\n"                      \
  "precision mediump int;\n"                        \
  "precision mediump sampler2D;\n"                  \
  "precision mediump samplerCube;\n"                \
  "#define M_PI 3.14159265359\n"                    \
  "#define M_INV_PI 0.31830988618\n"
#define VITREL_CB_ES2_PRELUDE                       \
  VITREL_CB_GLSL_PRECISION                          \
  "#define ATTRIBUTE attribute\n"                   \
  "#define VARYING varying\n"                       \
  "#define LIT_LOCATION(n)\n"                       \
  "#define FragColor gl_FragColor\n"
#define VITREL_CB_ES3_VERT_PRELUDE                  \
  "#version 300 es\n"                               \
  VITREL_CB_GLSL_PRECISION                          \
  "#define ATTRIBUTE in\n"                          \
  "#define VARYING out\n"                           \
  "#define LIT_LOCATION(n) layout(location = n)\n"
#define VITREL_CB_ES3_FRAG_PRELUDE                  \
  "#version 300 es\n"                               \
  VITREL_CB_GLSL_PRECISION                          \
  "#define VARYING in\n"                            \
  "#define texture2D texture\n"                     \
  "layout(location = 0) out vec4 FragColor;\n"

// --- shared pieces -------------------------------------------------------------------

// The fake-light pipeline members, in the order of their block; the same
// declarations in the vertex and the pixel stage of a program.
#define VITREL_CB_GLSL_F_PIPELINE                   \
  "uniform highp mat4 projection_matrix;\n"         \
  "uniform highp mat4 inv_projection_matrix;\n"     \
  "uniform highp mat4 camera_inverse_matrix;\n"     \
  "uniform highp mat4 camera_matrix;\n"             \
  "uniform highp mat4 world_transform;\n"           \
  "uniform mediump vec2 viewport_size;\n"           \
  "uniform mediump vec2 screen_pixel_size;\n"       \
  "uniform mediump float time;\n"                   \
  VITREL_LIT_GLSL_F_LIGHT

// Palette index: round half up, then clamp into 0..last.
#define VITREL_CB_GLSL_PALETTE_INDEX                                           \
  "int m_palette_index(highp float value, float last) {\n"                     \
  "  return int(clamp(floor(value + 0.5), 0.0, last));\n"                      \
  "}\n"

// The building palette selected by the float attribute m_colorIndex.
#define VITREL_CB_GLSL_BUILDING_PALETTE                                        \
  "uniform mediump vec4 m_uSubKeycolors[5];\n"                                 \
  "uniform mediump vec4 m_uSubKeyBloomcolors[5];\n"                            \
  "int m_building_palette_index(highp float value) {\n"                        \
  "  return m_palette_index(value, 4.0);\n"                                    \
  "}\n"

// Height reduction of a model-space height: s0 below h0, linear ramps to
// s1, s2, s3 between h0..h1, h1..h2, h2..h3, s3 above h3; 1 at or below
// 0. Each gap is at least 0.001, so equal heights make a step, never a
// division by zero.
#define VITREL_CB_GLSL_REDUCE_HEIGHT                                           \
  "uniform mediump vec4 m_reduce_heights;\n"                                   \
  "uniform mediump vec4 m_reduce_scales;\n"                                    \
  "highp float m_calc_reduce_scale(highp float z) {\n"                         \
  "  if (z <= 0.0) return 1.0;\n"                                              \
  "  highp vec4 h = m_reduce_heights;\n"                                       \
  "  highp vec4 s = m_reduce_scales;\n"                                        \
  "  highp vec3 d = max(h.yzw - h.xyz, vec3(0.001));\n"                        \
  "  highp vec4 f = step(h, vec4(z));\n"                                       \
  "  highp vec3 t = clamp((vec3(z) - h.xyz) / d, 0.0, 1.0);\n"                 \
  "  return (1.0 - f.x) * s.x + (f.x - f.y) * mix(s.x, s.y, t.x) +\n"          \
  "         (f.y - f.z) * mix(s.y, s.z, t.y) + (f.z - f.w) * mix(s.z, s.w, t.z) + f.w * s.w;\n" \
  "}\n"

// 2D flattening: the part above m_g_2d_height is scaled by m_g_build_scale.
#define VITREL_CB_GLSL_FLATTEN_2D                                              \
  "uniform highp float m_g_2d_height;\n"                                       \
  "uniform highp float m_g_build_scale;\n"                                     \
  "highp float m_flatten_2d(highp float z) {\n"                                \
  "  return z > m_g_2d_height ? mix(m_g_2d_height, z, m_g_build_scale) : z;\n" \
  "}\n"

// Far fade, vertex side: (alpha factor, colour factor, colour-fade-on flag)
// of a world position, and the clip range the pixel side clamps with.
#define VITREL_CB_GLSL_FAR_FADE_VERT                                           \
  "uniform highp vec4 m_far_fade_anchor;\n"                                    \
  "uniform highp vec4 m_far_fade_vec;\n"                                       \
  "uniform highp vec4 m_far_fade_param;\n"                                     \
  "uniform highp vec4 m_far_fade_color_param;\n"                               \
  "highp float m_far_fade_ramp(highp float x, highp vec4 r) {\n"               \
  "  if (abs(r.y - r.x) < 0.000001) return r.z;\n"                             \
  "  return (x - r.x) * (r.w - r.z) / (r.y - r.x) + r.z;\n"                    \
  "}\n"                                                                        \
  "highp vec3 m_calc_far_fade_alpha(highp vec3 world) {\n"                     \
  "  highp vec3 result = vec3(1.0);\n"                                         \
  "  if (m_far_fade_anchor.w > 0.5 || m_far_fade_anchor.z > 0.5) {\n"          \
  "    highp vec2 offset = world.xy - m_far_fade_anchor.xy;\n"                 \
  "    highp float d = mix(length(offset), dot(offset, m_far_fade_vec.xy), m_far_fade_vec.w);\n" \
  "    if (m_far_fade_anchor.w > 0.5) result.x = m_far_fade_ramp(d, m_far_fade_param);\n" \
  "    if (m_far_fade_anchor.z > 0.5) {\n"                                     \
  "      result.y = m_far_fade_ramp(d, m_far_fade_color_param);\n"             \
  "      result.z = 1.0 - step(1.5, m_far_fade_anchor.z);\n"                   \
  "    }\n"                                                                    \
  "  }\n"                                                                      \
  "  return result;\n"                                                         \
  "}\n"                                                                        \
  "highp vec4 m_far_fade_clip() {\n"                                           \
  "  return vec4(m_far_fade_param.w, m_far_fade_param.z, m_far_fade_color_param.w,\n" \
  "              m_far_fade_color_param.z);\n"                                 \
  "}\n"

// The opening statements of a batch vertex material after its far fade
// alpha: the clip range, the palette colour of the vertex's colour index,
// and the height reduced and flattened (z1, written back to vertex.z).
#define VITREL_CB_GLSL_PALETTE_HEIGHT                                            \
  "  m_far_fade_clip_range = m_far_fade_clip();\n"                               \
  "  int index = m_building_palette_index(m_colorIndex);\n"                      \
  "  m_vColor = m_uSubKeycolors[index];\n"                                       \
  "  highp float z0 = vertex.z;\n"                                               \
  "  highp float z1 = m_flatten_2d(z0 * m_calc_reduce_scale(z0));\n"             \
  "  vertex.z = z1;\n"

// Clamp between two ramp end values in either order, and the ease of the
// colour factor.
#define VITREL_CB_GLSL_FAR_FADE_COMMON                                         \
  "float m_far_fade_clamp(float x, float a, float b) {\n"                      \
  "  return clamp(x, min(a, b), max(a, b));\n"                                 \
  "}\n"                                                                        \
  "float m_easeInOutQuad(float c) {\n"                                         \
  "  return c < 0.5 ? 2.0 * c * c : 1.0 - 2.0 * (1.0 - c) * (1.0 - c);\n"      \
  "}\n"

// Far fade, pixel side: alpha times the clamped alpha factor; with the
// colour fade on, rgb towards m_far_fade_color by the eased colour factor.
#define VITREL_CB_GLSL_FAR_FADE_FRAG                                           \
  VITREL_CB_GLSL_FAR_FADE_COMMON                                               \
  "uniform mediump vec4 m_far_fade_color;\n"                                   \
  "VARYING highp vec3 m_far_fade_alpha;\n"                                     \
  "VARYING highp vec4 m_far_fade_clip_range;\n"                                \
  "vec4 m_apply_far_fade_alpha(vec3 rgb, float a) {\n"                         \
  "  float af = m_far_fade_clamp(m_far_fade_alpha.x, m_far_fade_clip_range.x, m_far_fade_clip_range.y);\n" \
  "  if (m_far_fade_alpha.z > 0.5) {\n"                                        \
  "    float c = m_far_fade_clamp(m_far_fade_alpha.y, m_far_fade_clip_range.z, m_far_fade_clip_range.w);\n" \
  "    rgb = mix(m_far_fade_color.rgb, rgb, m_easeInOutQuad(c));\n"            \
  "  }\n"                                                                      \
  "  return vec4(rgb, a * af);\n"                                              \
  "}\n"
// The fake-light vertex main without fade-away: eye position, normal, clip
// position and the far fade of `vertex_attrib` (a vec3); `extra` is the
// material's own part, run last.
#define VITREL_CB_GLSL_F_VERT_MAIN(extra)                                      \
  "void main() {\n"                                                            \
  "  highp vec4 v = vec4(vertex_attrib, 1.0);\n"                               \
  "  highp mat4 modelview = camera_inverse_matrix * world_transform;\n"        \
  VITREL_LIT_GLSL_F_FLAT_POSITION                                              \
  "  m_far_fade_alpha = m_calc_far_fade_alpha((world_transform * v).xyz);\n"   \
  "  m_far_fade_clip_range = m_far_fade_clip();\n" extra                       \
  "}\n"
// clang-format on

// The far fade's own uniforms of a vertex stage, the four vec4 that
// VITREL_CB_GLSL_FAR_FADE_VERT reads.
#define VITREL_CB_FAR_FADE_VERT_ROWS                                                                \
  UniformVec4("m_far_fade_anchor"), UniformVec4("m_far_fade_vec"), UniformVec4("m_far_fade_param"), \
      UniformVec4("m_far_fade_color_param")

// The batch vertex stage's own uniform block (std140 placement) that every
// building colour batch declares: palettes, view switch, normal transform,
// 2D flattening, height reduction and far fade; 352 bytes.
inline constexpr auto kColorBatchVertMembers =
    LayOutStd140({UniformVec4("m_uSubKeycolors", 5), UniformVec4("m_uSubKeyBloomcolors", 5), UniformInt("m_is3dView"),
                  UniformMat4("m_g_normalRTS"), UniformFloat("m_g_build_scale"), UniformFloat("m_g_2d_height"),
                  UniformFloat("m_g_normalZ"), UniformVec4("m_reduce_heights"), UniformVec4("m_reduce_scales"),
                  VITREL_CB_FAR_FADE_VERT_ROWS});
// Its pixel stage's block without an emissive switch: alpha ratio and far
// fade colour; 32 bytes.
inline constexpr auto kColorBatchFragMembers =
    LayOutStd140({UniformFloat("m_g_alphaRatio"), UniformVec4("m_far_fade_color")});

}  // namespace vitrel
