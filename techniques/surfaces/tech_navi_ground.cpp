/*
 * Computes six navigation and ground effects per pixel from distance, angle or height, with two
 * textures at most. The vertex bodies hand on a position or height, and the fragment bodies turn
 * it into falloffs, so radii and heights in the uniforms have to be given in the space of the
 * value passed on. Each body is a string macro; the stage rows wrap it for GLSL levels 2 and 3 and
 * tie it to a record size, attributes, a uniform layout and texture slots. The technique records
 * then join a vertex row to its pixel row with sampler and blend presets. Text and tables repeat
 * the same names, so a renamed uniform or sampler has to change in both.
 */
#include "techniques/surfaces/tech_navi_ground.h"

#include "render/system/render_state_presets.h"
#include "techniques/effect_glsl_dialect.h"

namespace vitrel {

// clang-format off
namespace {

// Vertex-output records (clip position and point size, 4 bytes a varying
// component).
constexpr int32_t kNgStageValueModel = 32;      // modelPos or vPosition
// The sum is 16 for the clip position, 4 for the point size, then 12, 8 and 16 for the three
// varyings: 56. Both plate rows pass this value, so a varying added to the plate's text has to be
// counted here as well.
constexpr int32_t kNgStageValuePlate = 56;      // worldPosition, vTexCoord, clipPosition
// The plate's sum without the 16 bytes of clipPosition: 16 + 4 + 12 + 8 = 40. It holds as long as
// the satellite row leaves both clip arguments of NG_GROUND_VERT_BODY empty.
constexpr int32_t kNgStageValueSatellite = 40;  // worldPosition, vTexCoord
// 16 + 4 + 8 + 4 = 32. The size equals that of the model record, but the varyings differ, so a
// change to one does not carry over to the other.
constexpr int32_t kNgStageValueWall = 32;       // outTexcoord, outHight

// --- vertex stages -------------------------------------------------------------------------------
// Clip position g_mvpMatrix x (position, 1); the model position passed on.

#define NG_MODEL_VERT_BODY(extra_uniform, out_name)                              \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n" extra_uniform                              \
  "VARYING highp vec3 " out_name ";\n"                                           \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  " out_name " = position;\n"                                                 \
  "}\n"
// Goes in as the extra_uniform argument of NG_MODEL_VERT_BODY, where adjacent literals join into
// one text; it therefore has to be a whole declaration ending in a newline. The shield row passes
// it to match kNgMvpModelMembers, while the explore and pedestal rows pass an empty string with
// kMvpMatrixParams.
#define NG_MODEL_MATRIX "uniform highp mat4 g_modelMatrix;\n"

// worldPosition is the vertex position as stored, with no model matrix applied, so
// g_centerAndRadius.xyz has to be in the space of the vertex buffer for the radial fade to be
// centred. The two arguments belong together: clip_set without clip_out would write an undeclared
// name, and clip_out without clip_set would leave the varying unwritten.
#define NG_GROUND_VERT_BODY(clip_out, clip_set)                                  \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec3 worldPosition;\n"                                          \
  "VARYING highp vec2 vTexCoord;\n" clip_out                                     \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  worldPosition = position;\n"                                                \
  "  vTexCoord = texcoord;\n" clip_set                                           \
  "}\n"
// The clip position is passed undivided, and the plate's fragment body divides y by w for each
// pixel. Dividing in the vertex stage instead would bend the result across a triangle seen in
// perspective, because varyings are interpolated with perspective correction.
#define NG_CLIP_OUT "VARYING highp vec4 clipPosition;\n"
// Reads gl_Position back, so it has to come after the assignment to it; NG_GROUND_VERT_BODY places
// it last in main().
#define NG_CLIP_SET "  clipPosition = gl_Position;\n"

