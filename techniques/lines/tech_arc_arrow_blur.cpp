/*
 * Builds five ready-made techniques as constant data: GLSL text goes into stage records, and each
 * technique record pairs a vertex stage with a pixel stage. Every body is written once and joined
 * to an ES 2 and an ES 3 prelude, so it uses neutral words such as ATTRIBUTE, VARYING and
 * FragColor that the preludes have to define. The names in the attribute, uniform and texture
 * tables repeat those in the texts, so a rename has to be made in both places. The two arrow
 * techniques share one vertex stage and one fade function, and differ in the pixel stage's
 * outputs.
 */
#include "techniques/lines/tech_arc_arrow_blur.h"

#include "render/system/render_state_presets.h"
#include "techniques/effect_glsl_dialect.h"

namespace vitrel {

// clang-format off
namespace {

// Vertex-output records (clip position and point size, 4 bytes a varying
// component).
constexpr int32_t kAabStageValueArc = 28;       // vPosition
// 20 bytes of position and point size, 8 for the vec2 and 4 for the float make 32.
constexpr int32_t kAabStageValueArrow = 32;     // vTexCoord, var_gradient_dis
// Two scalar varyings add 8 bytes to the 20, the same total as one vec2.
constexpr int32_t kAabStageValueDistance = 28;  // vDistance, vAlpha
constexpr int32_t kAabStageValueScreen = 28;    // vTexCoord

// --- TECH_ARC_COLOR_GRADIENT -------------------------------------------------------------
// t = the unsigned angle from the start direction over g_angle; start to
// mid over the first half, mid to end over the second, extrapolated
// outside [0, 1]. The cosine is clamped to [-1, 1] so that rounding on the
// start ray never leaves acos' domain.

#define AAB_ARC_VERT_BODY                                                        \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec2 vPosition;\n"                                              \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  vPosition = position.xy;\n"                                                 \
  "}\n"
// The two halves meet without a step: t = 0.5 takes the second branch with s = 0 and gives pure
// g_color_mid. At t = 0.25 the colour is half start and half mid, at t = 0.75 half mid and half
// end. g_angle is in radians and must not be zero, as it divides the result of acos. That result
// lies between 0 and pi, so points mirrored about the start ray get the same colour.
#define AAB_ARC_FRAG_BODY                                                        \
  "uniform vec4 g_color_start;\n"                                                \
  "uniform vec4 g_color_mid;\n"                                                  \
  "uniform vec4 g_color_end;\n"                                                  \
  "uniform highp vec2 g_centerPos;\n"                                            \
  "uniform highp vec2 g_startPos;\n"                                             \
  "uniform highp float g_angle;\n"                                               \
  "VARYING highp vec2 vPosition;\n"                                              \
  "void main() {\n"                                                              \
  "  highp float c = dot(normalize(g_startPos - g_centerPos), normalize(vPosition - g_centerPos));\n" \
  "  highp float t = acos(clamp(c, -1.0, 1.0)) / g_angle;\n"                     \
  "  if (t < 0.5) {\n"                                                           \
  "    FragColor = g_color_start * (1.0 - 2.0 * t) + g_color_mid * (2.0 * t);\n" \
  "  } else {\n"                                                                 \
  "    highp float s = 2.0 * (t - 0.5);\n"                                       \
  "    FragColor = g_color_mid * (1.0 - s) + g_color_end * s;\n"                 \
  "  }\n"                                                                        \
  "}\n"

// --- TECH_ARROW_BORD_LINE and TECH_ARROW_BORD_LINE_BLOOM ---------------------------------
// The band widened along its offsets by g_widthParam.x; the half of the
// texture with u > 0.5 scrolls by g_vStep. Alpha is 1 - g_gradient.z
// before g_gradient.x, ramps to full alpha at g_gradient.y and stays there.
// The bloom variant's second output brightens the green-weighted colour of
// the scrolling half when g_gradient.w > 0.

#define AAB_ARROW_VERT_BODY                                                      \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec3 offset;\n"                                            \
  "ATTRIBUTE(2) highp vec2 texcoord;\n"                                          \
  "ATTRIBUTE(3) highp float gradient_dis;\n"                                     \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "uniform highp vec4 g_widthParam;\n"                                           \
  "uniform highp float g_vStep;\n"                                               \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "VARYING highp float var_gradient_dis;\n"                                      \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position + offset * g_widthParam.x, 1.0);\n" \
  "  vec2 uv = texcoord;\n"                                                      \
  "  if (uv.x > 0.5) uv.y = (uv.y - 0.4) * 1.666 + 0.5 + g_vStep;\n"             \
  "  vTexCoord = uv;\n"                                                          \
  "  var_gradient_dis = gradient_dis;\n"                                         \
  "}\n"
