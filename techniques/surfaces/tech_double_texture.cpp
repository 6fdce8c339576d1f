#include "techniques/surfaces/tech_double_texture.h"

#include "render/system/render_state_presets.h"
#include "render/system/render_states.h"
#include "techniques/effect_glsl_dialect.h"
#include "techniques/models/tech_model.h"

namespace vitrel {

// clang-format off
namespace {

// Both textures of both techniques: trilinear, repeated.
constexpr int32_t kDtStageValue = 36;      // outTexcoord, outTexcoord2
constexpr int32_t kDtMaskStageValue = 28;  // v_texcoord of RENDERER_POLYGON_VERT

// --- TECH_DOUBLE_TEX_COMMON ----------------------------------------------------------------

#define DT_VERT_BODY                                                             \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "uniform highp vec2 g_bkTextureScale;\n"                                       \
  "VARYING highp vec2 outTexcoord;\n"                                            \
  "VARYING highp vec2 outTexcoord2;\n"                                           \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  outTexcoord = texcoord;\n"                                                  \
  "  outTexcoord2 = vec2(position.x * g_bkTextureScale.x, position.y * g_bkTextureScale.y);\n" \
  "}\n"

// c1 over c2: the background at the planar coordinate when the coordinate
// switch is at least 0.9, the factor g_gradientAlpha when the mix switch is
// at least 0.9 (else c1.a); always opaque.
#define DT_FRAG_BODY                                                             \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform sampler2D g_texSampler2;\n"                                           \
  "uniform float g_gradientAlpha;\n"                                             \
  "uniform float g_useExtraCoord;\n"                                             \
  "uniform float g_useExtraMixFactor;\n"                                         \
  "VARYING highp vec2 outTexcoord;\n"                                            \
  "VARYING highp vec2 outTexcoord2;\n"                                           \
  "void main() {\n"                                                              \
  "  vec4 c1 = texture2D(g_texSampler, outTexcoord);\n"                          \
  "  highp vec2 uv2 = mix(outTexcoord, outTexcoord2, step(0.9, g_useExtraCoord));\n" \
  "  vec4 c2 = texture2D(g_texSampler2, uv2);\n"                                 \
  "  float f = mix(c1.a, g_gradientAlpha, step(0.9, g_useExtraMixFactor));\n"    \
  "  FragColor = vec4(c1.rgb * f + c2.rgb * (1.0 - f), 1.0);\n"                  \
  "}\n"


// --- TECH_DOUBLE_TXT_MASK ------------------------------------------------------------------
// The fragment's offset from the disc centre is compared with the heading
// b = (cos a, -sin a), a = 90 - g_mask_param.x degrees (0 points along -v,
// 90 along +u): within half the opening g_mask_param.y the mask is 1, over
// the next g_mask_param.z degrees it eases from 1 to 0 (s^2 (3 - 2 s)),
// beyond it the fragment is discarded. The disc centre has no direction of
// its own and counts as the heading; the cosine is clamped to [-1, 1] so
// that rounding never takes acos out of its domain. Output: the highlight
// (premultiplied by its alpha, read at the clamped mapped coordinate) plus
// the base texel, with alpha base.a x mask x g_color.w.
#define DT_MASK_FRAG_BODY(to_radians, to_degrees)                                \
  "uniform sampler2D g_texSampler1;\n"                                           \
  "uniform sampler2D g_texSampler2;\n"                                           \
  "uniform vec4 g_rotate;\n"                                                     \
  "uniform vec4 g_mask_param;\n"                                                 \
  "uniform vec4 g_color;\n"                                                      \
  "uniform float g_alpha;\n"                                                     \
  "VARYING vec2 v_texcoord;\n"                                                   \
  "void main() {\n"                                                              \
  "  vec2 uv = v_texcoord - vec2(0.5);\n"                                        \
  "  float a = (90.0 - g_mask_param.x) * " to_radians ";\n"                      \
  "  vec2 b = vec2(cos(a), -sin(a));\n"                                          \
  "  float len = length(uv);\n"                                                  \
  "  vec2 dir = len > 0.0 ? uv / len : b;\n"                                     \
  "  float delta = abs(acos(clamp(dot(b, dir), -1.0, 1.0))) * " to_degrees ";\n" \
  "  float h = g_mask_param.y * 0.5;\n"                                          \
  "  float t = g_mask_param.z;\n"                                                \
  "  float mask = 1.0;\n"                                                        \
  "  if (delta > h) {\n"                                                         \
  "    if (t <= 0.0 || delta > h + t) discard;\n"                                \
  "    float s = clamp(1.0 - (delta - h) / t, 0.0, 1.0);\n"                      \
  "    mask = s * s * (3.0 - 2.0 * s);\n"                                        \
  "  }\n"                                                                        \
  "  vec2 r = clamp(vec2(g_rotate.x * uv.x + g_rotate.y * uv.y,\n"               \
  "                      g_rotate.z * uv.x + g_rotate.w * uv.y) + 0.5, 0.0, 1.0);\n" \
  "  vec4 base = texture2D(g_texSampler1, v_texcoord);\n"                        \
  "  vec4 hl = texture2D(g_texSampler2, r);\n"                                   \
  "  hl.rgb *= hl.a;\n"                                                          \
  "  vec4 c = hl + base;\n"                                                      \
  "  c.a = base.a * mask * g_color.w;\n"                                         \
  "  FragColor = c;\n"                                                           \
  "}\n"

const char kDtMaskFragText2[] = FX_FRAG2_HIGH DT_MASK_FRAG_BODY("(3.1415926 / 180.0)", "(180.0 / 3.1415926)");
const char kDtMaskFragText3[] =
    FX_FRAG3_HIGH DT_MASK_FRAG_BODY("0.01745329238474369049072265625", "57.29578399658203125");

constexpr auto kDtVertMembers = LayOutStd140({UniformMat4("g_mvpMatrix"), UniformVec2("g_bkTextureScale")});
constexpr auto kDtFragMembers = LayOutStd140({
    UniformFloat("g_gradientAlpha"), UniformFloat("g_useExtraCoord"), UniformFloat("g_useExtraMixFactor")
});
const GeneratedTextureSlot kDtTextures[] = {{"g_texSampler", 0}, {"g_texSampler2", 1}};
// g_alpha and the colour of g_color are laid out but not read.
constexpr auto kDtMaskMembers = LayOutStd140({
    UniformVec4("g_rotate"), UniformVec4("g_mask_param"), UniformVec4("g_color"), UniformFloat("g_alpha")
});
const GeneratedTextureSlot kDtMaskTextures[] = {{"g_texSampler1", 0}, {"g_texSampler2", 1}};

}  // namespace