// Two heights leave this stage in two spaces. outTexcoord.y is the model's own z and places the
// texture, while outHight is z after g_modelMatrix and decides what is hidden. With a model matrix
// that lifts by 100, a vertex at z = 20 gives outTexcoord.y = 20 and outHight = 120. The constant
// 0.5 samples the middle column of the texture, so the wall needs no texture coordinate attribute.
#define NG_WALL_VERT_BODY                                                        \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "uniform highp mat4 g_modelMatrix;\n"                                          \
  "VARYING highp vec2 outTexcoord;\n"                                            \
  "VARYING highp float outHight;\n"                                              \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  outTexcoord = vec2(0.5, position.z);\n"                                     \
  "  outHight = (g_modelMatrix * vec4(position, 1.0)).z;\n"                      \
  "}\n"

// --- TECH_NAVI_EXPLORE -------------------------------------------------------------------------
// Drawn between the noisy inner edge and g_ringRadius (inclusive); the
// brightness rises to g_middleRadius, drops to 0.45 within 0.05 and falls
// to 0 at the rim. g_waveAmp is not read.

#define NG_EXPLORE_FRAG_BODY                                                     \
  "uniform sampler2D g_noiseTex;\n"                                              \
  "uniform float g_ringRadius;\n"                                                \
  "uniform float g_innerRadius;\n"                                               \
  "uniform float g_middleRadius;\n"                                              \
  "uniform float g_animationAlpha;\n"                                            \
  "uniform float g_wavePeriod;\n"                                                \
  "uniform float g_waveAmp;\n"                                                   \
  "uniform float g_waveRatio;\n"                                                 \
  "uniform float g_time;\n"                                                      \
  "uniform vec4 g_highLightColor;\n"                                             \
  "uniform vec4 g_baseColor;\n"                                                  \
  "VARYING vec3 modelPos;\n" FX_GLSL_TONE_MAP                                    \
  "void main() {\n"                                                              \
  "  vec3 p = modelPos;\n"                                                       \
  "  vec2 uv = (p.xy / g_ringRadius + 1.0) / 2.0;\n"                             \
  "  float noise = 2.0 * texture2D(g_noiseTex, uv + vec2(g_time * 0.0001)).r - 1.0;\n" \
  "  float r = g_innerRadius + (sin(atan(p.y, p.x) * g_wavePeriod + noise) * 3.5 + noise * 5.0) * g_waveRatio;\n" \
  "  float d = length(p);\n"                                                     \
  "  if (d < r || d > g_ringRadius) discard;\n"                                  \
  "  float b;\n"                                                                 \
  "  if (d < g_middleRadius) {\n"                                                \
  "    b = (d - r) / (g_middleRadius - r);\n"                                    \
  "  } else if (d - g_middleRadius < 0.05) {\n"                                  \
  "    b = 1.0 - 0.55 * clamp((d - g_middleRadius) / 0.05, 0.0, 1.0);\n"         \
  "  } else {\n"                                                                 \
  "    b = 0.45 * (1.0 - (d - g_middleRadius) / (g_ringRadius - g_middleRadius));\n" \
  "  }\n"                                                                        \
  "  vec4 light = g_highLightColor * g_animationAlpha * b;\n"                    \
  "  FragColor = vec4(fx_tone_map(light.rgb + g_baseColor.rgb), light.a);\n"     \
  "}\n"

// --- TECH_NAVI_SHIELD --------------------------------------------------------------------------
// The half dome towards g_camerDir less a cap around it; below the cut-off
// height transparent black is written (not discarded, so depth is). Alpha
// bands of the angle ratio, a height gradient, waves and a streaming mask.
// The cosines are clamped to [-1, 1], and the last band's falling line is
// kept at 0 or above before its power.

