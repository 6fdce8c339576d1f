/*
 * Draws lane bands either cut to a moving distance window or shaded by a flowing factor, as one
 * uniform selects. The vertex stage passes texcoord and distance through; the pixel stage derives
 * the rest from them and g_param, whose components change meaning with the mode. The tables below
 * the GLSL must agree with its declarations.
 */
#include "techniques/lines/tech_lane_polyline_gradient.h"

#include "render/system/render_state_presets.h"
#include "render/system/render_states.h"
#include "techniques/effect_glsl_dialect.h"

namespace vitrel {

// clang-format off
namespace {

// Clamped along the band, so the window's ends do not bleed.
constexpr int32_t kLpStageValue = 28;

// Nothing is widened here. v_distance is interpolated, so the pixel stage can cut the band in the
// middle of a triangle.
#define LP_VERT_BODY                                                             \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                          \
  "ATTRIBUTE(2) highp float ptdistance;\n"                                       \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "VARYING highp float v_distance;\n"                                            \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  v_texcoord = texcoord;\n"                                                   \
  "  v_distance = ptdistance;\n"                                                 \
  "}\n"

#define LP_FRAG_BODY                                                             \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform vec4 g_blendColor;\n"                                                 \
  "uniform vec4 g_param;\n"                                                      \
  "uniform float g_guidPolygon;\n"                                               \
  "VARYING highp vec2 v_texcoord;\n"                                             \
  "VARYING highp float v_distance;\n"                                            \
  "void main() {\n"                                                              \
  "  float w = g_param.w;\n"                                                     \
  "  if (g_guidPolygon > 0.5) {\n"                                               \
  "    if (v_distance < g_param.x || v_distance > g_param.y) discard;\n"         \
  "    float v = 1.0 - clamp((v_distance - g_param.x) /\n"                       \
  "                          max(g_param.y - g_param.x, 0.001), 0.0, 1.0);\n"    \
  "    vec4 c = texture2D(g_texSampler, vec2(v_texcoord.x, v));\n"               \
  "    float k = w < 0.5 ? 2.0 * w : 2.0 * (1.0 - w);\n"                         \
  "    FragColor = vec4(mix(c.rgb, g_blendColor.rgb, clamp(k, 0.0, 1.0)),\n"     \
  "                     c.a * g_param.z);\n"                                     \
  "  } else {\n"                                                                 \
  "    vec4 c = texture2D(g_texSampler, v_texcoord);\n"                          \
  "    if (c.a < g_param.y) {\n"                                                 \
  "      FragColor = vec4(c.rgb, c.a * g_blendColor.w);\n"                       \
  "    } else {\n"                                                               \
  "      float t = v_distance / max(g_param.x, 0.001);\n"                        \
  "      float s = w < 0.5 ? clamp(4.0 * w - t, 0.0, 1.0)\n"                     \
  "                        : clamp(1.0 + t - 4.0 * (w - 0.5), 0.0, 1.0);\n"      \
  "      float k = g_param.y + s * (g_param.z - g_param.y);\n"                   \
  "      vec3 rgb = g_blendColor.z > 0.5 ? c.rgb * k : c.rgb;\n"                 \
  "      FragColor = vec4(rgb, k * c.a * g_blendColor.w);\n"                     \
  "    }\n"                                                                      \
  "  }\n"                                                                        \
  "}\n"


// The order must match the ATTRIBUTE indices 0, 1 and 2 in LP_VERT_BODY.
constexpr auto kLpAttributes = AttributesInOrder({
    kPositionRow, kTexcoordRow, AttributeFloat("ptdistance", kAttributeUsageTexcoord)
});
// Under std140 these sit at offsets 0, 16 and 32. The sampler cannot be a block member, so
// kLpTextures lists it.
constexpr auto kLpFragMembers = LayOutStd140({
    UniformVec4("g_blendColor"), UniformVec4("g_param"), UniformFloat("g_guidPolygon")
});
const GeneratedTextureSlot kLpTextures[] = {{"g_texSampler", 0}};

constexpr GeneratedStageDesc kLpVertStage = RENDERER_VERTEX_STAGE("LANEPOLYLINEGRADIENT_VERT", kLpStageValue, kLpAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, LP_VERT_BODY));
// g_param declares no precision and takes the default set ahead of the body; a 16-bit mediump
// would round a distance of 2049 to 2048.
constexpr GeneratedStageDesc kLpFragStage = RENDERER_PIXEL_STAGE("LANEPOLYLINEGRADIENT_FRAG", kLpStageValue, OwnTextures(kLpTextures), kLpFragMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, LP_FRAG_BODY));

}  // namespace

// Clamping matters where v reaches 0 and 1: a repeating sampler could filter in texels from the
// opposite edge.
const RendererTechniqueDesc kLanePolylineGradientTechnique = FX_TECHNIQUE("TECH_LANELINE_GRADIENT", kLpVertStage, kLpFragStage, kSamplerPresetMipmapClamp, kBlendPresetAlpha);
// clang-format on

}  // namespace vitrel