constexpr GeneratedStageDesc kDoubleTexCommonVertStage = RENDERER_VERTEX_STAGE("DOUBLE_TEX_COMMON_VERT", kDtStageValue, kPositionTexcoordAttributes, kDtVertMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, DT_VERT_BODY));
constexpr GeneratedStageDesc kDoubleTexCommonFragStage = RENDERER_PIXEL_STAGE("DOUBLE_TEX_COMMON_FRAG", kDtStageValue, OwnTextures(kDtTextures), kDtFragMembers, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, DT_FRAG_BODY));
constexpr GeneratedStageDesc kDoubleTexMaskFragStage = RENDERER_PIXEL_STAGE("DOUBLE_TEX_MASK_FRAG", kDtMaskStageValue, OwnTextures(kDtMaskTextures), kDtMaskMembers, kDtMaskFragText2, kDtMaskFragText3);

const RendererTechniqueDesc kDoubleTexCommonTechnique =
    FX_TECHNIQUE("TECH_DOUBLE_TEX_COMMON", kDoubleTexCommonVertStage, kDoubleTexCommonFragStage, kSamplerPresetMipmapRepeat,
                 kBlendPresetAlpha);
const RendererTechniqueDesc kDoubleTxtMaskTechnique = FX_TECHNIQUE("TECH_DOUBLE_TXT_MASK", kModelPolygonVertStage, kDoubleTexMaskFragStage, kSamplerPresetMipmapRepeat, kBlendPresetAlpha);
// clang-format on

}  // namespace vitrel