#define NG_SHIELD_FRAG_BODY                                                      \
  "uniform sampler2D g_waveTex;\n"                                               \
  "uniform sampler2D g_streamTex;\n"                                             \
  "uniform float g_time;\n"                                                      \
  "uniform float g_innerWidth;\n"                                                \
  "uniform float g_animationAlpha;\n"                                            \
  "uniform vec4 g_mainColor;\n"                                                  \
  "uniform vec4 g_highLightColor;\n"                                             \
  "uniform vec4 g_camerDir;\n"                                                   \
  "uniform float g_height;\n"                                                    \
  "uniform float g_upperHeight;\n"                                               \
  "uniform float g_underHeight;\n"                                               \
  "VARYING vec3 modelPos;\n" FX_GLSL_TONE_MAP                                    \
  "void main() {\n"                                                              \
  "  const float pi = 3.1415926;\n"                                              \
  "  vec3 p = modelPos;\n"                                                       \
  "  if (p.z + g_height < 0.0) {\n"                                              \
  "    FragColor = vec4(0.0);\n"                                                 \
  "    return;\n"                                                                \
  "  }\n"                                                                        \
  "  vec3 n = normalize(p);\n"                                                   \
  "  float theta = acos(clamp(dot(normalize(g_camerDir.xyz), n), -1.0, 1.0));\n" \
  "  if (theta < g_innerWidth * pi / 2.0 || theta > pi / 2.0) discard;\n"        \
  "  float ratio = (pi / 2.0 - theta) / ((1.0 - g_innerWidth) * pi / 2.0);\n"    \
  "  float h = abs(p.z);\n"                                                      \
  "  float bottom = g_underHeight;\n"                                            \
  "  float middle = g_underHeight + g_upperHeight;\n"                            \
  "  float gh;\n"                                                                \
  "  if (h < bottom) {\n"                                                        \
  "    gh = 1.0;\n"                                                              \
  "  } else if (h < middle) {\n"                                                 \
  "    gh = 1.0 - 0.7 * pow((h - bottom) / (middle - bottom), 1.2);\n"           \
  "  } else {\n"                                                                 \
  "    gh = 0.3 * (1.0 - (h - middle) / (1.0 - middle));\n"                      \
  "  }\n"                                                                        \
  "  vec2 uv = vec2(0.5 + atan(n.y, n.x) / (2.0 * pi), asin(clamp(n.z, -1.0, 1.0)) / (pi / 2.0));\n" \
  "  float wave = texture2D(g_waveTex, uv).r;\n"                                 \
  "  float a;\n"                                                                 \
  "  float vr = 1.0;\n"                                                          \
  "  if (ratio < 0.3) {\n"                                                       \
  "    a = 0.4 * ratio / 0.3;\n"                                                 \
  "  } else if (ratio - 0.3 < 0.06) {\n"                                         \
  "    a = 0.40 + 0.18 * clamp((ratio - 0.3) / 0.06, 0.0, 1.0);\n"               \
  "  } else if (ratio < 0.45) {\n"                                               \
  "    a = 0.58;\n"                                                              \
  "  } else if (ratio - 0.45 < 0.06) {\n"                                        \
  "    a = 0.58 + 0.42 * clamp((ratio - 0.45) / 0.06, 0.0, 1.0);\n"              \
  "  } else {\n"                                                                 \
  "    a = 1.0;\n"                                                               \
  "    float hv = 1.0 - 0.7 * (p.z + g_height) / (1.0 + g_height);\n"            \
  "    vr = hv * (1.0 - (ratio - 0.66) / 0.34);\n"                               \
  "    vr = (0.9 + 0.1 * wave) * pow(max(vr, 0.0), 1.8);\n"                      \
  "  }\n"                                                                        \
  "  float mask = texture2D(g_streamTex, uv + vec2(0.0, g_time * 0.0003)).r;\n"  \
  "  vec4 light = mix(g_mainColor, g_highLightColor, mask) * gh * g_animationAlpha * vr * a;\n" \
  "  FragColor = vec4(fx_tone_map(light.rgb + vec3(51.0, 125.0, 241.0) / 255.0), light.a);\n" \
  "}\n"

// --- TECH_PEDESTAL -----------------------------------------------------------------------------
// Down, medium and top colours over the heights above the base
// (g_brighnessTopBottomFade.w), each blend raised to its power; brightness;
// a cubic contact shadow over g_topMediumBottomShadowHeight.w; alpha of the
// top colour.

