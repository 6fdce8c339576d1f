// The palette-indexed and fake-light colour techniques.
//
//   TECH_COLOR_BATCH_PIPELINE_LOW_PASSLIGHTPS
//     batched building bodies: five-entry palette, height reduction, 2D
//     flattening, far fade, fake light; no emission.
//   TECH_COLOR_INDEX_PASSLIGHTPS / TECH_COLOR_INDEX_PASSPREZ
//     a 32-entry palette lit by the fake light as if every surface faced
//     up, with fade-away; the pre-pass packs the depth (clamped at 0) and
//     writes mask_type to alpha.
//   TECH_COLOR_FLIGHT_PASSLIGHTPS
//     one colour, optionally graded through the colour look-up table, fake
//     light and fade-away.
//   TECH_COLOR_INDEX_LIGHT_PASSLIGHTPS / TECH_COLOR_INDEX_LIGHT_NORMAL_PASSLIGHTPS
//     the 32-entry palette under the default light, for horizontal
//     surfaces and for walls with a horizontal normal; no emission.
//
// Palette indexes come from tile data: they are rounded half up and
// clamped into the palette (0..4, 0..31), never read past it.
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/surfaces/tech_color_batch.h"
#include "techniques/technique_builder.h"

namespace vitrel {

// clang-format off
extern const RendererTechniqueDesc kColorBatchPipelineLowPassLightPSTechnique;  // TECH_COLOR_BATCH_PIPELINE_LOW_PASSLIGHTPS
extern const RendererTechniqueDesc kColorIndexPassLightPSTechnique;             // TECH_COLOR_INDEX_PASSLIGHTPS
extern const RendererTechniqueDesc kColorIndexPassPreZTechnique;                // TECH_COLOR_INDEX_PASSPREZ
extern const RendererTechniqueDesc kColorFLightPassLightPSTechnique;            // TECH_COLOR_FLIGHT_PASSLIGHTPS
extern const RendererTechniqueDesc kColorIndexLightPassLightPSTechnique;        // TECH_COLOR_INDEX_LIGHT_PASSLIGHTPS
extern const RendererTechniqueDesc kColorIndexLightNormalPassLightPSTechnique;  // TECH_COLOR_INDEX_LIGHT_NORMAL_PASSLIGHTPS
// clang-format on

// The building batch vertex material shared with the lit batch: palette
// colour and bloom colour, far fade of the unchanged vertex, height
// reduction and 2D flattening (ratio of the new to the old height in
// m_height_ratio), the view-space normal (m_g_normalRTS in the 3D view,
// the camera alone otherwise; z dropped when m_g_normalZ < 0.5). Needs
// LIT_MATERIAL_VIEW_NORMAL.
#define VITREL_CI_GLSL_BUILDING_BATCH_VERT                                                                             \
  "LIT_LOCATION(1) ATTRIBUTE highp vec3 m_normal;\n"                                                                   \
  "LIT_LOCATION(2) ATTRIBUTE highp float m_colorIndex;\n" VITREL_CB_GLSL_PALETTE_INDEX VITREL_CB_GLSL_BUILDING_PALETTE \
  "uniform int m_is3dView;\n"                                                                                          \
  "uniform highp mat4 m_g_normalRTS;\n"                                                                                \
  "uniform highp float m_g_normalZ;\n" VITREL_CB_GLSL_REDUCE_HEIGHT VITREL_CB_GLSL_FLATTEN_2D                          \
      VITREL_CB_GLSL_FAR_FADE_VERT                                                                                     \
  "VARYING mediump vec4 m_vColor;\n"                                                                                   \
  "VARYING highp vec3 m_far_fade_alpha;\n"                                                                             \
  "VARYING highp vec4 m_far_fade_clip_range;\n"                                                                        \
  "highp float m_height_ratio;\n"                                                                                      \
  "int m_building_batch_vertex() {\n"                                                                                  \
  "  m_far_fade_alpha = m_calc_far_fade_alpha((world_transform * vertex).xyz);\n"                                      \
  "  m_far_fade_clip_range = m_far_fade_clip();\n"                                                                     \
  "  highp float z0 = vertex.z;\n"                                                                                     \
  "  highp float z1 = m_flatten_2d(z0 * m_calc_reduce_scale(z0));\n"                                                   \
  "  m_height_ratio = z0 > 0.00001 ? z1 / z0 : 0.0;\n"                                                                 \
  "  vertex.z = z1;\n"                                                                                                 \
  "  int index = m_building_palette_index(m_colorIndex);\n"                                                            \
  "  m_vColor = m_uSubKeycolors[index];\n"                                                                             \
  "  highp vec3 n = m_normal;\n"                                                                                       \
  "  if (m_g_normalZ < 0.5) n.z = 0.0;\n"                                                                              \
  "  if (m_is3dView > 0) normal = mat3(m_g_normalRTS) * n;\n"                                                          \
  "  else normal = (camera_inverse_matrix * vec4(n, 0.0)).xyz;\n"                                                      \
  "  return index;\n"                                                                                                  \
  "}\n"

}  // namespace vitrel