// Shared by both arrow pixel stages, so a change to the fade reaches the bloom variant too. With
// g_gradient = (10, 20, 0.8, 0), a distance of 5 or 10 gives f = 0.2, 15 gives 0.6, and 20 or more
// gives 1. The ramp divides by y - x, so g_gradient.y must be greater than g_gradient.x. Only
// alpha is faded here; the colour channels leave the function as sampled.
#define AAB_ARROW_FRAG_DECL                                                      \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform highp vec4 g_gradient;\n"                                             \
  "uniform float g_hdrExponent;\n"                                               \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "VARYING highp float var_gradient_dis;\n"                                      \
  "vec4 aab_arrow_color() {\n"                                                   \
  "  vec4 c = texture2D(g_texSampler, vTexCoord);\n"                             \
  "  highp float d = var_gradient_dis;\n"                                        \
  "  float f = 1.0;\n"                                                           \
  "  if (d >= g_gradient.x && d <= g_gradient.y) {\n"                            \
  "    f = ((d - g_gradient.x) / (g_gradient.y - g_gradient.x) - 1.0) * g_gradient.z + 1.0;\n" \
  "  } else if (d < g_gradient.x) {\n"                                           \
  "    f = 1.0 - g_gradient.z;\n"                                                \
  "  }\n"                                                                        \
  "  c.a *= f;\n"                                                                \
  "  return c;\n"                                                                \
  "}\n"
// The exponent multiplies all four channels, so it scales the faded alpha as well as the colour.
#define AAB_ARROW_FRAG_BODY                                                      \
  AAB_ARROW_FRAG_DECL                                                            \
  "void main() {\n"                                                              \
  "  FragColor = aab_arrow_color() * g_hdrExponent;\n"                           \
  "}\n"
// The brightening factor is linear in green: 0.25 gives 0, 0.6 gives 0.5 and 0.95 gives 1, and
// 0.75 then scales it, so green 0.6 ends at 0.375 of the colour before the exponent. The test uses
// u > 0.5, the same limit as the scroll in the vertex stage, so the two have to change together.
// The else branch writes zero because an output left unwritten has an undefined value.
#define AAB_ARROW_BLOOM_FRAG_BODY                                                \
  AAB_ARROW_FRAG_DECL                                                            \
  "void main() {\n"                                                              \
  "  vec4 c = aab_arrow_color();\n"                                              \
  "  FragColor = c * g_hdrExponent;\n"                                           \
  "  if (vTexCoord.x > 0.5 && g_gradient.w > 0.0) {\n"                           \
  "    BrightColor = c * ((c.g - 0.6) / 0.35 * 0.5 + 0.5) * 0.75 * g_hdrExponent;\n" \
  "  } else {\n"                                                                 \
  "    BrightColor = vec4(0.0);\n"                                               \
  "  }\n"                                                                        \
  "}\n"

// --- TECH_ARROWLINE_3D_DISTANCE ------------------------------------------------------------
// g_color, with alpha g_widthParam.z before the split distance
// g_widthParam.y (the distance in thousandths).

#define AAB_DISTANCE_VERT_BODY                                                   \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec3 normal;\n"                                            \
  "ATTRIBUTE(2) highp float ptdistance;\n"                                       \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "uniform highp vec4 g_widthParam;\n"                                           \
  "VARYING highp float vDistance;\n"                                             \
  "VARYING mediump float vAlpha;\n"                                              \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position + normal * g_widthParam.x, 1.0);\n" \
  "  vDistance = (ptdistance - g_widthParam.y) * 0.001;\n"                       \
  "  vAlpha = g_widthParam.z;\n"                                                 \
  "}\n"
// The choice is made for each pixel from the interpolated distance, so the split can fall inside a
// triangle and needs no vertex there. With g_widthParam.y = 2000, a point at 1500 gives -0.5 and
// takes vAlpha, while one at exactly 2000 gives 0 and takes g_color.a. Only the sign matters here,
// so the factor of 0.001 doesn't move the split.
#define AAB_DISTANCE_FRAG_BODY                                                   \
  "uniform vec4 g_color;\n"                                                      \
  "VARYING highp float vDistance;\n"                                             \
  "VARYING float vAlpha;\n"                                                      \
  "void main() {\n"                                                              \
  "  FragColor = vec4(g_color.rgb, vDistance < 0.0 ? vAlpha : g_color.a);\n"     \
  "}\n"