#define NG_PEDESTAL_FRAG_BODY                                                    \
  "uniform vec4 g_colorTop;\n"                                                   \
  "uniform vec4 g_colorMedium;\n"                                                \
  "uniform vec4 g_colorDown;\n"                                                  \
  "uniform vec4 g_brighnessTopBottomFade;\n"                                     \
  "uniform vec4 g_topMediumBottomShadowHeight;\n"                                \
  "VARYING vec3 vPosition;\n"                                                    \
  "void main() {\n"                                                              \
  "  float z = vPosition.z;\n"                                                   \
  "  float base = g_brighnessTopBottomFade.w;\n"                                 \
  "  float top = base + g_topMediumBottomShadowHeight.x;\n"                      \
  "  float medium = base + g_topMediumBottomShadowHeight.y;\n"                   \
  "  float bottom = base + g_topMediumBottomShadowHeight.z;\n"                   \
  "  vec4 c = mix(g_colorMedium, g_colorTop,\n"                                  \
  "               pow(clamp((z - medium) / (top - medium), 0.0, 1.0), g_brighnessTopBottomFade.y));\n" \
  "  c = mix(g_colorDown, c, pow(clamp((z - bottom) / (medium - bottom), 0.0, 1.0), g_brighnessTopBottomFade.z));\n" \
  "  vec3 rgb = c.rgb * g_brighnessTopBottomFade.x;\n"                           \
  "  float s = clamp((z - base) / g_topMediumBottomShadowHeight.w, 0.0, 1.0);\n" \
  "  FragColor = vec4(rgb * s * s * s, g_colorTop.a);\n"                         \
  "}\n"

// --- TECH_PLATE_GROUND and TECH_SATELLITE ---------------------------------------------------------
// Radial fade: 1 up to the inner radius, smoothstep down to 0 at the outer,
// raised to g_inner_outer_alphaIntensity.z. The span inner - outer is kept
// at least 1e-6 from zero with its sign, and a zero span counts as an inner
// radius just below the outer one: a hard edge at the radius, never an
// undefined pixel.

#define NG_RADIAL_FADE                                                           \
  "uniform vec4 g_color;\n"                                                      \
  "uniform vec4 g_centerAndRadius;\n"                                            \
  "uniform vec4 g_inner_outer_alphaIntensity;\n"                                 \
  "VARYING vec3 worldPosition;\n"                                                \
  "VARYING vec2 vTexCoord;\n"                                                    \
  "float ng_radial_fade() {\n"                                                   \
  "  float r = length(worldPosition - g_centerAndRadius.xyz);\n"                 \
  "  float outer = g_inner_outer_alphaIntensity.y;\n"                            \
  "  float span = g_inner_outer_alphaIntensity.x - outer;\n"                     \
  "  span = span > 0.0 ? max(span, 1e-6) : min(span, -1e-6);\n"                  \
  "  float t = clamp((r - outer) / span, 0.0, 1.0);\n"                           \
  "  return pow(t * t * (3.0 - 2.0 * t), g_inner_outer_alphaIntensity.z);\n"     \
  "}\n"
#define NG_PLATE_FRAG_BODY                                                       \
  NG_RADIAL_FADE                                                                 \
  "uniform vec4 g_topbottomLumiance;\n"                                          \
  "VARYING vec4 clipPosition;\n"                                                 \
  "void main() {\n"                                                              \
  "  float ndc_y = clipPosition.y / clipPosition.w;\n"                           \
  "  float luminance = mix(g_topbottomLumiance.y, g_topbottomLumiance.x, ndc_y * 0.5 + 0.5);\n" \
  "  FragColor = vec4(g_color.rgb * luminance, ng_radial_fade() * g_color.a);\n" \
  "}\n"
