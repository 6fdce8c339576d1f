// Ambient occlusion techniques of the built-in library: three levels of the
// engine's disk-sampling algorithm and three of the hemisphere-sampling
// algorithm, both over the depth-normal pre-pass textures.
#include "render/shading/builtin_technique_library.h"

namespace vitrel {
// clang-format off
namespace {

// Shared opening of the six pixel texts. packedDepth rebuilds one depth from three bytes: blue
// carries the coarse part, green counts 1/255 of it and red 1/65025, so rgb (0, 1.0, 0.5) gives
// 0.5 + 0.0039 = 0.5039. The depth sampler is highp because the fine part of that sum is lost at
// lower precision. The disk body repeats the weights inside viewPosition, which needs the alpha of
// the same fetch, so a change of the packing has to be made in both places.
#define SSAO_FX_HEAD                                                        \
  "precision highp float;\n"                                                \
  "in mediump vec2 vTexCoord;\n"                                            \
  "layout(location = 0) out vec4 oFragColor;\n"                             \
  "uniform sampler2D g_texSampler1;\n"                                      \
  "uniform highp sampler2D g_texSampler2;\n"                                \
  "float packedDepth(vec2 u) {\n"                                           \
  "  return dot(texture(g_texSampler2, u).rgb, vec3(1.0 / 65025.0, 1.0 / 255.0, 1.0));\n" \
  "}\n"

// Disk sampling. SSAO_POINTS disk points of kDisk, SSAO_STEPS steps along
// each; SSAO_FADE_BY_Z fades by the view-space z instead of the packed
// depth. A pixel has depth only when bit 0x40 of its alpha byte is set.
#define SSAO_FX_DISK_BODY                                                                        \
  "uniform vec4 screenWidthHeight;\n"                                                            \
  "uniform mat4 invProjectionMatrix;\n"                                                          \
  "uniform vec4 ssaoRadiusStrengthPower;\n"                                                      \
  "uniform vec4 ssaoParams;\n"                                                                   \
  "bool viewPosition(vec2 u, out vec3 pos, out float depth) {\n"                                 \
  "  vec4 s = texture(g_texSampler2, u);\n"                                                      \
  "  int flags = int(s.a * 255.0 + 0.5);\n"                                                      \
  "  depth = dot(s.rgb, vec3(1.0 / 65025.0, 1.0 / 255.0, 1.0));\n"                               \
  "  if ((flags & 0x40) == 0) {\n"                                                               \
  "    pos = vec3(0.0);\n"                                                                       \
  "    return false;\n"                                                                          \
  "  }\n"                                                                                        \
  "  vec4 v = invProjectionMatrix * vec4(u * 2.0 - 1.0, depth, 1.0);\n"                          \
  "  pos = v.xyz / v.w;\n"                                                                       \
  "  return true;\n"                                                                             \
  "}\n"                                                                                          \
  "void main() {\n"                                                                              \
  "  vec2 t = vTexCoord;\n"                                                                      \
  "  vec3 n = texture(g_texSampler1, t).rgb * 2.0 - 1.0;\n"                                      \
  "  n *= inversesqrt(max(dot(n, n), 6.103515625e-5));\n"                                        \
  "  vec3 p;\n"                                                                                  \
  "  float d;\n"                                                                                 \
  "  if (!viewPosition(t, p, d)) {\n"                                                            \
  "    oFragColor = vec4(1.0);\n"                                                                \
  "    return;\n"                                                                                \
  "  }\n"                                                                                        \
  "  float a = fract(sin(mod(dot(t, vec2(12.9898, 78.233)), 3.14)) * 43758.5453) * 6.2831852;\n" \
  "  float ca = cos(a);\n"                                                                       \
  "  float sa = sin(a);\n"                                                                       \
  "  float sum = 0.0;\n"                                                                         \
  "  for (int k = 0; k < SSAO_POINTS; ++k) {\n"                                                  \
  "    vec2 k0 = kDisk[k];\n"                                                                    \
  "    vec2 kr = vec2(k0.x * ca + k0.y * sa, -k0.x * sa + k0.y * ca);\n"                         \
  "    vec2 o = kr * ssaoRadiusStrengthPower.x * screenWidthHeight.zw;\n"                        \
  "    for (int j = 1; j <= SSAO_STEPS; ++j) {\n"                                                \
  "      vec3 q;\n"                                                                              \
  "      float dq;\n"                                                                            \
  "      if (viewPosition(t + o * float(j) / float(SSAO_STEPS), q, dq)) {\n"                     \
  "        sum += clamp(dot(n, normalize(q - p)) - 0.2, 0.0, 0.8);\n"                            \
  "      }\n"                                                                                    \
  "    }\n"                                                                                      \
  "  }\n"                                                                                        \
  "#ifdef SSAO_FADE_BY_Z\n"                                                                      \
  "  float x = p.z;\n"                                                                           \
  "#else\n"                                                                                      \
  "  float x = d;\n"                                                                             \
  "#endif\n"                                                                                     \
  "  float f = mix(1.0, ssaoParams.w,\n"                                                         \
  "                clamp((x - ssaoParams.x) / max(ssaoParams.y - ssaoParams.x, 0.001), 0.0, 1.0));\n" \
  "  float ao = sum * f;\n"                                                                      \
  "  ao = ao / float(SSAO_POINTS * SSAO_STEPS) * ssaoRadiusStrengthPower.y;\n"                   \
  "  ao = pow(ao, ssaoRadiusStrengthPower.z) * ssaoRadiusStrengthPower.w;\n"                     \
  "  ao = min(ao, ssaoParams.z);\n"                                                              \
  "  oFragColor = vec4(vec3(1.0 - ao), 1.0);\n"                                                  \
  "}\n"

#define SSAO_FX_DISK32                                                                                          \
  "const vec2 kDisk[32] = vec2[32](\n"                                                                          \
  "  vec2(-0.413054, -0.381520), vec2(-0.603314, 0.482804), vec2(0.327487, 0.734194), vec2(0.721327, -0.458294),\n" \
  "  vec2(-0.696085, -0.280419), vec2(-0.312054, -0.123523), vec2(-0.643760, 0.247322), vec2(-0.217970, -0.618990),\n" \
  "  vec2(-0.082220, -0.264647), vec2(0.274418, 0.285998), vec2(0.148929, 0.803533), vec2(0.640326, 0.285605),\n" \
  "  vec2(-0.457251, -0.259102), vec2(-0.061825, 0.345678), vec2(-0.467479, -0.870305), vec2(0.750032, 0.153846),\n" \
  "  vec2(0.062918, -0.206853), vec2(-0.859366, 0.298053), vec2(0.131649, 0.625113), vec2(-0.384981, 0.103982),\n" \
  "  vec2(0.198722, -0.255032), vec2(0.297702, 0.084211), vec2(-0.082242, 0.771723), vec2(-0.026538, 0.232294),\n" \
  "  vec2(0.027838, -0.671119), vec2(0.608283, -0.340869), vec2(0.542724, 0.103810), vec2(0.045909, 0.291455),\n" \
  "  vec2(-0.616725, -0.137580), vec2(0.196279, 0.012776), vec2(0.895031, 0.422098), vec2(-0.317872, -0.196347));\n"

// Two far points (lengths about 0.87 and 0.98) and two near ones (about 0.17 and 0.27), so that
// even four directions cover both the rim and the centre. It declares the same name kDisk as the
// 32-point set, which lets the disk body work with either; a text may include just one of them.
#define SSAO_FX_DISK4                                                                                \
  "const vec2 kDisk[4] = vec2[4](vec2(-0.6378324920834658, -0.5891375843299099),\n"                  \
  "  vec2(-0.13154583551882734, 0.10526998475744163), vec2(0.4011190068923373, 0.8992707985184016),\n" \
  "  vec2(0.22993594400661366, -0.14608947189178342));\n"

// The version line has to come first in a GLSL ES 3.00 text, and the defines have to precede the
// body that uses them. Each point is sampled at 1/3, 2/3 and the whole of its offset, which makes
// 96 neighbour reads. A neighbour adds its cosine to the normal less 0.2, limited to 0.8: a cosine
// of 0.7 adds 0.5, one of 0.2 or less adds nothing. Neighbours without depth add nothing but still
// count in the divisor. The output is brightness, 1 minus occlusion, and a pixel without depth is
// written as white.
const char kSsaoHighText[] = "#version 300 es\n#define SSAO_POINTS 32\n#define SSAO_STEPS 3\n" SSAO_FX_HEAD
    SSAO_FX_DISK32 SSAO_FX_DISK_BODY;
// 16 points at half and full offset give 32 neighbour reads. The sum is divided by SSAO_POINTS *
// SSAO_STEPS, so the strength, power and cap parameters keep their scale when the sample count
// changes.
const char kSsaoMediumText[] = "#version 300 es\n#define SSAO_POINTS 16\n#define SSAO_STEPS 2\n" SSAO_FX_HEAD
    SSAO_FX_DISK32 SSAO_FX_DISK_BODY;
// 8 neighbour reads. With SSAO_FADE_BY_Z the fade range ssaoParams.x to ssaoParams.y is compared
// with p.z, so it has to be given in view-space units here, while the high and medium levels
// compare it with the 0 to 1 packed depth. In both cases the factor runs from 1 to ssaoParams.w:
// halfway through the range with w = 0 the occlusion is halved. The 0.001 floor on the range
// avoids a division by zero when both ends are equal.
const char kSsaoLowText[] = "#version 300 es\n#define SSAO_POINTS 4\n#define SSAO_STEPS 2\n#define SSAO_FADE_BY_Z 1\n"
    SSAO_FX_HEAD SSAO_FX_DISK4 SSAO_FX_DISK_BODY;

// Hemisphere sampling with SSAO_SAMPLES samples; red = occlusion, gba = the
// encoded normal for the normal-aware blur.
#define SSAO_FX_HEMISPHERE_BODY                                                                   \
  "uniform vec4 paramsSSAO;\n"                                                                    \
  "uniform mat4 projectionMatrix;\n"                                                              \
  "uniform vec4 bufferParam;\n"                                                                   \
  "uniform vec4 sourceSize;\n"                                                                    \
  "float linearDepth(vec2 u) {\n"                                                                 \
  "  return 1.0 / (bufferParam.z * (1.0 - packedDepth(u)) + bufferParam.w);\n"                    \
  "}\n"                                                                                           \
  "float hash2(float a, float b) {\n"                                                             \
  "  return fract(43758.5453 * sin(dot(vec2(12.9898, 78.233), vec2(a, b))));\n"                   \
  "}\n"                                                                                           \
  "void main() {\n"                                                                               \
  "  vec2 t = vTexCoord;\n"                                                                       \
  "  mat3 proj = mat3(projectionMatrix);\n"                                                       \
  "  vec2 scale = vec2(1.0 / proj[0][0], 1.0 / proj[1][1]);\n"                                    \
  "  vec2 centre = vec2(proj[2][0], proj[2][1]);\n"                                               \
  "  float z0 = linearDepth(t);\n"                                                                \
  "  vec3 p = vec3(((t * 2.0 - 1.0) - centre) * scale * z0, z0);\n"                               \
  "  vec3 n = normalize(texture(g_texSampler1, t).rgb * 2.0 - 1.0);\n"                            \
  "  float radius = paramsSSAO.y;\n"                                                              \
  "  float sum = 0.0;\n"                                                                          \
  "  for (int i = 0; i < SSAO_SAMPLES; ++i) {\n"                                                  \
  "    float fi = float(i);\n"                                                                    \
  "    float g = fract(52.9829189 * fract(dot(t * sourceSize.xy * paramsSSAO.z + vec2(2.083, 4.867) * fi,\n" \
  "                                           vec2(0.06711056, 0.00583715))));\n"                 \
  "    float e = fi + t.x * 1e-8;\n"                                                              \
  "    float u = fract(hash2(0.0, e) + g) * 2.0 - 1.0;\n"                                         \
  "    float theta = fract(hash2(1.0, e) + g) * 6.2831855;\n"                                     \
  "    float ring = sqrt(1.0 - u * u);\n"                                                         \
  "    vec3 v = vec3(cos(theta) * ring, sin(theta) * ring, u);\n"                                 \
  "    v *= sqrt((fi + 1.0) / float(SSAO_SAMPLES)) * radius;\n"                                   \
  "    if (dot(v, n) <= 0.0) v = -v;\n"                                                           \
  "    vec3 q = p + v;\n"                                                                         \
  "    vec2 w = clamp(((proj * q).xy / q.z + 1.0) * 0.5, 0.0, 1.0);\n"                            \
  "    float zw = linearDepth(w);\n"                                                              \
  "    vec3 delta = vec3(((w * 2.0 - 1.0) - centre) * scale * zw, zw) - p;\n"                     \
  "    sum += max(dot(delta / z0, n) - 0.002, 0.0) / (sqrt(length(delta)) + 0.0001);\n"          \
  "  }\n"                                                                                         \
  "  float r = pow(abs(sum * radius / paramsSSAO.x / float(SSAO_SAMPLES)), 0.6) * sourceSize.z;\n" \
  "  oFragColor = vec4(min(r, paramsSSAO.w), n * 0.5 + 0.5);\n"                                  \
  "}\n"

// linearDepth turns the packed depth into a distance: with bufferParam.z = 9 and w = 1, a depth of
// 1 gives 1 and a depth of 0 gives 0.1. Position p undoes the projection from that distance, and
// each sample q is projected back with the same centre and scale, so the two formulas must change
// together. Sample i lies sqrt((i + 1) / 8) of the radius away, from 0.35 to 1, and is flipped to
// the normal's side. Red grows with occlusion, the reverse of the disk texts, and the alpha flag
// byte is not tested.
const char kSsaoUnityHighText[] = "#version 300 es\n#define SSAO_SAMPLES 8\n" SSAO_FX_HEAD SSAO_FX_HEMISPHERE_BODY;
// Six samples, at 0.41 to 1 times the radius. Each compares the surface found at the projected
// point with p, subtracts 0.002 so that a flat surface does not darken itself, and divides by the
// root of the distance so that far surfaces count less. The added 0.0001 keeps that division
// defined when the found surface is p itself.
const char kSsaoUnityMediumText[] = "#version 300 es\n#define SSAO_SAMPLES 6\n" SSAO_FX_HEAD SSAO_FX_HEMISPHERE_BODY;
// Four samples, at 0.5, 0.71, 0.87 and 1 times the radius. The sum is averaged over SSAO_SAMPLES,
// so the same paramsSSAO values suit all three levels; paramsSSAO.x is a divisor and must not be
// zero.
const char kSsaoUnityLowText[] = "#version 300 es\n#define SSAO_SAMPLES 4\n" SSAO_FX_HEAD SSAO_FX_HEMISPHERE_BODY;

#undef SSAO_FX_HEAD
#undef SSAO_FX_DISK_BODY
#undef SSAO_FX_DISK32
#undef SSAO_FX_DISK4
#undef SSAO_FX_HEMISPHERE_BODY

// Both algorithms read the encoded normal from binding 0 and the packed depth with its flags from
// binding 1. The names have to be spelled as in SSAO_FX_HEAD, since the texts give the samplers no
// binding of their own.
const GeneratedTextureSlot kSsaoSlots[] = {{"g_texSampler1", 0}, {"g_texSampler2", 1}};

// Byte offsets without gaps: a vec4 takes 16 and the mat4 64, so the members start at 0, 16, 80
// and 96 and the block ends at 112. That total and the member count 4 are written into
// SSAO_FX_STAGE, so a new member means changing them there too.
const GeneratedParamMember kSsaoDiskMembers[] = {
    {kShaderParamVec4, "", "screenWidthHeight", 1, 0, nullptr, 0},
    {kShaderParamMat4, "", "invProjectionMatrix", 1, 16, nullptr, 0},
    {kShaderParamVec4, "", "ssaoRadiusStrengthPower", 1, 80, nullptr, 0},
    {kShaderParamVec4, "", "ssaoParams", 1, 96, nullptr, 0},
};
// Same types and offsets as the disk block, which is why one stage macro serves both. The contents
// differ: here the matrix is the projection itself and not its inverse, so a block filled for one
// algorithm is not usable by the other.
const GeneratedParamMember kSsaoHemisphereMembers[] = {
    {kShaderParamVec4, "", "paramsSSAO", 1, 0, nullptr, 0},
    {kShaderParamMat4, "", "projectionMatrix", 1, 16, nullptr, 0},
    {kShaderParamVec4, "", "bufferParam", 1, 80, nullptr, 0},
    {kShaderParamVec4, "", "sourceSize", 1, 96, nullptr, 0},
};

// base has to be a string literal, because the full name is made by joining it to the prefix at
// compile time. The values follow the field order used by BuiltinStage in the library file: no
// vertex attributes, textures and parameters in set 0 only, a null level-2 text and then the
// level-3 text.
#define SSAO_FX_STAGE(ident, base, members, text)                                                       \
  const GeneratedStageDesc ident = {"VITREL_" base, base, kBuiltinStageTag, nullptr, 0, {kSsaoSlots, 2}, \
                                    {nullptr, 0}, {112, members, 4}, {0, nullptr, 0}, nullptr, text}

// The three disk stages differ only in name and text, so a caller can change the quality level and
// keep the same textures and block layout.
SSAO_FX_STAGE(kSsaoHighFrag, "SSAO_HIGH_FRAG", kSsaoDiskMembers, kSsaoHighText);
SSAO_FX_STAGE(kSsaoMediumFrag, "SSAO_MEDIUM_FRAG", kSsaoDiskMembers, kSsaoMediumText);
SSAO_FX_STAGE(kSsaoLowFrag, "SSAO_LOW_FRAG", kSsaoDiskMembers, kSsaoLowText);
// The hemisphere stages likewise share one block layout across their levels.
SSAO_FX_STAGE(kSsaoUnityHighFrag, "SSAO_UNITY_HIGH_FRAG", kSsaoHemisphereMembers, kSsaoUnityHighText);
SSAO_FX_STAGE(kSsaoUnityMediumFrag, "SSAO_UNITY_MEDIUM_FRAG", kSsaoHemisphereMembers, kSsaoUnityMediumText);
SSAO_FX_STAGE(kSsaoUnityLowFrag, "SSAO_UNITY_LOW_FRAG", kSsaoHemisphereMembers, kSsaoUnityLowText);

#undef SSAO_FX_STAGE

// Pairs a pixel stage with the shared quad vertex stage, which makes its corners from the vertex
// number and so needs no vertex buffer; its vTexCoord output is the input the head declares. stage
// must name an object, since its address is stored. The eighth value is the blend state, null for
// all six.
#define SSAO_FX_TECHNIQUE(ident, name, stage) \
  const GeneratedTechniqueDesc ident = {name, &kBuiltinScreenQuadVertex, &stage, &kBuiltinSamplerA, -1, -1, nullptr, nullptr, -1}

// The technique names repeat the strings that kBuiltinTable holds at the matching indices.
SSAO_FX_TECHNIQUE(kSsaoHighTechnique, "TECH_SSAO_HIGH", kSsaoHighFrag);
SSAO_FX_TECHNIQUE(kSsaoMediumTechnique, "TECH_SSAO_MEDIUM", kSsaoMediumFrag);
SSAO_FX_TECHNIQUE(kSsaoLowTechnique, "TECH_SSAO_LOW", kSsaoLowFrag);
SSAO_FX_TECHNIQUE(kSsaoUnityHighTechnique, "TECH_SSAO_UNITY_HIGH", kSsaoUnityHighFrag);
SSAO_FX_TECHNIQUE(kSsaoUnityMediumTechnique, "TECH_SSAO_UNITY_MEDIUM", kSsaoUnityMediumFrag);
SSAO_FX_TECHNIQUE(kSsaoUnityLowTechnique, "TECH_SSAO_UNITY_LOW", kSsaoUnityLowFrag);

#undef SSAO_FX_TECHNIQUE

// Each number is a row of kBuiltinTable, where 13 is TECH_SSAO_HIGH and 19 is
// TECH_SSAO_UNITY_HIGH; rows 16 to 18 between the two groups are blurs. Inserting a row in that
// table shifts these numbers, and a stale one would attach a technique to the wrong id without any
// message as long as it stays in range.
const BuiltinTechniqueData kSsaoEntries[] = {
    {13, &kSsaoHighTechnique},      {14, &kSsaoMediumTechnique},      {15, &kSsaoLowTechnique},
    {19, &kSsaoUnityHighTechnique}, {20, &kSsaoUnityMediumTechnique}, {21, &kSsaoUnityLowTechnique},
};

}  // namespace

// A const object at namespace scope is local to its file by default; extern makes it visible to
// the library, which merges it in BuiltinTable. The count is derived from the array, so added rows
// are picked up.
extern const BuiltinTechniqueFamily kBuiltinSsaoTechniques = {kSsaoEntries,
                                                              sizeof(kSsaoEntries) / sizeof(kSsaoEntries[0])};
// clang-format on

}  // namespace vitrel
