// Colour-grading table techniques of the built-in library: the baker of the
// pipeline's grading settings (high-dynamic-range ACES form and
// low-dynamic-range form) and the baker of a custom grading table. Each
// output texel of the 2-D strip stands for one input colour.
#include "render/shading/builtin_effect_glsl.h"
#include "render/shading/builtin_technique_library.h"

namespace vitrel {
// clang-format off
namespace {

// Uniforms, colour-space matrices (given by columns) and the grading
// building blocks shared by both bakers. HUE_SAT_CON names the hue /
// saturation / contrast vector of the stage.
#define LUT_FX_COMMON                                                                               \
  "precision highp float;\n"                                                                        \
  "in mediump vec2 vTexCoord;\n"                                                                    \
  "layout(location = 0) out vec4 oFragColor;\n"                                                     \
  "uniform vec4 g_Lut2DParams;\n"                                                                   \
  "uniform vec4 g_Params;\n"                                                                        \
  "uniform vec4 g_ColorBalance;\n"                                                                  \
  "uniform vec4 g_ColorFilter;\n"                                                                   \
  "uniform vec4 HUE_SAT_CON;\n"                                                                     \
  "uniform vec4 g_ChannelMixerRed;\n"                                                               \
  "uniform vec4 g_ChannelMixerGreen;\n"                                                             \
  "uniform vec4 g_ChannelMixerBlue;\n"                                                              \
  "uniform vec4 g_Lift;\n"                                                                          \
  "uniform vec4 g_InvGamma;\n"                                                                      \
  "uniform vec4 g_Gain;\n"                                                                          \
  "const mat3 kLinToLms = mat3(vec3(0.390405, 0.549941, 0.00892632), vec3(0.0708416, 0.963172, 0.00135775),\n" \
  "                            vec3(0.0231082, 0.128021, 0.936245));\n"                             \
  "const mat3 kLmsToLin = mat3(vec3(2.85847, -1.62879, -0.024891), vec3(-0.210182, 1.1582, 0.000324281),\n" \
  "                            vec3(-0.041812, -0.118169, 1.06867));\n"                             \
  "const mat3 kSrgbToAp0 = mat3(vec3(0.439701, 0.0897923, 0.017544), vec3(0.382978, 0.813423, 0.111544),\n" \
  "                             vec3(0.177335, 0.0967616, 0.870704));\n"                            \
  "const mat3 kAp0ToAp1 = mat3(vec3(1.451439, -0.07655378, 0.008316148),\n"                         \
  "                            vec3(-0.2365108, 1.17623, -0.00603245),\n"                           \
  "                            vec3(-0.2149286, -0.09967592, 0.9977163));\n"                        \
  "const mat3 kAp1ToAp0 = mat3(vec3(0.6954522, 0.04479456, -0.005525883),\n"                        \
  "                            vec3(0.1406787, 0.8596711, 0.00402521),\n"                           \
  "                            vec3(0.1638691, 0.09553432, 1.001501));\n"                           \
  "const mat3 kAp1ToXyz = mat3(vec3(0.6624542, 0.2722287, -0.00557465),\n"                          \
  "                            vec3(0.1340042, 0.6740817, 0.004060734),\n"                          \
  "                            vec3(0.1561877, 0.05368952, 1.010339));\n"                           \
  "const mat3 kXyzToAp1 = mat3(vec3(1.641023, -0.6636629, 0.01172189),\n"                           \
  "                            vec3(-0.3248033, 1.615332, -0.008284442),\n"                         \
  "                            vec3(-0.2364247, 0.01675635, 0.9883949));\n"                         \
  "const mat3 kD60ToD65 = mat3(vec3(0.987224, -0.00759836, 0.00307257),\n"                          \
  "                            vec3(-0.00611327, 1.00186, -0.00509595),\n"                          \
  "                            vec3(0.0159533, 0.0053302, 1.08168));\n"                             \
  "const mat3 kXyzToSrgb = mat3(vec3(3.24097, -0.9692436, 0.05563008),\n"                           \
  "                             vec3(-1.537383, 1.875968, -0.203977),\n"                            \
  "                             vec3(-0.4986108, 0.04155506, 1.056972));\n"                         \
  "const mat3 kAp0ToSrgb = mat3(vec3(2.52169, -0.27648, -0.01538), vec3(-1.13413, 1.37272, -0.15298),\n" \
  "                             vec3(-0.38756, -0.09624, 1.16835));\n"                              \
  "const vec3 kAp1Weights = vec3(0.2722289, 0.6740819, 0.0536894);\n"                               \
  "const vec3 kRec709Weights = vec3(0.2126729, 0.7151522, 0.072175);\n"                             \
  "const float kContrastPivot = 0.4135884;\n"                                                       \
  "vec3 stripColour(vec2 t) {\n"                                                                    \
  "  vec2 q = t - g_Lut2DParams.yz;\n"                                                              \
  "  float r = fract(q.x * g_Lut2DParams.x);\n"                                                     \
  "  float b = q.x - r / g_Lut2DParams.x;\n"                                                        \
  "  return vec3(r, q.y, b) * g_Lut2DParams.w;\n"                                                   \
  "}\n"                                                                                             \
  "vec3 logCDecode(vec3 x) {\n"                                                                     \
  "  return (pow(vec3(10.0), (x - 0.386036) * 4.0956583) - 0.047996) * 0.18;\n"                     \
  "}\n"                                                                                             \
  "vec3 logCEncode(vec3 x) {\n"                                                                     \
  "  return 0.244161 * (log(max(x * 5.555556 + 0.047996, vec3(0.0))) / log(10.0)) + 0.386036;\n"   \
  "}\n"                                                                                             \
  "vec3 whiteBalance(vec3 c) {\n"                                                                   \
  "  return kLmsToLin * ((kLinToLms * c) * g_ColorBalance.rgb);\n"                                  \
  "}\n"                                                                                             \
  "float acesccEncode(float x) {\n"                                                                 \
  "  if (x <= 0.0) return -0.3582868;\n"                                                            \
  "  if (x < 3.0517578e-5) return (log2(1.5258789e-5 + x * 0.5) + 9.72) / 17.52;\n"                 \
  "  return (log2(x) + 9.72) / 17.52;\n"                                                            \
  "}\n"                                                                                             \
  "float acesccDecode(float y) {\n"                                                                 \
  "  if (y < -0.3013699) return (exp2(y * 17.52 - 9.72) - 1.5258789e-5) * 2.0;\n"                   \
  "  if (y < 1.467996) return exp2(y * 17.52 - 9.72);\n"                                            \
  "  return 65504.0;\n"                                                                             \
  "}\n"                                                                                             \
  "vec3 acesccEncode(vec3 c) { return vec3(acesccEncode(c.r), acesccEncode(c.g), acesccEncode(c.b)); }\n" \
  "vec3 acesccDecode(vec3 c) { return vec3(acesccDecode(c.r), acesccDecode(c.g), acesccDecode(c.b)); }\n" \
  "vec3 contrast(vec3 c, float k) { return (c - kContrastPivot) * k + kContrastPivot; }\n"          \
  "vec3 mixLiftGain(vec3 c) {\n"                                                                    \
  "  vec3 m = vec3(dot(c, g_ChannelMixerRed.rgb), dot(c, g_ChannelMixerGreen.rgb), dot(c, g_ChannelMixerBlue.rgb));\n" \
  "  return m * g_Gain.rgb + g_Lift.rgb;\n"                                                         \
  "}\n"                                                                                             \
  "vec3 gammaOf(vec3 c) { return sign(c) * pow(abs(c), g_InvGamma.rgb); }\n"                        \
  "vec3 rgbToHsv(vec3 c) {\n"                                                                       \
  "  vec4 k = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);\n"                                            \
  "  vec4 p = c.g >= c.b ? vec4(c.gb, k.xy) : vec4(c.bg, k.wz);\n"                                  \
  "  vec4 q = c.r >= p.x ? vec4(c.r, p.yzx) : vec4(p.xyw, c.r);\n"                                  \
  "  float d = q.x - min(q.w, q.y);\n"                                                              \
  "  return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1.0e-4)), d / (q.x + 1.0e-4), q.x);\n"          \
  "}\n"                                                                                             \
  "vec3 hsvToRgb(vec3 c) {\n"                                                                       \
  "  vec3 p = abs(fract(c.xxx + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);\n"                   \
  "  return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);\n"                                 \
  "}\n"                                                                                             \
  "vec3 hueShift(vec3 c, float shift) {\n"                                                          \
  "  vec3 hsv = rgbToHsv(c);\n"                                                                     \
  "  float h = hsv.x + shift;\n"                                                                    \
  "  if (h < 0.0) h += 1.0; else if (h > 1.0) h -= 1.0;\n"                                          \
  "  return hsvToRgb(vec3(h, hsv.yz));\n"                                                           \
  "}\n"                                                                                             \
  "vec3 saturate3(vec3 c, float s, vec3 weights) {\n"                                               \
  "  float l = dot(c, weights);\n"                                                                  \
  "  return l + s * (c - l);\n"                                                                     \
  "}\n"                                                                                             \
  BUILTIN_FX_GLSL_SRGB_TRANSFER                                                                     \
  "vec3 toAcescc(vec3 lin) {\n"                                                                     \
  "  return acesccEncode(clamp(kSrgbToAp0 * lin, 0.0, 65504.0));\n"                                 \
  "}\n"

// ACES 1.0 reference rendering and output transforms (luminance-fitted),
// from AP0 to linear sRGB.
#define LUT_FX_TONEMAP                                                                              \
  "vec3 acesTonemap(vec3 aces) {\n"                                                                 \
  "  float maxc = max(aces.r, max(aces.g, aces.b));\n"                                              \
  "  float minc = min(aces.r, min(aces.g, aces.b));\n"                                              \
  "  float sat = (max(maxc, 1e-4) - max(minc, 1e-4)) / max(maxc, 1e-2);\n"                          \
  "  float chroma = sqrt(max(aces.b * (aces.b - aces.g) + aces.g * (aces.g - aces.r)\n"             \
  "                          + aces.r * (aces.r - aces.b), 0.0));\n"                                \
  "  float yc = (aces.b + aces.g + aces.r + 1.75 * chroma) / 3.0;\n"                                \
  "  float x = 5.0 * (sat - 0.4);\n"                                                                \
  "  float t = max(1.0 - abs(x * 0.5), 0.0);\n"                                                     \
  "  float gain = 0.05 * (1.0 + sign(x) * (1.0 - t * t)) * 0.5;\n"                                  \
  "  float glow = yc <= 0.0533333 ? gain : (yc >= 0.16 ? 0.0 : gain * (0.24 / (3.0 * yc) - 0.5));\n" \
  "  aces *= 1.0 + glow;\n"                                                                         \
  "  float hue = 0.0;\n"                                                                            \
  "  if (!(aces.r == aces.g && aces.g == aces.b)) {\n"                                              \
  "    hue = 57.29578 * atan(1.7320508 * (aces.g - aces.b), 2.0 * aces.r - aces.g - aces.b);\n"     \
  "    if (hue < -180.0) hue += 360.0; else if (hue > 180.0) hue -= 360.0;\n"                       \
  "  }\n"                                                                                           \
  "  float w = smoothstep(0.0, 1.0, 1.0 - abs(hue * 0.0148148));\n"                                 \
  "  aces.r += w * w * sat * (0.03 - aces.r) * 0.18;\n"                                             \
  "  vec3 c = max(kAp0ToAp1 * aces, 0.0);\n"                                                        \
  "  c = mix(vec3(dot(c, kAp1Weights)), c, 0.96);\n"                                                \
  "  c = c * (278.5085 * c + 10.7772) / (c * (293.6045 * c + 88.7122) + 80.6889);\n"                \
  "  vec3 xyz = kAp1ToXyz * c;\n"                                                                   \
  "  float divisor = max(xyz.x + xyz.y + xyz.z, 1e-4);\n"                                           \
  "  vec2 chroma_xy = xyz.xy / divisor;\n"                                                          \
  "  float lum = pow(clamp(xyz.y, 0.0, 65504.0), 0.9811);\n"                                        \
  "  float ratio = lum / max(chroma_xy.y, 1e-4);\n"                                                 \
  "  xyz = vec3(chroma_xy.x * ratio, lum, (1.0 - chroma_xy.x - chroma_xy.y) * ratio);\n"            \
  "  c = kXyzToAp1 * xyz;\n"                                                                        \
  "  c = mix(vec3(dot(c, kAp1Weights)), c, 0.93);\n"                                                \
  "  c = kXyzToSrgb * (kD60ToD65 * (kAp1ToXyz * c));\n"                                             \
  "  return max(c, 0.0);\n"                                                                         \
  "}\n"

// The high-range branch reads the strip as LogC, so coordinates 0 to 1 reach linear values of
// about 59. Contrast runs in ACEScc, where the pivot 0.4135884 stands for linear 0.18 and so
// leaves mid grey unchanged; the low-range branch applies it in LogC, where the same pivot is
// about 0.225. Each step expects the colour space left by the one before: AP0 after acesccDecode,
// AP1 for filter, mixer, hue and saturation, then AP0 again for acesTonemap. The clamp to zero
// must precede hueShift, because rgbToHsv divides by the largest channel plus a tiny constant.
const char kLutBakerText[] = "#version 300 es\n#define HUE_SAT_CON g_HueSatCon\n" LUT_FX_COMMON LUT_FX_TONEMAP
    "void main() {\n"
    "  vec3 c;\n"
    "  if (g_Params.x > 0.5) {\n"
    "    c = whiteBalance(logCDecode(stripColour(vTexCoord)));\n"
    "    c = acesccDecode(contrast(toAcescc(c), HUE_SAT_CON.z));\n"
    "    c = kAp0ToAp1 * c;\n"
    "    c = max(c * g_ColorFilter.rgb, 0.0);\n"
    "    c = max(gammaOf(mixLiftGain(c)), 0.0);\n"
    "    c = hueShift(c, HUE_SAT_CON.x);\n"
    "    c = saturate3(c, HUE_SAT_CON.y, kAp1Weights);\n"
    "    c = acesTonemap(kAp1ToAp0 * c);\n"
    "  } else {\n"
    "    c = whiteBalance(stripColour(vTexCoord) * g_Params.z);\n"
    "    c = logCDecode(contrast(logCEncode(c), HUE_SAT_CON.z));\n"
    "    c = max(c * g_ColorFilter.rgb, 0.0);\n"
    "    c = max(gammaOf(mixLiftGain(c)), 0.0);\n"
    "    c = hueShift(c, HUE_SAT_CON.x);\n"
    "    c = clamp(saturate3(c, HUE_SAT_CON.y, kRec709Weights), 0.0, 1.0);\n"
    "  }\n"
    "  oFragColor = vec4(c, 1.0);\n"
    "}\n";

// Two switches describe the incoming strip. With g_Params.y at 0.5 or below, the colour is decoded
// from sRGB at the start and encoded again at the end, so both tests must stay the same; with
// g_Params.x above 0.5 it is also decoded from LogC. White balance follows contrast here, whereas
// the other baker applies it first, so equal settings need not give equal tables. HUE_SAT_CON.w is
// an extra brightness factor that the other baker does not read. There is no tone mapping and only
// a lower clamp, so results above 1 are written as they are.
const char kLutCustomText[] = "#version 300 es\n#define HUE_SAT_CON g_HueSatConVal\n" LUT_FX_COMMON
    "void main() {\n"
    "  vec3 c = stripColour(vTexCoord);\n"
    "  if (g_Params.y <= 0.5) c = srgbToLinear(c);\n"
    "  if (g_Params.x > 0.5) c = logCDecode(c);\n"
    "  c = acesccDecode(contrast(toAcescc(c), HUE_SAT_CON.z));\n"
    "  c = kAp0ToAp1 * c;\n"
    "  c = whiteBalance(c) * g_ColorFilter.rgb;\n"
    "  c = max(gammaOf(mixLiftGain(c)) * HUE_SAT_CON.w, 0.0);\n"
    "  c = hueShift(c, HUE_SAT_CON.x);\n"
    "  c = saturate3(c, HUE_SAT_CON.y, kRec709Weights);\n"
    "  c = kAp0ToSrgb * (kAp1ToAp0 * c);\n"
    "  if (g_Params.y <= 0.5) c = linearToSrgb(c);\n"
    "  oFragColor = vec4(max(c, 0.0), 1.0);\n"
    "}\n";

#undef LUT_FX_COMMON
#undef LUT_FX_TONEMAP

// Eleven vec4 at 16-byte steps end at 160 + 16 = 176, the block size in both stages; a new uniform
// means changing LUT_FX_COMMON, this list, the 176 and the 11 together. g_Lut2DParams drives
// stripColour: with (32, 1/2048, 1/64, 32/31) on a 1024 by 32 strip, the texel at column 37, row 5
// becomes q = (37/1024, 5/32). Then r = 5/32 and b = 1/32, and the final factor turns them into
// the colour (5/31, 5/31, 1/31). That factor lets the last texel of each axis reach exactly 1.
#define LUT_FX_MEMBERS(ident, hue_sat_con)                                 \
  const GeneratedParamMember ident[] = {                                   \
      {kShaderParamVec4, "", "g_Lut2DParams", 1, 0, nullptr, 0},           \
      {kShaderParamVec4, "", "g_Params", 1, 16, nullptr, 0},               \
      {kShaderParamVec4, "", "g_ColorBalance", 1, 32, nullptr, 0},         \
      {kShaderParamVec4, "", "g_ColorFilter", 1, 48, nullptr, 0},          \
      {kShaderParamVec4, "", hue_sat_con, 1, 64, nullptr, 0},              \
      {kShaderParamVec4, "", "g_ChannelMixerRed", 1, 80, nullptr, 0},      \
      {kShaderParamVec4, "", "g_ChannelMixerGreen", 1, 96, nullptr, 0},    \
      {kShaderParamVec4, "", "g_ChannelMixerBlue", 1, 112, nullptr, 0},    \
      {kShaderParamVec4, "", "g_Lift", 1, 128, nullptr, 0},                \
      {kShaderParamVec4, "", "g_InvGamma", 1, 144, nullptr, 0},            \
      {kShaderParamVec4, "", "g_Gain", 1, 160, nullptr, 0},                \
  }

LUT_FX_MEMBERS(kLutBakerMembers, "g_HueSatCon");
LUT_FX_MEMBERS(kLutCustomMembers, "g_HueSatConVal");

#undef LUT_FX_MEMBERS

// Only this stage includes acesTonemap. Its curve levels off at 278.5085 / 293.6045, about 0.949,
// so very bright input approaches a limit instead of clipping. For pure grey the hue is left at 0,
// because atan with two zero arguments is undefined; saturation is 0 there too, so the red
// adjustment adds nothing. That adjustment fades out at 67.5 degrees from red, where 67.5 *
// 0.0148148 reaches 1. The high-range result is linear sRGB without the transfer curve, so display
// encoding has to come after the table is applied.
const GeneratedStageDesc kLutBakerFrag = {
    "VITREL_LUT2DBAKER_FRAG", "LUT2DBAKER_FRAG", kBuiltinStageTag, nullptr, 0, {nullptr, 0}, {nullptr, 0},
    {176, kLutBakerMembers, 11}, {0, nullptr, 0}, nullptr, kLutBakerText};
// The stage takes the same eleven vec4 in the same order as the baker, so one block layout of 176
// bytes fits both. What differs is the meaning of some components: g_Params.y is read only by this
// text and g_Params.z only by the baker, and here the w component of the fifth vector must be set
// as well. Leaving that w at 0 would multiply the graded colour by zero and make the whole table
// black.
const GeneratedStageDesc kLutCustomFrag = {
    "VITREL_LUT2DCUSTOM_FRAG", "LUT2DCUSTOM_FRAG", kBuiltinStageTag, nullptr, 0, {nullptr, 0}, {nullptr, 0},
    {176, kLutCustomMembers, 11}, {0, nullptr, 0}, nullptr, kLutCustomText};

// Neither stage samples a texture: no samplers.
const GeneratedTechniqueDesc kLutBakerTechnique = {
    "TECH_LUT2DBAKER_EFFECT", &kBuiltinScreenQuadVertex, &kLutBakerFrag, nullptr, -1, -1, nullptr, nullptr, -1};
// This technique uses kBuiltinScreenQuadVboVertex while the baker uses kBuiltinScreenQuadVertex,
// so a draw set up for one should not be assumed to suit the other. Whichever vertex stage is
// paired with these fragment texts must write vTexCoord, their only varying input. It has to run
// from 0 to 1 over the whole strip, so that pixel centres fall on the half-texel offsets that
// stripColour subtracts.
const GeneratedTechniqueDesc kLutCustomTechnique = {
    "TECH_LUT2DCUSTOM_EFFECT", &kBuiltinScreenQuadVboVertex, &kLutCustomFrag, nullptr, -1, -1, nullptr, nullptr, -1};

// Key 6 selects the baker of the pipeline settings and key 7 the custom one. The entries hold
// pointers to the descriptions above, which have static storage and so stay valid for the whole
// run.
const BuiltinTechniqueData kLutEntries[] = {{6, &kLutBakerTechnique}, {7, &kLutCustomTechnique}};

}  // namespace

// The 2 must follow the length of kLutEntries, as nothing here computes it: too small a number
// hides the last entries, too large a one lets a reader run past the array. The extern gives this
// const external linkage, so other units can refer to the family while the tables and texts stay
// private to this one.
extern const BuiltinTechniqueFamily kBuiltinLutTechniques = {kLutEntries, 2};
// clang-format on

}  // namespace vitrel