// The image's own alpha is dropped, so transparency comes from the fade and g_color.a alone. For
// an inner radius of 80 and an outer of 100, a pixel at 90 has span -20 and t = 0.5; the
// smoothstep gives 0.5, and an exponent of 2 makes it 0.25. An inner radius larger than the outer
// turns the fade round, to 0 at the centre and 1 outside. The exponent has to be above 0, since
// GLSL leaves pow(0, y) undefined for y <= 0, and t is 0 at the rim.
#define NG_SATELLITE_FRAG_BODY                                                   \
  NG_RADIAL_FADE                                                                 \
  "uniform sampler2D g_texSampler;\n"                                            \
  "void main() {\n"                                                              \
  "  FragColor = vec4(texture2D(g_texSampler, vTexCoord).rgb * g_color.rgb, ng_radial_fade() * g_color.a);\n" \
  "}\n"

// --- TECH_PROHIBITION_POLYGON_HEIGHT_LIMITED -----------------------------------------------------
// The wall texture down from the volume height (g_parameters.z), alpha
// times g_parameters.x, and 0 below the minimum height g_parameters.y less
// 0.01 (drawn, not discarded).

#define NG_WALL_FRAG_BODY                                                        \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform vec4 g_parameters;\n"                                                 \
  "VARYING vec2 outTexcoord;\n"                                                  \
  "VARYING float outHight;\n"                                                    \
  "void main() {\n"                                                              \
  "  vec4 c = texture2D(g_texSampler, vec2(outTexcoord.x, 1.0 - outTexcoord.y / g_parameters.z));\n" \
  "  float k = outHight >= g_parameters.y - 0.01 ? 1.0 : 0.0;\n"                 \
  "  FragColor = vec4(c.rgb, c.a * g_parameters.x * k);\n"                       \
  "}\n"

// Under std140 the matrices sit at bytes 0 and 64. The shield and the wall vertex stages share
// this table, and both texts declare the two matrices in this order.
constexpr auto kNgMvpModelMembers = LayOutStd140({UniformMat4("g_mvpMatrix"), UniformMat4("g_modelMatrix")});
// The eight floats fill bytes 0 to 31, so the first vec4 starts at 32 without padding; one more
// float would push both colours back by 16. For a noisy edge r = 5, g_middleRadius = 8 and
// g_ringRadius = 10, the brightness b is 0.5 at d = 6.5, drops from 1.0 to 0.45 between 8 and
// 8.05, and is 0.225 at d = 9. Neither division can meet a zero: the first branch is reached only
// when r <= d < g_middleRadius, the last only when d lies beyond g_middleRadius and within
// g_ringRadius.
constexpr auto kNgExploreMembers = LayOutStd140({
    UniformFloat("g_ringRadius"), UniformFloat("g_innerRadius"), UniformFloat("g_middleRadius"),
    UniformFloat("g_animationAlpha"), UniformFloat("g_wavePeriod"), UniformFloat("g_waveAmp"),
    UniformFloat("g_waveRatio"), UniformFloat("g_time"), UniformVec4("g_highLightColor"), UniformVec4("g_baseColor")
});
constexpr auto kNgShieldMembers = LayOutStd140({
    UniformFloat("g_time"), UniformFloat("g_innerWidth"), UniformFloat("g_animationAlpha"),
    UniformVec4("g_mainColor"), UniformVec4("g_highLightColor"), UniformVec4("g_camerDir"), UniformFloat("g_height"),
    UniformFloat("g_upperHeight"), UniformFloat("g_underHeight")
});
// g_topMediumBottomShadowHeight holds offsets above the base, not absolute heights. With base 10
// and offsets 6, 4, 1 the top, medium and bottom lie at 16, 14 and 11. At z = 12.5 the upper blend
// is clamped to 0, and the lower is (12.5 - 11) / 3 = 0.5, an even mix of down and medium for an
// exponent of 1. A shadow height of 5 gives s = 0.5 and darkens the colour to 0.125. The three
// heights have to differ and the shadow height must not be 0, since each serves in a divisor.
constexpr auto kNgPedestalMembers = LayOutStd140({
    UniformVec4("g_colorTop"), UniformVec4("g_colorMedium"), UniformVec4("g_colorDown"),
    UniformVec4("g_brighnessTopBottomFade"), UniformVec4("g_topMediumBottomShadowHeight")
});
// The satellite has the first three members.
constexpr auto kNgPlateMembers = LayOutStd140({
    UniformVec4("g_color"), UniformVec4("g_centerAndRadius"), UniformVec4("g_inner_outer_alphaIntensity"),
    UniformVec4("g_topbottomLumiance")
});
// g_parameters.z is a divisor and must not be 0. With a volume height of 50 the texture row is 1
// at the wall's foot, 0.5 at 25 and 0 at 50. For a minimum height of 30, a pixel at 29.995 is
// still shown and one at 29.98 gets alpha 0; the tolerance of 0.01 keeps an edge lying exactly on
// the limit from flickering through interpolation error.
constexpr auto kNgWallMembers = LayOutStd140({UniformVec4("g_parameters")});
// The ring reads only the red channel, stretched from 0..1 to -1..1. Its coordinates span the
// texture once across the ring's diameter: for g_ringRadius = 10, x = -10 gives 0 and x = 10 gives
// 1, before the time shift is added.
const GeneratedTextureSlot kNgNoiseSlots[] = {{"g_noiseTex", 0}};
// The shield's text samples g_waveTex and g_streamTex, which are paired with 1 and 2 here. Both
// use the same coordinates: u is the angle around the z axis mapped to 0..1, and v is the
// elevation, 0 at the equator and 1 at the top. The streaming mask alone moves, along v, and picks
// between g_mainColor at 0 and g_highLightColor at 1.
const GeneratedTextureSlot kNgShieldSlots[] = {{"g_noiseTex", 0}, {"g_waveTex", 1}, {"g_streamTex", 2}};
// Shared by the satellite and the wall, so a new sampler name has to be changed in both fragment
// bodies.
const GeneratedTextureSlot kNgTexSlots[] = {{"g_texSampler", 0}};

