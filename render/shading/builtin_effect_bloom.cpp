// Bloom and composite techniques of the built-in library: the bloom
// pyramid's prefilter / downsample / upsample draws (full and low forms), the
// final composite (bloom, colour grading through the baked and the user
// table, dithering) and the two simple bloom draws.
#include "render/shading/builtin_effect_glsl.h"
#include "render/shading/builtin_technique_library.h"

namespace vitrel {
// clang-format off
namespace {

#define BLOOM_FX_HEAD             \
  "#version 300 es\n"             \
  "precision highp float;\n"      \
  "in mediump vec2 vTexCoord;\n"  \
  "layout(location = 0) out vec4 oFragColor;\n"

// --- bloom pyramid -------------------------------------------------------------------

#define BLOOM_FX_DUAL_COMMON                                   \
  "uniform sampler2D g_texSceneBloom;\n"                       \
  "uniform sampler2D g_texCustomBloom;\n"                      \
  "uniform float g_hasSceneColor;\n"                           \
  "uniform float g_hasCustomBloom;\n"                          \
  "uniform vec4 g_threshold;\n"                                \
  "uniform vec4 g_BloomSettings;\n"                            \
  "uniform float g_hdr2hdr;\n"                                 \
  "vec4 tapAt(vec2 o) {\n"                                     \
  "  return texture(g_texSceneBloom, vTexCoord + g_BloomSettings.xy * o);\n" \
  "}\n"

#define BLOOM_FX_DUAL_MAIN                                                         \
  "void main() {\n"                                                                \
  "  vec4 c;\n"                                                                    \
  "  if (g_BloomSettings.w > 0.5) {\n"                                             \
  "    bool scene = g_hasSceneColor > 0.5;\n"                                      \
  "    bool custom = g_hasCustomBloom > 0.5;\n"                                    \
  "    if (scene || custom) {\n"                                                   \
  "      c = vec4(0.0);\n"                                                         \
  "      if (scene) {\n"                                                           \
  "        c = vec4(clamp(downsample().rgb, 0.0, 58.0), 1.0);\n"                   \
  "        float b = max(c.r, max(c.g, c.b));\n"                                   \
  "        float q = clamp(b - g_threshold.y, 0.0, g_threshold.z);\n"              \
  "        q = g_threshold.w * q * q;\n"                                           \
  "        c *= max(q, b - g_threshold.x) / max(b, 0.0001);\n"                     \
  "      }\n"                                                                      \
  "      if (custom) {\n"                                                          \
  "        c += vec4(clamp(texture(g_texCustomBloom, vTexCoord).rgb, 0.0, 58.0), 1.0);\n" \
  "      }\n"                                                                      \
  "      c.rgb *= g_hdr2hdr;\n"                                                    \
  "    } else {\n"                                                                 \
  "      c = downsample();\n"                                                      \
  "    }\n"                                                                        \
  "  } else {\n"                                                                   \
  "    c = upsample() + texture(g_texCustomBloom, vTexCoord);\n"                   \
  "  }\n"                                                                          \
  "  oFragColor = c;\n"                                                            \
  "}\n"

const char kBloomDualBlurText[] = BLOOM_FX_HEAD BLOOM_FX_DUAL_COMMON
    // 13-tap downsample.
    "vec4 downsample() {\n"
    "  vec4 a = tapAt(vec2(-1.0, -1.0));\n"
    "  vec4 b = tapAt(vec2(0.0, -1.0));\n"
    "  vec4 c = tapAt(vec2(1.0, -1.0));\n"
    "  vec4 d = tapAt(vec2(-0.5, -0.5));\n"
    "  vec4 e = tapAt(vec2(0.5, -0.5));\n"
    "  vec4 f = tapAt(vec2(-1.0, 0.0));\n"
    "  vec4 g = tapAt(vec2(0.0, 0.0));\n"
    "  vec4 h = tapAt(vec2(1.0, 0.0));\n"
    "  vec4 i = tapAt(vec2(-0.5, 0.5));\n"
    "  vec4 j = tapAt(vec2(0.5, 0.5));\n"
    "  vec4 k = tapAt(vec2(-1.0, 1.0));\n"
    "  vec4 l = tapAt(vec2(0.0, 1.0));\n"
    "  vec4 m = tapAt(vec2(1.0, 1.0));\n"
    "  return (d + e + i + j) * 0.125 + (a + b + f + g) * 0.03125 + (b + c + g + h) * 0.03125\n"
    "       + (f + g + k + l) * 0.03125 + (g + h + l + m) * 0.03125;\n"
    "}\n"
    // 9-tap tent upsample.
    "vec4 upsample() {\n"
    "  float k = g_BloomSettings.z;\n"
    "  vec4 s = tapAt(vec2(-k, -k)) + tapAt(vec2(0.0, -k)) * 2.0 + tapAt(vec2(k, -k));\n"
    "  s += tapAt(vec2(-k, 0.0)) * 2.0 + tapAt(vec2(0.0)) * 4.0 + tapAt(vec2(k, 0.0)) * 2.0;\n"
    "  s += tapAt(vec2(-k, k)) + tapAt(vec2(0.0, k)) * 2.0 + tapAt(vec2(k, k));\n"
    "  return s * 0.0625;\n"
    "}\n" BLOOM_FX_DUAL_MAIN;

const char kBloomDualBlurLowText[] = BLOOM_FX_HEAD BLOOM_FX_DUAL_COMMON
    // 4-tap box downsample.
    "vec4 downsample() {\n"
    "  return (tapAt(vec2(-1.0, -1.0)) + tapAt(vec2(1.0, -1.0)) + tapAt(vec2(-1.0, 1.0))\n"
    "        + tapAt(vec2(1.0, 1.0))) * 0.25;\n"
    "}\n"
    // 4-tap box upsample.
    "vec4 upsample() {\n"
    "  float k = g_BloomSettings.z * 0.5;\n"
    "  return (tapAt(vec2(-k, -k)) + tapAt(vec2(k, -k)) + tapAt(vec2(-k, k)) + tapAt(vec2(k, k))) * 0.25;\n"
    "}\n" BLOOM_FX_DUAL_MAIN;

#undef BLOOM_FX_DUAL_COMMON
#undef BLOOM_FX_DUAL_MAIN

// --- composite -------------------------------------------------------------------------
//
// UBER_GRADING adds the baked and the user table (steps 2-4), UBER_DITHER the
// blue-noise dithering; without UBER_GRADING the bloom tone curve always
// applies.

#define BLOOM_FX_UBER_BODY                                                                     \
  "uniform highp sampler2D g_texSceneColor;\n"                                                 \
  "uniform sampler2D g_texBloom;\n"                                                            \
  "uniform vec4 g_uberParam;\n"                                                                \
  "uniform vec4 g_BloomSettings;\n"                                                            \
  "uniform vec4 g_BloomColor;\n"                                                               \
  "#ifdef UBER_GRADING\n"                                                                      \
  "uniform sampler2D g_texSamplerLut;\n"                                                       \
  "uniform sampler2D g_texSamplerLutBaker;\n"                                                  \
  "uniform vec4 g_uberBakerParam;\n"                                                           \
  "uniform vec4 g_lut2DBakerParam;\n"                                                          \
  "#endif\n"                                                                                   \
  "#ifdef UBER_DITHER\n"                                                                       \
  "uniform sampler2D g_texBlueNoise;\n"                                                        \
  "uniform float g_ditheringEnable;\n"                                                         \
  "uniform vec4 g_ditheringCoords;\n"                                                          \
  "#endif\n"                                                                                   \
  "vec3 bloomTap(vec2 o) {\n"                                                                  \
  "  return texture(g_texBloom, vTexCoord + g_BloomSettings.xy * o).rgb;\n"                    \
  "}\n"                                                                                        \
  "vec3 bloomSample() {\n"                                                                     \
  "  float k = g_BloomSettings.z;\n"                                                           \
  "  if (g_BloomSettings.w > 0.5) {\n"                                                         \
  "    vec3 s = bloomTap(vec2(-k, -k)) + bloomTap(vec2(0.0, -k)) * 2.0 + bloomTap(vec2(k, -k));\n" \
  "    s += bloomTap(vec2(-k, 0.0)) * 2.0 + bloomTap(vec2(0.0)) * 4.0 + bloomTap(vec2(k, 0.0)) * 2.0;\n" \
  "    s += bloomTap(vec2(-k, k)) + bloomTap(vec2(0.0, k)) * 2.0 + bloomTap(vec2(k, k));\n"    \
  "    return s * 0.0625;\n"                                                                   \
  "  }\n"                                                                                      \
  "  k *= 0.5;\n"                                                                              \
  "  return (bloomTap(vec2(-k, -k)) + bloomTap(vec2(k, -k)) + bloomTap(vec2(-k, k))\n"         \
  "        + bloomTap(vec2(k, k))) * 0.25;\n"                                                  \
  "}\n"                                                                                        \
  "vec3 toneCurve(vec3 b) {\n"                                                                 \
  "  return clamp(b * (2.51 * b + 0.03) / (b * (2.43 * b + 0.59) + 0.14), 0.0, 1.0);\n"        \
  "}\n"                                                                                        \
  "#ifdef UBER_GRADING\n"                                                                      \
  BUILTIN_FX_GLSL_SRGB_TRANSFER                                                                \
  "vec3 bakedLookup(vec3 u) {\n"                                                               \
  "  vec4 p = g_lut2DBakerParam;\n"                                                            \
  "  float z = u.b * p.z;\n"                                                                   \
  "  float i = floor(z);\n"                                                                    \
  "  vec2 uv = u.rg * p.z * p.xy + p.xy * 0.5;\n"                                              \
  "  uv.x += i * p.y;\n"                                                                       \
  "  return mix(texture(g_texSamplerLutBaker, uv).rgb,\n"                                      \
  "             texture(g_texSamplerLutBaker, uv + vec2(p.y, 0.0)).rgb, z - i);\n"             \
  "}\n"                                                                                        \
  "vec3 userTile(float zi, vec3 c) {\n"                                                        \
  "  float row = floor(zi / 8.0);\n"                                                           \
  "  float column = zi - 8.0 * row;\n"                                                         \
  "  vec2 uv = vec2(column * 0.125 + 0.0009765625 + 0.123046875 * c.r,\n"                      \
  "                 row * 0.125 + 0.0009765625 + 0.123046875 * c.g);\n"                        \
  "  return texture(g_texSamplerLut, uv).rgb;\n"                                               \
  "}\n"                                                                                        \
  "#endif\n"                                                                                   \
  "void main() {\n"                                                                            \
  "  vec4 scene = texture(g_texSceneColor, vTexCoord);\n"                                      \
  "  vec3 c = scene.rgb;\n"                                                                    \
  "  if (g_uberParam.x > 0.5) {\n"                                                             \
  "    vec3 b = bloomSample();\n"                                                              \
  "#ifdef UBER_GRADING\n"                                                                      \
  "    if (g_uberBakerParam.x <= 0.5) b = toneCurve(b);\n"                                     \
  "#else\n"                                                                                    \
  "    b = toneCurve(b);\n"                                                                    \
  "#endif\n"                                                                                   \
  "    c += b * g_BloomColor.w * g_BloomColor.rgb;\n"                                          \
  "  }\n"                                                                                      \
  "#ifdef UBER_GRADING\n"                                                                      \
  "  c = clamp(c, 0.0, 58.0);\n"                                                               \
  "  if (g_uberBakerParam.x > 0.5) {\n"                                                        \
  "    if (g_uberBakerParam.y <= 0.5) c = srgbToLinear(c);\n"                                  \
  "    c *= g_lut2DBakerParam.w;\n"                                                            \
  "    vec3 l = clamp(log(max(c * 5.555556 + 0.047996, vec3(0.0))) * (0.244161 / log(10.0)) + 0.386036,\n" \
  "                   0.0, 1.0);\n"                                                            \
  "    c = linearToSrgb(bakedLookup(l));\n"                                                    \
  "  } else {\n"                                                                               \
  "    c = clamp(c, 0.0, 1.0);\n"                                                              \
  "    if (g_uberBakerParam.y > 0.5) c = linearToSrgb(c);\n"                                   \
  "    if (g_uberParam.w > 0.5) c = bakedLookup(c);\n"                                         \
  "  }\n"                                                                                      \
  "  if (g_uberParam.y > 0.5) {\n"                                                             \
  "    float z = c.b * 63.0;\n"                                                                \
  "    vec3 u = mix(userTile(floor(z), c), userTile(ceil(z), c), fract(z));\n"                 \
  "    c = mix(c, u, g_uberParam.z);\n"                                                        \
  "  }\n"                                                                                      \
  "#endif\n"                                                                                   \
  "#ifdef UBER_DITHER\n"                                                                       \
  "  if (g_ditheringEnable > 0.5) {\n"                                                         \
  "    float n = texture(g_texBlueNoise, vTexCoord * g_ditheringCoords.xy + g_ditheringCoords.zw).r * 2.0 - 1.0;\n" \
  "    n = (n >= 0.0 ? 1.0 : -1.0) * (1.0 - sqrt(1.0 - abs(n)));\n"                            \
  "    c += n / 255.0;\n"                                                                      \
  "  }\n"                                                                                      \
  "#endif\n"                                                                                   \
  "  oFragColor = vec4(clamp(c, 0.0, 1.0), scene.a);\n"                                        \
  "}\n"

const char kBloomUberText[] = BLOOM_FX_HEAD "#define UBER_GRADING 1\n#define UBER_DITHER 1\n" BLOOM_FX_UBER_BODY;
const char kBloomUberBloomText[] = BLOOM_FX_HEAD BLOOM_FX_UBER_BODY;
const char kBloomUberLutBakerText[] = BLOOM_FX_HEAD "#define UBER_GRADING 1\n" BLOOM_FX_UBER_BODY;

#undef BLOOM_FX_UBER_BODY

// --- simple bloom draws -----------------------------------------------------------------

const char kBloomPostEffectText[] = BLOOM_FX_HEAD
    "uniform sampler2D g_texSampler1;\n"
    "uniform sampler2D g_texSampler2;\n"
    "uniform vec2 g_textureSize;\n"
    "uniform float g_scalefactor;\n"
    "const float kWeights[9] = float[9](0.1216216, 0.1945946, 0.1216216, 0.1945946, 0.2270270,\n"
    "                                   0.1945946, 0.1216216, 0.1945946, 0.1216216);\n"
    "void main() {\n"
    "  vec2 texel = 1.0 / g_textureSize;\n"
    "  vec3 sum = vec3(0.0);\n"
    "  for (int i = 0; i < 9; ++i) {\n"
    "    vec2 o = vec2(float(i % 3 - 1), float(1 - i / 3)) * texel;\n"
    "    sum += kWeights[i] * texture(g_texSampler2, vTexCoord + o * g_scalefactor).rgb;\n"
    "  }\n"
    "  oFragColor = texture(g_texSampler1, vTexCoord) + vec4(sum, 0.0);\n"
    "}\n";

// Separable 7-tap Gaussian (three tap pairs; the weights sum to 0.9675676).
const char kBloomPostHighText[] = BLOOM_FX_HEAD
    "uniform sampler2D g_texSampler;\n"
    "uniform float horizontal;\n"
    "uniform vec2 uTextureSize;\n"
    "uniform float factorOffset;\n"
    "uniform float factorBlurColor;\n"
    "uniform float fMinAlpha;\n"
    "const float kWeights[3] = float[3](0.1945946, 0.1216216, 0.0540541);\n"
    "void main() {\n"
    "  vec2 e = (1.0 / uTextureSize) * factorOffset;\n"
    "  e = horizontal > 0.5 ? vec2(e.x, 0.0) : vec2(0.0, e.y);\n"
    "  vec4 sum = texture(g_texSampler, vTexCoord) * 0.2270270;\n"
    "  for (int i = 0; i < 3; ++i) {\n"
    "    vec2 o = float(i + 1) * e;\n"
    "    sum += (texture(g_texSampler, vTexCoord + o) + texture(g_texSampler, vTexCoord - o)) * kWeights[i];\n"
    "  }\n"
    "  oFragColor = vec4(sum.rgb * factorBlurColor, max(fMinAlpha, sum.a));\n"
    "}\n";

#undef BLOOM_FX_HEAD

// --- descriptors ------------------------------------------------------------------------

const GeneratedTextureSlot kBloomDualSlots[] = {{"g_texSceneBloom", 0}, {"g_texCustomBloom", 1}};
const GeneratedTextureSlot kBloomUberSlots[] = {{"g_texSceneColor", 0},
                                                {"g_texBloom", 1},
                                                {"g_texSamplerLut", 2},
                                                {"g_texSamplerLutBaker", 3},
                                                {"g_texBlueNoise", 4}};
const GeneratedTextureSlot kBloomPostSlots[] = {{"g_texSampler1", 0}, {"g_texSampler2", 1}};
const GeneratedTextureSlot kBloomHighSlots[] = {{"g_texSampler", 0}};

const GeneratedParamMember kBloomDualMembers[] = {
    {kShaderParamFloat, "", "g_hasSceneColor", 1, 0, nullptr, 0},
    {kShaderParamFloat, "", "g_hasCustomBloom", 1, 4, nullptr, 0},
    {kShaderParamVec4, "", "g_threshold", 1, 16, nullptr, 0},
    {kShaderParamVec4, "", "g_BloomSettings", 1, 32, nullptr, 0},
    {kShaderParamFloat, "", "g_hdr2hdr", 1, 48, nullptr, 0},
};
// The three composites share one member list: the bloom-only stage takes
// the first 3 members, the table baker 5, the full composite all 7.
const GeneratedParamMember kBloomUberMembers[] = {
    {kShaderParamVec4, "", "g_uberParam", 1, 0, nullptr, 0},
    {kShaderParamVec4, "", "g_BloomSettings", 1, 16, nullptr, 0},
    {kShaderParamVec4, "", "g_BloomColor", 1, 32, nullptr, 0},
    {kShaderParamVec4, "", "g_uberBakerParam", 1, 48, nullptr, 0},
    {kShaderParamVec4, "", "g_lut2DBakerParam", 1, 64, nullptr, 0},
    {kShaderParamFloat, "", "g_ditheringEnable", 1, 80, nullptr, 0},
    {kShaderParamVec4, "", "g_ditheringCoords", 1, 96, nullptr, 0},
};
const GeneratedParamMember kBloomPostMembers[] = {
    {kShaderParamVec2, "", "g_textureSize", 1, 0, nullptr, 0},
    {kShaderParamFloat, "", "g_scalefactor", 1, 8, nullptr, 0},
};
const GeneratedParamMember kBloomHighMembers[] = {
    {kShaderParamFloat, "", "horizontal", 1, 0, nullptr, 0},
    {kShaderParamVec2, "", "uTextureSize", 1, 8, nullptr, 0},
    {kShaderParamFloat, "", "factorOffset", 1, 16, nullptr, 0},
    {kShaderParamFloat, "", "factorBlurColor", 1, 20, nullptr, 0},
    {kShaderParamFloat, "", "fMinAlpha", 1, 24, nullptr, 0},
};

#define BLOOM_FX_STAGE(ident, base, slots, slot_count, members, member_count, size, text)           \
  const GeneratedStageDesc ident = {"VITREL_" base, base, kBuiltinStageTag, nullptr, 0,              \
                                    {slots, slot_count}, {nullptr, 0}, {size, members, member_count}, \
                                    {0, nullptr, 0}, nullptr, text}

BLOOM_FX_STAGE(kBloomDualBlurFrag, "POST_DUAL_BLUR_FRAG", kBloomDualSlots, 2, kBloomDualMembers, 5, 52,
               kBloomDualBlurText);
BLOOM_FX_STAGE(kBloomDualBlurLowFrag, "POST_DUAL_BLUR_LOW_FRAG", kBloomDualSlots, 2, kBloomDualMembers, 5, 52,
               kBloomDualBlurLowText);
BLOOM_FX_STAGE(kBloomUberBloomFrag, "UBER_BLOOM_FRAG", kBloomUberSlots, 2, kBloomUberMembers, 3, 48,
               kBloomUberBloomText);
BLOOM_FX_STAGE(kBloomUberLutBakerFrag, "UBER_BLOOM_LUTBAKER_FRAG", kBloomUberSlots, 4, kBloomUberMembers, 5, 80,
               kBloomUberLutBakerText);
BLOOM_FX_STAGE(kBloomUberFrag, "UBER_FRAG", kBloomUberSlots, 5, kBloomUberMembers, 7, 112, kBloomUberText);
BLOOM_FX_STAGE(kBloomPostEffectFrag, "POST_BLOOM_EFFECT_FRAG", kBloomPostSlots, 2, kBloomPostMembers, 2, 12,
               kBloomPostEffectText);
BLOOM_FX_STAGE(kBloomPostHighFrag, "POST_BLOOM_HIGH_EFFECT_FRAG", kBloomHighSlots, 1, kBloomHighMembers, 5, 28,
               kBloomPostHighText);

#undef BLOOM_FX_STAGE

#define BLOOM_FX_TECHNIQUE(ident, name, stage) \
  const GeneratedTechniqueDesc ident = {name, &kBuiltinScreenQuadVertex, &stage, &kBuiltinSamplerA, -1, -1, nullptr, nullptr, -1}

BLOOM_FX_TECHNIQUE(kBloomPostEffectTechnique, "TECH_POST_BlOOM_EFFECT", kBloomPostEffectFrag);
BLOOM_FX_TECHNIQUE(kBloomUberTechnique, "TECH_UBER_EFFECT", kBloomUberFrag);
BLOOM_FX_TECHNIQUE(kBloomUberBloomTechnique, "TECH_UBER_BLOOM_EFFECT", kBloomUberBloomFrag);
BLOOM_FX_TECHNIQUE(kBloomUberLutBakerTechnique, "TECH_UBER_BLOOM_LUTBAKER_EFFECT", kBloomUberLutBakerFrag);
BLOOM_FX_TECHNIQUE(kBloomPostHighTechnique, "TECH_POST_BlOOM_HIGH_EFFECT", kBloomPostHighFrag);
BLOOM_FX_TECHNIQUE(kBloomDualBlurTechnique, "TECH_POST_DUAL_BLUR", kBloomDualBlurFrag);
BLOOM_FX_TECHNIQUE(kBloomDualBlurLowTechnique, "TECH_POST_DUAL_BLUR_LOW", kBloomDualBlurLowFrag);

#undef BLOOM_FX_TECHNIQUE

const BuiltinTechniqueData kBloomEntries[] = {
    {2, &kBloomPostEffectTechnique},   {3, &kBloomUberTechnique},         {4, &kBloomUberBloomTechnique},
    {5, &kBloomUberLutBakerTechnique}, {9, &kBloomPostHighTechnique},     {10, &kBloomDualBlurTechnique},
    {11, &kBloomDualBlurLowTechnique},
};

}  // namespace

extern const BuiltinTechniqueFamily kBuiltinBloomTechniques = {kBloomEntries,
                                                               sizeof(kBloomEntries) / sizeof(kBloomEntries[0])};
// clang-format on

}  // namespace vitrel