// --- RENDERER_SCREEN_TEXTURE_VERT and TECH_BLUR ---------------------------------------------
// Nine taps along x (horizontal > 0) or y, i x factorOffset texels apart,
// weights summing to 1; alpha 1.

#define AAB_BLUR_FRAG_BODY                                                       \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform float horizontal;\n"                                                  \
  "uniform float factor;\n"                                                      \
  "uniform highp float factorOffset;\n"                                          \
  "uniform highp vec2 uTextureSize;\n"                                           \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "vec3 aab_taps(highp vec2 d) {\n"                                              \
  "  return (texture2D(g_texSampler, vTexCoord + d) + texture2D(g_texSampler, vTexCoord - d)).rgb;\n" \
  "}\n"                                                                          \
  "void main() {\n"                                                              \
  "  highp vec2 texel = (1.0 / uTextureSize) * factorOffset;\n"                  \
  "  highp vec2 axis = horizontal > 0.0 ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);\n" \
  "  vec3 result = texture2D(g_texSampler, vTexCoord).rgb * 0.2270270270;\n"     \
  "  result += aab_taps(axis) * 0.1945945946;\n"                                 \
  "  result += aab_taps(axis * 2.0) * 0.1216216216;\n"                           \
  "  result += aab_taps(axis * 3.0) * 0.0540540541;\n"                           \
  "  result += aab_taps(axis * 4.0) * 0.0162162162;\n"                           \
  "  FragColor = vec4(result * factor, 1.0);\n"                                  \
  "}\n"

// --- stage tables -----------------------------------------------------------------
// The stages' own blocks, attribute layouts and texture slots, then one
// record per stage with its texts.
constexpr auto kAabArcFragMembers = LayOutStd140({
    UniformVec4("g_color_start"), UniformVec4("g_color_mid"), UniformVec4("g_color_end"), UniformVec2("g_centerPos"),
    UniformVec2("g_startPos"), UniformFloat("g_angle")
});
// The rows follow the ATTRIBUTE numbers 0 to 3 of the arrow vertex text: position, offset,
// texcoord, gradient_dis. A new attribute needs its row at the place its number gives it.
constexpr auto kAabArrowAttributes = AttributesInOrder({
    kPositionRow, AttributeVec3("offset", kAttributeUsageTexcoord), kTexcoordRow,
    AttributeFloat("gradient_dis", kAttributeUsageTexcoord)
});
// Under std140 the matrix takes bytes 0 to 63, g_widthParam starts at 64 and g_vStep at 80.
constexpr auto kAabArrowVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformVec4("g_widthParam"), UniformFloat("g_vStep")
});
// Serves both arrow pixel stages, since their uniforms come from the same shared declarations.
constexpr auto kAabArrowFragMembers = LayOutStd140({UniformVec4("g_gradient"), UniformFloat("g_hdrExponent")});
// ptdistance is in the same unit as g_widthParam.y, because the vertex stage subtracts one from
// the other.
constexpr auto kAabDistanceAttributes = AttributesInOrder({
    kPositionRow, kNormalRow, AttributeFloat("ptdistance", kAttributeUsageTexcoord)
});
// One vec4 carries three settings for this stage: x is the widening, y the split distance and z
// the alpha before the split.
constexpr auto kAabDistanceVertMembers = LayOutStd140({UniformMat4("g_mvpMatrix"), UniformVec4("g_widthParam")});
// std140 aligns a vec2 to 8 bytes, so the three floats sit at 0, 4 and 8 and uTextureSize starts
// at 16, not 12. In the shader, a 200 by 100 texture with factorOffset 1 and horizontal 1 gives a
// step of (0.005, 0), and the farthest taps lie 0.02 to either side. The centre weight 0.227 plus
// twice the other four, 0.773, makes 1, so a factor of 1 keeps the brightness and any other value
// scales it.
constexpr auto kAabBlurMembers = LayOutStd140({
    UniformFloat("horizontal"), UniformFloat("factor"), UniformFloat("factorOffset"), UniformVec2("uTextureSize")
});
// One table serves the arrow and blur pixel stages, as each samples a single texture under this
// name.
const GeneratedTextureSlot kAabTexSlots[] = {{"g_texSampler", 0}};