// Both rows of a pair have to agree on the record size and on the varying name: the explore and
// shield vertex rows ask NG_MODEL_VERT_BODY for modelPos, the pedestal for vPosition, as their
// fragment bodies declare it. The uniform table of a row has to list what its body declares; that
// is why the satellite cuts the plate's table to three members, leaving out g_topbottomLumiance.
RENDERER_VERTEX_STAGE_ROW(kNgExploreVert, "NAVI_EXPLORE_VERT", kNgStageValueModel, kUntypedPositionAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, NG_MODEL_VERT_BODY("", "modelPos")))
RENDERER_PIXEL_STAGE_ROW(kNgExploreFrag, "NAVI_EXPLORE_FRAG", kNgStageValueModel, OwnTextures(kNgNoiseSlots), kNgExploreMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, NG_EXPLORE_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kNgShieldVert, "NAVI_SHIELD_VERT", kNgStageValueModel, kUntypedPositionAttributes, kNgMvpModelMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, NG_MODEL_VERT_BODY(NG_MODEL_MATRIX, "modelPos")))
RENDERER_PIXEL_STAGE_ROW(kNgShieldFrag, "NAVI_SHIELD_FRAG", kNgStageValueModel, OwnTextures(kNgShieldSlots), kNgShieldMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, NG_SHIELD_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kNgPedestalVert, "PEDESTAL_VERT", kNgStageValueModel, kUntypedPositionAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, NG_MODEL_VERT_BODY("", "vPosition")))
RENDERER_PIXEL_STAGE_ROW(kNgPedestalFrag, "PEDESTAL_FRAG", kNgStageValueModel, kGeneratedNoTextures, kNgPedestalMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, NG_PEDESTAL_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kNgPlateVert, "PLATE_GROUND_VERT", kNgStageValuePlate, kUntypedPositionTexcoordAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, NG_GROUND_VERT_BODY(NG_CLIP_OUT, NG_CLIP_SET)))
RENDERER_PIXEL_STAGE_ROW(kNgPlateFrag, "PLATE_GROUND_FRAG", kNgStageValuePlate, kGeneratedNoTextures, kNgPlateMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, NG_PLATE_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kNgSatelliteVert, "SATELLITE_VERT", kNgStageValueSatellite, kUntypedPositionTexcoordAttributes, kMvpMatrixParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, NG_GROUND_VERT_BODY("", "")))
RENDERER_PIXEL_STAGE_ROW(kNgSatelliteFrag, "SATELLITE_FRAG", kNgStageValueSatellite, OwnTextures(kNgTexSlots), (kNgPlateMembers.First(3)), STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, NG_SATELLITE_FRAG_BODY))
RENDERER_VERTEX_STAGE_ROW(kNgWallVert, "POLYGON_HEIGHT_LIMITED_VERT", kNgStageValueWall, kPositionAttributes, kNgMvpModelMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, NG_WALL_VERT_BODY))
RENDERER_PIXEL_STAGE_ROW(kNgWallFrag, "POLYGON_HEIGHT_LIMITED_FRAG", kNgStageValueWall, OwnTextures(kNgTexSlots), kNgWallMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, NG_WALL_FRAG_BODY))

}  // namespace

