// Blur techniques of the built-in library: the bilateral blurs of the
// occlusion result (grey value, normal-aware and 3 x 3 average forms) and
// the two colour blurs with alpha (gauss with grain, high fading).
#include "render/shading/builtin_technique_library.h"

namespace vitrel {
// clang-format off
namespace {

#define BLUR_FX_HEAD                 \
  "#version 300 es\n"                \
  "precision highp float;\n"         \
  "in mediump vec2 vTexCoord;\n"     \
  "layout(location = 0) out vec4 oFragColor;\n"

// Edge-preserving 7-tap blur of the red channel; BLUR_DIR gives the step.
#define BLUR_FX_GREY_BODY                                                  \
  "uniform sampler2D g_texSampler;\n"                                      \
  "uniform float sampleStep;\n"                                            \
  "void main() {\n"                                                        \
  "  float c = texture(g_texSampler, vTexCoord).r;\n"                      \
  "  float sum = 0.0;\n"                                                   \
  "  float weights = 0.0;\n"                                               \
  "  for (int i = -3; i <= 3; ++i) {\n"                                    \
  "    float fi = float(i);\n"                                             \
  "    float q = texture(g_texSampler, vTexCoord + BLUR_DIR(fi * sampleStep * 4.0)).r;\n" \
  "    float d = q - c;\n"                                                 \
  "    float w = exp(-fi * fi * 0.125) * exp(-d * d * 200.0);\n"           \
  "    sum += w * q;\n"                                                    \
  "    weights += w;\n"                                                    \
  "  }\n"                                                                  \
  "  float r = sum / weights;\n"                                           \
  "  oFragColor = vec4(r, r, r, 1.0);\n"                                   \
  "}\n"

const char kBlurHorizontalText[] = BLUR_FX_HEAD "#define BLUR_DIR(f) vec2(f, 0.0)\n" BLUR_FX_GREY_BODY;
const char kBlurVerticalText[] = BLUR_FX_HEAD "#define BLUR_DIR(f) vec2(0.0, f)\n" BLUR_FX_GREY_BODY;

const char kBlurAverageText[] = BLUR_FX_HEAD
    "uniform sampler2D g_texSampler;\n"
    "uniform vec4 screenWidthHeight;\n"
    "void main() {\n"
    "  float c = texture(g_texSampler, vTexCoord).r;\n"
    "  float sum = 0.0;\n"
    "  float weights = 0.0;\n"
    "  for (int y = -1; y <= 1; ++y) {\n"
    "    for (int x = -1; x <= 1; ++x) {\n"
    "      vec2 o = vec2(float(x), float(y)) * screenWidthHeight.zw;\n"
    "      float q = texture(g_texSampler, vTexCoord + o).r;\n"
    "      float d = q - c;\n"
    "      float w = exp(-d * d * 50.0);\n"
    "      sum += w * q;\n"
    "      weights += w;\n"
    "    }\n"
    "  }\n"
    "  float r = sum / weights;\n"
    "  oFragColor = vec4(r, r, r, 1.0);\n"
    "}\n";

// Normal-aware 5-tap blur of the hemisphere occlusion (red = occlusion,
// gba = normal * 0.5 + 0.5).
#define BLUR_FX_UNITY_BODY                                                          \
  "uniform sampler2D g_texSampler1;\n"                                              \
  "uniform float sampleStep;\n"                                                     \
  "vec3 n0;\n"                                                                      \
  "float sum;\n"                                                                    \
  "float weights;\n"                                                                \
  "void tap(vec2 offset, float weight) {\n"                                         \
  "  vec4 s = texture(g_texSampler1, vTexCoord + offset);\n"                        \
  "  float w = weight * smoothstep(0.1, 1.0, dot(n0, s.gba * 2.0 - 1.0));\n"        \
  "  sum += w * s.r;\n"                                                             \
  "  weights += w;\n"                                                               \
  "}\n"                                                                             \
  "void main() {\n"                                                                 \
  "  vec2 d = BLUR_DIR(2.0 * sampleStep);\n"                                        \
  "  vec4 c = texture(g_texSampler1, vTexCoord);\n"                                 \
  "  n0 = c.gba * 2.0 - 1.0;\n"                                                     \
  "  sum = 0.3270270 * c.r;\n"                                                      \
  "  weights = 0.3270270;\n"                                                        \
  "  tap(d * 1.3846154, 0.3162162);\n"                                              \
  "  tap(-d * 1.3846154, 0.3162162);\n"                                             \
  "  tap(d * 3.2307692, 0.0702703);\n"                                              \
  "  tap(-d * 3.2307692, 0.0702703);\n"                                             \
  "  oFragColor = vec4(sum / weights, n0 * 0.5 + 0.5);\n"                           \
  "}\n"

const char kBlurHorizontalUnityText[] = BLUR_FX_HEAD "#define BLUR_DIR(f) vec2(f, 0.0)\n" BLUR_FX_UNITY_BODY;
const char kBlurVerticalUnityText[] = BLUR_FX_HEAD "#define BLUR_DIR(f) vec2(0.0, f)\n" BLUR_FX_UNITY_BODY;

const char kBlurFinalUnityText[] = BLUR_FX_HEAD
    "uniform sampler2D g_texSampler1;\n"
    "uniform vec4 sampleStep;\n"
    "void main() {\n"
    "  vec4 c = texture(g_texSampler1, vTexCoord);\n"
    "  vec3 n0 = c.gba * 2.0 - 1.0;\n"
    "  float sum = c.r;\n"
    "  float weights = 1.0;\n"
    "  for (int y = -1; y <= 1; ++y) {\n"
    "    for (int x = -1; x <= 1; ++x) {\n"
    "      if (x == 0 && y == 0) continue;\n"
    "      vec4 s = texture(g_texSampler1, vTexCoord + vec2(float(x), float(y)) * sampleStep.xy);\n"
    "      float w = smoothstep(0.1, 1.0, dot(n0, s.gba * 2.0 - 1.0));\n"
    "      sum += w * s.r;\n"
    "      weights += w;\n"
    "    }\n"
    "  }\n"
    "  oFragColor = vec4(1.0 - sum / weights);\n"
    "}\n";

const char kBlurGaussText[] = BLUR_FX_HEAD
    "uniform sampler2D g_texSampler1;\n"
    "uniform vec4 sampleStep;\n"
    "const vec2 kTaps[8] = vec2[8](vec2(-0.70710677, -0.70710677), vec2(-1.0, 0.0),\n"
    "    vec2(-0.70710677, 0.70710677), vec2(0.0, -1.0), vec2(0.0, 1.0),\n"
    "    vec2(0.70710677, -0.70710677), vec2(1.0, 0.0), vec2(0.70710677, 0.70710677));\n"
    "void main() {\n"
    "  vec2 h = vec2(sin(vTexCoord.x), sin(vTexCoord.y)) + 0.01;\n"
    "  vec4 grain = vec4(fract(sin(dot(h, vec2(15.637, 76.243))) * 14375.597),\n"
    "                    fract(sin(dot(h, vec2(45.366, 23.168))) * 18694.223),\n"
    "                    fract(sin(dot(h, vec2(62.654, 88.467))) * 19663.656),\n"
    "                    fract(sin(dot(h, vec2(44.383, 38.174))) * 17635.174));\n"
    "  vec4 s = texture(g_texSampler1, vTexCoord) * (0.8 + 0.2 * grain);\n"
    "  float lit = step(0.01, s.a);\n"
    "  vec3 rgb = s.rgb * lit;\n"
    "  float alpha = s.a;\n"
    "  float m = lit;\n"
    "  for (int i = 0; i < 8; ++i) {\n"
    "    s = texture(g_texSampler1, vTexCoord + kTaps[i] * sampleStep.xy);\n"
    "    lit = step(0.01, s.a);\n"
    "    rgb += s.rgb * lit;\n"
    "    alpha += s.a;\n"
    "    m += lit;\n"
    "  }\n"
    "  oFragColor = m < 0.5 ? vec4(0.0) : vec4(rgb / m, alpha / 9.0);\n"
    "}\n";

const char kBlurHighFadingText[] = BLUR_FX_HEAD
    "uniform sampler2D g_texSampler1;\n"
    "uniform vec4 sampleStep;\n"
    "uniform vec4 split;\n"
    "const float kOffsets[9] = float[9](0.0, -1.0, 1.0, -2.0, 2.0, -3.0, 3.0, -4.0, 4.0);\n"
    "const float kRowA[9] = float[9](2.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);\n"
    "const float kRowB[9] = float[9](6.0, 4.0, 4.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);\n"
    "const float kRowC[9] = float[9](20.0, 15.0, 15.0, 6.0, 6.0, 1.0, 1.0, 0.0, 0.0);\n"
    "const float kRowD[9] = float[9](70.0, 56.0, 56.0, 28.0, 28.0, 8.0, 8.0, 1.0, 1.0);\n"
    "void main() {\n"
    "  vec4 taps[9];\n"
    "  float top = 0.0;\n"
    "  for (int i = 0; i < 9; ++i) {\n"
    "    taps[i] = texture(g_texSampler1, vTexCoord + vec2(kOffsets[i] * sampleStep.x, 0.0));\n"
    "    top = max(top, taps[i].a);\n"
    "  }\n"
    "  if (top > split.x) {\n"
    "    oFragColor = taps[0];\n"
    "    return;\n"
    "  }\n"
    "  vec4 f = vec4(lessThanEqual(vec4(top), split));\n"
    "  float k1 = f.x * (1.0 - f.y);\n"
    "  float k2 = f.y * (1.0 - f.z);\n"
    "  float k3 = f.z * (1.0 - f.w);\n"
    "  float k4 = f.w;\n"
    "  vec3 rgb = vec3(0.0);\n"
    "  float colour_weights = 0.0;\n"
    "  float alpha = 0.0;\n"
    "  float weights = 0.0;\n"
    "  for (int i = 0; i < 9; ++i) {\n"
    "    float w = k1 * kRowA[i] + k2 * kRowB[i] + k3 * kRowC[i] + k4 * kRowD[i];\n"
    "    float cw = taps[i].a >= 0.0001 ? w : 0.0;\n"
    "    rgb += taps[i].rgb * cw;\n"
    "    colour_weights += cw;\n"
    "    alpha += taps[i].a * w;\n"
    "    weights += w;\n"
    "  }\n"
    "  oFragColor = vec4(rgb / (colour_weights + 0.000001), alpha / (weights + 0.000001));\n"
    "}\n";

#undef BLUR_FX_HEAD
#undef BLUR_FX_GREY_BODY
#undef BLUR_FX_UNITY_BODY

const GeneratedTextureSlot kBlurSlot0[] = {{"g_texSampler", 0}};
const GeneratedTextureSlot kBlurSlot1[] = {{"g_texSampler1", 0}};

const GeneratedParamMember kBlurStepFloat[] = {{kShaderParamFloat, "", "sampleStep", 1, 0, nullptr, 0}};
const GeneratedParamMember kBlurStepVec4[] = {{kShaderParamVec4, "", "sampleStep", 1, 0, nullptr, 0}};
const GeneratedParamMember kBlurScreenSize[] = {{kShaderParamVec4, "", "screenWidthHeight", 1, 0, nullptr, 0}};
const GeneratedParamMember kBlurFadingMembers[] = {
    {kShaderParamVec4, "", "sampleStep", 1, 0, nullptr, 0},
    {kShaderParamVec4, "", "split", 1, 16, nullptr, 0},
};

#define BLUR_FX_STAGE(ident, base, slots, members, size, text)                                      \
  const GeneratedStageDesc ident = {"VITREL_" base, base, kBuiltinStageTag, nullptr, 0,              \
                                    {slots, 1}, {nullptr, 0},                                        \
                                    {size, members, sizeof(members) / sizeof(members[0])},           \
                                    {0, nullptr, 0}, nullptr, text}

BLUR_FX_STAGE(kBlurHorizontalFrag, "BLUR_HORIZONTAL_FRAG", kBlurSlot0, kBlurStepFloat, 4, kBlurHorizontalText);
BLUR_FX_STAGE(kBlurVerticalFrag, "BLUR_VERTICAL_FRAG", kBlurSlot0, kBlurStepFloat, 4, kBlurVerticalText);
BLUR_FX_STAGE(kBlurHorizontalUnityFrag, "BLUR_HORIZONTAL_UNITY_FRAG", kBlurSlot1, kBlurStepFloat, 4,
              kBlurHorizontalUnityText);
BLUR_FX_STAGE(kBlurVerticalUnityFrag, "BLUR_VERTICAL_UNITY_FRAG", kBlurSlot1, kBlurStepFloat, 4,
              kBlurVerticalUnityText);
BLUR_FX_STAGE(kBlurFinalUnityFrag, "BLUR_FINAL_UNITY_FRAG", kBlurSlot1, kBlurStepVec4, 16, kBlurFinalUnityText);
BLUR_FX_STAGE(kBlurAverageFrag, "AVERAGE_BLUR_FRAG", kBlurSlot0, kBlurScreenSize, 16, kBlurAverageText);
BLUR_FX_STAGE(kBlurGaussFrag, "BLUR_GAUSS_FRAG", kBlurSlot1, kBlurStepVec4, 16, kBlurGaussText);
BLUR_FX_STAGE(kBlurHighFadingFrag, "BLUR_HIGH_FADING_FRAG", kBlurSlot1, kBlurFadingMembers, 32,
              kBlurHighFadingText);

#undef BLUR_FX_STAGE

#define BLUR_FX_TECHNIQUE(ident, name, stage) \
  const GeneratedTechniqueDesc ident = {name, &kBuiltinScreenQuadVertex, &stage, &kBuiltinSamplerA, -1, -1, nullptr, nullptr, -1}

BLUR_FX_TECHNIQUE(kBlurAverageTechnique, "TECH_AVERAGE_BLUR", kBlurAverageFrag);
BLUR_FX_TECHNIQUE(kBlurHorizontalTechnique, "TECH_HORIZONTAL_BLUR", kBlurHorizontalFrag);
BLUR_FX_TECHNIQUE(kBlurVerticalTechnique, "TECH_VERTICAL_BLUR", kBlurVerticalFrag);
BLUR_FX_TECHNIQUE(kBlurHorizontalUnityTechnique, "TECH_HORIZONTAL_BLUR_UNITY", kBlurHorizontalUnityFrag);
BLUR_FX_TECHNIQUE(kBlurVerticalUnityTechnique, "TECH_VERTICAL_BLUR_UNITY", kBlurVerticalUnityFrag);
BLUR_FX_TECHNIQUE(kBlurFinalTechnique, "TECH_FINAL_BLUR", kBlurFinalUnityFrag);
BLUR_FX_TECHNIQUE(kBlurHighFadingTechnique, "TECH_BLUR_HIGH_FADING", kBlurHighFadingFrag);
BLUR_FX_TECHNIQUE(kBlurGaussTechnique, "TECH_BLUR_GAUSS", kBlurGaussFrag);

#undef BLUR_FX_TECHNIQUE

const BuiltinTechniqueData kBlurEntries[] = {
    {16, &kBlurAverageTechnique},         {17, &kBlurHorizontalTechnique},      {18, &kBlurVerticalTechnique},
    {22, &kBlurHorizontalUnityTechnique}, {23, &kBlurVerticalUnityTechnique}, {24, &kBlurFinalTechnique},
    {40, &kBlurHighFadingTechnique},      {41, &kBlurGaussTechnique},
};

}  // namespace

extern const BuiltinTechniqueFamily kBuiltinBlurTechniques = {kBlurEntries,
                                                              sizeof(kBlurEntries) / sizeof(kBlurEntries[0])};
// clang-format on

}  // namespace vitrel