// Both stages of a pair carry the same stage value, which has to follow the varyings: adding one
// to a vertex text means raising the constant for both. The bloom stage takes the MRT preludes
// because its text writes BrightColor besides FragColor. The arc, distance and blur pixel stages
// take the HIGH preludes, while the arrow stages use the plain or MRT ones and mark their
// coordinates and distances highp themselves.
RENDERER_VERTEX_STAGE_ROW(kAabArcVert, "ARC_GRADIENT_COLOR_VERT", kAabStageValueArc, kUntypedPositionAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, AAB_ARC_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kAabArcFrag, "ARC_GRADIENT_COLOR_FRAG", kAabStageValueArc, kGeneratedNoTextures, kAabArcFragMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, AAB_ARC_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kAabArrowVert, "ARROWBORDLINE_VERT", kAabStageValueArrow, kAabArrowAttributes, kAabArrowVertMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, AAB_ARROW_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kAabArrowFrag, "ARROWBORDLINE_FRAG", kAabStageValueArrow, OwnTextures(kAabTexSlots), kAabArrowFragMembers, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, AAB_ARROW_FRAG_BODY))
RENDERER_PIXEL_STAGE_ROW(kAabArrowBloomFrag, "ARROWBORDLINE_BLOOM_FRAG", kAabStageValueArrow, OwnTextures(kAabTexSlots), kAabArrowFragMembers, STAGE_TEXTS(FX_FRAG2_MRT, FX_FRAG3_MRT, AAB_ARROW_BLOOM_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kAabDistanceVert, "ARROWLINE3DDISTANCE_VERT", kAabStageValueDistance, kAabDistanceAttributes, kAabDistanceVertMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, AAB_DISTANCE_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kAabDistanceFrag, "ARROWLINE3DDISTANCE_FRAG", kAabStageValueDistance, kGeneratedNoTextures, kColorParams, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, AAB_DISTANCE_FRAG_BODY))
RENDERER_PIXEL_STAGE_ROW(kAabBlurFrag, "BLUR_FRAG", kAabStageValueScreen, OwnTextures(kAabTexSlots), kAabBlurMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, AAB_BLUR_FRAG_BODY))

}  // namespace

// Kept outside the unnamed namespace because other code shares it. A constexpr object has internal
// linkage by default, and the extern declaration in the included header is what makes this one
// visible elsewhere. It has no uniforms, as its positions are already in clip space.
constexpr GeneratedStageDesc kScreenTextureVertStage = RENDERER_VERTEX_STAGE("SCREEN_TEXTURE_VERT", kAabStageValueScreen, kPositionTexcoordAttributes, kGeneratedNoParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, FX_SCREEN_TEXCOORD_VERT_BODY));

// No sampler preset, since the arc's colour comes from uniforms and position alone.
const RendererTechniqueDesc kArcColorGradientTechnique = FX_TECHNIQUE("TECH_ARC_COLOR_GRADIENT", kAabArcVert, kAabArcFrag, -1, kBlendPresetAlpha);
// The scrolled v leaves [0, 1]: v = 1 becomes about 1.5 before g_vStep is added, so the band
// depends on a sampler that repeats. The fade works through alpha and so needs the blend preset.
const RendererTechniqueDesc kArrowBordLineTechnique = FX_TECHNIQUE("TECH_ARROW_BORD_LINE", kAabArrowVert, kAabArrowFrag, kSamplerPresetMipmapRepeat, kBlendPresetAlpha);
const RendererTechniqueDesc kArrowBordLineBloomTechnique = FX_TECHNIQUE(
    "TECH_ARROW_BORD_LINE_BLOOM", kAabArrowVert, kAabArrowBloomFrag, kSamplerPresetMipmapRepeat, kBlendPresetAlpha);
// Neither a sampler nor a blend preset is set, although the pixel stage writes an alpha that
// changes at the split.
const RendererTechniqueDesc kArrowLine3DDistanceTechnique = FX_TECHNIQUE("TECH_ARROWLINE_3D_DISTANCE", kAabDistanceVert, kAabDistanceFrag, -1, -1);
// One draw blurs one axis, so a full blur takes two, the second reading the first one's result
// with horizontal switched. Each writes alpha 1 and needs no blending.
const RendererTechniqueDesc kBlurTechnique = FX_TECHNIQUE("TECH_BLUR", kScreenTextureVertStage, kAabBlurFrag, kSamplerPresetMipmapRepeat, -1);
// clang-format on

}  // namespace vitrel