const RendererTechniqueDesc kNaviExploreTechnique = FX_TECHNIQUE("TECH_NAVI_EXPLORE", kNgExploreVert, kNgExploreFrag, kSamplerPresetMipmapRepeat, kBlendPresetAlpha);
// The height terms expect a dome of radius 1, and g_underHeight + g_upperHeight has to stay below
// 1. With 0.2 and 0.4, the gradient gh is 1.0 up to a height of 0.2, 0.3 at 0.6 and 0.15 at 0.8.
// Over the angle ratio the alpha rises to 0.4 at 0.3, to 0.58 at 0.36, holds to 0.45 and reaches
// 1.0 at 0.51. From there on vr takes over: before its power and the wave factor it falls in a
// line that passes hv at 0.66 and ends at 0 at 1.0.
const RendererTechniqueDesc kNaviShieldTechnique = FX_TECHNIQUE("TECH_NAVI_SHIELD", kNgShieldVert, kNgShieldFrag, kSamplerPresetMipmapRepeat, kBlendPresetAlpha);
// The pedestal samples nothing, so it passes -1 where others name a sampler preset. It names no
// blend preset either; the alpha it writes is g_colorTop.a over the whole height, and
// g_colorMedium.a and g_colorDown.a do not reach the output.
const RendererTechniqueDesc kPedestalTechnique = FX_TECHNIQUE("TECH_PEDESTAL", kNgPedestalVert, kNgPedestalFrag, -1, -1);
// The header's extern declaration, included above, is what gives this const object external
// linkage; a record without one would stay local to this source. No blend preset is named here,
// yet the rim fades through alpha alone, so the fade shows only when the plate is drawn with
// blending on.
const RendererTechniqueDesc kPlateGroundTechnique = FX_TECHNIQUE("TECH_PLATE_GROUND", kNgPlateVert, kNgPlateFrag, -1, -1);
// As with the plate, the colour is not multiplied by the fade, so the patch keeps its full colour
// up to the rim when drawn without blending.
const RendererTechniqueDesc kSatelliteTechnique = FX_TECHNIQUE("TECH_SATELLITE", kNgSatelliteVert, kNgSatelliteFrag, kSamplerPresetMipmapRepeat, -1);
// Alpha blending is what hides the part below the minimum height: those pixels are written with
// the texture's colour and alpha 0, and would appear solid without it. As they are not discarded,
// they still take part in depth writes if those are on.
const RendererTechniqueDesc kProhibitionPolygonHeightLimitedTechnique = FX_TECHNIQUE(
    "TECH_PROHIBITION_POLYGON_HEIGHT_LIMITED", kNgWallVert, kNgWallFrag, kSamplerPresetMipmapRepeat, kBlendPresetAlpha);
// clang-format on

}  // namespace vitrel
